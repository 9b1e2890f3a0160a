#pragma once
// A link file: a small text file standing where a shared database file would
// be (TOVIRAK.ABS, SETSRV.ABS), saying that this database lives on a
// PostgreSQL server. It holds the connection string without a password (the
// server authenticates by its own means: a password file, peer or a
// certificate) and the schema on the server that holds the database's tables.
//
//   TOVIRAK SERVER LINK 1
//   conninfo=host=db.school.lan dbname=library user=desk
//   schema=tovirak_library
//
// A file that does not start with the first line is not a link file (an
// SQLite database starts with "SQLite format 3").

#include <optional>
#include <string>

#include "store/schema.h"

namespace store {

struct ServerLink {
    std::string conninfo;
    std::string schema;
};

// The first line of every link file.
inline constexpr const char* kServerLinkMagic = "TOVIRAK SERVER LINK 1";

// The link of the file at `path`; nullopt when it is no link file (or cannot
// be read: opening it then reports the file as usual). A file that starts
// like a link file but lacks the connection string or the schema throws
// core::Error naming the file.
std::optional<ServerLink> readServerLink(const std::string& path);

// Writes a link file: beside the target first, then renamed into place, so a
// failed write leaves an earlier file whole. Throws core::Error.
void writeServerLink(const std::string& path, const ServerLink& link);

// The schema on the server of each shared database.
std::string serverSchemaOf(DatabaseFile file);

// The server engine's own table in each schema, beside the program's tables:
// the identifier of each transaction, written with its work, so that after a
// lost answer to COMMIT a new session can tell whether the work was saved.
inline constexpr const char* kCommitMarksTable = "tovirak_commit_marks";

}  // namespace store
