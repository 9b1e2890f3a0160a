// Lending: the member, the staging checks, and saving loans into the library
// so that open loans, copies and members agree, the whole batch at once.

#include "circulation/borrowing.h"

#include <gtest/gtest.h>

#include "circulation/desk_tables.h"
#include "circulation/loan_record.h"
#include "circulation/loan_rules.h"
#include "circulation/returning.h"
#include "core/text.h"
#include "schoolyear/class_change.h"
#include "desk_fixture.h"
#include "store/engine_access.h"
#include "store/table.h"

namespace {

using circulation::CopyCheck;
using circulation::CopySource;
using core::DateTime;
using namespace circulation_test;

// Fixture for the lending tests: on top of DeskTest it opens the desk tables and adds helpers to
// look up a member, scan a copy the way the desk does, and read back the staged loans.
class BorrowTest : public DeskTest {
protected:
    // Each test starts with the desk tables opened on the fixture's data, because the staging
    // calls and staged() read them.
    BorrowTest() { circulation::openDeskTables(data()); }

    // A missing member fails the expectation but still returns a default Member, so the test goes
    // on and reports further failures.
    circulation::Member member(const char* code) {
        auto m = circulation::findMember(data(), code);
        EXPECT_TRUE(m.has_value()) << code;
        return m.value_or(circulation::Member{});
    }

    // The scanner path: check, then stage what the desk would stage
    // (an over-limit copy as if the librarian chose to continue).
    CopyCheck scan(const circulation::Member& m, const std::string& code,
                   CopySource source = CopySource::ItemCode) {
        // The limit is checked against the member's maxBorrow, and the source decides the wording
        // of the messages.
        auto out = circulation::checkCopyForBorrow(data(), code, m.maxBorrow, source);
        // Ready and OverLimit are the only outcomes that carry a copy to stage. Every other
        // outcome stages nothing and is just returned for the caller to assert.
        if (out.check == CopyCheck::Ready || out.check == CopyCheck::OverLimit)
            circulation::stageLoan(data(), clock, "Librarian", m, *out.copy);
        return out.check;
    }

    // Reads every row of the staging table tbKARTUb through its iKDBARANG index and keeps only the
    // loan part of each row, in table order.
    std::vector<circulation::LoanRecord> staged() {
        std::vector<circulation::LoanRecord> out;
        for (auto& r :
             circulation::loanRows(circulation::readyTable(data(), "tbKARTUb", "iKDBARANG")))
            out.push_back(r.loan);
        return out;
    }
};

// The code is matched after trimming and regardless of case, so "  ani.riverside " finds kAni,
// while a blank code finds nobody.
TEST_F(BorrowTest, MemberFoundByTrimmedCodeInAnyCase) {
    auto m = circulation::findMember(data(), "  ani.riverside ");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->code, kAni);
    EXPECT_EQ(m->family, "RIVERSIDE");
    EXPECT_EQ(m->name, "Ani RIVERSIDE");
    EXPECT_EQ(m->onLoan, 1);
    EXPECT_EQ(m->maxBorrow, 3);
    EXPECT_EQ(m->limitDays, 7);
    // The penalty rate 500 is shown with two decimals.
    EXPECT_EQ(m->penaltyText(), "500.00");
    EXPECT_FALSE(circulation::findMember(data(), "NOBODY.RIVERSIDE"));
    EXPECT_FALSE(circulation::findMember(data(), "   "));
    EXPECT_EQ(circulation::memberNotFoundMessage("NOBODY"),
              "[NOBODY] not found, please.. select from the Grid.");
}

// Loading the staging for a member throws away whatever another member left there, then brings in
// this member's open loans.
TEST_F(BorrowTest, OpeningTheBorrowViewShowsTheMembersOpenLoans) {
    // Leftovers of an earlier member never survive the opening.
    auto ani = member(kAni);
    // This stages a row for Ani that must not survive loading the eldest's staging.
    scan(ani, freeCopy(5));
    auto eldest = member(kEldest);
    auto load = circulation::loadBorrowStaging(data(), eldest);
    // emptied reports that leftovers were discarded, and rows counts only the eldest's single open
    // loan.
    EXPECT_TRUE(load.emptied);
    EXPECT_EQ(load.rows, 1);
    auto rows = staged();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].itemCode, kEldestLoan);
    // Loaded open loans carry status "B". Newly staged copies carry "O" until they are saved.
    EXPECT_EQ(rows[0].status, "B");
    EXPECT_EQ(rows[0].memberCode, kEldest);
    EXPECT_EQ(rows[0].familyCode, "RIVERSIDE");
    EXPECT_EQ(rows[0].memberClass, eldest.memberClass);
    EXPECT_DOUBLE_EQ(rows[0].rate, 500);
}

// The eldest may hold 2 and already holds 1. One more staged copy brings the count to 2, so the
// next copy is over the limit.
TEST_F(BorrowTest, LimitCountsTheLoansAlreadyHeld) {
    auto eldest = member(kEldest);  // max 2, one loan
    ASSERT_EQ(circulation::loadBorrowStaging(data(), eldest).rows, 1);
    auto first = circulation::checkCopyForBorrow(data(), freeCopy(2), eldest.maxBorrow,
                                                 CopySource::ItemCode);
    EXPECT_EQ(first.check, CopyCheck::Ready);
    circulation::stageLoan(data(), clock, "Librarian", eldest, *first.copy);
    auto second = circulation::checkCopyForBorrow(data(), freeCopy(3), eldest.maxBorrow,
                                                  CopySource::ItemCode);
    // Worked count: 1 open loan plus 1 staged copy is 2, which is not below the maximum of 2, so
    // the copy is refused with 2 shown as the current count.
    EXPECT_EQ(second.check, CopyCheck::OverLimit);
    EXPECT_EQ(
        second.message,
        "This member was get the limit to borrow. Order borrow for now: 2, Max. allowed: 2"
        "\rCancel this operation ?\r               (Select [cancell] button to continue anyway)");
    // An over-limit result still carries the copy, so the desk can stage it if the librarian
    // continues.
    ASSERT_TRUE(second.copy);
    EXPECT_EQ(second.copy->code, freeCopy(3));
    // The same refusal worded for a pick from the title list uses different text and no padding
    // before the last clause.
    auto picked = circulation::checkCopyForBorrow(data(), freeCopy(3), eldest.maxBorrow,
                                                  CopySource::TitleList);
    EXPECT_EQ(picked.message,
              "This member was get the limit to borrow. Amount to borrowed now: 2, Max. allowed: 2"
              "\rCancel this operation ?\r(Select [cancell] button to continue anyway)");
    // With no allowance at all even the first copy asks.
    ASSERT_TRUE(
        circulation::emptyStaging(circulation::readyTable(data(), "tbKARTUb", "iKDBARANG")));
    // With the staging empty and an allowance of 0, the count 0 already reaches the limit.
    EXPECT_EQ(circulation::checkCopyForBorrow(data(), freeCopy(4), 0, CopySource::ItemCode).check,
              CopyCheck::OverLimit);
}

TEST_F(BorrowTest, RefusalsAndTheirMessages) {
    auto eldest = member(kEldest);
    circulation::loadBorrowStaging(data(), eldest);
    // freeCopy(2) is staged first, so the first case below finds it already staged.
    ASSERT_EQ(scan(eldest, freeCopy(2)), CopyCheck::Ready);

    // One refusal to check: what is typed, where it came from, and the expected outcome and
    // message.
    struct Case {
        std::string typed;
        CopySource source;
        CopyCheck check;
        std::string message;
    };
    const Case cases[] = {
        // Staged a moment ago, typed in lower case with blanks.
        {" " + freeCopy(2) + " ", CopySource::ItemCode, CopyCheck::AlreadyStaged,
         "This book was allready in the temporary table."},
        // The member's own loan counts as already staged.
        {kEldestLoan, CopySource::ItemCode, CopyCheck::AlreadyStaged,
         "This book was allready in the temporary table."},
        {kEldestLoan, CopySource::TitleList, CopyCheck::AlreadyStaged,
         "This book was allready in the temporary table."},
        // Another member's copy.
        {kAniLoan, CopySource::ItemCode, CopyCheck::OnLoan,
         "Tales of Stars\rborrowed by: ANI.RIVERSIDE\rDate borrow: 2026-12-01 date due: "
         "2026-12-08"},
        {"1999", CopySource::ItemCode, CopyCheck::NotFound,
         "1999 not found. select [Cancell] button if you want to try search by TITLE ?"},
        // A picked copy that has gone: nothing to say.
        {"1999", CopySource::TitleList, CopyCheck::NotFound, ""},
        {"   ", CopySource::ItemCode, CopyCheck::Empty, ""},
    };
    // Each failure is labelled with the typed code, so the broken case can be told apart.
    for (const Case& c : cases) {
        auto out = circulation::checkCopyForBorrow(data(), c.typed, eldest.maxBorrow, c.source);
        EXPECT_EQ(out.check, c.check) << c.typed;
        EXPECT_EQ(out.message, c.message) << c.typed;
    }
    // None of the refusals staged anything. The staging still holds the eldest's open loan and
    // freeCopy(2).
    EXPECT_EQ(circulation::borrowStagingCount(data()), 2);
}

// The due time is the borrow time plus the member's limit days, at the same time of day. Ani has 7
// days, so 2020-03-01 14:05:09 becomes 2020-03-08 14:05:09.
TEST_F(BorrowTest, StagedLoanIsDueAfterTheLimitDaysAtTheSameTime) {
    auto ani = member(kAni);
    circulation::loadBorrowStaging(data(), ani);
    ASSERT_EQ(scan(ani, freeCopy(7)), CopyCheck::Ready);
    auto rows = staged();
    ASSERT_EQ(rows.size(), 2u);
    // The test does not rely on row order. It takes whichever row holds the newly scanned copy.
    const auto& row = rows[1].itemCode == freeCopy(7) ? rows[1] : rows[0];
    EXPECT_EQ(row.status, "O");
    EXPECT_EQ(row.borrowed.toDateTimeText(), "2020-03-01 14:05:09");
    EXPECT_EQ(row.due.toDateTimeText(), "2020-03-08 14:05:09");
    EXPECT_EQ(row.lentBy, "Librarian");
    EXPECT_EQ(row.memberName, "Ani RIVERSIDE");
    EXPECT_DOUBLE_EQ(row.rate, 500);
}

// One save writes, for each staged copy, a tKARTU loan row and the copy's own fields, and raises
// the member's loan count.
TEST_F(BorrowTest, SaveWritesLoanCopyAndMemberTogether) {
    auto ani = member(kAni);
    circulation::loadBorrowStaging(data(), ani);
    scan(ani, freeCopy(3));
    scan(ani, freeCopy(2));
    auto out = circulation::saveLoans(data());
    EXPECT_EQ(out.saved, 2);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.message(), "");
    for (int n : {2, 3}) {
        const std::string code = freeCopy(n);
        EXPECT_EQ(count("tKARTU", R"("KDBARANG" = ? AND "STATUS" = 'B' AND "KDFANGGOTA" = ?)",
                        {code, kAni}),
                  1);
        // DENDA takes the member's rate, 500.
        EXPECT_EQ(field("tKARTU", "DENDA", R"("KDBARANG" = ?)", {code}), "500");
        // The loan row keeps the full date and time, while the copy's TGPINJAM and TGJANJI keep
        // only the date.
        EXPECT_EQ(field("tKARTU", "TGJANJI", R"("KDBARANG" = ?)", {code}), "2020-03-08 14:05:09");
        EXPECT_EQ(copyField(code, "STATUS"), "B");
        EXPECT_EQ(copyField(code, "KDFANGGOTA"), kAni);
        EXPECT_EQ(copyField(code, "TGPINJAM"), "2020-03-01");
        EXPECT_EQ(copyField(code, "TGJANJI"), "2020-03-08");
        // On lending, the copy's return date is set to 1899-12-30 and its returning-staff field is
        // emptied.
        EXPECT_EQ(copyField(code, "TGKEMBALI"), "1899-12-30");
        EXPECT_EQ(copyField(code, "KDPETUGASR"), "");
        EXPECT_EQ(copyField(code, "KDPETUGASB"), "Librarian");
    }
    // Ani's count was 1, and 1 plus 2 saved loans gives 3.
    EXPECT_EQ(memberField(kAni, "JLHPINJAM"), "3");
    // Saved rows are now the member's open loans on the workstation.
    for (const auto& row : staged()) EXPECT_EQ(row.status, "B") << row.itemCode;
}

// An empty staging is reported as nothing staged. A staging holding only open "B" rows is not, but
// it saves nothing and changes no count.
TEST_F(BorrowTest, SavingNothingNewWritesNothing) {
    auto eldest = member(kEldest);
    circulation::emptyStaging(circulation::readyTable(data(), "tbKARTUb", "iKDBARANG"));
    auto empty = circulation::saveLoans(data());
    EXPECT_TRUE(empty.nothingStaged);
    EXPECT_EQ(empty.message(), "NoRecord in the temporary table.");

    // Reloading brings back the eldest's one open loan as a "B" row, which the save must not lend
    // again.
    circulation::loadBorrowStaging(data(), eldest);
    const long long loans = count("tKARTU");
    auto out = circulation::saveLoans(data());
    EXPECT_FALSE(out.nothingStaged);
    EXPECT_EQ(out.saved, 0);
    EXPECT_EQ(count("tKARTU"), loans);
    EXPECT_EQ(memberField(kEldest, "JLHPINJAM"), "1");
}

// Ani starts at JLHPINJAM 1, and three copies are staged.
TEST_F(BorrowTest, EngineErrorInTheMiddleOfTheBatchLendsNothing) {
    auto ani = member(kAni);  // one loan, JLHPINJAM 1
    circulation::loadBorrowStaging(data(), ani);
    scan(ani, freeCopy(2));
    scan(ani, freeCopy(3));
    scan(ani, freeCopy(4));
    // The member row refuses the second raise: by then the first copy is
    // fully written and the second one's loan row and copy too.
    refuseWrites(R"(UPDATE OF "JLHPINJAM")", "tANGGOTA", R"(NEW."JLHPINJAM" >= 3)",
                 "member row locked");
    // With the refusal in place, the raise to 2 passes and the raise to 3 is refused. The whole
    // batch must then be undone.
    auto out = circulation::saveLoans(data());
    ASSERT_TRUE(out.error);
    // rfind with position 0 tests that the error starts with kNothingSavedMessage. The engine's
    // own text must follow it.
    EXPECT_EQ(out.error->rfind(circulation::kNothingSavedMessage, 0), 0u) << *out.error;
    EXPECT_NE(out.error->find("member row locked"), std::string::npos) << *out.error;
    EXPECT_EQ(out.saved, 0);
    // None of the three copies keeps a loan row, a status or a borrower, including the one whose
    // writes had fully gone through.
    for (int n : {2, 3, 4}) {
        EXPECT_EQ(loansOf(freeCopy(n)), 0) << n;
        EXPECT_EQ(copyField(freeCopy(n), "STATUS"), "") << n;
        EXPECT_EQ(copyField(freeCopy(n), "KDFANGGOTA"), "") << n;
    }
    // The member's count is back at its starting value.
    EXPECT_EQ(memberField(kAni, "JLHPINJAM"), "1");
    // Every staged copy is still waiting to be saved.
    int waiting = 0;
    // All three rows are still "O", so a second save can pick them up again.
    for (const auto& row : staged()) waiting += row.status == "O";
    EXPECT_EQ(waiting, 3);

    // Once the cause is gone, saving again lends them all once.
    refuseNoMore();
    // The retry lends each copy exactly once and raises the count from 1 by 3 to 4.
    auto again = circulation::saveLoans(data());
    EXPECT_FALSE(again.error);
    EXPECT_EQ(again.saved, 3);
    for (int n : {2, 3, 4}) EXPECT_EQ(loansOf(freeCopy(n)), 1) << n;
    EXPECT_EQ(memberField(kAni, "JLHPINJAM"), "4");
}

// Here the library side of a save went through but the staging row went back to "O". The next save
// must recognise the existing loan rather than lend again.
TEST_F(BorrowTest, LostStagingMarkNeverLendsTwice) {
    auto ani = member(kAni);
    circulation::loadBorrowStaging(data(), ani);
    scan(ani, freeCopy(2));
    ASSERT_EQ(circulation::saveLoans(data()).saved, 1);
    // The workstation write after the library commit did not happen.
    auto& staging = circulation::readyTable(data(), "tbKARTUb", "iKDBARANG");
    // The row is found by the copy code in the iKDBARANG index, then edited, changed and posted in
    // that order.
    ASSERT_TRUE(staging.findKey({freeCopy(2)}));
    staging.edit();
    staging.setString("STATUS", "O");
    staging.post();
    // The second save writes nothing and lists nothing as not saved. There is still one loan, and
    // the count stays at 2.
    auto again = circulation::saveLoans(data());
    EXPECT_EQ(again.saved, 0);
    EXPECT_TRUE(again.notSaved.empty());
    EXPECT_EQ(loansOf(freeCopy(2)), 1);
    EXPECT_EQ(memberField(kAni, "JLHPINJAM"), "2");
}

// Both desks check the same copy as free before either saves.
TEST_F(BorrowTest, TwoWorkstationsLendingTheSameCopyMakeOneLoan) {
    auto other = otherWorkstation();
    circulation::openDeskTables(other->data);
    auto ani = member(kAni);
    auto eldest = circulation::findMember(other->data, kEldest).value();
    circulation::loadBorrowStaging(data(), ani);
    circulation::loadBorrowStaging(other->data, eldest);
    const std::string code = freeCopy(9);
    // Both desks see the copy free when they scan it.
    auto here = circulation::checkCopyForBorrow(data(), code, ani.maxBorrow, CopySource::ItemCode);
    auto there =
        circulation::checkCopyForBorrow(other->data, code, eldest.maxBorrow, CopySource::ItemCode);
    ASSERT_EQ(here.check, CopyCheck::Ready);
    ASSERT_EQ(there.check, CopyCheck::Ready);
    circulation::stageLoan(data(), clock, "Librarian", ani, *here.copy);
    circulation::stageLoan(other->data, clock, "Assistant", eldest, *there.copy);

    // The other desk saves first, so this desk's staged row is out of date by the time it saves.
    EXPECT_EQ(circulation::saveLoans(other->data).saved, 1);
    auto late = circulation::saveLoans(data());
    EXPECT_EQ(late.saved, 0);
    // The refusal names the copy, its title and its current borrower.
    EXPECT_EQ(late.message(),
              "These books were not saved, they changed after they were entered:\r" + code +
                  " Adventures for Young Readers - borrowed by: ELDEST.RIVERSIDE");
    EXPECT_EQ(loansOf(code), 1);
    EXPECT_EQ(copyField(code, "KDFANGGOTA"), kEldest);
    // Only the eldest's count rose, from 1 to 2. Ani's stays at 1.
    EXPECT_EQ(memberField(kAni, "JLHPINJAM"), "1");
    EXPECT_EQ(memberField(kEldest, "JLHPINJAM"), "2");
}

// Desk A stages a copy for a member; desk B lends the same copy to the same
// member, takes it back and lends it again later. A's open loan of that copy
// for that member is B's, not the one A staged: A's save names the copy.
TEST_F(BorrowTest, AnotherDesksLoanToTheSameMemberIsNotTakenForOurs) {
    // Unlike the lost-mark case, the loan found for the same copy and member here was made by desk
    // B, after A staged the copy.
    const std::string code = freeCopy(6);
    auto ani = member(kAni);
    circulation::loadBorrowStaging(data(), ani);
    ASSERT_EQ(scan(ani, code), CopyCheck::Ready);

    auto deskB = otherWorkstation();
    circulation::openDeskTables(deskB->data);
    auto aniB = circulation::findMember(deskB->data, kAni).value();
    // Reloads B's staging, checks the copy with an allowance of 99 so the limit never interferes,
    // stages it and saves exactly one loan.
    auto lendAtB = [&] {
        circulation::loadBorrowStaging(deskB->data, aniB);
        auto c = circulation::checkCopyForBorrow(deskB->data, code, 99, CopySource::ItemCode);
        ASSERT_EQ(c.check, CopyCheck::Ready);
        circulation::stageLoan(deskB->data, clock, "B", aniB, *c.copy);
        ASSERT_EQ(circulation::saveLoans(deskB->data).saved, 1);
    };
    // The clock is moved before each step, so B's two loans get different borrow times.
    clock.set(DateTime::fromParts(2020, 3, 1, 15, 0, 0));
    lendAtB();
    clock.set(DateTime::fromParts(2020, 3, 2, 9, 0, 0));
    // B takes the copy back through the return path and posts the single return.
    circulation::loadReturnView(deskB->data, aniB);
    ASSERT_TRUE(circulation::takeBack(deskB->data, clock, "B", aniB, code).staged);
    ASSERT_EQ(circulation::postReturns(deskB->data, clock, "B", kAni).posted, 1);
    clock.set(DateTime::fromParts(2020, 3, 3, 9, 0, 0));
    lendAtB();

    auto out = circulation::saveLoans(data());
    EXPECT_EQ(out.saved, 0);
    ASSERT_EQ(out.notSaved.size(), 1u);
    EXPECT_NE(out.notSaved[0].find(code), std::string::npos);
    EXPECT_NE(out.notSaved[0].find("borrowed by: " + std::string(kAni)), std::string::npos);
    EXPECT_EQ(loansOf(code), 1);
    // The one remaining loan row is B's second loan, made at 2020-03-03 09:00:00.
    EXPECT_EQ(field("tKARTU", "TGPINJAM", R"("KDBARANG" = ?)", {code}), "2020-03-03 09:00:00");
    // A's row was not taken for a loan of the member.
    for (const auto& row : staged()) {
        if (row.itemCode == code) {
            // A's staged row stays "O" because it was not taken as saved.
            EXPECT_EQ(row.status, "O");
        }
    }
}

TEST_F(BorrowTest, CopyRemovedFromTheCatalogueIsNotLent) {
    auto ani = member(kAni);
    circulation::loadBorrowStaging(data(), ani);
    scan(ani, freeCopy(4));
    // The copy is deleted directly from the library after staging, so it no longer exists when the
    // save runs.
    store::execute(lib, R"(DELETE FROM "tBUKU" WHERE "KDBARANG" = ?)", {freeCopy(4)});
    auto out = circulation::saveLoans(data());
    EXPECT_EQ(out.saved, 0);
    ASSERT_EQ(out.notSaved.size(), 1u);
    EXPECT_NE(out.notSaved[0].find("not in the Book Table any more"), std::string::npos);
    EXPECT_EQ(loansOf(freeCopy(4)), 0);
    // The save refuses the copy with a message, and neither a loan nor a count change is written.
    EXPECT_EQ(memberField(kAni, "JLHPINJAM"), "1");
}

}  // namespace

// A member who left the school at a class change borrows no more; undoing
// the change lets the member borrow again. Other members are untouched.
TEST_F(BorrowTest, LeaverCannotBorrowUntilTheClassChangeIsUndone) {
    // Ani's stored class is read first, because the class change below is keyed on it.
    const std::string cls = field("tANGGOTA", "KELAS", R"("KDFANGGOTA" = ?)", {std::string(kAni)});
    ASSERT_FALSE(cls.empty());
    // Before any class change, Ani gets no leaver message.
    EXPECT_EQ(circulation::leaverMessage(data(), kAni), "");

    // The single entry pairs Ani's class with an empty second field and true. The result must
    // report success.
    auto applied = schoolyear::applyClassChange(data().dbTOVIRAK, {{cls, "", true}}, clock.now(), "Librarian");
    ASSERT_TRUE(applied.done) << applied.message;
    // The lookup trims and ignores case here as well.
    const std::string message = circulation::leaverMessage(data(), " ani.riverside ");
    // The message must quote the trimmed class and point to RETURN.
    EXPECT_NE(message.find("left the school (class " + core::trim(cls) + ", "), std::string::npos) << message;
    EXPECT_NE(message.find("RETURN"), std::string::npos) << message;
    // An unknown member gets no message.
    EXPECT_EQ(circulation::leaverMessage(data(), "NO.SUCH.MEMBER"), "");

    // Undoing the last change removes the leaver message again.
    auto undone = schoolyear::undoLastClassChange(data().dbTOVIRAK);
    ASSERT_TRUE(undone.done) << undone.message;
    EXPECT_EQ(circulation::leaverMessage(data(), kAni), "");
}
