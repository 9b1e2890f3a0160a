/*
 * Builds the database directory and the user and workstation database paths from the environment's
 * paths, and finds files by name regardless of case.
 */
#include "core/paths.h"

#include <filesystem>

#include "core/text.h"

namespace core {

std::string databaseDirectoryOf(const std::string& libraryPath) {
    std::string path = core::trim(libraryPath);
    std::size_t chars = core::characterCount(path);
    return chars > 11 ? core::leftChars(path, chars - 11) : std::string();
}

std::string userDatabasePath(const std::string& databaseDirectory) {
    return databaseDirectory + "/SETSRV.ABS";
}

std::string workstationDatabasePath(const std::string& systemDirectory) {
    return systemDirectory + "/SETCLT.ABS";
}

std::string findFileIgnoringCase(const std::string& directory, const std::string& name) {
    std::error_code ec;
    // A directory that cannot be read sets ec and ends the loop at once, giving an empty result;
    // names are compared in ASCII case only.
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        if (core::equalsIgnoreCase(entry.path().filename().string(), name)) return entry.path().string();
    }
    return {};
}

}  // namespace core
