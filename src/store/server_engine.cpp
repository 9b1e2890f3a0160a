// The server engine: a library database in one schema of a PostgreSQL
// server, reached through libpq.

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>

#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/engine.h"
#include "store/pq_library.h"
#include "store/server_link.h"
#include "store/sql_dialect.h"
#include "store/sql_writer.h"
#include "store/table_locks.h"
#include "store/text_index.h"

namespace store {

namespace {

// Type numbers of the server's built-in types that are read as numbers or bytes.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

using SteadyClock = std::chrono::steady_clock;

// A server that cannot be reached, or that accepts the connection and never
// answers, is reported within this time from the start of connecting.
constexpr auto kReachLimit = std::chrono::seconds(10);
// The server cancels a statement running longer than this (rebuilding and
// compacting excepted); a server that has not answered a little after it is
// taken for lost.
constexpr const char* kStatementLimitSetting = "60s";
constexpr auto kAnswerLimit = std::chrono::seconds(75);
// How long finding out whether a commit whose answer was lost has landed may
// take: the server may be restarting.
constexpr auto kCommitCheckLimit = std::chrono::seconds(15);

constexpr const char* kCommitMarks = kCommitMarksTable;

// Connection settings that come before the link's own (which win where both
// name one): a connection attempt gives up after 5 s per server address, and
// the operating system checks an idle connection every few seconds and drops
// it when the server has gone silent, as it does unacknowledged data.
PGconn* connectTo(const std::string& conninfo) {
    const char* keys[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", "dbname", "client_encoding", nullptr};
    const char* values[] = {"5", "1", "5", "2", "3", "10000", conninfo.c_str(), "UTF8", nullptr};
    return pq().PQconnectdbParams(keys, values, 1);
}

std::string newCommitMark() {
    std::random_device random;
    static const char* digits = "0123456789abcdef";
    std::string mark;
    for (int i = 0; i < 8; ++i) {
        const unsigned v = random();
        for (int k = 0; k < 4; ++k) mark += digits[(v >> (k * 4)) & 0xF];
    }
    return mark;
}

class Result {
public:
    explicit Result(PGresult* r) : m_r(r) {}
    ~Result() {
        if (m_r) pq().PQclear(m_r);
    }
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
    if (pq().PQstatus(conn) == CONNECTION_BAD)
        return "The connection to the database server was lost: " + trimmed(pq().PQerrorMessage(conn));
    const char* state = r ? pq().PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? pq().PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string msg = primary ? std::string(primary) : trimmed(pq().PQerrorMessage(conn));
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

class ServerEngine;

// "Another workstation has the table open": session advisory locks of the
// server, shared while a table or query object holds the table, exclusive to
// empty it. The server drops them when a workstation's session ends, however
// it ends; a session made again after a lost connection takes the shared
// ones again before it does anything else.
class ServerTableLocks final : public TableLocks {
public:
    ServerTableLocks(ServerEngine& engine, std::string schema);
    ~ServerTableLocks() override;

    bool acquireShared(const std::string& table) override;
    void releaseShared(const std::string& table) override;
    bool acquireExclusive(const std::string& table) override;
    void releaseExclusive(const std::string& table) override;

    // Takes every shared mark held again in a new session; returns the first
    // table another workstation now holds exclusively, or empty.
    std::string retake();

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
    ServerEngine(ServerLink link, bool multiUser) : m_link(std::move(link)), m_multiUser(multiUser) {}
    // The table marks go at once, not when the server notices the session
    // has ended, so another desk may empty the table right after this closes.
    ~ServerEngine() override {
        if (connected() && !pq().PQisBusy(m_conn)) {
            m_connecting = true;  // never made again for this
            m_deadline = SteadyClock::now() + std::chrono::seconds(2);
            try {
                execute("SELECT pg_advisory_unlock_all()", {});
            } catch (const core::Error&) {
            }
        }
        // Never connected (libpq itself may have failed to load): nothing to end.
        if (m_conn) pq().PQfinish(m_conn);
    }

    // Connects and prepares the session; throws core::Error ("cannot be
    // reached" with the reason) within kReachLimit when the server does not
    // answer, however it fails to.
    void connect(bool schemaMustExist) {
        const auto deadline = SteadyClock::now() + kReachLimit;
        PGconn* conn = connectTo(m_link.conninfo);
        if (!conn) throw core::Error("the database server cannot be reached (out of memory)");
        if (pq().PQstatus(conn) != CONNECTION_OK) {
            std::string why = trimmed(pq().PQerrorMessage(conn));
            pq().PQfinish(conn);
            throw core::Error("the database server cannot be reached (" + why + ")");
        }
        // The server's notices (a warning before it shuts down, a lock not
        // held) are no message for the librarian: failures come as errors.
        pq().PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
        m_conn = conn;
        m_prepared.clear();
        m_inTransaction = false;
        m_transactionLost = false;
        m_deadline = deadline;
        const bool wasConnecting = m_connecting;
        m_connecting = true;
        try {
            startSession(schemaMustExist);
        } catch (const core::Error& e) {
            m_deadline.reset();
            m_connecting = wasConnecting;
            const bool reached = connected();
            dropConnection();
            if (reached) throw;
            throw core::Error(std::string("the database server cannot be reached (") + e.what() + ")");
        }
        m_deadline.reset();
        m_connecting = wasConnecting;
    }

    const SqlWriter& writer() const override { return serverWriter(); }

    Rows select(const std::string& sql, const std::vector<Value>& params) override {
        Result r(run(sql, params));
        Rows rows;
        const int n = pq().PQntuples(r.get()), cols = pq().PQnfields(r.get());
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
        const char* changed = pq().PQcmdTuples(r.get());
        return changed && *changed ? std::atoi(changed) : 0;
    }

    std::unique_ptr<TableDef> readLayout(const std::string& tableName) override {
        auto found = select(
            "SELECT c.relname::text, c.oid::bigint FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = ? AND c.relkind = 'r' AND upper(c.relname::text) = upper(?) ORDER BY c.relname",
            {m_link.schema, tableName});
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

    void begin() override {
        execute("BEGIN", {});
        m_inTransaction = true;
        m_transactionLost = false;
    }
    // A repeatable-read transaction reads one snapshot throughout; the
    // snapshot's text (oldest running transaction, next transaction, those
    // running) says which transactions it sees, so equal texts see equal
    // data.
    std::string beginReadSnapshot() override {
        execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {});
        m_inTransaction = true;
        m_transactionLost = false;
        try {
            auto rows = select("SELECT pg_current_snapshot()::text", {});
            if (rows.empty() || !std::holds_alternative<std::string>(rows[0][0]))
                throw core::Error("The database server did not say which transactions it sees.");
            return "server:" + std::get<std::string>(rows[0][0]);
        } catch (...) {
            rollback();
            throw;
        }
    }
    // Outside a transaction each statement reads a snapshot of its own, taken
    // as a transaction's is: one statement, one round trip, and its text
    // compares with the marks of read snapshots.
    std::optional<std::string> peekSnapshotMark() override {
        auto rows = select("SELECT pg_current_snapshot()::text", {});
        if (rows.empty() || !std::holds_alternative<std::string>(rows[0][0]))
            throw core::Error("The database server did not say which transactions it sees.");
        return "server:" + std::get<std::string>(rows[0][0]);
    }

    // A statement that failed inside the transaction leaves it aborted: the
    // server would answer COMMIT by rolling everything back and still report
    // success. That is said out loud instead.
    //
    // The transaction's identifier is written with its work. When the
    // connection is lost while COMMIT is under way, the server may or may not
    // have saved it; a new session then finds out which from that identifier,
    // and the commit returns (saved) or throws core::Error (not saved). When
    // that cannot be found out, CommitUncertain says so.
    void commit() override {
        if (m_transactionLost || !m_inTransaction)
            throw core::Error(std::string(kLostTransactionMessage));
        if (pq().PQtransactionStatus(m_conn) == PQTRANS_INERROR) {
            try {
                execute("ROLLBACK", {});
            } catch (const core::Error&) {
            }
            m_inTransaction = false;
            throw core::Error("Nothing was saved: the database server rolled the transaction back after an "
                              "earlier error.");
        }
        std::string mark;
        if (m_marksKept) {
            mark = newCommitMark();
            execute(std::string("INSERT INTO \"") + kCommitMarks + "\" (\"mark\") VALUES (?)", {mark});
        }
        Exchange answer = exchange("COMMIT", {});
        if (answer.result) {
            pq().PQclear(answer.result);
            m_inTransaction = false;
            return;
        }
        m_inTransaction = false;
        if (!answer.lost) throw core::Error(answer.message);
        dropConnection();
        if (mark.empty())
            throw CommitUncertain("The connection to the database server was lost while the change was "
                                  "being saved, and whether the server saved it cannot be found out (" +
                                  answer.message + ").");
        switch (commitLanded(mark)) {
            case Landed::Yes: return;
            case Landed::No:
                throw core::Error("Nothing was saved: the connection to the database server was lost before "
                                  "the server saved the change (" +
                                  answer.message + ").");
            case Landed::Unknown: break;
        }
        throw CommitUncertain("The connection to the database server was lost while the change was being "
                              "saved, and the server could not be asked since whether it saved it (" +
                              answer.message + ").");
    }
    void rollback() override {
        if (m_transactionLost || !connected()) {
            forgetTransaction();
            return;
        }
        m_inTransaction = false;
        try {
            execute("ROLLBACK", {});
        } catch (const core::Error&) {
            // A session lost meanwhile takes its transaction with it.
            if (connected()) throw;
        }
    }
    bool transactionEndedByEngine() override {
        if (m_transactionLost || !connected()) return true;
        const auto status = pq().PQtransactionStatus(m_conn);
        return status == PQTRANS_IDLE || status == PQTRANS_UNKNOWN;
    }
    void forgetTransaction() override {
        m_inTransaction = false;
        m_transactionLost = false;
    }
    // Other desks write at the same time; a row read to be re-checked is
    // locked until the commit, so a second desk waits and then sees the
    // first desk's write.
    std::string rowLockClause() const override { return writer().rowLock(); }

    void compact() override {
        LongStatements longer(*this);
        for (const auto& t : select("SELECT tablename::text FROM pg_tables WHERE schemaname = ?", {m_link.schema}))
            execute("VACUUM (FULL, ANALYZE) " + quoteIdentifier(m_link.schema) + "." +
                        quoteIdentifier(std::get<std::string>(t[0])),
                    {});
    }

    std::unique_ptr<TableLocks> makeTableLocks() override {
        return std::make_unique<ServerTableLocks>(*this, m_link.schema);
    }

    void createTable(const TableDef& table) override {
        for (const auto& sql : writer().createTable(table)) execute(sql, {});
    }

    // One trigram index per field over the folded text that searches
    // compare; the planner answers `fold(F) ILIKE '%...%'` from it. One of an
    // older form (over upper(F)) is replaced.
    void createTextIndex(const TextIndexDef& index) override {
        LongStatements longer(*this);
        const std::vector<std::string> statements = writer().createTextIndex(index);
        for (std::size_t i = 0; i < index.fields.size(); ++i) {
            const std::string& f = index.fields[i];
            if (hasFieldTextIndex(index, f, false) && !hasFieldTextIndex(index, f, true))
                execute("DROP INDEX IF EXISTS " + quoteIdentifier(index.name + "." + f), {});
            execute(statements.at(i), {});
        }
    }
    bool hasTextIndex(const TextIndexDef& index) override {
        for (const auto& f : index.fields)
            if (!hasFieldTextIndex(index, f, true)) return false;
        return true;
    }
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

    static constexpr const char* kLostTransactionMessage =
        "Nothing was saved: the connection to the database server was lost before the change was saved.";

    // The answer to one statement: a result, or why there is none and
    // whether the connection went with it.
    struct Exchange {
        PGresult* result = nullptr;  // owned by the caller
        bool lost = false;
        std::string message;
        std::string state;  // the server's SQLSTATE of a refusal
    };
    // The server's refusal of a kept statement whose result columns have
    // changed since it was prepared ("cached plan must not change result type").
    static constexpr const char* kStalePlanState = "0A000";

    enum class Landed { Yes, No, Unknown };

    // Rebuilding and compacting may run for long: neither the server's
    // statement limit nor the wait for its answer applies meanwhile.
    class LongStatements {
    public:
        explicit LongStatements(ServerEngine& engine) : m_engine(engine) {
            if (m_engine.m_unlimited++ == 0) setLimit("0");
        }
        ~LongStatements() {
            if (--m_engine.m_unlimited == 0) setLimit(kStatementLimitSetting);
        }

    private:
        void setLimit(const char* value) {
            try {
                m_engine.execute(std::string("SELECT set_config('statement_timeout', '") + value + "', false)", {});
            } catch (const core::Error&) {
                // A lost session gets the usual limit when it is made again.
            }
        }
        ServerEngine& m_engine;
    };

    bool connected() const { return m_conn && pq().PQstatus(m_conn) == CONNECTION_OK; }

    void dropConnection() {
        if (m_conn) pq().PQfinish(m_conn);
        m_conn = nullptr;
        m_prepared.clear();
    }

    void startSession(bool schemaMustExist) {
        const bool schemaExists =
            !select("SELECT 1 FROM pg_namespace WHERE nspname = ?", {m_link.schema}).empty();
        if (schemaMustExist && !schemaExists)
            throw core::Error("the database server holds no library database in the schema \"" + m_link.schema + "\"");
        std::string path = quoteIdentifier(m_link.schema);
        // The trigram operators live where the extension was installed.
        auto trgm = select("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
                           "WHERE e.extname = 'pg_trgm'",
                           {});
        if (!trgm.empty()) path += ", " + quoteIdentifier(std::get<std::string>(trgm[0][0]));
        execute("SET search_path TO " + path, {});
        // A row another desk holds is waited for as long as the embedded
        // engine waits for the file, then reported; a statement that runs
        // past the limit is cancelled by the server.
        execute(std::string("SELECT set_config('lock_timeout', '") + (m_multiUser ? "5s" : "1500ms") +
                    "', false), set_config('statement_timeout', '" +
                    (m_unlimited > 0 ? "0" : kStatementLimitSetting) + "', false)",
                {});
        // The server drops this session soon after the desk has gone silent
        // (its own keepalive checks), ending what the desk left half done.
        try {
            execute("SELECT set_config('tcp_keepalives_idle', '5', false), "
                    "set_config('tcp_keepalives_interval', '2', false), "
                    "set_config('tcp_keepalives_count', '3', false), "
                    "set_config('client_connection_check_interval', '5s', false)",
                    {});
        } catch (const core::Error&) {
            // An older server without some of them keeps its own settings.
        }
        m_marksKept = schemaExists && ensureCommitMarks();
    }

    // The commit marks table of the schema, made on first use; marks older
    // than a week are no longer asked about and go. False when it cannot be
    // made (a desk's login without that right, before another has made it).
    bool ensureCommitMarks() {
        const std::string table = quoteIdentifier(m_link.schema) + ".\"" + kCommitMarks + "\"";
        try {
            if (select("SELECT 1 FROM pg_tables WHERE schemaname = ? AND tablename = ?", {m_link.schema, kCommitMarks})
                    .empty())
                execute("CREATE TABLE IF NOT EXISTS " + table +
                            " (\"mark\" text PRIMARY KEY, \"made\" timestamptz NOT NULL DEFAULT now())",
                        {});
        } catch (const core::Error&) {
            // Two desks making it at once: one of them has.
            if (!connected() ||
                select("SELECT 1 FROM pg_tables WHERE schemaname = ? AND tablename = ?", {m_link.schema, kCommitMarks})
                    .empty())
                return false;
        }
        try {
            execute("DELETE FROM " + table + " WHERE \"made\" < now() - interval '7 days'", {});
        } catch (const core::Error&) {
        }
        return connected();
    }

    // After a lost answer to COMMIT: a new session writes the same mark. The
    // server makes that write wait while the first transaction is still
    // finishing, then refuses it when that one saved the mark (it landed) and
    // accepts it when it did not (it never will: it has ended).
    Landed commitLanded(const std::string& mark) {
        const auto until = SteadyClock::now() + kCommitCheckLimit;
        for (;;) {
            try {
                reconnect();
                break;
            } catch (const core::Error&) {
                if (SteadyClock::now() >= until) return Landed::Unknown;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        }
        try {
            execute("SELECT set_config('lock_timeout', '10s', false)", {});
            const int written =
                execute(std::string("INSERT INTO \"") + kCommitMarks + "\" (\"mark\") VALUES (?) ON CONFLICT DO NOTHING",
                        {mark});
            execute(std::string("SELECT set_config('lock_timeout', '") + (m_multiUser ? "5s" : "1500ms") + "', false)",
                    {});
            return written == 0 ? Landed::Yes : Landed::No;
        } catch (const core::Error&) {
            return Landed::Unknown;
        }
    }

    // A new session in place of a lost one: the same settings, and the table
    // marks this connection held taken again. Throws core::Error when the
    // server cannot be reached, or when another workstation has meanwhile
    // taken a held table for itself (the session is then dropped again).
    void reconnect() {
        dropConnection();
        const bool wasConnecting = m_connecting;
        m_connecting = true;
        try {
            connect(true);
            const std::string taken = m_locks ? m_locks->retake() : std::string();
            if (!taken.empty())
                throw core::Error("The connection to the database server was lost, and another workstation "
                                  "has had the table " +
                                  taken + " for itself since.");
        } catch (...) {
            m_connecting = wasConnecting;
            dropConnection();
            throw;
        }
        m_connecting = wasConnecting;
    }

    // Whether the trigram index of one field exists (over the folded text
    // when `folded`, in any form otherwise).
    bool hasFieldTextIndex(const TextIndexDef& index, const std::string& field, bool folded) {
        return !select("SELECT 1 FROM pg_indexes WHERE schemaname = ? AND indexname = ?" +
                           std::string(folded ? " AND indexdef LIKE '%translate%'" : ""),
                       {m_link.schema, index.name + "." + field})
                    .empty();
    }

    // The text as the server reads it, its places numbered (kept: the desk
    // sends the same statements again and again).
    const std::string& finished(const std::string& sql) {
        auto it = m_finished.find(sql);
        if (it != m_finished.end()) return it->second;
        if (m_finished.size() > 4096) m_finished.clear();
        return m_finished.emplace(sql, writer().finished(sql)).first->second;
    }

    // Statements that may be sent once more on a new session after the
    // connection was lost under them, outside a transaction: they read, or
    // change nothing that outlives the session.
    static bool repeatableAfterLoss(const std::string& text) {
        const std::string head = core::asciiUpper(text.substr(0, 8));
        return core::startsWith(head, "SELECT") || core::startsWith(head, "BEGIN") || core::startsWith(head, "SET ") ||
               core::startsWith(head, "SHOW");
    }

    // Runs a statement of the store's SQL. A connection found lost is made
    // again once first (outside a transaction); a reading statement whose
    // connection is lost under it is sent once more on a new one. Inside a
    // transaction a lost connection ends the transaction unsaved.
    PGresult* run(const std::string& sql, const std::vector<Value>& params) {
        if (m_transactionLost) throw core::Error(kLostTransactionMessage);
        const std::string& text = finished(sql);
        for (int attempt = 0;; ++attempt) {
            if (!connected()) {
                if (m_inTransaction) {
                    m_transactionLost = true;
                    throw core::Error(kLostTransactionMessage);
                }
                if (m_connecting) throw core::Error("The connection to the database server was lost.");
                reconnect();
            }
            Exchange answer = exchange(text, params);
            if (answer.result) return answer.result;
            if (!answer.lost) throw core::Error(answer.message);
            dropConnection();
            if (m_inTransaction) {
                m_transactionLost = true;
                throw core::Error(std::string(kLostTransactionMessage) + "\r" + answer.message);
            }
            if (attempt == 0 && !m_connecting && repeatableAfterLoss(text)) continue;
            throw core::Error(repeatableAfterLoss(text)
                                  ? answer.message
                                  : answer.message + "\rWhether this last change reached the server is not known.");
        }
    }

    // Sends one statement (prepared first when it is one the desk repeats)
    // and waits for its answer within the time allowed.
    Exchange exchange(const std::string& text, const std::vector<Value>& params) {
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
        const int count = static_cast<int>(n);
        auto it = m_prepared.find(text);
        if (it == m_prepared.end() && repeatedByTheDesk(text)) {
            if (m_prepared.size() >= 2000) {
                Exchange freed = awaitAnswer(pq().PQsendQuery(m_conn, "DEALLOCATE ALL"));
                if (!freed.result) return freed;
                pq().PQclear(freed.result);
                m_prepared.clear();
            }
            const std::string name = "tovirak_" + std::to_string(++m_preparedCount);
            Exchange made = awaitAnswer(pq().PQsendPrepare(m_conn, name.c_str(), text.c_str(), count, types.data()));
            if (!made.result) return made;
            pq().PQclear(made.result);
            it = m_prepared.emplace(text, name).first;
        }
        if (it != m_prepared.end()) {
            Exchange answer = awaitAnswer(pq().PQsendQueryPrepared(m_conn, it->second.c_str(), count, values.data(),
                                                              lengths.data(), formats.data(), 0));
            if (answer.result || answer.lost || answer.state != kStalePlanState) return answer;
            // The statement was kept from before its table's columns changed
            // (rebuilt by another desk): it is prepared anew, and sent again
            // where no transaction was aborted by the refusal.
            m_prepared.erase(it);
            if (pq().PQtransactionStatus(m_conn) != PQTRANS_IDLE || m_sendingAgain) return answer;
            m_sendingAgain = true;
            Exchange again = exchange(text, params);
            m_sendingAgain = false;
            return again;
        }
        Exchange answer = awaitAnswer(pq().PQsendQueryParams(m_conn, text.c_str(), count, types.data(), values.data(),
                                                        lengths.data(), formats.data(), 0));
        if (answer.result && changesLayout(text)) forgetPrepared();
        return answer;
    }

    // A table made, dropped or altered by this session: statements kept from
    // before may read other columns now, so none is kept.
    static bool changesLayout(const std::string& text) {
        const std::string head = core::asciiUpper(text.substr(0, 6));
        return head == "CREATE" || head == "DROP T" || head == "ALTER " || head == "DROP I";
    }
    void forgetPrepared() {
        if (m_prepared.empty()) return;
        m_prepared.clear();
        Exchange freed = awaitAnswer(pq().PQsendQuery(m_conn, "DEALLOCATE ALL"));
        pq().PQclear(freed.result);
    }

    // The statements a desk repeats (look-ups by key, steps through an
    // index, inserts and updates) are parsed once per session and their
    // plans kept by the server. A text search is planned for each pattern:
    // whether its trigram index pays depends on the pattern.
    static bool repeatedByTheDesk(const std::string& text) {
        const std::string head = core::asciiUpper(text.substr(0, 7));
        return (core::startsWith(head, "SELECT") || core::startsWith(head, "INSERT") ||
                core::startsWith(head, "UPDATE") || core::startsWith(head, "DELETE")) &&
               text.find("ILIKE") == std::string::npos;
    }

    // Waits for the answer to what was just sent. No answer in time means
    // the server is taken for lost: the connection is closed (the server
    // ends the session and rolls back what it left open).
    Exchange awaitAnswer(int sent) {
        Exchange answer;
        if (!sent) {
            answer.message = "The connection to the database server was lost: " + trimmed(pq().PQerrorMessage(m_conn));
            answer.lost = pq().PQstatus(m_conn) != CONNECTION_OK;
            return answer;
        }
        std::optional<SteadyClock::time_point> until = m_deadline;
        if (!until && m_unlimited == 0) until = SteadyClock::now() + kAnswerLimit;
        PGresult* first = nullptr;
        PGresult* failed = nullptr;
        for (;;) {
            while (pq().PQisBusy(m_conn)) {
                int wait = -1;
                if (until) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - SteadyClock::now());
                    if (left.count() <= 0) {
                        pq().PQclear(first);
                        pq().PQclear(failed);
                        answer.lost = true;
                        answer.message = "the database server did not answer in time";
                        return answer;
                    }
                    wait = static_cast<int>(left.count());
                }
                pollfd p{pq().PQsocket(m_conn), POLLIN, 0};
                const int ready = ::poll(&p, 1, wait);
                if (ready < 0 && errno != EINTR) break;
                if (ready > 0 && !pq().PQconsumeInput(m_conn)) break;
            }
            PGresult* r = pq().PQgetResult(m_conn);
            if (!r) break;
            const auto status = pq().PQresultStatus(r);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                if (!failed)
                    failed = r;
                else
                    pq().PQclear(r);
            } else if (!first) {
                first = r;
            } else {
                pq().PQclear(r);
            }
            if (pq().PQstatus(m_conn) != CONNECTION_OK) break;
        }
        if (failed || pq().PQstatus(m_conn) != CONNECTION_OK) {
            pq().PQclear(first);
            answer.lost = pq().PQstatus(m_conn) != CONNECTION_OK;
            answer.message = serverMessage(m_conn, failed);
            if (const char* state = failed ? pq().PQresultErrorField(failed, PG_DIAG_SQLSTATE) : nullptr) answer.state = state;
            pq().PQclear(failed);
            return answer;
        }
        if (!first) {
            answer.message = trimmed(pq().PQerrorMessage(m_conn));
            return answer;
        }
        answer.result = first;
        return answer;
    }

    static Value valueAt(PGresult* r, int row, int col) {
        if (pq().PQgetisnull(r, row, col)) return std::monostate{};
        const char* text = pq().PQgetvalue(r, row, col);
        const int length = pq().PQgetlength(r, row, col);
        switch (pq().PQftype(r, col)) {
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
                unsigned char* bytes = pq().PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
                Blob b;
                if (bytes) b.bytes.assign(bytes, bytes + size);
                pq().PQfreemem(bytes);
                return b;
            }
            default: return std::string(text, static_cast<std::size_t>(length));
        }
    }

    // Constant after construction
    const ServerLink m_link;
    const bool m_multiUser;

    // The session
    PGconn* m_conn = nullptr;
    std::unordered_map<std::string, std::string> m_prepared;  // server text -> statement name
    long m_preparedCount = 0;
    bool m_sendingAgain = false;  // a statement refused as stale is being sent once more
    bool m_marksKept = false;
    std::optional<SteadyClock::time_point> m_deadline;  // while connecting
    int m_unlimited = 0;                                 // LongStatements open
    bool m_connecting = false;  // a session is being made: nothing makes another

    // The transaction
    bool m_inTransaction = false;
    bool m_transactionLost = false;  // lost with the connection, not yet rolled back

    ServerTableLocks* m_locks = nullptr;  // the connection's table guard, while it lives
    std::unordered_map<std::string, std::string> m_finished;
};

ServerTableLocks::ServerTableLocks(ServerEngine& engine, std::string schema)
    : m_engine(engine), m_schema(std::move(schema)) {
    m_engine.m_locks = this;
}

ServerTableLocks::~ServerTableLocks() {
    if (m_engine.m_locks == this) m_engine.m_locks = nullptr;
}

bool ServerTableLocks::call(const char* function, const std::string& table) {
    auto rows = m_engine.select(std::string("SELECT ") + function + "(?::bigint)", {keyOf(table)});
    return !rows.empty() && std::holds_alternative<std::int64_t>(rows[0][0]) && std::get<std::int64_t>(rows[0][0]) != 0;
}

std::string ServerTableLocks::retake() {
    for (const auto& [table, count] : m_shared)
        if (!call("pg_try_advisory_lock_shared", table)) return table;
    return {};
}

// Counted from the server's answer on: a session made again meanwhile takes
// only the marks held before.
bool ServerTableLocks::acquireShared(const std::string& table) {
    m_failureReason.clear();
    const std::string key = core::asciiUpper(table);
    if (auto it = m_shared.find(key); it != m_shared.end()) {
        ++it->second;
        return true;
    }
    if (!call("pg_try_advisory_lock_shared", table)) return false;
    m_shared[key] = 1;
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
    auto engine = std::make_unique<ServerEngine>(link, multiUser);
    engine->connect(schemaMustExist);
    return engine;
}

}  // namespace store
