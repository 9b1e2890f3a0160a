/*
 * Serves report rows through the RowReader interface, a bounded batch at a time. TableRowReader
 * turns a table description into a store scan request, checks it once at construction, and on each
 * read copies that request, adds a resume key and a limit, and runs one keyset scan whose keys it
 * flattens into a RowKey ending in the row id. MemoryRowReader pages through rows held in memory,
 * keyed by position. In both, passing the last returned row's key back as `after` continues where
 * the previous read stopped. reportText turns stored values into the text reports show.
 */
#include "printing/report_rows.h"

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/query.h"
#include "store/scan.h"
#include "store/sql_dialect.h"
#include "store/table.h"

namespace printing {

namespace {

ReportScan scanOfTable(const store::Table& table) {
    // The filter is copied only while filtering is on, so a filter text left on an unfiltered
    // table object does not narrow the report.
    ReportScan rows{table.tableName(), table.indexName(), {}};
    if (table.filtered()) rows.filter = table.filter();
    return rows;
}

// The connection of a table object that must be open (core::Error otherwise).
const store::Connection& connectionOfOpen(const store::Table& table) {
    // Called only for its check; the returned layout is discarded.
    table.layout();
    return table.connection();
}

}  // namespace

TableRowReader::TableRowReader(const store::Connection& connection, const ReportScan& rows,
                               std::vector<std::string> fields)
    : m_connection(connection), m_fields(std::move(fields)) {
    const store::TableDef* layout = connection.tableLayout(rows.table);
    if (!layout) throw core::Error("Table '" + rows.table + "' does not exist in " + connection.fileName());
    for (const auto& name : m_fields) {
        const store::FieldDef* def = nullptr;
        // Names match regardless of case, and the table's own spelling goes into the request.
        for (const auto& f : layout->fields)
            if (core::equalsIgnoreCase(f.name, name)) def = &f;
        if (!def) throw core::Error("Field '" + name + "' not found in table " + layout->name);
        m_defs.push_back(*def);
        m_request.fields.push_back(def->name);
    }
    m_request.table = layout->name;
    m_request.index = rows.index;
    // A blank or whitespace-only filter leaves the condition unset, so every row is read;
    // otherwise an invalid condition throws here.
    if (!core::trim(rows.filter).empty()) m_request.condition = store::compileCondition(rows.filter, *layout, connection.writer());
    // An unknown index is refused now, not at the first read.
    store::ScanRequest probe = m_request;
    // The probe is a copy, so m_request itself stays as built.
    probe.limit = 0;
    store::scan(connection, probe);
}

TableRowReader::TableRowReader(store::Table& table, std::vector<std::string> fields)
    : TableRowReader(connectionOfOpen(table), scanOfTable(table), std::move(fields)) {}

std::optional<std::size_t> RowReader::fieldPosition(const std::string& name) const {
    const auto& names = fields();
    // The first field matching regardless of case wins; nullopt when none does.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (core::equalsIgnoreCase(names[i], name)) return i;
    return std::nullopt;
}

// Counts through the same request, so the condition applies and no rows are fetched.
std::int64_t TableRowReader::count() const { return store::countRows(m_connection, m_request); }

// A row's key is its position in the scan's order: the index's key values,
// then its row id.
std::vector<ReportRow> TableRowReader::read(const std::optional<RowKey>& after, std::size_t limit,
                                            bool keysOnly) const {
    // Each read works on a copy, so the reader's request never changes between reads.
    store::ScanRequest request = m_request;
    // With no fields requested the scan returns keys alone, which is enough for finding where
    // later pages start.
    if (keysOnly) request.fields.clear();
    request.limit = limit;
    // The last element must be the int64 row id and the rest are the index values. For example,
    // key {"A12", 57} resumes after index value "A12", row id 57.
    if (after) {
        if (after->empty()) throw core::Error("A report row key without its row id");
        const auto* id = std::get_if<std::int64_t>(&after->back());
        if (!id) throw core::Error("A report row key without its row id");
        request.after = store::ScanKey{RowKey(after->begin(), after->end() - 1), *id};
    }
    std::vector<ReportRow> out;
    for (auto& r : store::scan(m_connection, request)) {
        ReportRow row;
        // The key is rebuilt in the shape this method takes back: index values, then the row id.
        row.key = std::move(r.key.keys);
        row.key.emplace_back(r.key.rowId);
        row.values = std::move(r.values);
        out.push_back(std::move(row));
    }
    return out;
}

MemoryRowReader::MemoryRowReader(std::vector<std::string> fields,
                                 std::vector<std::vector<store::Value>> rows)
    : m_fields(std::move(fields)), m_rows(std::move(rows)) {
    for (const auto& row : m_rows)
        if (row.size() != m_fields.size())
            throw core::Error("A report row holds " + std::to_string(row.size()) + " values for " +
                              std::to_string(m_fields.size()) + " fields");
}

std::vector<ReportRow> MemoryRowReader::read(const std::optional<RowKey>& after, std::size_t limit,
                                             bool keysOnly) const {
    std::size_t next = 0;
    // Only the first element counts as the position. A missing or empty key, or a first element
    // that is not an int64, starts at row 0, and a negative position is clamped so that reading
    // starts at row 0 as well; after {4} resumes at row 5.
    if (after && !after->empty())
        if (const auto* position = std::get_if<std::int64_t>(&after->front()))
            next = static_cast<std::size_t>(std::max<std::int64_t>(0, *position + 1));
    std::vector<ReportRow> out;
    // Stops at `limit` rows or at the end, so a limit of 0 returns nothing.
    for (; next < m_rows.size() && out.size() < limit; ++next) {
        ReportRow row;
        row.key = {static_cast<std::int64_t>(next)};
        if (!keysOnly) row.values = m_rows[next];
        out.push_back(std::move(row));
    }
    return out;
}

std::string reportText(const store::Value& value) {
    // Only strings, int64 and double produce text; every other value type gives an empty string.
    if (auto s = std::get_if<std::string>(&value)) return core::trim(*s);
    if (std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value))
        return store::Query::displayText({}, value);
    return {};
}

}  // namespace printing
