#pragma once
// User levels and the gates that test them: which commands a user may reach
// and what a refused one is told. A lower level means more rights; every
// gate compares the level as a number. The subsystems' windows ask these
// before opening what a level keeps them from.

#include <string>

#include "core/environment.h"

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

}  // namespace app
