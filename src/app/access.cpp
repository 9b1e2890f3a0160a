#include "app/access.h"

#include "core/error.h"
#include "core/password.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/table.h"
#include "store/table_rebuild.h"

namespace app {

namespace {

void openUnderNameIndex(store::Table& accounts) {
    accounts.setIndexName("iUsername");
    if (!accounts.isOpen()) accounts.open();
}

}  // namespace

bool findAccount(store::Table& accounts, const std::string& name, const std::string& password) {
    openUnderNameIndex(accounts);
    // Several accounts may share a name (the name and password together were
    // the key); each one's hash is tried in index order.
    if (!accounts.findKey({name})) return false;
    for (; !accounts.eof() && accounts.asString("USERNAME") == name; accounts.next())
        if (core::passwordMatches(accounts.asString("USERPSWD"), password)) return true;
    return false;
}

void setAccountPassword(store::Table& accounts, const std::string& password) {
    const std::string hash = core::hashPassword(password);
    for (const auto& field : accounts.layout().fields)
        if (core::equalsIgnoreCase(field.name, "USERPSWD") && field.width != 0 &&
            field.width < static_cast<int>(hash.size()))
            throw core::Error(
                "The accounts table of this user database cannot hold a protected password "
                "yet; start the program again to update it.");
    accounts.setString("USERPSWD", hash);
}

void widenPasswordField(const std::string& databasePath) {
    const store::TableDef* current = store::findTableDef("USER");
    store::Connection c("dbSETSRV");
    c.setFileName(databasePath);
    c.open();
    const store::TableDef* stored = c.tableLayout("USER");
    if (!current || !stored) return;
    int wanted = 0, have = 0;
    for (const auto& f : current->fields)
        if (f.name == "USERPSWD") wanted = f.width;
    for (const auto& f : stored->fields)
        if (core::equalsIgnoreCase(f.name, "USERPSWD")) have = f.width;
    if (have == 0 || have >= wanted) return;
    store::rebuildTable(c, *current);
}

LoginOutcome attemptLogin(store::Table& accounts, core::CurrentUser& user, const std::string& typedName,
                          const std::string& typedPassword, const std::string& maintenanceHash) {
    LoginOutcome out;
    const std::string name = core::trim(typedName);
    const std::string password = core::trim(typedPassword);
    if (isReservedAccountName(name)) {
        // The maintenance name is the workstation's alone: an account row
        // carrying it (made before the name was refused, or written into the
        // file by other means) must not borrow its rights.
        if (name != kMaintenanceName || !core::isPasswordHash(maintenanceHash) ||
            !core::passwordMatches(maintenanceHash, password)) {
            user.becomeGuest();
            out.failure = "NOT-FOUND: " + name;
            return out;
        }
        user.name = kMaintenanceName;
        user.password = password;
        user.level = 0;
        out.levelText = "0";
        out.identifier = kMaintenanceIdentifier;
    } else {
        if (!findAccount(accounts, name, password)) {
            user.becomeGuest();
            out.failure = "NOT-FOUND: " + name;
            return out;
        }
        // A row from before passwords were hashed is protected on its first
        // successful login.
        if (!core::isPasswordHash(accounts.asString("USERPSWD"))) {
            accounts.edit();
            try {
                setAccountPassword(accounts, password);
                accounts.post();
            } catch (const core::Error&) {
                accounts.cancel();  // a narrow old field keeps the plain row; the login goes on
            }
        }
        user.name = accounts.asString("USERNAME");
        user.password = password;
        out.levelText = accounts.asString("USERLEVEL");
        out.identifier = accounts.asString("USERID");
        auto level = core::parseInteger(core::trim(out.levelText));
        if (!level) {
            out.conversionError = core::notAnIntegerMessage(core::trim(out.levelText));
            return out;
        }
        user.level = static_cast<int>(*level);
    }
    out.success = true;
    out.panelText = "Wellcome: " + core::asciiUpper(name);
    return out;
}

}  // namespace app
