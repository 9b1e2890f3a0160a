/*
 * Tests for the administration actions, each run against a temporary installation that
 * app::startUp opens: saving the workstation directory settings and the label option, changing
 * one's own account, emptying the library tables, folder cleanup, compacting, switching the help
 * language and what a fresh installation delivers. The fixture keeps the workstation, user and
 * library databases open through one DataModule and Environment. Actions that write settings are
 * checked by rereading the tbSISTEM table through store::readVariable. The tests in the second
 * anonymous namespace build their own installation and do not use the fixture.
 */
#include "app/administration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/access.h"
#include "app/installation.h"
#include "app/startup.h"
#include "core/error.h"
#include "core/help_files.h"
#include "core/password.h"
#include "store/key_values.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own installation directory and the Environment and DataModule that startUp
// fills. SetUp asserts that startUp reported no message, so no test runs on a half-opened
// installation.
class AdministrationTest : public ::testing::Test {
protected:
    testing_support::TempInstallation inst{true};
    core::Environment env;
    store::DataModule data;
    void SetUp() override { ASSERT_TRUE(app::startUp(env, data, inst.dir()).messages.empty()); }
    std::string setting(const char* name) {
        return store::readVariable(data.table("tbSISTEM"), store::kSettingsLayout, name).value_or("<none>");
    }
};

// Each blank case is refused before anything is written: VB and SYSDBF keep the values the
// installation delivered, even though true was passed for the start-page option.
TEST_F(AdministrationTest, SaveDirectoryRefusesBlankInputAndWritesNothing) {
    struct Case {
        const char* dir;
        const char* location;
        const char* message;
    };
    // Whitespace-only input counts as blank. The directory is checked first, so the first case,
    // where both inputs are blank, reports only the directory.
    for (const Case& c : {Case{"", "", "Blank SystemDirectory\rCan Not changed"},
                          Case{"  ", "/x/TOVIRAK.ABS", "Blank SystemDirectory\rCan Not changed"},
                          Case{"/x", " ", "Blank DatabaseLocation\rCan Not changed"}}) {
        auto out = app::saveDirectory(env, data, c.dir, c.location, true);
        ASSERT_TRUE(out.refusal);
        EXPECT_EQ(*out.refusal, c.message);
        EXPECT_EQ(setting("VB"), "");
        EXPECT_EQ(setting("SYSDBF"), inst.library());
    }
}

// Blanks around both inputs are trimmed before storing: ' <dir> ' becomes SYSDIR '<dir>', and the
// location loses its trailing space. The Environment is updated as well as the table, so the
// running program sees the new values.
TEST_F(AdministrationTest, SaveDirectoryWritesAndRereadsTheWorkstationSettings) {
    auto out = app::saveDirectory(env, data, " " + inst.dir() + " ", inst.dir() + "/TOVIRAK.ABS ", true);
    EXPECT_TRUE(out.closeWindow);
    EXPECT_FALSE(out.reopenError);
    EXPECT_EQ(setting("VB"), "Y");
    EXPECT_EQ(env.startPage, "Y");
    EXPECT_EQ(setting("SYSDIR"), inst.dir());
    EXPECT_EQ(env.libraryPath, inst.dir() + "/TOVIRAK.ABS");
    // Without ticking the box the start-page option is cleared.
    app::saveDirectory(env, data, inst.dir(), inst.library(), false);
    EXPECT_EQ(setting("VB"), "");
    EXPECT_EQ(env.startPage, "");
}

// Pointing the directory at a folder with no SETCLT.ABS makes the reopen fail. The error names the
// missing file, the window stays open and dbSETCLT is left closed.
TEST_F(AdministrationTest, SaveDirectoryToAFolderWithoutWorkstationDatabase) {
    testing_support::TempDir empty;
    auto out = app::saveDirectory(env, data, empty.dir(), inst.library(), false);
    ASSERT_TRUE(out.reopenError);
    EXPECT_NE(out.reopenError->find("SETCLT.ABS"), std::string::npos);
    EXPECT_FALSE(out.closeWindow);
    EXPECT_FALSE(data.dbSETCLT.isOpen());
}

// saveLabelOption updates the existing CBBOOK row. Once that row is gone it returns false without
// inserting one, as the unchanged record count shows, and labelOptionTicked then reads false.
TEST_F(AdministrationTest, LabelOptionIsWrittenOnlyWhenItsRowExists) {
    EXPECT_TRUE(app::saveLabelOption(data, true));
    EXPECT_TRUE(app::labelOptionTicked(data));
    store::Table& sistem = data.table("tbSISTEM");
    ASSERT_TRUE(sistem.findKey({"CBBOOK"}));
    // remove deletes the row that findKey just positioned on.
    sistem.remove();
    const auto rows = sistem.recordCount();
    EXPECT_FALSE(app::saveLabelOption(data, true));
    EXPECT_EQ(sistem.recordCount(), rows);
    EXPECT_FALSE(app::labelOptionTicked(data));
}

// saveOwnAccount takes the current name and password, the new name and password, and the level as
// text. A new pair that belongs to another account is refused and leaves the panels shown.
TEST_F(AdministrationTest, OwnAccountChange) {
    store::Table& users = data.table("tbUSER");
    // Another account's name and password are refused.
    auto taken = app::saveOwnAccount(users, "Librarian", "librarian", "Admin", "admin", "2");
    EXPECT_EQ(taken.message, "UserName and Password, not available.\rTry another Name or Password");
    EXPECT_FALSE(taken.hidePanels);
    // Blanks typed around the new name and password are not stored: login
    // trims what is typed and could never match them.
    auto done = app::saveOwnAccount(users, " Librarian", "librarian ", " Sari ", " new-pass ", "2");
    EXPECT_TRUE(done.message.empty());
    EXPECT_TRUE(done.hidePanels);
    // Only a hash of the trimmed password is stored.
    users.setIndexName("iUsername");
    ASSERT_TRUE(users.findKey({"Sari"}));
    EXPECT_TRUE(core::isPasswordHash(users.asString("USERPSWD")));
    ASSERT_TRUE(app::findAccount(users, "Sari", "new-pass"));
    EXPECT_EQ(users.asInteger("USERLEVEL"), 2);
    // A second change in the same run still looks for the old account.
    auto again = app::saveOwnAccount(users, "Librarian", "librarian", "Sari2", "x", "2");
    EXPECT_EQ(again.message, "UserName and Password, not found.");
    // A level that is not a number throws core::Error, and the check after it shows the account
    // keeps its name and password.
    EXPECT_THROW(app::saveOwnAccount(users, "Sari", "new-pass", "Sari", "y", "two"), core::Error);
    EXPECT_TRUE(app::findAccount(users, "Sari", "new-pass"));
    // The maintenance account's name is no account's to take.
    for (const char* reserved : {"TovirakMaintainer", " tovirakMAINTAINER "}) {
        // The reserved name is matched ignoring case and surrounding blanks, as the second
        // spelling shows.
        auto refused = app::saveOwnAccount(users, "Sari", "new-pass", reserved, "x", "2");
        EXPECT_EQ(refused.message, app::kReservedAccountName);
        EXPECT_TRUE(app::findAccount(users, "Sari", "new-pass"));
    }
}

// A second Connection opens the books table straight from the library file and holds it.
// emptyAllData reports the one table it could not empty, by its object name tbBUKU, and goes on to
// empty the others.
TEST_F(AdministrationTest, EmptyingFailsWhileAnotherWorkstationHoldsTheTable) {
    store::Connection other("other");
    other.setFileName(inst.library());
    other.open();
    store::Table books(other, "tBUKU");
    books.open();
    auto failures = app::emptyAllData(data);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "Error u can`t empty [tbBUKU] table or any user use the table....");
    // The holding connection still sees all 300 book rows of the installation.
    EXPECT_EQ(books.recordCount(), 300);
    EXPECT_EQ(data.table("tbANGGOTA").recordCount(), 0);
    EXPECT_EQ(data.table("tbKARTU").recordCount(), 0);
    // tbDDC is not among the tables emptyAllData empties.
    EXPECT_GT(data.openTable("tbDDC", "iDDC").recordCount(), 0);  // classification is kept
    // Every table in the emptyAllTables list is open again afterwards, the failed one included, so
    // the program can keep using them.
    for (const auto& e : app::emptyAllTables()) EXPECT_TRUE(data.table(e.tableObject).isOpen()) << e.tableObject;
    books.close();
    // Once the other connection closes its table, emptying tbBUKU alone succeeds.
    EXPECT_TRUE(app::emptyTableObject(data, "tbBUKU"));
    EXPECT_EQ(data.table("tbBUKU").recordCount(), 0);
}

TEST_F(AdministrationTest, FolderCleanupAndPlaceholders) {
    // The database directory ends in '/', so folder names are appended directly.
    const std::string dir = env.databaseDirectory;
    { std::ofstream(dir + "imgbcbook/1201.bmp") << "x"; }
    { std::ofstream(dir + "imgbook/note.txt") << "x"; }
    { std::ofstream(dir + "digital/file.pdf") << "x"; }
    // deleteBitmaps removes the bitmaps in the image folders, the NoPhoto placeholder included,
    // but leaves other files such as note.txt. restorePlaceholderPhoto writes the member photo and
    // barcode placeholders back.
    app::deleteBitmaps(dir);
    EXPECT_FALSE(fs::exists(dir + "imgbcbook/1201.bmp"));
    EXPECT_FALSE(fs::exists(dir + "imgmember/NoPhoto.bmp"));
    EXPECT_TRUE(fs::exists(dir + "imgbook/note.txt"));
    app::restorePlaceholderPhoto(dir);
    EXPECT_TRUE(fs::exists(dir + "imgmember/NoPhoto.bmp"));
    EXPECT_TRUE(fs::exists(dir + "imgbcmember/NoBarcode.bmp"));
    EXPECT_EQ(app::digitalFilesQuestion("/lib/"),
              "Are you sure, all data in this directory will be remove:\r/lib/digital/*.*\ris allowed to delete "
              "all file and Process anyway?");
    // deleteDigitalFiles empties the digital folder but keeps the folder itself.
    app::deleteDigitalFiles(dir);
    EXPECT_FALSE(fs::exists(dir + "digital/file.pdf"));
    EXPECT_TRUE(fs::is_directory(dir + "digital"));
}

TEST_F(AdministrationTest, CompactingLeavesTheLibraryReadable) {
    // compactLibrary leaves dbTOVIRAK closed, so ensureLibraryConnected must come before the next
    // table use. All 300 books are still there afterwards.
    app::compactLibrary(data);
    EXPECT_FALSE(data.dbTOVIRAK.isOpen());
    data.ensureLibraryConnected();
    EXPECT_EQ(data.openTable("tbBUKU", "iKodeBuku").recordCount(), 300);
}

// Choosing Indonesian copies that language's files into place, so topic 160 of HELPTOV.HLP has the
// Indonesian title. In a folder without help files nothing is copied and no HELP.DOC appears, yet
// the message for the chosen language is still returned.
TEST(HelpFiles, LanguageSwitchCopiesOnlyExistingFiles) {
    testing_support::TempInstallation inst;
    auto msg = core::switchHelpLanguage(inst.dir(), core::HelpLanguage::Indonesian);
    EXPECT_EQ(msg, "HELP Language is in BAHASA INDONESIA\rChoose specific window to get specific help, by pressing F1 button.");
    EXPECT_EQ(core::readHelpTopic(inst.path("HELPTOV.HLP"), 160).title, "Transaksi");
    testing_support::TempDir empty;
    msg = core::switchHelpLanguage(empty.dir(), core::HelpLanguage::English);
    EXPECT_EQ(msg, "HELP Language is in ENGLISH\rChoose specific window to get specific help, by pressing F1 button.");
    EXPECT_FALSE(fs::exists(empty.path("HELP.DOC")));
}

TEST(HelpFiles, EveryWindowTopicIsDelivered) {
    testing_support::TempInstallation inst;
    // Every listed topic must be present in both language files. Topic 999 shows that
    // readHelpTopic reports a missing topic through found.
    for (const char* file : {"HELPTOV_EN.HLP", "HELPTOV_ID.HLP"})
        for (int topic : {90, 100, 140, 150, 160, 180, 190, 200, 220, 230, 250, 280})
            EXPECT_TRUE(core::readHelpTopic(inst.path(file), topic).found) << file << " " << topic;
    EXPECT_FALSE(core::readHelpTopic(inst.path("HELPTOV.HLP"), 999).found);
}

}  // namespace

namespace {

// A fresh installation carries the templates under dot, the report pieces under laporan/htm, the
// help files and the placeholder pictures, and has doc and digital folders. Creating a second
// installation in the same directory throws core::Error.
TEST(Installation, ShipsTemplatesHelpAndPicturesAndRefusesASecondTime) {
    testing_support::TempInstallation inst;
    for (const char* file : {"dot/LabelBukuPlusBarcode.dot", "dot/membercardBolakBalikLandscape.dot",
                             "dot/membercardBolakBalikPortrait.dot", "dot/stockopname.dot", "laporan/htm/header.txt",
                             "laporan/htm/isi.txt", "laporan/htm/footer.txt", "HELP.DOC", "HELPTOV.HLP",
                             "NoPhoto.bmp", "imgmember/NoPhoto.bmp", "imgbcmember/NoBarcode.bmp"})
        EXPECT_TRUE(fs::is_regular_file(inst.path(file))) << file;
    for (const char* folder : {"doc", "digital"}) EXPECT_TRUE(fs::is_directory(inst.path(folder))) << folder;
    EXPECT_THROW(app::createInstallation(inst.dir(), {}), core::Error);
}

// These rows must exist from the start because the program only updates them (saveLabelOption
// above adds no missing row): settings in tbSISTEM, counters in tbUMUM read with kCountersLayout,
// the classification tables and a single user account.
TEST(Installation, DeliversTheRowsTheProgramOnlyUpdates) {
    testing_support::TempInstallation inst;
    core::Environment env;
    store::DataModule data;
    app::startUp(env, data, inst.dir());
    store::Table& sistem = data.table("tbSISTEM");
    for (const char* name : {"SYSDBF", "SYSDIR", "LANG", "VB", "CBBOOK"})
        EXPECT_TRUE(store::readVariable(sistem, store::kSettingsLayout, name)) << name;
    // LANG is delivered as INA, which startUp puts into env.language.
    EXPECT_EQ(store::readVariable(sistem, store::kSettingsLayout, "LANG"), "INA");
    // The desk-slip settings, with their defaults.
    for (const auto& [name, value] : {std::pair{"LIBNAME", "Library"}, std::pair{"SLIPPAPER", "80MM"},
                                      std::pair{"SLIPPRINTER", ""}, std::pair{"SLIPPREVIEW", ""},
                                      std::pair{"SLIPOFF", ""}})
        EXPECT_EQ(store::readVariable(sistem, store::kSettingsLayout, name), value) << name;
    store::Table& umum = data.openTable("tbUMUM", "iKasus");
    EXPECT_EQ(store::readVariable(umum, store::kCountersLayout, "LastRec"), "1201205140001");
    EXPECT_EQ(store::readVariable(umum, store::kCountersLayout, "LastRecDig"), "2201205140001");
    // The installation ships 10 UDC rows and 100 DDC rows.
    EXPECT_EQ(data.openTable("tbUDC", "iUDC").recordCount(), 10);
    EXPECT_EQ(data.openTable("tbDDC", "iDDC").recordCount(), 100);
    EXPECT_GT(data.openTable("tbBAHASA", "iBAHASA").recordCount(), 5);
    EXPECT_EQ(data.table("tbUSER").recordCount(), 1);
}

}  // namespace
