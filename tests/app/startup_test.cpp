/*
 * Tests for start-up: app::startUp fills a core::Environment and opens the three databases of a
 * DataModule from an installation directory, returning messages and whether it stopped early. Each
 * case builds a fresh TempInstallation, changes it, then starts up. The cases cover a complete
 * installation, a library without search indexes, the VB start-page setting, missing or unreadable
 * files, a folder that cannot be made and an empty library file. The path helpers and the layout
 * arithmetic of app/layout_rules.h are checked here too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/layout_rules.h"
#include "app/startup.h"
#include "core/paths.h"
#include "store/engine_access.h"
#include "store/key_values.h"
#include "store/text_index.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

// Writes one setting into the workstation file through its own connection. The ASSERT fails the
// calling test if writeVariable reports failure.
void setSetting(const std::string& workstation, const char* name, const std::string& value) {
    store::Connection c("w");
    c.setFileName(workstation);
    c.open();
    store::Table t(c, "SISTEM");
    ASSERT_TRUE(store::writeVariable(t, store::kSettingsLayout, name, value));
}

TEST(DatabaseDirectory, LastElevenCharactersAreCut) {
    // The path is trimmed, then its last eleven characters are dropped: '/data/TOVIRAK.ABS' has
    // 17, leaving the first 6, '/data/'. For '/data/LIB.ABS' the same arithmetic gives 13 minus
    // 11, leaving '/d'.
    EXPECT_EQ(core::databaseDirectoryOf("/data/TOVIRAK.ABS"), "/data/");
    EXPECT_EQ(core::databaseDirectoryOf("  /data/TOVIRAK.ABS "), "/data/");
    // '/SETSRV.ABS' is appended even to a directory ending in a slash, giving a doubled slash.
    EXPECT_EQ(core::userDatabasePath("/data/"), "/data//SETSRV.ABS");
    // Another name length gives a wrong directory, as it always has.
    EXPECT_EQ(core::databaseDirectoryOf("/data/LIB.ABS"), "/d");
    // An empty path gives an empty directory.
    EXPECT_EQ(core::databaseDirectoryOf(""), "");
}

// A fresh start leaves the user a guest at level 9, with language INA and version 2.02, opens all
// three databases and makes every working folder.
TEST(Startup, DeliveredInstallationOpensEverything) {
    testing_support::TempInstallation inst;
    core::Environment env;
    store::DataModule data;
    auto out = app::startUp(env, data, inst.dir());
    EXPECT_TRUE(out.messages.empty());
    EXPECT_FALSE(out.stoppedEarly);
    EXPECT_TRUE(env.libraryFileFound);
    EXPECT_EQ(env.libraryPath, inst.library());
    EXPECT_EQ(env.databaseDirectory, inst.dir() + "/");
    EXPECT_EQ(env.language, "INA");
    EXPECT_EQ(env.version, "2.02");
    EXPECT_TRUE(env.user.isGuest());
    EXPECT_EQ(env.user.level, 9);
    EXPECT_TRUE(data.dbSETCLT.isOpen() && data.dbSETSRV.isOpen() && data.dbTOVIRAK.isOpen());
    EXPECT_TRUE(data.table("tbSISTEM").isOpen());
    EXPECT_TRUE(data.table("tbUSER").isOpen());
    for (const char* folder : app::kWorkingFolders) EXPECT_TRUE(fs::is_directory(inst.path(folder))) << folder;
    // No online page, because the delivered VB setting is not 'Y'.
    EXPECT_FALSE(env.showsOnlinePage());
}

// A library file made before the search indexes gets them at start-up, with
// the progress reported; one whose build fails (a table in the way here)
// still starts, with a note, and its searches scan.
TEST(Startup, OlderLibraryGetsItsSearchIndexes) {
    // Both runs first drop every text index table and its three triggers. The failing run also
    // creates a table named eDIGITAL_text_data so that the build collides with it.
    for (bool builds : {true, false}) {
        SCOPED_TRACE(builds ? "builds" : "build fails");
        testing_support::TempInstallation inst;
        {
            store::Connection c("old");
            c.setFileName(inst.library());
            c.open();
            for (const auto& index : store::textIndexes()) {
                for (const char* trigger : {"_insert", "_delete", "_update"})
                    store::execute(c, "DROP TRIGGER \"" + index.name + trigger + "\"");
                store::execute(c, "DROP TABLE \"" + index.name + "\"");
            }
            if (!builds) store::execute(c, "CREATE TABLE \"eDIGITAL_text_data\" (x)");
        }
        core::Environment env;
        store::DataModule data;
        long long reports = 0;
        // The callback is set before startUp so that each progress report can be counted.
        data.searchIndexProgress = [&](long long, long long) { ++reports; };
        auto out = app::startUp(env, data, inst.dir());
        EXPECT_TRUE(data.dbTOVIRAK.isOpen());
        for (const auto& index : store::textIndexes())
            EXPECT_EQ(store::hasTextIndex(data.dbTOVIRAK, index), builds) << index.name;
        if (builds) {
            EXPECT_TRUE(out.messages.empty());
            EXPECT_GT(reports, 0);
        } else {
            ASSERT_EQ(out.messages.size(), 1u);
            // rfind from position 0 checks that the message starts with this text.
            EXPECT_EQ(out.messages[0].text.rfind("The search index of the library could not be built", 0), 0u);
        }
    }
}

TEST(Startup, StartPageOnlyForCapitalY) {
    // Only an exact 'Y' in VB turns on the start page; 'y' and an empty value do not.
    for (auto [value, online] : {std::pair{"Y", true}, std::pair{"y", false}, std::pair{"", false}}) {
        testing_support::TempInstallation inst;
        setSetting(inst.workstation(), "VB", value);
        core::Environment env;
        store::DataModule data;
        app::startUp(env, data, inst.dir());
        EXPECT_EQ(env.showsOnlinePage(), online) << value;
    }
}

// With SYSDBF pointing to a missing library file, startUp stops without a message, leaves the user
// and library databases closed and sets up no user, not even the guest.
TEST(Startup, MissingLibraryFileStopsBeforeTheUserDatabase) {
    testing_support::TempInstallation inst;
    setSetting(inst.workstation(), "SYSDBF", inst.path("elsewhere/TOVIRAK.ABS"));
    core::Environment env;
    store::DataModule data;
    auto out = app::startUp(env, data, inst.dir());
    EXPECT_TRUE(out.stoppedEarly);
    EXPECT_TRUE(out.messages.empty());
    EXPECT_FALSE(env.libraryFileFound);
    EXPECT_FALSE(data.dbSETSRV.isOpen());
    EXPECT_FALSE(data.dbTOVIRAK.isOpen());
    EXPECT_EQ(env.user.name, "");  // no user is set up
}

// Overwriting SETCLT.ABS with text gives one error naming the file and stops start-up.
TEST(Startup, UnreadableWorkstationDatabaseIsReportedAndStops) {
    testing_support::TempInstallation inst;
    { std::ofstream(inst.workstation(), std::ios::trunc) << "this is not a database at all, just text"; }
    core::Environment env;
    store::DataModule data;
    auto out = app::startUp(env, data, inst.dir());
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0].kind, app::Message::Kind::Error);
    EXPECT_NE(out.messages[0].text.find("SETCLT.ABS"), std::string::npos);
    EXPECT_TRUE(out.stoppedEarly);
    EXPECT_FALSE(env.libraryFileFound);  // the settings window opens at the first paint
}

// Without SETSRV.ABS the error names that file. Start-up does not count as stopped early, since
// the library file was found, but the library database stays closed.
TEST(Startup, UnreadableUserDatabaseIsReportedWithoutSettingsWindow) {
    testing_support::TempInstallation inst;
    fs::remove(inst.users());
    core::Environment env;
    store::DataModule data;
    auto out = app::startUp(env, data, inst.dir());
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_NE(out.messages[0].text.find("SETSRV.ABS"), std::string::npos);
    EXPECT_TRUE(env.libraryFileFound);
    EXPECT_FALSE(out.stoppedEarly);
    EXPECT_FALSE(data.dbTOVIRAK.isOpen());
}

// A file where the imgbook folder belongs makes that folder fail, while existing folder contents
// stay. Two messages follow, and the remaining folders and the library database are still set up.
TEST(Startup, ExistingFoldersStayAndAFailedFolderIsReported) {
    testing_support::TempInstallation inst;
    { std::ofstream(inst.path("imgbcbook/keep.bmp")) << "x"; }
    fs::remove_all(inst.path("imgbook"));
    { std::ofstream(inst.path("imgbook")) << "a file where the folder belongs"; }
    core::Environment env;
    store::DataModule data;
    auto out = app::startUp(env, data, inst.dir());
    EXPECT_TRUE(fs::exists(inst.path("imgbcbook/keep.bmp")));
    EXPECT_TRUE(out.folderCreationFailed);
    ASSERT_EQ(out.messages.size(), 2u);
    EXPECT_EQ(out.messages[0].text, "Directory creation failed, make sure directory attribute is ReadWrite. error 17");
    EXPECT_EQ(out.messages[1].text, "TOVIRAK may not work properly\rFixed this problem immidiately.");
    // Start-up goes on with the next folders and the library database.
    EXPECT_TRUE(fs::is_directory(inst.path("imgbcmember")));
    EXPECT_TRUE(data.dbTOVIRAK.isOpen());
}

TEST(LayoutRules, ShelfCoversFollowTheWidth) {
    std::array<app::Box, 10> covers;
    for (int i = 0; i < 10; ++i) covers[static_cast<std::size_t>(i)] = {0, i < 5 ? 10 : 200, 50, 170};
    // Only left and width are worked out. Tops and heights come from the input, so the second row
    // keeps top 200 and every cover keeps height 170.
    auto out = app::shelfCovers(600, covers);
    // W=600: width 100, gap 16; lefts 16, 132, 248, 364, 480.
    const int lefts[] = {16, 132, 248, 364, 480};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out[static_cast<std::size_t>(i)].left, lefts[i]);
        EXPECT_EQ(out[static_cast<std::size_t>(i + 5)].left, lefts[i]);
        EXPECT_EQ(out[static_cast<std::size_t>(i)].width, 100);
        EXPECT_EQ(out[static_cast<std::size_t>(i + 5)].top, 200);
        EXPECT_EQ(out[static_cast<std::size_t>(i)].height, 170);
    }
    // A width five pixels larger still puts the second cover at left 132.
    EXPECT_EQ(app::shelfCovers(605, covers)[1].left, 16 + 100 + 16);
}

TEST(LayoutRules, CentringAndSettingsBoxes) {
    // A 320 by 111 box is centred in 1001 by 701 with integer halves: left = 1001/2 - 320/2 = 500
    // - 160, and top = 701/2 - 111/2 = 350 - 55.
    auto b = app::centred(1001, 701, 320, 111);
    EXPECT_EQ(b.left, 500 - 160);
    EXPECT_EQ(b.top, 350 - 55);
    EXPECT_EQ(app::settingsBoxWidth(801), 386);
}

}  // namespace

namespace {

// An empty library file is no library database: refused at start-up by name.
TEST(Startup, EmptyLibraryFileIsRefusedNamingIt) {
    // An empty library file gives one error naming both its path and 'file is not a database'.
    // startUp writes nothing into the file, so it stays at zero bytes.
    testing_support::TempInstallation inst;
    fs::resize_file(inst.library(), 0);
    core::Environment env;
    store::DataModule data;
    auto out = app::startUp(env, data, inst.dir());
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0].kind, app::Message::Kind::Error);
    EXPECT_NE(out.messages[0].text.find(inst.library()), std::string::npos) << out.messages[0].text;
    EXPECT_NE(out.messages[0].text.find("file is not a database"), std::string::npos)
        << out.messages[0].text;
    EXPECT_FALSE(data.dbTOVIRAK.isOpen());
    EXPECT_EQ(fs::file_size(inst.library()), 0u);  // nothing written into it
}

}  // namespace
