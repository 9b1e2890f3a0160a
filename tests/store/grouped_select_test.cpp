// Reads described by structure give the same rows on both engines: case-blind
// and exact matches, alternatives, groups with their smallest value and
// count, case-blind and row orders, limits, and the rows of a compiled
// search statement (through the text index where the file has one).

#include "store/grouped_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/sql_dialect.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

using store::GroupedSelect;
using store::SelectColumn;

// Rows as "a,b,c|...": text as stored, numbers as digits, null as "-".
std::string render(const store::Rows& rows) {
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (const auto& v : row) {
            // Null, and any alternative not handled below, renders as "-".
            std::string text = "-";
            // Text is used as stored and integers as digits. A double goes through long long, so
            // 2.0 renders as "2" rather than "2.000000", and 2.7 as "2".
            if (auto s = std::get_if<std::string>(&v)) text = *s;
            else if (auto n = std::get_if<std::int64_t>(&v)) text = std::to_string(*n);
            else if (auto d = std::get_if<double>(&v)) text = std::to_string(static_cast<long long>(*d));
            line += (line.empty() ? "" : ",") + text;
        }
        // Every row ends in "|", including the last, so an empty result renders as "" and one row
        // of K5 renders as "K5|".
        out += line + "|";
    }
    return out;
}

class GroupedSelectTest : public ::testing::Test {
protected:
    // The six copies cover case-folding (the lower-case code "k2", three spellings of banana),
    // STATUS "B" on K1 and K4, a quote and a percent sign in K5, and a TGNEW tie between K3 and
    // K4.
    void SetUp() override {
        lib.setFileName(inst.library());
        lib.open();
        store::Table books(lib, "tBUKU");
        books.open();
        // Inserted in this row order.
        const std::vector<std::vector<const char*>> copies{
            {"K1", "banana", "Ann", "B", "2026-01-02"},   {"k2", "Apple", "Bob", "", "2026-01-01"},
            {"K3", "banana", "Ann", "", "2026-01-03"},     {"K4", "BANANA", "Ann", "B", "2026-01-03"},
            {"K5", "O'Brien 100%", "Cy", "", "2026-01-05"}, {"K6", "cherry", "Dee", "", "2026-01-04"},
        };
        for (const auto& c : copies) {
            books.insert();
            books.setString("KDBARANG", c[0]);
            books.setString("TITLE", c[1]);
            books.setString("AUTHOR", c[2]);
            books.setString("STATUS", c[3]);
            books.setString("TGNEW", c[4]);
            books.post();
        }
    }

    testing_support::TempInstallation inst;
    // Declared after inst, so the connection is destroyed before the installation's files.
    store::Connection lib{"dbTOVIRAK"};
};

TEST_F(GroupedSelectTest, EachFormGivesTheSameRowsOnEveryEngine) {
    auto fields = [](std::vector<const char*> names) {
        std::vector<SelectColumn> out;
        for (auto n : names) out.push_back(SelectColumn::of(n));
        return out;
    };
    struct Case {
        const char* what;
        std::function<void(GroupedSelect&)> describe;
        std::string rows;
        bool inAnyOrder = false;  // compared sorted
    };
    // anyOf is a list of alternatives. A row is kept if every match of at least one alternative
    // holds, and each match is {field, value, case-blind}.
    const std::vector<Case> cases{
        {"case-blind match of a code",
         [&](GroupedSelect& s) {
             s.columns = fields({"KDBARANG"});
             s.anyOf = {{{"KDBARANG", std::string("K2"), true}}};
         },
         "k2|"},
        {"exact match keeps the case",
         [&](GroupedSelect& s) {
             s.columns = fields({"KDBARANG"});
             s.anyOf = {{{"KDBARANG", std::string("K2"), false}}};
         },
         ""},
        {"case-blind and exact on one field, in row order",
         [&](GroupedSelect& s) {
             s.columns = fields({"KDBARANG"});
             // Both matches must hold: TITLE equal to BANANA ignoring case, and exactly "banana".
             // That keeps K1 and K3 but not K4. The default OrderKey returns them in row order.
             s.anyOf = {{{"TITLE", std::string("BANANA"), true}, {"TITLE", std::string("banana"), false}}};
             s.orderBy = {store::OrderKey{}};
         },
         "K1|K3|"},
        {"quotes and wildcards in a value are only text",
         [&](GroupedSelect& s) {
             s.columns = fields({"KDBARANG"});
             // "%" is compared as plain text and matches no title, so only the first alternative
             // contributes K5.
             s.anyOf = {{{"TITLE", std::string("o'brien 100%"), true}}, {{"TITLE", std::string("%"), true}}};
         },
         "K5|"},
        {"alternatives, each all of its matches",
         [&](GroupedSelect& s) {
             s.columns = fields({"KDBARANG"});
             // cherry with Dee gives K6, Apple with Nobody gives nothing, and the code K4 gives
             // K4. Ordered by code: K4, K6.
             s.anyOf = {{{"TITLE", std::string("cherry"), false}, {"AUTHOR", std::string("Dee"), false}},
                        {{"TITLE", std::string("Apple"), false}, {"AUTHOR", std::string("Nobody"), false}},
                        {{"KDBARANG", std::string("K4"), false}}};
             s.orderBy = {{"KDBARANG"}};
         },
         "K4|K6|"},
        {"groups: on loan by trimmed status, counted, smallest code",
         [&](GroupedSelect& s) {
             // trimmedIs yields 1 when the trimmed STATUS equals "B". Ann splits into a
             // not-on-loan group (K3 only) and an on-loan group (K1 and K4, count 2, smallest code
             // K1).
             s.columns = {SelectColumn::of("AUTHOR"), SelectColumn::trimmedIs("STATUS", "B"), SelectColumn::count(),
                          SelectColumn::min("KDBARANG")};
             // groupBy holds indexes into columns, here AUTHOR and the status flag.
             s.groupBy = {0, 1};
         },
         "Ann,0,1,K3|Ann,1,2,K1|Bob,0,1,k2|Cy,0,1,K5|Dee,0,1,K6|", true},
        {"case-blind order, then exact",
         [&](GroupedSelect& s) {
             s.columns = fields({"TITLE"});
             s.groupBy = {0};
             // The second element of an order key asks for case-blind order. BANANA and banana tie
             // under it, and the exact key then puts the capitals first.
             s.orderBy = {{"TITLE", true}, {"TITLE"}};
         },
         "Apple|BANANA|banana|cherry|O'Brien 100%|"},
        {"exact order puts capitals first",
         [&](GroupedSelect& s) {
             s.columns = fields({"TITLE"});
             s.groupBy = {0};
             s.orderBy = {{"TITLE"}};
         },
         "Apple|BANANA|O'Brien 100%|banana|cherry|"},
        {"newest first, equal dates newest row first, limited",
         [&](GroupedSelect& s) {
             s.columns = fields({"KDBARANG"});
             // The third element reverses the order. The dates give K5, K6, then the K3/K4 tie,
             // broken by newest row first (K4). The limit of 4 drops k2 and K1.
             s.orderBy = {{"TGNEW", true, true}, {{}, false, true}};
             s.limit = 4;
         },
         "K5|K6|K4|K3|"},
        {"a limit of nothing",
         [&](GroupedSelect& s) {
             s.columns = fields({"KDBARANG"});
             // A limit of zero returns no rows; it does not mean "no limit".
             s.limit = 0;
         },
         ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        GroupedSelect s;
        s.table = "tBUKU";
        k.describe(s);
        std::string rows = render(store::selectRows(lib, s));
        // Splitting keeps each "|" with its line, so the sorted lines join back into the same
        // format as the expected text.
        if (k.inAnyOrder) {
            std::vector<std::string> lines;
            for (std::size_t at = 0, bar; (bar = rows.find('|', at)) != std::string::npos; at = bar + 1)
                lines.push_back(rows.substr(at, bar + 1 - at));
            std::sort(lines.begin(), lines.end());
            rows.clear();
            for (const auto& line : lines) rows += line;
        }
        // On failure, prints the SQL that writeSelect produces for this connection.
        EXPECT_EQ(rows, k.rows) << store::writeSelect(lib, s).sql;
    }
}

TEST_F(GroupedSelectTest, RowsOfACompiledSearchGroupedAndLimited) {
    struct Case {
        const char* statement;
        std::string rows;
    };
    // "%ANAN%" matches K1, K3 and K4. Grouping by exact TITLE gives BANANA (K4) and banana (count
    // 2, smallest K1).
    const std::vector<Case> cases{
        // Through the text index on a file (three letters or more).
        {"SELECT * FROM tBUKU WHERE UPPER(TITLE) LIKE \"%ANAN%\"", "BANANA,1,K4|banana,2,K1|"},
        {"SELECT * FROM tBUKU WHERE UPPER(TITLE) LIKE \"%A%\" OR UPPER(AUTHOR) LIKE \"%DEE%\"",
         "Apple,1,k2|BANANA,1,K4|banana,2,K1|cherry,1,K6|"},
        {"SELECT * FROM tBUKU WHERE UPPER(TITLE) LIKE \"%ZZZ%\"", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.statement);
        const store::CompiledStatement books = store::compileStatement(k.statement, lib);
        GroupedSelect s;
        s.table = "tBUKU";
        // Points at the local compiled statement, which lives until the end of this iteration and
        // so covers both selectRows calls.
        s.statement = &books;
        s.columns = {SelectColumn::of("TITLE"), SelectColumn::count(), SelectColumn::min("KDBARANG")};
        s.groupBy = {0};
        s.orderBy = {{"TITLE", true}, {"TITLE"}};
        s.limit = 4;
        EXPECT_EQ(render(store::selectRows(lib, s)), k.rows);
        // With an alternative of its own as well: only rows both keep.
        s.anyOf = {{{"AUTHOR", std::string("ann"), true}}};
        std::string annOnly;
        // The expected rows are the banana groups this case already expected. For "%ZZZ%" that
        // leaves "".
        for (const std::string line : {"BANANA,1,K4|", "banana,2,K1|"})
            if (k.rows.find(line) != std::string::npos) annOnly += line;
        EXPECT_EQ(render(store::selectRows(lib, s)), annOnly);
    }
}

TEST_F(GroupedSelectTest, RefusedDescriptionsSayWhy) {
    GroupedSelect none;
    none.table = "tBUKU";
    // A description with no columns is refused, as is an unknown field, and a group index of 3
    // when only index 0 exists.
    EXPECT_THROW(store::selectRows(lib, none), core::Error);
    GroupedSelect unknown;
    unknown.table = "tBUKU";
    unknown.columns = {SelectColumn::of("NO_SUCH_FIELD")};
    EXPECT_THROW(store::selectRows(lib, unknown), core::Error);
    GroupedSelect badGroup;
    badGroup.table = "tBUKU";
    badGroup.columns = {SelectColumn::of("TITLE")};
    badGroup.groupBy = {3};
    EXPECT_THROW(store::selectRows(lib, badGroup), core::Error);
}

}  // namespace
