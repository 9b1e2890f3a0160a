/*
 * Each object holds one libpq connection of its own and runs every statement through query, which
 * sends text parameters and returns all rows as strings. exportSnapshot opens a read-only
 * repeatable-read transaction and names its snapshot; tableCounts run after it count the tables as
 * of that snapshot, and finish commits it. The destructor closes the connection.
 */
#include "store/server_snapshot.h"

#include "store/pq_library.h"

#include "core/error.h"

namespace store {

namespace {

std::string reasonOf(PGconn* conn) {
    std::string why = pq().PQerrorMessage(conn);
    while (!why.empty() && why.back() == '\n') why.pop_back();
    return why;
}

// Embedded double quotes are doubled, so a"b becomes "a""b", keeping any table name one
// identifier.
std::string quoted(const std::string& name) {
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

}  // namespace

ServerSnapshot::ServerSnapshot(const std::string& conninfo) {
    PGconn* conn = pq().PQconnectdb(conninfo.c_str());
    m_conn = conn;
    if (pq().PQstatus(conn) != CONNECTION_OK) throw core::Error("Cannot reach the library's server: " + reasonOf(conn));
}

ServerSnapshot::~ServerSnapshot() { pq().PQfinish(static_cast<PGconn*>(m_conn)); }

std::vector<std::vector<std::string>> ServerSnapshot::query(const std::string& sql,
                                                            const std::vector<std::string>& params) {
    auto* conn = static_cast<PGconn*>(m_conn);
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    // All parameters go as text with server-inferred types, and results come back in text form;
    // the pointers in values stay valid because params outlives the call.
    PGresult* r = pq().PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0);
    const auto status = pq().PQresultStatus(r);
    // COMMAND_OK is accepted so that BEGIN and COMMIT pass and yield no rows.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        pq().PQclear(r);
        throw core::Error("The library's server refused: " + reasonOf(conn));
    }
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < pq().PQntuples(r); ++i) {
        rows.emplace_back();
        for (int j = 0; j < pq().PQnfields(r); ++j) rows.back().emplace_back(pq().PQgetvalue(r, i, j));
    }
    pq().PQclear(r);
    return rows;
}

std::string ServerSnapshot::exportSnapshot() {
    query("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    // The snapshot can be imported only while this transaction stays open, so finish must wait
    // until the other program has taken it up.
    return query("SELECT pg_export_snapshot()").at(0).at(0);
}

std::vector<std::pair<std::string, long long>> ServerSnapshot::tableCounts(const std::string& schema) {
    std::vector<std::pair<std::string, long long>> counts;
    for (const auto& row : query("SELECT table_name::text FROM information_schema.tables WHERE table_schema = $1 "
                                 "AND table_type = 'BASE TABLE' ORDER BY 1",
                                 {schema})) {
        // Schema and table names are quoted because they are sent as the catalogue stores them,
        // case included.
        auto n = query("SELECT count(*) FROM " + quoted(schema) + "." + quoted(row[0]));
        counts.emplace_back(row[0], std::stoll(n.at(0).at(0)));
    }
    return counts;
}

// After COMMIT the exported snapshot can no longer be imported.
void ServerSnapshot::finish() { query("COMMIT"); }

}  // namespace store
