#pragma once
// Login and the accounts table; the levels and gates are in
// core/access_rules.h.

#include <optional>
#include <string>

#include "core/access_rules.h"
#include "core/environment.h"

namespace store {
class Table;
}

namespace app {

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
