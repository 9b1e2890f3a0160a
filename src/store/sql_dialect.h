#pragma once
// The program's small SQL dialect and its compiler into backend SQL.
//
// Statements the program writes:
//   SELECT * FROM table [WHERE condition]
//   UPDATE table SET field="value" WHERE field="value"   (one field, the same in both)
// Conditions join comparisons with AND / OR (either case) and parentheses.
// A comparison is operand (= | <> | LIKE) operand, where an operand is a
// field, UPPER(field), SUBSTRING(UPPER(field) FROM n FOR m), a string literal
// or a whole number. String literals are enclosed in double quotes (single
// quotes are read too, for table filters); a quote inside a literal is
// written twice. Every literal becomes a bound parameter of the backend
// statement, so the text inside a literal can never change the statement.
// Anything outside this dialect is refused with core::Error.

#include <string>
#include <string_view>
#include <vector>

#include "store/schema.h"
#include "store/value.h"

namespace store {

class Connection;
class SqlWriter;

// A string literal of the dialect holding `text` exactly: double quotes
// around it, every double quote inside doubled. Windows build statements
// with this, never by pasting typed text between quotes themselves.
std::string sqlLiteral(std::string_view text);

struct CompiledCondition {
    std::string sql;  // backend SQL, empty when there is no condition
    std::vector<Value> params;
};

struct CompiledStatement {
    enum class Kind { Select, Update };
    Kind kind = Kind::Select;
    const TableDef* table = nullptr;  // layout as stored in the file
    CompiledCondition where;
    // Update only: the field set and its value in the field's type (text cut
    // to the width; text that is no number or date for such a field is refused).
    std::string setField;
    Value setValue;
    // Select only: a prefix condition on a field with a case-insensitive
    // index, not under an OR. The rows come in that field's order and the
    // condition is answered from the index.
    std::string orderField;
    // Select only: where the rows come from when not from the table alone (a
    // text search driven by its index, see store/text_index.h). Field
    // references are then qualified with the table name, and `rowId` is the
    // row id the rows follow, for paging and order.
    std::string source;
    std::string rowId = "rowid";
    // Select only: where the rows can be counted from with the same
    // condition, when that is cheaper than `source` (the text index alone:
    // its rows are the table's rows, one for one). Empty: from `source`.
    std::string countSource;
};

// Compiles a whole statement against the tables of `connection`.
CompiledStatement compileStatement(std::string_view text, const Connection& connection);

// Compiles a condition alone (a table filter) against one table's layout,
// written by `writer` (the writer of the connection that runs it).
CompiledCondition compileCondition(std::string_view text, const TableDef& table, const SqlWriter& writer);

// The SQL function of the SQLite files that folds text for comparison
// (core::foldCase): `UPPER(F)` of the dialect compiles to the fold of the
// engine's writer (SqlWriter::fold), and the text compared with it is folded
// the same way before it is bound.
inline constexpr char kFoldFunction[] = "fold_case";
// `expression` folded for comparison in the SQLite file's SQL:
// fold_case(expression).
std::string foldedExpression(std::string_view expression);

// A condition keeping the rows whose text field `field` equals `text`
// folded (as a case-insensitive index compares ASCII text, for any text).
// Where the text begins with ASCII characters, the rows beginning with them
// (a range of the field's case-insensitive index) are where it looks.
CompiledCondition foldedEquality(const std::string& field, std::string_view text, const SqlWriter& writer);

// Quotes a backend identifier.
std::string quoteIdentifier(std::string_view name);

}  // namespace store
