// Withdrawal of copies: staging with its refusals, posting the batch in one
// transaction, copies lent or removed meanwhile.

#include "circulation/withdrawal.h"

#include <gtest/gtest.h>

#include "circulation/desk_tables.h"
#include "desk_fixture.h"
#include "store/engine_access.h"
#include "store/table.h"

namespace {

using circulation::WithdrawalStage;
using core::DateTime;
using namespace circulation_test;

// A copy with a finished loan in the demo (status "A", loan fields filled).
const std::string kReturnedCopy = "1202611160051";

// Opens the withdrawal tables on the fixture's data module and sets the fixture clock to a fixed
// moment. postWithdrawals writes that moment as the TGHAPUS stamp checked below.
class WithdrawalTest : public DeskTest {
protected:
    WithdrawalTest() {
        circulation::openWithdrawalTables(data());
        clock.set(DateTime::fromParts(2026, 12, 11, 10, 30, 45));
    }
    // The code is streamed into the failure message. An ASSERT in a helper ends only the helper,
    // not the test that called it.
    void stage(const std::string& code) {
        ASSERT_EQ(circulation::stageWithdrawal(data(), code).result, WithdrawalStage::Staged)
            << code;
    }
    std::int64_t staged() { return circulation::withdrawalCounts(data()).staged; }
    // Reads one column of a copy's tHIBAH row through DeskTest's field helper, with the code bound
    // as a parameter.
    std::string withdrawn(const std::string& code, const char* column) {
        return field("tHIBAH", column, R"("KDBARANG" = ?)", {code});
    }
};

// The cases run in order against one data module. The second case is refused only because the
// first staged the same copy. The leading blank in the first case is ignored, and an entry of
// blanks only yields Nothing with an empty message.
TEST_F(WithdrawalTest, StagingAndItsRefusals) {
    struct Case {
        std::string typed;
        WithdrawalStage result;
        std::string message;
    };
    const Case cases[] = {
        {" " + freeCopy(2), WithdrawalStage::Staged, ""},
        {freeCopy(2), WithdrawalStage::AlreadyStaged,
         freeCopy(2) + " is in the Temporary file, and\rready to sent to the hibah container"},
        {kAniLoan, WithdrawalStage::OnLoan,
         std::string(kAniLoan) +
             "\rborrowed by: ANI.RIVERSIDE\rDate borrow: 2026-12-01 date due: 2026-12-08"},
        {"1999", WithdrawalStage::NotFound, "1999 not found."},
        {"  ", WithdrawalStage::Nothing, ""},
    };
    for (const Case& c : cases) {
        auto out = circulation::stageWithdrawal(data(), c.typed);
        EXPECT_EQ(out.result, c.result) << c.typed;
        EXPECT_EQ(out.message, c.message) << c.typed;
    }
    // Only the first of the five attempts stages a copy, and staging removes nothing from the
    // catalogue.
    EXPECT_EQ(staged(), 1);
    EXPECT_EQ(circulation::withdrawalCounts(data()).catalogue, 300);
}

// Four free copies and one copy with a finished loan are posted in one batch. The catalogue drops
// to 300 − 5 = 295, the staging is emptied, and copyField reports "<no row>" for a copy that has
// gone.
TEST_F(WithdrawalTest, BatchOfFreeCopiesIsWithdrawnWithStampsAndCarriedFields) {
    for (int n : {2, 3, 4, 5}) stage(freeCopy(n));
    stage(kReturnedCopy);
    auto out = circulation::postWithdrawals(data(), clock, "Librarian");
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.withdrawn, 5);
    EXPECT_TRUE(out.messages().empty());
    auto counts = circulation::withdrawalCounts(data());
    EXPECT_EQ(counts.catalogue, 295);
    EXPECT_EQ(counts.staged, 0);
    EXPECT_EQ(counts.withdrawn, 5);
    EXPECT_EQ(copyField(kReturnedCopy, "KDBARANG"), "<no row>");

    // The withdrawn row carries the poster's name and the clock stamp, plus the loan, age and
    // shelf fields copied from the catalogue row.
    EXPECT_EQ(withdrawn(kReturnedCopy, "KDPETUGASH"), "Librarian");
    EXPECT_EQ(withdrawn(kReturnedCopy, "TGHAPUS"), "2026-12-11 10:30:45");
    EXPECT_EQ(withdrawn(kReturnedCopy, "STATUS"), "A");
    EXPECT_EQ(withdrawn(kReturnedCopy, "KDFANGGOTA"), "ANI.KUSUMA");
    EXPECT_EQ(withdrawn(kReturnedCopy, "TGPINJAM"), "2026-11-20");
    EXPECT_EQ(withdrawn(kReturnedCopy, "TGKEMBALI"), "2026-11-27");
    EXPECT_EQ(withdrawn(kReturnedCopy, "KDPETUGASR"), "Admin");
    EXPECT_EQ(withdrawn(kReturnedCopy, "TGNEW"), "2026-11-16 12:20:00");
    EXPECT_EQ(withdrawn(kReturnedCopy, "USIA"), "8");
    EXPECT_EQ(withdrawn(kReturnedCopy, "CNRAK"), "R09");
    // An empty date travels as the zero date.
    EXPECT_EQ(withdrawn(freeCopy(2), "TGPINJAM"), "1899-12-30");
}

TEST_F(WithdrawalTest, CopyLentMeanwhileStaysAndTheRestGoes) {
    for (int n : {2, 3, 4}) stage(freeCopy(n));
    // Another workstation lends one of them after it was staged.
    store::execute(lib,
        R"(UPDATE "tBUKU" SET "STATUS" = 'B', "KDFANGGOTA" = 'ANI.RIVERSIDE' WHERE "KDBARANG" = ?)",
        {freeCopy(3)});
    // The copy lent after staging stays behind while the other two go. leftoverKept is false, so
    // its staged row is removed as well, as staged() == 0 shows, and the single notice says so.
    auto out = circulation::postWithdrawals(data(), clock, "Librarian");
    EXPECT_EQ(out.withdrawn, 2);
    EXPECT_TRUE(out.leftover);
    EXPECT_FALSE(out.leftoverKept);
    EXPECT_EQ(
        out.messages(),
        std::vector<std::string>{
            "Temporary Broken Book is not empty,\rcause some books still borrowed by someone.\r"
            "And this temporary will be delete immidiately.\rYou may do the same at another "
            "time when the books was returned."});
    EXPECT_EQ(staged(), 0);
    // The lent copy keeps its catalogue row with status B and gets no tHIBAH row.
    EXPECT_EQ(copyField(freeCopy(3), "STATUS"), "B");
    EXPECT_EQ(count("tHIBAH", R"("KDBARANG" = ?)", {freeCopy(3)}), 0);
    EXPECT_EQ(count("tHIBAH"), 2);
}

TEST_F(WithdrawalTest, VanishedCopyIsDroppedAndNothingElseDeleted) {
    for (int n : {2, 3}) stage(freeCopy(n));
    // One staged copy is deleted from the catalogue before posting. The post withdraws the other
    // copy and names the vanished one by code and title. The catalogue ends at 300 − 1 deleted − 1
    // withdrawn = 298.
    store::execute(lib, R"(DELETE FROM "tBUKU" WHERE "KDBARANG" = ?)", {freeCopy(2)});
    auto out = circulation::postWithdrawals(data(), clock, "Librarian");
    EXPECT_EQ(out.withdrawn, 1);
    EXPECT_EQ(out.messages(),
              std::vector<std::string>{
                  "These books are not in the Book Table any more,\rthey were taken out of the "
                  "Temporary file:\r" +
                  freeCopy(2) + " The Secret of the River"});
    EXPECT_EQ(count("tBUKU"), 298);
    EXPECT_EQ(count("tHIBAH"), 1);
    EXPECT_EQ(count("tHIBAH", R"("KDBARANG" = ?)", {freeCopy(2)}), 0);
    EXPECT_EQ(staged(), 0);
}

TEST_F(WithdrawalTest, StagedRowOfACopyAlreadyWithdrawnIsDroppedSilently) {
    stage(freeCopy(2));
    // Keeps a reference to the staging table, opened on the iKodeBuku index, so a row can be
    // written back into it after the post.
    auto& staging = circulation::readyTable(data(), "tbHIBAHt", "iKodeBuku");
    ASSERT_EQ(circulation::postWithdrawals(data(), clock, "Librarian").withdrawn, 1);
    // The staged row survived (its delete was lost).
    staging.insert();
    staging.setString("KDBARANG", freeCopy(2));
    staging.post();
    // The second post withdraws nothing and reports nothing. tHIBAH keeps its single row, the
    // catalogue stays at 299, and the stray staged row is removed.
    auto again = circulation::postWithdrawals(data(), clock, "Librarian");
    EXPECT_EQ(again.withdrawn, 0);
    EXPECT_TRUE(again.messages().empty());
    EXPECT_EQ(count("tHIBAH"), 1);
    EXPECT_EQ(count("tBUKU"), 299);
    EXPECT_EQ(staged(), 0);
}

TEST_F(WithdrawalTest, EngineErrorInTheMiddleOfTheBatchWithdrawsNothing) {
    for (int n : {2, 3, 4}) stage(freeCopy(n));
    // The second copy's catalogue deletion is refused after the first copy
    // was withdrawn and the second one's tHIBAH row written.
    refuseWrites("DELETE", "tBUKU", R"(OLD."KDBARANG" = ')" + freeCopy(3) + "'",
                 "catalogue row locked");
    auto out = circulation::postWithdrawals(data(), clock, "Librarian");
    ASSERT_TRUE(out.error);
    // rfind with position 0 checks that the error text starts with kNothingWithdrawnMessage.
    EXPECT_EQ(out.error->rfind(circulation::kNothingWithdrawnMessage, 0), 0u) << *out.error;
    EXPECT_EQ(out.withdrawn, 0);
    EXPECT_FALSE(out.leftover);
    // Everything is undone: no tHIBAH rows remain, all three copies are still in the catalogue,
    // and all three are still staged.
    EXPECT_EQ(count("tHIBAH"), 0);
    for (int n : {2, 3, 4}) EXPECT_EQ(copyField(freeCopy(n), "KDBARANG"), freeCopy(n));
    EXPECT_EQ(staged(), 3);

    // Once refusals stop, the same staging posts in full.
    refuseNoMore();
    auto again = circulation::postWithdrawals(data(), clock, "Librarian");
    EXPECT_FALSE(again.error);
    EXPECT_EQ(again.withdrawn, 3);
    EXPECT_EQ(count("tHIBAH"), 3);
    EXPECT_EQ(staged(), 0);
}

TEST_F(WithdrawalTest, CancellingEmptiesTheBatchAndDetailShowsAStagedRow) {
    stage(kReturnedCopy);
    // The detail is a list of label and value pairs. It is copied into a map so entries can be
    // looked up by label. The loan date is shown with a time of day.
    auto detail = circulation::stagedDetail(data(), kReturnedCopy);
    ASSERT_TRUE(detail);
    std::map<std::string, std::string> shown(detail->begin(), detail->end());
    EXPECT_EQ(shown["Book/Call Code"], kReturnedCopy);
    EXPECT_EQ(shown["Peminjam"], "ANI.KUSUMA");
    EXPECT_EQ(shown["Tgl Pinjam"], "2026-11-20 00:00:00");
    EXPECT_EQ(shown["Room"], "LIB");
    // The two classifications each in their own entry.
    EXPECT_EQ(shown.count("Classification"), 0u);
    EXPECT_EQ(shown["UDC"], copyField(kReturnedCopy, "UDC"));
    EXPECT_EQ(shown["DDC"], copyField(kReturnedCopy, "DDC"));
    EXPECT_FALSE(shown["DDC"].empty());
    // A code that is not staged gives no detail.
    EXPECT_FALSE(circulation::stagedDetail(data(), "1999"));
    // Cancelling reports success and empties the staging while leaving the catalogue at 300.
    EXPECT_TRUE(circulation::cancelWithdrawals(data()));
    EXPECT_EQ(staged(), 0);
    EXPECT_EQ(count("tBUKU"), 300);
}

}  // namespace
