// Digital items as the entry window writes them: the two-stage creation over
// a real installation, the move of a network item's file into its
// code-prefixed name, SAVE and delete, and the checks made before writing.

#include "digital/digital_entry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalogue/catalogue_fixture.h"
#include "catalogue/item_codes.h"
#include "catalogue/organizers.h"
#include "digital/file_store.h"

namespace fs = std::filesystem;

namespace {

const core::DateTime kNow = core::DateTime::fromParts(2026, 12, 11, 9, 0, 0);

// Opens in binary mode so the text lands byte for byte with no newline translation; the temporary
// stream is flushed and closed at the end of the statement, so the file is complete before the
// next line runs.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the whole content as one string, again in binary mode, so it can be compared exactly
// with what writeFile put in or with what the move left under the new name.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DigitalEntryTest : public catalogue_test::CatalogueTest {
protected:
    // Callers append file names straight onto this path, as in digitalDir() + "report.pdf", so the
    // directory string is used as if it already ends with a separator.
    std::string digitalDir() { return digital::digitalDirectory(env.databaseDirectory); }
    // The table the code under test writes through, opened on the KDDIGITAL index so that findKey
    // and the code checks look rows up by item code.
    store::Table& items() { return data.openTable("tbDIGITAL", "KDDIGITAL"); }

    // Reads through a separate table on the fixture's `other` connection rather than through
    // items(), so it sees only what was posted. "<no item>" tells a missing row apart from a row
    // whose field is empty.
    std::string itemField(const std::string& code, const std::string& field) {
        store::Table t(other, "eDIGITAL");
        t.setIndexName("KDDIGITAL");
        t.open();
        if (!t.findKey({code})) return "<no item>";
        return t.asString(field);
    }

    // The whole creation as the window runs it: check, insert, counter, file.
    catalogue::CodeCheck create(const digital::DigitalForm& form, const std::string& code,
                                digital::FileMove* move = nullptr) {
        catalogue::CodeCheckSteps steps;
        // Answers yes to every question, standing for a user who accepts the proposed new code.
        steps.confirm = [](const std::string&) { return true; };
        // An empty string means no problem was found; any other text refuses the code with that
        // message, and in the refused tests no row exists afterwards and no counter value comes
        // back.
        steps.refuseNew = [&] {
            auto problem = digital::checkNewItem(form, code);
            return problem ? problem->message : std::string();
        };
        // Every row made here records "Librarian" as its creator and kNow as its time, which is
        // what the PTGSNEW assertions later rely on.
        steps.insertNew = [&](const std::string& c) {
            digital::insertDigital(items(), form, c, "Librarian", kNow);
        };
        auto check =
            catalogue::checkCode(items(), counters(), catalogue::kDigitalCodes, code, steps);
        // The file is moved only after the row exists and only for a LAN item. So a refused or
        // existing code never touches the file, and a missing file still leaves the new row in
        // place.
        if (check.outcome == catalogue::CodeOutcome::Created && digital::isLan(form.li)) {
            auto moved = digital::storeLanFile(env.databaseDirectory, code, form.fileName);
            // The caller's FileMove is filled only when a move was actually attempted; otherwise
            // it keeps its default state.
            if (move) *move = moved;
        }
        return check;
    }

    // Every field holds a value inside its limits, so each test breaks exactly one field. Age is
    // plain digits ("12") and keywords are filled so that nothing else can be the reason for a
    // refusal.
    static digital::DigitalForm lanForm(const std::string& fileName) {
        digital::DigitalForm f;
        f.li = "LAN";
        f.title = "Annual Report";
        f.author = "Library Board";
        f.publisher = "Tovirak Press";
        f.fileName = fileName;
        f.keywords = "report";
        f.age = "12";
        return f;
    }
};

TEST_F(DigitalEntryTest, LanItemMovesItsFileAndStoresTheReference) {
    writeFile(digitalDir() + "report.pdf", "pdf body");
    digital::FileMove move;
    auto check = create(lanForm("report.pdf"), "2201205140001", &move);
    ASSERT_EQ(check.outcome, catalogue::CodeOutcome::Created);
    EXPECT_EQ(move.result, digital::FileMove::Result::Moved);
    EXPECT_TRUE(move.message.empty());
    EXPECT_FALSE(fs::exists(digitalDir() + "report.pdf"));
    EXPECT_EQ(readFile(digitalDir() + "2201205140001_report.pdf"), "pdf body");
    // The stored reference is always "digital\" + code + "_" + the chosen name. It is written with
    // a backslash even on a platform whose separator is "/".
    EXPECT_EQ(itemField("2201205140001", "SIMPANFILE"), "digital\\2201205140001_report.pdf");
    EXPECT_EQ(itemField("2201205140001", "JENIS"), "2");
    EXPECT_EQ(itemField("2201205140001", "LI"), "LAN");
    EXPECT_EQ(itemField("2201205140001", "USIA"), "12");
    EXPECT_EQ(itemField("2201205140001", "PTGSNEW"), "Librarian");
    // On a created item the counter ends at the code that was just used.
    EXPECT_EQ(check.counterValue, std::optional<std::string>("2201205140001"));
}

// What the move leaves in the digital directory, case by case. No file is
// ever lost: the source's content ends up under exactly one name.
TEST_F(DigitalEntryTest, FileMoveCases) {
    using R = digital::FileMove::Result;
    // Each case sets up the digital directory before a single storeLanFile call and names the
    // result it expects. messageStart only has to be a prefix of the message.
    struct Case {
        const char* name;
        std::string fileName;
        bool sourceThere;
        // What lies under the code-prefixed name before the move: nothing, an old file, or a
        // directory that makes the copy fail.
        enum { NoTarget, TargetFile, TargetFolder } target;
        R result;
        const char* messageStart;
    };
    const Case cases[] = {
        {"plain", "a.pdf", true, Case::NoTarget, R::Moved, ""},
        {"target replaced", "b.pdf", true, Case::TargetFile, R::Moved, ""},
        {"source missing", "c.pdf", false, Case::TargetFile, R::SourceMissing, "File not found.\r"},
        {"no file chosen", "", false, Case::NoTarget, R::SourceMissing, "File not found.\r"},
        {"target is a folder", "d.pdf", true, Case::TargetFolder, R::CopyFailed, "Can`t copy "},
        {"spaces, quotes, letters", "Laporan \"Tahunan\" é ü.pdf", true, Case::NoTarget, R::Moved,
         ""},
    };
    // Gives each case its own code, 2202612110001 to 2202612110006, so that the target names of
    // different cases never collide.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = "220261211000" + std::to_string(++n);
        const std::string source = digitalDir() + c.fileName;
        const std::string target = digitalDir() + code + "_" + c.fileName;
        // The content carries the case name, so a moved file can be told apart from any file left
        // by another case.
        if (c.sourceThere) writeFile(source, std::string("new ") + c.name);
        if (c.target == Case::TargetFile) writeFile(target, "old");
        if (c.target == Case::TargetFolder) fs::create_directory(target);

        auto move = digital::storeLanFile(env.databaseDirectory, code, c.fileName);
        EXPECT_EQ(move.result, c.result);
        // rfind(prefix, 0) == 0 is a starts-with test. An empty prefix always matches, so the
        // Moved cases pass here whatever the message says.
        EXPECT_EQ(move.message.rfind(c.messageStart, 0), 0u) << move.message;
        switch (c.result) {
            case R::Moved:
                EXPECT_FALSE(fs::exists(source));
                EXPECT_EQ(readFile(target), std::string("new ") + c.name);
                break;
            case R::SourceMissing:
                // An existing target is left as it was.
                if (c.target == Case::TargetFile) {
                    EXPECT_EQ(readFile(target), "old");
                }
                break;
            case R::CopyFailed:
                EXPECT_EQ(readFile(source), std::string("new ") + c.name);
                // A failed copy leaves no partial file behind under the target name with ".part"
                // appended.
                EXPECT_FALSE(fs::exists(target + ".part"));
                break;
            case R::SourceKept:
                break;
        }
    }
    // The full text for an empty name, joined with "\r". The code "2" shows that the message does
    // not depend on the code.
    EXPECT_EQ(digital::storeLanFile(env.databaseDirectory, "2", "").message,
              "File not found.\rsuggestion: should be placed on the datasever,\rand make sure, "
              "not used by another user.");
}

// The row and its reference are written even though the file never arrived; only the FileMove
// reports the problem.
TEST_F(DigitalEntryTest, MissingSourceStillCreatesTheRow) {
    digital::FileMove move;
    auto check = create(lanForm("absent.pdf"), "2202612110001", &move);
    EXPECT_EQ(check.outcome, catalogue::CodeOutcome::Created);
    EXPECT_EQ(move.result, digital::FileMove::Result::SourceMissing);
    EXPECT_EQ(itemField("2202612110001", "SIMPANFILE"), "digital\\2202612110001_absent.pdf");
}

TEST_F(DigitalEntryTest, UnreadableSourceMovesWhole) {
    writeFile(digitalDir() + "locked.pdf", "secret");
    // With no permission bits the file cannot be read by its owner. The move still succeeds with
    // its content intact, so a plain reader that has no extra privilege is not needed for it.
    fs::permissions(digitalDir() + "locked.pdf", fs::perms::none);
    auto move = digital::storeLanFile(env.databaseDirectory, "2202612110002", "locked.pdf");
    EXPECT_EQ(move.result, digital::FileMove::Result::Moved);
    EXPECT_FALSE(fs::exists(digitalDir() + "locked.pdf"));
    // The owner's rights must be given back before readFile can open the moved file.
    fs::permissions(digitalDir() + "2202612110002_locked.pdf", fs::perms::owner_all);
    EXPECT_EQ(readFile(digitalDir() + "2202612110002_locked.pdf"), "secret");
}

TEST_F(DigitalEntryTest, WebItemTouchesNoFile) {
    writeFile(digitalDir() + "report.pdf", "x");
    digital::DigitalForm f = lanForm("report.pdf");
    f.li = "WEB";
    // The surrounding spaces are stripped before the address is stored, as the SIMPANFILE check
    // that follows shows.
    f.address = "  https://example.org/book?id=7  ";
    ASSERT_EQ(create(f, "2202612110003").outcome, catalogue::CodeOutcome::Created);
    EXPECT_EQ(itemField("2202612110003", "SIMPANFILE"), "https://example.org/book?id=7");
    EXPECT_EQ(itemField("2202612110003", "LI"), "WEB");
    // A file with the chosen name is left alone, because only LAN items take part in the move.
    EXPECT_TRUE(fs::exists(digitalDir() + "report.pdf"));
    EXPECT_FALSE(fs::exists(digitalDir() + "2202612110003_report.pdf"));
}

TEST_F(DigitalEntryTest, ExistingCodeLoadsTheRowNotTheSelection) {
    digital::DigitalForm f = lanForm("first.pdf");
    ASSERT_EQ(create(f, "2202612110004").outcome, catalogue::CodeOutcome::Created);
    // Entered again with another file chosen: the row is found, nothing written.
    auto again = create(lanForm("second.pdf"), "2202612110004");
    // The second entry with the same code finds the first row. Its file choice is ignored: no
    // insert, no move, no question.
    EXPECT_EQ(again.outcome, catalogue::CodeOutcome::Existing);
    // Loads the form from the row the check left current, so the values come from the first entry
    // and not from second.pdf.
    const digital::DigitalForm loaded = digital::readDigitalForm(items());
    EXPECT_EQ(loaded.fileLocation, "digital\\2202612110004_first.pdf");
    EXPECT_EQ(loaded.title, "Annual Report");
    EXPECT_EQ(loaded.age, "12");
    // fileName belongs to the file chooser only and is never filled from a stored row; the stored
    // reference comes back as fileLocation.
    EXPECT_TRUE(loaded.fileName.empty());
}

TEST_F(DigitalEntryTest, OverLongValuesAreRefusedBeforeAnythingIsWritten) {
    digital::DigitalForm web = lanForm("");
    web.li = "WEB";
    web.address = "https://example.org/" + std::string(190, 'a');
    auto check = create(web, "2202612110005");
    EXPECT_EQ(check.outcome, catalogue::CodeOutcome::Refused);
    EXPECT_EQ(check.message,
              "\"web url\" is too long: 210 characters, at most 200 fit.\rShorten it; nothing "
              "was written.");
    EXPECT_EQ(itemField("2202612110005", "KDDIGITAL"), "<no item>");
    EXPECT_EQ(check.counterValue, std::nullopt);

    // The reference counts the folder, the code and "_": 178 letters fit, 179 do not.
    EXPECT_FALSE(digital::checkNewItem(lanForm(std::string(178, 'e')), "2202612110005"));
    // The reference "digital\" (8) + 13-character code + "_" (1) adds 22 characters: 22 + 178 =
    // 200 fits, while 22 + 179 = 201 is refused and blamed on FileName.
    auto lan = digital::checkNewItem(lanForm(std::string(179, 'e')), "2202612110005");
    ASSERT_TRUE(lan);
    EXPECT_EQ(lan->field, digital::DigitalProblem::Field::FileName);
    // Letters count as characters, not bytes.
    digital::DigitalForm accents = lanForm("");
    accents.li = "WEB";
    accents.address = "";
    // 200 copies of é are 400 bytes in UTF-8 but 200 characters, which is exactly the limit, so
    // the address is accepted.
    for (int i = 0; i < 200; ++i) accents.address += "é";
    EXPECT_FALSE(digital::checkNewItem(accents, "2202612110005"));

    // A name that climbs out of the digital directory is refused as a file name problem, before
    // any row or file is touched.
    auto folder = digital::checkNewItem(lanForm("../TOVIRAK.ABS"), "2202612110005");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->field, digital::DigitalProblem::Field::FileName);
    digital::DigitalForm badAge = lanForm("a.pdf");
    badAge.age = "1x";
    // The one-digit code "2" is enough here: the age and medium checks run on the form alone, and
    // "1x" fails because it is not all digits.
    EXPECT_EQ(digital::checkNewItem(badAge, "2")->field, digital::DigitalProblem::Field::Age);
    digital::DigitalForm medium = lanForm("a.pdf");
    medium.medium = "EB";
    EXPECT_EQ(digital::checkNewItem(medium, "2")->field, digital::DigitalProblem::Field::Medium);
}

TEST_F(DigitalEntryTest, SaveWritesFileLocationAsShownAndDeleteLeavesTheFile) {
    writeFile(digitalDir() + "talk.mp3", "audio");
    ASSERT_EQ(create(lanForm("talk.mp3"), "2202612110006").outcome,
              catalogue::CodeOutcome::Created);
    digital::DigitalForm edited = lanForm("other.mp3");
    edited.fileLocation = "digital\\renamed.mp3";
    edited.medium = "A";
    // Collects every question put to the user, so the exact text of the SAVE and delete prompts
    // can be checked afterwards.
    std::vector<std::string> asked;
    auto confirm = [&](const std::string& q) {
        asked.push_back(q);
        return true;
    };
    // A second time and a second user, so the edit fields can be told apart from the creation
    // fields.
    const core::DateTime later = core::DateTime::fromParts(2026, 12, 12, 10, 0, 0);
    auto saved =
        digital::saveDigital(items(), "2202612110006", edited, "Assistant", later, confirm);
    EXPECT_TRUE(saved.saved);
    EXPECT_EQ(asked.back(), "This: \"2202612110006\"\rtitle:\"Annual Report\"\rwill be save?");
    // SAVE stores File Location exactly as edited, even though it no longer matches the file that
    // was moved at creation.
    EXPECT_EQ(itemField("2202612110006", "SIMPANFILE"), "digital\\renamed.mp3");
    EXPECT_EQ(itemField("2202612110006", "EA"), "A");
    // The creator stays "Librarian" while the editor becomes "Assistant": SAVE writes only the
    // edit-side user field.
    EXPECT_EQ(itemField("2202612110006", "PTGSNEW"), "Librarian");
    EXPECT_EQ(itemField("2202612110006", "PTGSEDIT"), "Assistant");
    // SAVE touches no file.
    EXPECT_TRUE(fs::exists(digitalDir() + "2202612110006_talk.mp3"));

    // A code that has no row is not created by SAVE; it is refused with a message telling the user
    // to register it again.
    auto refused =
        digital::saveDigital(items(), "2202612110099", edited, "Assistant", later, confirm);
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(refused.message, "2202612110099, tidak ketemu. Daftarkan lagi.");

    auto removed = digital::deleteDigital(items(), "2202612110006", "Annual Report", confirm);
    EXPECT_TRUE(removed.deleted);
    EXPECT_EQ(asked.back(), "Is this: \"2202612110006\"\r\"Annual Report\" will be delete?");
    EXPECT_EQ(itemField("2202612110006", "KDDIGITAL"), "<no item>");
    // Deleting the row leaves the moved file in the digital directory.
    EXPECT_TRUE(fs::exists(digitalDir() + "2202612110006_talk.mp3"));
}

TEST_F(DigitalEntryTest, DigitalOrganizersWorkOnTheDigitalLists) {
    // Adds the author to the author list so that the organizer has a list entry that is also in
    // use by an item.
    store::Table& authors = data.openTable("tbeAuthor", "iAUTHOR");
    authors.insert();
    authors.setString("AUTHOR", "Library Board");
    authors.post();
    ASSERT_EQ(create(lanForm("x.pdf"), "2202612110007").outcome, catalogue::CodeOutcome::Created);

    // Only the statement text is built here, aimed at eDIGITAL's AUTHOR column; nothing is
    // executed.
    EXPECT_EQ(catalogue::renameStatement(catalogue::kDigitalAuthorList, "a", "b"),
              "Update eDIGITAL\nSET AUTHOR=\"b\"\nWHERE AUTHOR=\"a\"");
    // The lowercase "library board" still finds "Library Board" in the digital items. The refusal
    // names the value in capitals, so the lookup ignores letter case.
    auto used = catalogue::deleteUnusedValue(authors, items(), catalogue::kDigitalAuthorList,
                                             "library board");
    EXPECT_FALSE(used.deleted);
    EXPECT_EQ(used.message,
              "LIBRARY BOARD still used and found in DIGITAL-data.\rYou can not delete this "
              "record, but edit it is possible.");
    auto renamed = catalogue::renameEverywhere(authors, catalogue::kDigitalAuthorList,
                                               "Library Board", "School Board");
    EXPECT_TRUE(renamed.renamed);
    // One item carries the author, so exactly one copy is changed, and the itemField check
    // confirms the new value on that row.
    EXPECT_EQ(renamed.copiesChanged, 1);
    EXPECT_EQ(itemField("2202612110007", "AUTHOR"), "School Board");
    EXPECT_EQ(items().indexName(), "KDDIGITAL");
}

// The name the file dialog gave is what the move looks for: a name that
// only matches after trimming, or one with a control character, is refused
// before the row is written, and the file stays where it is.
TEST_F(DigitalEntryTest, FileNameIsCheckedExactlyAsItWillBeMoved) {
    struct Case {
        const char* name;
        std::string fileName;
        const char* messageStart;  // empty: accepted
    };
    const Case cases[] = {
        {"leading space", " report.pdf", "\" report.pdf\" begins or ends with a space.\r"},
        {"trailing space", "report.pdf ", "\"report.pdf \" begins or ends with a space.\r"},
        {"trailing tab", "report.pdf\t", "\"report.pdf\t\" begins or ends with a space.\r"},
        {"newline inside", "rep\nort.pdf",
         "The file name \"rep?ort.pdf\" holds a control character."},
        {"escape inside", "rep\x1bort.pdf",
         "The file name \"rep?ort.pdf\" holds a control character."},
        {"delete inside", "rep\x7fort.pdf",
         "The file name \"rep?ort.pdf\" holds a control character."},
        {"inner spaces and letters", "Laporan Tahunan é.pdf", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Codes 2202612110011 to 2202612110017, one per case, kept apart from the codes used in
        // the other tests.
        const std::string code = "220261211001" + std::to_string(++n);
        // The source is written under the exact name being tested, control characters included, so
        // the check can show that a refused file stays where it is.
        writeFile(digitalDir() + c.fileName, "body");
        digital::FileMove move;
        auto check = create(lanForm(c.fileName), code, &move);
        if (*c.messageStart == '\0') {
            EXPECT_EQ(check.outcome, catalogue::CodeOutcome::Created);
            EXPECT_EQ(move.result, digital::FileMove::Result::Moved);
            EXPECT_EQ(readFile(digitalDir() + code + "_" + c.fileName), "body");
            continue;
        }
        EXPECT_EQ(check.outcome, catalogue::CodeOutcome::Refused);
        // Control characters are shown as "?" in the message, so the user sees a printable name.
        EXPECT_EQ(check.message.rfind(c.messageStart, 0), 0u) << check.message;
        EXPECT_NE(check.message.find("nothing was written."), std::string::npos);
        // checkNewItem alone reaches the same refusal and blames FileName, so the window's message
        // comes from that check.
        EXPECT_EQ(digital::checkNewItem(lanForm(c.fileName), code)->field,
                  digital::DigitalProblem::Field::FileName);
        EXPECT_EQ(itemField(code, "KDDIGITAL"), "<no item>");
        EXPECT_EQ(check.counterValue, std::nullopt);
        // The refused file is still under its original name with its original content.
        EXPECT_EQ(readFile(digitalDir() + c.fileName), "body");
    }
}

// A LAN item's "File Location" names a file inside the digital folder;
// anything that leads elsewhere is never stored by SAVE.
TEST_F(DigitalEntryTest, FileLocationOutsideTheDigitalFolderIsNotSaved) {
    struct Case {
        const char* reference;
        bool inside;
    };
    // Both "\" and "/" are accepted as separators, spaces around the path and "." segments are
    // tolerated, and the match on "digital" is case-sensitive. Any ".." that climbs out, a leading
    // separator, another folder, or the folder itself without a file name is refused.
    const Case cases[] = {
        {"digital\\2202612110001_a.pdf", true},
        {"digital/sub/b.pdf", true},
        {"  digital\\c.pdf  ", true},
        {"digital\\.\\d.pdf", true},
        {"../x", false},
        {"..\\TOVIRAK.ABS", false},
        {"digital\\..\\TOVIRAK.ABS", false},
        {"digital\\sub\\..\\..\\..\\etc\\passwd", false},
        {"/etc/passwd", false},
        {"\\digital\\a.pdf", false},
        {"imgbook\\a.bmp", false},
        {"TOVIRAK.ABS", false},
        {"digital", false},
        {"digital\\", false},
        {"digital\\.", false},
        {"Digital\\a.pdf", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(digital::insideDigitalFolder(c.reference), c.inside);
    }

    writeFile(digitalDir() + "talk.mp3", "audio");
    ASSERT_EQ(create(lanForm("talk.mp3"), "2202612110020").outcome,
              catalogue::CodeOutcome::Created);
    digital::DigitalForm edited = lanForm("");
    edited.fileLocation = "../x";
    bool asked = false;
    // Records whether a question was asked at all, so the test can show that the refusal comes
    // before the save question.
    auto confirm = [&](const std::string&) { return asked = true; };
    auto saved = digital::saveDigital(items(), "2202612110020", edited, "Assistant", kNow, confirm);
    EXPECT_FALSE(saved.saved);
    EXPECT_FALSE(asked);
    ASSERT_TRUE(saved.problem);
    EXPECT_EQ(saved.problem->field, digital::DigitalProblem::Field::FileLocation);
    EXPECT_EQ(saved.problem->message,
              "\"../x\" is not a file of the digital directory.\rA File Location of a LAN item is "
              "digital\\ followed by the file name.\rNothing was written.");
    // The row keeps its original reference, and PTGSEDIT stays empty, so nothing of the refused
    // SAVE reached the row.
    EXPECT_EQ(itemField("2202612110020", "SIMPANFILE"), "digital\\2202612110020_talk.mp3");
    EXPECT_EQ(itemField("2202612110020", "PTGSEDIT"), "");

    // A WEB item's "File Location" is its address, not a file.
    edited.li = "WEB";
    // For a WEB item the same text is an address, so the folder rule is not applied and the save
    // goes through.
    edited.fileLocation = "https://example.org/../x";
    EXPECT_TRUE(
        digital::saveDigital(items(), "2202612110020", edited, "Assistant", kNow, confirm).saved);
}

// The copy is in place but the plain-named source cannot be removed, as for
// a librarian without the right to delete others' files in the folder
// (sticky, like /tmp): both names stay, with the message asking for a
// manual clean-up. Run as an unprivileged user, since root may remove
// anything.
TEST_F(DigitalEntryTest, SourceThatCannotBeDeletedStaysAndIsReported) {
    // The parent has to be root to create a file owned by root. The child then drops to an
    // unprivileged user, who may not delete that file in a sticky directory.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set up a file owned by another user";
    // mkdtemp replaces the X's with a unique name and creates the directory, so parallel runs do
    // not share a folder.
    char base[] = "/tmp/tovirak-sticky-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    // Removes the whole temporary tree when the test leaves, including after a failed ASSERT, and
    // ignores any errors during that removal.
    struct RemoveAfter {
        std::string path;
        ~RemoveAfter() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } removeAfter{base};
    const std::string dbDir = std::string(base) + "/";
    // Others need read and search rights on the base folder so that the unprivileged child can
    // reach the digital directory inside it.
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const std::string dir = digital::digitalDirectory(dbDir);
    fs::create_directory(dir);
    // Everyone may create files here, but the sticky bit lets only a file's owner remove it. So
    // the child can copy but cannot delete root's file.
    fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
    writeFile(dir + "shared.pdf", "pdf body");  // owned by root

    // The child's result goes back through a pipe as "result|message", because checks made in the
    // forked child would not reach the parent's test report.
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        close(channel[0]);
        // nobody:nogroup
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const digital::FileMove move = digital::storeLanFile(dbDir, "2202612110030", "shared.pdf");
        const std::string report =
            std::to_string(static_cast<int>(move.result)) + "|" + move.message;
        const ssize_t written = write(channel[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 3);
    }
    close(channel[1]);
    std::string report;
    char buffer[512];
    // Reads until end of file, which comes once the child's write end is closed by its exit.
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The child must have ended normally with 0 before its report can be trusted.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    // SourceKept and a message naming the full source path: the copy is in place but the
    // plain-named file could not be deleted.
    EXPECT_EQ(report, std::to_string(static_cast<int>(digital::FileMove::Result::SourceKept)) +
                          "|Can`t delete, " + dir +
                          "shared.pdf\rcos that file used by another user\rso, please delete "
                          "it manualy to make digital directory clean.");
    EXPECT_EQ(readFile(dir + "shared.pdf"), "pdf body");
    EXPECT_EQ(readFile(dir + "2202612110030_shared.pdf"), "pdf body");
    // The copy was completed under its final name, with no ".part" file left beside it.
    EXPECT_FALSE(fs::exists(dir + "2202612110030_shared.pdf.part"));
}

}  // namespace
