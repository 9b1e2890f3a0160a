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

#include "store/scan.h"

namespace store {
class Connection;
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

// Which rows a report reads: a table, an index (empty: stored order) and a
// condition of the program's SQL dialect (empty: every row). A description,
// not a table object: reading it changes no table object anyone holds.
struct ReportScan {
    std::string table;
    std::string index;
    std::string filter;
};

// Reads the rows of a table in the order of an index, through a condition,
// with the store's keyset scan. Each read is one short walk resuming after a
// row's key, so a report over a million rows never holds more than a page,
// and no statement stays open between reads (other workstations are never
// kept waiting).
class TableRowReader : public RowReader {
public:
    // The rows of the description. An unknown table, index or field, or a
    // condition outside the dialect, fails with core::Error. The connection
    // must stay open while the reader is used.
    TableRowReader(const store::Connection& connection, const ReportScan& rows,
                   std::vector<std::string> fields);
    // The rows of an open table object as it stands now: its index, and its
    // filter when filtering is on. Later changes to the table object do not
    // affect the reader, and the reader never changes the table object.
    TableRowReader(store::Table& table, std::vector<std::string> fields);

    // Rows that pass the condition.
    std::int64_t count() const override;
    std::vector<ReportRow> read(const std::optional<RowKey>& after, std::size_t limit,
                                bool keysOnly = false) const override;

    const std::vector<std::string>& fields() const override { return m_fields; }
    const store::FieldDef& fieldDef(std::size_t i) const { return m_defs.at(i); }

private:
    const store::Connection& m_connection;
    store::ScanRequest m_request;
    std::vector<std::string> m_fields;
    std::vector<store::FieldDef> m_defs;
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
