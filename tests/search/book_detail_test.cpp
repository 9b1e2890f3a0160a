// What the book detail window shows of the shared query's current row.

#include "search/book_detail.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "search/search_statements.h"
#include "stocktake/stock_take.h"
#include "store/connection.h"
#include "store/query.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

// Each test gets its own temporary installation. The library connection is opened on it, and two
// copies are inserted that differ only in item code and author. The title is padded with blanks on
// both sides so that trimming can be checked.
class BookDetailTest : public ::testing::Test {
protected:
    BookDetailTest() {
        lib.setFileName(inst.library());
        lib.open();
        store::Table t(lib, "tBUKU");
        t.open();
        for (const char* code : {"1202611020001", "1202611020002"}) {
            t.insert();
            t.setString("KDBARANG", code);
            t.setString("TITLE", "  Padded Title  ");
            // substr(12) takes what follows the first twelve characters of the 13-character code,
            // which gives "Author 1" and "Author 2".
            t.setString("AUTHOR", "Author " + std::string(code).substr(12));
            t.setString("PUBLISHER", "Pub");
            t.setString("CNKLS", "LIB");
            t.setString("CNRAK", "R01");
            t.setString("CNBRS", "002");
            t.setString("DDC", "813");
            t.setString("UDC", "8");
            t.setString("BAHASA", "ENG");
            t.setString("KEYWORD", "sea");
            t.setString("ISBN", "978-0");
            t.setString("OC", "O");
            t.setString("KONDISI", "100%");
            t.setString("KELAS", "5");
            t.setString("USIA", "12");
            t.setString("STATUS", "B");
            t.setString("KDFANGGOTA", "ANI.WATI");  // borrowing leaves KDANGGOTA empty
            t.setString("TGPINJAM", "2026-12-01");
            t.post();
        }
    }
    testing_support::TempInstallation inst;
    store::Connection lib{"dbTOVIRAK"};
};

TEST_F(BookDetailTest, CurrentRowTrimmedFieldByField) {
    store::Query q(lib, "tqBUKU", "SELECT * FROM tBUKU");
    q.open();
    // next() moves to the second row, so the expected values show the detail comes from the
    // current row rather than the first.
    q.next();
    const search::BookDetail d = search::bookDetailOf(q);
    EXPECT_EQ(d.title, "Padded Title");
    EXPECT_EQ(d.author, "Author 2");
    EXPECT_EQ(d.itemCode, "1202611020002");
    EXPECT_EQ(d.room + "|" + d.rack + "|" + d.row, "LIB|R01|002");
    EXPECT_EQ(d.ddc + "|" + d.udc + "|" + d.language + "|" + d.keyword + "|" + d.isbn,
              "813|8|ENG|sea|978-0");
    EXPECT_EQ(
        d.originalOrCopy + "|" + d.condition + "|" + d.schoolClass + "|" + d.age + "|" + d.status,
        "O|100%|5|12|B");
    EXPECT_EQ(d.borrower + "|" + d.borrowDate, "ANI.WATI|2026-12-01");
}

// An open query with no rows and a closed query both give empty fields instead of failing.
TEST_F(BookDetailTest, EmptyOrClosedResultGivesEmptyBoxes) {
    store::Query q(lib, "tqBUKU",
                   search::bookSearchStatement(search::BookSearch::ItemCode, "none"));
    q.open();
    ASSERT_TRUE(q.isEmpty());
    EXPECT_EQ(search::bookDetailOf(q).title, "");
    q.close();
    const search::BookDetail d = search::bookDetailOf(q);
    EXPECT_EQ(d.title + d.itemCode + d.borrowDate, "");
}

}  // namespace

namespace {

// lastSeen is read from the stock-take scans each time bookDetailOf is called, even though the
// query was opened before any scan. Of two scans of the same copy, the later one counts: 90
// seconds after the first, hence 09:16:30. The second copy was never scanned, so it shows nothing.
TEST_F(BookDetailTest, LastSeenIsTheLatestStockTakeScanOfTheCopy) {
    store::Query q(lib, "tqBUKU", "SELECT * FROM tBUKU");
    q.open();
    EXPECT_EQ(search::bookDetailOf(q).lastSeen, "");  // never scanned
    core::FixedClock clock(core::DateTime::fromParts(2026, 12, 3, 9, 15, 0));
    // The session is created with an empty Scope and the fixed clock, so the scan times are known
    // exactly.
    auto made = stocktake::createSession(lib, "Room LIB", stocktake::Scope{}, "ADMIN", clock);
    ASSERT_TRUE(made.session) << made.message;
    stocktake::ScanDesk desk(lib, made.session->id, "ADMIN", "DESK1", clock);
    desk.scan("1202611020001");
    clock.advanceSeconds(90);
    desk.scan("1202611020001");  // scanned again: seen again
    EXPECT_EQ(search::bookDetailOf(q).lastSeen, "2026-12-03 09:16:30");
    q.next();
    EXPECT_EQ(search::bookDetailOf(q).lastSeen, "");
}

}  // namespace
