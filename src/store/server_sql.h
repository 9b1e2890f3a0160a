#pragma once
// The store's SQL as the PostgreSQL server must read it. The table, query and
// dialect code write SQLite's forms; this translation keeps their meaning:
//   ?                      ->  $1, $2, ... in order
//   X COLLATE NOCASE       ->  lower(X COLLATE "C"), and the other side of a
//                              comparison with it as well (SQLite compares
//                              both sides case-blind when one side asks)
//   X LIKE P               ->  X ILIKE P ESCAPE ''  (SQLite's LIKE is ASCII
//                              case-blind and knows no escape character)
// Quoted names and string literals pass untouched. Text columns on the server
// are declared with the "C" collation, so lower(), upper(), ILIKE and the
// order of text are ASCII and byte-wise, as in SQLite.

#include <string>

namespace store {

std::string translateForServer(const std::string& sql);

// The server's form of a case-blind key expression (also used to build the
// indexes, so that the planner recognises them).
std::string caselessOnServer(const std::string& expression);

}  // namespace store
