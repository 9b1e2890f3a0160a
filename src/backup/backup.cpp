/*
 * Makes, checks, lists and thins out backups of a library installation: its three databases plus
 * the files under the picture and digital folders, each backup in its own time-named folder under
 * a destination. makeBackup drives one run: it reads the settings, locks the destination, builds
 * everything inside a ".partial-" folder, writes a checksummed manifest last, renames the folder
 * into place, then removes backups the retention counts no longer keep. Unchanged files are
 * hard-linked from the newest earlier backup instead of copied. The outcome of each run is written
 * to a key=value status file in the database directory, which readStatus, statusLine and
 * dailyBackupDue read back. verifyBackup rechecks a finished backup against its manifest.
 */
#include "backup/backup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "backup/backup_io.h"
#include "core/environment.h"
#include "core/paths.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/key_values.h"
#include "store/schema.h"
#include "store/server_link.h"
#include "store/table.h"

namespace fs = std::filesystem;

namespace backup {

using io::BackupFailure;

// Top-level folders under the database directory whose files are backed up, in this order; a
// folder that is absent is skipped and left out of the manifest.
const std::vector<std::string> kBackedUpFolders = {"imgbook", "imgmember", "imgbcbook", "imgbcmember", "digital"};

namespace {

// Settings file in the database directory, read by readSettings and written by writeSettings.
constexpr const char* kSettingsFile = "backup.conf";
// Status file in the database directory, holding the last good and last failed run.
constexpr const char* kStatusFile = "backup.state";
// Required first line of every manifest; parseManifest refuses any text that does not start with
// it.
constexpr const char* kManifestMagic = "TOVIRAK BACKUP 1";
constexpr const char* kManifestName = "MANIFEST";
// Prefix of a backup still being built. Such names never match backupNamePattern, so listBackups
// ignores them, and makeBackup deletes them once it holds the lock.
constexpr const char* kPartialPrefix = ".partial-";
// Lock file kept inside the destination and held with flock while a backup runs there.
constexpr const char* kLockName = ".tovirak-backup.lock";

// An empty dir gives the name alone, and no slash is doubled: joinPath("/a/", "b") and
// joinPath("/a", "b") both give "/a/b".
std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// key=value lines of a small text file; an absent file gives no values.
std::map<std::string, std::string> readKeyValues(const std::string& path) {
    std::map<std::string, std::string> values;
    std::error_code ec;
    if (!fs::exists(path, ec)) return values;
    std::istringstream in(io::readWholeFile(path));
    std::string line;
    while (std::getline(in, line)) {
        // Drops a trailing carriage return, so a file saved with CRLF line ends reads the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Only the key is trimmed; callers trim values where needed. A repeated key keeps its last
        // value.
        values[core::trim(line.substr(0, eq))] = line.substr(eq + 1);
    }
    return values;
}

// Written beside first and renamed, so a reader never meets half a file.
void writeTextFile(const std::string& path, const std::string& text) {
    // The temporary file sits in the same folder, so the rename below replaces the target in one
    // step.
    const std::string part = path + ".part";
    try {
        io::writeFileDurably(part, text);
    } catch (...) {
        ::unlink(part.c_str());
        throw;
    }
    if (::rename(part.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(part.c_str());
        throw BackupFailure(io::describeWriteError(e, "\"" + path + "\""));
    }
}

// Accepts 1 to 10000 and throws core::Error otherwise; writeSettings also calls it just to
// validate its counts.
int positiveCount(const std::string& text, const char* what) {
    auto n = core::parseInteger(text);
    if (!n || *n < 1 || *n > 10000)
        throw core::Error(std::string("The number of ") + what + " backups to keep must be a whole number from 1 "
                                                                 "to 10000 (\"" + text + "\").");
    return static_cast<int>(*n);
}

// The folder name of a backup made at `at`.
std::string backupName(const core::DateTime& at) {
    // Gives "tovirak-", eight date digits, a dash and six time digits. Names have one-second
    // resolution, so makeBackup adds a "-N" suffix when a name is already taken.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "tovirak-%04d%02d%02d-%02d%02d%02d", at.year(), at.month(), at.day(),
                  at.hour(), at.minute(), at.second());
    return buffer;
}

const std::regex& backupNamePattern() {
    // Matches exactly the names backupName makes, with the optional "-N" suffix; regex_match needs
    // the whole name to match.
    static const std::regex pattern("tovirak-(\\d{8})-(\\d{6})(-\\d+)?");
    return pattern;
}

// ISO week of a date, as year * 100 + week.
int isoWeek(const core::DateTime& d) {
    std::tm tm{};
    tm.tm_year = d.year() - 1900;
    tm.tm_mon = d.month() - 1;
    tm.tm_mday = d.day();
    // Noon keeps the local-time conversion from shifting the day across a daylight-saving change.
    tm.tm_hour = 12;
    // mktime fills in the weekday and day of year, which %G and %V need; it works in local time.
    std::mktime(&tm);
    char buffer[16];
    // %G is the ISO week-based year, so early January days can fall in week 52 or 53 of the year
    // before. Week 3 of ISO year Y gives Y * 100 + 3.
    std::strftime(buffer, sizeof buffer, "%G%V", &tm);
    return std::atoi(buffer);
}

// The files of the backed-up folders under the database directory.
struct SourceFile {
    // Path such as "imgbook/sub/x.jpg" with forward slashes; it is the manifest path and the key
    // for matching the earlier backup.
    std::string relative;
    std::string absolute;
    // Size and modification time from stat, compared with the earlier manifest to decide whether a
    // file can be linked instead of copied.
    long long size;
    long long mtime;
};

// Returns the regular files and appends to folders each present top-level folder and every
// subfolder, in walk order. The walk lists a folder before its contents, so makeBackup can create
// folders in this order.
std::vector<SourceFile> sourceFiles(const std::string& databaseDirectory, std::vector<std::string>& folders) {
    std::vector<SourceFile> files;
    for (const auto& folder : kBackedUpFolders) {
        const fs::path root = joinPath(databaseDirectory, folder);
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        folders.push_back(folder);
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_directory()) {
                folders.push_back(folder + "/" + fs::relative(it->path(), root).generic_string());
                continue;
            }
            if (!it->is_regular_file()) continue;
            struct stat st{};
            // A file that vanishes between listing and stat is skipped instead of failing the run.
            if (::stat(it->path().c_str(), &st) != 0) continue;
            files.push_back({folder + "/" + fs::relative(it->path(), root).generic_string(), it->path().string(),
                             static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtime)});
        }
        // The walk stops at its first error, and that error fails the whole backup so files are
        // never left out silently.
        if (ec) throw BackupFailure("Cannot read the folder \"" + root.string() + "\": " + ec.message() + ".");
    }
    return files;
}

void makeDirectory(const std::string& path) {
    // An existing folder is accepted. The 0750 mode is further narrowed by the umask.
    if (::mkdir(path.c_str(), 0750) != 0 && errno != EEXIST)
        throw BackupFailure(io::describeWriteError(errno, "\"" + path + "\""));
}

void removeTree(const std::string& path) {
    std::error_code ec;
    // Errors are ignored, because this runs during cleanup where the first error must be the one
    // reported.
    fs::remove_all(path, ec);
}

// The exclusive use of a destination by one backup at a time.
class DestinationLock {
public:
    // The lock file is created if absent and never deleted. The lock lasts as long as the
    // descriptor is open, and the destructor closes it. LOCK_NB makes a second backup fail at once
    // instead of waiting.
    explicit DestinationLock(const std::string& destination) {
        const std::string path = joinPath(destination, kLockName);
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
        if (m_fd < 0) throw BackupFailure(io::describeWriteError(errno, "the backup folder \"" + destination + "\""));
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            throw BackupFailure("Another backup into \"" + destination + "\" is running; try again when it has ended.");
    }
    ~DestinationLock() {
        if (m_fd >= 0) ::close(m_fd);
    }

private:
    int m_fd = -1;
};

// name is the database file name and is also used as its stored name in the backup; path is where
// it lives now.
struct DatabaseSource {
    std::string name;
    std::string path;
};

// The workstation database lives in the system directory and the other two in the database
// directory. This order is the order they are copied and listed in the manifest.
std::vector<DatabaseSource> databaseSources(const InstallationPaths& paths) {
    return {{store::fileNameOf(store::DatabaseFile::Workstation),
             joinPath(paths.systemDirectory, store::fileNameOf(store::DatabaseFile::Workstation))},
            {store::fileNameOf(store::DatabaseFile::Users),
             joinPath(paths.databaseDirectory, store::fileNameOf(store::DatabaseFile::Users))},
            {store::fileNameOf(store::DatabaseFile::Library),
             joinPath(paths.databaseDirectory, store::fileNameOf(store::DatabaseFile::Library))}};
}

// Copies one SQLite database. Its row counts are read from the copy's pages,
// which the copy's final pass made equal to the source's at one moment
// without keeping desks waiting for a count; SQLite counting the copy must
// then find the same, and its structure must be sound.
ManifestDatabase backUpSqlite(const DatabaseSource& source, const std::string& databasesDir) {
    ManifestDatabase db;
    db.name = source.name;
    db.format = "sqlite";
    db.stored = source.name;
    const std::string target = joinPath(databasesDir, db.stored);
    {
        // The source handle is scoped so it is closed before the copy is counted and reopened.
        io::SqliteFile from(source.path, false);
        io::copyDatabaseFile(from, target, source.name + " into the backup");
    }
    db.tables = io::countRowsInFile(target);
    io::SqliteFile copy(target, false);
    // integrity() must report exactly "ok"; any other text is quoted in the failure.
    if (const std::string ok = copy.integrity(); ok != "ok")
        throw BackupFailure("The copy of " + source.name + " is damaged: " + ok);
    if (copy.tableCounts() != db.tables)
        throw BackupFailure("The copy of " + source.name + " does not hold the rows of the library.");
    // Hash and size go into the manifest for verifyBackup to check later.
    std::tie(db.sha256, db.size) = io::hashFile(target);
    return db;
}

// Dumps a database that lives on the server: the counts are read in a
// transaction whose snapshot pg_dump then uses, so both see the same moment.
ManifestDatabase backUpServer(const DatabaseSource& source, const store::ServerLink& link,
                              const std::string& databasesDir) {
    ManifestDatabase db;
    db.name = source.name;
    db.format = "pgdump";
    // Stored with ".dump", and the schema is kept in the manifest.
    db.stored = source.name + ".dump";
    db.schema = link.schema;
    const std::string target = joinPath(databasesDir, db.stored);
    io::ServerSnapshot snapshot(link.conninfo);
    // The exported snapshot id is handed to pg_dump, so the transaction must stay open until
    // pg_dump ends; finish() is called only after the program has run.
    const std::string id = snapshot.exportSnapshot();
    db.tables = snapshot.tableCounts(link.schema);
    std::string errors;
    const int status = io::runProgram({"pg_dump", "--format=custom", "--snapshot=" + id, "--schema=" + link.schema,
                                       "--no-owner", "--file=" + target, "--dbname=" + link.conninfo},
                                      errors);
    snapshot.finish();
    if (status != 0) {
        // A full disk is reported with the same wording as other write errors.
        if (errors.find("No space left") != std::string::npos) throw BackupFailure(io::describeWriteError(ENOSPC, target));
        throw BackupFailure("pg_dump could not copy " + source.name + ": " + errors);
    }
    std::string listing;
    // Listing the archive with pg_restore proves the dump can be read back before it is accepted.
    if (io::runProgram({"pg_restore", "--list", target}, listing) != 0)
        throw BackupFailure("The dump of " + source.name + " cannot be read back: " + listing);
    std::tie(db.sha256, db.size) = io::hashFile(target);
    return db;
}

ManifestDatabase backUpDatabase(const DatabaseSource& source, const std::string& databasesDir) {
    std::error_code ec;
    // A missing database fails the whole backup instead of producing one without it.
    if (!fs::exists(source.path, ec))
        throw BackupFailure("The database \"" + source.path + "\" does not exist: nothing was backed up.");
    // When the file holds a server link, the server database is dumped; otherwise the file itself
    // is copied as SQLite.
    if (auto link = store::readServerLink(source.path)) return backUpServer(source, *link, databasesDir);
    return backUpSqlite(source, databasesDir);
}

// The manifest of the newest complete backup, for the files that need no new copy.
std::map<std::string, std::pair<ManifestFile, std::string>> previousFiles(const std::string& destination) {
    // Keyed by manifest path; each value pairs the earlier entry with that file's full path in the
    // earlier backup's "files" folder.
    std::map<std::string, std::pair<ManifestFile, std::string>> files;
    const auto backups = listBackups(destination);
    if (backups.empty()) return files;
    // listBackups sorts oldest first, so the last entry is the newest complete backup.
    const auto& last = backups.back();
    try {
        auto manifest = parseManifest(io::readWholeFile(joinPath(last.path, kManifestName)));
        if (!manifest) return files;
        for (const auto& f : manifest->files)
            files[f.path] = {f, joinPath(joinPath(last.path, "files"), f.path)};
    } catch (const core::Error&) {
    }
    return files;
}

void writeStatus(const std::string& databaseDirectory, const BackupStatus& status) {
    std::string text;
    // Only fields that are set are written; readStatus treats absent keys as unset.
    if (status.lastGood) text += "last-good=" + status.lastGood->toDateTimeText() + "\n";
    if (!status.lastGoodPath.empty()) text += "last-good-path=" + status.lastGoodPath + "\n";
    if (status.lastFailure) {
        text += "last-failure=" + status.lastFailure->toDateTimeText() + "\n";
        // Line breaks in the reason become spaces, because the status file holds one value per
        // line.
        std::string reason = core::replaceAll(status.failureReason, "\n", " ");
        text += "failure-reason=" + core::replaceAll(reason, "\r", " ") + "\n";
    }
    writeTextFile(joinPath(databaseDirectory, kStatusFile), text);
}

void recordStatus(const std::string& databaseDirectory, const BackupOutcome& outcome) {
    try {
        BackupStatus status = readStatus(databaseDirectory);
        // Success clears the failure. Failure keeps the last good time, so statusLine can show
        // both.
        if (outcome.ok) {
            status.lastGood = outcome.created;
            status.lastGoodPath = outcome.path;
            status.lastFailure.reset();
            status.failureReason.clear();
        } else {
            status.lastFailure = outcome.created;
            status.failureReason = outcome.message;
        }
        writeStatus(databaseDirectory, status);
    } catch (const core::Error&) {
        // The status is a convenience: the backup itself has its answer.
    }
}

}  // namespace

// Both directories start as the given one. When a workstation database is there and is not a link
// file, its SISTEM table's SYSDBF variable may name the library, and the library's directory
// becomes the database directory. Any core::Error keeps the defaults.
InstallationPaths installationAt(const std::string& directory) {
    InstallationPaths paths{directory, directory};
    const std::string workstation = joinPath(directory, store::fileNameOf(store::DatabaseFile::Workstation));
    std::error_code ec;
    if (!fs::exists(workstation, ec) || io::isLinkFile(workstation)) return paths;
    try {
        store::Connection settings("dbSETCLT");
        settings.setFileName(workstation);
        settings.open();
        store::Table sistem(settings, "SISTEM");
        const std::string library =
            core::trim(store::readVariable(sistem, store::kSettingsLayout, "SYSDBF").value_or(""));
        // A path that does not exist is ignored, so a stale setting cannot redirect the backup.
        if (!library.empty() && fs::exists(library, ec)) paths.databaseDirectory = core::databaseDirectoryOf(library);
    } catch (const core::Error&) {
    }
    return paths;
}

// ---- Settings ----------------------------------------------------------------

std::string defaultDestination(const std::string& databaseDirectory) {
    // Default destination: a "backup" folder inside the database directory.
    return joinPath(databaseDirectory, "backup");
}

std::string destinationOf(const BackupSettings& settings, const std::string& databaseDirectory) {
    const std::string d = core::trim(settings.destination);
    // A blank or all-space destination means the default.
    return d.empty() ? defaultDestination(databaseDirectory) : d;
}

// A missing file or key keeps the defaults of BackupSettings. A bad count throws core::Error,
// which makeBackup turns into a failed run.
BackupSettings readSettings(const std::string& databaseDirectory) {
    BackupSettings settings;
    const auto values = readKeyValues(joinPath(databaseDirectory, kSettingsFile));
    if (auto it = values.find("destination"); it != values.end()) settings.destination = core::trim(it->second);
    if (auto it = values.find("daily"); it != values.end()) settings.retention.daily = positiveCount(it->second, "daily");
    if (auto it = values.find("weekly"); it != values.end())
        settings.retention.weekly = positiveCount(it->second, "weekly");
    if (auto it = values.find("monthly"); it != values.end())
        settings.retention.monthly = positiveCount(it->second, "monthly");
    return settings;
}

void writeSettings(const std::string& databaseDirectory, const BackupSettings& settings) {
    // Validates each count by sending it through positiveCount, which throws outside 1 to 10000.
    for (auto [n, what] : {std::pair{settings.retention.daily, "daily"}, {settings.retention.weekly, "weekly"},
                           {settings.retention.monthly, "monthly"}})
        positiveCount(std::to_string(n), what);
    const std::string destination = core::trim(settings.destination);
    // A line break would split the line-based file and could add keys of its own.
    if (destination.find('\n') != std::string::npos || destination.find('\r') != std::string::npos)
        throw core::Error("A backup folder name cannot span lines.");
    writeTextFile(joinPath(databaseDirectory, kSettingsFile),
                  "destination=" + destination + "\ndaily=" + std::to_string(settings.retention.daily) +
                      "\nweekly=" + std::to_string(settings.retention.weekly) +
                      "\nmonthly=" + std::to_string(settings.retention.monthly) + "\n");
}

// ---- Manifest ----------------------------------------------------------------

std::string renderManifest(const Manifest& m) {
    std::ostringstream out;
    out << kManifestMagic << "\n";
    out << "created=" << m.created.toDateTimeText() << "\n";
    out << "version=" << m.programVersion << "\n";
    // Fields are separated by spaces and read back with >>. Names, formats and schemas therefore
    // cannot hold spaces, while a file path comes last on its line and may.
    for (const auto& db : m.databases) {
        out << "database=" << db.name << " " << db.format << " " << db.stored << " " << db.sha256 << " " << db.size
            << " " << (db.schema.empty() ? "-" : db.schema) << "\n";
        for (const auto& [table, count] : db.tables) out << "table=" << db.name << " " << table << " " << count << "\n";
    }
    for (const auto& folder : m.folders) out << "folder=" << folder << "\n";
    for (const auto& f : m.files) out << "file=" << f.sha256 << " " << f.size << " " << f.mtime << " " << f.path << "\n";
    std::string text = out.str();
    // The end line holds the hash of all the text before it, and parseManifest recomputes it.
    return text + "end=" + io::hashText(text) + "\n";
}

std::optional<Manifest> parseManifest(const std::string& text, std::string* why) {
    auto refuse = [why](const std::string& reason) -> std::optional<Manifest> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // The checks run in order: magic line, a well-formed end line, then the checksum. Only then is
    // anything parsed.
    if (text.rfind(std::string(kManifestMagic) + "\n", 0) != 0) return refuse("it is not a TOVIRAK backup");
    const auto endAt = text.rfind("end=");
    // "end=" must start a line and the text must end with a newline; otherwise the manifest is
    // taken as cut short.
    if (endAt == std::string::npos || text.back() != '\n' || (endAt > 0 && text[endAt - 1] != '\n'))
        return refuse("its manifest is cut short");
    // Takes the text between "end=" and the final newline. For text of 100 characters with endAt
    // 30, that is substr(34, 65), characters 34 to 98.
    if (text.substr(endAt + 4, text.size() - endAt - 5) != io::hashText(text.substr(0, endAt)))
        return refuse("its manifest does not match its checksum");
    Manifest m;
    std::istringstream in(text.substr(0, endAt));
    std::string line;
    // Skips the magic line.
    std::getline(in, line);
    try {
        while (std::getline(in, line)) {
            const auto eq = line.find('=');
            // A line without '=' is refused, while a key that is not known is ignored.
            if (eq == std::string::npos) return refuse("its manifest has a line that is not ours");
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            std::istringstream v(value);
            if (key == "created") {
                auto at = core::DateTime::parse(value);
                if (!at) return refuse("its manifest has no valid time");
                m.created = *at;
            } else if (key == "version") {
                m.programVersion = value;
            } else if (key == "database") {
                ManifestDatabase db;
                v >> db.name >> db.format >> db.stored >> db.sha256 >> db.size >> db.schema;
                // A stored name with '/' could point outside the "databases" folder, so it is
                // refused.
                if (!v || (db.format != "sqlite" && db.format != "pgdump") || db.stored.find('/') != std::string::npos)
                    return refuse("its manifest names a database wrongly");
                if (db.schema == "-") db.schema.clear();
                m.databases.push_back(db);
            } else if (key == "table") {
                std::string dbName, table;
                long long count = -1;
                v >> dbName >> table >> count;
                // A table line must follow the line of the database it names.
                if (!v || m.databases.empty() || m.databases.back().name != dbName)
                    return refuse("its manifest lists a table wrongly");
                m.databases.back().tables.emplace_back(table, count);
            } else if (key == "folder") {
                // An empty value, a leading '/' or any ".." is refused, so restored folders stay
                // inside the library.
                if (value.find("..") != std::string::npos || value.empty() || value[0] == '/')
                    return refuse("its manifest names a folder outside the library");
                m.folders.push_back(value);
            } else if (key == "file") {
                ManifestFile f;
                v >> f.sha256 >> f.size >> f.mtime;
                // Skips the single space before the path, so the rest of the line, spaces
                // included, is the path.
                v.get();
                std::getline(v, f.path);
                if (f.path.empty() || f.path[0] == '/' || f.path.find("..") != std::string::npos)
                    return refuse("its manifest names a file outside the library");
                m.files.push_back(f);
            }
        }
    } catch (const std::exception&) {
        return refuse("its manifest cannot be read");
    }
    // A manifest is complete only with a creation time and at least one database.
    if (m.created.isZero() || m.databases.empty()) return refuse("its manifest is incomplete");
    return m;
}

// ---- Listing and rotation ------------------------------------------------------

std::vector<BackupEntry> listBackups(const std::string& destination) {
    std::vector<BackupEntry> entries;
    std::error_code ec;
    for (auto it = fs::directory_iterator(destination, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!std::regex_match(name, backupNamePattern()) || !it->is_directory()) continue;
        try {
            auto manifest = parseManifest(io::readWholeFile(joinPath(it->path().string(), kManifestName)));
            if (manifest) entries.push_back({name, it->path().string(), manifest->created});
        } catch (const core::Error&) {
        }
    }
    // Oldest first. Backups made in the same second sort by name, so "X" comes before "X-2".
    std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
        return a.created != b.created ? a.created < b.created : a.name < b.name;
    });
    return entries;
}

// Walks newest first and, for each kind of period, keeps the newest backup of each distinct period
// until count periods are seen; the kept sets are joined. With daily = 2 and backups on day D at
// 18:00 and 09:00 and on D-1 and D-2, it keeps D 18:00 and D-1. Names are returned oldest first.
std::vector<std::string> backupsToDelete(const std::vector<BackupEntry>& backups, const RetentionPolicy& policy) {
    std::vector<BackupEntry> newestFirst(backups.rbegin(), backups.rend());
    std::set<std::string> kept;
    // The newest backup of each period, for the most recent `count` periods.
    auto keepPer = [&](int count, auto periodOf) {
        std::set<long long> periods;
        for (const auto& b : newestFirst) {
            // The check comes before the insert, so at most count periods are kept.
            if (static_cast<int>(periods.size()) >= count) break;
            if (periods.insert(periodOf(b.created)).second) kept.insert(b.name);
        }
    };
    // Day as a number in YYYYMMDD form.
    keepPer(policy.daily, [](const core::DateTime& d) { return (long long)d.year() * 10000 + d.month() * 100 + d.day(); });
    keepPer(policy.weekly, [](const core::DateTime& d) { return (long long)isoWeek(d); });
    keepPer(policy.monthly, [](const core::DateTime& d) { return (long long)d.year() * 100 + d.month(); });
    // Ensures the newest backup survives whatever the counts are.
    if (!newestFirst.empty()) kept.insert(newestFirst.front().name);
    std::vector<std::string> gone;
    for (const auto& b : backups)
        if (!kept.count(b.name)) gone.push_back(b.name);
    return gone;
}

// ---- Making a backup -----------------------------------------------------------

BackupOutcome makeBackup(const InstallationPaths& paths, const core::Clock& clock, const BackupOptions& options) {
    BackupOutcome outcome;
    outcome.created = clock.now();
    // stepHook sees every step name; progress gets only steps that have text to show.
    auto step = [&](const std::string& name, const std::string& shown) {
        if (options.stepHook) options.stepHook(name);
        if (options.progress && !shown.empty()) options.progress(shown);
    };
    std::string partial;
    try {
        BackupSettings settings;
        try {
            settings = readSettings(paths.databaseDirectory);
        } catch (const core::Error& e) {
            // Settings errors become a failed run instead of escaping.
            throw BackupFailure(e.what());
        }
        const std::string destination =
            options.destination.empty() ? destinationOf(settings, paths.databaseDirectory) : options.destination;
        std::error_code ec;
        // Only the default folder is made: a configured one that is missing is
        // most likely a disk or share that is not there, and the backup must
        // not land on the local disk in its place.
        if (destination == defaultDestination(paths.databaseDirectory) && options.destination.empty() &&
            !fs::exists(destination, ec))
            makeDirectory(destination);
        if (!fs::is_directory(destination, ec))
            throw BackupFailure("The backup folder \"" + destination + "\" does not exist (is the backup disk "
                                                                      "connected?).");
        // The lock is held until this function returns, covering cleanup, the new backup and the
        // rotation.
        DestinationLock lock(destination);
        // Leftovers of a backup that was killed are no backup: clear them.
        for (auto it = fs::directory_iterator(destination, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            if (it->path().filename().string().rfind(kPartialPrefix, 0) == 0) removeTree(it->path().string());

        std::string name = backupName(outcome.created);
        // Tries "-2", "-3" and so on until the name is free.
        for (int n = 2; fs::exists(joinPath(destination, name), ec); ++n) name = backupName(outcome.created) + "-" + std::to_string(n);
        partial = joinPath(destination, kPartialPrefix + name);
        const std::string finalPath = joinPath(destination, name);
        makeDirectory(partial);
        const std::string databasesDir = joinPath(partial, "databases");
        makeDirectory(databasesDir);

        Manifest manifest;
        manifest.created = outcome.created;
        manifest.programVersion = core::kVersionText;
        for (const auto& source : databaseSources(paths)) {
            step("database:" + source.name, "Copying " + source.name);
            manifest.databases.push_back(backUpDatabase(source, databasesDir));
        }

        step("files", "Copying the pictures and digital files");
        // Read before the new backup is finished. An unfinished folder is never listed, so only an
        // earlier backup is used.
        const auto previous = previousFiles(destination);
        const std::string filesDir = joinPath(partial, "files");
        makeDirectory(filesDir);
        const auto files = sourceFiles(paths.databaseDirectory, manifest.folders);
        // Folders are created in walk order, parents before children, before any file is placed in
        // them.
        for (const auto& folder : manifest.folders) makeDirectory(joinPath(filesDir, folder));
        for (const auto& file : files) {
            const std::string target = joinPath(filesDir, file.relative);
            ManifestFile entry{file.relative, "", file.size, file.mtime};
            auto prev = previous.find(file.relative);
            // Same size and modification time means the file is taken as unchanged. The hard link
            // shares the earlier data, and the hash is taken from the earlier manifest without
            // reading the file. If the link fails, for example across file systems, the file is
            // copied and hashed.
            if (prev != previous.end() && prev->second.first.size == file.size &&
                prev->second.first.mtime == file.mtime && ::link(prev->second.second.c_str(), target.c_str()) == 0) {
                entry.sha256 = prev->second.first.sha256;
            } else {
                entry.sha256 = io::copyFile(file.absolute, target);
            }
            manifest.files.push_back(entry);
            // The empty text means each file reaches only stepHook, not progress.
            step("file", "");
        }

        step("manifest", "Checking the backup");
        // The manifest is written last, so a folder with a valid manifest has all its contents.
        io::writeFileDurably(joinPath(partial, kManifestName), renderManifest(manifest));
        // Syncs the folders so their new entries survive a crash before the rename.
        io::syncDirectory(databasesDir);
        io::syncDirectory(partial);
        step("rename", "");
        // The rename makes the backup visible to listBackups in one step.
        if (::rename(partial.c_str(), finalPath.c_str()) != 0)
            throw BackupFailure(io::describeWriteError(errno, "\"" + finalPath + "\""));
        // Cleared so the catch below never deletes the finished backup.
        partial.clear();
        // Syncs the destination so the rename itself is durable.
        io::syncDirectory(destination);
        // Set before rotation, so a failure while rotating still leaves the run reported as a
        // success.
        outcome.ok = true;
        outcome.path = finalPath;
        outcome.message = "Backup made: " + finalPath;

        // Older backups go only now that the new one is complete.
        step("rotate", "Removing old backups");
        // The listing includes the new backup, which is the newest and so is always kept.
        for (const auto& gone : backupsToDelete(listBackups(destination), settings.retention)) {
            removeTree(joinPath(destination, gone));
            outcome.rotatedAway.push_back(gone);
        }
    } catch (const std::exception& e) {
        if (!partial.empty()) removeTree(partial);
        // After a success, an error from rotation does not replace the success message.
        if (!outcome.ok) {
            outcome.message = e.what();
            outcome.path.clear();
        }
    }
    recordStatus(paths.databaseDirectory, outcome);
    return outcome;
}

// Returns an empty string when the backup is sound, otherwise the first problem found as a
// message.
std::string verifyBackup(const std::string& backupPath) {
    try {
        std::error_code ec;
        if (!fs::is_directory(backupPath, ec)) return "\"" + backupPath + "\" is not a backup folder.";
        if (!fs::exists(joinPath(backupPath, kManifestName), ec))
            return "\"" + backupPath + "\" is not a TOVIRAK backup: it has no manifest.";
        std::string why;
        auto manifest = parseManifest(io::readWholeFile(joinPath(backupPath, kManifestName)), &why);
        if (!manifest) return "\"" + backupPath + "\" cannot be restored: " + why + ".";
        auto fileProblem = [](const std::string& path, const std::string& sha, long long size,
                              const std::string& shown) -> std::string {
            std::error_code e;
            if (!fs::exists(path, e)) return shown + " is missing from the backup.";
            auto [actual, actualSize] = io::hashFile(path);
            // A file shorter than recorded is reported as truncated; any other size or hash
            // difference as a mismatch.
            if (actualSize < size) return shown + " in the backup is truncated.";
            if (actualSize != size || actual != sha) return shown + " in the backup does not match its manifest.";
            return {};
        };
        for (const auto& db : manifest->databases) {
            const std::string path = joinPath(joinPath(backupPath, "databases"), db.stored);
            if (auto p = fileProblem(path, db.sha256, db.size, db.name); !p.empty()) return p;
            // A SQLite copy is also checked for integrity and for its recorded row counts. A dump
            // is only checked to list with pg_restore.
            if (db.format == "sqlite") {
                io::SqliteFile copy(path, false);
                if (auto ok = copy.integrity(); ok != "ok") return db.name + " in the backup is damaged: " + ok;
                if (copy.tableCounts() != db.tables) return db.name + " in the backup does not match its manifest.";
            } else {
                std::string listing;
                if (io::runProgram({"pg_restore", "--list", path}, listing) != 0)
                    return db.name + " in the backup cannot be read: " + listing;
            }
        }
        for (const auto& f : manifest->files)
            if (auto p = fileProblem(joinPath(joinPath(backupPath, "files"), f.path), f.sha256, f.size, "\"" + f.path + "\"");
                !p.empty())
                return p;
        return {};
    } catch (const core::Error& e) {
        return e.what();
    }
}

// ---- Status ----------------------------------------------------------------------

BackupStatus readStatus(const std::string& databaseDirectory) {
    // An unreadable file gives an empty status. A value that does not parse as a time leaves its
    // field unset.
    BackupStatus status;
    std::map<std::string, std::string> values;
    try {
        values = readKeyValues(joinPath(databaseDirectory, kStatusFile));
    } catch (const core::Error&) {
        return status;
    }
    if (auto it = values.find("last-good"); it != values.end()) status.lastGood = core::DateTime::parse(it->second);
    if (auto it = values.find("last-good-path"); it != values.end()) status.lastGoodPath = it->second;
    if (auto it = values.find("last-failure"); it != values.end())
        status.lastFailure = core::DateTime::parse(it->second);
    if (auto it = values.find("failure-reason"); it != values.end()) status.failureReason = it->second;
    return status;
}

StatusLine statusLine(const BackupStatus& status, const core::DateTime& now) {
    StatusLine line;
    // A failure takes precedence over every other state and includes the last good time when there
    // is one.
    if (status.lastFailure) {
        line.warning = true;
        line.text = "The last backup failed (" + status.lastFailure->toDateTimeText() + "): " + status.failureReason;
        if (status.lastGood) line.text += " Last good backup: " + status.lastGood->toDateTimeText() + ".";
        return line;
    }
    if (!status.lastGood) {
        line.warning = true;
        line.text = "No backup has been made yet.";
        return line;
    }
    line.text = "Last backup: " + status.lastGood->toDateTimeText();
    // 7 * 24 * 3600 = 604800 seconds: a backup a week or more old turns the line into a warning.
    if (now.secondsSince(*status.lastGood) >= 7LL * 24 * 3600) {
        line.warning = true;
        line.text = "No backup for 7 days or more. " + line.text;
    }
    return line;
}

bool dailyBackupDue(const BackupStatus& status, const core::DateTime& now) {
    // Due when there is no good backup or the last one falls on another calendar date. A backup at
    // 23:59 therefore makes the next one due just after midnight.
    return !status.lastGood || status.lastGood->dateOnly() != now.dateOnly();
}

}  // namespace backup
