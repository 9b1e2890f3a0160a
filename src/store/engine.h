#pragma once
// What a database engine does for a store::Connection. Two engines exist: the
// embedded SQLite file (the default, one desk or a laptop) and a PostgreSQL
// server (a library with several desks, reached through a link file). Each
// engine reads its own SQL, written by its writer (store/sql_writer.h): the
// table, query and dialect code compose their statements from the writer's
// pieces, with `?` at each place a value is bound.
//
// Failures: every call that reaches the engine throws core::Error with the
// engine's reason when the engine refuses or fails (a statement it cannot
// read, a broken constraint, a lock it cannot get in time, a lost server).
// A call of one statement then changed nothing; what a call of several
// leaves is said at the call. Finding nothing is no failure: a select with
// no rows returns none, a look-up of a missing table nullptr.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/schema.h"
#include "store/value.h"

namespace store {

class SqlWriter;

class TableLocks;
struct TextIndexDef;
struct ServerLink;

using Rows = std::vector<std::vector<Value>>;

class Engine {
public:
    virtual ~Engine() = default;

    // The writer of this engine's SQL; it lives as long as the program.
    // Never fails.
    virtual const SqlWriter& writer() const = 0;

    // Run a statement composed with the writer (places still `?`; the
    // engine numbers them through writer().finished()). select() returns
    // the rows, none when nothing matched; execute() the rows changed, 0
    // when nothing matched. Each throws core::Error when the engine refuses
    // the statement or fails running it; the statement then changed nothing.
    virtual Rows select(const std::string& sql, const std::vector<Value>& params) = 0;
    virtual int execute(const std::string& sql, const std::vector<Value>& params) = 0;

    // Layout of a stored table, nullptr when there is none of that name (any
    // case). Throws core::Error when the catalogue cannot be read.
    virtual std::unique_ptr<TableDef> readLayout(const std::string& tableName) = 0;

    // The outermost transaction (levels inside it are savepoints, the same
    // statements on both engines). begin() throws core::Error when the
    // engine refuses (on a file: another writer holds it past the wait) and
    // no transaction is then open. commit() throws core::Error when the work
    // was not saved: on a file the transaction is then still open, to be
    // rolled back; on a server it has ended (see transactionEndedByEngine()),
    // and a connection lost during the commit throws CommitUncertain
    // (store/connection.h) when whether it was saved cannot be found out.
    // rollback() throws core::Error when the engine refuses it; a server
    // connection already lost counts as rolled back.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Whether the engine has already ended the transaction on its own (after
    // certain failures), so that only the bookkeeping is left to undo.
    // Never fails: a lost server counts as ended.
    virtual bool transactionEndedByEngine() = 0;
    // Begins an outermost transaction that only reads and sees one state of
    // the whole database throughout, and returns a mark of that state: two
    // such transactions with equal marks read the same data. It ends with
    // rollback().
    virtual std::string beginReadSnapshot() = 0;
    // Outside any transaction, without beginning one or taking a lock: the
    // mark beginReadSnapshot() would return for the state now, or nullopt
    // when the engine cannot tell that way.
    virtual std::optional<std::string> peekSnapshotMark() = 0;
    // Called instead of rollback() once the engine has ended the transaction
    // by itself: what the engine kept of it goes.
    virtual void forgetTransaction() {}
    // Appended to a single-row read inside a transaction so that the row
    // stays as read until the commit (a re-check before a write). Empty where
    // the transaction already keeps every other writer out. Never fails.
    virtual std::string rowLockClause() const = 0;

    // Gives back free space; the caller has made sure it may. Rows never
    // change. Throws core::Error when the engine refuses; a file is then as
    // it was, a server keeps the tables compacted before the failure.
    virtual void compact() = 0;

    // The table guard of this database (store/table_locks.h); nothing is
    // held until asked for. Never fails itself: what keeps a mark from being
    // taken is said when one is asked for.
    virtual std::unique_ptr<TableLocks> makeTableLocks() = 0;

    // Creates a table with its indexes, one statement each. A table of that
    // name already there makes the engine refuse the first. When a later
    // one fails, those before it stay done unless the caller's transaction
    // is rolled back (Connection::createTable runs it at a level of its own).
    virtual void createTable(const TableDef& table) = 0;
    // Creates the text index of a table, several statements, failing as
    // createTable() does (a missing table makes the engine refuse). On a file
    // the index starts empty and one there before is dropped first; on a
    // server it covers the rows there and one of the current form is kept.
    virtual void createTextIndex(const TextIndexDef& index) = 0;
    // Whether the table's text index is there in its current form; false
    // when it or its table is missing or of an older form.
    virtual bool hasTextIndex(const TextIndexDef& index) = 0;
    // Builds the missing text indexes of a database made before they
    // existed; returns whether it built any, false when none was missing.
    // `progress` hears how far it has come (done, in all). On a file it is all in one
    // transaction, so a failure leaves none of them built; on a server each
    // index built before a failure stays.
    virtual bool buildMissingTextIndexes(const std::function<void(long long, long long)>& progress) = 0;
};

// Opens an SQLite database file; throws core::Error with the engine's reason
// (a file it cannot open for reading and writing).
std::unique_ptr<Engine> openSqliteEngine(const std::string& path, bool multiUser);
// Creates an empty database file; throws core::Error naming the file when it
// cannot be made or written (Connection::createFile refuses one that exists).
void createSqliteFile(const std::string& path);

// Connects to a PostgreSQL server and selects the link's schema; throws
// core::Error with the server's reason. A schema that does not exist is
// refused unless it is about to be created (schemaMustExist false).
std::unique_ptr<Engine> openServerEngine(const ServerLink& link, bool multiUser, bool schemaMustExist = true);

}  // namespace store
