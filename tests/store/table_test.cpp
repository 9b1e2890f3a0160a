// Table objects over a created installation: names, widths, find by key,
// navigation in index order, editing, filters, emptying and transactions.

#include "store/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/library_fixture.h"
#include "store/query.h"

namespace {

using store_test::FieldValues;

// Adds nothing to store_test::LibraryTest. It gives the tests below their own suite name and is
// the base of the narrower fixtures further down.
class TableTest : public store_test::LibraryTest {};

// The item codes of the records a forward walk visits.
std::vector<std::string> walkCodes(store::Table& t) {
    // Starts with first(), so it ignores where the cursor was and leaves the table at eof. With a
    // filter on, it lists only the rows the filter lets through, which FilterTest relies on.
    std::vector<std::string> codes;
    for (t.first(); !t.eof(); t.next()) codes.push_back(t.asString("KDBARANG"));
    return codes;
}

// ---------------------------------------------------------------------------
// Names and widths

TEST_F(TableTest, IndexNamesMatchWhateverTheirCase) {
    // tBUKU and tAuthor get the same AUTHOR value, so the same key can be looked up in both
    // tables. CNKLS is set for the ilOPNAME cases.
    addBook({{"KDBARANG", "B-1"}, {"AUTHOR", "Ahmad Tohari"}, {"CNKLS", "K12"}});
    addRow("tAuthor", {{"AUTHOR", "Ahmad Tohari"}});
    struct Case {
        const char* table;
        const char* index;
        const char* key;
        const char* field;
    };
    // Each index name comes in spellings that differ only in the case of its letters, and every
    // spelling must open and find the row.
    for (const Case& c : std::vector<Case>{{"tBUKU", "iAuthor", "Ahmad Tohari", "AUTHOR"},
                                           {"tBUKU", "iAUTHOR", "Ahmad Tohari", "AUTHOR"},
                                           {"tAuthor", "iAuthor", "Ahmad Tohari", "AUTHOR"},
                                           {"tAuthor", "iAUTHOR", "Ahmad Tohari", "AUTHOR"},
                                           {"tBUKU", "ilOPNAME", "K12", "CNKLS"},
                                           {"tBUKU", "iLOPNAME", "K12", "CNKLS"},
                                           {"tBUKU", "IKODEBUKU", "B-1", "KDBARANG"}}) {
        SCOPED_TRACE(std::string(c.table) + " " + c.index);
        // Each case gets a fresh table object with its index chosen before open(), so no case
        // inherits the index or position of the one before.
        store::Table t(lib, c.table);
        t.setIndexName(c.index);
        t.open();
        EXPECT_TRUE(t.findKey({c.key}));
        // findKey makes the matching row current. Reading the key field back proves the lookup
        // landed on that row and did not just return true.
        EXPECT_EQ(t.asString(c.field), c.key);
    }
}

TEST_F(TableTest, UnknownIndexIsAnErrorOpenOrClosed) {
    store::Table t(lib, "tBUKU");
    // On a closed table the name is only stored. The unknown index is caught when open() resolves
    // it, and the table stays closed.
    t.setIndexName("iNOSUCH");
    EXPECT_THROW(t.open(), core::Error);
    EXPECT_FALSE(t.isOpen());

    t.setIndexName("iTitle");
    t.open();
    // On an open table the name is checked at once. The call throws, and the table keeps its
    // previous index and stays open.
    EXPECT_THROW(t.setIndexName("iNOSUCH"), core::Error);
    EXPECT_EQ(t.indexName(), "iTitle");
    EXPECT_TRUE(t.isOpen());
}

TEST_F(TableTest, FieldNamesMatchWhateverTheirCase) {
    store::Table t(lib, "tBUKU");
    t.open();
    t.insert();
    // Field names are written here in three casings and read back below in others; every casing
    // must reach the same stored field.
    t.setString("KdBarang", "B-7");
    t.setString("title", "Ronggeng");
    t.setInteger("Usia", 12);
    t.post();
    EXPECT_EQ(t.asString("KDBARANG"), "B-7");
    EXPECT_EQ(t.asString("kdbarang"), "B-7");
    EXPECT_EQ(t.asString("KdBarang"), "B-7");
    EXPECT_EQ(t.asString("TITLE"), "Ronggeng");
    EXPECT_EQ(t.asInteger("USIA"), 12);
    EXPECT_THROW(t.asString("NOSUCHFIELD"), core::Error);
    // The table is put in edit first so that the write fails because of the unknown field. Writing
    // in browse state is an error of its own (see WritingNeedsEditOrInsert).
    t.edit();
    EXPECT_THROW(t.setString("NOSUCHFIELD", "x"), core::Error);
    t.cancel();
}

TEST_F(TableTest, LongTextIsCutToTheFieldWidthInCharacters) {
    struct Case {
        const char* table;
        const char* field;
        std::string input;
        std::string stored;
    };
    // 150 copies of a two-byte UTF-8 character, 300 bytes in all. TITLE's limit counts characters,
    // so 100 of them are kept, which is e150.substr(0, 200) in bytes.
    const std::string e150 = [] {
        std::string s;
        for (int i = 0; i < 150; ++i) s += "é";
        return s;
    }();
    // Counter for the W-n codes, so each tBUKU row added for a field other than KDBARANG gets a
    // distinct code.
    int rows = 0;
    // Worked cut: BAHASA keeps three characters whether each takes one byte (ENGLISH becomes ENG),
    // two (the Greek word) or four (the emoji, 12 bytes). A shorter value such as ID is stored
    // unchanged. Keterangan keeps 14 characters, ending at the "a".
    for (const Case& c : std::vector<Case>{
             {"tBUKU", "BAHASA", "ENGLISH", "ENG"},
             {"tBUKU", "BAHASA", "ID", "ID"},
             {"tBUKU", "BAHASA", "Ελληνικά", "Ελλ"},
             {"tBUKU", "BAHASA", "😀😀😀😀", "😀😀😀"},
             {"tBUKU", "CNKLS", "日本語テキスト", "日本語"},
             {"tBUKU", "UDC", "123", "1"},
             {"tBUKU", "IO", "XY", "X"},
             {"tBUKU", "KDBARANG", "12012012345678901234", "1201201234567890"},
             {"tBUKU", "TITLE", e150, e150.substr(0, 200)},  // 100 two-byte characters
             {"tUDC", "Keterangan", "Generalities and more", "Generalities a"},
             {"tANGGOTA", "KELAS", "VII-A", "VII"},
         }) {
        SCOPED_TRACE(std::string(c.table) + "." + c.field + " <- " + c.input);
        FieldValues values = {{c.field, c.input}};
        // Copies need an item code of their own: the code index is unique.
        if (std::string(c.table) == "tBUKU" && std::string(c.field) != "KDBARANG")
            values.push_back({"KDBARANG", "W-" + std::to_string(++rows)});
        // addRow returns the new row's id, and storedText reads the field by that id without going
        // through any table object.
        long long id = addRow(c.table, values);
        EXPECT_EQ(storedText(c.table, c.field, id), c.stored);
    }
}

// ---------------------------------------------------------------------------
// Find by key

class FindTest : public TableTest {
protected:
    // Five books chosen so that titles collide without regard to case (B-0001 with B-0002, B-0004
    // with B-0005). Four books share DDC 899 with differing UDC and AUTHOR, which gives the
    // multi-field iDDC cases something to tell apart.
    FindTest() {
        addBook({{"KDBARANG", "B-0001"},
                 {"TITLE", "Laskar Pelangi"},
                 {"AUTHOR", "Andrea Hirata"},
                 {"DDC", "899"},
                 {"UDC", "8"}});
        addBook({{"KDBARANG", "B-0002"},
                 {"TITLE", "laskar pelangi"},
                 {"AUTHOR", "Hirata"},
                 {"DDC", "899"},
                 {"UDC", "7"}});
        addBook({{"KDBARANG", "B-0003"},
                 {"TITLE", "Bumi Manusia"},
                 {"AUTHOR", "Pramoedya"},
                 {"DDC", "899"},
                 {"UDC", "8"}});
        addBook({{"KDBARANG", "B-0004"},
                 {"TITLE", "Atlas"},
                 {"AUTHOR", "Zed"},
                 {"DDC", "912"},
                 {"UDC", "9"}});
        addBook({{"KDBARANG", "B-0005"},
                 {"TITLE", "ATLAS"},
                 {"AUTHOR", "Abe"},
                 {"DDC", "899"},
                 {"UDC", "1"}});
        // The table opens with no index; each test picks one with setIndexName on the open table.
        books.open();
    }
    store::Table books{lib, "tBUKU", "tbBUKU"};
};

TEST_F(FindTest, FirstMatchInIndexOrderBecomesCurrent) {
    struct Case {
        const char* index;
        std::vector<std::string> values;
        const char* expected;  // nullptr: no match
    };
    // iDDC orders by DDC, UDC, AUTHOR. Among the 899 rows the UDC values are 8, 7, 8 and 1, so
    // {"899"} lands on B-0005 (UDC 1). {"899","8"} leaves B-0001 and B-0003, and AUTHOR order
    // picks B-0001. "Laskar" fails because a key must match the whole field, not a prefix of it.
    for (const Case& c : std::vector<Case>{
             {"iKodeBuku", {"B-0003"}, "B-0003"},
             {"iKodeBuku", {"b-0003"}, "B-0003"},
             {"iKodeBuku", {"B-0009"}, nullptr},
             {"iTitle", {"LASKAR PELANGI"}, "B-0001"},
             {"iTitle", {"atlas"}, "B-0004"},
             {"iTitle", {"Laskar"}, nullptr},
             // Fewer values than key fields match the leading fields only.
             {"iDDC", {"899"}, "B-0005"},
             {"iDDC", {"899", "8"}, "B-0001"},
             {"iDDC", {"899", "8", "Pramoedya"}, "B-0003"},
             {"iDDC", {"899", "8", "PRAMOEDYA"}, "B-0003"},
             {"iDDC", {"912", "8"}, nullptr},
         }) {
        SCOPED_TRACE(std::string(c.index) + " " + c.values.front() + " (" +
                     std::to_string(c.values.size()) + " values)");
        // The index is switched on the open table between cases, and findKey searches in whichever
        // index is current.
        books.setIndexName(c.index);
        bool found = books.findKey(c.values);
        EXPECT_EQ(found, c.expected != nullptr);
        // Checking expected as well keeps an unexpected match from dereferencing nullptr; the
        // EXPECT_EQ above has already reported that failure.
        if (found && c.expected) {
            EXPECT_EQ(books.asString("KDBARANG"), c.expected);
        }
    }
}

TEST_F(FindTest, MoreValuesThanKeyFieldsIsAnError) {
    books.setIndexName("iKodeBuku");
    // iKodeBuku has one key field and iDDC three, so two and four values are too many. The throw
    // comes from the count, not from a failed match.
    EXPECT_THROW(books.findKey({"B-0001", "x"}), core::Error);
    books.setIndexName("iDDC");
    EXPECT_THROW(books.findKey({"899", "8", "Pramoedya", "x"}), core::Error);
    // The refused lookups leave the table usable: the full three-value key still finds its row.
    EXPECT_TRUE(books.findKey({"899", "8", "Pramoedya"}));
}

TEST_F(FindTest, FindNeedsAnOpenTableAndAnIndex) {
    // Has an index but was never opened.
    store::Table t(lib, "tBUKU");
    t.setIndexName("iKodeBuku");
    EXPECT_THROW(t.findKey({"B-0001"}), core::Error);
    // Open, but with no index set, so there is no key to search.
    store::Table unindexed(lib, "tBUKU");
    unindexed.open();
    EXPECT_THROW(unindexed.findKey({"B-0001"}), core::Error);
}

TEST_F(FindTest, NavigationContinuesInIndexOrderFromTheFoundRecord) {
    books.setIndexName("iTitle");
    // "atlas" matches both Atlas and ATLAS. The earlier-added B-0004 becomes current because ties
    // are broken by row id.
    ASSERT_TRUE(books.findKey({"atlas"}));
    std::vector<std::string> rest;
    // There is no first(), so the walk continues from the found record. In case-blind title order
    // that gives atlas twice, bumi manusia, then laskar pelangi twice, each pair by row id.
    for (; !books.eof(); books.next()) rest.push_back(books.asString("KDBARANG"));
    EXPECT_EQ(rest, (std::vector<std::string>{"B-0004", "B-0005", "B-0003", "B-0001", "B-0002"}));
}

TEST_F(FindTest, PendingEditIsPostedBeforeTheLookup) {
    books.setIndexName("iKodeBuku");
    ASSERT_TRUE(books.findKey({"B-0002"}));
    long long id = books.rowId();
    // The edit is left pending. findKey has to post it before moving, and storedText then confirms
    // this by row id.
    books.edit();
    books.setString("TITLE", "Sang Pemimpi");
    EXPECT_TRUE(books.findKey({"B-0004"}));
    EXPECT_EQ(storedText("tBUKU", "TITLE", id), "Sang Pemimpi");
}

// An insert nobody wrote into is dropped by the lookup, not stored as a blank row.
TEST_F(FindTest, UntouchedInsertIsDroppedBeforeTheLookup) {
    books.setIndexName("iKodeBuku");
    books.insert();
    // The lookup discards the bare insert: the count stays at five and the table is back in
    // browse.
    EXPECT_TRUE(books.findKey({"B-0004"}));
    EXPECT_EQ(countRows("tBUKU"), 5);
    EXPECT_EQ(books.state(), store::Table::State::Browse);

    books.insert();
    // Writing one field makes the insert count, so this lookup posts it first and then finds it,
    // giving six rows.
    books.setString("KDBARANG", "B-0006");
    EXPECT_TRUE(books.findKey({"B-0006"}));
    EXPECT_EQ(countRows("tBUKU"), 6);
}

// Login names and passwords are the one key that compares with regard to case.
TEST(LoginIndex, ComparesWithRegardToCase) {
    testing_support::TempInstallation inst;
    store::Connection users("dbSETSRV");
    users.setFileName(inst.users());
    users.open();
    store::Table user(users, "USER", "tbUSER");
    user.setIndexName("iUsername");
    user.open();
    EXPECT_TRUE(user.findKey({"Admin"}));
    EXPECT_EQ(user.asInteger("USERLEVEL"), 1);
    // The password value is read back from storage rather than written out, so the two-value
    // lookup uses exactly what is stored.
    const std::string hash = user.asString("USERPSWD");
    EXPECT_TRUE(user.findKey({"Admin", hash}));
    // Changing only the case of the name, or of the stored password value, makes the lookup fail,
    // unlike the case-blind keys of tBUKU.
    EXPECT_FALSE(user.findKey({"admin"}));
    EXPECT_FALSE(user.findKey({"Admin", core::asciiUpper(hash)}));
}

// ---------------------------------------------------------------------------
// Navigation

// Rows with many equal keys (also equal without regard to case), so that the
// keyset walk has to break ties level by level and finally by row id.
class NavigationTest : public TableTest {
protected:
    NavigationTest() {
        // The pools have sizes 6, 3, 4, 3 and 3. Combined with the multipliers below, they repeat
        // each key many times in different pairings.
        const char* titles[] = {"alpha", "Alpha", "ALPHA", "beta", "Beta", "gamma"};
        const char* authors[] = {"x", "X", "y"};
        const char* ddcs[] = {"100", "200", "100", "300"};
        const char* rooms[] = {"K1", "k1", "K2"};
        const char* dates[] = {"2020-01-01 10:00:00", "2019-12-31 23:59:59", "2020-01-01 10:00:00"};
        lib.begin();
        store::Table t(lib, "tBUKU");
        t.open();
        // Worked row i = 5: TITLE is titles[35 % 6] = "gamma", AUTHOR authors[25 % 3] = "X", DDC
        // ddcs[15 % 4] = "300", UDC 55 % 2 = "1", CNKLS "K2", CNRAK "R1" (i is odd), CNBRS "002"
        // (5 % 5 == 0), TGNEW dates[65 % 3] = dates[2].
        for (int i = 0; i < 60; ++i) {
            t.insert();
            t.setString("KDBARANG", "N-" + std::to_string(i));
            t.setString("TITLE", titles[(i * 7) % 6]);
            t.setString("AUTHOR", authors[(i * 5) % 3]);
            t.setString("DDC", ddcs[(i * 3) % 4]);
            t.setString("UDC", std::to_string((i * 11) % 2));
            t.setString("CNKLS", rooms[i % 3]);
            t.setString("CNRAK", i % 2 ? "R1" : "r1");
            t.setString("CNBRS", i % 5 ? "001" : "002");
            t.setString("TGNEW", dates[(i * 13) % 3]);
            t.post();
        }
        lib.commit();
    }

    // Row ids in the order of the index: key fields without regard to case, then row id.
    std::vector<long long> expectedOrder(const std::vector<std::string>& keys) {
        std::string cols = "rowid";
        // Selects rowid plus the quoted key columns in index order. With no keys the query selects
        // rowid alone.
        for (const auto& k : keys) cols += ", \"" + k + "\"";
        struct Row {
            long long id;
            std::vector<std::string> key;
        };
        std::vector<Row> rows;
        for (const auto& r : store::select(lib, "SELECT " + cols + " FROM \"tBUKU\"")) {
            Row row{std::get<std::int64_t>(r[0]), {}};
            for (std::size_t i = 1; i < r.size(); ++i)
                row.key.push_back(core::asciiLower(std::get<std::string>(r[i])));
            rows.push_back(row);
        }
        // The vector comparison goes field by field, so a tie on one key field falls to the next
        // and, when all are equal, to row id. With no keys every row ties, giving plain row-id
        // order. Dates compare as text, which matches time order for this fixed format.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a.key != b.key ? a.key < b.key : a.id < b.id;
        });
        std::vector<long long> ids;
        for (const auto& r : rows) ids.push_back(r.id);
        return ids;
    }
};

TEST_F(NavigationTest, WalksEveryRecordOnceInIndexOrderBothWays) {
    struct Case {
        const char* index;
        std::vector<std::string> keys;
    };
    // The empty index name means no index, so its expected order is row id alone.
    for (const Case& c : std::vector<Case>{{"", {}},
                                           {"iTitle", {"TITLE"}},
                                           {"iDDC", {"DDC", "UDC", "AUTHOR"}},
                                           {"ilOPNAME", {"CNKLS", "CNRAK", "CNBRS"}},
                                           {"iTGNEW", {"TGNEW"}}}) {
        SCOPED_TRACE(c.index);
        store::Table t(lib, "tBUKU");
        t.setIndexName(c.index);
        t.open();
        std::vector<long long> expected = expectedOrder(c.keys);
        EXPECT_EQ(t.recordCount(), 60);

        std::vector<long long> forward;
        // Forward from first() to eof must visit each of the 60 rows once, in the expected order.
        for (t.first(); !t.eof(); t.next()) forward.push_back(t.rowId());
        EXPECT_EQ(forward, expected);

        std::vector<long long> backward;
        // Backward from last() to bof must give the same rows reversed.
        for (t.last(); !t.bof(); t.prior()) backward.push_back(t.rowId());
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(backward, expected);
    }
}

TEST_F(TableTest, EmptyTableHasNoRecordWhateverTheMove) {
    store::Table t(lib, "tKARTU");
    t.open();
    // An empty table is at eof and at bof at the same time.
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    EXPECT_FALSE(t.hasRecord());
    EXPECT_EQ(t.recordCount(), 0);
    t.setIndexName("iKDBARANG");
    EXPECT_TRUE(t.eof());
    // Pointers to member functions let each move be tried in turn; none of them finds a record.
    for (auto move :
         {&store::Table::first, &store::Table::next, &store::Table::last, &store::Table::prior}) {
        (t.*move)();
        EXPECT_TRUE(t.eof());
        EXPECT_FALSE(t.hasRecord());
    }
    // Reading a field with no record gives an empty string, not an error. edit and remove need a
    // record and throw.
    EXPECT_EQ(t.asString("KDBARANG"), "");
    EXPECT_THROW(t.edit(), core::Error);
    EXPECT_THROW(t.remove(), core::Error);
}

// ---------------------------------------------------------------------------
// Editing

class EditTest : public TableTest {
protected:
    EditTest() {
        for (const char* code : {"E-1", "E-2", "E-3"})
            addBook({{"KDBARANG", code}, {"TITLE", std::string("Title ") + code}});
        books.setIndexName("iKodeBuku");
        books.open();
    }
    store::Table books{lib, "tBUKU", "tbBUKU"};
};

TEST_F(EditTest, InsertPostMakesTheNewRecordCurrent) {
    books.insert();
    EXPECT_EQ(books.state(), store::Table::State::Insert);
    // "E-0" sorts before the existing codes, so the walk below shows the new record first, in its
    // index place.
    books.setString("KDBARANG", "E-0");
    books.setString("TITLE", "Inserted");
    books.setString("TGNEW", "2021-04-05 06:07:08");
    books.post();
    EXPECT_EQ(books.state(), store::Table::State::Browse);
    EXPECT_EQ(countRows("tBUKU"), 4);
    EXPECT_EQ(books.asString("KDBARANG"), "E-0");
    // TGNEW was written as text and comes back as a date-time with every part kept.
    EXPECT_EQ(books.asDateTime("TGNEW"), core::DateTime::fromParts(2021, 4, 5, 6, 7, 8));
    EXPECT_EQ(storedText("tBUKU", "TITLE", books.rowId()), "Inserted");
    // walkCodes starts from first(), which proves the posted row is in the index and not merely
    // current.
    EXPECT_EQ(walkCodes(books), (std::vector<std::string>{"E-0", "E-1", "E-2", "E-3"}));
}

TEST_F(EditTest, CancelKeepsTheStoredRecordAndPostWritesIt) {
    ASSERT_TRUE(books.findKey({"E-2"}));
    long long id = books.rowId();
    books.edit();
    books.setString("TITLE", "Changed");
    // Cancel must restore the buffer and also leave the stored row untouched.
    books.cancel();
    EXPECT_EQ(books.state(), store::Table::State::Browse);
    EXPECT_EQ(books.asString("TITLE"), "Title E-2");
    EXPECT_EQ(storedText("tBUKU", "TITLE", id), "Title E-2");

    books.edit();
    books.setString("TITLE", "Changed");
    // The same change, now posted, shows in both the buffer and storage. The count stays at 3
    // because edit adds no row.
    books.post();
    EXPECT_EQ(books.asString("TITLE"), "Changed");
    EXPECT_EQ(storedText("tBUKU", "TITLE", id), "Changed");
    EXPECT_EQ(countRows("tBUKU"), 3);
}

TEST_F(EditTest, RemoveMakesTheNeighbourCurrent) {
    ASSERT_TRUE(books.findKey({"E-2"}));
    // After E-2 is removed, the next record in index order, E-3, becomes current.
    books.remove();
    EXPECT_EQ(books.asString("KDBARANG"), "E-3");
    EXPECT_FALSE(books.eof());
    books.remove();  // the last in index order: the previous one becomes current
    EXPECT_EQ(books.asString("KDBARANG"), "E-1");
    // Removing the only record left leaves no record, with eof true.
    books.remove();
    EXPECT_FALSE(books.hasRecord());
    EXPECT_TRUE(books.eof());
    EXPECT_EQ(countRows("tBUKU"), 0);
}

TEST_F(EditTest, RefusedInsertLeavesNothingPending) {
    ASSERT_TRUE(books.findKey({"E-2"}));
    books.insert();
    books.setString("KDBARANG", "e-3");  // the code index ignores case
    try {
        books.post();
        FAIL() << "a duplicate item code was posted";
    } catch (const core::Error& e) {
        // The refusal names a key violation in its message.
        EXPECT_NE(std::string(e.what()).find("Key violation"), std::string::npos) << e.what();
    }
    // After the refusal the table is back in browse with E-2 current again, not on a half-made
    // record.
    EXPECT_EQ(books.state(), store::Table::State::Browse);
    EXPECT_EQ(countRows("tBUKU"), 3);
    EXPECT_EQ(books.asString("KDBARANG"), "E-2");
    // Nothing is left to be posted by the next move or lookup.
    EXPECT_EQ(walkCodes(books), (std::vector<std::string>{"E-1", "E-2", "E-3"}));
    EXPECT_TRUE(books.findKey({"E-1"}));
    EXPECT_EQ(countRows("tBUKU"), 3);
}

TEST_F(EditTest, RefusedEditLeavesTheStoredRecord) {
    ASSERT_TRUE(books.findKey({"E-1"}));
    long long id = books.rowId();
    books.edit();
    books.setString("TITLE", "Lost");
    // The code clash makes the post fail, and the title written together with it must be undone as
    // well.
    books.setString("KDBARANG", "E-2");
    EXPECT_THROW(books.post(), core::Error);
    EXPECT_EQ(books.state(), store::Table::State::Browse);
    EXPECT_EQ(books.asString("KDBARANG"), "E-1");
    EXPECT_EQ(books.asString("TITLE"), "Title E-1");
    EXPECT_EQ(storedText("tBUKU", "TITLE", id), "Title E-1");
    // Moving would post any edit still pending; after the move the stored code is still E-1.
    books.next();
    EXPECT_EQ(storedText("tBUKU", "KDBARANG", id), "E-1");
}

TEST_F(EditTest, TextThatIsNotANumberOrDateIsRefusedAndNothingChanges) {
    ASSERT_TRUE(books.findKey({"E-1"}));
    books.edit();
    // Text that parses as a number is accepted into the integer field.
    books.setString("USIA", "12");
    // The refused write leaves the field at 12, the value it had before.
    EXPECT_THROW(books.setString("USIA", "twelve"), core::Error);
    // The day given does not exist in that month, so the text is refused as a date.
    EXPECT_THROW(books.setString("TGBELI", "2021-02-30"), core::Error);
    EXPECT_THROW(books.setString("DENDA", "1"), core::Error);  // tBUKU has no such field
    EXPECT_EQ(books.asInteger("USIA"), 12);
    books.post();
    // Post writes the accepted 12. TGBELI, whose write was refused, stays empty.
    EXPECT_EQ(books.asInteger("USIA"), 12);
    EXPECT_EQ(books.asString("TGBELI"), "");
}

TEST_F(EditTest, WritingNeedsEditOrInsert) {
    ASSERT_TRUE(books.findKey({"E-1"}));
    // In browse state even a valid field refuses writes.
    EXPECT_THROW(books.setString("TITLE", "x"), core::Error);
}

// ---------------------------------------------------------------------------
// Filters

class FilterTest : public TableTest {
protected:
    FilterTest() {
        // F-2 is one second before midnight and F-3 at midnight of the next day, so a date-only
        // comparison must put them on different days. F-4 has an empty KDFANGGOTA.
        addBook({{"KDBARANG", "F-1"},
                 {"KDFANGGOTA", "ANI.SANTOSO"},
                 {"KELAS", "7A"},
                 {"TGNEW", "2020-03-01 08:15:00"}});
        addBook({{"KDBARANG", "F-2"},
                 {"KDFANGGOTA", "BUDI.SANTOSO"},
                 {"KELAS", "7A"},
                 {"TGNEW", "2020-03-01 23:59:59"}});
        addBook({{"KDBARANG", "F-3"},
                 {"KDFANGGOTA", "ANI.SANTOSO"},
                 {"KELAS", "8B"},
                 {"TGNEW", "2020-03-02 00:00:00"}});
        addBook({{"KDBARANG", "F-4"},
                 {"KDFANGGOTA", ""},
                 {"KELAS", "9C"},
                 {"TGNEW", "2020-02-29 12:00:00"}});
        books.setIndexName("iKodeBuku");
        books.open();
    }
    store::Table books{lib, "tBUKU", "tbBUKU"};
};

TEST_F(FilterTest, FilterLimitsNavigationAndCount) {
    struct Case {
        const char* expression;
        std::vector<std::string> codes;
    };
    // Both quote styles delimit text, and "and"/"or" work in either case. The date-only comparison
    // keeps F-3 out of the first date case.
    for (const Case& c : std::vector<Case>{
             {R"(KDFANGGOTA="ANI.SANTOSO")", {"F-1", "F-3"}},
             {R"(KELAS="7A")", {"F-1", "F-2"}},
             // A date-time field compared with a date compares the date part.
             {"TGNEW = '2020-03-01'", {"F-1", "F-2"}},
             {R"(TGNEW = "2020-02-29")", {"F-4"}},
             {R"(KELAS="7A" and KDFANGGOTA="BUDI.SANTOSO")", {"F-2"}},
             {R"(KELAS = "8B" OR TGNEW = '2020-02-29')", {"F-3", "F-4"}},
             {R"(KDFANGGOTA="NOBODY")", {}},
         }) {
        SCOPED_TRACE(c.expression);
        books.setFilter(c.expression);
        books.setFiltered(true);
        EXPECT_EQ(walkCodes(books), c.codes);
        // recordCount counts only the rows the filter lets through while it is on, and all four
        // once it is off.
        EXPECT_EQ(books.recordCount(), static_cast<std::int64_t>(c.codes.size()));
        // Turning the filter off at the end of each pass means the next setFilter is applied to an
        // unfiltered table.
        books.setFiltered(false);
        EXPECT_EQ(books.recordCount(), 4);
    }
}

TEST_F(FilterTest, BadFilterIsRefusedAndTheTableStaysUnfiltered) {
    books.setFilter("KELAS = ");
    // The syntax error is found when the filter is switched on, not when the text is set. The
    // table stays open and unfiltered, with all four rows.
    EXPECT_THROW(books.setFiltered(true), core::Error);
    EXPECT_FALSE(books.filtered());
    EXPECT_TRUE(books.isOpen());
    EXPECT_EQ(books.recordCount(), 4);
    books.setFilter("NOSUCHFIELD = \"x\"");
    // An unknown field is refused the same way, and the walk still sees every row.
    EXPECT_THROW(books.setFiltered(true), core::Error);
    EXPECT_EQ(walkCodes(books).size(), 4u);
}

// ---------------------------------------------------------------------------
// Emptying a table

class EmptyingTest : public TableTest {
protected:
    EmptyingTest() {
        other.setFileName(inst.library());
        // The second connection opens the same file in multi-user mode before the rows are added.
        other.setMultiUser(true);
        other.open();
        fill();
        // mine is opened on iKodeBuku so that its index can be checked after emptying.
        mine.setIndexName("iKodeBuku");
        mine.open();
    }
    void fill() {
        for (const char* code : {"X-1", "X-2", "X-3"}) addBook({{"KDBARANG", code}});
    }
    // Another workstation on the same library file.
    store::Connection other{"dbTOVIRAK"};
    store::Table mine{lib, "tBUKU", "tbBUKU"};
};

TEST_F(EmptyingTest, UnsharedTableIsEmptiedAndEndsOpen) {
    // Nothing else has tBUKU open, so emptying succeeds and leaves mine open with its index and no
    // rows.
    EXPECT_TRUE(mine.emptyTable());
    EXPECT_EQ(countRows("tBUKU"), 0);
    EXPECT_TRUE(mine.isOpen());
    EXPECT_EQ(mine.indexName(), "iKodeBuku");
    EXPECT_EQ(mine.recordCount(), 0);
}

TEST_F(EmptyingTest, TableOpenAtAnotherWorkstationKeepsItsRecords) {
    store::Table theirs(other, "tBUKU");
    theirs.open();

    // theirs holds tBUKU on the other connection, so emptyTable returns false instead of throwing.
    // Every row remains and can still be walked through mine.
    EXPECT_FALSE(mine.emptyTable());
    EXPECT_EQ(countRows("tBUKU"), 3);
    EXPECT_TRUE(mine.isOpen());
    EXPECT_EQ(walkCodes(mine), (std::vector<std::string>{"X-1", "X-2", "X-3"}));
    EXPECT_TRUE(theirs.isOpen());
    EXPECT_EQ(theirs.recordCount(), 3);

    theirs.close();
    // Once theirs closes, nothing holds the table and the same call empties it.
    EXPECT_TRUE(mine.emptyTable());
    EXPECT_EQ(countRows("tBUKU"), 0);
    EXPECT_TRUE(mine.isOpen());
}

// Each table has its own mark: every other library table open at the other
// workstation leaves the one being emptied free.
TEST_F(EmptyingTest, OtherTablesOpenElsewhereDoNotBlock) {
    const std::vector<std::string> names = tableNamesInFile();
    // The file's table list matches store::tablesOf for the library, so the loop covers every
    // library table.
    ASSERT_EQ(names.size(), store::tablesOf(store::DatabaseFile::Library).size());
    for (const auto& target : names) {
        SCOPED_TRACE(target);
        std::vector<std::unique_ptr<store::Table>> theirs;
        // Opens every table except the target on the other connection. theirs is destroyed at the
        // end of each pass.
        for (const auto& name : names) {
            if (core::equalsIgnoreCase(name, target)) continue;
            theirs.push_back(std::make_unique<store::Table>(other, name));
            theirs.back()->open();
        }
        store::Table t(lib, target);
        t.open();
        EXPECT_TRUE(t.emptyTable());
    }
    // tBUKU was one of the targets, so its three rows are gone.
    EXPECT_EQ(countRows("tBUKU"), 0);
}

// A workstation that closed its connection has no table open any more.
TEST_F(EmptyingTest, ClosedConnectionElsewhereDoesNotBlock) {
    store::Table theirs(other, "tBUKU");
    theirs.open();
    // Closing the connection also closes its tables, as isOpen shows, and that releases the hold.
    other.close();
    EXPECT_FALSE(theirs.isOpen());
    EXPECT_TRUE(mine.emptyTable());
    EXPECT_EQ(countRows("tBUKU"), 0);

    other.open();
    fill();
    // Reopening the connection and the table restores the hold, so emptying fails and the refilled
    // rows are kept.
    theirs.open();
    EXPECT_FALSE(mine.emptyTable());
    EXPECT_EQ(countRows("tBUKU"), 3);
}

// The same library reached through another path (a link to the file, a link
// to its folder) meets the same marks: the table stays held.
TEST_F(EmptyingTest, AnotherPathToTheSameFileStillHoldsTheTable) {
    testing_support::TempDir links;
    // One link points to the file and one to its folder; the second path reaches the file through
    // the linked folder.
    std::filesystem::create_symlink(inst.library(), links.path("ALIAS.ABS"));
    std::filesystem::create_directory_symlink(inst.dir(), links.path("share"));
    for (const std::string& path : {links.path("ALIAS.ABS"), links.path("share/TOVIRAK.ABS")}) {
        SCOPED_TRACE(path);
        store::Connection elsewhere("dbTOVIRAK");
        elsewhere.setFileName(path);
        elsewhere.open();
        store::Table theirs(elsewhere, "tBUKU");
        theirs.open();
        // Each path opens the same file, and a table open through that path blocks emptying.
        EXPECT_FALSE(mine.emptyTable());
        EXPECT_EQ(countRows("tBUKU"), 3);
    }
    // elsewhere and theirs are destroyed at the end of each pass, so by now nothing holds tBUKU.
    EXPECT_TRUE(mine.emptyTable());
}

// An open search result holds its table like a table object does.
TEST_F(EmptyingTest, OpenQueryElsewhereHoldsTheTable) {
    {
        store::Query theirs(other, "tqBUKU", "SELECT * FROM tBUKU WHERE KDBARANG = \"X-2\"");
        theirs.open();
        // While the query is open it blocks emptying, and closing it releases the table.
        EXPECT_FALSE(mine.emptyTable());
        EXPECT_EQ(countRows("tBUKU"), 3);
        theirs.close();
        EXPECT_TRUE(mine.emptyTable());
        // The table is refilled because the previous empty succeeded, so the reopened query has
        // rows to hold.
        fill();
        theirs.open();
        EXPECT_FALSE(mine.emptyTable());
    }
    // Gone with the query object.
    EXPECT_TRUE(mine.emptyTable());
}

// ---------------------------------------------------------------------------
// Transactions

TEST_F(TableTest, RollbackUndoesPostsMadeThroughTableObjects) {
    // T-1 is committed outside any transaction, and its id is kept to read the stored title after
    // the rollback.
    long long kept = addBook({{"KDBARANG", "T-1"}, {"TITLE", "Kept"}});
    store::Table books(lib, "tBUKU");
    books.setIndexName("iKodeBuku");
    books.open();
    {
        // tx is left without commit, so its destructor rolls back.
        store::Transaction tx(lib);
        books.insert();
        books.setString("KDBARANG", "T-2");
        books.post();
        ASSERT_TRUE(books.findKey({"T-1"}));
        books.edit();
        books.setString("TITLE", "Changed");
        books.post();
        // Inside the transaction the insert is visible on the same library, giving two rows.
        EXPECT_EQ(countRows("tBUKU"), 2);
    }  // left without commit
    EXPECT_EQ(countRows("tBUKU"), 1);
    EXPECT_EQ(storedText("tBUKU", "TITLE", kept), "Kept");
    // refresh rereads the current record so the table object shows the rolled-back title.
    books.refresh();
    EXPECT_EQ(books.asString("TITLE"), "Kept");
    EXPECT_FALSE(books.findKey({"T-2"}));
    EXPECT_FALSE(lib.inTransaction());

    {
        store::Transaction tx(lib);
        books.insert();
        books.setString("KDBARANG", "T-3");
        books.post();
        // The same steps with commit() keep their insert.
        tx.commit();
    }
    EXPECT_EQ(countRows("tBUKU"), 2);
}

// An inner transaction that is rolled back undoes its own posts only; the
// outer one still commits what it posted before and after.
TEST_F(TableTest, NestedRollbackUndoesOnlyTheInnerPosts) {
    store::Table books(lib, "tBUKU");
    books.open();
    auto post = [&](const char* code) {
        books.insert();
        books.setString("KDBARANG", code);
        books.post();
    };
    {
        store::Transaction outer(lib);
        post("O-1");
        try {
            // inner is destroyed as the exception leaves the try block, before the catch runs, and
            // that undoes I-1 only.
            store::Transaction inner(lib);
            post("I-1");
            throw std::runtime_error("inner step failed");
        } catch (const std::runtime_error&) {
        }
        // The outer transaction is still active, so O-2 joins it and the commit keeps both O-1 and
        // O-2.
        EXPECT_TRUE(lib.inTransaction());
        post("O-2");
        outer.commit();
    }
    EXPECT_FALSE(lib.inTransaction());
    std::vector<std::string> codes;
    // Read with SQL, ordered by code, so every stored code is listed without going through a table
    // object.
    for (const auto& r : store::select(lib, R"(SELECT "KDBARANG" FROM "tBUKU" ORDER BY "KDBARANG")"))
        codes.push_back(std::get<std::string>(r[0]));
    EXPECT_EQ(codes, (std::vector<std::string>{"O-1", "O-2"}));
}

}  // namespace
