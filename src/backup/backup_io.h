#pragma once
// The file, SQLite and PostgreSQL pieces that making and restoring a backup
// share. Every failure throws BackupFailure with a message in plain words.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"

struct sqlite3;

namespace backup::io {

class BackupFailure : public core::Error {
public:
    using core::Error::Error;
};

// Plain words for an operating-system error number met while writing
// `what` ("the backup disk is full", "the folder ... is not writable").
std::string describeWriteError(int error, const std::string& what);

// SHA-256 of a file as lowercase hex, and its size.
std::pair<std::string, long long> hashFile(const std::string& path);
std::string hashText(const std::string& text);

// Copies a file, returning the SHA-256 of what was read; the copy is flushed
// to the disk before the call returns.
std::string copyFile(const std::string& from, const std::string& to);
// Writes a whole file and flushes it to the disk.
void writeFileDurably(const std::string& path, const std::string& text);
std::string readWholeFile(const std::string& path);
// Flushes a directory's entries (after a rename or a new file in it).
void syncDirectory(const std::string& path);

// An SQLite connection that is closed when it goes.
class SqliteFile {
public:
    SqliteFile(const std::string& path, bool create);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;
    sqlite3* handle() const { return m_db; }
    void exec(const std::string& sql);
    // The ordinary tables (not the virtual ones) with their row counts.
    std::vector<std::pair<std::string, long long>> tableCounts();
    // "ok", or the first problem PRAGMA integrity_check reports.
    std::string integrity();
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    sqlite3* m_db = nullptr;
};

// Plain words for an SQLite failure while writing `what`.
std::string describeSqliteError(sqlite3* db, int code, const std::string& what);

// Copies the whole database of `from` into `to` with SQLite's online backup
// interface: one step, inside a read transaction of `from` that the caller may
// already hold (then the copy is of that transaction's snapshot).
void copyDatabase(SqliteFile& from, SqliteFile& to, const std::string& what);

// Copies the database file of `from` byte for byte to the new file `to`,
// keeping desks waiting as briefly as it can: a first pass copies the file
// while desks go on writing and puts it on the disk, then, inside one read
// transaction of `from` (desks may read but not commit), a second pass
// compares the whole file with the copy and rewrites the blocks that changed
// meanwhile. Afterwards the copy holds the bytes of that moment. The file is
// read through SQLite's own handle, so no other handle of this process is
// opened or closed on it (closing one would drop the process's locks on it).
void copyDatabaseFile(SqliteFile& from, const std::string& to, const std::string& what);

// The rows of every ordinary table (as tableCounts() lists them) of a
// database file no one is writing, counted from its pages directly rather
// than through SQLite's queries: one pass over the mapped file, however
// large the tables. Throws BackupFailure when the file's pages do not form
// sound trees.
std::vector<std::pair<std::string, long long>> countRowsInFile(const std::string& path);

// Runs a program (argv[0] looked up in PATH) and waits; returns its exit
// status, with what it wrote on its error output in `errors`.
int runProgram(const std::vector<std::string>& argv, std::string& errors);

// Whether a file is a server link file rather than an SQLite database.
bool isLinkFile(const std::string& path);

// Row counts of every table in a server schema, read in the transaction of a
// connection that `snapshot` (if not null) receives the exported snapshot of.
class ServerSnapshot {
public:
    explicit ServerSnapshot(const std::string& conninfo);
    ~ServerSnapshot();
    ServerSnapshot(const ServerSnapshot&) = delete;
    ServerSnapshot& operator=(const ServerSnapshot&) = delete;
    // Begins a repeatable-read transaction and exports its snapshot.
    std::string exportSnapshot();
    std::vector<std::pair<std::string, long long>> tableCounts(const std::string& schema);
    void finish();

private:
    std::vector<std::vector<std::string>> query(const std::string& sql,
                                                const std::vector<std::string>& params = {});
    void* m_conn = nullptr;
};

}  // namespace backup::io
