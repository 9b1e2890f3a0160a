/*
 * Runs a compiled SELECT of the dialect as a result that is filled page by page, with a cursor
 * over it. open() compiles the text, takes a shared mark on the table, builds the column list and
 * the count statement, then fetches the first page. fetchMore() asks scan() for the rows after
 * m_lastKey and stores each row with its row id in column 0. next, last and moveTo fetch more rows
 * on demand, the typed accessors read the current row by field name, and close() and the
 * destructor drop the mark and the rows.
 */
#include "store/query.h"

#include <cmath>

#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/scan.h"
#include "store/sql_dialect.h"
#include "store/sql_writer.h"
#include "store/table_locks.h"

namespace store {

Query::Query(Connection& connection, std::string objectName, std::string sql,
             std::vector<std::string> exposedFields)
    : m_connection(connection),
      m_objectName(std::move(objectName)),
      m_sql(std::move(sql)),
      m_exposed(std::move(exposedFields)) {}

Query::~Query() { releaseSharedLock(); }

void Query::releaseSharedLock() {
    // A mark taken in an earlier connection generation is not released again; the name is cleared
    // either way, so a second call does nothing.
    if (!m_lockedTable.empty() && m_lockGeneration == m_connection.generation() &&
        m_connection.isOpen())
        m_connection.locks().releaseShared(m_lockedTable);
    m_lockedTable.clear();
}

void Query::setSql(const std::string& sql) {
    // Closing first releases the old statement's mark and rows, so the next open() starts from the
    // new text.
    close();
    m_sql = sql;
}

void Query::open() {
    close();
    CompiledStatement c = compileStatement(m_sql, m_connection);
    if (c.kind != CompiledStatement::Kind::Select)
        throw core::Error(m_objectName + ": this statement returns no rows; execute it instead");
    // The mark is taken before any row is read; if that fails, the query stays closed because
    // close() already ran above.
    if (TableLocks& locks = m_connection.locks(); !locks.acquireShared(c.table->name))
        throw core::Error(locks.failureReason().empty()
                              ? "Table " + c.table->name + " is in exclusive use by another user"
                              : locks.failureReason());
    m_lockedTable = c.table->name;
    m_lockGeneration = m_connection.generation();
    std::vector<FieldDef> fields;
    const std::string table = quoteIdentifier(c.table->name);
    const std::string from = c.source.empty() ? table : c.source;
    // With a source other than the table, rowid and each field are written as table.column; with
    // the table alone, no prefix is added.
    const std::string qualifier = c.source.empty() ? "" : table + ".";
    std::string cols = qualifier + "rowid";
    for (const auto& f : c.table->fields) {
        bool exposed = m_exposed.empty();
        // Exposed names match case-blind, and the fields keep the table's order, not the order of
        // the exposed list.
        for (const auto& e : m_exposed) exposed = exposed || core::equalsIgnoreCase(e, f.name);
        if (!exposed) continue;
        fields.push_back(f);
        cols += ", " + qualifier + quoteIdentifier(f.name);
    }
    m_rowId = c.rowId;
    m_selectSql = "SELECT " + cols + " FROM " + from + (c.where.sql.empty() ? "" : " WHERE " + c.where.sql);
    // A text search counts its rows from the index alone.
    m_countSql = c.countSource.empty() || c.where.sql.empty() ? std::string()
                 : "SELECT count(*) FROM " + c.countSource + " WHERE " + c.where.sql;
    m_orderField = c.orderField;
    // A compiled order field from a prefix look-up takes precedence; a requested name is matched
    // case-blind and replaced by the table's own spelling of it.
    if (m_orderField.empty() && !m_requestedOrder.empty()) {
        for (const auto& f : c.table->fields)
            if (core::equalsIgnoreCase(f.name, m_requestedOrder)) m_orderField = f.name;
        if (m_orderField.empty())
            throw core::Error(m_objectName + ": field '" + m_requestedOrder + "' not found");
    }
    // The pages are a keyset scan of the statement's rows (see fetchMore()).
    m_from = c.source;
    m_pageSql = c.where.sql;
    m_params = c.where.params;
    m_fields = std::move(fields);
    m_rows.clear();
    m_lastKey.reset();
    m_complete = false;
    m_count.reset();
    m_open = true;
    try {
        fetchMore();
    } catch (...) {
        close();
        throw;
    }
    first();
}

void Query::close() {
    releaseSharedLock();
    m_open = false;
    m_rows.clear();
    m_fields.clear();
    m_complete = false;
    m_count.reset();
    m_current = 0;
    m_eof = m_bof = true;
}

void Query::refresh() {
    std::size_t at = m_current;
    open();
    while (at >= m_rows.size() && canFetchMore()) fetchMore();
    moveTo(at < m_rows.size() ? at : 0);
}

int Query::execute() {
    CompiledStatement c = compileStatement(m_sql, m_connection);
    if (c.kind != CompiledStatement::Kind::Update)
        throw core::Error(m_objectName + ": only UPDATE statements can be executed");
    // The SET value is bound first because its placeholder comes before the condition's in the
    // text.
    std::vector<Value> params = {c.setValue};
    params.insert(params.end(), c.where.params.begin(), c.where.params.end());
    return store::execute(m_connection, "UPDATE " + quoteIdentifier(c.table->name) + " SET " +
                                    quoteIdentifier(c.setField) + " = ? WHERE " + c.where.sql,
                                params);
}

// Pages follow the key: each one starts after the last row fetched (its row
// id, or its order field and row id), so a row deleted or added elsewhere
// between two pages neither hides a row that is still there nor shows one
// twice (as counting an offset would), and a deep page costs what the first
// one costs. A prefix look-up (or a requested order) pages in the order of
// its field, compared case-blind, then row id; the scan hands back each
// row's key, and the last one is where the next page starts.
std::size_t Query::fetchMore(std::size_t rows) {
    requireOpen();
    if (m_complete) return 0;
    ScanRequest request;
    request.table = m_lockedTable;
    request.condition = {m_pageSql, m_params};
    for (const auto& f : m_fields) request.fields.push_back(f.name);
    if (!m_orderField.empty()) {
        // Source and row-id expression are set only for row-id paging; field-ordered pages are
        // left without them.
        request.order = ScanOrder{{m_orderField}, true};
    } else {
        request.source = m_from;
        request.rowIdExpression = m_rowId;
    }
    request.after = m_lastKey;
    request.limit = rows;
    auto page = scan(m_connection, request);
    // A short page means the scan ran out, so the full count is known without asking the engine:
    // 256 plus 256 fetched and a page of 40 gives 552.
    if (page.size() < rows) {
        m_complete = true;
        m_count = static_cast<std::int64_t>(m_rows.size() + page.size());
    }
    if (!page.empty()) m_lastKey = page.back().key;
    m_rows.reserve(m_rows.size() + page.size());
    for (auto& r : page) {
        // The row id goes in front, which is why valueAt() adds 1 to the column index and
        // rowIdAt() reads column 0.
        r.values.insert(r.values.begin(), Value(r.key.rowId));
        m_rows.push_back(std::move(r.values));
    }
    return page.size();
}

std::int64_t Query::recordCount() const {
    requireOpen();
    if (!m_count) {
        auto rows = m_countSql.empty()
                        ? store::select(m_connection, "SELECT count(*) FROM (" + m_selectSql + ") AS counted", m_params)
                        : store::select(m_connection, m_countSql, m_params);
        // The count is kept in the mutable m_count until the next open or close.
        m_count = std::get<std::int64_t>(rows[0][0]);
    }
    return *m_count;
}

std::optional<std::size_t> Query::columnOf(const std::string& field) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (core::equalsIgnoreCase(m_fields[i].name, field)) return i;
    return std::nullopt;
}

void Query::requireOpen() const {
    if (!m_open) throw core::Error(m_objectName + ": Cannot perform this operation on a closed dataset");
}

bool Query::isEmpty() const { return m_rows.empty(); }

void Query::first() {
    requireOpen();
    m_current = 0;
    m_bof = true;
    m_eof = m_rows.empty();
}

void Query::next() {
    requireOpen();
    // Reaching the last fetched row fetches the next page before eof is decided, so eof means the
    // end of the whole result.
    if (m_current + 1 >= m_rows.size() && canFetchMore()) fetchMore();
    if (m_current + 1 < m_rows.size()) {
        ++m_current;
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void Query::prior() {
    requireOpen();
    if (m_current > 0) {
        --m_current;
        m_eof = false;
        m_bof = false;
    } else {
        m_bof = true;
    }
}

void Query::last() {
    requireOpen();
    while (canFetchMore()) fetchMore(4096);
    m_current = m_rows.empty() ? 0 : m_rows.size() - 1;
    m_eof = true;
    m_bof = m_rows.empty();
}

bool Query::moveTo(std::size_t row) {
    requireOpen();
    while (row >= m_rows.size() && canFetchMore()) fetchMore();
    if (row >= m_rows.size()) return false;
    m_current = row;
    m_bof = m_eof = false;
    return true;
}

std::size_t Query::exposedColumn(const std::string& field) const {
    auto c = columnOf(field);
    if (!c) throw core::Error(m_objectName + ": Field '" + field + "' not found");
    return *c;
}

const Value& Query::valueAt(std::size_t row, std::size_t column) const {
    return m_rows.at(row).at(column + 1);
}

std::int64_t Query::rowIdAt(std::size_t row) const { return std::get<std::int64_t>(m_rows.at(row).at(0)); }

const Value& Query::value(const std::string& field) const {
    requireOpen();
    std::size_t col = exposedColumn(field);
    if (m_rows.empty()) {
        // An open but empty result reads as an empty Value; an unknown field still throws first,
        // from exposedColumn().
        static const Value empty;
        return empty;
    }
    return valueAt(m_current, col);
}

std::string Query::displayText(const FieldDef&, const Value& v) {
    // Strings are returned as they are, integers in decimal and doubles through formatPlainNumber;
    // any other kind of value gives empty text.
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    if (auto d = std::get_if<double>(&v)) return core::formatPlainNumber(*d);
    return {};
}

std::string Query::asString(const std::string& field) const {
    const Value& v = value(field);
    return displayText(m_fields[exposedColumn(field)], v);
}

std::int64_t Query::asInteger(const std::string& field) const {
    const Value& v = value(field);
    if (auto n = std::get_if<std::int64_t>(&v)) return *n;
    // llround rounds halves away from zero, so 2.5 gives 3.
    if (auto d = std::get_if<double>(&v)) return std::llround(*d);
    // Blank text gives 0 without reaching toInteger; any other kind of value also gives 0.
    if (auto s = std::get_if<std::string>(&v)) return core::trim(*s).empty() ? 0 : core::toInteger(*s);
    return 0;
}

double Query::asFloat(const std::string& field) const {
    const Value& v = value(field);
    if (auto n = std::get_if<std::int64_t>(&v)) return static_cast<double>(*n);
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto s = std::get_if<std::string>(&v)) return core::trim(*s).empty() ? 0.0 : core::toNumber(*s);
    return 0.0;
}

core::DateTime Query::asDateTime(const std::string& field) const {
    return core::DateTime::fromText(asString(field));
}

}  // namespace store
