// The year-end class change: the preview is what is applied, leavers with
// copies on loan are named with the return view's fine, the change is one
// transaction, refused while another desk has the member table open, and
// its undo restores every member exactly, once.

#include "schoolyear/class_change.h"

#include <gtest/gtest.h>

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
using schoolyear::ClassMove;

// The leading number goes up by one and the suffix is kept, with spaces trimmed: " 11B " becomes
// 12B. A class that does not start with a digit, such as K2B, stays as it is, and an empty class
// stays empty.
TEST(YearClassMoves, SuggestedNextClass) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"7A", "8A"}, {"9", "10"}, {" 11B ", "12B"}, {"K2B", "K2B"}, {"", ""}};
    for (const auto& [cls, next] : cases) EXPECT_EQ(schoolyear::suggestedNextClass(cls), next) << cls;
}

// checkMoves returns the first problem as a message, or nothing when the moves are accepted.
TEST(YearClassMoves, MovesThatCannotBeApplied) {
    struct Case {
        std::vector<ClassMove> moves;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "No class has a move."},
        {{{" ", "8A", false}}, "A class to move from is empty."},
        {{{"7a", "8A", false}, {"7A ", "9A", false}}, "Class 7A is given two moves."},
        {{{"7A", "", false}}, "Class 7A has no new class: type one, or mark the class as leaving."},
        {{{"7A", "8ABC", false}}, "The new class 8ABC is longer than 3 characters."},
        {{{"7A", "7a", false}}, "Class 7A moves to itself."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The "<accepted>" placeholder makes an accepted case fail with a readable value instead
        // of an empty optional.
        EXPECT_EQ(schoolyear::checkMoves(c.moves).value_or("<accepted>"), c.message);
    }
    // A chain where 8A is both a target and a source, with one class leaving, is accepted.
    EXPECT_FALSE(schoolyear::checkMoves({{"7A", "8A", false}, {"9A", "", true}, {"8A", "9A", false}}));
}

class YearClassChangeTest : public DeskTest {
protected:
    // Desk tables and year tables are opened before any member is added, so the inserts go into
    // tables that exist.
    YearClassChangeTest() {
        circulation::openDeskTables(data());
        schoolyear::ensureYearTables(data().dbTOVIRAK);
        // 7A: three pupils, 8A: two, 9A: ANI (who holds a copy) and one more.
        for (const auto& [code, cls] : std::vector<std::pair<std::string, std::string>>{
                 {"P1.X", "7A"}, {"P2.X", "7A"}, {"P3.X", "7a"}, {"Q1.X", "8A"}, {"Q2.X", "8A"}, {"R1.X", "9A"}})
            addMember(code, cls);
        setClass(kAni, "9A");
    }
    // DENDA is set to 250 so that members() also checks that a non-class field survives the change
    // and the undo.
    void addMember(const std::string& code, const std::string& cls) {
        store::Table t(lib, "tANGGOTA");
        t.open();
        t.insert();
        t.setString("KDFANGGOTA", code);
        t.setString("NMANGGOTA", "Pupil " + code);
        t.setString("KELAS", cls);
        t.setFloat("DENDA", 250);
        t.post();
    }
    void setClass(const std::string& code, const std::string& cls) {
        store::execute(lib, R"(UPDATE "tANGGOTA" SET "KELAS" = ? WHERE "KDFANGGOTA" = ?)", {cls, code});
    }
    // Every member with every field, as one text.
    std::string members() {
        std::string out;
        for (const auto& row : store::select(lib, R"(SELECT * FROM "tANGGOTA" ORDER BY "KDFANGGOTA")")) {
            for (const auto& v : row) {
                if (auto s = std::get_if<std::string>(&v)) out += *s;
                else if (auto n = std::get_if<std::int64_t>(&v)) out += std::to_string(*n);
                else if (auto d = std::get_if<double>(&v)) out += std::to_string(*d);
                out += "|";
            }
            out += "\n";
        }
        return out;
    }
    // This is an exact match on KELAS, so "7a" is not counted as 7A here.
    long long inClass(const std::string& cls) { return count("tANGGOTA", R"("KELAS" = ?)", {cls}); }

    const std::vector<ClassMove> moves = {{"7A", "8A", false}, {"8A", "9A", false}, {"9A", "", true}};
};

TEST_F(YearClassChangeTest, PreviewIsWhatIsAppliedAndUndoRestoresEveryMember) {
    const std::string before = members();
    // Three days and a bit after ANI's copy fell due.
    const DateTime today =
        DateTime::fromText(field("tKARTU", "TGJANJI", R"("KDBARANG" = ?)", {kAniLoan})).addDays(3).addSeconds(600);
    const auto preview = schoolyear::previewClassChange(data().dbTOVIRAK, moves, today);
    ASSERT_FALSE(preview.refused);
    ASSERT_EQ(preview.classes.size(), 3u);
    EXPECT_EQ(preview.classes[0].members, 3);  // "7a" is 7A
    EXPECT_EQ(preview.classes[1].members, 2);
    // 9A holds R1.X and ANI.
    EXPECT_EQ(preview.classes[2].members, 2);
    // ANI leaves with a copy on loan, priced as the return view prices it that day.
    ASSERT_EQ(preview.classes[2].leaversWithLoans.size(), 1u);
    const auto& ani = preview.classes[2].leaversWithLoans[0];
    EXPECT_EQ(ani.memberCode, kAni);
    ASSERT_EQ(ani.loans.size(), 1u);
    EXPECT_EQ(ani.loans[0].itemCode, kAniLoan);
    // The clock is set to the preview's day so the return view prices the loan on the same day.
    clock.set(today);
    auto member = circulation::findMember(data(), kAni).value();
    ASSERT_TRUE(circulation::loadReturnView(data(), member).emptied);
    auto taken = circulation::takeBack(data(), clock, "Librarian", member, kAniLoan);
    ASSERT_TRUE(taken.staged);
    EXPECT_EQ(taken.penalty.days, 3);
    EXPECT_EQ(ani.loans[0].daysLate, taken.penalty.days);
    EXPECT_EQ(ani.loans[0].fineText, taken.penalty.amountText);
    // The take-back is only staged to get the return view's price; putBackAll is called before the
    // class change is applied.
    circulation::putBackAll(data(), clock);

    const auto applied = schoolyear::applyClassChange(data().dbTOVIRAK, moves, today, "Librarian");
    ASSERT_TRUE(applied.done) << applied.message;
    // Here 3 from 7A and 2 from 8A move, and the 2 members of 9A leave.
    EXPECT_EQ(applied.moved, preview.moving());
    EXPECT_EQ(applied.left, preview.leaving());
    // Moves happen side by side: 7A goes to 8A, not on to 9A.
    EXPECT_EQ(inClass("8A"), 3);
    EXPECT_EQ(inClass("9A"), 4);  // two from 8A, and the two leavers keep the class they left from
    EXPECT_EQ(count("tALUMNI"), 2);
    EXPECT_EQ(count("tALUMNI", R"("KDFANGGOTA" = ?)", {kAni}), 1);
    EXPECT_EQ(count("tANGGOTA", R"("KDFANGGOTA" = ?)", {kAni}), 1);  // marked, not deleted
    // Seven log rows, one for each member touched: 3 + 2 + 2.
    EXPECT_EQ(count("tNAIKKELAS"), 7);

    // Leavers are in no class any more: a second preview moves only the new 9A.
    const auto again = schoolyear::previewClassChange(data().dbTOVIRAK, {{"9A", "", true}}, today);
    EXPECT_EQ(again.classes[0].members, 2);
    const auto classes = schoolyear::currentClasses(data().dbTOVIRAK);
    // currentClasses gives (class, count) pairs; 9A appears once with the two who came from 8A, so
    // the leavers are not counted.
    EXPECT_EQ(std::count(classes.begin(), classes.end(), std::pair<std::string, std::int64_t>{"9A", 2}), 1);

    auto last = schoolyear::lastUndoableChange(data().dbTOVIRAK);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->number, applied.changeNumber);
    // The undoable change covers the same seven members that were logged.
    EXPECT_EQ(last->members, 7);
    const auto undone = schoolyear::undoLastClassChange(data().dbTOVIRAK);
    ASSERT_TRUE(undone.done) << undone.message;
    // The whole field text matches, so every column of every member is restored, not only KELAS.
    EXPECT_EQ(members(), before);
    EXPECT_EQ(count("tALUMNI"), 0);
    // Once only.
    EXPECT_FALSE(schoolyear::lastUndoableChange(data().dbTOVIRAK));
    // A second undo is refused with the shared message and leaves every member as it is.
    const auto twice = schoolyear::undoLastClassChange(data().dbTOVIRAK);
    EXPECT_FALSE(twice.done);
    EXPECT_EQ(twice.message, schoolyear::kNothingToUndoMessage);
    EXPECT_EQ(members(), before);
}

TEST_F(YearClassChangeTest, RefusedWhileAnotherDeskHasTheMemberTableOpen) {
    const std::string before = members();
    auto other = otherWorkstation();
    // A second workstation opens its member table, as another desk would.
    other->data.table("tbANGGOTA").open();
    const auto refused = schoolyear::applyClassChange(data().dbTOVIRAK, moves, clock.now(), "Librarian");
    EXPECT_FALSE(refused.done);
    // rfind at position 0 returns 0 only if the message starts with the constant.
    EXPECT_EQ(refused.message.rfind(schoolyear::kMemberTableInUseMessage, 0), 0u) << refused.message;
    EXPECT_EQ(members(), before);
    EXPECT_EQ(count("tNAIKKELAS"), 0);

    other->data.table("tbANGGOTA").close();
    // Once the other desk closes the table, the same moves apply.
    ASSERT_TRUE(schoolyear::applyClassChange(data().dbTOVIRAK, moves, clock.now(), "Librarian").done);
    other->data.table("tbANGGOTA").open();
    const auto undo = schoolyear::undoLastClassChange(data().dbTOVIRAK);
    EXPECT_FALSE(undo.done);
    EXPECT_EQ(undo.message.rfind(schoolyear::kMemberTableInUseMessage, 0), 0u);
    // The refused undo kept the applied change: 8A still holds the three from 7A.
    EXPECT_EQ(inClass("8A"), 3);
    // This desk's own member table stays usable afterwards.
    auto& own = circulation::readyTable(data(), "tbANGGOTA", "iKDFANGGOTA");
    EXPECT_TRUE(own.findKey({"P1.X"}));
}

TEST_F(YearClassChangeTest, AFailureHalfwayChangesNoMember) {
    const std::string before = members();
    // Inserts into tNAIKKELAS are refused for Q2.X, a member of 8A, the second move, so writes for
    // the 7A members come before the failure.
    refuseWrites("INSERT", "tNAIKKELAS", R"(NEW."KDFANGGOTA" = 'Q2.X')", "log refused");
    const auto failed = schoolyear::applyClassChange(data().dbTOVIRAK, moves, clock.now(), "Librarian");
    EXPECT_FALSE(failed.done);
    // The refusal's text reaches the caller inside the message.
    EXPECT_NE(failed.message.find("log refused"), std::string::npos) << failed.message;
    EXPECT_EQ(members(), before);
    // No log rows, no tALUMNI rows and unchanged members show that the writes before the failure
    // were rolled back too.
    EXPECT_EQ(count("tNAIKKELAS"), 0);
    EXPECT_EQ(count("tALUMNI"), 0);
    refuseNoMore();
    // With the refusal removed, the same moves apply, so the failed attempt left nothing in the
    // way.
    EXPECT_TRUE(schoolyear::applyClassChange(data().dbTOVIRAK, moves, clock.now(), "Librarian").done);
}

}  // namespace
