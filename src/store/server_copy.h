#pragma once
// Moving the two shared databases of an installation (the user database
// SETSRV.ABS and the library TOVIRAK.ABS) to a PostgreSQL server.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace store {

struct ServerCopyReport {
    // Every table copied, as "SCHEMA.TABLE", with its row count (the same on
    // both sides: the copy verifies it before committing).
    std::vector<std::pair<std::string, long long>> tables;
    // Empty when the copied tables were also vacuumed and their statistics
    // gathered; else the server's reason for not doing so then (the library
    // is complete all the same, and the server's background vacuum does it
    // later).
    std::string settledLater;
};

// Copies SETSRV.ABS and TOVIRAK.ABS of `directory` (SQLite databases) to the
// server named by `conninfo`: creates both schemas with every table, index
// and text index, copies every row in one transaction, verifies the row count
// of every table, then replaces the two files by link files (the SQLite files
// are kept beside them as TOVIRAK.ABS.sqlite and SETSRV.ABS.sqlite). Refuses (core::Error, nothing
// changed) when the server already holds a library or user database, when
// either file is already a link file, or when the server cannot be reached.
ServerCopyReport copyLibraryToServer(const std::string& directory, const std::string& conninfo,
                                     const std::function<void(const std::string& table)>& progress = {});

}  // namespace store
