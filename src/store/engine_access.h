#pragma once
// The way past a Connection's tables, queries and scans to the engine behind
// it: SQL in that engine's own language, the SQLite handle, which engine it
// is. For the store itself, its tests and the benchmarks only. Windows,
// printing, the shell and the tools never include this header (a layout test
// holds them to it): what they read and write goes through the store's
// objects, which speak both engines.
//
// Every call here on a closed connection throws core::Error ("The database
// connection NAME is not open"), except sqliteHandle(), which answers nullptr.

#include <string>
#include <vector>

#include "store/connection.h"
#include "store/value.h"

struct sqlite3;

namespace store {

class Engine;

// Runs SQL of the open engine with values bound to its `?` places; returns
// the rows, each a vector of values in column order, none when nothing
// matched. Throws core::Error with the engine's reason when the engine
// refuses or fails; that statement then changed nothing.
std::vector<std::vector<Value>> select(const Connection& connection, const std::string& sql,
                                       const std::vector<Value>& params = {});
// Runs a statement that returns no rows; returns the number of rows it
// changed (0 when none matched). Fails as select() does.
int execute(const Connection& connection, const std::string& sql, const std::vector<Value>& params = {});

// The SQLite handle of an open file connection (benchmarks that load
// millions of rows directly); nullptr on a server or while closed.
sqlite3* sqliteHandle(const Connection& connection);
// Which engine the open connection speaks to.
Connection::Backend backendOf(const Connection& connection);
// The engine itself (store/engine.h), for the store's own files.
Engine& engineOf(const Connection& connection);

// Reaches the engine a Connection keeps to itself; the functions above are
// made of it.
class EngineAccess {
public:
    // The open connection's engine; throws core::Error while closed.
    static Engine& engine(const Connection& connection);
    // The engine, or nullptr while closed.
    static Engine* engineIfOpen(const Connection& connection);
};

}  // namespace store
