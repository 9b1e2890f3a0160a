// The server engine: a library database in one schema of a PostgreSQL
// server, reached through libpq.

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "core/error.h"
#include "core/text.h"
#include "store/engine.h"
#include "store/server_link.h"
#include "store/server_sql.h"
#include "store/sql_dialect.h"
#include "store/table_locks.h"
#include "store/text_index.h"

namespace store {

namespace {

// Type numbers of the server's built-in types that are read as numbers or bytes.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

class Result {
public:
    explicit Result(PGresult* r) : m_r(r) {}
    ~Result() { PQclear(m_r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* get() const { return m_r; }

private:
    PGresult* m_r;
};

std::string trimmed(const char* text) { return core::trim(text ? text : ""); }

// Server messages made readable for the standard error box, worded like the
// embedded engine's for the cases the program tells apart.
std::string serverMessage(PGconn* conn, PGresult* r) {
    if (PQstatus(conn) == CONNECTION_BAD)
        return "The connection to the database server was lost: " + trimmed(PQerrorMessage(conn));
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string msg = primary ? std::string(primary) : trimmed(PQerrorMessage(conn));
    const std::string code = state ? state : "";
    if (code == "23505") return "Key violation: " + msg;
    if (code == "55P03" || code == "40P01" || code == "40001")
        return "The database is locked by another user: " + msg;
    return msg;
}

// The server refuses text that is not UTF-8, where the embedded engine keeps
// any bytes. A broken sequence (never typed, but possible in imported text)
// becomes U+FFFD instead of failing the whole statement.
std::string validUtf8(const std::string& s) {
    std::string out;
    std::size_t i = 0;
    bool changed = false;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size() && c != 0;
        for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok && len == 2) ok = c >= 0xC2;
        if (ok) {
            out.append(s, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
            changed = true;
        }
    }
    return changed ? out : s;
}

std::string serverType(const FieldDef& f) {
    switch (f.type) {
        case FieldType::Integer: return "bigint NOT NULL DEFAULT 0";
        case FieldType::Float: return "double precision NOT NULL DEFAULT 0";
        case FieldType::Blob: return "bytea";
        default: return "text COLLATE \"C\" NOT NULL DEFAULT ''";
    }
}

std::string indexComment(const IndexDef& idx) {
    std::string s = idx.caseInsensitive ? "nocase:" : "case:";
    for (std::size_t i = 0; i < idx.fields.size(); ++i) s += (i ? "," : "") + idx.fields[i];
    return s;
}

std::string literal(const std::string& text) { return "'" + core::replaceAll(text, "'", "''") + "'"; }

class ServerEngine;

// "Another workstation has the table open": session advisory locks of the
// server, shared while a table or query object holds the table, exclusive to
// empty it. The server drops them when a workstation's session ends, however
// it ends.
class ServerTableLocks final : public TableLocks {
public:
    ServerTableLocks(ServerEngine& engine, std::string schema) : m_engine(engine), m_schema(std::move(schema)) {}

    bool acquireShared(const std::string& table) override;
    void releaseShared(const std::string& table) override;
    bool acquireExclusive(const std::string& table) override;
    void releaseExclusive(const std::string& table) override;

private:
    std::int64_t keyOf(const std::string& table) const {
        std::uint64_t h = 14695981039346656037ull;
        for (unsigned char c : m_schema + "." + core::asciiUpper(table)) {
            h ^= c;
            h *= 1099511628211ull;
        }
        return static_cast<std::int64_t>(h);
    }
    bool call(const char* function, const std::string& table);

    ServerEngine& m_engine;
    std::string m_schema;
    std::map<std::string, int> m_shared;  // upper-cased table name -> open count
};

class ServerEngine final : public Engine {
public:
    ServerEngine(PGconn* conn, std::string schema) : m_conn(conn), m_schema(std::move(schema)) {}
    // The table marks go at once, not when the server notices the session
    // has ended, so another desk may empty the table right after this closes.
    ~ServerEngine() override {
        if (PQstatus(m_conn) == CONNECTION_OK) PQclear(PQexec(m_conn, "SELECT pg_advisory_unlock_all()"));
        PQfinish(m_conn);
    }

    void startSession(bool multiUser, bool schemaMustExist) {
        PQsetClientEncoding(m_conn, "UTF8");
        if (schemaMustExist && select("SELECT 1 FROM pg_namespace WHERE nspname = ?", {m_schema}).empty())
            throw core::Error("the database server holds no library database in the schema \"" + m_schema + "\"");
        std::string path = quoteIdentifier(m_schema);
        // The trigram operators live where the extension was installed.
        auto trgm = select("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
                           "WHERE e.extname = 'pg_trgm'",
                           {});
        if (!trgm.empty()) path += ", " + quoteIdentifier(std::get<std::string>(trgm[0][0]));
        execute("SET search_path TO " + path, {});
        // A row another desk holds is waited for as long as the embedded
        // engine waits for the file, then reported.
        execute(std::string("SET lock_timeout = '") + (multiUser ? "5s" : "1500ms") + "'", {});
    }

    Rows select(const std::string& sql, const std::vector<Value>& params) override {
        Result r(run(sql, params));
        Rows rows;
        const int n = PQntuples(r.get()), cols = PQnfields(r.get());
        rows.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            std::vector<Value> row;
            row.reserve(static_cast<std::size_t>(cols));
            for (int c = 0; c < cols; ++c) row.push_back(valueAt(r.get(), i, c));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    int execute(const std::string& sql, const std::vector<Value>& params) override {
        Result r(run(sql, params));
        const char* changed = PQcmdTuples(r.get());
        return changed && *changed ? std::atoi(changed) : 0;
    }

    std::unique_ptr<TableDef> readLayout(const std::string& tableName) override {
        auto found = select(
            "SELECT c.relname::text, c.oid::bigint FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = ? AND c.relkind = 'r' AND upper(c.relname::text) = upper(?) ORDER BY c.relname",
            {m_schema, tableName});
        if (found.empty()) return nullptr;
        auto layout = std::make_unique<TableDef>();
        layout->name = std::get<std::string>(found[0][0]);
        const Value oid = found[0][1];
        for (const auto& col : select("SELECT a.attname::text, col_description(a.attrelid, a.attnum) FROM pg_attribute a "
                                      "WHERE a.attrelid = ?::bigint::oid AND a.attnum > 0 AND NOT a.attisdropped "
                                      "AND a.attname <> 'rowid' ORDER BY a.attnum",
                                      {oid})) {
            const std::string name = std::get<std::string>(col[0]);
            const std::string declared = std::holds_alternative<std::string>(col[1]) ? std::get<std::string>(col[1]) : "";
            auto field = fieldFromDeclared(name, declared);
            layout->fields.push_back(field ? *field : FieldDef{name, FieldType::Text, 0});
        }
        const std::string prefix = core::asciiUpper(layout->name) + ".";
        for (const auto& idx : select("SELECT i.relname::text, x.indisunique, obj_description(i.oid, 'pg_class') "
                                      "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
                                      "WHERE x.indrelid = ?::bigint::oid ORDER BY i.oid",
                                      {oid})) {
            if (!std::holds_alternative<std::string>(idx[2])) continue;
            const std::string comment = std::get<std::string>(idx[2]);
            const auto colon = comment.find(':');
            if (colon == std::string::npos) continue;
            const std::string kind = comment.substr(0, colon);
            if (kind != "nocase" && kind != "case") continue;
            IndexDef def;
            const std::string stored = std::get<std::string>(idx[0]);
            def.name = core::startsWith(core::asciiUpper(stored), prefix) ? stored.substr(prefix.size()) : stored;
            def.unique = std::get<std::int64_t>(idx[1]) != 0;
            def.caseInsensitive = kind == "nocase";
            std::string rest = comment.substr(colon + 1);
            for (std::size_t at = 0; at <= rest.size();) {
                std::size_t comma = rest.find(',', at);
                if (comma == std::string::npos) comma = rest.size();
                if (comma > at) def.fields.push_back(rest.substr(at, comma - at));
                at = comma + 1;
            }
            layout->indexes.push_back(std::move(def));
        }
        return layout;
    }

    void begin() override { execute("BEGIN", {}); }

    // A statement that failed inside the transaction leaves it aborted: the
    // server would answer COMMIT by rolling everything back and still report
    // success. That is said out loud instead.
    void commit() override {
        if (PQtransactionStatus(m_conn) == PQTRANS_INERROR) {
            try {
                execute("ROLLBACK", {});
            } catch (const core::Error&) {
            }
            throw core::Error("Nothing was saved: the database server rolled the transaction back after an "
                              "earlier error.");
        }
        execute("COMMIT", {});
    }
    void rollback() override { execute("ROLLBACK", {}); }
    bool transactionEndedByEngine() override {
        const auto status = PQtransactionStatus(m_conn);
        return status == PQTRANS_IDLE || status == PQTRANS_UNKNOWN;
    }
    // Other desks write at the same time; a row read to be re-checked is
    // locked until the commit, so a second desk waits and then sees the
    // first desk's write.
    std::string rowLockClause() const override { return " FOR UPDATE"; }

    void compact() override {
        for (const auto& t : select("SELECT tablename::text FROM pg_tables WHERE schemaname = ?", {m_schema}))
            execute("VACUUM (FULL, ANALYZE) " + quoteIdentifier(m_schema) + "." + quoteIdentifier(std::get<std::string>(t[0])), {});
    }

    std::unique_ptr<TableLocks> makeTableLocks() override {
        return std::make_unique<ServerTableLocks>(*this, m_schema);
    }

    void createTable(const TableDef& table) override {
        const std::string t = quoteIdentifier(table.name);
        std::string sql = "CREATE TABLE " + t + " (rowid bigserial PRIMARY KEY";
        for (const auto& f : table.fields) sql += ", " + quoteIdentifier(f.name) + " " + serverType(f);
        execute(sql + ")", {});
        // The declared types of the embedded files, read back by readLayout.
        for (const auto& f : table.fields)
            execute("COMMENT ON COLUMN " + t + "." + quoteIdentifier(f.name) + " IS " + literal(declaredType(f)), {});
        for (const auto& idx : table.indexes) {
            const std::string name = quoteIdentifier(table.name + "." + idx.name);
            std::string cols;
            for (const auto& f : idx.fields)
                cols += (cols.empty() ? "" : ", ") + (idx.caseInsensitive ? caselessOnServer(quoteIdentifier(f)) : quoteIdentifier(f));
            // The row id ends every key, as in the embedded files, so that
            // walking equal keys in row order is an index walk too.
            if (!idx.unique) cols += ", rowid";
            execute(std::string("CREATE ") + (idx.unique ? "UNIQUE " : "") + "INDEX " + name + " ON " + t + " (" +
                        cols + ")",
                    {});
            execute("COMMENT ON INDEX " + name + " IS " + literal(indexComment(idx)), {});
        }
    }

    // One trigram index per field over the folded text that searches
    // compare; the planner answers `fold(F) ILIKE '%...%'` from it. One of an
    // older form (over upper(F)) is replaced.
    void createTextIndex(const TextIndexDef& index) override {
        for (const auto& f : index.fields) {
            const std::string name = quoteIdentifier(index.name + "." + f);
            if (hasFieldTextIndex(index, f, false) && !hasFieldTextIndex(index, f, true))
                execute("DROP INDEX IF EXISTS " + name, {});
            execute("CREATE INDEX IF NOT EXISTS " + name + " ON " + quoteIdentifier(index.table) + " USING gin (" +
                        foldedOnServer(quoteIdentifier(f)) + " gin_trgm_ops)",
                    {});
        }
    }
    bool hasTextIndex(const TextIndexDef& index) override {
        for (const auto& f : index.fields)
            if (!hasFieldTextIndex(index, f, true)) return false;
        return true;
    }
    bool narrowsSearchesByTextIndex() const override { return false; }
    bool buildMissingTextIndexes(const std::function<void(long long, long long)>& progress) override {
        bool built = false;
        for (const auto& index : textIndexes()) {
            if (!readLayout(index.table) || hasTextIndex(index)) continue;
            if (progress) progress(0, 1);
            createTextIndex(index);
            built = true;
        }
        if (built && progress) progress(1, 1);
        return built;
    }

private:
    friend class ServerTableLocks;

    // Whether the trigram index of one field exists (over the folded text
    // when `folded`, in any form otherwise).
    bool hasFieldTextIndex(const TextIndexDef& index, const std::string& field, bool folded) {
        return !select("SELECT 1 FROM pg_indexes WHERE schemaname = ? AND indexname = ?" +
                           std::string(folded ? " AND indexdef LIKE '%translate%'" : ""),
                       {m_schema, index.name + "." + field})
                    .empty();
    }

    const std::string& translated(const std::string& sql) {
        auto it = m_translated.find(sql);
        if (it != m_translated.end()) return it->second;
        if (m_translated.size() > 4096) m_translated.clear();
        return m_translated.emplace(sql, translateForServer(sql)).first->second;
    }

    PGresult* run(const std::string& sql, const std::vector<Value>& params) {
        const std::string& text = translated(sql);
        const std::size_t n = params.size();
        std::vector<std::string> texts(n);
        std::vector<const char*> values(n, nullptr);
        std::vector<int> lengths(n, 0), formats(n, 0);
        std::vector<Oid> types(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const Value& v = params[i];
            if (auto num = std::get_if<std::int64_t>(&v)) {
                texts[i] = std::to_string(*num);
            } else if (auto d = std::get_if<double>(&v)) {
                char buf[64];
                auto res = std::to_chars(buf, buf + sizeof buf, *d);
                texts[i].assign(buf, res.ptr);
            } else if (auto s = std::get_if<std::string>(&v)) {
                texts[i] = validUtf8(*s);
            } else if (auto b = std::get_if<Blob>(&v)) {
                values[i] = reinterpret_cast<const char*>(b->bytes.data());
                lengths[i] = static_cast<int>(b->bytes.size());
                formats[i] = 1;
                types[i] = kBytea;
                if (b->bytes.empty()) values[i] = "";
                continue;
            } else {
                continue;  // NULL
            }
            values[i] = texts[i].c_str();
            lengths[i] = static_cast<int>(texts[i].size());
        }
        PGresult* r = nullptr;
        if (const std::string* name = preparedName(text, types)) {
            r = PQexecPrepared(m_conn, name->c_str(), static_cast<int>(n), values.data(), lengths.data(),
                               formats.data(), 0);
        } else {
            r = PQexecParams(m_conn, text.c_str(), static_cast<int>(n), types.data(), values.data(),
                             lengths.data(), formats.data(), 0);
        }
        const auto status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string msg = serverMessage(m_conn, r);
            PQclear(r);
            throw core::Error(msg);
        }
        return r;
    }

    // The statements a desk repeats (look-ups by key, steps through an
    // index, inserts and updates) are parsed once per session and their
    // plans kept by the server. A text search is planned for each pattern:
    // whether its trigram index pays depends on the pattern.
    const std::string* preparedName(const std::string& text, const std::vector<Oid>& types) {
        auto it = m_prepared.find(text);
        if (it != m_prepared.end()) return &it->second;
        const std::string head = core::asciiUpper(text.substr(0, 7));
        const bool repeatable = (core::startsWith(head, "SELECT") || core::startsWith(head, "INSERT") ||
                                 core::startsWith(head, "UPDATE") || core::startsWith(head, "DELETE")) &&
                                text.find("ILIKE") == std::string::npos;
        if (!repeatable) return nullptr;
        if (m_prepared.size() >= 2000) {
            PQclear(PQexec(m_conn, "DEALLOCATE ALL"));
            m_prepared.clear();
        }
        const std::string name = "tovirak_" + std::to_string(++m_preparedCount);
        Result made(PQprepare(m_conn, name.c_str(), text.c_str(), static_cast<int>(types.size()), types.data()));
        if (PQresultStatus(made.get()) != PGRES_COMMAND_OK) throw core::Error(serverMessage(m_conn, made.get()));
        return &m_prepared.emplace(text, name).first->second;
    }

    static Value valueAt(PGresult* r, int row, int col) {
        if (PQgetisnull(r, row, col)) return std::monostate{};
        const char* text = PQgetvalue(r, row, col);
        const int length = PQgetlength(r, row, col);
        switch (PQftype(r, col)) {
            case kInt2:
            case kInt4:
            case kInt8:
            case kOid: return static_cast<std::int64_t>(std::strtoll(text, nullptr, 10));
            case kFloat4:
            case kFloat8:
            case kNumeric: return std::strtod(text, nullptr);
            case kBool: return static_cast<std::int64_t>(text[0] == 't' ? 1 : 0);
            case kBytea: {
                std::size_t size = 0;
                unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
                Blob b;
                if (bytes) b.bytes.assign(bytes, bytes + size);
                PQfreemem(bytes);
                return b;
            }
            default: return std::string(text, static_cast<std::size_t>(length));
        }
    }

    PGconn* m_conn;
    std::string m_schema;
    std::unordered_map<std::string, std::string> m_translated;
    std::unordered_map<std::string, std::string> m_prepared;  // server text -> statement name
    long m_preparedCount = 0;
};

bool ServerTableLocks::call(const char* function, const std::string& table) {
    auto rows = m_engine.select(std::string("SELECT ") + function + "(?::bigint)", {keyOf(table)});
    return !rows.empty() && std::holds_alternative<std::int64_t>(rows[0][0]) && std::get<std::int64_t>(rows[0][0]) != 0;
}

bool ServerTableLocks::acquireShared(const std::string& table) {
    m_failureReason.clear();
    const std::string key = core::asciiUpper(table);
    int& count = m_shared[key];
    if (count == 0 && !call("pg_try_advisory_lock_shared", table)) {
        m_shared.erase(key);
        return false;
    }
    ++count;
    return true;
}

void ServerTableLocks::releaseShared(const std::string& table) {
    auto it = m_shared.find(core::asciiUpper(table));
    if (it == m_shared.end()) return;
    if (--it->second == 0) {
        m_shared.erase(it);
        try {
            call("pg_advisory_unlock_shared", table);
        } catch (const core::Error&) {
            // A lost session has dropped the lock already.
        }
    }
}

// A session's own shared hold never stands in its way; any other session's
// does, until that session releases it or ends.
bool ServerTableLocks::acquireExclusive(const std::string& table) {
    m_failureReason.clear();
    try {
        return call("pg_try_advisory_lock", table);
    } catch (const core::Error& e) {
        m_failureReason = e.what();
        return false;
    }
}

void ServerTableLocks::releaseExclusive(const std::string& table) {
    try {
        call("pg_advisory_unlock", table);
    } catch (const core::Error&) {
    }
}

}  // namespace

std::unique_ptr<Engine> openServerEngine(const ServerLink& link, bool multiUser, bool schemaMustExist) {
    PGconn* conn = PQconnectdb(link.conninfo.c_str());
    if (!conn) throw core::Error("the database server cannot be reached (out of memory)");
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string why = trimmed(PQerrorMessage(conn));
        PQfinish(conn);
        throw core::Error("the database server cannot be reached (" + why + ")");
    }
    auto engine = std::make_unique<ServerEngine>(conn, link.schema);
    engine->startSession(multiUser, schemaMustExist);
    return engine;
}

}  // namespace store
