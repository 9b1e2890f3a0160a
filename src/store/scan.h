#pragma once
// The keyset scan: the one walk over a table in the order of an index (or of
// the row id). A scan reads at most `limit` rows after a given position, in
// the index's order (key fields, then row id) or the reverse, kept by a
// compiled condition. Each read is a few short statements, each a range of
// the index, so the millionth row costs what the first one costs and no
// statement stays open between two reads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/schema.h"
#include "store/sql_dialect.h"
#include "store/value.h"

namespace store {

class Connection;

enum class ScanDirection { Forward, Backward };

// Where a row stands in an order: the values of the order's key fields as
// stored, then its row id.
struct ScanKey {
    std::vector<Value> keys;
    std::int64_t rowId = 0;
    bool operator==(const ScanKey&) const = default;
};

// An order that is not one of the table's indexes: these fields, compared
// case-blind (ASCII) or not, then the row id.
struct ScanOrder {
    std::vector<std::string> fields;
    bool caseBlind = false;
};

// What to read. The scan copies nothing from any table object: the same
// description reads the same rows whoever else uses the table.
struct ScanRequest {
    std::string table;  // the table's name, any case
    // The order: an index of the table by name (any case), or `order` when
    // set; neither: row-id order.
    std::string index;
    std::optional<ScanOrder> order;
    // Rows kept (a compiled filter or search condition); empty sql keeps every row.
    CompiledCondition condition;
    // Rows whose leading key fields equal these values, compared as the
    // order compares them (text beyond ASCII folded on a case-blind order).
    std::vector<Value> keyPrefix;
    // Fields read into each row's values, in this order; empty reads none
    // (the keys alone).
    std::vector<std::string> fields;
    // Start after this position (a row need not exist there); none: from the
    // first row in the direction.
    std::optional<ScanKey> after;
    std::size_t limit = 1;
    ScanDirection direction = ScanDirection::Forward;
    // Inside a transaction: each row read stays as read until the commit.
    bool lockRows = false;
    // Where the rows come from when not the table alone (a compiled
    // statement's source, see CompiledStatement) and the row id as it names
    // it; row-id order only.
    std::string source;
    std::string rowIdExpression;
};

struct ScanRow {
    ScanKey key;
    std::vector<Value> values;  // the request's fields, in order
};

// Reads up to `limit` rows of the request, in its order and direction. Nothing
// found (an empty table, a position after the last row, a condition nobody
// meets, a limit of 0) is an empty result, not an error. An unknown table,
// index or field, a key prefix longer than the order, a closed connection or
// an engine failure throw core::Error, and nothing is read.
std::vector<ScanRow> scan(const Connection& connection, const ScanRequest& request);

// The rows of the table the condition keeps (the request's order, position and
// limit play no part); 0 when it keeps none or the table is empty. Fails as
// scan() does.
std::int64_t countRows(const Connection& connection, const ScanRequest& request);

}  // namespace store
