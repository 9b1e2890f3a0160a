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
// read, a broken constraint, a lock it cannot get in time, a lost server);
// nothing is then changed by that call. Finding nothing is no failure: a
// select with no rows returns none, a look-up of a missing table nullptr.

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
    virtual const SqlWriter& writer() const = 0;

    // Run a statement composed with the writer (places still `?`; the
    // engine numbers them through writer().finished()). select() returns
    // the rows, none when nothing matched; execute() the rows changed.
    virtual Rows select(const std::string& sql, const std::vector<Value>& params) = 0;
    virtual int execute(const std::string& sql, const std::vector<Value>& params) = 0;

    // Layout of a stored table, nullptr when there is none of that name (any case).
    virtual std::unique_ptr<TableDef> readLayout(const std::string& tableName) = 0;

    // The outermost transaction (levels inside it are savepoints, the same
    // statements on both engines).
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Whether the engine has already ended the transaction on its own (after
    // certain failures), so that only the bookkeeping is left to undo.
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
    // the transaction already keeps every other writer out.
    virtual std::string rowLockClause() const = 0;

    // Gives back free space; the caller has made sure it may.
    virtual void compact() = 0;

    virtual std::unique_ptr<TableLocks> makeTableLocks() = 0;

    // Creates a table with its indexes, and a text index (empty) of a table.
    virtual void createTable(const TableDef& table) = 0;
    virtual void createTextIndex(const TextIndexDef& index) = 0;
    virtual bool hasTextIndex(const TextIndexDef& index) = 0;
    // Builds the missing text indexes of a file made before they existed.
    virtual bool buildMissingTextIndexes(const std::function<void(long long, long long)>& progress) = 0;
};

// Opens an SQLite database file; throws core::Error with the engine's reason.
std::unique_ptr<Engine> openSqliteEngine(const std::string& path, bool multiUser);
void createSqliteFile(const std::string& path);

// Connects to a PostgreSQL server and selects the link's schema; throws
// core::Error with the server's reason. A schema that does not exist is
// refused unless it is about to be created (schemaMustExist false).
std::unique_ptr<Engine> openServerEngine(const ServerLink& link, bool multiUser, bool schemaMustExist = true);

}  // namespace store
