#include "store/server_copy.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/engine.h"
#include "store/engine_access.h"
#include "store/schema.h"
#include "store/server_link.h"
#include "store/sql_dialect.h"
#include "store/text_index.h"

namespace store {

namespace {

// Values as the server's typed columns take them: the embedded files accept
// any value in any column, the server does not.
Value forField(const FieldDef& f, const Value& v) {
    switch (f.type) {
        case FieldType::Integer:
            if (auto s = std::get_if<std::string>(&v)) return core::toInteger(*s);
            if (auto d = std::get_if<double>(&v)) return static_cast<std::int64_t>(std::llround(*d));
            if (std::holds_alternative<std::monostate>(v)) return std::int64_t{0};
            return v;
        case FieldType::Float:
            if (auto s = std::get_if<std::string>(&v)) return core::trim(*s).empty() ? 0.0 : core::toNumber(*s);
            if (auto n = std::get_if<std::int64_t>(&v)) return static_cast<double>(*n);
            if (std::holds_alternative<std::monostate>(v)) return 0.0;
            return v;
        case FieldType::Blob:
            if (auto s = std::get_if<std::string>(&v)) {
                Blob b;
                b.bytes.assign(s->begin(), s->end());
                return b;
            }
            return v;
        default:
            if (auto n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
            if (auto d = std::get_if<double>(&v)) return core::formatPlainNumber(*d);
            if (auto b = std::get_if<Blob>(&v)) return std::string(b->bytes.begin(), b->bytes.end());
            if (std::holds_alternative<std::monostate>(v)) return std::string();
            return v;
    }
}

long long countOf(Engine& e, const std::string& table) {
    return std::get<std::int64_t>(e.select("SELECT count(*) FROM " + quoteIdentifier(table), {}).at(0).at(0));
}

// Copies one table in row-id order, a few hundred rows per statement, keeping
// the row ids; returns the rows copied.
long long copyTable(Engine& from, Engine& to, const TableDef& def, const TableDef& stored) {
    std::vector<const FieldDef*> fields;
    for (const auto& f : def.fields)
        for (const auto& s : stored.fields)
            if (core::equalsIgnoreCase(f.name, s.name)) fields.push_back(&f);
    std::string cols = "rowid";
    for (const auto* f : fields) cols += ", " + quoteIdentifier(f->name);
    const std::size_t perRow = fields.size() + 1;
    const std::size_t batch = std::min<std::size_t>(500, 60000 / perRow);
    const std::string read = "SELECT " + cols + " FROM " + quoteIdentifier(stored.name) +
                             " WHERE rowid > ? ORDER BY rowid LIMIT " + std::to_string(batch);
    std::string marks = "(?";
    for (std::size_t i = 1; i < perRow; ++i) marks += ", ?";
    marks += ")";
    long long copied = 0;
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        auto rows = from.select(read, {after});
        if (rows.empty()) break;
        std::string sql = "INSERT INTO " + quoteIdentifier(def.name) + " (" + cols + ") VALUES ";
        std::vector<Value> params;
        params.reserve(rows.size() * perRow);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            sql += (r ? ", " : "") + marks;
            params.push_back(rows[r][0]);
            for (std::size_t i = 0; i < fields.size(); ++i) params.push_back(forField(*fields[i], rows[r][i + 1]));
        }
        to.execute(sql, params);
        copied += static_cast<long long>(rows.size());
        after = std::get<std::int64_t>(rows.back()[0]);
        if (rows.size() < batch) break;
    }
    // New rows continue after the copied row ids.
    to.execute("SELECT setval(pg_get_serial_sequence(?, 'rowid'), coalesce((SELECT max(rowid) FROM " +
                   quoteIdentifier(def.name) + "), 0) + 1, false)",
               {quoteIdentifier(def.name)});
    return copied;
}

}  // namespace

ServerCopyReport copyLibraryToServer(const std::string& directory, const std::string& conninfo,
                                     const std::function<void(const std::string& table)>& progress) {
    const std::vector<DatabaseFile> files = {DatabaseFile::Users, DatabaseFile::Library};
    for (auto file : files) {
        const std::string path = directory + "/" + fileNameOf(file);
        if (!std::filesystem::is_regular_file(path))
            throw core::Error("There is no database file \"" + path + "\" to copy");
        if (readServerLink(path))
            throw core::Error("\"" + path + "\" already links to a database server; there is nothing to copy");
        if (std::filesystem::exists(path + ".sqlite"))
            throw core::Error("\"" + path + ".sqlite\" exists already; move it away before copying");
    }
    ServerCopyReport report;
    // One server session writes both schemas in one transaction: either the
    // whole library arrives or nothing does.
    ServerLink first{conninfo, serverSchemaOf(DatabaseFile::Library)};
    auto server = openServerEngine(first, true, false);
    server->begin();
    server->execute("CREATE EXTENSION IF NOT EXISTS pg_trgm SCHEMA public", {});
    const std::string trgm = std::get<std::string>(
        server->select("SELECT n.nspname::text FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
                       "WHERE e.extname = 'pg_trgm'",
                       {})
            .at(0)
            .at(0));
    for (auto file : files) {
        const std::string schema = serverSchemaOf(file);
        auto existing = server->select(
            "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? "
            "AND c.relkind = 'r'",
            {schema});
        const bool schemaExists = !server->select("SELECT 1 FROM pg_namespace WHERE nspname = ?", {schema}).empty();
        if (std::get<std::int64_t>(existing.at(0).at(0)) > 0)
            throw core::Error("The server already holds a library: the schema \"" + schema +
                              "\" has tables. Nothing was copied.");
        if (!schemaExists) server->execute("CREATE SCHEMA " + quoteIdentifier(schema), {});
        server->execute("SET LOCAL search_path TO " + quoteIdentifier(schema) + ", " + quoteIdentifier(trgm), {});

        Connection source("copy");
        source.setFileName(directory + "/" + fileNameOf(file));
        source.open();
        for (const auto& def : tablesOf(file)) {
            if (progress) progress(schema + "." + def.name);
            server->createTable(def);
            const TableDef* stored = source.tableLayout(def.name);
            long long copied = stored ? copyTable(engineOf(source), *server, def, *stored) : 0;
            const long long there = countOf(*server, def.name);
            const long long here = stored ? countOf(engineOf(source), stored->name) : 0;
            if (there != here || copied != here)
                throw core::Error("The copy of " + def.name + " holds " + std::to_string(there) + " rows, the file " +
                                  std::to_string(here) + ". Nothing was copied.");
            report.tables.push_back({schema + "." + def.name, there});
        }
        for (const auto& index : textIndexes())
            if (server->readLayout(index.table)) server->createTextIndex(index);
    }
    server->commit();
    // The copied rows are settled at once rather than when the server's
    // background work gets to the new tables: VACUUM marks every copied
    // page as visible to all and every row as committed (otherwise the first
    // searches after the copy check each row's transaction and write the
    // pages back), and ANALYZE gathers the statistics from which the planner
    // chooses between the trigram and the row-order walk. The library is
    // complete already; a server that refuses or runs out of time here
    // leaves that work to its background vacuum, and the copy still counts.
    try {
        server->execute("SELECT set_config('statement_timeout', '0', false)", {});
        for (const auto& [table, rows] : report.tables) {
            const auto dot = table.find('.');
            server->execute("VACUUM (ANALYZE) " + quoteIdentifier(table.substr(0, dot)) + "." +
                                quoteIdentifier(table.substr(dot + 1)),
                            {});
        }
    } catch (const core::Error& e) {
        report.settledLater = e.what();
    }

    // The server holds the library now: each file gives way to its link.
    for (auto file : files) {
        const std::string path = directory + "/" + fileNameOf(file);
        writeServerLink(path + ".link", {conninfo, serverSchemaOf(file)});
        std::filesystem::rename(path, path + ".sqlite");
        std::filesystem::rename(path + ".link", path);
    }
    return report;
}

}  // namespace store
