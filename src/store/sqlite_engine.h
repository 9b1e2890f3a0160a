#pragma once
// Pieces of the SQLite engine that other store files need.

#include <functional>
#include <memory>
#include <string>

struct sqlite3;

namespace store {

class Engine;
class TableLocks;

// The handle of an SQLite engine; nullptr for another engine.
sqlite3* sqliteHandleOf(Engine& engine);

// The table guard of a database file: byte locks on a lock file beside it.
std::unique_ptr<TableLocks> makeFileTableLocks(const std::string& databasePath);

// Builds the FTS5 text indexes missing from an SQLite file (text_index.cpp).
bool buildMissingFtsIndexes(Engine& engine, const std::function<void(long long, long long)>& progress);

}  // namespace store
