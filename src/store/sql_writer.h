#pragma once
// How each engine writes the SQL the store needs. The store composes its
// statements from these pieces, never from another engine's text: one
// writer per engine (the SQLite file's and the PostgreSQL server's), handed
// out by the engine (Engine::writer(), Connection::writer()).
//
// Bound values: a statement is composed with placeholder() at each place a
// value is bound, the values in the order of those places. The engine's
// select() and execute() pass the text through finished() before the engine
// reads it, which writes the places as the engine numbers them (SQLite: `?`
// as they are; the server: $1, $2, ... in order). Places inside quoted names,
// string literals and `--` comments are not places.
//
// Case-blind comparison and order are ASCII: a-z equal A-Z and nothing else
// folds, as SQLite's NOCASE collation and its LIKE compare. Text on the
// server is of the "C" collation, so the order of text is byte-wise on both.
//
// The writer only writes text; it never runs anything and never fails. What
// the engine does with the text (rows found or none, a failure) is the
// engine's: see store/engine.h.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/schema.h"

namespace store {

struct TextIndexDef;

// One key column of an ordering or an index walk.
struct KeyColumn {
    std::string expression;  // a field or any expression
    bool caseBlind = false;  // compared and ordered ignoring the case of a-z
};

class SqlWriter {
public:
    virtual ~SqlWriter() = default;

    enum class EngineKind { SQLite, PostgreSQL };
    virtual EngineKind kind() const = 0;

    // --- Placeholders ------------------------------------------------------
    // The place of one bound value while a statement is composed.
    static const char* placeholder() { return "?"; }
    // `count` places separated by commas (the inside of an IN list).
    static std::string placeholders(std::size_t count);
    // The composed text as the engine reads it: every place numbered as the
    // engine binds values. Quoted names, literals and comments are kept.
    virtual std::string finished(std::string_view composed) const = 0;

    // --- Names -------------------------------------------------------------
    // A table or field name as written, in double quotes (a quote inside is
    // doubled), so that a name that is also a keyword or a function (USER,
    // COUNT) is always a name and its case is kept.
    static std::string identifier(std::string_view name);
    // "table"."field".
    static std::string qualified(std::string_view table, std::string_view field);
    // The row id column of every table: the order rows were added in.
    static const char* rowId() { return "rowid"; }
    // The row id of `table` in a statement reading several.
    static std::string rowIdOf(std::string_view table);

    // --- Case-blind keys and comparisons -----------------------------------
    // `expression` as a case-blind key: the form whose order and equality
    // ignore the case of a-z, and the form the case-blind indexes are built
    // over (so the planner answers it from them).
    virtual std::string caseBlindKey(const std::string& expression) const = 0;
    // left op right compared ignoring the case of a-z; `right` may be any
    // expression (upper(?), a concatenation). `op` is =, <>, <, <=, > or >=.
    virtual std::string caseBlindCompare(const std::string& left, std::string_view op,
                                         const std::string& right) const = 0;
    // left IN (items...) compared ignoring the case of a-z; `items` holds one
    // or more (an empty list is no statement on the server).
    virtual std::string caseBlindIn(const std::string& left, const std::vector<std::string>& items) const = 0;
    // The rows whose case-blind key of `expression` lies in [low, high):
    // a range a case-blind index of the field walks (low and high are
    // placeholders or expressions, already lower case).
    std::string prefixRange(const std::string& expression, const std::string& low, const std::string& high) const;

    // --- LIKE --------------------------------------------------------------
    // operand LIKE pattern as the store's searches mean it: `%` and `_` are
    // the only wildcards, no escape character, a-z and A-Z match each other
    // and nothing else folds. `pattern` may be any expression (a placeholder
    // concatenated with '%'); `operand` may be a case-blind key.
    virtual std::string like(const std::string& operand, const std::string& pattern) const = 0;

    // --- Folding -----------------------------------------------------------
    // `expression` folded as searches compare text (core::foldCase).
    virtual std::string fold(const std::string& expression) const = 0;

    // --- Order, limit, lock ------------------------------------------------
    // ORDER BY the key columns, then the row id (`rowIdExpression`), all
    // ascending or all descending. The leading " ORDER BY " is included.
    std::string orderBy(const std::vector<KeyColumn>& keys, bool descending = false,
                        const std::string& rowIdExpression = rowId()) const;
    // One key column as it is ordered and compared.
    std::string keyExpression(const KeyColumn& key) const {
        return key.caseBlind ? caseBlindKey(key.expression) : key.expression;
    }
    // " LIMIT ?" (the count is bound).
    static const char* limit() { return " LIMIT ?"; }
    // Appended to a single-row read inside a transaction so that the row
    // stays as read until the commit; empty where the transaction already
    // keeps every other writer out.
    virtual std::string rowLock() const = 0;

    // --- Text indexes ------------------------------------------------------
    // Whether searches read through the text index (`textIndexMatch`), or the
    // engine's planner uses its indexes by itself.
    virtual bool narrowsByTextIndex() const = 0;
    // The condition keeping the rows of the text index that match the bound
    // expression (FTS5 on SQLite), none when nothing matches; empty where the
    // engine has no such form.
    virtual std::string textIndexMatch(const TextIndexDef& index) const = 0;

    // --- Definitions ------------------------------------------------------
    // The statements creating a table with its indexes (in this order). Run
    // on a database that has the table already, the first is refused.
    virtual std::vector<std::string> createTable(const TableDef& table) const = 0;
    // The statement creating one index of `table`.
    virtual std::string createIndex(const std::string& table, const IndexDef& index) const = 0;
    // The statements creating a text index (empty) and what keeps it in step;
    // refused when run without the table.
    virtual std::vector<std::string> createTextIndex(const TextIndexDef& index) const = 0;

    // --- Catalogue --------------------------------------------------------
    // SELECT of the stored name of a table, named in any case by one bound
    // value; no row when there is none.
    virtual std::string tableNamed() const = 0;
    // SELECT of one row when an index of that stored name (one bound value)
    // exists; no row otherwise.
    virtual std::string indexNamed() const = 0;
};

// The writers of the two engines; they live as long as the program.
const SqlWriter& sqliteWriter();
const SqlWriter& serverWriter();

}  // namespace store
