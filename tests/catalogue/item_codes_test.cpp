/*
 * Tests the item-code helpers and checkCode. The helpers are the four-digit sequence normalizer,
 * the proposal built from the stored counter and the clock, the date and sequence each dialog
 * answer selects, code assembly and the user-facing texts. checkCode runs against the fixture's
 * book and counter tables through a CodeCheckSteps whose confirm, insertNew and optional refuseNew
 * callbacks stand in for the dialog and the form. The fixture helpers record each question asked
 * and each code inserted. The LastRec row of the counters table is the shared state: a created or
 * taken code moves it, while a cancel, a refusal or an existing code leaves it, and proposeCode
 * reads it back.
 */
#include "catalogue/item_codes.h"

#include <gtest/gtest.h>

#include <deque>

#include "catalogue/book_entry.h"
#include "catalogue_fixture.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/text.h"
#include "store/key_values.h"

namespace {

using catalogue::CodeOutcome;
using catalogue::kBookCodes;
using catalogue::kDigitalCodes;
using catalogue::ProposalAnswer;

// Per these cases the input is trimmed and parsed as a whole number. Only its last four digits are
// kept, left-padded with zeros: "12345" keeps "2345" and "10000" comes out as "0000".
TEST(FourDigitSequence, LastFourDigitsPaddedWithZeros) {
    const std::pair<const char*, const char*> cases[] = {
        {"1", "0001"},   {"12", "0012"},   {"123", "0123"}, {"1234", "1234"},  {"12345", "2345"},
        {" 7 ", "0007"}, {"0007", "0007"}, {"0", "0000"},   {"10000", "0000"}, {"9999", "9999"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(catalogue::fourDigitSequence(in), out) << in;
}

// Empty, blank, mixed, fractional, signed and too-large texts each throw core::Error; the
// twenty-digit case shows that an oversized number is refused.
TEST(FourDigitSequence, TextThatIsNoWholeNumberIsRefused) {
    for (const char* bad : {"", "  ", "7a", "abc", "1.5", "-5", "99999999999999999999"})
        EXPECT_THROW(catalogue::fourDigitSequence(bad), core::Error) << bad;
    // Pins the exact message wording, which quotes the input as it was given.
    try {
        catalogue::fourDigitSequence("x7");
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "'x7' is not a valid integer value");
    }
}

// The proposal from the counter and the clock, and what each answer puts
// into the date and sequence edits ("-" : the edits stay as they are).
TEST(Proposal, FromCounterAndClock) {
    // A fixed clock gives every case below the same today's date part.
    core::FixedClock clock(core::DateTime::fromParts(2026, 12, 11, 9, 30, 0));
    // One row per counter state: whether a question is expected, and the date/sequence picked by
    // Yes, by No and by a closed question.
    struct Case {
        const char* name;
        std::optional<std::string> counter;
        bool asks;
        const char* yes;     // date/sequence without a question or on Yes
        const char* no;      // on No
        const char* closed;  // when the question is closed
    };
    // When the counter's date is today or later, no question is asked and all three answers give
    // today with the counter's sequence plus one (0007 to 0008, 9999 wrapping to 0000). When the
    // date is earlier or there is no counter, Yes starts today at 0001, No continues the old date
    // at sequence plus one, and closing keeps the edits.
    const Case cases[] = {
        {"counter dated today", "1202612110007", false, "20261211/0008", "20261211/0008",
         "20261211/0008"},
        {"earlier date", "1202611160150", true, "20261211/0001", "20261116/0151", "-"},
        {"later date (clock set back)", "1202612200042", false, "20261211/0043", "20261211/0043",
         "20261211/0043"},
        {"sequence 9999 + 1", "1202612119999", false, "20261211/0000", "20261211/0000",
         "20261211/0000"},
        {"blanks around the counter", "  1202612110007 ", false, "20261211/0008", "20261211/0008",
         "20261211/0008"},
        {"no counter row", std::nullopt, true, "20261211/0001", "20120514/0002", "-"},
    };
    // chooseProposal returns no parts when the edits are to stay, which renders as "-".
    auto render = [](const std::optional<catalogue::CodeParts>& p) {
        return p ? p->datePart + "/" + p->sequencePart : std::string("-");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const catalogue::Proposal p = catalogue::proposeFrom(kBookCodes, c.counter, clock.now());
        EXPECT_EQ(!p.question.empty(), c.asks);
        // lastRecordLine holds the counter text trimmed, or an empty string without a counter row.
        EXPECT_EQ(p.lastRecordLine, c.counter ? core::trim(*c.counter) : "");
        EXPECT_EQ(render(catalogue::chooseProposal(p, ProposalAnswer::Yes)), c.yes);
        EXPECT_EQ(render(catalogue::chooseProposal(p, ProposalAnswer::No)), c.no);
        EXPECT_EQ(render(catalogue::chooseProposal(p, ProposalAnswer::Closed)), c.closed);
    }
}

// The question joins the raw counter line, its date and today's date with carriage returns.
TEST(Proposal, QuestionText) {
    const auto now = core::DateTime::fromParts(2026, 12, 11);
    EXPECT_EQ(catalogue::proposeFrom(kBookCodes, std::string("1202611160150"), now).question,
              "Last NewRecord is: 1202611160150\rLast Record date is : 20261116 but,\r"
              "Today/system date is: 20261211\rCreate NewRecord using 20261211 date?");
    // Without a counter row the line is empty and the built-in value is the last code.
    EXPECT_EQ(catalogue::proposeFrom(kDigitalCodes, std::nullopt, now).question,
              "Last NewRecord is: \rLast Record date is : 20120514 but,\r"
              "Today/system date is: 20261211\rCreate NewRecord using 20261211 date?");
}

// A counter whose last four characters are not digits throws, and so does one holding only the
// kind digit and the date, which leaves an empty sequence.
TEST(Proposal, CounterWithoutDigitsInTheSequenceFails) {
    const auto now = core::DateTime::fromParts(2026, 12, 11);
    EXPECT_THROW(catalogue::proposeFrom(kBookCodes, std::string("120261211ABCD"), now),
                 core::Error);
    EXPECT_THROW(catalogue::proposeFrom(kBookCodes, std::string("120261211"), now), core::Error);
}

// A code is the list's kind digit, the trimmed date part and the sequence cut to four digits: the
// book list's 1 with "7" ends in 0007, and the digital list's 2 with "12345" ends in 2345.
TEST(AssembleCode, KindDigitTrimmedDateAndFourDigitSequence) {
    auto a = catalogue::assembleCode(kBookCodes, " 20261211 ", "7");
    EXPECT_EQ(a.sequencePart, "0007");
    EXPECT_EQ(a.code, "1202612110007");
    EXPECT_EQ(catalogue::assembleCode(kDigitalCodes, "20261211", "12345").code, "2202612112345");
    // The date part is not checked: it goes into the code as typed.
    EXPECT_EQ(catalogue::assembleCode(kBookCodes, "x", "1").code, "1x0001");
    // An empty sequence throws through the same four-digit normalizer.
    EXPECT_THROW(catalogue::assembleCode(kBookCodes, "20261211", ""), core::Error);
}

// codeTakenMessage trims and upper-cases the code, and codeCancelledMessage upper-cases it too.
TEST(CodeMessages, Texts) {
    EXPECT_EQ(catalogue::newCodeQuestion("1202612110001"),
              "Is this: \"1202612110001\" a new CallCode?");
    EXPECT_EQ(catalogue::codeTakenMessage(" 1x0001 "),
              "Some one was input this 1X0001 So, this number Not Save yet, try again please.");
    EXPECT_EQ(catalogue::codeCancelledMessage("1x0001"), "1X0001, batal / tidak diposting.");
}

// Adds helpers for the LastRec counter and a scripted checkCode; other stands for a second
// workstation in these tests.
class ItemCodeTest : public catalogue_test::CatalogueTest {
protected:
    // Returns an empty optional when the LastRec row is missing.
    std::optional<std::string> counter() {
        return store::readVariable(counters(), store::kCountersLayout, "LastRec");
    }
    // findKey positions counters() on the LastRec row, which remove() then deletes.
    void removeCounterRow() {
        ASSERT_TRUE(counters().findKey({"LastRec"}));
        counters().remove();
    }

    // A check whose insert step records the codes it was given and inserts a bare copy.
    catalogue::CodeCheck check(const std::string& code, std::deque<bool> answers,
                               std::function<void()> whileAsking = {}) {
        // Each confirm call pops the next scripted answer, so the deque must hold one answer per
        // question the test expects.
        catalogue::CodeCheckSteps steps;
        // The lambdas capture check's parameters and the fixture by reference, which holds only
        // because checkCode runs the steps before check returns.
        steps.confirm = [&, answers](const std::string& question) mutable {
            questions.push_back(question);
            // Runs while the question is open, so a test can change the tables between the look-up
            // and the answer.
            if (whileAsking) whileAsking();
            bool a = answers.front();
            answers.pop_front();
            return a;
        };
        // Records the code and inserts a minimal copy, so later look-ups find it.
        steps.insertNew = [&](const std::string& c) {
            inserted.push_back(c);
            catalogue::BookForm form;
            form.title = "New Book";
            catalogue::insertBook(books(), form, c, "Librarian",
                                  core::DateTime::fromParts(2026, 12, 11));
        };
        return catalogue::checkCode(books(), counters(), kBookCodes, code, steps);
    }
    std::vector<std::string> questions;
    std::vector<std::string> inserted;
};

TEST_F(ItemCodeTest, ProposalReadsTheCounterRow) {
    // The demo's last code is the 150th copy of 16 November.
    auto p =
        catalogue::proposeCode(counters(), kBookCodes, core::DateTime::fromParts(2026, 12, 11));
    EXPECT_EQ(p.lastRecordLine, "1202611160150");
    // No continues the counter's own date, so sequence 0150 becomes 0151.
    EXPECT_EQ(p.partsIfNo.sequencePart, "0151");
    removeCounterRow();
    p = catalogue::proposeCode(counters(), kBookCodes, core::DateTime::fromParts(2026, 12, 11));
    EXPECT_EQ(p.lastRecordLine, "");
    // Without the row, the proposal falls back to the built-in last code's date.
    EXPECT_EQ(p.partsIfNo.datePart, "20120514");
}

TEST_F(ItemCodeTest, ExistingCodeIsReportedForLoadingAndTouchesNothing) {
    const auto before = counter();
    // The blanks around the code are trimmed before the look-up; no answers are scripted because
    // no question may be asked.
    auto c = check(" 1202611020005 ", {});
    EXPECT_EQ(c.outcome, CodeOutcome::Existing);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(c.message, "");
    EXPECT_FALSE(c.counterValue);
    // books() is left on the found row so the form can load it.
    EXPECT_EQ(books().asString("KDBARANG"), "1202611020005");
    EXPECT_EQ(counter(), before);
}

TEST_F(ItemCodeTest, NewCodeConfirmedIsInsertedAndAdvancesTheCounter) {
    // One Yes leads to exactly one insertNew call, and counterValue reports the value written to
    // LastRec.
    auto c = check("1202612110001", {true});
    EXPECT_EQ(c.outcome, CodeOutcome::Created);
    EXPECT_EQ(questions, std::vector<std::string>{"Is this: \"1202612110001\" a new CallCode?"});
    EXPECT_EQ(inserted, std::vector<std::string>{"1202612110001"});
    EXPECT_EQ(c.counterValue, "1202612110001");
    EXPECT_EQ(counter(), "1202612110001");
    EXPECT_TRUE(bookExists("1202612110001"));
}

TEST_F(ItemCodeTest, CancelLeavesTablesAndCounterUnchanged) {
    const auto before = counter();
    const auto copies = books().recordCount();
    // No inserts nothing and gives the cancel message; the row count and the counter stay as
    // before.
    auto c = check("1202612110001", {false});
    EXPECT_EQ(c.outcome, CodeOutcome::Cancelled);
    EXPECT_EQ(c.message, "1202612110001, batal / tidak diposting.");
    EXPECT_TRUE(inserted.empty());
    EXPECT_EQ(books().recordCount(), copies);
    EXPECT_EQ(counter(), before);
}

TEST_F(ItemCodeTest, CodeTakenWhileAskingIsNotInsertedButTheCounterMovesPast) {
    // Another workstation creates the code while the question is open.
    auto c = check("1202612110001", {true}, [&] {
        store::Table t(other, "tBUKU");
        t.open();
        t.insert();
        t.setString("KDBARANG", "1202612110001");
        t.setString("TITLE", "Theirs");
        t.post();
    });
    EXPECT_EQ(c.outcome, CodeOutcome::Taken);
    EXPECT_EQ(
        c.message,
        "Some one was input this 1202612110001 So, this number Not Save yet, try again please.");
    EXPECT_TRUE(inserted.empty());
    EXPECT_EQ(bookField("1202612110001", "TITLE"), "Theirs");
    // The counter moves to the taken code even though this desk inserted nothing, so the next
    // proposal skips it.
    EXPECT_EQ(counter(), "1202612110001");
    // The next proposal offers the following number.
    auto p =
        catalogue::proposeCode(counters(), kBookCodes, core::DateTime::fromParts(2026, 12, 11));
    EXPECT_EQ(p.parts.sequencePart, "0002");
}

// insertNew first inserts the code on the other connection and then tries its own row, which the
// unique index refuses.
TEST_F(ItemCodeTest, CodeTakenBetweenTheLastLookUpAndTheInsertIsReportedTaken) {
    // Another desk's insert lands after this desk looked the code up once more:
    // the unique index refuses this desk's row, which is no engine failure.
    catalogue::CodeCheckSteps steps;
    steps.confirm = [](const std::string&) { return true; };
    steps.insertNew = [&](const std::string& c) {
        store::Table t(other, "tBUKU");
        t.open();
        t.insert();
        t.setString("KDBARANG", c);
        t.setString("TITLE", "Theirs");
        t.post();
        catalogue::BookForm form;
        form.title = "Mine";
        catalogue::insertBook(books(), form, c, "Librarian",
                              core::DateTime::fromParts(2026, 12, 11));
    };
    auto c = catalogue::checkCode(books(), counters(), kBookCodes, "1202612110001", steps);
    EXPECT_EQ(c.outcome, CodeOutcome::Taken);
    EXPECT_EQ(c.message, catalogue::codeTakenMessage("1202612110001"));
    EXPECT_EQ(bookField("1202612110001", "TITLE"), "Theirs");
    EXPECT_EQ(counter(), "1202612110001");
    // The refused row does not leave books() in insert state.
    EXPECT_NE(books().state(), store::Table::State::Insert);
    // An insert refused for another reason still rises.
    steps.insertNew = [](const std::string&) { throw core::Error("disk full"); };
    EXPECT_THROW(catalogue::checkCode(books(), counters(), kBookCodes, "1202612110002", steps),
                 core::Error);
}

TEST_F(ItemCodeTest, CounterNeverGoesBackWithinADay) {
    // Two desks created copies at once and the one with the older code writes
    // the counter last: the later code stays, or every desk would be offered
    // a code that exists.
    struct Case {
        const char* stored;
        const char* written;
        const char* after;
    };
    // Per these cases, a same-day code with a lower sequence keeps the stored value, a higher one
    // replaces it, a code of another date replaces it even when that date is older, and 0000
    // replaces 9999 on the same day.
    const Case cases[] = {
        {"1202612110007", "1202612110006", "1202612110007"},  // late write, same day
        {"1202612110007", "1202612110008", "1202612110008"},  // the next code
        {"1202612110007", "1202612100042", "1202612100042"},  // another day (clock set back)
        {"1202612119999", "1202612110000", "1202612110000"},  // a day's numbers start again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // Each case seeds the stored value first; a failed write ends the test.
        ASSERT_TRUE(store::writeVariable(counters(), store::kCountersLayout, "LastRec", c.stored));
        EXPECT_EQ(catalogue::advanceCounter(counters(), kBookCodes, c.written), c.after);
        EXPECT_EQ(counter(), c.after);
    }
}

TEST_F(ItemCodeTest, WithoutCounterRowNothingIsWrittenAndTheNextSameDayCodeIsTaken) {
    // With no LastRec row, creation still succeeds but no counter is written, so the proposal
    // cannot learn about the new code.
    removeCounterRow();
    auto c = check("1202612110001", {true});
    EXPECT_EQ(c.outcome, CodeOutcome::Created);
    EXPECT_FALSE(c.counterValue);
    EXPECT_FALSE(counter());
    // Yes proposes 0001 again, which now belongs to the copy just made.
    auto p =
        catalogue::proposeCode(counters(), kBookCodes, core::DateTime::fromParts(2026, 12, 11));
    // Yes offers 0001 again, and checking that code now reports Existing rather than creating a
    // second copy.
    EXPECT_EQ(catalogue::chooseProposal(p, ProposalAnswer::Yes)->sequencePart, "0001");
    EXPECT_EQ(check("1202612110001", {}).outcome, CodeOutcome::Existing);
}

TEST_F(ItemCodeTest, RefusedNewCodeAsksNothingAndWritesNothing) {
    const auto before = counter();
    catalogue::CodeCheckSteps steps;
    steps.confirm = [&](const std::string& q) {
        questions.push_back(q);
        return true;
    };
    // refuseNew's text stops the check before confirm runs and becomes the result's message.
    steps.refuseNew = [] { return std::string("bad age"); };
    steps.insertNew = [&](const std::string& c) { inserted.push_back(c); };
    auto c = catalogue::checkCode(books(), counters(), kBookCodes, "1202612110001", steps);
    EXPECT_EQ(c.outcome, CodeOutcome::Refused);
    EXPECT_EQ(c.message, "bad age");
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(inserted.empty());
    EXPECT_EQ(counter(), before);
}

}  // namespace
