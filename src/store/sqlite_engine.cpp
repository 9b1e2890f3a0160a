// The embedded engine: one SQLite database file.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <unordered_map>

#include "core/error.h"
#include "core/text.h"
#include "store/engine.h"
#include "store/sql_dialect.h"
#include "store/sqlite_engine.h"
#include "store/sql_writer.h"
#include "store/table_locks.h"
#include "store/text_index.h"

namespace store {

namespace {

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw core::Error(sqlite3_errmsg(db));
    }
    return stmt;
}

// Compiled statements kept by their text, so that the statements a desk or
// an import repeats (look-ups by key, steps through an index, inserts and
// updates) are compiled once per connection. Only reading and writing rows
// is kept: statements that change the layout, transactions and pragmas are
// compiled each time. A kept statement that a change of layout has made
// stale is compiled again by the engine at its next step. The least recently
// used goes when the cache is full; all go when the connection closes.
class StatementCache {
public:
    static constexpr std::size_t kCapacity = 256;

    explicit StatementCache(sqlite3* db) : m_db(db) {}
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // One use of a statement: it comes reset, with no values bound, and goes
    // back reset and unbound (a failed one is not kept: it is finalized).
    class Lease {
    public:
        Lease(StatementCache& cache, const std::string& sql) : m_cache(cache) {
            m_stmt = cache.take(sql, m_kept);
        }
        ~Lease() { m_cache.giveBack(m_stmt, m_kept, m_failed); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        sqlite3_stmt* get() const { return m_stmt; }
        void failed() { m_failed = true; }

    private:
        StatementCache& m_cache;
        sqlite3_stmt* m_stmt = nullptr;
        bool m_kept = false;  // belongs to the cache
        bool m_failed = false;
    };

    void clear() {
        for (auto& entry : m_entries) sqlite3_finalize(entry.stmt);
        m_entries.clear();
        m_byText.clear();
    }
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        std::string sql;
        sqlite3_stmt* stmt;
        bool inUse;
    };

    static bool worthKeeping(const std::string& sql) {
        std::size_t at = 0;
        while (at < sql.size() && (sql[at] == ' ' || sql[at] == '\n' || sql[at] == '\t' || sql[at] == '\r')) ++at;
        const std::string head = core::asciiUpper(sql.substr(at, 7));
        return core::startsWith(head, "SELECT") || core::startsWith(head, "INSERT") ||
               core::startsWith(head, "UPDATE") || core::startsWith(head, "DELETE") || core::startsWith(head, "WITH ");
    }

    sqlite3_stmt* take(const std::string& sql, bool& kept) {
        kept = false;
        if (auto it = m_byText.find(sql); it != m_byText.end()) {
            if (!it->second->inUse) {
                m_entries.splice(m_entries.begin(), m_entries, it->second);
                it->second->inUse = true;
                kept = true;
                return it->second->stmt;
            }
            // Already under way further up the stack: a copy of its own.
            return prepare(m_db, sql);
        }
        sqlite3_stmt* stmt = prepare(m_db, sql);
        if (!worthKeeping(sql)) return stmt;
        while (m_entries.size() >= kCapacity && !m_entries.back().inUse) {
            m_byText.erase(m_entries.back().sql);
            sqlite3_finalize(m_entries.back().stmt);
            m_entries.pop_back();
        }
        m_entries.push_front(Entry{sql, stmt, true});
        m_byText.emplace(sql, m_entries.begin());
        kept = true;
        return stmt;
    }

    void giveBack(sqlite3_stmt* stmt, bool kept, bool failed) {
        if (!stmt) return;
        if (!kept) {
            sqlite3_finalize(stmt);
            return;
        }
        auto it = m_byText.find(sqlite3_sql(stmt));
        if (it == m_byText.end() || it->second->stmt != stmt) {
            sqlite3_finalize(stmt);
            return;
        }
        if (failed) {
            sqlite3_finalize(stmt);
            m_entries.erase(it->second);
            m_byText.erase(it);
            return;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        it->second->inUse = false;
    }

    sqlite3* m_db;
    std::list<Entry> m_entries;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_byText;
};

void bindAll(sqlite3* db, sqlite3_stmt* stmt, const std::vector<Value>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        int at = static_cast<int>(i + 1), rc = SQLITE_OK;
        const Value& v = params[i];
        if (std::holds_alternative<std::monostate>(v)) {
            rc = sqlite3_bind_null(stmt, at);
        } else if (auto n = std::get_if<std::int64_t>(&v)) {
            rc = sqlite3_bind_int64(stmt, at, *n);
        } else if (auto d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, at, *d);
        } else if (auto s = std::get_if<std::string>(&v)) {
            rc = sqlite3_bind_text(stmt, at, s->data(), static_cast<int>(s->size()),
                                   SQLITE_TRANSIENT);
        } else if (auto b = std::get_if<Blob>(&v)) {
            rc = sqlite3_bind_blob(stmt, at, b->bytes.data(), static_cast<int>(b->bytes.size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) throw core::Error(sqlite3_errmsg(db));
    }
}

Value columnValue(sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, col));
        case SQLITE_FLOAT: return sqlite3_column_double(stmt, col);
        case SQLITE_TEXT: {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
            return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
        }
        case SQLITE_BLOB: {
            auto p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, col));
            Blob b;
            b.bytes.assign(p, p + sqlite3_column_bytes(stmt, col));
            return b;
        }
        default: return std::monostate{};
    }
}

// fold_case(text): the text as searches compare it (core::foldCase). NULL
// stays NULL; a number is folded as its text, which leaves it unchanged.
void foldCaseFunction(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    const std::string folded =
        core::foldCase(std::string_view(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(args[0]))));
    sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// Engine messages made readable for the standard error box.
std::string engineMessage(sqlite3* db) {
    int code = sqlite3_extended_errcode(db);
    std::string msg = sqlite3_errmsg(db);
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
        return "Key violation: " + msg;
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        return "The database is locked by another user: " + msg;
    return msg;
}

class SqliteEngine final : public Engine {
public:
    SqliteEngine(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)), m_statements(db) {}
    ~SqliteEngine() override {
        m_statements.clear();
        sqlite3_close_v2(m_db);
    }

    sqlite3* handle() const { return m_db; }

    const SqlWriter& writer() const override { return sqliteWriter(); }

    // The columns are counted at the first row: a kept statement compiled
    // again after a change of layout may have other columns than before.
    Rows select(const std::string& sql, const std::vector<Value>& params) override {
        StatementCache::Lease stmt(m_statements, sql);
        try {
            bindAll(m_db, stmt.get(), params);
            Rows rows;
            int cols = -1;
            for (;;) {
                int rc = sqlite3_step(stmt.get());
                if (rc == SQLITE_DONE) break;
                if (rc != SQLITE_ROW) throw core::Error(engineMessage(m_db));
                if (cols < 0) cols = sqlite3_column_count(stmt.get());
                std::vector<Value> row;
                row.reserve(static_cast<std::size_t>(cols));
                for (int c = 0; c < cols; ++c) row.push_back(columnValue(stmt.get(), c));
                rows.push_back(std::move(row));
            }
            return rows;
        } catch (...) {
            stmt.failed();
            throw;
        }
    }

    int execute(const std::string& sql, const std::vector<Value>& params) override {
        StatementCache::Lease stmt(m_statements, sql);
        try {
            bindAll(m_db, stmt.get(), params);
            int rc;
            while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE) throw core::Error(engineMessage(m_db));
            return sqlite3_changes(m_db);
        } catch (...) {
            stmt.failed();
            throw;
        }
    }

    std::unique_ptr<TableDef> readLayout(const std::string& tableName) override {
        auto names = select(writer().tableNamed(), {tableName});
        if (names.empty()) return nullptr;
        auto layout = std::make_unique<TableDef>();
        layout->name = std::get<std::string>(names[0][0]);
        for (const auto& col : select("PRAGMA table_info(" + quoteIdentifier(layout->name) + ")", {})) {
            std::string name = std::get<std::string>(col[1]);
            std::string type = std::holds_alternative<std::string>(col[2]) ? std::get<std::string>(col[2]) : "";
            auto field = fieldFromDeclared(name, type);
            layout->fields.push_back(field ? *field : FieldDef{name, FieldType::Text, 0});
        }
        std::string prefix = core::asciiUpper(layout->name) + ".";
        for (const auto& idx : select("PRAGMA index_list(" + quoteIdentifier(layout->name) + ")", {})) {
            IndexDef def;
            std::string stored = std::get<std::string>(idx[1]);
            def.name = core::startsWith(core::asciiUpper(stored), prefix) ? stored.substr(prefix.size())
                                                                          : stored;
            def.unique = std::get<std::int64_t>(idx[2]) != 0;
            bool allNoCase = true;
            for (const auto& col : select("PRAGMA index_xinfo(" + quoteIdentifier(stored) + ")", {})) {
                if (std::get<std::int64_t>(col[5]) == 0) continue;  // not a key column
                def.fields.push_back(std::get<std::string>(col[2]));
                if (!core::equalsIgnoreCase(std::get<std::string>(col[4]), "NOCASE")) allNoCase = false;
            }
            def.caseInsensitive = allNoCase && !def.fields.empty();
            layout->indexes.push_back(std::move(def));
        }
        return layout;
    }

    // BEGIN IMMEDIATE takes the file's write lock at once: a transaction
    // that reads, re-checks and writes never meets another writer midway.
    void begin() override { execute("BEGIN IMMEDIATE", {}); }
    void commit() override { execute("COMMIT", {}); }
    void rollback() override { execute("ROLLBACK", {}); }
    bool transactionEndedByEngine() override { return sqlite3_get_autocommit(m_db) != 0; }
    // A deferred transaction takes the file's shared lock at its first read
    // and keeps it, so no commit lands until it ends. The file's change
    // counter (4 bytes at offset 24 of its header), which every commit
    // changes, is then read as the mark.
    std::string beginReadSnapshot() override {
        execute("BEGIN", {});
        try {
            select("SELECT count(*) FROM sqlite_master", {});
            sqlite3_file* file = nullptr;
            unsigned char counter[4] = {};
            if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
                !file->pMethods || file->pMethods->xRead(file, counter, sizeof counter, 24) != SQLITE_OK)
                throw core::Error("Cannot read the database file's header.");
            return "file:" + std::to_string((std::uint32_t{counter[0]} << 24) | (std::uint32_t{counter[1]} << 16) |
                                            (std::uint32_t{counter[2]} << 8) | counter[3]);
        } catch (...) {
            execute("ROLLBACK", {});
            throw;
        }
    }
    // The same counter, read straight from the file with no lock at all, so
    // a writer holding the file (PENDING or EXCLUSIVE) never makes this wait.
    // Why a read racing a commit is still safe for a caller that compares it
    // with marks beginReadSnapshot() returned:
    // - Such marks are read under the shared lock, when no writer is changing
    //   the file and a journal left by a crashed writer has been played back:
    //   each is the counter of a committed state.
    // - A commit writes its new counter into the header with its pages, while
    //   it holds the exclusive lock. Until the new counter is in the file this
    //   read gets the old one, and the state it names is the one before that
    //   commit: the last committed state when the read began. Once the new
    //   counter is there the read gets a value no snapshot has returned yet
    //   (the counter only grows from one committed state to the next; a
    //   commit that was played back never had its value read under a lock),
    //   so it matches no mark and the caller begins a snapshot as before.
    // - A read that took some bytes before the header was written and some
    //   after gives a mix of the two values: one no state has had yet, or
    //   that of an older state. A caller that trusts only the mark of the
    //   newest state it has read under the lock is not fooled by that.
    // Either way the answer is a miss or the state before the commit, never a
    // state that was not committed. Bytes 18 and 19 of the header are 1 for
    // a rollback journal; under write-ahead logging commits leave the counter
    // alone, and this cannot tell.
    std::optional<std::string> peekSnapshotMark() override {
        sqlite3_file* file = nullptr;
        unsigned char header[10] = {};  // bytes 18 to 27
        if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
            !file->pMethods || file->pMethods->xRead(file, header, sizeof header, 18) != SQLITE_OK)
            return std::nullopt;
        if (header[0] != 1 || header[1] != 1) return std::nullopt;
        const unsigned char* counter = header + 6;
        return "file:" + std::to_string((std::uint32_t{counter[0]} << 24) | (std::uint32_t{counter[1]} << 16) |
                                        (std::uint32_t{counter[2]} << 8) | counter[3]);
    }
    std::string rowLockClause() const override { return writer().rowLock(); }

    void compact() override { execute("VACUUM", {}); }

    std::unique_ptr<TableLocks> makeTableLocks() override { return makeFileTableLocks(m_path); }

    void createTable(const TableDef& table) override {
        for (const auto& sql : createStatements(table)) execute(sql, {});
    }
    // An index of an older form (one that folded text differently) goes
    // first, with its triggers, in the caller's transaction.
    void createTextIndex(const TextIndexDef& index) override {
        for (const char* trigger : {"_insert", "_delete", "_update"})
            execute("DROP TRIGGER IF EXISTS " + quoteIdentifier(index.name + trigger), {});
        execute("DROP TABLE IF EXISTS " + quoteIdentifier(index.name), {});
        for (const auto& sql : textIndexStatements(index)) execute(sql, {});
    }
    // Present only in its current form: an index built by an earlier version
    // of the program counts as missing, so the next open rebuilds it.
    bool hasTextIndex(const TextIndexDef& index) override {
        auto rows = select("SELECT sql FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE", {index.name});
        return !rows.empty() && std::holds_alternative<std::string>(rows[0][0]) &&
               std::get<std::string>(rows[0][0]) == textIndexStatements(index).front();
    }
    bool buildMissingTextIndexes(const std::function<void(long long, long long)>& progress) override {
        return buildMissingFtsIndexes(*this, progress);
    }

private:
    sqlite3* m_db;
    std::string m_path;
    StatementCache m_statements;
};

}  // namespace

sqlite3* sqliteHandleOf(Engine& engine) {
    auto* e = dynamic_cast<SqliteEngine*>(&engine);
    return e ? e->handle() : nullptr;
}

std::unique_ptr<Engine> openSqliteEngine(const std::string& path, bool multiUser) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw core::Error(msg);
    }
    sqlite3_busy_timeout(db, multiUser ? 5000 : 1500);
    sqlite3_extended_result_codes(db, 1);
    // Every statement and the text index triggers compare through it, so it
    // exists on every connection before anything else runs.
    if (sqlite3_create_function_v2(db, kFoldFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   nullptr, foldCaseFunction, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw core::Error(msg);
    }
    // Touch the schema so that a file that is not a database fails here.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw core::Error(msg);
    }
    return std::make_unique<SqliteEngine>(db, path);
}

void createSqliteFile(const std::string& path) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA user_version = 202", nullptr, nullptr, nullptr);
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw core::Error("Cannot create \"" + path + "\": " + msg);
}

}  // namespace store
