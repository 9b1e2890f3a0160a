#pragma once
// Where a report's rows come from: a row reader hands them out in order, a
// page at a time, each row with a key to resume after. The table reader reads
// a table object; the memory reader serves rows already in hand (the copies
// of a desk slip).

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

class RowReader {
public:
    virtual ~RowReader() = default;

    // Rows to report.
    virtual std::int64_t count() const = 0;
    // Up to `limit` rows after `after` (from the first row when empty). With
    // `keysOnly` the rows carry their keys and no values (for skipping ahead).
    virtual std::vector<ReportRow> read(const std::optional<RowKey>& after, std::size_t limit,
                                        bool keysOnly = false) const = 0;
    // The fields each row's values hold, in order.
    virtual const std::vector<std::string>& fields() const = 0;

    std::optional<std::size_t> fieldPosition(const std::string& name) const;
};

// Reads the rows of a table object: in the order of the table's current
// index, through its filter when filtering is on. Each read is one short
// statement resuming after a row's key, so a report over a million rows never
// holds more than a page, and no statement stays open between reads (other
// workstations are never kept waiting).
class TableRowReader : public RowReader {
public:
    // The table must be open. Index, filter and layout are taken as they are
    // now; later changes to the table object do not affect the reader. A
    // field the table lacks fails with core::Error.
    TableRowReader(store::Table& table, std::vector<std::string> fields);

    // Rows that pass the filter.
    std::int64_t count() const override;
    std::vector<ReportRow> read(const std::optional<RowKey>& after, std::size_t limit,
                                bool keysOnly = false) const override;

    const std::vector<std::string>& fields() const override { return m_fields; }
    const store::FieldDef& fieldDef(std::size_t i) const { return m_defs.at(i); }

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

// Serves rows held in memory, in the order given; a row's key is its
// position. Every row must hold one value per field (core::Error otherwise).
class MemoryRowReader : public RowReader {
public:
    MemoryRowReader(std::vector<std::string> fields, std::vector<std::vector<store::Value>> rows);

    std::int64_t count() const override { return static_cast<std::int64_t>(m_rows.size()); }
    std::vector<ReportRow> read(const std::optional<RowKey>& after, std::size_t limit,
                                bool keysOnly = false) const override;
    const std::vector<std::string>& fields() const override { return m_fields; }

private:
    std::vector<std::string> m_fields;
    std::vector<std::vector<store::Value>> m_rows;
};

// The text a report shows for a stored value: text trimmed, numbers plainly,
// pictures as nothing.
std::string reportText(const store::Value& value);

}  // namespace printing
