#pragma once
// Reads described by structure rather than written as SQL: the fields of one
// table, or their smallest value and count per group, for the rows a
// compiled statement selects or that match given values, in a given order.
// Each engine gets its own SQL from the description, so a caller never
// writes a case-blind comparison, a row id or a limit itself.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/engine.h"
#include "store/sql_dialect.h"
#include "store/value.h"

namespace store {

class Connection;

// One column of the rows read.
struct SelectColumn {
    enum class Kind {
        Field,      // the field's value
        Min,        // the smallest value of the field in the group
        Count,      // the rows of the group
        TrimmedIs,  // 1 when the field, trimmed, is `text`, else 0
    };
    Kind kind = Kind::Field;
    std::string field;
    std::string text;

    static SelectColumn of(std::string field) { return {Kind::Field, std::move(field), {}}; }
    static SelectColumn min(std::string field) { return {Kind::Min, std::move(field), {}}; }
    static SelectColumn count() { return {Kind::Count, {}, {}}; }
    static SelectColumn trimmedIs(std::string field, std::string text) {
        return {Kind::TrimmedIs, std::move(field), std::move(text)};
    }
};

// A field equal to a value: exactly, or ASCII case-blind as a
// case-insensitive index compares (so such an index finds the rows).
struct FieldMatch {
    std::string field;
    Value value;
    bool caseBlind = false;
};

// One key of the order.
struct OrderKey {
    std::string field;        // empty: the row id the rows follow
    bool caseBlind = false;   // ASCII case-blind, as a case-insensitive index orders
    bool descending = false;
};

struct GroupedSelect {
    std::string table;
    std::vector<SelectColumn> columns;
    // The rows kept: those `statement` selects (a compiled SELECT of the same
    // table, its text-index source included) when given, and of those the
    // ones matching every match of some entry of `anyOf` when that is not
    // empty. Neither: every row.
    const CompiledStatement* statement = nullptr;
    std::vector<std::vector<FieldMatch>> anyOf;
    // Positions in `columns` of the columns the rows are grouped by (none:
    // one result row per row; then no column may be Min or Count).
    std::vector<std::size_t> groupBy;
    std::vector<OrderKey> orderBy;
    std::optional<std::int64_t> limit;
};

// Runs the read on `connection`: the rows, each with the columns in order
// (an empty list when nothing is found). Throws core::Error when the engine
// refuses (an unknown table or field among them).
Rows selectRows(const Connection& connection, const GroupedSelect& select);

// The SQL `selectRows` sends to this engine, with its bound values in order.
struct SelectSql {
    std::string sql;
    std::vector<Value> params;
};
SelectSql writeSelect(const Connection& connection, const GroupedSelect& select);

}  // namespace store
