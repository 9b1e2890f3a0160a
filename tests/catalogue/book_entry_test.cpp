/*
 * Checks the catalogue's book entry rules against a fresh demo installation per test: inserting a
 * new copy, saving an existing one after a confirmation question, deleting with its refusals, the
 * label queue with its barcode pictures, form checks and level-based visibility. The fixture's
 * books() and queue() use the data module's tables. bookField, setBookField and renderedBook go
 * through a second connection that plays another workstation, so a test can change a row while a
 * question is open and then read what really reached the file. Every question passed to an answer
 * callback is kept in questions, so tests can compare its exact wording.
 */
#include "catalogue/book_entry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/item_codes.h"
#include "catalogue_fixture.h"
#include "core/error.h"
#include "core/text.h"
#include "printing/barcode_image.h"

namespace {

namespace fs = std::filesystem;
using catalogue::BookForm;

// Functions, not constants: a DateTime built during static initialisation
// could see the date module's epoch before it is set.
core::DateTime created() { return core::DateTime::fromParts(2026, 12, 11, 9, 15, 0); }
// The SAVE time stamp falls a day after created(), so the edit stamps can be told apart from the
// creation stamps.
core::DateTime saved() { return core::DateTime::fromParts(2026, 12, 12, 14, 0, 30); }
constexpr const char* kNewCode = "1202612110001";
constexpr const char* kDemoCode = "1202611020005";

// Title and age carry surrounding spaces and the language is a full list name, so tests can see
// trimming and the three-letter language code that is stored.
BookForm sampleForm() {
    BookForm f;
    f.title = " Laskar Pelangi ";
    f.author = "Andrea Hirata";
    f.publisher = "Bentang Pustaka";
    f.udc = "8";
    f.ddc = "899.221";
    f.language = "INDONESIA";
    f.keywords = "novel school";
    f.isbn = "979-3062-79-7";
    f.originalOrCopy = "C";
    f.condition = "90%";
    f.classGroup = "K7";
    f.age = " 12 ";
    f.room = "LIB";
    f.rack = "R02";
    f.row = "003";
    f.price = "75,000";
    f.shop = "Toko Buku Jaya";
    f.donor = "Ibu Santoso";
    f.buyDate = "2026-11-30";
    return f;
}

class BookEntryTest : public catalogue_test::CatalogueTest {
protected:
    bool ok(const std::string& q) {
        questions.push_back(q);
        return true;
    }
    // The callback records each question before giving the fixed answer, so a test can check both
    // the wording and the cancelled path.
    std::function<bool(const std::string&)> answer(bool a) {
        return [this, a](const std::string& q) {
            questions.push_back(q);
            return a;
        };
    }
    // Runs saveBook with this fixture's tables and directory, the operator "Assistant" and
    // saved(); answerOk is the reply to the confirmation question.
    catalogue::SaveOutcome save(const std::string& code, const BookForm& form,
                                bool answerOk = true) {
        return catalogue::saveBook(books(), queue(), env.databaseDirectory, code, form, "Assistant",
                                   saved(), answer(answerOk));
    }
    // Where the barcode picture of a code is expected, under the database directory.
    std::string picture(const std::string& code) {
        return printing::bookBarcodePath(env.databaseDirectory, code);
    }
    // The queue entry of a code, "TITLE|CNKLS|CNRAK|CNBRS|UDC|DDC|AUT", or "<none>".
    std::string queued(const std::string& code) {
        store::Table& q = queue();
        // findKey also moves the queue cursor, which the asString reads below depend on.
        if (!q.findKey({code})) return "<none>";
        std::string out = q.asString("TITLE");
        for (const char* f : {"CNKLS", "CNRAK", "CNBRS", "UDC", "DDC", "AUT"})
            out += "|" + q.asString(f);
        return out;
    }
    // Filled by the answer callbacks in call order; tests clear it before checking that nothing
    // was asked.
    std::vector<std::string> questions;
};

// insertBook sets JENIS=1, trims title and age, turns "INDONESIA" into "IND", and stamps PTGSNEW
// and TGNEW while leaving the edit and circulation fields empty.
TEST_F(BookEntryTest, NewCopyRowHoldsTheFormValuesTrimmed) {
    catalogue::insertBook(books(), sampleForm(), kNewCode, "Librarian", created());
    EXPECT_EQ(
        renderedBook(kNewCode),
        "JENIS=1\nTITLE=Laskar Pelangi\nAUTHOR=Andrea Hirata\nPUBLISHER=Bentang Pustaka\nOC=C\n"
        "CNKLS=LIB\nCNRAK=R02\nCNBRS=003\nCNTG=\nCNNUM=\nUDC=8\nKELAS=K7\nUSIA=12\n"
        "ISBN=979-3062-79-7\nSTATUS=\nKONDISI=90%\nTGBELI=2026-11-30\nSHARGA=75,000\n"
        "NMTOKO=Toko Buku Jaya\nNMDONATUR=Ibu Santoso\nKDANGGOTA=\nKDFANGGOTA=\n"
        "PTGSNEW=Librarian\nIO=\nKEYWORD=novel school\nKDBARANG=1202612110001\nDDC=899.221\n"
        "BAHASA=IND\nSIMPANFILE=\nTGNEW=2026-12-11 09:15:00\nTGEDIT=\nPTGSEDIT=\nKDPETUGASB=\n"
        "KDPETUGASR=\nKDPETUGASH=\nTGPINJAM=\nTGJANJI=\nTGKEMBALI=\nTGHAPUS=\n");
    // What the window shows again when the code is entered once more.
    ASSERT_TRUE(catalogue::findItem(books(), catalogue::kBookCodes, kNewCode));
    // Reading the row back gives the stored values, not the typed ones: the trimmed title and age
    // and the language code.
    BookForm expected = sampleForm();
    expected.title = "Laskar Pelangi";
    expected.age = "12";
    expected.language = "IND";
    EXPECT_EQ(catalogue::readBookForm(books()), expected);
}

// The two replacements assume the demo copy was never edited, so both edit stamps start empty. The
// question joins its parts with \r.
TEST_F(BookEntryTest, ExistingCopySavedUnchangedGetsOnlyNewEditStamps) {
    ASSERT_TRUE(catalogue::findItem(books(), catalogue::kBookCodes, kDemoCode));
    const BookForm loaded = catalogue::readBookForm(books());
    const std::string before = renderedBook(kDemoCode);
    auto out = save(kDemoCode, loaded);
    ASSERT_TRUE(out.saved);
    std::string expected = before;
    expected = core::replaceAll(expected, "TGEDIT=\n", "TGEDIT=2026-12-12 14:00:30\n");
    expected = core::replaceAll(expected, "PTGSEDIT=\n", "PTGSEDIT=Assistant\n");
    EXPECT_EQ(renderedBook(kDemoCode), expected);
    EXPECT_EQ(questions, std::vector<std::string>{"This: \"1202611020005\"\rtitle:\"" +
                                                  loaded.title + "\"\rwill be save?"});
}

// The other connection writes the loan, so the form is saved over a row whose circulation fields
// differ from the ones that were loaded. PTGSNEW keeps the demo row's "Admin", so the creator is
// not rewritten either.
TEST_F(BookEntryTest, SaveRewritesCatalogueFieldsButNeverTheCirculationFields) {
    // A loan made on another workstation while the copy was open.
    setBookField(kDemoCode, "STATUS", "B");
    setBookField(kDemoCode, "KDANGGOTA", "ANI.RIVERSIDE");
    setBookField(kDemoCode, "TGPINJAM", "2026-12-10");
    ASSERT_TRUE(save(kDemoCode, sampleForm()).saved);
    EXPECT_EQ(bookField(kDemoCode, "TITLE"), "Laskar Pelangi");
    EXPECT_EQ(bookField(kDemoCode, "CNRAK"), "R02");
    EXPECT_EQ(bookField(kDemoCode, "STATUS"), "B");
    EXPECT_EQ(bookField(kDemoCode, "KDANGGOTA"), "ANI.RIVERSIDE");
    EXPECT_EQ(bookField(kDemoCode, "TGPINJAM"), "2026-12-10");
    EXPECT_EQ(bookField(kDemoCode, "PTGSNEW"), "Admin");
}

// The borrower is read from KDFANGGOTA. KDANGGOTA is left untouched here.
TEST_F(BookEntryTest, CirculationShowsTheBorrowerThatBorrowingWrites) {
    setBookField(kDemoCode, "STATUS", "B");
    setBookField(kDemoCode, "KDFANGGOTA", "ANI.RIVERSIDE");
    setBookField(kDemoCode, "TGPINJAM", "2026-12-10");
    // readBookCirculation reads the record under the cursor, so the cursor is placed on the copy
    // first.
    ASSERT_TRUE(books().findKey({kDemoCode}));
    const catalogue::BookCirculation c = catalogue::readBookCirculation(books());
    EXPECT_EQ(c.status + "|" + c.borrower, "B|ANI.RIVERSIDE");
}

TEST_F(BookEntryTest, SaveCancelledOrCopyGoneWritesNothing) {
    const std::string before = renderedBook(kDemoCode);
    // The leading space and the lower-case "x" in the next call show that the code is trimmed and
    // upper-cased before it goes into the message and the lookup.
    auto cancelled = save(" 1202611020005", sampleForm(), false);
    EXPECT_FALSE(cancelled.saved);
    EXPECT_EQ(cancelled.message, "1202611020005, tidak diposting.");
    EXPECT_EQ(renderedBook(kDemoCode), before);
    EXPECT_EQ(queued(kDemoCode), "<none>");

    auto gone = save("1x0001", sampleForm());
    EXPECT_FALSE(gone.saved);
    EXPECT_EQ(gone.message, "1X0001, tidak ketemu. Daftarkan lagi.");
    EXPECT_EQ(queued("1X0001"), "<none>");
}

// The label queue through the two stages of a new copy: ticked or not at
// creation, then SAVE.
TEST_F(BookEntryTest, LabelQueueFollowsCreationAndSave) {
    // ticked is the Book Label box at creation; afterCreation is the queue entry that queued()
    // should then show.
    struct Case {
        const char* name;
        bool ticked;
        const char* afterCreation;
    };
    const Case cases[] = {
        {"Book Label ticked", true, "Laskar Pelangi||||||"},
        {"Book Label not ticked", false, "<none>"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives 1202612110010 and 1202612110011, so each case has its own row and queue entry.
        const std::string code = "12026121100" + std::to_string(10 + n++);
        catalogue::insertBook(books(), sampleForm(), code, "Librarian", created());
        // At creation only the trimmed title is queued, and the other six parts stay empty until
        // SAVE fills them.
        if (c.ticked) {
            EXPECT_EQ(
                catalogue::queueNewCopy(queue(), env.databaseDirectory, code, " Laskar Pelangi "),
                "");
        }
        EXPECT_EQ(queued(code), c.afterCreation);
        EXPECT_EQ(fs::exists(picture(code)), c.ticked);

        // The rack changes to R09, so the check below shows that SAVE writes the form's current
        // values into the queue entry, even when nothing was queued at creation.
        BookForm f = sampleForm();
        f.rack = "R09";
        ASSERT_TRUE(save(code, f).saved);
        EXPECT_EQ(queued(code), "Laskar Pelangi|LIB|R09|003|8|899.221|Andrea Hirata");
        EXPECT_TRUE(fs::exists(picture(code)));
        EXPECT_GT(fs::file_size(picture(code)), 0u);
        // Queued once, however often it is saved.
        ASSERT_TRUE(save(code, f).saved);
        // Counting through a filter on KDBARANG proves that there is one entry and not two.
        // Unfiltering restores the whole queue for the next case's findKey.
        queue().setFilter("KDBARANG=\"" + code + "\"");
        queue().setFiltered(true);
        EXPECT_EQ(queue().recordCount(), 1);
        queue().setFiltered(false);
    }
}

// deleteBook leaves the queue entry (see the delete test), so the new copy with the same code must
// take over that entry rather than add a second one.
TEST_F(BookEntryTest, QueueEntryLeftByADeletedCopyIsReusedForANewOneWithItsCode) {
    catalogue::BookForm old = sampleForm();
    ASSERT_TRUE(save(kDemoCode, old).saved);  // queue entry with everything
    auto del =
        catalogue::deleteBook(books(), kDemoCode, "x", [](const std::string&) { return true; });
    ASSERT_TRUE(del.deleted);
    catalogue::insertBook(books(), sampleForm(), kDemoCode, "Librarian", created());
    EXPECT_EQ(catalogue::queueNewCopy(queue(), env.databaseDirectory, kDemoCode, "Another Title"),
              "");
    EXPECT_EQ(queued(kDemoCode), "Another Title||||||");
    queue().setFilter("KDBARANG=\"" + std::string(kDemoCode) + "\"");
    queue().setFiltered(true);
    EXPECT_EQ(queue().recordCount(), 1);
}

TEST_F(BookEntryTest, PictureThatCannotBeWrittenIsReportedAndNothingIsQueued) {
    // The folder does not exist, so the picture cannot be written.
    env.databaseDirectory = inst.path("no-such-folder/");
    const std::string error =
        catalogue::queueNewCopy(queue(), env.databaseDirectory, kNewCode, "T");
    EXPECT_TRUE(
        core::startsWith(error, "The barcode picture of 1202612110001 could not be written:\r"))
        << error;
    EXPECT_EQ(queued(kNewCode), "<none>");
    // SAVE still saves the copy and reports the picture; the next SAVE tries again.
    auto out = save(kDemoCode, sampleForm());
    EXPECT_TRUE(out.saved);
    EXPECT_FALSE(out.labelError.empty());
    EXPECT_EQ(queued(kDemoCode), "<none>");
}

// A pasted age or a mistyped buy date is refused before anything is written.
TEST_F(BookEntryTest, BadAgeOrBuyDateIsRefusedBeforeAnyWrite) {
    // message is the whole expected refusal text.
    struct Case {
        const char* age;
        const char* buyDate;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {"12a", "",
         "\"12a\" is not a valid age.\rAges takes a whole number of years, such as 0 or 14."},
        {"-3", "",
         "\"-3\" is not a valid age.\rAges takes a whole number of years, such as 0 or 14."},
        {"+3", "",
         "\"+3\" is not a valid age.\rAges takes a whole number of years, such as 0 or 14."},
        {"12", "2026-13-01",
         "\"2026-13-01\" is not a valid buy date.\rWrite it as yyyy-mm-dd, such as 2026-12-11, or "
         "leave it empty."},
        {"12", "30/11/2026",
         "\"30/11/2026\" is not a valid buy date.\rWrite it as yyyy-mm-dd, such as 2026-12-11, or "
         "leave it empty."},
        {"", "", ""},
        {" 7 ", " 2026-02-28 ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.age) + " / " + c.buyDate);
        BookForm f = sampleForm();
        f.age = c.age;
        f.buyDate = c.buyDate;
        auto problem = catalogue::checkBookForm(f);
        EXPECT_EQ(problem ? problem->message : "", c.message);
        // Accepted cases stop here; only refused forms are pushed through insert and save.
        if (!problem) continue;

        // insertBook throws core::Error, adds no record and leaves the table in Browse, so no
        // record is left half inserted.
        const auto copies = books().recordCount();
        EXPECT_THROW(catalogue::insertBook(books(), f, kNewCode, "Librarian", created()),
                     core::Error);
        EXPECT_EQ(books().recordCount(), copies);
        EXPECT_EQ(books().state(), store::Table::State::Browse);

        const std::string before = renderedBook(kDemoCode);
        // An empty list afterwards proves that the refusal comes before the confirmation question.
        questions.clear();
        auto out = save(kDemoCode, f);
        EXPECT_FALSE(out.saved);
        ASSERT_TRUE(out.problem);
        EXPECT_TRUE(questions.empty());
        EXPECT_EQ(renderedBook(kDemoCode), before);
    }
}

// An empty age becomes the number 0, while an empty buy date reads back as "" both from the row
// and through readBookForm.
TEST_F(BookEntryTest, EmptyAgeIsStoredAsZeroAndEmptyBuyDateAsTheEmptyDate) {
    BookForm f = sampleForm();
    f.age = "";
    f.buyDate = "";
    catalogue::insertBook(books(), f, kNewCode, "Librarian", created());
    EXPECT_EQ(bookField(kNewCode, "USIA"), "0");
    EXPECT_EQ(bookField(kNewCode, "TGBELI"), "");
    ASSERT_TRUE(catalogue::findItem(books(), catalogue::kBookCodes, kNewCode));
    EXPECT_EQ(catalogue::readBookForm(books()).buyDate, "");
}

TEST_F(BookEntryTest, DeleteAsksThenDeletesAndLeavesQueueAndPicture) {
    // This save creates the queue entry and picture whose survival is checked after the delete.
    ASSERT_TRUE(save(kDemoCode, sampleForm()).saved);
    questions.clear();
    auto cancelled = catalogue::deleteBook(books(), kDemoCode, " Laskar Pelangi", answer(false));
    EXPECT_FALSE(cancelled.deleted);
    EXPECT_EQ(cancelled.message, "1202611020005, not deleted.");
    EXPECT_TRUE(bookExists(kDemoCode));

    auto out = catalogue::deleteBook(books(), kDemoCode, " Laskar Pelangi", answer(true));
    EXPECT_TRUE(out.deleted);
    EXPECT_EQ(out.message, "");
    // The title passed with a leading space is quoted trimmed.
    EXPECT_EQ(questions.back(), "Is this: \"1202611020005\"\r\"Laskar Pelangi\" will be delete?");
    EXPECT_FALSE(bookExists(kDemoCode));
    EXPECT_NE(queued(kDemoCode), "<none>");
    EXPECT_TRUE(fs::exists(picture(kDemoCode)));
}

// Missing code and loan refuse before asking. The status is read again after the answer, and a
// copy that vanished during the question ends with no message.
TEST_F(BookEntryTest, DeleteRefusals) {
    // Not there.
    auto missing = catalogue::deleteBook(books(), "1x0001", "T", answer(true));
    EXPECT_FALSE(missing.asked);
    EXPECT_EQ(missing.message, "1X0001, not found.");

    // On loan: the loan would point at nothing.
    setBookField(kDemoCode, "STATUS", "B");
    auto lent = catalogue::deleteBook(books(), kDemoCode, "T", answer(true));
    EXPECT_FALSE(lent.asked);
    EXPECT_FALSE(lent.deleted);
    EXPECT_EQ(lent.message,
              "1202611020005, is on loan and can not be deleted.\rReturn the copy first, then "
              "delete it.");
    EXPECT_TRUE(bookExists(kDemoCode));
    EXPECT_TRUE(questions.empty());

    // Lent on another workstation while the question was open.
    setBookField(kDemoCode, "STATUS", "A");
    auto lentMeanwhile = catalogue::deleteBook(books(), kDemoCode, "T", [&](const std::string&) {
        setBookField(kDemoCode, "STATUS", "B");
        return true;
    });
    EXPECT_TRUE(lentMeanwhile.asked);
    EXPECT_FALSE(lentMeanwhile.deleted);
    EXPECT_TRUE(bookExists(kDemoCode));

    // Deleted on another workstation while the question was open: nothing to do.
    setBookField(kDemoCode, "STATUS", "A");
    auto goneMeanwhile = catalogue::deleteBook(books(), kDemoCode, "T", [&](const std::string&) {
        // Removes the row through the other connection, as another workstation would.
        store::Table t(other, "tBUKU");
        t.setIndexName("iKodeBuku");
        t.open();
        if (t.findKey({kDemoCode})) t.remove();
        return true;
    });
    EXPECT_TRUE(goneMeanwhile.asked);
    EXPECT_FALSE(goneMeanwhile.deleted);
    EXPECT_EQ(goneMeanwhile.message, "");
}

// The class is trimmed before the lookup, and an empty value never matches.
TEST_F(BookEntryTest, UdcJumpNeedsTheWholeClass) {
    store::Table& udc = data.table("tbUDC");
    EXPECT_TRUE(catalogue::isUdcClass(udc, "5"));
    EXPECT_TRUE(catalogue::isUdcClass(udc, " 5 "));
    EXPECT_FALSE(catalogue::isUdcClass(udc, "55"));  // the column holds one character
    EXPECT_FALSE(catalogue::isUdcClass(udc, "X"));
    EXPECT_FALSE(catalogue::isUdcClass(udc, ""));
}

// For these levels, 0 to 2 show the organizers and the delete button, 3 shows only the organizers,
// and 4, 9 and -1 show neither.
TEST(BookEntryRules, VisibilityByLevel) {
    const std::pair<int, catalogue::LevelVisibility> cases[] = {
        {0, {true, true}},   {1, {true, true}},   {2, {true, true}},    {3, {true, false}},
        {4, {false, false}}, {9, {false, false}}, {-1, {false, false}},
    };
    for (const auto& [level, v] : cases) {
        auto got = catalogue::visibilityForLevel(level);
        EXPECT_EQ(got.organizers, v.organizers) << level;
        EXPECT_EQ(got.deleteButton, v.deleteButton) << level;
    }
}

// Ctrl+V is let through, so a paste reaches the field and checkBookForm has to refuse pasted
// non-digits. Non-ASCII digits such as U+0661 are refused.
TEST(BookEntryRules, AgeFieldCharacters) {
    for (char32_t c : {U'0', U'5', U'9', U'\b', char32_t(0x16) /* Ctrl+V */})
        EXPECT_TRUE(catalogue::ageCharacterAccepted(c)) << static_cast<int>(c);
    for (char32_t c : {U'a', U'-', U'+', U' ', U'.', U',', U'\u0661' /* Arabic-Indic one */})
        EXPECT_FALSE(catalogue::ageCharacterAccepted(c)) << static_cast<int>(c);
}

}  // namespace
