/*
 * Carries out the settings window's data actions: saving the workstation directories and reopening
 * that database, rewriting one's own account, emptying single tables or the whole library list
 * with its stock takes, deleting image and digital files, and compacting the library file. Each
 * function hands back texts or flags for the window and shows nothing itself. Emptying goes
 * through emptyTableObject, which counts a table missing from an older library file as already
 * empty, and emptyFailureMessage, which adds the table's recorded reason to the fixed failure
 * text.
 */
#include "app/administration.h"

#include <filesystem>

#include "app/access.h"
#include "app/startup.h"
#include "core/error.h"
#include "core/text.h"
#include "stocktake/stock_take.h"
#include "store/key_values.h"

namespace fs = std::filesystem;

namespace app {

SaveDirectoryOutcome saveDirectory(core::Environment& env, store::DataModule& data,
                                   const std::string& desiredSystemDirectory,
                                   const std::string& desiredDatabaseLocation, bool startPageTicked) {
    // Both trimmed texts are checked before any write, so a blank refusal leaves the settings
    // table and env as they were.
    SaveDirectoryOutcome out;
    const std::string systemDir = core::trim(desiredSystemDirectory);
    const std::string location = core::trim(desiredDatabaseLocation);
    if (systemDir.empty()) {
        out.refusal = kBlankSystemDirectory;
        return out;
    }
    if (location.empty()) {
        out.refusal = kBlankDatabaseLocation;
        return out;
    }
    store::Table& sistem = data.table("tbSISTEM");
    const std::string vb = startPageTicked ? "Y" : "";
    // Each env field changes only when its own write succeeded; "VB" is stored as "Y" when ticked
    // and as an empty text otherwise.
    if (store::writeVariable(sistem, store::kSettingsLayout, "VB", vb)) env.startPage = vb;
    if (store::writeVariable(sistem, store::kSettingsLayout, "SYSDIR", systemDir))
        env.systemDirectory = systemDir;
    if (store::writeVariable(sistem, store::kSettingsLayout, "SYSDBF", location)) env.libraryPath = location;
    // The settings table is closed, then the workstation database is reopened from the new values
    // and read again; a core::Error there closes dbSETCLT and returns its message with closeWindow
    // left false.
    try {
        sistem.close();
        openWorkstationDatabase(env, data);
        readWorkstationSettings(env, data);
    } catch (const core::Error& e) {
        data.dbSETCLT.close();
        out.reopenError = e.what();
        return out;
    }
    out.closeWindow = true;
    return out;
}

SaveChangeOutcome saveOwnAccount(store::Table& accounts, const std::string& currentName,
                                 const std::string& currentPassword, const std::string& newName,
                                 const std::string& newPassword, const std::string& levelText) {
    SaveChangeOutcome out;
    // The level is converted before any lookup or edit, so a failure of the conversion leaves the
    // accounts table untouched.
    const std::int64_t level = core::toInteger(core::trim(levelText));
    if (isReservedAccountName(newName)) {
        out.message = kReservedAccountName;
        return out;
    }
    // The new pair is looked up first, so a pair that any account answers to is refused, even the
    // current account's own unchanged name and password.
    if (findAccount(accounts, core::trim(newName), core::trim(newPassword))) {
        out.message = kAccountTaken;
        return out;
    }
    // Set once the new pair is free, so the panels hide both when the current account is not found
    // and on success.
    out.hidePanels = true;
    if (!findAccount(accounts, core::trim(currentName), core::trim(currentPassword))) {
        out.message = kAccountMissing;
        return out;
    }
    // Login trims what is typed, so a stored blank would lock the account out.
    accounts.edit();
    // Any throw while setting the fields, such as a password field too narrow for a hash, cancels
    // the edit and rethrows, so the row keeps its old values.
    try {
        accounts.setString("USERNAME", core::trim(newName));
        // Only the hash of the password is stored, made from the trimmed text
        // so that the trimmed login matches it.
        setAccountPassword(accounts, core::trim(newPassword));
        accounts.setInteger("USERLEVEL", level);
    } catch (...) {
        accounts.cancel();
        throw;
    }
    accounts.post();
    return out;
}

// The texts use "\r" as the line break of the message boxes.
const EmptyingCommand kEmptyBookBroken{
    "tbHIBAH",
    "BEWARE !!!\rThis procedure will be emptying \"BrokenBook table\" only, not all database.\rMake sure "
    "to have backup first before emptying database.\rAnd...You must double cek before countinuing. "
    "Process anyway?",
    "Emptying table[tbHIBAH] sucessfully.",
    "Error u can`t empty [tbHIBAH] table or any user use the table...."};

const EmptyingCommand kEmptyHistory{
    "tbSEJARAH",
    "BEWARE !!!\rThis procedure will be emptying \"History table\" only, not all database.\rMake sure "
    "to have backup first before emptying database.\rAnd...You must double cek before countinuing. "
    "Process anyway?",
    "Emptying table[tbSEJARAH] sucessfully.",
    "Error u can`t empty [tbSEJARAH] table or any user use the table...."};

const std::vector<EmptyAllEntry>& emptyAllTables() {
    // Built once on first call; emptyAllData works through the entries in this order.
    static const std::vector<EmptyAllEntry> entries = {
        {"tbCetakLabel", "Error u can`t empty [tbCetakLabel] table or any user use the table...."},
        {"tbANGGOTA", "Error u can`t empty [tbANGGOTA] table or any user use the table...."},
        {"tbAuthor", "Error u can`t empty [tbAuthor] table or any user use the table...."},
        {"tbBAHASA", "Error u can`t empty [tbBAHASA] table or any user use the table...."},
        {"tbBUKU", "Error u can`t empty [tbBUKU] table or any user use the table...."},
        {"tbKARTU", "Error u can`t empty [tbKARTU] table or any user use the table...."},
        {"tbKELUARGA", "Error u can`t empty [tbKELUARGA] table or any user use the table...."},
        {"tbPublisher", "Error u can`t empty [tbPublisher] table or any user use the table...."},
        {"tbSEJARAH", "Error u can`t empty [tbSEJARAH] table or any user use the table...."},
        {"tbTITLE", "Error u can`t empty [tbTitle] table or any user use the table...."},
        {"tbHIBAH", "Error u can`t empty [tbHIBAH] table or any user use the table...."},
        {"tbDIGITAL", "Error u can`t empty [tbDIGITAL] table or any user use the table...."},
        {"tbeTITLE", "Error u can`t empty [tbeTITLE] table or any user use the table...."},
        {"tbeAuthor", "Error u can`t empty [tbeAUTHOR] table or any user use the table...."},
        {"tbePublisher", "Error u can`t empty [tbePUBLISHER] table or any user use the table...."},
        {"tbNOTICE", "Error u can`t empty [tbNOTICE] table or any user use the table...."},
        // The school year's tables go with the library they describe; only
        // emptying the history alone keeps the loan counts.
        {"tbSTATPINJAM", "Error u can`t empty [tbSTATPINJAM] table or any user use the table...."},
        {"tbNAIKKELAS", "Error u can`t empty [tbNAIKKELAS] table or any user use the table...."},
        {"tbALUMNI", "Error u can`t empty [tbALUMNI] table or any user use the table...."},
    };
    return entries;
}

bool emptyTableObject(store::DataModule& data, const std::string& objectName) {
    store::Table& table = data.table(objectName);
    // A table a library from before it lacks holds nothing to empty.
    if (!table.isOpen() && table.connection().isOpen() && !table.connection().tableLayout(table.tableName()))
        return true;
    return table.emptyTable();
}

std::string emptyFailureMessage(store::DataModule& data, const std::string& objectName,
                                const std::string& failure) {
    const std::string& reason = data.table(objectName).emptyFailureReason();
    // With no recorded reason the fixed failure text is returned alone; otherwise the reason
    // follows it on its own line.
    return reason.empty() ? failure : failure + "\r" + reason;
}

std::vector<std::string> emptyAllData(store::DataModule& data) {
    std::vector<std::string> failures;
    // Every entry is tried even after a failure, so one table in use does not stop the rest from
    // being emptied.
    for (const auto& entry : emptyAllTables())
        if (!emptyTableObject(data, entry.tableObject))
            failures.push_back(emptyFailureMessage(data, entry.tableObject, entry.failure));
    // The stock takes are the library's data too.
    if (data.dbTOVIRAK.isOpen())
        for (auto& failure : stocktake::emptyStockTakes(data.dbTOVIRAK)) failures.push_back(std::move(failure));
    return failures;
}

void deleteBitmaps(const std::string& databaseDirectory) {
    for (const char* folder : {"imgbcbook", "imgbcmember", "imgbook", "imgmember"}) {
        std::error_code ec;
        // A missing folder sets ec and yields no entries, so nothing is thrown; the extension is
        // compared ignoring case, so ".BMP" files go too.
        for (const auto& entry : fs::directory_iterator(databaseDirectory + folder, ec)) {
            if (core::equalsIgnoreCase(entry.path().extension().string(), ".bmp")) {
                std::error_code ignored;
                fs::remove(entry.path(), ignored);  // a file that stays is left without a message
            }
        }
    }
}

std::string digitalFilesQuestion(const std::string& databaseDirectory) {
    return "Are you sure, all data in this directory will be remove:\r" + databaseDirectory +
           "digital/*.*\ris allowed to delete all file and Process anyway?";
}

void deleteDigitalFiles(const std::string& databaseDirectory) {
    std::error_code ec;
    // Only regular files are removed; subfolders and their contents stay.
    for (const auto& entry : fs::directory_iterator(databaseDirectory + "digital", ec)) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored)) fs::remove(entry.path(), ignored);
    }
}

void restorePlaceholderPhoto(const std::string& databaseDirectory) {
    std::error_code ec;
    // skip_existing keeps a picture already in place; errors from either copy land in ec and are
    // not reported.
    fs::copy_file(databaseDirectory + "NoPhoto.bmp", databaseDirectory + "imgmember/NoPhoto.bmp",
                  fs::copy_options::skip_existing, ec);
    // The member-card print falls back to this picture; emptying the
    // barcode folder took it away with the member barcodes.
    fs::copy_file(databaseDirectory + "NoBarcode.bmp", databaseDirectory + "imgbcmember/NoBarcode.bmp",
                  fs::copy_options::skip_existing, ec);
}

void compactLibrary(store::DataModule& data) {
    // The connection is closed before the file is compacted.
    data.dbTOVIRAK.close();
    data.dbTOVIRAK.compact();
}

}  // namespace app
