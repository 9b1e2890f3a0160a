// The weeding list: which copies it holds (never lent, or last lent before
// the chosen day, by the copy's own date or by its history; never a copy on
// loan) and their shelf order.

#include "schoolyear/weeding.h"

#include <gtest/gtest.h>

#include "circulation/desk_workstation.h"
#include "printing/report_renderer.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

using core::DateTime;

// Writes eight copies (A to H), some with history rows, into a temporary installation; each test
// then reads the weeding list for given criteria.
class WeedingTest : public ::testing::Test {
protected:
    // inst is declared before desk, so the installation exists when desk is built from it.
    WeedingTest() : desk(inst.workstation(), inst.library()) {
        struct Copy {
            const char *code, *room, *rack, *row, *ddc, *status;
            DateTime lent;     // the copy's own last borrow date
            // The history date is stored in tSEJARAH as a returned loan (status "R").
            DateTime history;  // a loan in the history; zero for none
        };
        // A default DateTime is the zero value the fixture uses for "none".
        const DateTime none;
        const Copy copies[] = {
            {"A", "LIB", "R02", "001", "800", "A", none, none},
            {"B", "LIB", "R02", "001", "500", "A", DateTime::fromParts(2024, 5, 1), none},
            {"C", "LIB", "R01", "003", "100", "A", none, DateTime::fromParts(2025, 9, 1)},
            {"D", "LIB", "R01", "004", "100", "A", DateTime::fromParts(2025, 10, 1), none},
            {"E", "LIB", "R01", "005", "100", "B", DateTime::fromParts(2023, 1, 1), none},
            {"F", "LIB", "R01", "001", "900", "A", none, none},
            {"G", "K12", "R09", "009", "000", "A", none, none},
            {"H", "lib", "R03", "001", "300", "A", none, DateTime::fromParts(2023, 2, 3, 10, 0, 0)},
        };
        store::Table books(desk.data.dbTOVIRAK, "tBUKU");
        store::Table history(desk.data.dbTOVIRAK, "tSEJARAH");
        books.open();
        history.open();
        for (const Copy& c : copies) {
            books.insert();
            books.setString("JENIS", "1");
            books.setString("KDBARANG", c.code);
            books.setString("TITLE", std::string("Title ") + c.code);
            books.setString("AUTHOR", std::string("Author ") + c.code);
            books.setString("CNKLS", c.room);
            books.setString("CNRAK", c.rack);
            books.setString("CNBRS", c.row);
            books.setString("DDC", c.ddc);
            books.setString("STATUS", c.status);
            books.setString("KONDISI", "60%");
            books.setDateTime("TGNEW", DateTime::fromParts(2015, 3, 1, 9, 0, 0));
            // TGPINJAM is written even when it is zero, so never-lent copies have a zero date and
            // not a missing one.
            books.setDateTime("TGPINJAM", c.lent);
            books.post();
            // No history row is written for a zero date.
            if (c.history.isZero()) continue;
            history.insert();
            history.setString("KDBARANG", c.code);
            history.setDateTime("TGPINJAM", c.history);
            history.setString("STATUS", "R");
            history.post();
        }
    }

    // Produces text such as "B LIB R02 001 2024-05-01 11", with entries joined by " | " in the
    // list's own order.
    std::string listed(const schoolyear::WeedingCriteria& criteria) {
        std::string out;
        for (const auto& c : schoolyear::weedingList(desk.data, criteria))
            out += (out.empty() ? "" : " | ") + c.itemCode + " " + c.callNumber() + " " +
                   (c.lastLent.isZero() ? "never" : c.lastLent.toDateText()) + " " +
                   std::to_string(c.ageYears);
        return out;
    }

    testing_support::TempInstallation inst;
    circulation_test::Workstation desk;
};

TEST_F(WeedingTest, RowsInShelfOrder) {
    const DateTime today = DateTime::fromParts(2026, 6, 30);
    // With the 2025-01-01 cutoff, C (history 2025-09-01) and D (lent 2025-10-01) are too recent,
    // and E, with status B, is left out even though it was lent in 2023. H gets its date from
    // history. The order is room, rack and row, and B (500) comes before A (800) on the same
    // shelf. The age is 11 for every copy: 2015-03-01 to 2026-06-30.
    EXPECT_EQ(listed({DateTime::fromParts(2025, 1, 1), today}),
              "G K12 R09 009 never 11 | F LIB R01 001 never 11 | B LIB R02 001 2024-05-01 11 | "
              "A LIB R02 001 never 11 | H lib R03 001 2023-02-03 11");
    // A zero cutoff keeps only copies with no date at all, so B and H drop out as well.
    EXPECT_EQ(listed({DateTime(), today}),
              "G K12 R09 009 never 11 | F LIB R01 001 never 11 | A LIB R02 001 never 11");
}

TEST_F(WeedingTest, ReportShowsConditionAgeAndCallNumber) {
    const schoolyear::WeedingCriteria criteria{DateTime::fromParts(2025, 1, 1),
                                               DateTime::fromParts(2026, 6, 30)};
    auto report = schoolyear::weedingReport(schoolyear::weedingList(desk.data, criteria), criteria);
    EXPECT_EQ(report->title(), "WEEDING LIST: copies not lent since 2025-01-01");
    const auto rows = report->pageTexts(1);
    // There are five rows, one per listed copy, in the list's order, so rows[2] is B.
    ASSERT_EQ(rows.size(), 5u);
    // The columns are: call number, DDC, code, condition, date new, age, last lent, title, author.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"LIB R02 001", "500", "B", "60%", "2015-03-01", "11",
                                                 "2024-05-01", "Title B", "Author B"}));
}

}  // namespace
