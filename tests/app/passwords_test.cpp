// Stored passwords: hashes only, from the installation on; older rows and
// older files upgraded; database files kept from the world.

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/access.h"
#include "app/installation.h"
#include "app/startup.h"
#include "core/error.h"
#include "core/password.h"
#include "store/data_module.h"
#include "store/engine_access.h"
#include "store/key_values.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

// Reads a whole file as raw bytes, in binary mode so nothing is translated. Used to search
// database files for a password in plain text.
std::string fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Minimal cost keeps hashing fast in tests. Two hashes of the same password differ, yet both match
// it, so comparison must go through passwordMatches and never through string equality.
TEST(PasswordHash, RoundTripAndPlainRows) {
    const std::string a = core::hashPassword("Rahasia 123", core::HashCost::Minimal);
    const std::string b = core::hashPassword("Rahasia 123", core::HashCost::Minimal);
    EXPECT_TRUE(core::isPasswordHash(a));
    EXPECT_NE(a, b);  // salted
    EXPECT_TRUE(core::passwordMatches(a, "Rahasia 123"));
    EXPECT_TRUE(core::passwordMatches(b, "Rahasia 123"));
    EXPECT_FALSE(core::passwordMatches(a, "rahasia 123"));
    EXPECT_FALSE(core::passwordMatches(a, ""));
    // The cost the program stores with.
    const std::string slow = core::hashPassword("x");
    EXPECT_TRUE(core::passwordMatches(slow, "x"));
    EXPECT_LT(slow.size(), 128u);  // fits USERPSWD
    // A row from before hashing compares exactly; a damaged hash never matches.
    EXPECT_TRUE(core::passwordMatches("admin", "admin"));
    EXPECT_FALSE(core::passwordMatches("admin", "Admin"));
    EXPECT_FALSE(core::passwordMatches(a.substr(0, a.size() - 4), "Rahasia 123"));
    // Typing the stored hash as a password does not match, so a hashed row is never compared as
    // plain text.
    EXPECT_FALSE(core::passwordMatches(a, a));
}

// The cost written inside a stored hash: "m=<KiB>,t=<passes>", or what the
// text holds instead.
std::string costOf(const std::string& hash) {
    // Only an argon2id string with fields in this order yields a cost. For
    // '$argon2id$v=19$m=4096,t=5,p=1$...' it returns 'm=4096,t=5'. Anything else returns a text
    // naming the input, so a failed expectation shows what was stored.
    std::smatch m;
    if (!std::regex_search(hash, m, std::regex(R"(^\$argon2id\$v=\d+\$m=(\d+),t=(\d+),p=\d+\$)")))
        return "<no cost in " + hash + ">";
    return "m=" + m[1].str() + ",t=" + m[2].str();
}

// libsodium gives memory limits in bytes, while the hash string records KiB, hence the division by
// 1024.
const std::string kInteractiveCost = "m=" + std::to_string(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024) +
                                     ",t=" + std::to_string(crypto_pwhash_OPSLIMIT_INTERACTIVE);
const std::string kMinimalCost =
    "m=" + std::to_string(crypto_pwhash_MEMLIMIT_MIN / 1024) + ",t=" + std::to_string(crypto_pwhash_OPSLIMIT_MIN);

TEST(PasswordHash, OnlyATestAskingForItGetsTheMinimalCost) {
    // If the two costs were equal, the checks below could not tell them apart.
    ASSERT_NE(kInteractiveCost, kMinimalCost);
    EXPECT_EQ(costOf(core::hashPassword("Rahasia 123")), kInteractiveCost);
    EXPECT_EQ(costOf(core::hashPassword("Rahasia 123", core::HashCost::Interactive)), kInteractiveCost);
    EXPECT_EQ(costOf(core::hashPassword("Rahasia 123", core::HashCost::Minimal)), kMinimalCost);
    // An installation made without naming a cost is a real one.
    EXPECT_EQ(app::InstallationOptions{}.hashCost, core::HashCost::Interactive);
}

TEST(PasswordHash, RandomPasswordsDiffer) {
    const std::string p = core::randomPassword();
    // Sixteen characters from an alphabet without the easily confused 0, O, 1, l and I. The
    // inequality of two calls is only a basic check of randomness.
    EXPECT_EQ(p.size(), 16u);
    EXPECT_NE(p, core::randomPassword());
    EXPECT_EQ(p.find_first_of("0O1lI"), std::string::npos);
}

// Each test makes an installation under dir/lib. The helpers open the user and workstation files
// through their own connections, outside any DataModule.
class NewInstallation : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    // Finds the Admin row through the iUsername index and returns USERPSWD exactly as the file
    // holds it.
    std::string storedAdminPassword() {
        store::Connection c("dbSETSRV");
        c.setFileName(dir.path("lib/SETSRV.ABS"));
        c.open();
        store::Table user(c, "USER");
        user.setIndexName("iUsername");
        user.open();
        EXPECT_TRUE(user.findKey({"Admin"}));
        return user.asString("USERPSWD");
    }
    std::string storedMaintenanceHash() {
        store::Connection c("dbSETCLT");
        c.setFileName(dir.path("lib/SETCLT.ABS"));
        c.open();
        store::Table sistem(c, "SISTEM");
        return store::readVariable(sistem, store::kSettingsLayout, app::kMaintenanceVariable)
            .value_or("<none>");
    }
};

TEST_F(NewInstallation, RandomPasswordsAreReturnedOnceAndStoredAsHashes) {
    app::InstallationOptions options;
    options.hashCost = core::HashCost::Minimal;
    // The generated passwords are given in clear only in the result. The maintenance password is
    // at least 20 characters, the admin one exactly 16.
    const auto made = app::createInstallation(dir.path("lib"), options);
    EXPECT_EQ(made.admin.size(), 16u);
    EXPECT_GE(made.maintenance.size(), 20u);
    const std::string admin = storedAdminPassword();
    EXPECT_TRUE(core::isPasswordHash(admin));
    EXPECT_TRUE(core::passwordMatches(admin, made.admin));
    EXPECT_FALSE(core::passwordMatches(admin, "admin"));  // not the published one
    const std::string maintenance = storedMaintenanceHash();
    EXPECT_TRUE(core::passwordMatches(maintenance, made.maintenance));
    // Scanning the raw bytes shows neither password is stored in clear anywhere in either file,
    // not only in USERPSWD.
    for (const char* file : {"SETSRV.ABS", "SETCLT.ABS"}) {
        const std::string bytes = fileBytes(dir.path(std::string("lib/") + file));
        EXPECT_EQ(bytes.find(made.admin), std::string::npos) << file;
        EXPECT_EQ(bytes.find(made.maintenance), std::string::npos) << file;
    }
}

// Every password a real installation stores, and one changed later, carries
// the interactive cost.
TEST_F(NewInstallation, RealInstallationHashesWithTheInteractiveCost) {
    const auto made = app::createInstallation(dir.path("lib"), app::InstallationOptions{});
    EXPECT_EQ(costOf(storedAdminPassword()), kInteractiveCost);
    EXPECT_EQ(costOf(storedMaintenanceHash()), kInteractiveCost);

    store::Connection c("dbSETSRV");
    c.setFileName(dir.path("lib/SETSRV.ABS"));
    c.open();
    store::Table users(c, "USER", "tbUSER");
    core::CurrentUser user;
    // Logging in first proves the returned admin password works. The change then runs through
    // setAccountPassword between edit and post and must keep the interactive cost.
    ASSERT_TRUE(app::attemptLogin(users, user, "Admin", made.admin).success);
    ASSERT_TRUE(users.findKey({"Admin"}));
    users.edit();
    app::setAccountPassword(users, "Ganti-2026");
    users.post();
    ASSERT_TRUE(users.findKey({"Admin"}));
    EXPECT_TRUE(core::passwordMatches(users.asString("USERPSWD"), "Ganti-2026"));
    EXPECT_EQ(costOf(users.asString("USERPSWD")), kInteractiveCost);
}

TEST_F(NewInstallation, GivenPasswordsAndTheDemoDefault) {
    app::InstallationOptions options;
    options.hashCost = core::HashCost::Minimal;
    options.adminPassword = " Perpus-2026 ";  // kept trimmed, as the login trims
    options.maintenancePassword = "Kunci-Perawatan";
    const auto made = app::createInstallation(dir.path("lib"), options);
    // The result reports the trimmed password, the one the login will accept.
    EXPECT_EQ(made.admin, "Perpus-2026");
    EXPECT_TRUE(core::passwordMatches(storedAdminPassword(), "Perpus-2026"));
    EXPECT_TRUE(core::passwordMatches(storedMaintenanceHash(), "Kunci-Perawatan"));

    testing_support::TempDir demoDir;
    app::InstallationOptions demo;
    demo.demo = true;
    // A demo installation keeps the published passwords for its three accounts, but the loop over
    // every tbUSER row checks they are stored only as hashes.
    demo.hashCost = core::HashCost::Minimal;
    EXPECT_EQ(app::createInstallation(demoDir.path("demo"), demo).admin, "admin");
    core::Environment env;
    store::DataModule data;
    ASSERT_TRUE(app::startUp(env, data, demoDir.path("demo")).messages.empty());
    core::CurrentUser user;
    // Each demo account logs in with its name in lower case and gets level 1, 2 or 3.
    for (auto [name, password, level] :
         {std::tuple{"Admin", "admin", 1}, std::tuple{"Librarian", "librarian", 2},
          std::tuple{"Assistant", "assistant", 3}}) {
        ASSERT_TRUE(app::attemptLogin(data.table("tbUSER"), user, name, password).success) << name;
        EXPECT_EQ(user.level, level);
    }
    store::Table& u = data.table("tbUSER");
    for (u.first(); !u.eof(); u.next()) EXPECT_TRUE(core::isPasswordHash(u.asString("USERPSWD")));
}

TEST_F(NewInstallation, DatabaseFilesAreForOwnerAndGroupOnly) {
    // With umask 0 nothing in the process masks file modes, so a 0660 result shows
    // createInstallation sets the modes itself. The old umask is restored before any assertion
    // could end the test.
    const mode_t old = ::umask(0);  // even a permissive umask gives the world nothing
    app::InstallationOptions options;
    options.hashCost = core::HashCost::Minimal;
    app::createInstallation(dir.path("lib"), options);
    ::umask(old);
    for (const char* file : {"SETCLT.ABS", "SETSRV.ABS", "TOVIRAK.ABS"}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.path(std::string("lib/") + file).c_str(), &st), 0) << file;
        // Only the permission bits are compared: read and write for owner and group, nothing for
        // others.
        EXPECT_EQ(st.st_mode & 0777, 0660u) << file;
    }
}

// A user database from before passwords were hashed: plain rows in a field
// of 20 characters.
void makeOldUserDatabase(const std::string& path) {
    // Builds the file with plain SQL: a 20-character USERPSWD, two rows with plain passwords, an
    // iUsername index over name and password together, and an umum table.
    store::Connection::createFile(path);
    store::Connection c("old");
    c.setFileName(path);
    c.open();
    store::execute(c,
        "CREATE TABLE \"USER\" (\"USERNAME\" VARCHAR(20) NOT NULL DEFAULT '', \"USERPSWD\" "
        "VARCHAR(20) NOT "
        "NULL DEFAULT '', \"USERLEVEL\" INTEGER NOT NULL DEFAULT 0, \"USERID\" VARCHAR(20) NOT "
        "NULL DEFAULT '')");
    store::execute(c, "CREATE INDEX \"USER.iUsername\" ON \"USER\" (\"USERNAME\", \"USERPSWD\")");
    store::execute(c,
        "INSERT INTO \"USER\" VALUES ('Admin', 'admin', 1, 'ADMIN-01'), ('Sari', 'Secret', 2, "
        "'LIB-7')");
    store::execute(c,
        "CREATE TABLE \"umum\" (\"KASUS\" VARCHAR(20) NOT NULL DEFAULT '', \"KATA\" VARCHAR(30) "
        "NOT NULL "
        "DEFAULT '')");
}

// startUp widens USERPSWD to 128 characters and keeps both rows. A login upgrades only the account
// that logged in: Sari's plain 'Secret' becomes a hash, while Admin's row stays plain.
TEST(OlderUserDatabase, StartUpWidensThePasswordFieldAndLoginUpgradesTheRow) {
    testing_support::TempInstallation inst;
    fs::remove(inst.users());
    makeOldUserDatabase(inst.users());
    core::Environment env;
    store::DataModule data;
    ASSERT_TRUE(app::startUp(env, data, inst.dir()).messages.empty());
    store::Table& users = data.table("tbUSER");
    for (const auto& f : users.layout().fields)
        if (f.name == "USERPSWD") EXPECT_EQ(f.width, 128);
    EXPECT_EQ(users.recordCount(), 2);
    core::CurrentUser user;
    ASSERT_TRUE(app::attemptLogin(users, user, "Sari", "Secret").success);
    EXPECT_EQ(user.level, 2);
    ASSERT_TRUE(users.findKey({"Sari"}));
    EXPECT_TRUE(core::passwordMatches(users.asString("USERPSWD"), "Secret"));
    EXPECT_TRUE(core::isPasswordHash(users.asString("USERPSWD")));
    ASSERT_TRUE(users.findKey({"Admin"}));
    EXPECT_EQ(users.asString("USERPSWD"), "admin");  // not logged in yet
    // Run again on the widened file: nothing changes.
    data.dbSETSRV.close();
    app::widenPasswordField(inst.users());
    data.dbSETSRV.open();
    ASSERT_TRUE(app::attemptLogin(data.table("tbUSER"), user, "Sari", "Secret").success);
}

// A workstation still holding the narrow layout (started before the file was
// widened) keeps a plain row rather than store a hash cut short.
TEST(OlderUserDatabase, ANarrowFieldKeepsThePlainRow) {
    testing_support::TempDir dir;
    makeOldUserDatabase(dir.path("SETSRV.ABS"));
    store::Connection c("dbSETSRV");
    c.setFileName(dir.path("SETSRV.ABS"));
    c.open();
    store::Table users(c, "USER", "tbUSER");
    core::CurrentUser user;
    // The login still succeeds against the plain row and leaves it plain. setAccountPassword
    // throws on the 20-character field, and cancel discards the open edit.
    ASSERT_TRUE(app::attemptLogin(users, user, "Sari", "Secret").success);
    ASSERT_TRUE(users.findKey({"Sari"}));
    EXPECT_EQ(users.asString("USERPSWD"), "Secret");
    users.edit();
    EXPECT_THROW(app::setAccountPassword(users, "New"), core::Error);
    users.cancel();
}

}  // namespace
