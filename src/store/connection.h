#pragma once
// A named connection to one database: an SQLite file, or a PostgreSQL server
// when the file is a link file (store/server_link.h). Callers see no
// difference. The password is kept for backends that use one; the SQLite
// files are not encrypted. Multi-user access makes the connection wait longer
// for locks held by other workstations.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "store/schema.h"
#include "store/value.h"

namespace store {

class Engine;
class SqlWriter;
class TableLocks;
struct ServerLink;
struct TextIndexDef;

class Connection {
public:
    Connection();
    explicit Connection(std::string name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Which engine an open connection speaks to (store/engine_access.h tells).
    enum class Backend { SQLite, PostgreSQL };

    // Settings, allowed only while closed.
    void setFileName(const std::string& path);
    // Connects to this server schema instead of the file (the tools that move
    // a library to a server); setFileName() goes back to the file.
    void setServer(const ServerLink& link);
    void setName(const std::string& name) { m_name = name; }
    void setPassword(const std::string& password) { m_password = password; }
    void setMultiUser(bool on) { m_multiUser = on; }

    const std::string& fileName() const { return m_fileName; }
    const std::string& name() const { return m_name; }
    const std::string& password() const { return m_password; }
    bool multiUser() const { return m_multiUser; }

    // Opens the file. A missing file, a file that is not a database or one
    // that cannot be read throws core::Error with a message naming the file.
    // A link file connects to its server; a server that cannot be reached
    // fails the same way, naming the file and the server's reason.
    void open();
    void close();
    bool isOpen() const { return m_engine != nullptr; }

    // Creates an empty database file (for the installation creator only; the
    // program never creates one). Fails when the file exists.
    static void createFile(const std::string& path);

    // Rewrites the file without free space. The connection must be closed;
    // fails (core::Error) while another connection holds the file busy.
    void compact();

    // Layout of a table as stored in the file; nullptr when the file has no such table.
    const TableDef* tableLayout(const std::string& tableName) const;

    // Creates a table of this layout with its indexes. Throws core::Error with
    // the engine's reason when a table of that name exists already or the
    // engine refuses; nothing of the table is then left behind (the work runs
    // at a transaction level of its own, inside the caller's transaction if
    // one is open).
    void createTable(const TableDef& table);
    // Creates the text index of a stored table (store/text_index.h). On a
    // file the index starts empty and keeps up with the rows written after
    // it; one there before is dropped first. On a server it covers the rows
    // already there too; one there before in the current form is kept.
    // Throws core::Error with the engine's reason when the table is missing
    // or the engine refuses; nothing of the index is then left behind and
    // one there before stays as it was.
    void createTextIndex(const TextIndexDef& index);

    // Shared/exclusive use of tables across connections and processes.
    TableLocks& locks() const;

    // Transactions. A begin() inside another opens a nested level: its
    // rollback() undoes only the work since that begin() and the enclosing
    // transaction goes on; its commit() hands the work to the enclosing one.
    // The outermost commit() writes everything, and throws core::Error
    // (transaction still open, to be rolled back) when the engine refuses.
    // On a server, a connection lost while COMMIT is under way is made again
    // to find out whether the server saved the transaction: commit() then
    // returns when it did and throws core::Error when it did not, or throws
    // CommitUncertain when that cannot be found out.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_transactionDepth > 0; }
    // Outside any transaction: begins one that only reads, in which every
    // statement sees the same state of the database, and returns a mark of
    // that state. Two such transactions with equal marks read the same data
    // (on a file: no commit came between them; on a server: the same
    // transactions are visible). End it with rollback(). Throws core::Error
    // inside a transaction or when the engine refuses.
    std::string beginReadSnapshot();
    // Outside any transaction: the mark beginReadSnapshot() would return for
    // the database's state now, read without beginning a transaction or
    // taking any lock, so a writer holding the database never delays it. A
    // mark equal to one a snapshot returned means that state is still the
    // database's; nullopt when the engine cannot tell without a transaction.
    // Throws core::Error inside a transaction or when the engine refuses.
    std::optional<std::string> peekSnapshotMark();

    // The writer of the open engine's SQL (store/sql_writer.h).
    const SqlWriter& writer() const;
    // Appended to a single-row read inside a transaction so the row stays as
    // read until the commit (see Engine::rowLockClause).
    std::string rowLockClause() const;
    // Counts the opens of this connection; table objects notice a reopen.
    long generation() const { return m_generation; }

private:
    // The store's own way to the engine (store/engine_access.h).
    friend class EngineAccess;

    void requireOpen() const;
    std::string describe(const std::string& what) const;

    std::string m_name;
    std::string m_fileName;
    std::string m_password;
    bool m_multiUser = false;
    std::unique_ptr<ServerLink> m_server;  // set by setServer()
    std::unique_ptr<Engine> m_engine;
    int m_transactionDepth = 0;
    long m_generation = 0;
    mutable std::vector<std::unique_ptr<TableDef>> m_layouts;
    mutable std::unique_ptr<TableLocks> m_locks;
};

// Thrown by Connection::commit() when the connection to the server was lost
// while the commit was under way and whether the server saved the work could
// not be found out; the caller says so rather than "not saved".
class CommitUncertain : public core::Error {
public:
    using core::Error::Error;
};

// Commits on commit(), rolls back when left without it (an exception passing).
class Transaction {
public:
    explicit Transaction(Connection& connection) : m_connection(connection) {
        m_connection.begin();
    }
    ~Transaction() {
        if (!m_done) {
            try {
                m_connection.rollback();
            } catch (...) {
            }
        }
    }
    void commit() {
        m_connection.commit();
        m_done = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& m_connection;
    bool m_done = false;
};

}  // namespace store
