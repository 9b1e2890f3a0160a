#include "store/connection.h"

#include <filesystem>

#include "core/error.h"
#include "core/text.h"
#include "store/engine.h"
#include "store/sql_writer.h"
#include "store/server_link.h"
#include "store/table_locks.h"

namespace store {

Connection::Connection() = default;
Connection::Connection(std::string name) : m_name(std::move(name)) {}
Connection::~Connection() { close(); }

void Connection::setFileName(const std::string& path) {
    if (isOpen()) throw core::Error("Cannot change the file of the open connection " + m_name);
    m_fileName = path;
    m_server.reset();
    m_layouts.clear();
    m_locks.reset();
}

void Connection::setServer(const ServerLink& link) {
    if (isOpen()) throw core::Error("Cannot change the server of the open connection " + m_name);
    m_server = std::make_unique<ServerLink>(link);
    m_fileName = "server " + link.schema;
    m_layouts.clear();
    m_locks.reset();
}

std::string Connection::describe(const std::string& what) const {
    return "Cannot open database file \"" + m_fileName + "\"" +
           (m_name.empty() ? "" : " (" + m_name + ")") + ": " + what;
}

void Connection::open() {
    if (isOpen()) return;
    std::unique_ptr<Engine> engine;
    if (m_server) {
        try {
            engine = openServerEngine(*m_server, m_multiUser);
        } catch (const core::Error& e) {
            throw core::Error(describe(e.what()));
        }
    } else {
        std::error_code ec;
        if (m_fileName.empty()) throw core::Error(describe("no file name is set"));
        if (!std::filesystem::is_regular_file(m_fileName, ec))
            throw core::Error(describe("the file does not exist"));
        // The engine takes an empty file for a new database; a delivered file
        // never is one, so an empty file is refused like any other non-database.
        if (std::filesystem::file_size(m_fileName, ec) == 0 && !ec)
            throw core::Error(describe("file is not a database"));
        try {
            if (auto link = readServerLink(m_fileName))
                engine = openServerEngine(*link, m_multiUser);
            else
                engine = openSqliteEngine(m_fileName, m_multiUser);
        } catch (const core::Error& e) {
            throw core::Error(describe(e.what()));
        }
    }
    m_engine = std::move(engine);
    ++m_generation;
    m_transactionDepth = 0;
    m_layouts.clear();
}

void Connection::close() {
    if (!m_engine) return;
    m_transactionDepth = 0;
    m_layouts.clear();
    // Its table objects count as closed now; dropping the table guard
    // releases every table mark this connection held, so other workstations
    // may empty those tables.
    m_locks.reset();
    m_engine.reset();
}

const SqlWriter& Connection::writer() const {
    requireOpen();
    return m_engine->writer();
}

std::string Connection::rowLockClause() const {
    return m_engine && m_transactionDepth > 0 ? m_engine->rowLockClause() : std::string();
}

void Connection::createFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) throw core::Error("The file \"" + path + "\" exists already");
    createSqliteFile(path);
}

void Connection::compact() {
    if (isOpen()) throw core::Error("Close the connection " + m_name + " before compacting it");
    open();
    try {
        m_engine->compact();
    } catch (const core::Error& e) {
        close();
        throw core::Error("Cannot compact \"" + m_fileName + "\": " + e.what());
    }
    close();
}

void Connection::requireOpen() const {
    if (!m_engine) throw core::Error("The database connection " + m_name + " is not open");
}

const TableDef* Connection::tableLayout(const std::string& tableName) const {
    requireOpen();
    for (const auto& l : m_layouts)
        if (core::equalsIgnoreCase(l->name, tableName)) return l.get();
    auto layout = m_engine->readLayout(tableName);
    if (!layout) return nullptr;
    m_layouts.push_back(std::move(layout));
    return m_layouts.back().get();
}

// Both run at a level of their own, so that a statement refused halfway
// (an index after its table, a trigger after its index) takes the earlier
// ones with it.
void Connection::createTable(const TableDef& table) {
    Transaction level(*this);
    m_engine->createTable(table);
    level.commit();
}

void Connection::createTextIndex(const TextIndexDef& index) {
    Transaction level(*this);
    m_engine->createTextIndex(index);
    level.commit();
}

TableLocks& Connection::locks() const {
    requireOpen();
    if (!m_locks) m_locks = m_engine->makeTableLocks();
    return *m_locks;
}

namespace {
std::string savepointName(int depth) { return "nested" + std::to_string(depth); }
}  // namespace

// The outermost level is the engine transaction; each level inside it is a
// savepoint, so that rolling one back undoes its own work only and leaves the
// enclosing transaction open. The depth changes only once the engine has done
// the step, so a refused COMMIT leaves the transaction to be rolled back.
void Connection::begin() {
    requireOpen();
    if (m_transactionDepth == 0)
        m_engine->begin();
    else
        m_engine->execute("SAVEPOINT " + savepointName(m_transactionDepth), {});
    ++m_transactionDepth;
}

std::string Connection::beginReadSnapshot() {
    requireOpen();
    if (m_transactionDepth != 0) throw core::Error("A read snapshot cannot begin inside a transaction.");
    std::string mark = m_engine->beginReadSnapshot();
    m_transactionDepth = 1;
    return mark;
}

std::optional<std::string> Connection::peekSnapshotMark() {
    requireOpen();
    if (m_transactionDepth != 0) throw core::Error("A read snapshot cannot begin inside a transaction.");
    return m_engine->peekSnapshotMark();
}

void Connection::commit() {
    if (m_transactionDepth == 0) return;
    if (m_transactionDepth == 1) {
        m_engine->commit();
        m_transactionDepth = 0;
        return;
    }
    m_engine->execute("RELEASE " + savepointName(m_transactionDepth - 1), {});
    --m_transactionDepth;
}

void Connection::rollback() {
    if (m_transactionDepth == 0) return;
    if (!m_engine || m_engine->transactionEndedByEngine()) {
        // The engine has already rolled the whole transaction back.
        m_transactionDepth = 0;
        if (m_engine) m_engine->forgetTransaction();
        return;
    }
    if (m_transactionDepth == 1) {
        m_transactionDepth = 0;
        m_engine->rollback();
        return;
    }
    --m_transactionDepth;
    m_engine->execute("ROLLBACK TO " + savepointName(m_transactionDepth), {});
    m_engine->execute("RELEASE " + savepointName(m_transactionDepth), {});
}

}  // namespace store
