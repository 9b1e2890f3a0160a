// Taking copies back: staging with lateness and penalty, putting back, and
// posting so that open loans, history, copies and members agree.

#include "circulation/returning.h"

#include <gtest/gtest.h>

#include "circulation/desk_tables.h"
#include "circulation/loan_record.h"
#include "desk_fixture.h"
#include "store/engine_access.h"
#include "store/table.h"

namespace {

using core::DateTime;
using namespace circulation_test;

// Tests here work as member kAni, whose record is looked up once in the constructor and kept in
// `ani`; DeskTest supplies the library, `clock` and the count and field helpers.
class ReturnTest : public DeskTest {
protected:
    ReturnTest() {
        // The desk tables are opened before the member lookup and before any staging call, all of
        // which work on data().
        circulation::openDeskTables(data());
        ani = circulation::findMember(data(), kAni).value();
    }

    // Lends the copies to ANI at the fixture's clock (2020-03-01 14:05:09,
    // due 2020-03-08 14:05:09).
    void lendToAni(std::initializer_list<int> copies) {
        // Reloading ANI's borrow staging first means the save below stores only the copies listed
        // here.
        circulation::loadBorrowStaging(data(), ani);
        for (int n : copies) {
            auto c = circulation::checkCopyForBorrow(data(), freeCopy(n), 99,
                                                     circulation::CopySource::ItemCode);
            ASSERT_EQ(c.check, circulation::CopyCheck::Ready);
            circulation::stageLoan(data(), clock, "Librarian", ani, *c.copy);
        }
        // Every listed copy must be saved in this one SAVE. ANI already has the demo loan open, so
        // lending {2, 3} leaves three open loans.
        ASSERT_EQ(circulation::saveLoans(data()).saved, static_cast<int>(copies.size()));
    }

    circulation::LoanRecord openLoanRow(const std::string& code) {
        // "tbKARTUb" is keyed on "iKDBARANG" and holds whichever view was loaded last, so the
        // class and rate read back depend on that view.
        auto& t = circulation::readyTable(data(), "tbKARTUb", "iKDBARANG");
        EXPECT_TRUE(t.findKey({code})) << code;
        return circulation::readLoan(t);
    }

    // The member as loaded at construction; tests that need another class copy it rather than
    // change it.
    circulation::Member ani;
};

TEST_F(ReturnTest, PostingOneOfThreeLoansLeavesEveryTableConsistent) {
    lendToAni({2, 3});
    ASSERT_EQ(memberField(kAni, "JLHPINJAM"), "3");
    // This is two days and one second past the due time of 2020-03-08 14:05:09. The staged penalty
    // is 2 days at a rate of 500, so 1,000.00.
    clock.set(DateTime::fromParts(2020, 3, 10, 14, 5, 10));
    auto load = circulation::loadReturnView(data(), ani);
    ASSERT_TRUE(load.emptied);
    // The three rows are the demo loan plus copies 2 and 3.
    EXPECT_EQ(load.rows, 3);

    // A take-back staff name other than the posting librarian's lets the history's two staff
    // columns be told apart.
    auto taken = circulation::takeBack(data(), clock, "Assistant", ani, freeCopy(2));
    ASSERT_TRUE(taken.staged);
    EXPECT_EQ(taken.penalty.days, 2);
    EXPECT_EQ(taken.penalty.rateText, "500");
    EXPECT_EQ(taken.penalty.amountText, "1,000.00");
    // Taking back moves the row out of the open view into the return staging: 3 open become 2 open
    // and 1 staged.
    EXPECT_EQ(circulation::openLoanCount(data()), 2);
    EXPECT_EQ(circulation::stagedReturnCount(data()), 1);
    EXPECT_DOUBLE_EQ(circulation::stagedPenaltyTotal(data()), 1000);
    // Staging alone writes nothing to the library.
    EXPECT_EQ(loansOf(freeCopy(2)), 1);
    EXPECT_EQ(copyField(freeCopy(2), "STATUS"), "B");

    // Posting an hour later shows TGTRAN takes the posting time while TGKEMBALI keeps the
    // take-back time.
    clock.set(DateTime::fromParts(2020, 3, 10, 15, 0, 0));
    auto out = circulation::postReturns(data(), clock, "Librarian", kAni);
    EXPECT_EQ(out.posted, 1);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.message(), "");

    // ANI's two loans still open in tKARTU are the demo loan and copy 3.
    EXPECT_EQ(count("tKARTU", R"("KDFANGGOTA" = ?)", {kAni}), 2);
    EXPECT_EQ(loansOf(freeCopy(2)), 0);
    ASSERT_EQ(historyOf(freeCopy(2)), 1);
    auto history = [&](const char* column) {
        return field("tSEJARAH", column, R"("KDBARANG" = ?)", {freeCopy(2)});
    };
    EXPECT_EQ(history("STATUS"), "R");
    EXPECT_EQ(history("KDFANGGOTA"), kAni);
    EXPECT_EQ(history("KDPETUGASB"), "Librarian");
    EXPECT_EQ(history("KDPETUGASR"), "Assistant");  // who took it back at the desk
    EXPECT_EQ(history("TGPINJAM"), "2020-03-01 14:05:09");
    EXPECT_EQ(history("TGJANJI"), "2020-03-08 14:05:09");
    EXPECT_EQ(history("TGKEMBALI"), "2020-03-10 14:05:10");
    EXPECT_EQ(history("TGTRAN"), "2020-03-10 15:00:00");
    EXPECT_EQ(history("DENDAHARI"), "2");
    EXPECT_EQ(history("DENDA"), "500");
    EXPECT_EQ(history("DENDAPAID"), "1000");
    EXPECT_EQ(copyField(freeCopy(2), "STATUS"), "A");
    // The copy row keeps the return date only, where the history keeps the full time.
    EXPECT_EQ(copyField(freeCopy(2), "TGKEMBALI"), "2020-03-10");
    EXPECT_EQ(copyField(freeCopy(2), "KDPETUGASR"), "Assistant");
    EXPECT_EQ(copyField(freeCopy(2), "KDFANGGOTA"), kAni);  // the last borrower stays
    EXPECT_EQ(copyField(freeCopy(2), "TGPINJAM"), "2020-03-01");
    // ANI's stored count drops from 3 to 2 with the posted return.
    EXPECT_EQ(memberField(kAni, "JLHPINJAM"), "2");
    // Posting empties the return staging of the rows it wrote.
    EXPECT_EQ(circulation::stagedReturnCount(data()), 0);
}

// A member moved up a class after borrowing: the borrow view shows the
// member's class now, the return view the class the loan was lent with.
TEST_F(ReturnTest, EachViewShowsItsOwnClassOfTheOpenLoans) {
    lendToAni({2});
    const std::string lentWith = ani.memberClass;
    circulation::Member movedUp = ani;
    // Appending "X" gives a class that surely differs from the one the loan was lent with.
    movedUp.memberClass = lentWith + "X";

    ASSERT_TRUE(circulation::loadBorrowStaging(data(), movedUp).emptied);
    // After loading the borrow staging, the open loan shows the member's present class.
    EXPECT_EQ(openLoanRow(freeCopy(2)).memberClass, movedUp.memberClass);
    ASSERT_TRUE(circulation::loadReturnView(data(), movedUp).emptied);
    // After loading the return view, the same loan shows the class stored when it was lent, with
    // its status and its rate of 500.
    EXPECT_EQ(openLoanRow(freeCopy(2)).memberClass, lentWith);
    EXPECT_EQ(openLoanRow(freeCopy(2)).status, "B");
    EXPECT_DOUBLE_EQ(openLoanRow(freeCopy(2)).rate, 500);
}

TEST_F(ReturnTest, OnlyTheMembersOpenLoansCanBeTakenBack) {
    // Nothing is lent here: ANI's only open loan is kAniLoan.
    circulation::loadReturnView(data(), ani);
    const std::string notHers =
        "ANI.RIVERSIDE seem not borrow\r1202611020001\rplease double check!\rPerhaps allready in "
        "the temporary to return.";
    // kEldestLoan is open for another member, so it is refused with the message compared word for
    // word.
    auto other = circulation::takeBack(data(), clock, "Librarian", ani, kEldestLoan);
    EXPECT_FALSE(other.staged);
    EXPECT_EQ(other.message, notHers);
    EXPECT_TRUE(circulation::takeBack(data(), clock, "Librarian", ani, kAniLoan).staged);
    // The copy already staged is no longer in the open view, so a second take-back gets
    // notBorrowedMessage for ANI and that copy.
    auto twice = circulation::takeBack(data(), clock, "Librarian", ani, kAniLoan);
    EXPECT_FALSE(twice.staged);
    EXPECT_EQ(twice.message, circulation::notBorrowedMessage(kAni, kAniLoan));
    // A blank code is refused without any message.
    auto empty = circulation::takeBack(data(), clock, "Librarian", ani, "  ");
    EXPECT_FALSE(empty.staged);
    EXPECT_EQ(empty.message, "");
    // Only the one good take-back stays staged.
    EXPECT_EQ(circulation::stagedReturnCount(data()), 1);
}

TEST_F(ReturnTest, PuttingBackRestoresTheOpenLoanWithItsRate) {
    lendToAni({2, 3});
    circulation::loadReturnView(data(), ani);
    // On time: the staged row carries no rate.
    auto taken = circulation::takeBack(data(), clock, "Librarian", ani, kAniLoan);
    // At the fixture clock the loan is not late yet.
    ASSERT_TRUE(taken.staged);
    // An on-time staged row shows its rate as "0.00".
    EXPECT_EQ(taken.penalty.rateText, "0.00");
    // putBack works on a staging row id, so the cursor is first placed on the copy's staged row.
    auto& staged = circulation::readyTable(data(), "tbKARTUr", "iKDBARANG");
    ASSERT_TRUE(staged.findKey({kAniLoan}));
    ASSERT_TRUE(circulation::putBack(data(), clock, staged.rowId()));
    auto row = openLoanRow(kAniLoan);
    EXPECT_EQ(row.status, "B");
    EXPECT_EQ(row.daysLate, 0);
    EXPECT_DOUBLE_EQ(row.amount, 0);
    EXPECT_DOUBLE_EQ(row.rate, 500);  // so a later, late return still pays
    // The returned time is cleared again, as for a loan never taken back.
    EXPECT_TRUE(row.returned.isZero());
    EXPECT_EQ(row.takenBackBy, "");

    // Four days past due, so all three rows below are staged late.
    clock.set(DateTime::fromParts(2020, 3, 12, 14, 5, 9));
    for (int n : {2, 3})
        ASSERT_TRUE(circulation::takeBack(data(), clock, "L", ani, freeCopy(n)).staged);
    ASSERT_TRUE(circulation::takeBack(data(), clock, "L", ani, kAniLoan).staged);
    EXPECT_EQ(circulation::stagedReturnCount(data()), 3);
    // putBackAll returns every staged row to the open view: 3 staged become 0, and 3 loans are
    // open again.
    circulation::putBackAll(data(), clock);
    EXPECT_EQ(circulation::stagedReturnCount(data()), 0);
    EXPECT_EQ(circulation::openLoanCount(data()), 3);
    // The rate comes back even for a row that was staged late.
    EXPECT_DOUBLE_EQ(openLoanRow(freeCopy(2)).rate, 500);
}

TEST_F(ReturnTest, LeavingWithoutPostingLeavesLoansOpen) {
    lendToAni({2, 3});
    circulation::loadReturnView(data(), ani);
    for (int n : {2, 3})
        ASSERT_TRUE(circulation::takeBack(data(), clock, "L", ani, freeCopy(n)).staged);
    // "CLOSE" then "RETURN" again: both staging tables start over.
    auto again = circulation::loadReturnView(data(), ani);
    // Loading the return view again rebuilds the open view with three rows and starts the return
    // staging empty.
    EXPECT_EQ(again.rows, 3);
    EXPECT_EQ(circulation::stagedReturnCount(data()), 0);
    for (int n : {2, 3}) {
        // Staged take-backs never reached the library, so each copy still has its loan and status
        // "B".
        EXPECT_EQ(loansOf(freeCopy(n)), 1);
        EXPECT_EQ(copyField(freeCopy(n), "STATUS"), "B");
    }
}

TEST_F(ReturnTest, EngineErrorInTheMiddleOfTheBatchPostsNothing) {
    lendToAni({2, 3});
    clock.set(DateTime::fromParts(2020, 3, 9, 10, 0, 0));
    circulation::loadReturnView(data(), ani);
    for (int n : {2, 3})
        ASSERT_TRUE(circulation::takeBack(data(), clock, "L", ani, freeCopy(n)).staged);
    // The copy row of the second return refuses, after the first return was
    // posted whole and the second one's loan and history row written.
    refuseWrites("UPDATE", "tBUKU", R"(NEW."KDBARANG" = ')" + freeCopy(3) + "'", "copy row locked");
    auto out = circulation::postReturns(data(), clock, "L", kAni);
    ASSERT_TRUE(out.error);
    // The error text begins with kNothingPostedMessage and carries the engine's own reason.
    EXPECT_EQ(out.error->rfind(circulation::kNothingPostedMessage, 0), 0u) << *out.error;
    EXPECT_NE(out.error->find("copy row locked"), std::string::npos) << *out.error;
    EXPECT_EQ(out.posted, 0);
    for (int n : {2, 3}) {
        EXPECT_EQ(loansOf(freeCopy(n)), 1) << n;
        EXPECT_EQ(field("tKARTU", "STATUS", R"("KDBARANG" = ?)", {freeCopy(n)}), "B") << n;
        EXPECT_EQ(historyOf(freeCopy(n)), 0) << n;
        EXPECT_EQ(copyField(freeCopy(n), "STATUS"), "B") << n;
    }
    // The member count stays at 3 because the whole batch was undone, including the first return.
    EXPECT_EQ(memberField(kAni, "JLHPINJAM"), "3");
    // Both staged rows are kept, so the same batch can be posted again.
    EXPECT_EQ(circulation::stagedReturnCount(data()), 2);

    // With writes allowed again, the kept rows post both returns, and the count goes from 3 to 1
    // with only the demo loan left.
    refuseNoMore();
    auto again = circulation::postReturns(data(), clock, "L", kAni);
    EXPECT_FALSE(again.error);
    EXPECT_EQ(again.posted, 2);
    EXPECT_EQ(historyOf(freeCopy(2)), 1);
    EXPECT_EQ(historyOf(freeCopy(3)), 1);
    EXPECT_EQ(memberField(kAni, "JLHPINJAM"), "1");
}

// A crash between the library commit and the staging delete leaves the
// staged row behind: posting again recognises the return it already wrote.
TEST_F(ReturnTest, ReturnAlreadyPostedIsNotPostedTwiceNorReportedAsGone) {
    lendToAni({2});
    circulation::loadReturnView(data(), ani);
    ASSERT_TRUE(circulation::takeBack(data(), clock, "L", ani, freeCopy(2)).staged);
    auto& staged = circulation::readyTable(data(), "tbKARTUr", "iKDBARANG");
    ASSERT_TRUE(staged.findKey({freeCopy(2)}));
    // The staged row is saved before posting so it can be written back afterwards, as if its
    // delete had been lost.
    const circulation::LoanRecord copy = circulation::readLoan(staged);
    ASSERT_EQ(circulation::postReturns(data(), clock, "L", kAni).posted, 1);
    // The staged row survived the posting (its delete was lost).
    staged.insert();
    // Writing the snapshot back leaves the staging holding a return the library already has.
    circulation::writeLoan(staged, copy);
    staged.post();
    auto again = circulation::postReturns(data(), clock, "L", kAni);
    // The second posting writes nothing and reports nothing dropped, yet it still clears the
    // staging.
    EXPECT_EQ(again.posted, 0);
    EXPECT_FALSE(again.error);
    EXPECT_EQ(again.message(), "");
    EXPECT_EQ(historyOf(freeCopy(2)), 1);
    EXPECT_EQ(memberField(kAni, "JLHPINJAM"), "1");
    EXPECT_EQ(circulation::stagedReturnCount(data()), 0);
}

// Posting rewrites the member's count from the loans still open, whatever
// the stored count said and whatever other rows an older file left behind.
TEST_F(ReturnTest, PostingRecountsFromTheOpenLoansOnly) {
    // Each case sets a stored count and may add a leftover non-open row, to show neither one feeds
    // the recount.
    struct Case {
        const char* what;
        const char* storedCount;
        bool leftoverRow;
    };
    for (const Case& c : {Case{"drifted count", "5", false}, Case{"leftover row", "2", true},
                          Case{"both", "7", true}}) {
        SCOPED_TRACE(c.what);
        // Removing ANI's rows that are not "B" clears the previous case's leftover row. Copy 2 is
        // free again because the previous case posted its return.
        store::execute(lib, R"(DELETE FROM "tKARTU" WHERE "KDFANGGOTA" = ? AND "STATUS" <> 'B')", {kAni});
        lendToAni({2});  // with the demo loan: two open loans
        store::execute(lib, R"(UPDATE "tANGGOTA" SET "JLHPINJAM" = ? WHERE "KDFANGGOTA" = ?)",
                    {std::int64_t{std::stoi(c.storedCount)}, kAni});
        // The leftover row has status 'R'. Counting every tKARTU row of ANI would include it.
        if (c.leftoverRow)
            store::execute(lib,
                R"(INSERT INTO "tKARTU" ("KDBARANG", "KDFANGGOTA", "STATUS", "TITLE") VALUES (?, ?, 'R', 'Old'))",
                {freeCopy(11), kAni});
        circulation::loadReturnView(data(), ani);
        ASSERT_TRUE(circulation::takeBack(data(), clock, "L", ani, freeCopy(2)).staged);
        auto out = circulation::postReturns(data(), clock, "L", kAni);
        ASSERT_EQ(out.posted, 1);
        // Only the demo loan is still open, so the count is 1 in every case. In the "leftover row"
        // case the stored 2 would equal a count of all rows, but 1 is expected.
        EXPECT_EQ(memberField(kAni, "JLHPINJAM"), "1");
    }
}

// Desk A stages the return of a copy for its member; meanwhile the copy is
// taken back at desk B and lent to another member. A's posting must not
// close the other member's loan.
TEST_F(ReturnTest, ReturnStagedForOneMemberNeverClosesAnothersLoan) {
    const std::string code = freeCopy(5);
    lendToAni({5});
    // This is before the due date, so desk A's take-back is on time.
    clock.set(DateTime::fromParts(2020, 3, 5, 9, 0, 0));
    circulation::loadReturnView(data(), ani);
    ASSERT_TRUE(circulation::takeBack(data(), clock, "A", ani, code).staged);

    // The second workstation shares the library but has its own desk tables, so its staging never
    // sees desk A's.
    auto deskB = otherWorkstation();
    circulation::openDeskTables(deskB->data);
    clock.set(DateTime::fromParts(2020, 3, 5, 9, 30, 0));
    circulation::loadReturnView(deskB->data, ani);
    ASSERT_TRUE(circulation::takeBack(deskB->data, clock, "B", ani, code).staged);
    ASSERT_EQ(circulation::postReturns(deskB->data, clock, "B", kAni).posted, 1);
    clock.set(DateTime::fromParts(2020, 3, 5, 10, 0, 0));
    auto eldest = circulation::findMember(deskB->data, kEldest).value();
    circulation::loadBorrowStaging(deskB->data, eldest);
    auto c = circulation::checkCopyForBorrow(deskB->data, code, 99, circulation::CopySource::ItemCode);
    ASSERT_EQ(c.check, circulation::CopyCheck::Ready);
    circulation::stageLoan(deskB->data, clock, "B", eldest, *c.copy);
    ASSERT_EQ(circulation::saveLoans(deskB->data).saved, 1);
    // Eldest's count is noted before desk A posts, to show that A's posting leaves it alone.
    const std::string eldestCount = memberField(kEldest, "JLHPINJAM");

    clock.set(DateTime::fromParts(2020, 3, 5, 11, 0, 0));
    auto out = circulation::postReturns(data(), clock, "A", kAni);
    // Desk A's staged row names ANI, but the copy's open loan is now Eldest's, so nothing is
    // posted.
    EXPECT_EQ(out.posted, 0);
    // Each dropped copy is listed by code and title after a "\r".
    EXPECT_EQ(out.message(),
              "These books were not taken back, they are no longer on loan to this member:\r" +
                  code + " " + copyField(code, "TITLE"));
    EXPECT_EQ(count("tKARTU", R"("KDBARANG" = ? AND "KDFANGGOTA" = ? AND "STATUS" = 'B')",
                    {code, kEldest}),
              1);
    EXPECT_EQ(copyField(code, "STATUS"), "B");
    EXPECT_EQ(copyField(code, "KDFANGGOTA"), kEldest);
    EXPECT_EQ(memberField(kEldest, "JLHPINJAM"), eldestCount);
    EXPECT_EQ(historyOf(code), 1);  // desk B's return only
    // The dropped row is removed from desk A's staging rather than kept.
    EXPECT_EQ(circulation::stagedReturnCount(data()), 0);
}

TEST(ReturnHistory, StatementsOfTheTwoViews) {
    // The borrow statement trims the spaces and keeps the case, with spaces around "=".
    EXPECT_EQ(circulation::borrowHistoryStatement(" ani.riverside "),
              "SELECT * FROM tSEJARAH WHERE KDFANGGOTA = \"ani.riverside\"");
    // The return statement trims and upper-cases the member code, with no spaces around "=".
    EXPECT_EQ(circulation::returnHistoryStatement(" ani.riverside "),
              "SELECT * FROM tSEJARAH WHERE KDFANGGOTA=\"ANI.RIVERSIDE\"");
    // A double quote inside the code is doubled within the quoted value.
    EXPECT_EQ(circulation::returnHistoryStatement("A\"B"),
              "SELECT * FROM tSEJARAH WHERE KDFANGGOTA=\"A\"\"B\"");
}

}  // namespace
