/*
 * Tests the access rules of app/access.h: which user levels each gated command refuses, the text
 * and login-on-demand flag of each gate, and how attemptLogin matches typed names and passwords
 * against the accounts table. Gate tests build users directly and never touch a table. LoginTest
 * opens the users file of a temporary installation and posts one row before each test: Sari, plain
 * password Secret, level 2, identifier LIB-7. The maintenance tests pass the installation's hash
 * as a fifth argument to attemptLogin.
 */
#include "app/access.h"

#include <gtest/gtest.h>

#include "core/password.h"
#include "store/data_module.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

// Sets only name and level, so gate checks can be tried at any level without logging in.
core::CurrentUser userAt(int level, const char* name = "Someone") {
    core::CurrentUser u;
    u.name = name;
    u.level = level;
    return u;
}

// A command is allowed below its first refused level and refused from there up. For example,
// Transaction allows level 3 but refuses 4, while Emptying already refuses level 2. Levels 0 to 5
// and 9 are tried for each.
TEST(Gates, EveryGateAgainstEveryLevel) {
    using C = app::GatedCommand;
    struct Case {
        C command;
        int firstRefusedLevel;
    };
    const Case cases[] = {{C::Settings, 3},    {C::BookEntry, 3},  {C::Members, 3},  {C::DigitalEntry, 3},
                          {C::Withdrawal, 3},  {C::Transaction, 4}, {C::Emptying, 2}, {C::DeleteBookRecord, 3}};
    for (const Case& c : cases)
        for (int level : {0, 1, 2, 3, 4, 5, 9})
            EXPECT_EQ(app::gateAllows(c.command, userAt(level)), level < c.firstRefusedLevel)
                << "command " << static_cast<int>(c.command) << " level " << level;
}

TEST(Gates, TheUnsetUserOfAFailedStartMayNotEmptyTheData) {
    const core::CurrentUser unset;  // empty name, level 0
    EXPECT_TRUE(unset.isUnset());
    // Emptying allows level 0 for a named user, so this refusal rests on the user being unset, not
    // on its level.
    EXPECT_FALSE(app::gateAllows(app::GatedCommand::Emptying, unset));
    // The settings themselves stay reachable, so the library can be located.
    EXPECT_TRUE(app::gateAllows(app::GatedCommand::Settings, unset));
}

TEST(Gates, MessagesAndLoginOnDemand) {
    using C = app::GatedCommand;
    // Messages are compared exactly, including the \r separators inside the Emptying text.
    EXPECT_EQ(app::gateOf(C::BookEntry).message, "Sorry, only for admin/librarian.");
    EXPECT_EQ(app::gateOf(C::Transaction).message, "Sorry, only for admin/librarian/assistant librarian.");
    EXPECT_EQ(app::gateOf(C::Emptying).message,
              "Sorry,... \rYou have no authority to do this procedure.\rOnly for Admin or user level 1");
    EXPECT_TRUE(app::gateOf(C::Settings).loginOnDemand);
    EXPECT_TRUE(app::gateOf(C::Transaction).loginOnDemand);
    EXPECT_FALSE(app::gateOf(C::Emptying).loginOnDemand);
    EXPECT_TRUE(app::gateOf(C::OpenAdmin).message.empty());
}

TEST(Gates, PasswordChangeAndAdminPanel) {
    core::CurrentUser guest;
    guest.becomeGuest();
    EXPECT_FALSE(app::gateAllows(app::GatedCommand::ChangePassword, guest));
    // Level 3 is refused most commands in the gate table, yet it may still change its own
    // password; only the guest is refused.
    EXPECT_TRUE(app::gateAllows(app::GatedCommand::ChangePassword, userAt(3)));
    // Level 0 alone is not enough for the diagnostic panel: it is the
    // maintenance account's.
    EXPECT_FALSE(app::gateAllows(app::GatedCommand::OpenAdmin, userAt(0, "Admin")));
    EXPECT_TRUE(app::gateAllows(app::GatedCommand::OpenAdmin, userAt(0, app::kMaintenanceName)));
}

// The row is posted with a plain password, so the tests can watch the first login rewrite it as a
// hash.
class LoginTest : public ::testing::Test {
protected:
    testing_support::TempInstallation inst;
    store::DataModule data;
    void SetUp() override {
        data.dbSETSRV.setFileName(inst.users());
        data.dbSETSRV.open();
        store::Table& u = data.table("tbUSER");
        u.open();
        u.insert();
        u.setString("USERNAME", "Sari");
        u.setString("USERPSWD", "Secret");
        u.setInteger("USERLEVEL", 2);
        u.setString("USERID", "LIB-7");
        u.post();
    }
};

// Blanks around both the name and the password are trimmed before matching. The panel text shows
// the name in upper case.
TEST_F(LoginTest, TrimmedNameAndPasswordMatchTheStoredAccount) {
    core::CurrentUser user;
    user.becomeGuest();
    auto out = app::attemptLogin(data.table("tbUSER"), user, "  Sari ", " Secret  ");
    ASSERT_TRUE(out.success);
    EXPECT_EQ(user.name, "Sari");
    EXPECT_EQ(user.password, "Secret");
    EXPECT_EQ(user.level, 2);
    EXPECT_EQ(out.levelText, "2");
    EXPECT_EQ(out.identifier, "LIB-7");
    EXPECT_EQ(out.panelText, "Wellcome: SARI");
}

TEST_F(LoginTest, PasswordsCompareWithCase) {
    core::CurrentUser user;
    user.becomeGuest();
    EXPECT_FALSE(app::attemptLogin(data.table("tbUSER"), user, "Sari", "secret").success);
}

// A failed attempt does not keep the earlier login: the user falls back to guest at level 9. The
// failure text carries the trimmed name that was typed.
TEST_F(LoginTest, FailedLoginLogsTheLibrarianOut) {
    core::CurrentUser user;
    app::attemptLogin(data.table("tbUSER"), user, "Sari", "Secret");
    ASSERT_EQ(user.level, 2);
    auto out = app::attemptLogin(data.table("tbUSER"), user, " nobody ", "x");
    EXPECT_FALSE(out.success);
    EXPECT_EQ(out.failure, "NOT-FOUND: nobody");
    EXPECT_TRUE(user.isGuest());
    EXPECT_EQ(user.level, 9);
}

TEST_F(LoginTest, APlainRowIsAcceptedOnceAndRewrittenAsAHash) {
    core::CurrentUser user;
    ASSERT_TRUE(app::attemptLogin(data.table("tbUSER"), user, "Sari", "Secret").success);
    // The session keeps what was typed; the file keeps only the hash.
    EXPECT_EQ(user.password, "Secret");
    store::Table& u = data.table("tbUSER");
    ASSERT_TRUE(u.findKey({"Sari"}));
    const std::string stored = u.asString("USERPSWD");
    EXPECT_TRUE(core::isPasswordHash(stored)) << stored;
    EXPECT_TRUE(core::passwordMatches(stored, "Secret"));
    // The hashed row logs in again; a wrong password still does not.
    EXPECT_TRUE(app::attemptLogin(u, user, "Sari", " Secret ").success);
    EXPECT_FALSE(app::attemptLogin(u, user, "Sari", "Secret2").success);
    EXPECT_EQ(u.recordCount(), 2);
}

// With two rows under one name, the password picks the row: Other gives level 3 and Secret gives
// level 2.
TEST_F(LoginTest, AccountsSharingANameAreTellApartByPassword) {
    store::Table& u = data.table("tbUSER");
    u.insert();
    u.setString("USERNAME", "Sari");
    u.setString("USERPSWD", core::hashPassword("Other", core::HashCost::Minimal));
    u.setInteger("USERLEVEL", 3);
    u.post();
    core::CurrentUser user;
    ASSERT_TRUE(app::attemptLogin(u, user, "Sari", "Other").success);
    EXPECT_EQ(user.level, 3);
    ASSERT_TRUE(app::attemptLogin(u, user, "Sari", "Secret").success);
    EXPECT_EQ(user.level, 2);
    // The name compares with case, as before.
    EXPECT_FALSE(app::attemptLogin(u, user, "sari", "Secret").success);
}

// The maintenance password is trimmed but compared with case. A name that differs from
// kMaintenanceName only in case does not log in.
TEST_F(LoginTest, MaintenanceAccountNeedsTheInstallationsHash) {
    const std::string hash = core::hashPassword("Maint-Key", core::HashCost::Minimal);
    core::CurrentUser user;
    user.becomeGuest();
    auto out =
        app::attemptLogin(data.table("tbUSER"), user, app::kMaintenanceName, " Maint-Key ", hash);
    EXPECT_TRUE(out.success);
    EXPECT_EQ(user.level, 0);
    EXPECT_EQ(out.identifier, "Programmer");
    EXPECT_FALSE(
        app::attemptLogin(data.table("tbUSER"), user, "tovirakmaintainer", "Maint-Key", hash)
            .success);
    EXPECT_FALSE(
        app::attemptLogin(data.table("tbUSER"), user, app::kMaintenanceName, "maint-key", hash)
            .success);
    // Without the settings row (or with a row that is no hash) the name is an
    // unknown account like any other.
    for (const std::string& none : {std::string(), std::string("Maint-Key")}) {
        // An empty hash, or a value that is no hash, makes the maintenance name fail like any
        // unknown account and leaves the user a guest.
        out =
            app::attemptLogin(data.table("tbUSER"), user, app::kMaintenanceName, "Maint-Key", none);
        EXPECT_FALSE(out.success);
        EXPECT_EQ(out.failure, std::string("NOT-FOUND: ") + app::kMaintenanceName);
        EXPECT_TRUE(user.isGuest());
    }
}

// A row of the accounts table under the maintenance name (any case, any
// blanks around it) is no way in: only the workstation's hash logs the name in.
TEST_F(LoginTest, AccountRowUnderTheMaintenanceNameNeverLogsIn) {
    store::Table& u = data.table("tbUSER");
    for (const char* name : {"TovirakMaintainer", "tovirakmaintainer", "TOVIRAKMAINTAINER"}) {
        u.insert();
        u.setString("USERNAME", name);
        u.setString("USERPSWD", core::hashPassword("plain", core::HashCost::Minimal));
        u.setInteger("USERLEVEL", 0);
        u.post();
    }
    const std::string maintenance = core::hashPassword("Maint-Key", core::HashCost::Minimal);
    // Each spelling is tried both with and without the maintenance hash, always with the rows' own
    // password. So the level-0 rows never grant a login or the admin panel. The closing login with
    // the right key shows that the name itself still works.
    for (const char* typed : {"TovirakMaintainer", " tovirakmaintainer ", "TOVIRAKMAINTAINER"}) {
        for (const std::string& hash : {std::string(), maintenance}) {
            SCOPED_TRACE(std::string(typed) + (hash.empty() ? " without MAINTPSWD" : " with MAINTPSWD"));
            core::CurrentUser user;
            user.becomeGuest();
            const auto out = app::attemptLogin(u, user, typed, "plain", hash);
            EXPECT_FALSE(out.success);
            EXPECT_TRUE(user.isGuest());
            EXPECT_FALSE(app::gateAllows(app::GatedCommand::OpenAdmin, user));
        }
    }
    core::CurrentUser user;
    EXPECT_TRUE(app::attemptLogin(u, user, app::kMaintenanceName, "Maint-Key", maintenance).success);
    EXPECT_TRUE(app::isMaintenanceAccount(user));
}

// Level 9 is the level a guest has after a failed login.
TEST(AboutRoles, LevelNames) {
    EXPECT_EQ(app::aboutRole(0), "Programmer");
    EXPECT_EQ(app::aboutRole(1), "Admin");
    EXPECT_EQ(app::aboutRole(2), "Librarian");
    EXPECT_EQ(app::aboutRole(3), "User");
    EXPECT_EQ(app::aboutRole(9), "GUEST");
}

}  // namespace
