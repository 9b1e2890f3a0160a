// Reading statistics: the anonymous monthly counts written by the desk's
// SAVE, their one-time fill from older loans, the tables behind each chart,
// and that emptying the history leaves the loan statistics as they were.

#include "schoolyear/statistics.h"

#include <gtest/gtest.h>

#include "app/administration.h"
#include "circulation/borrowing.h"
#include "circulation/desk_fixture.h"
#include "circulation/desk_tables.h"
#include "circulation/returning.h"
#include "schoolyear/statistics_counts.h"
#include "store/engine_access.h"
#include "store/table.h"

namespace {

using core::DateTime;
using namespace circulation_test;
using schoolyear::Period;

// Period::months lists every month from the first to the last inclusive, in the same
// four-digit-year, two-digit-month form. It crosses a year boundary, so the first case gives four
// entries. A reversed range, month 13, a one-digit month or empty strings each give an empty list
// rather than an error.
TEST(YearPeriod, MonthsFromFirstToLast) {
    struct Case {
        Period period;
        std::vector<std::string> months;
    };
    const std::vector<Case> cases = {
        {{"2024-11", "2025-02"}, {"2024-11", "2024-12", "2025-01", "2025-02"}},
        {{"2025-03", "2025-03"}, {"2025-03"}},
        {{"2025-03", "2025-02"}, {}},
        {{"2025-13", "2026-01"}, {}},
        {{"2025-1", "2025-02"}, {}},
        {{"", ""}, {}},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE tags any failure inside the loop with the period, so the failing row of the
        // table can be told apart.
        SCOPED_TRACE(c.period.firstMonth + " .. " + c.period.lastMonth);
        EXPECT_EQ(c.period.months(), c.months);
    }
}

// deweyHundred maps a class number to its hundred by its first digit followed by two zeros. For
// example, "823.914" gives 8, which becomes "800", and "5" becomes "500". Blanks around the number
// do not stop it, so " 030 " gives "000". Text that starts with a letter, or is empty, gives an
// empty string.
TEST(YearPeriod, DeweyHundreds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"823.914", "800"}, {"5", "500"}, {" 030 ", "000"}, {"FIC", ""}, {"", ""}, {"X12", ""}};
    for (const auto& [ddc, hundred] : cases) EXPECT_EQ(schoolyear::deweyHundred(ddc), hundred) << ddc;
}

// The fixture builds on DeskTest for data(), clock, count, freeCopy and the member constants. The
// desk tables are opened in the constructor so that every helper below, and each test body, finds
// them ready.
class YearStatisticsTest : public DeskTest {
protected:
    YearStatisticsTest() { circulation::openDeskTables(data()); }

    // Writes one loan row straight into a table, bypassing the desk, to stand for loans made
    // before counting began. The due date is always seven days after the borrow date.
    void addHistory(const std::string& code, const std::string& title, const std::string& member,
                    const std::string& memberClass, const DateTime& borrowed, const char* table = "tSEJARAH") {
        store::Table t(data().dbTOVIRAK, table);
        t.open();
        t.insert();
        t.setString("KDBARANG", code);
        t.setString("TITLE", title);
        t.setString("KDFANGGOTA", member);
        t.setString("KELAS", memberClass);
        t.setDateTime("TGPINJAM", borrowed);
        t.setDateTime("TGJANJI", borrowed.addDays(7));
        // Rows in the default history table are marked returned ("R"). Rows in any other table,
        // such as the current-loan table, are marked borrowed ("B").
        t.setString("STATUS", std::string(table) == "tSEJARAH" ? "R" : "B");
        t.post();
    }
    // Finds the copy through the iKodeBuku index and sets its Dewey class and class tag. As a
    // gtest ASSERT in a helper, a failed lookup only returns from this helper, and the test goes
    // on.
    void setCopy(const std::string& code, const std::string& ddc, const std::string& tag) {
        store::Table t(data().dbTOVIRAK, "tBUKU");
        t.setIndexName("iKodeBuku");
        t.open();
        ASSERT_TRUE(t.findKey({code})) << code;
        t.edit();
        t.setString("DDC", ddc);
        t.setString("KELAS", tag);
        t.post();
    }
    // Runs the desk's borrow flow for the given copies. It finds the member, loads the staging,
    // checks that each free copy is Ready, stages it, and then does a single SAVE. The assertion
    // requires that SAVE to post exactly as many loans as copies were given.
    void lend(const std::string& member, std::initializer_list<int> copies) {
        auto m = circulation::findMember(data(), member).value();
        circulation::loadBorrowStaging(data(), m);
        for (int n : copies) {
            auto c = circulation::checkCopyForBorrow(data(), freeCopy(n), 99, circulation::CopySource::ItemCode);
            ASSERT_EQ(c.check, circulation::CopyCheck::Ready) << n;
            circulation::stageLoan(data(), clock, "Librarian", m, *c.copy);
        }
        // Every staged loan is posted by this one saveLoans call. This is the SAVE the statistics
        // tests expect to write the monthly counts.
        auto saved = circulation::saveLoans(data());
        ASSERT_FALSE(saved.error) << *saved.error;
        ASSERT_EQ(saved.saved, static_cast<int>(copies.size()));
    }
    // Returns every copy the member holds through the return view. The item codes are copied out
    // first and taken back in a separate loop, so the view is not walked while takeBack stages
    // changes. postReturns then commits all of them for the member.
    void returnAll(const std::string& member) {
        auto m = circulation::findMember(data(), member).value();
        ASSERT_TRUE(circulation::loadReturnView(data(), m).emptied);
        auto& view = circulation::readyTable(data(), "tbKARTUb", "iKDBARANG");
        std::vector<std::string> codes;
        for (view.first(); !view.eof(); view.next()) codes.push_back(view.asString("KDBARANG"));
        for (const auto& code : codes) ASSERT_TRUE(circulation::takeBack(data(), clock, "Librarian", m, code).staged);
        auto posted = circulation::postReturns(data(), clock, "Librarian", m.code);
        ASSERT_FALSE(posted.error);
    }
    // Joins the title and rendered text of the six loan tables into one string, so that two
    // Statistics can be compared with a single EXPECT. activeReaders is not part of it.
    std::string loanTables(const schoolyear::Statistics& s) {
        std::string out;
        for (const auto* t : {&s.loansPerMonth, &s.loansPerClassPerMonth, &s.topTitles, &s.topTitlesPerClass,
                              &s.byBookClass, &s.byDewey})
            out += t->title + "\n" + t->render();
        return out;
    }
    std::string titleOf(int n) { return copyField(freeCopy(n), "TITLE"); }
};

TEST_F(YearStatisticsTest, LoansPostedAtTheDeskSurviveEmptyingTheHistory) {
    // Copy 2 gets Dewey 823.9, in hundred 800, and tag K7; copy 3 gets 510, in hundred 500, and no
    // tag. This lets the Dewey and tag tables tell the two copies apart.
    setCopy(freeCopy(2), "823.9", "K7");
    setCopy(freeCopy(3), "510", "");
    const std::string aniClass = memberField(kAni, "KELAS");
    const Period year{"2020-01", "2020-06"};
    // The snapshot is taken before lending because the fixture library may already hold loans in
    // this period. The month checks therefore compare differences, not totals.
    const auto before = schoolyear::computeStatistics(data().dbTOVIRAK, year);

    // The clock is set before each lend, so each SAVE is counted under the clock's month. The
    // first lend (two copies) falls in one month and the second lend (copy 2 alone) in the next.
    clock.set(DateTime::fromParts(2020, 3, 1, 10, 0, 0));
    lend(kAni, {2, 3});
    clock.set(DateTime::fromParts(2020, 3, 5, 10, 0, 0));
    returnAll(kAni);
    clock.set(DateTime::fromParts(2020, 4, 2, 9, 0, 0));
    lend(kAni, {2});
    returnAll(kAni);

    const auto counted = schoolyear::computeStatistics(data().dbTOVIRAK, year);
    // Per month: two loans in March and one in April on top of what was there.
    auto loansIn = [](const schoolyear::Statistics& s, const std::string& month) {
        // Returns -1 when the month has no row, which makes the difference check fail rather than
        // pass by accident.
        for (const auto& r : s.loansPerMonth.rows)
            if (r[0] == month) return std::stoll(r[1]);
        return -1LL;
    };
    EXPECT_EQ(loansIn(counted, "2020-03") - loansIn(before, "2020-03"), 2);
    EXPECT_EQ(loansIn(counted, "2020-04") - loansIn(before, "2020-04"), 1);
    // Copy 2 was lent twice, so its title ranks first with 2 loans. A rendered row is rank, title
    // and loans, separated by tabs and ending in a newline.
    EXPECT_NE(counted.topTitles.render().find("1\t" + titleOf(2) + "\t2\n"), std::string::npos)
        << counted.topTitles.render();
    // K7 shows 2 because copy 2 was lent twice. Copy 3's class 510 falls in hundred 500 with one
    // loan.
    EXPECT_NE(counted.byBookClass.render().find("K7\t2\n"), std::string::npos) << counted.byBookClass.render();
    EXPECT_NE(counted.byDewey.render().find("500\t1\n"), std::string::npos) << counted.byDewey.render();
    // The per-class list files both loans of copy 2 under the member's class, ranked first with 2.
    EXPECT_NE(counted.topTitlesPerClass.render().find(aniClass + "\t1\t" + titleOf(2) + "\t2\n"),
              std::string::npos);
    // This confirms the history really holds the member's loans before it is emptied, so the
    // comparison below is not trivially equal.
    ASSERT_EQ(count("tSEJARAH", R"("KDFANGGOTA" = ?)", {kAni}) >= 3, true);

    // The Settings window's "empty history".
    ASSERT_TRUE(app::emptyTableObject(data(), "tbSEJARAH"));
    ASSERT_EQ(count("tSEJARAH"), 0);
    const auto after = schoolyear::computeStatistics(data().dbTOVIRAK, year);
    // The six loan tables render the same after the history is emptied. This shows they are
    // computed from the counts table, not from tSEJARAH.
    EXPECT_EQ(loanTables(after), loanTables(counted));
    // No member is kept with the counts.
    const auto* layout = data().dbTOVIRAK.tableLayout(schoolyear::kCountsTable);
    ASSERT_NE(layout, nullptr);
    for (const auto& f : layout->fields) EXPECT_NE(f.name, "KDFANGGOTA");
}

TEST_F(YearStatisticsTest, EmptyingAllDataEmptiesTheCountsToo) {
    // One lend makes sure the counts table has rows, so that emptying it is observable.
    lend(kAni, {6});
    ASSERT_GT(count(schoolyear::kCountsTable), 0);
    // emptyAllData returns an empty list here, and the counts table is emptied along with the
    // rest.
    EXPECT_EQ(app::emptyAllData(data()), std::vector<std::string>{});
    EXPECT_EQ(count(schoolyear::kCountsTable), 0);

    // A library from before the school year's tables has none of them to empty.
    for (const char* t : {schoolyear::kCountsTable, schoolyear::kClassChangeLogTable, schoolyear::kLeaversTable}) {
        data().table(std::string("tb") + (t + 1)).close();
        store::execute(lib, std::string("DROP TABLE \"") + t + "\"");
    }
    // Reopening the connection makes it see the schema without the three tables. emptyAllData must
    // still return an empty list when they are absent.
    data().dbTOVIRAK.close();
    data().dbTOVIRAK.open();
    EXPECT_EQ(app::emptyAllData(data()), std::vector<std::string>{});
}

// Refusing every UPDATE on the member table makes the SAVE fail after the loan is staged. The
// counts table must keep its row count.
TEST_F(YearStatisticsTest, ASaveThatFailsCountsNothing) {
    const long long countsBefore = count(schoolyear::kCountsTable);
    refuseWrites("UPDATE", "tANGGOTA", "1=1", "member table refused");
    auto m = circulation::findMember(data(), kAni).value();
    circulation::loadBorrowStaging(data(), m);
    auto c = circulation::checkCopyForBorrow(data(), freeCopy(4), 99, circulation::CopySource::ItemCode);
    circulation::stageLoan(data(), clock, "Librarian", m, *c.copy);
    auto saved = circulation::saveLoans(data());
    ASSERT_TRUE(saved.error);
    EXPECT_EQ(count(schoolyear::kCountsTable), countsBefore);
    // Once writes are allowed again, a second SAVE of the same staging succeeds. Exactly one count
    // row with JUMLAH 1 exists for copy 4's title, so the failed attempt left no row behind and
    // nothing was counted twice.
    refuseNoMore();
    saved = circulation::saveLoans(data());
    ASSERT_FALSE(saved.error);
    EXPECT_EQ(count(schoolyear::kCountsTable, R"("TITLE" = ? AND "JUMLAH" = 1)", {titleOf(4)}), 1);
}

TEST_F(YearStatisticsTest, ALibraryWithoutCountsIsFilledOnceFromItsLoans) {
    // A library from before the counts: its loans and history are counted
    // when the table is made, each by the month it was lent.
    for (const char* t : {schoolyear::kCountsTable, schoolyear::kClassChangeLogTable, schoolyear::kLeaversTable})
        store::execute(lib, std::string("DROP TABLE \"") + t + "\"");
    desk.data.dbTOVIRAK.close();
    desk.data.dbTOVIRAK.open();
    // Copy 5 gets Dewey 300 and tag U12. The "GONE" code matches no copy, so its loan can only
    // fall under "(none)" for tag and Dewey.
    setCopy(freeCopy(5), "300", "U12");
    addHistory(freeCopy(5), "Atlas", "A.X", "7A", DateTime::fromParts(2023, 9, 3, 8, 0, 0));
    addHistory(freeCopy(5), "Atlas", "B.X", "7A", DateTime::fromParts(2023, 9, 30, 8, 0, 0));
    // This loan goes into the current-loan table with status "B", to show that current loans are
    // filled in as well as returned ones.
    addHistory(freeCopy(5), "Atlas", "C.X", "8B", DateTime::fromParts(2023, 10, 1, 8, 0, 0), "tKARTU");
    addHistory("GONE", "Lost Book", "C.X", "8B", DateTime::fromParts(2023, 10, 2, 8, 0, 0));

    // The first call creates the tables and fills them from the loans, returning true. The second
    // finds them present and returns false, without a second fill.
    EXPECT_TRUE(schoolyear::ensureYearTables(data().dbTOVIRAK));
    EXPECT_FALSE(schoolyear::ensureYearTables(data().dbTOVIRAK));
    const auto s = schoolyear::computeStatistics(data().dbTOVIRAK, {"2023-09", "2023-10"});
    // Worked example: the first month has the two 7A loans of "Atlas", and the second month has
    // the two 8B loans. That gives "Atlas" 3 loans in all and "Lost Book" 1.
    EXPECT_EQ(s.loansPerMonth.render(), "Month\tLoans\n2023-09\t2\n2023-10\t2\n");
    EXPECT_EQ(s.loansPerClassPerMonth.render(), "Month\t7A\t8B\n2023-09\t2\t0\n2023-10\t0\t2\n");
    EXPECT_EQ(s.topTitles.render(), "Rank\tTitle\tLoans\n1\tAtlas\t3\n2\tLost Book\t1\n");
    EXPECT_EQ(s.byBookClass.render(), "Class tag\tLoans\n(none)\t1\nU12\t3\n");
    // The Dewey table has three rows before the 300 row even though only 300 and "(none)" have
    // loans, so hundreds without loans still get rows. "(none)" comes last.
    EXPECT_EQ(s.byDewey.rows.back(), (std::vector<std::string>{"(none)", "1"}));
    EXPECT_EQ(s.byDewey.rows[3], (std::vector<std::string>{"300", "3"}));
}

TEST_F(YearStatisticsTest, TopListsAndActiveReadersOfAPeriod) {
    using schoolyear::LoanCount;
    const DateTime jan = DateTime::fromParts(2024, 1, 10), feb = DateTime::fromParts(2024, 2, 10),
                   dec = DateTime::fromParts(2023, 12, 10);
    // The fourth argument, the tag, is empty throughout. Over the period, "Birds" has two loans in
    // 7A, "Comets" one each in 7A and 8A, and "Atoms" one in 8A. "Outside" falls in the month
    // before the period.
    std::vector<LoanCount> counts = {
        LoanCount::of(jan, "7A", "5", "", "Birds"),   LoanCount::of(jan, "7A", "5", "", "Birds"),
        LoanCount::of(feb, "7A", "8", "", "Comets"),  LoanCount::of(feb, "8A", "8", "", "Comets"),
        LoanCount::of(feb, "8A", "1", "", "Atoms"),   LoanCount::of(dec, "7A", "5", "", "Outside"),
    };
    {
        // ensureYearTables runs inside the transaction so that the counts table exists before
        // addLoanCounts writes to it. Nothing is visible until commit.
        store::Transaction tx(data().dbTOVIRAK);
        schoolyear::ensureYearTables(data().dbTOVIRAK);
        schoolyear::addLoanCounts(data().dbTOVIRAK, counts);
        tx.commit();
    }
    // The third argument keeps two titles per list. "Atoms", with one loan, drops out of the
    // overall list. "Birds" and "Comets" tie at 2 and are ordered by name.
    const auto s = schoolyear::computeStatistics(data().dbTOVIRAK, {"2024-01", "2024-02"}, 2);
    // Ties keep the order of the titles' names; December is outside the period.
    EXPECT_EQ(s.topTitles.render(), "Rank\tTitle\tLoans\n1\tBirds\t2\n2\tComets\t2\n");
    // Per class, 7A has "Birds" 2 then "Comets" 1. In 8A, "Atoms" and "Comets" tie at 1 and are
    // ordered by name.
    EXPECT_EQ(s.topTitlesPerClass.render(),
              "Class\tRank\tTitle\tLoans\n7A\t1\tBirds\t2\n7A\t2\tComets\t1\n8A\t1\tAtoms\t1\n8A\t2\tComets\t1\n");

    // Active readers: the members of a class who borrowed in the period,
    // whatever table the loan is in now; a leaver counts in no class.
    for (const auto& [code, cls] : std::vector<std::pair<std::string, std::string>>{
             {"R1.X", "7A"}, {"R2.X", "7A"}, {"R3.X", "7A"}, {"R4.X", "8A"}, {"R5.X", "8A"}}) {
        store::Table t(data().dbTOVIRAK, "tANGGOTA");
        t.open();
        t.insert();
        t.setString("KDFANGGOTA", code);
        t.setString("KELAS", cls);
        t.post();
    }
    {
        store::Table t(data().dbTOVIRAK, schoolyear::kLeaversTable);
        t.open();
        t.insert();
        t.setString("KDFANGGOTA", "R5.X");
        t.setString("KELAS", "8A");
        t.post();
    }
    // R1.X borrows twice, once in the history and once as a current loan, and is counted once.
    // R5.X is a leaver, and R2.X's loan lies outside the period. 7A thus has 3 members, 1 active
    // and 33 percent. In 8A the leaver is not counted as a member, giving 1 member, 1 active and
    // 100 percent.
    addHistory("C1", "Birds", "R1.X", "7A", jan);
    addHistory("C2", "Birds", "R1.X", "7A", feb, "tKARTU");
    addHistory("C3", "Comets", "R4.X", "8A", feb);
    addHistory("C4", "Comets", "R5.X", "8A", feb);
    addHistory("C5", "Comets", "R2.X", "7A", dec);
    const auto readers = schoolyear::computeStatistics(data().dbTOVIRAK, {"2024-01", "2024-02"}).activeReaders;
    // An absent class gives an empty row, so the comparison fails visibly instead of reading past
    // the end.
    auto rowOf = [&](const std::string& cls) {
        for (const auto& r : readers.rows)
            if (r[0] == cls) return r;
        return std::vector<std::string>{};
    };
    EXPECT_EQ(rowOf("7A"), (std::vector<std::string>{"7A", "3", "1", "33"}));
    EXPECT_EQ(rowOf("8A"), (std::vector<std::string>{"8A", "1", "1", "100"}));
}

}  // namespace
