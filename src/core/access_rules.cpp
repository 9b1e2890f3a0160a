/*
 * Maps each gated command to its login and refusal settings and decides whether a user passes, by
 * comparing the level number: lower levels have more rights. gateOf provides the flag and message;
 * gateAllows makes the decision.
 */
#include "core/access_rules.h"

#include "core/text.h"

namespace app {

Gate gateOf(GatedCommand command) {
    switch (command) {
        case GatedCommand::Settings:
        case GatedCommand::BookEntry:
        case GatedCommand::Members:
        case GatedCommand::DigitalEntry:
        // These commands allow a login on demand and give the admin/librarian message, which
        // matches gateAllows' level below 3.
        case GatedCommand::Withdrawal: return {true, kOnlyAdminLibrarian};
        case GatedCommand::Transaction: return {true, kOnlyWithAssistant};
        case GatedCommand::Emptying: return {false, kOnlyLevelOne};
        case GatedCommand::ChangePassword: return {false, kGuestNeedsNoPassword};
        case GatedCommand::OpenAdmin:
        // Refused without any message; DeleteBookRecord still lets levels below 3 through in
        // gateAllows.
        case GatedCommand::DeleteBookRecord: return {false, ""};
    }
    // Reached only for a value outside the listed enumerators.
    return {false, ""};
}

bool isMaintenanceAccount(const core::CurrentUser& user) {
    // The name must match exactly, and the level must also be 0.
    return user.name == kMaintenanceName && user.level == 0;
}

bool isReservedAccountName(const std::string& name) {
    // Unlike isMaintenanceAccount, this compares trimmed and case-insensitively, so "
    // tovirakmaintainer" is also reserved.
    return core::equalsIgnoreCase(core::trim(name), kMaintenanceName);
}

bool gateAllows(GatedCommand command, const core::CurrentUser& user) {
    switch (command) {
        case GatedCommand::Settings:
        case GatedCommand::BookEntry:
        case GatedCommand::Members:
        case GatedCommand::DigitalEntry:
        case GatedCommand::Withdrawal:
        case GatedCommand::DeleteBookRecord: return user.level < 3;
        // For example, level 3 passes here but not at the level-below-3 gates; guest level 9
        // passes neither.
        case GatedCommand::Transaction: return user.level < 4;
        // The unset user's level 0 is no authority: after a failed start the
        // tables cannot be emptied, and the pictures must not go without them.
        case GatedCommand::Emptying: return !user.isUnset() && user.level < 2;
        case GatedCommand::ChangePassword: return !user.isGuest();
        case GatedCommand::OpenAdmin: return isMaintenanceAccount(user);
    }
    return false;
}

// Unlisted levels show as their number, so level 4 displays as "4".
std::string aboutRole(int level) {
    switch (level) {
        case 0: return "Programmer";
        case 1: return "Admin";
        case 2: return "Librarian";
        case 3: return "User";
        case 9: return "GUEST";
        default: return std::to_string(level);
    }
}

}  // namespace app
