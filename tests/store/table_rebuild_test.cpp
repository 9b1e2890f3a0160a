// A stored table rebuilt to a new layout in place: its rows come back in row
// order with the fields both layouts share, and a rebuild that fails leaves
// the table as it was.

#include "store/table_rebuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "store/connection.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

using store::FieldDef;
using store::FieldType;
using store::TableDef;

const TableDef kBefore{"tREBUILT",
                       {{"CODE", FieldType::Text, 4}, {"NAME", FieldType::Text, 6}, {"OLD", FieldType::Integer}},
                       {{"iCODE", {"CODE"}, false, true}}};

// Every row under iCODE (equal codes in row order), as "CODE NAME|...".
std::string rowsUnderCode(store::Connection& c, const std::string& field) {
    store::Table t(c, "tREBUILT");
    t.setIndexName("iCODE");
    t.open();
    std::string out;
    for (t.first(); !t.eof(); t.next()) out += t.asString("CODE") + " " + t.asString(field) + "|";
    return out;
}

int widthOf(const TableDef& layout, const std::string& field) {
    for (const auto& f : layout.fields)
        if (f.name == field) return f.width;
    return -1;
}

class TableRebuild : public ::testing::Test {
protected:
    void SetUp() override {
        c.setFileName(inst.library());
        c.open();
        c.createTable(kBefore);
        store::Table t(c, "tREBUILT");
        t.open();
        for (auto [code, name] : std::vector<std::pair<const char*, const char*>>{
                 {"B", "second"}, {"A", "first"}, {"B", "third"}, {"C", "fourth"}}) {
            t.insert();
            t.setString("CODE", code);
            t.setString("NAME", name);
            t.setInteger("OLD", 7);
            t.post();
        }
    }

    testing_support::TempInstallation inst;
    store::Connection c{"dbTOVIRAK"};
};

TEST_F(TableRebuild, FieldsWidenAppearAndGoWithTheRowsKept) {
    const TableDef after{"tREBUILT",
                         {{"CODE", FieldType::Text, 4}, {"NAME", FieldType::Text, 40}, {"NEW", FieldType::Text, 5}},
                         {{"iCODE", {"CODE"}, false, true}, {"iNAME", {"NAME"}, false, true}}};
    store::rebuildTable(c, after);
    // Opened again, the connection reads the new layout.
    c.close();
    c.open();
    EXPECT_EQ(widthOf(*c.tableLayout("tREBUILT"), "NAME"), 40);
    EXPECT_EQ(widthOf(*c.tableLayout("tREBUILT"), "OLD"), -1);
    EXPECT_EQ(rowsUnderCode(c, "NAME"), "A first|B second|B third|C fourth|");
    EXPECT_EQ(rowsUnderCode(c, "NEW"), "A |B |B |C |");

    // The wider field holds what the old one could not, and the new index
    // finds it.
    store::Table t(c, "tREBUILT");
    t.open();
    t.insert();
    t.setString("CODE", "D");
    t.setString("NAME", "a name far longer than six");
    t.post();
    t.setIndexName("iNAME");
    ASSERT_TRUE(t.findKey({"A NAME FAR LONGER THAN SIX"}));
    EXPECT_EQ(t.asString("CODE"), "D");

    // Another connection reads the new layout from the file.
    store::Connection other("other");
    other.setFileName(inst.library());
    other.open();
    EXPECT_EQ(widthOf(*other.tableLayout("tREBUILT"), "NAME"), 40);
}

TEST_F(TableRebuild, FailureLeavesTheTableAsItWas) {
    struct Case {
        const char* what;
        TableDef layout;
    };
    const std::vector<Case> cases{
        // The rows do not fit the new unique index: the put-back fails.
        {"unique index over duplicates",
         {"tREBUILT", {{"CODE", FieldType::Text, 4}, {"NAME", FieldType::Text, 40}},
          {{"iCODE", {"CODE"}, true, true}}}},
        {"no such table", {"tMISSING", {{"CODE", FieldType::Text, 4}}, {}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_THROW(store::rebuildTable(c, k.layout), core::Error);
        EXPECT_FALSE(c.inTransaction());
        c.close();
        c.open();
        EXPECT_EQ(widthOf(*c.tableLayout("tREBUILT"), "NAME"), 6);
        EXPECT_EQ(rowsUnderCode(c, "NAME"), "A first|B second|B third|C fourth|");
        EXPECT_EQ(rowsUnderCode(c, "OLD"), "A 7|B 7|B 7|C 7|");
    }
}

TEST_F(TableRebuild, InsideTheCallersTransactionItIsUndoneWithIt) {
    const TableDef after{"tREBUILT", {{"CODE", FieldType::Text, 4}, {"NAME", FieldType::Text, 40}},
                         {{"iCODE", {"CODE"}, false, true}}};
    {
        store::Transaction outer(c);
        store::rebuildTable(c, after);
    }
    store::Connection other("other");
    other.setFileName(inst.library());
    other.open();
    EXPECT_EQ(widthOf(*other.tableLayout("tREBUILT"), "NAME"), 6);
    EXPECT_EQ(rowsUnderCode(other, "OLD"), "A 7|B 7|B 7|C 7|");
}

}  // namespace
