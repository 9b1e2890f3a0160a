// Putting a backup back into an installation.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "backup/backup.h"
#include "backup/backup_io.h"
#include "core/environment.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/server_link.h"
#include "store/sqlite_engine.h"
#include "store/table_locks.h"
#include "store/text_index.h"

namespace fs = std::filesystem;

namespace backup {

using io::BackupFailure;

namespace {

// An empty directory yields the name alone, and a trailing slash is not doubled: "a/" and "b" give
// "a/b".
std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Gives the zero-padded 15-character form YYYYMMDD-HHMMSS; 32 bytes leave room for it and its
// terminating NUL.
std::string stamp(const core::DateTime& at) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d-%02d%02d%02d", at.year(), at.month(), at.day(), at.hour(),
                  at.minute(), at.second());
    return buffer;
}

// A database of the installation that the backup puts back.
struct Target {
    // Points into the manifest's database list, which must stay unchanged while targets are in
    // use.
    const ManifestDatabase* saved;
    store::DatabaseFile file;
    std::string path;                       // live file (database or link file)
    std::optional<store::ServerLink> link;  // set for a database on the server
    std::string backupFile;                 // the copy in the backup
    // Stays empty when there was no live SQLite file to keep, and then a failed restore leaves
    // that database as restored.
    std::string keptFile;                   // the replaced one, once kept aside
    // Set right after a database is put back, so an undo touches only those databases.
    bool restored = false;
};

// Holds every table of the three databases exclusively, so no desk opens one
// while the restore runs; refuses when a desk has one open already.
class DeskGuard {
public:
    // A server database is locked through a connection named "restore"; a file database is locked
    // through the file's own table locks, and a missing file is skipped because there is nothing
    // to protect. Each table's name is recorded only after its exclusive lock succeeds, so the
    // destructor releases exactly what was taken, including after a refusal part-way. An empty
    // failure reason means a desk holds the table; otherwise the locking itself failed.
    void take(const Target& target) {
        std::unique_ptr<store::TableLocks> locks;
        if (target.link) {
            auto conn = std::make_unique<store::Connection>("restore");
            conn->setFileName(target.path);
            conn->open();
            m_connections.push_back(std::move(conn));
            // The pointer stays valid because each Connection lives behind a unique_ptr, so
            // growing the vector does not move it.
            m_held.push_back({&m_connections.back()->locks(), {}});
        } else {
            std::error_code ec;
            if (!fs::exists(target.path, ec)) return;
            m_owned.push_back(store::makeFileTableLocks(target.path));
            m_held.push_back({m_owned.back().get(), {}});
        }
        auto& [locks_, tables] = m_held.back();
        for (const auto& table : store::tablesOf(target.file)) {
            if (!locks_->acquireExclusive(table.name)) {
                const std::string reason = locks_->failureReason();
                throw BackupFailure(reason.empty()
                                        ? "A desk has the table " + table.name + " of " + store::fileNameOf(target.file) +
                                              " open: close the program on every desk, then restore again."
                                        : "The restore cannot make sure no desk uses " +
                                              store::fileNameOf(target.file) + ": " + reason);
            }
            tables.push_back(table.name);
        }
    }
    // The guard lives for the whole outer try block in restoreBackup, so the locks are held
    // through keeping, staging, restoring, checking and undoing. They are released before the
    // upgrade step opens the library.
    ~DeskGuard() {
        for (auto& [locks, tables] : m_held)
            for (const auto& t : tables) locks->releaseExclusive(t);
    }

private:
    // Keeps the server connections open for as long as their locks are held.
    std::vector<std::unique_ptr<store::Connection>> m_connections;
    std::vector<std::unique_ptr<store::TableLocks>> m_owned;
    std::vector<std::pair<store::TableLocks*, std::vector<std::string>>> m_held;
};

// Writes `from` (an SQLite file) into the live database `to` through SQLite,
// so the change is one transaction of that file. A live file that is missing
// or is no database any more is replaced whole instead.
void putSqliteBack(const std::string& from, const std::string& to) {
    // A missing live file is created by SQLite. A live file whose integrity check begins with
    // "file is not a database", or any BackupFailure during the online copy, leads to replacing
    // the file whole.
    try {
        io::SqliteFile source(from, false);
        std::error_code ec;
        const bool exists = fs::exists(to, ec);
        io::SqliteFile live(to, !exists);
        if (exists && live.integrity().rfind("file is not a database", 0) == 0)
            throw BackupFailure("not a database");
        io::copyDatabase(source, live, "\"" + to + "\"");
        return;
    } catch (const BackupFailure&) {
        // Falls through to the whole-file replacement below.
    }
    // The copy goes to ".restoring" first and is renamed over the live file, so the live name
    // always holds a whole file. Leftover journal, WAL and shared-memory files of the old database
    // are removed first so they are not applied to the new one.
    const std::string part = to + ".restoring";
    io::copyFile(from, part);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((to + suffix).c_str());
    if (::rename(part.c_str(), to.c_str()) != 0) {
        const int e = errno;
        ::unlink(part.c_str());
        throw BackupFailure(io::describeWriteError(e, "\"" + to + "\""));
    }
}

// Puts a dump of one schema back in one transaction: the schema is dropped
// whole first (with whatever the server engine added to it after the dump was
// taken, such as its commit marks, which a per-object --clean cannot drop),
// then the dump's statements recreate it. A failure anywhere leaves the
// schema as it was.
void pgRestore(const std::string& dump, const store::ServerLink& link, const std::string& what) {
    // pg_restore with --file only turns the custom-format dump into an SQL script and does not
    // touch the server. mkstemp creates the file with mode 0600, and its descriptor is closed
    // because the programs open the script by name.
    std::string errors;
    std::string script = (fs::temp_directory_path() / "tovirak-restore-XXXXXX").string();
    const int fd = ::mkstemp(script.data());  // 0600: the script holds the library's rows
    if (fd < 0) throw BackupFailure("pg_restore could not put back " + what + ": no room for its script");
    ::close(fd);
    // Deletes the script when the function ends, whether it returns or throws.
    struct Remove {
        std::string path;
        ~Remove() { ::unlink(path.c_str()); }
    } removeScript{script};
    if (io::runProgram({"pg_restore", "--no-owner", "--file=" + script, dump}, errors) != 0)
        throw BackupFailure("pg_restore could not put back " + what + ": " + errors);
    // Quotes the schema name as an SQL identifier by doubling inner double quotes: a"b becomes
    // "a""b".
    std::string quoted = "\"";
    for (char c : link.schema) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    // With --single-transaction and ON_ERROR_STOP, the DROP from --command and the script from
    // --file run in that order as one transaction, so any error rolls back the drop too.
    // --no-psqlrc keeps the user's psql settings out of it.
    if (io::runProgram({"psql", "--no-psqlrc", "--quiet", "--single-transaction", "--set=ON_ERROR_STOP=1",
                        "--dbname=" + link.conninfo, "--command=DROP SCHEMA IF EXISTS " + quoted + " CASCADE",
                        "--file=" + script},
                       errors) != 0)
        throw BackupFailure("pg_restore could not put back " + what + ": " + errors);
}

// Dumps only the link's schema in custom format, the form pgRestore reads when an undo puts this
// copy back.
void pgDump(const store::ServerLink& link, const std::string& file, const std::string& what) {
    std::string errors;
    if (io::runProgram({"pg_dump", "--format=custom", "--schema=" + link.schema, "--no-owner", "--file=" + file,
                        "--dbname=" + link.conninfo},
                       errors) != 0)
        throw BackupFailure("The current " + what + " could not be kept aside: " + errors);
}

// Mirrors the directories and copies regular files with copyFile; entries that are neither are
// skipped. Copies get new modification times, which restoreBackup resets afterwards. An iteration
// error ends the loop and is thrown after it.
void copyTree(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) throw BackupFailure(io::describeWriteError(ec.value(), "\"" + to + "\""));
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string target = joinPath(to, fs::relative(it->path(), from).string());
        if (it->is_directory()) {
            fs::create_directories(target, ec);
            if (ec) throw BackupFailure(io::describeWriteError(ec.value(), "\"" + target + "\""));
        } else if (it->is_regular_file()) {
            io::copyFile(it->path().string(), target);
        }
    }
    if (ec) throw BackupFailure("Cannot read \"" + from + "\": " + ec.message());
}

// What the restored installation must hold: the manifest's row counts and checksums.
std::string checkRestored(const Manifest& manifest, const std::vector<Target>& targets,
                          const std::string& databaseDirectory) {
    // The row counts are compared as an ordered list of (table, count) pairs, so names, order and
    // counts must all match the manifest. SQLite files must also pass the integrity check. Folder
    // files are checked only for presence and checksum, and the first problem found is returned.
    for (const auto& t : targets) {
        std::vector<std::pair<std::string, long long>> counts;
        if (t.link) {
            io::ServerSnapshot server(t.link->conninfo);
            counts = server.tableCounts(t.link->schema);
        } else {
            io::SqliteFile live(t.path, false);
            if (auto ok = live.integrity(); ok != "ok") return t.saved->name + " is damaged after the restore: " + ok;
            counts = live.tableCounts();
        }
        if (counts != t.saved->tables) return t.saved->name + " does not hold the backup's rows after the restore.";
    }
    for (const auto& f : manifest.files) {
        const std::string path = joinPath(databaseDirectory, f.path);
        std::error_code ec;
        if (!fs::exists(path, ec)) return "\"" + f.path + "\" is missing after the restore.";
        if (io::hashFile(path).first != f.sha256) return "\"" + f.path + "\" differs from the backup after the restore.";
    }
    return {};
}

// Text that is not a number counts as 0.
double versionNumber(const std::string& text) { return core::parseNumber(text).value_or(0.0); }

}  // namespace

RestoreOutcome restoreBackup(const std::string& backupPath, const InstallationPaths& paths,
                             const core::Clock& clock, const RestoreOptions& options) {
    RestoreOutcome outcome;
    // The hook gets every step's name; progress is told only steps with text to show, so folder
    // steps stay silent.
    auto step = [&](const std::string& name, const std::string& shown) {
        if (options.stepHook) options.stepHook(name);
        if (options.progress && !shown.empty()) options.progress(shown);
    };
    const std::string databaseDirectory = paths.databaseDirectory;
    std::vector<Target> targets;
    std::vector<std::string> topFolders;
    // Undo walks this list backwards; false means there was no live folder, so undo only removes
    // the restored one.
    std::vector<std::pair<std::string, bool>> movedFolders;  // folder, whether a live one was kept aside
    std::string kept;
    Manifest manifest;
    try {
        step("verify", "Checking the backup");
        // verifyBackup has already read the manifest back whole, which the dereference below
        // relies on.
        if (std::string problem = verifyBackup(backupPath); !problem.empty())
            throw BackupFailure("The backup cannot be restored. " + problem);
        manifest = *parseManifest(io::readWholeFile(joinPath(backupPath, "MANIFEST")));
        if (versionNumber(manifest.programVersion) > versionNumber(core::kVersionText))
            throw BackupFailure("The backup was made by a newer version of the program (" + manifest.programVersion +
                                "); restore it with that version.");

        // The workstation database belongs in the system directory and the other two in the
        // database directory. An unknown name refuses the restore before anything is changed.
        for (const auto& saved : manifest.databases) {
            Target t{&saved, store::DatabaseFile::Library, "", std::nullopt, "", "", false};
            if (saved.name == store::fileNameOf(store::DatabaseFile::Workstation)) {
                t.file = store::DatabaseFile::Workstation;
                t.path = joinPath(paths.systemDirectory, saved.name);
            } else if (saved.name == store::fileNameOf(store::DatabaseFile::Users) ||
                       saved.name == store::fileNameOf(store::DatabaseFile::Library)) {
                t.file = saved.name == store::fileNameOf(store::DatabaseFile::Users) ? store::DatabaseFile::Users
                                                                                        : store::DatabaseFile::Library;
                t.path = joinPath(databaseDirectory, saved.name);
            } else {
                throw BackupFailure("The backup cannot be restored: its manifest names an unknown database \"" +
                                    saved.name + "\".");
            }
            // Whether a link file is present decides between server and file, and it must agree
            // with the format stored in the backup.
            t.link = store::readServerLink(t.path);
            if (saved.format == "pgdump" && !t.link)
                throw BackupFailure("The backup holds " + saved.name + " of a library on a PostgreSQL server, but "
                                    "this installation keeps it in a file; link it to a server first.");
            if (saved.format == "sqlite" && t.link)
                throw BackupFailure("The backup holds " + saved.name + " as a file, but this installation keeps it "
                                    "on a PostgreSQL server.");
            t.backupFile = joinPath(joinPath(backupPath, "databases"), saved.stored);
            targets.push_back(std::move(t));
        }
        // Only top-level folders are staged and swapped whole; nested entries come with them.
        for (const auto& folder : manifest.folders)
            if (folder.find('/') == std::string::npos) topFolders.push_back(folder);

        // The locks are taken before anything is kept aside, so a desk that is still working
        // refuses the restore with nothing changed, and the kept copies cannot change while they
        // are made.
        step("guard", "Making sure no desk uses the library");
        DeskGuard guard;
        for (const auto& t : targets) guard.take(t);

        step("keep", "Keeping the current files aside");
        // Two restores in the same second get "-2", "-3" and so on after the stamp.
        kept = joinPath(databaseDirectory, "restore-kept-" + stamp(clock.now()));
        for (int n = 2; fs::exists(kept); ++n)
            kept = joinPath(databaseDirectory, "restore-kept-" + stamp(clock.now()) + "-" + std::to_string(n));
        std::error_code ec;
        fs::create_directories(kept, ec);
        if (ec) throw BackupFailure(io::describeWriteError(ec.value(), "\"" + kept + "\""));
        outcome.keptAside = kept;
        // A server schema is kept with pg_dump. A SQLite file is copied online inside a
        // transaction on the live file so the copy is consistent, and a file SQLite cannot copy is
        // kept byte for byte.
        for (auto& t : targets) {
            if (t.link) {
                t.keptFile = joinPath(kept, t.saved->name + ".dump");
                pgDump(*t.link, t.keptFile, t.saved->name);
            } else if (fs::exists(t.path, ec)) {
                t.keptFile = joinPath(kept, t.saved->name);
                try {
                    io::SqliteFile live(t.path, false);
                    io::SqliteFile copy(t.keptFile, true);
                    live.begin();
                    io::copyDatabase(live, copy, t.saved->name);
                    live.commit();
                } catch (const BackupFailure&) {
                    // A damaged live file is kept as it is.
                    io::copyFile(t.path, t.keptFile);
                }
            }
        }

        // Each folder is staged as "<folder>.restoring" beside the live one, after clearing
        // leftovers of an earlier attempt, so the later swap is a rename within one directory.
        step("stage", "Copying the pictures and digital files");
        for (const auto& folder : topFolders) {
            const std::string staging = joinPath(databaseDirectory, folder + ".restoring");
            fs::remove_all(staging, ec);
            copyTree(joinPath(joinPath(backupPath, "files"), folder), staging);
        }
        for (const auto& f : manifest.files) {
            // The files come back with the times they had, so the next backup
            // knows them as unchanged.
            const std::string slash = f.path.substr(0, f.path.find('/'));
            // Maps "imgbook/a/b.jpg" to "<database directory>/imgbook.restoring/a/b.jpg". Times
            // are set to whole seconds, and a failure to set them passes without an error.
            const std::string staged =
                joinPath(databaseDirectory, slash + ".restoring" + f.path.substr(slash.size()));
            struct timespec times[2] = {{f.mtime, 0}, {f.mtime, 0}};
            ::utimensat(AT_FDCWD, staged.c_str(), times, 0);
        }

        // From here on a failure puts back what was replaced.
        try {
            // Databases go back first, then folders, then the check.
            for (auto& t : targets) {
                step("restore:" + t.saved->name, "Restoring " + t.saved->name);
                if (t.link)
                    pgRestore(t.backupFile, *t.link, t.saved->name);
                else
                    putSqliteBack(t.backupFile, t.path);
                t.restored = true;
            }
            // The live folder moves into the kept folder and the staged one takes its name. The
            // move is recorded before the second rename, so an undo also handles a failed second
            // rename.
            for (const auto& folder : topFolders) {
                step("folder:" + folder, "");
                const std::string live = joinPath(databaseDirectory, folder);
                bool had = fs::exists(live, ec);
                if (had && ::rename(live.c_str(), joinPath(kept, folder).c_str()) != 0)
                    throw BackupFailure(io::describeWriteError(errno, "\"" + live + "\""));
                movedFolders.emplace_back(folder, had);
                if (::rename(joinPath(databaseDirectory, folder + ".restoring").c_str(), live.c_str()) != 0)
                    throw BackupFailure(io::describeWriteError(errno, "\"" + live + "\""));
            }
            step("check", "Checking the restored library");
            if (std::string problem = checkRestored(manifest, targets, databaseDirectory); !problem.empty())
                throw BackupFailure(problem);
        } catch (const std::exception& e) {
            // Errors while undoing are collected rather than thrown, so every database and folder
            // gets its attempt, and they are all reported in one message.
            std::string undo;
            for (auto& t : targets) {
                if (!t.restored) continue;
                try {
                    if (t.link)
                        pgRestore(t.keptFile, *t.link, t.saved->name);
                    else if (!t.keptFile.empty())
                        putSqliteBack(t.keptFile, t.path);
                } catch (const std::exception& u) {
                    undo += std::string(" ") + u.what();
                }
            }
            for (auto it = movedFolders.rbegin(); it != movedFolders.rend(); ++it) {
                const std::string live = joinPath(databaseDirectory, it->first);
                fs::remove_all(live, ec);
                if (it->second && ::rename(joinPath(kept, it->first).c_str(), live.c_str()) != 0)
                    undo += " The folder " + it->first + " is kept in \"" + kept + "\".";
            }
            for (const auto& folder : topFolders) fs::remove_all(joinPath(databaseDirectory, folder + ".restoring"), ec);
            throw BackupFailure(std::string("The restore failed: ") + e.what() +
                                (undo.empty() ? " The library was put back as it was."
                                              : " Putting the library back failed too:" + undo +
                                                    " The replaced files are in \"" + kept + "\"."));
        }
    } catch (const std::exception& e) {
        // This also catches refusals from the checks, the guard and the keeping step. The guard
        // has already released its locks by unwinding, and staged folders are removed so a retry
        // starts clean.
        std::error_code ec;
        for (const auto& folder : topFolders) fs::remove_all(joinPath(databaseDirectory, folder + ".restoring"), ec);
        outcome.ok = false;
        outcome.message = e.what();
        return outcome;
    }

    // A library from an older version gets what opening it would add.
    step("upgrade", "Bringing the library up to date");
    // Runs after the guard has released the tables. Only core::Error is caught, and a failure here
    // leaves the restore successful with a note added.
    std::string upgradeNote;
    try {
        store::Connection library("dbTOVIRAK");
        library.setFileName(joinPath(databaseDirectory, store::fileNameOf(store::DatabaseFile::Library)));
        library.open();
        store::buildMissingTextIndexes(library);
    } catch (const core::Error& e) {
        upgradeNote = std::string(" The search index will be built at the next start: ") + e.what();
    }
    outcome.ok = true;
    outcome.message = "The backup of " + manifest.created.toDateTimeText() +
                      " has been restored and checked. The files it replaced are kept in \"" + kept + "\"." +
                      upgradeNote;
    return outcome;
}

}  // namespace backup
