#pragma once
// The store's SQL as the PostgreSQL server must read it. The table, query and
// dialect code write SQLite's forms; this translation keeps their meaning:
//   ?                      ->  $1, $2, ... in order
//   X COLLATE NOCASE       ->  lower(X COLLATE "C"), and the other side of a
//                              comparison with it as well (SQLite compares
//                              both sides case-blind when one side asks)
//   X LIKE P               ->  X ILIKE P ESCAPE ''  (SQLite's LIKE is ASCII
//                              case-blind and knows no escape character)
//   fold_case(X)           ->  foldedOnServer(X) (below)
// Quoted names and string literals pass untouched. Text columns on the server
// are declared with the "C" collation, so lower(), upper(), ILIKE and the
// order of text are ASCII and byte-wise, as in SQLite.

#include <string>

namespace store {

std::string translateForServer(const std::string& sql);

// The server's form of a case-blind key expression (also used to build the
// indexes, so that the planner recognises them).
std::string caselessOnServer(const std::string& expression);

// The server's form of fold_case(expression), the text folded as searches
// compare it (core::foldCase): upper() under the C.UTF-8 collation maps each
// character as the program does, except that it would fold the dotless i and
// the long s onto I and S; they are set aside as two noncharacters first and
// put back after; the result is of the "C" collation. Also used to build the
// trigram indexes, so that the planner recognises them.
std::string foldedOnServer(const std::string& expression);

}  // namespace store
