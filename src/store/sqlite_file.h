#pragma once
// An SQLite database file handled as a file: a connection closed when it
// goes, its ordinary tables with their row counts, its integrity check, the
// online copy into another file, the byte-for-byte copy that keeps desks
// waiting as briefly as it can, and the row counts read from its pages.
// Backups and restores use these; every failure throws SqliteFileFailure
// with plain words for the librarian.

#include <string>
#include <utility>
#include <vector>

#include "core/error.h"

struct sqlite3;

namespace store {

class SqliteFileFailure : public core::Error {
public:
    using core::Error::Error;
};

// Plain words for an operating-system error number met while writing
// `what` ("the backup disk is full", "the folder ... is not writable").
std::string describeWriteError(int error, const std::string& what);

// An SQLite connection that is closed when it goes.
class SqliteFile {
public:
    SqliteFile(const std::string& path, bool create);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;
    sqlite3* handle() const { return m_db; }
    void exec(const std::string& sql);
    // A transaction of this connection: what is read between begin() and
    // commit() is one state of the file. Both throw SqliteFileFailure.
    void begin() { exec("BEGIN"); }
    void commit() { exec("COMMIT"); }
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
// large the tables. Throws SqliteFileFailure when the file's pages do not form
// sound trees.
std::vector<std::pair<std::string, long long>> countRowsInFile(const std::string& path);

}  // namespace store
