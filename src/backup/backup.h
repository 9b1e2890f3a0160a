#pragma once
// Backups of an installation: the three databases and the picture and digital
// folders, copied while desks keep working, checked, described by a manifest
// and only then put in place under their final name; rotation of old ones;
// restore; and the status the main window shows.
//
// A backup is one folder in the destination named "tovirak-YYYYMMDD-HHMMSS":
//
//   MANIFEST                      what is in it, with counts and checksums
//   databases/SETCLT.ABS          exact copies of the SQLite files, taken
//                                 while desks work (see copyDatabaseFile), or
//   databases/TOVIRAK.ABS.dump    a pg_dump in custom format for a database
//                                 that lives on the PostgreSQL server
//   files/imgbook/...             the working folders and "digital"
//
// It is built under ".partial-<name>" and renamed into place only when it is
// complete and checked, so a killed or failed backup is never listed and the
// earlier ones are never touched. Files of the folders that have not changed
// since the previous backup (same size and modification time) are hard links
// to that backup's copy, not copied again.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/date_time.h"

namespace backup {

// Where an installation keeps its files: the workstation database lies in the
// system directory, the user and library databases and the folders in the
// database directory. The installation creator makes both the same folder.
struct InstallationPaths {
    std::string systemDirectory;
    std::string databaseDirectory;
};

// The installation whose system directory is `directory`: its database
// directory is where the workstation settings say the library is (SYSDBF),
// or the same folder when they name none that exists.
InstallationPaths installationAt(const std::string& directory);

// The folders under the database directory that a backup carries.
extern const std::vector<std::string> kBackedUpFolders;

// ---- Settings ----------------------------------------------------------------

// How many backups rotation keeps: the newest of each of the last `daily`
// days, `weekly` ISO weeks and `monthly` months that have one.
struct RetentionPolicy {
    int daily = 7;
    int weekly = 4;
    int monthly = 12;
};

// Kept in "backup.conf" in the database directory, shared by every desk and by
// tovirak-setup. An empty destination means the default folder.
struct BackupSettings {
    std::string destination;
    RetentionPolicy retention;
};

// The default destination: the folder "backup" beside the databases.
std::string defaultDestination(const std::string& databaseDirectory);
// The destination the settings name, or the default one.
std::string destinationOf(const BackupSettings& settings, const std::string& databaseDirectory);
// The stored settings; the defaults when there is no file. A file that cannot
// be read, or holds a value that is no whole number of at least 1, throws
// core::Error.
BackupSettings readSettings(const std::string& databaseDirectory);
// Writes the settings (beside first, then renamed). A count below 1 or one
// that is not a number is refused with core::Error and nothing is written.
void writeSettings(const std::string& databaseDirectory, const BackupSettings& settings);

// ---- Manifest ----------------------------------------------------------------

struct ManifestDatabase {
    std::string name;    // SETCLT.ABS, SETSRV.ABS, TOVIRAK.ABS
    std::string format;  // "sqlite" or "pgdump"
    std::string stored;  // file under databases/
    std::string sha256;
    long long size = 0;
    std::string schema;  // the server schema of a dump
    std::vector<std::pair<std::string, long long>> tables;  // name, row count
};

struct ManifestFile {
    std::string path;  // relative to the database directory, with '/'
    std::string sha256;
    long long size = 0;
    long long mtime = 0;  // seconds since the epoch
};

struct Manifest {
    core::DateTime created;
    std::string programVersion;
    std::vector<ManifestDatabase> databases;
    std::vector<std::string> folders;
    std::vector<ManifestFile> files;
};

// The manifest as text, ending with a line that holds the checksum of all
// before it, and its reading. parseManifest returns nullopt, with `why` set,
// for a text that is not ours, is cut short or does not match its checksum.
std::string renderManifest(const Manifest& manifest);
std::optional<Manifest> parseManifest(const std::string& text, std::string* why = nullptr);

// ---- Listing and rotation ------------------------------------------------------

struct BackupEntry {
    std::string name;  // folder name
    std::string path;
    core::DateTime created;
};

// The complete backups in `destination`, oldest first: folders of our name
// whose manifest reads back whole. Partial folders are never listed.
std::vector<BackupEntry> listBackups(const std::string& destination);

// Of `backups`, the names rotation deletes under `policy` (never the newest).
std::vector<std::string> backupsToDelete(const std::vector<BackupEntry>& backups,
                                         const RetentionPolicy& policy);

// ---- Making a backup -----------------------------------------------------------

struct BackupOutcome {
    bool ok = false;
    // On success: "Backup made: <folder>"; on failure the reason in plain
    // words (the disk is full, the folder is not writable, ...).
    std::string message;
    std::string path;  // the finished backup
    core::DateTime created;
    std::vector<std::string> rotatedAway;
};

struct BackupOptions {
    // Overrides the destination of the settings (tovirak-setup's DEST).
    std::string destination;
    // Told each step ("Copying TOVIRAK.ABS", ...), for a progress display.
    std::function<void(const std::string&)> progress;
    // Called between steps with the step's name: tests use it to stop a
    // backup at a chosen point. Never set by the program.
    std::function<void(const std::string&)> stepHook;
};

// Makes one backup of the installation as described at the top of this
// header, rotates the destination when it is complete and records the
// outcome in the status file ("backup.state" in the database directory).
// Failures are outcomes, not exceptions: the library and the earlier backups
// are left as they were. Two backups into one destination at once: the second
// is refused.
BackupOutcome makeBackup(const InstallationPaths& paths, const core::Clock& clock,
                         const BackupOptions& options = {});

// Checks a finished backup against its manifest: every database file's size
// and checksum, each SQLite copy's integrity and row counts, each dump's table
// of contents, and every folder file's size and checksum. Returns the problem
// in plain words, empty when the backup is sound.
std::string verifyBackup(const std::string& backupPath);

// ---- Status ----------------------------------------------------------------------

struct BackupStatus {
    std::optional<core::DateTime> lastGood;
    std::string lastGoodPath;
    // Set when the latest attempt failed.
    std::optional<core::DateTime> lastFailure;
    std::string failureReason;
};

BackupStatus readStatus(const std::string& databaseDirectory);

// What the main window's status area shows, and whether it is a warning: no
// good backup for 7 days (or none at all), or the latest attempt failed.
struct StatusLine {
    std::string text;
    bool warning = false;
};
StatusLine statusLine(const BackupStatus& status, const core::DateTime& now);

// Whether today's automatic backup is still to be made: no good backup has
// been made on the date of `now`.
bool dailyBackupDue(const BackupStatus& status, const core::DateTime& now);

// ---- Restore ---------------------------------------------------------------------

struct RestoreOutcome {
    bool ok = false;
    // On success names where the replaced files were kept; otherwise why the
    // restore was refused or failed (nothing was changed then).
    std::string message;
    std::string keptAside;
};

struct RestoreOptions {
    std::function<void(const std::string&)> progress;
    std::function<void(const std::string&)> stepHook;  // tests only, as above
};

// Restores a backup into the installation: checks the backup against its
// manifest, refuses while any desk has a table of the user or library
// database open, keeps the files it replaces in "restore-kept-<time>" in the
// database directory, puts the databases and folders back, checks the result
// against the manifest and brings a library from an older version up to date
// as opening it would. A failure part-way puts the kept files back.
RestoreOutcome restoreBackup(const std::string& backupPath, const InstallationPaths& paths,
                             const core::Clock& clock, const RestoreOptions& options = {});

}  // namespace backup
