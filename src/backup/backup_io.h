#pragma once
// The file, SQLite and PostgreSQL pieces that making and restoring a backup
// share. Every failure throws BackupFailure with a message in plain words.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "store/server_snapshot.h"
#include "store/sqlite_file.h"


namespace backup::io {

using BackupFailure = store::SqliteFileFailure;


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

// The SQLite file pieces (the connection, the online and byte-for-byte
// copies, the row counts from the pages) are the store's; a backup uses them
// under its own names.
using store::copyDatabase;
using store::copyDatabaseFile;
using store::countRowsInFile;
using store::describeSqliteError;
using store::describeWriteError;
using store::SqliteFile;


// Runs a program (argv[0] looked up in PATH) and waits; returns its exit
// status, with what it wrote on its error output in `errors`.
int runProgram(const std::vector<std::string>& argv, std::string& errors);

// Whether a file is a server link file rather than an SQLite database.
bool isLinkFile(const std::string& path);

// A server schema held still for pg_dump, with its row counts (the store's).
using store::ServerSnapshot;

}  // namespace backup::io
