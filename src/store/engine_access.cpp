/*
 * Gives the store's free functions a way to reach the engine a Connection keeps private.
 * EngineAccess::engine checks that the connection is open before handing back the engine, and
 * select, execute, backendOf and engineOf all go through it, so each of them throws on a closed
 * connection. sqliteHandle alone uses engineIfOpen, so it answers nullptr instead of throwing.
 */
#include "store/engine_access.h"

#include "store/engine.h"
#include "store/sqlite_engine.h"

namespace store {

Engine& EngineAccess::engine(const Connection& connection) {
    connection.requireOpen();
    return *connection.m_engine;
}

Engine* EngineAccess::engineIfOpen(const Connection& connection) { return connection.m_engine.get(); }

std::vector<std::vector<Value>> select(const Connection& connection, const std::string& sql,
                                       const std::vector<Value>& params) {
    return EngineAccess::engine(connection).select(sql, params);
}

int execute(const Connection& connection, const std::string& sql, const std::vector<Value>& params) {
    return EngineAccess::engine(connection).execute(sql, params);
}

sqlite3* sqliteHandle(const Connection& connection) {
    Engine* engine = EngineAccess::engineIfOpen(connection);
    return engine ? sqliteHandleOf(*engine) : nullptr;
}

Connection::Backend backendOf(const Connection& connection) {
    // An open engine with no SQLite handle is reported as PostgreSQL.
    return sqliteHandleOf(EngineAccess::engine(connection)) ? Connection::Backend::SQLite
                                                            : Connection::Backend::PostgreSQL;
}

Engine& engineOf(const Connection& connection) { return EngineAccess::engine(connection); }

}  // namespace store
