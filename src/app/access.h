#pragma once
// Login, user levels and the gates that test them. A lower level means more
// rights; every gate compares the level as a number.

#include <optional>
#include <string>

#include "core/environment.h"

namespace store {
class Table;
}

namespace app {

// The built-in maintenance account: logs in at level 0 whatever the
// accounts table holds, and alone may open the diagnostic panel. Its name is
// fixed and reserved; its password belongs to the installation: only a hash
// of it is kept, in the workstation settings variable kMaintenanceVariable.
// Only that hash logs the name in: a row of the accounts table under that
// name never does, and without the settings row the name logs nobody in.
inline constexpr const char* kMaintenanceName = "TovirakMaintainer";
inline constexpr const char* kMaintenanceIdentifier = "Programmer";
inline constexpr const char* kMaintenanceVariable = "MAINTPSWD";

enum class GatedCommand {
    Settings,
    BookEntry,
    Members,
    DigitalEntry,
    Transaction,
    Withdrawal,
    Emptying,
    ChangePassword,
    OpenAdmin,
    DeleteBookRecord,
};

struct Gate {
    bool loginOnDemand;
    std::string message;  // empty: refused silently
};

inline constexpr const char* kOnlyAdminLibrarian = "Sorry, only for admin/librarian.";
inline constexpr const char* kOnlyWithAssistant = "Sorry, only for admin/librarian/assistant librarian.";
inline constexpr const char* kOnlyLevelOne =
    "Sorry,... \rYou have no authority to do this procedure.\rOnly for Admin or user level 1";
inline constexpr const char* kGuestNeedsNoPassword = "GUEST doesn`t need a password.";

Gate gateOf(GatedCommand command);

// Whether the gate lets this user through (after any login on demand).
bool gateAllows(GatedCommand command, const core::CurrentUser& user);

bool isMaintenanceAccount(const core::CurrentUser& user);

// Whether a user name is the maintenance account's, trimmed and with its
// letters in any case: no account of the table may carry it.
bool isReservedAccountName(const std::string& name);
inline constexpr const char* kReservedAccountName =
    "The user name TovirakMaintainer is reserved for the program's maintenance.\rChoose another name.";

// The role names of the About window and of the settings legend.
std::string aboutRole(int level);
inline constexpr const char* kLevelLegend = "1=Admin 2=Librarian 3=Asst.Librarian 9=GUEST";

struct LoginOutcome {
    bool success = false;
    std::string levelText;   // for the level box
    std::string identifier;  // for the identifier box
    std::string panelText;   // "Wellcome: NAME" on success
    std::string failure;     // "NOT-FOUND: name" when no account matched
    std::string conversionError;  // a stored level that is not a number
};

// Enter in the password box: trims both texts, tries the maintenance account
// (exact, case-sensitive name; the password verified against
// `maintenanceHash`, refused when that is empty or not a hash; a reserved
// name goes no further, whatever the table holds), then the accounts (tbUSER under iUsername, opened when closed): the account with
// exactly this name whose stored password hash the typed password verifies.
// A matching row that still holds the password in plain text is rewritten
// with its hash. On success the user becomes the account and keeps the typed
// password for this run (the file holds only the hash); on no match the user
// becomes GUEST; a stored level that is no number keeps the account's name
// and password with the previous level and reports the conversion error.
LoginOutcome attemptLogin(store::Table& accounts, core::CurrentUser& user, const std::string& typedName,
                          const std::string& typedPassword,
                          const std::string& maintenanceHash = {});

// Makes current the account with exactly this name whose stored password the
// given one matches (hash verified, or an older plain row compared exactly);
// false when none does. tbUSER is set to iUsername (and opened when closed).
bool findAccount(store::Table& accounts, const std::string& name, const std::string& password);

// Replaces the current account's stored password by the hash of `password`
// (the table must be in edit or insert state). Fails with core::Error, writing
// nothing, when the file's password field is too narrow to hold a hash.
void setAccountPassword(store::Table& accounts, const std::string& password);

// A user database made before passwords were hashed keeps them in a field too
// narrow for a hash: rebuilds its accounts table with the current layout,
// rows and index kept, in one transaction. Nothing happens when the field is
// wide enough already. Throws core::Error (file unchanged) when it cannot.
void widenPasswordField(const std::string& databasePath);

// What the account grids show in the password column instead of the stored text.
inline constexpr const char* kPasswordMask = "********";

inline constexpr const char* kLogoutQuestion = "Make sure, you want to LogOut? ";

}  // namespace app
