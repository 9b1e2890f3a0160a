#pragma once
// Reads the rows of a table object for a report: in the order of the table's
// current index, through its filter when filtering is on, a page of rows at a
// time. Each read is one short statement resuming after a row's key, so a
// report over a million rows never holds more than a page, and no statement
// stays open between reads (other workstations are never kept waiting).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/schema.h"
#include "store/value.h"

namespace store {
class Table;
}

namespace printing {

// Where a row stands in the order: its index key values, then its row id.
using RowKey = std::vector<store::Value>;

struct ReportRow {
    RowKey key;
    std::vector<store::Value> values;  // the requested fields, in order
};

class TableRowReader {
public:
    // The table must be open. Index, filter and layout are taken as they are
    // now; later changes to the table object do not affect the reader. A
    // field the table lacks fails with core::Error.
    TableRowReader(store::Table& table, std::vector<std::string> fields);

    // Rows that pass the filter.
    std::int64_t count() const;
    // Up to `limit` rows after `after` (from the first row when empty). With
    // `keysOnly` the rows carry their keys and no values (for skipping ahead).
    std::vector<ReportRow> read(const std::optional<RowKey>& after, std::size_t limit,
                                bool keysOnly = false) const;

    const std::vector<std::string>& fields() const { return m_fields; }
    const store::FieldDef& fieldDef(std::size_t i) const { return m_defs.at(i); }
    std::optional<std::size_t> fieldPosition(const std::string& name) const;

private:
    const store::Table& m_table;
    std::string m_from;  // quoted table name
    std::vector<std::string> m_fields;
    std::vector<store::FieldDef> m_defs;
    std::vector<std::string> m_keyExprs;  // index fields with collation, then rowid
    std::string m_filterSql;
    std::vector<store::Value> m_filterParams;
    std::string m_select;
    std::string m_selectKeys;
};

// The text a report shows for a stored value: text trimmed, numbers plainly,
// pictures as nothing.
std::string reportText(const store::Value& value);

}  // namespace printing
