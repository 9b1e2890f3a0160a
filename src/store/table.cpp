/*
 * Wraps one table of a Connection as a cursor that browses records in the order of the current
 * index, holding a copy of the layout and one current record (row id, field values and per-field
 * written flags). Navigation builds a ScanRequest from the index, the filter and the current
 * record's keys, and asks for one row in a direction. Edits collect only the written fields into
 * an INSERT or UPDATE, then read the record back. Opening needs an open connection and a shared
 * table mark, and the object stays open only while the connection keeps the generation it had at
 * open(). Every move or lookup first posts or drops a pending edit or insert, so the state is
 * Browse before a row is read.
 */
#include "store/table.h"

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

namespace {

// The walk over a table object's table as the object stands now: its index,
// its filter when on, every field of the layout.
ScanRequest scanOf(const Table& table) {
    ScanRequest request;
    const TableDef& layout = table.layout();
    request.table = layout.name;
    request.index = table.indexName();
    // A filter is compiled only while filtering is on and its text is not blank; blank text means
    // no condition at all.
    if (table.filtered() && !core::trim(table.filter()).empty())
        request.condition = compileCondition(table.filter(), layout, table.connection().writer());
    for (const auto& f : layout.fields) request.fields.push_back(f.name);
    return request;
}

// The first row of the scan as a record is loaded (row id, then every
// field); none when the scan finds nothing.
std::optional<std::vector<Value>> firstRowOf(const Connection& connection, const ScanRequest& request) {
    // The scan may give several rows, but only the front one is used. The row id goes first so the
    // record has the shape loadRow expects, with row[0] as the id.
    auto rows = scan(connection, request);
    if (rows.empty()) return std::nullopt;
    std::vector<Value> row;
    row.reserve(rows.front().values.size() + 1);
    row.emplace_back(rows.front().key.rowId);
    for (auto& v : rows.front().values) row.push_back(std::move(v));
    return row;
}

// These are blank values for a new record and for a null written to a non-blob field: 0 for
// Integer, 0.0 for Float, no value for Blob, and an empty string for every other type, dates
// included.
Value defaultValue(const FieldDef& f) {
    switch (f.type) {
        case FieldType::Integer: return std::int64_t{0};
        case FieldType::Float: return 0.0;
        case FieldType::Blob: return std::monostate{};
        default: return std::string();
    }
}
}  // namespace

Table::Table(Connection& connection, std::string tableName, std::string objectName)
    : m_connection(connection), m_tableName(std::move(tableName)), m_objectName(std::move(objectName)) {
    // A missing object name becomes "tb" followed by the table name, so table "orders" gives
    // "tborders".
    if (m_objectName.empty()) m_objectName = "tb" + m_tableName;
}

// Releasing goes through the generation check, so an object that outlives a reopened connection
// releases nothing.
Table::~Table() { releaseSharedLock(); }

// The shared mark belongs to the opening of the connection it was taken in:
// closing the connection drops every mark it held, so a mark from an earlier
// opening must not be released again (it would release another object's).
void Table::releaseSharedLock() {
    // For example, a mark taken at generation 3 is not released once the connection has been
    // closed and reopened to generation 4; the flag is only cleared.
    if (m_holdsShared && m_lockGeneration == m_connection.generation() && m_connection.isOpen())
        m_connection.locks().releaseShared(m_tableName);
    m_holdsShared = false;
}

bool Table::isOpen() const {
    // After the connection reopens, the generation differs and the object reads as closed until
    // open() runs again.
    return m_state != State::Inactive && m_connection.isOpen() &&
           m_generation == m_connection.generation();
}

void Table::setIndexName(const std::string& name) {
    if (isOpen()) {
        // Before the order changes, the pending record is posted, or dropped when nothing was
        // written.
        postPendingIfAny();
        std::string previous = m_indexName;
        m_indexName = name;
        try {
            // This throws on an unknown name; the old name is put back so the object keeps a valid
            // index.
            currentIndex();
        } catch (...) {
            m_indexName = previous;
            throw;
        }
        // Keep the current record; only the order changes. Without one (an
        // empty table) there is still nothing to read.
        m_eof = m_bof = !m_rowId.has_value();
    } else {
        m_indexName = name;
    }
}

void Table::open() {
    // Calling open twice has no effect.
    if (isOpen()) return;
    if (!m_connection.isOpen())
        throw core::Error("Cannot open " + m_objectName + ": the database " + m_connection.name() +
                          " is not connected");
    const TableDef* layout = m_connection.tableLayout(m_tableName);
    if (!layout)
        throw core::Error("Table '" + m_tableName + "' does not exist in " + m_connection.fileName());
    // This clears a stale flag from an earlier opening before a fresh mark is taken.
    releaseSharedLock();
    // When the lock table gives no reason, a generic message about exclusive use is raised.
    if (TableLocks& locks = m_connection.locks(); !locks.acquireShared(m_tableName))
        throw core::Error(locks.failureReason().empty()
                              ? "Table " + m_tableName + " is in exclusive use by another user"
                              : locks.failureReason());
    m_holdsShared = true;
    m_lockGeneration = m_connection.generation();
    // The layout is copied into the object and stays as read at this opening.
    m_layout = *layout;
    m_generation = m_connection.generation();
    m_state = State::Browse;
    // This checks an index name that was set while closed, then loads the first record. On
    // failure, close() releases the mark just taken.
    try {
        currentIndex();
        first();
    } catch (...) {
        close();
        throw;
    }
}

void Table::close() {
    // clearCurrent also sets both eof and bof, so a closed object reports no record.
    releaseSharedLock();
    m_state = State::Inactive;
    clearCurrent();
}

const TableDef& Table::layout() const {
    // m_layout survives close(), but it can be read only while open.
    requireOpen();
    return m_layout;
}

// No open check is made here: an object that was never opened has an empty layout and answers
// false.
bool Table::hasField(const std::string& name) const {
    for (const auto& f : m_layout.fields)
        if (core::equalsIgnoreCase(f.name, name)) return true;
    return false;
}

void Table::requireOpen() const {
    if (!isOpen()) throw core::Error("Cannot perform this operation on a closed dataset (" + m_objectName + ")");
}

const IndexDef* Table::currentIndex() const {
    // An empty name yields no index, which callers take as row id order.
    if (m_indexName.empty()) return nullptr;
    for (const auto& idx : m_layout.indexes)
        if (core::equalsIgnoreCase(idx.name, m_indexName)) return &idx;
    throw core::Error("Index '" + m_indexName + "' not found in table " + m_tableName);
}

std::size_t Table::fieldIndex(const std::string& name) const {
    for (std::size_t i = 0; i < m_layout.fields.size(); ++i)
        if (core::equalsIgnoreCase(m_layout.fields[i].name, name)) return i;
    throw core::Error(m_objectName + ": Field '" + name + "' not found");
}

std::string Table::selectColumns() const {
    // The row id is always the first column, so the result feeds loadRow directly.
    std::string cols = "rowid";
    for (const auto& f : m_layout.fields) cols += ", " + quoteIdentifier(f.name);
    return cols;
}

std::string Table::filterSql(std::vector<Value>& params) const {
    // Filter parameters are appended after the caller's, matching the order of placeholders in
    // "where AND (filter)".
    if (!m_filtered || core::trim(m_filter).empty()) return {};
    CompiledCondition c = compileCondition(m_filter, m_layout, m_connection.writer());
    params.insert(params.end(), c.params.begin(), c.params.end());
    return "(" + c.sql + ")";
}

bool Table::loadWhere(const std::string& where, std::vector<Value> params, const std::string& order,
                      bool lockRow) {
    // For example, where "rowid = ?" with {7} and an active filter gives "rowid = ? AND (filter
    // sql)" with parameters {7, filter parameters...}.
    std::vector<Value> all = params;
    std::string filter = filterSql(all);
    std::string cond = where;
    if (!filter.empty()) cond = cond.empty() ? filter : cond + " AND " + filter;
    std::string sql = "SELECT " + selectColumns() + " FROM " + quoteIdentifier(m_layout.name) +
                      (cond.empty() ? "" : " WHERE " + cond) + (order.empty() ? "" : " ORDER BY " + order) +
                      (lockRow ? m_connection.rowLockClause() : std::string());
    auto rows = store::select(m_connection, sql, all);
    // When nothing matches, the current record is left untouched.
    if (rows.empty()) return false;
    loadRow(rows.front());
    return true;
}

void Table::loadRow(const std::vector<Value>& row) {
    // row[0] must hold an int64; std::get throws std::bad_variant_access otherwise.
    m_rowId = std::get<std::int64_t>(row[0]);
    m_values.assign(row.begin() + 1, row.end());
    // A freshly loaded record counts as unwritten, so a post sends only the fields set afterwards.
    m_changed.assign(m_values.size(), false);
}

void Table::clearCurrent() {
    m_rowId.reset();
    m_values.clear();
    m_changed.clear();
    m_eof = m_bof = true;
}

// Before a move or a lookup: a pending edit or insert is posted when a field
// was written, and dropped when nothing in it changed (an insert nobody wrote
// into would otherwise become a blank row).
void Table::postPendingIfAny() {
    if (m_state == State::Edit || m_state == State::Insert) {
        bool anyChange = false;
        // A single written field is enough to post the whole pending record.
        for (bool c : m_changed) anyChange = anyChange || c;
        if (anyChange)
            post();
        else
            cancel();
    }
}

bool Table::findKey(const std::vector<std::string>& values) {
    requireOpen();
    postPendingIfAny();
    const IndexDef* idx = currentIndex();
    // A key lookup needs index fields to match, so stored order cannot serve it.
    if (!idx) throw core::Error(m_objectName + ": no index is set for a key lookup");
    // Fewer values than key fields is a prefix match. With an index on (A, B), {"x"} matches every
    // record whose A is "x", whatever its B.
    if (values.size() > idx->fields.size())
        throw core::Error(m_objectName + ": more key values (" + std::to_string(values.size()) +
                          ") than fields in index " + idx->name + " (" +
                          std::to_string(idx->fields.size()) + ")");
    ScanRequest request = scanOf(*this);
    for (std::size_t i = 0; i < values.size(); ++i)
        request.keyPrefix.push_back(convertText(m_layout.fields[fieldIndex(idx->fields[i])], values[i]));
    // Inside a transaction the record found stays as read until the commit:
    // a re-check before a write is not overtaken by another desk.
    request.lockRows = true;
    if (auto row = firstRowOf(m_connection, request)) {
        loadRow(*row);
        // Unlike first(), a found key sets neither bof nor eof.
        m_eof = m_bof = false;
        return true;
    }
    clearCurrent();
    return false;
}

void Table::first() {
    requireOpen();
    postPendingIfAny();
    if (auto row = firstRowOf(m_connection, scanOf(*this))) {
        loadRow(*row);
        // At the first record bof is true while eof stays false; last() mirrors this.
        m_bof = true;
        m_eof = false;
    } else {
        clearCurrent();
    }
}

void Table::last() {
    requireOpen();
    postPendingIfAny();
    ScanRequest request = scanOf(*this);
    request.direction = ScanDirection::Backward;
    if (auto row = firstRowOf(m_connection, request)) {
        loadRow(*row);
        m_eof = true;
        m_bof = false;
    } else {
        clearCurrent();
    }
}

// Moves to the neighbour of the current record in index order, found from
// the current record's keys (still in m_values after a delete).
bool Table::stepFrom(bool forward) {
    // Without a current record there is no position to step from.
    if (!m_rowId) return false;
    ScanRequest request = scanOf(*this);
    // The position is the current index's key values followed by the row id. With no index, only
    // the row id is used.
    ScanKey at{{}, *m_rowId};
    if (const IndexDef* idx = currentIndex())
        for (const auto& f : idx->fields) at.keys.push_back(m_values[fieldIndex(f)]);
    request.after = std::move(at);
    request.direction = forward ? ScanDirection::Forward : ScanDirection::Backward;
    // The scan resumes strictly after that position in the chosen direction, still under the
    // filter.
    auto row = firstRowOf(m_connection, request);
    if (!row) return false;
    loadRow(*row);
    return true;
}

void Table::next() {
    requireOpen();
    postPendingIfAny();
    // This returns only when there is no record at all. At eof on a record, it tries again from
    // that record.
    if (m_eof && !m_rowId) return;
    if (stepFrom(true)) {
        m_bof = m_eof = false;
    } else {
        // When nothing follows, the record stays current and only eof is raised.
        m_eof = true;
    }
}

void Table::prior() {
    requireOpen();
    postPendingIfAny();
    if (m_bof && !m_rowId) return;
    if (stepFrom(false)) {
        m_bof = m_eof = false;
    } else {
        m_bof = true;
    }
}

std::int64_t Table::rowId() const {
    if (!m_rowId) throw core::Error(m_objectName + ": no current record");
    return *m_rowId;
}

bool Table::gotoRowId(std::int64_t rowId) {
    requireOpen();
    postPendingIfAny();
    // Lookup by row id ignores the index but honours the filter. A record outside the filter gives
    // false and leaves the current record as it was.
    if (loadWhere("rowid = ?", {rowId}, {})) {
        m_eof = m_bof = false;
        return true;
    }
    return false;
}

std::int64_t Table::recordCount() const {
    requireOpen();
    std::vector<Value> params;
    std::string filter = filterSql(params);
    // The count honours an active filter.
    auto rows = store::select(m_connection, "SELECT count(*) FROM " + quoteIdentifier(m_layout.name) +
                                        (filter.empty() ? "" : " WHERE " + filter),
                                    params);
    return std::get<std::int64_t>(rows[0][0]);
}

void Table::edit() {
    requireOpen();
    // Calling edit while already editing or inserting keeps the values written so far.
    if (m_state == State::Edit || m_state == State::Insert) return;
    if (!m_rowId) throw core::Error(m_objectName + ": there is no record to edit");
    // Read the record again, so the edit starts from what is stored now.
    auto rows = store::select(m_connection, "SELECT " + selectColumns() + " FROM " +
                                        quoteIdentifier(m_layout.name) + " WHERE rowid = ?" +
                                        m_connection.rowLockClause(),
                                    {*m_rowId});
    // No row means the record was deleted since it was read. The row lock clause holds the row
    // when the connection provides one.
    if (rows.empty())
        throw core::Error(m_objectName + ": the record was deleted by another user");
    // The re-read also resets the written flags.
    loadRow(rows.front());
    m_state = State::Edit;
}

void Table::insert() {
    requireOpen();
    postPendingIfAny();
    // m_rowId still names the record current before the insert; post and cancel return to it when
    // the insert does not end in a new row.
    m_values.clear();
    for (const auto& f : m_layout.fields) m_values.push_back(defaultValue(f));
    m_changed.assign(m_values.size(), false);
    m_state = State::Insert;
}

void Table::post() {
    requireOpen();
    if (m_state != State::Edit && m_state != State::Insert) return;
    State was = m_state;
    try {
        if (was == State::Insert) {
            std::string cols, marks;
            std::vector<Value> params;
            for (std::size_t i = 0; i < m_values.size(); ++i) {
                // Only written fields are inserted and the rest take the table's own defaults.
                // With nothing written, the statement is DEFAULT VALUES.
                if (!m_changed[i]) continue;
                if (!cols.empty()) {
                    cols += ", ";
                    marks += ", ";
                }
                cols += quoteIdentifier(m_layout.fields[i].name);
                marks += "?";
                params.push_back(m_values[i]);
            }
            std::string sql = "INSERT INTO " + quoteIdentifier(m_layout.name) +
                              (cols.empty() ? " DEFAULT VALUES" : " (" + cols + ") VALUES (" + marks + ")");
            // RETURNING gives the new row id; made.at throws std::out_of_range when no row comes
            // back.
            auto made = store::select(m_connection, sql + " RETURNING rowid", params);
            m_rowId = std::get<std::int64_t>(made.at(0).at(0));
        } else {
            std::string sets;
            std::vector<Value> params;
            for (std::size_t i = 0; i < m_values.size(); ++i) {
                if (!m_changed[i]) continue;
                if (!sets.empty()) sets += ", ";
                sets += quoteIdentifier(m_layout.fields[i].name) + " = ?";
                params.push_back(m_values[i]);
            }
            // An edit with no written field sends no statement.
            if (!sets.empty()) {
                params.push_back(*m_rowId);
                // Zero rows affected means the record no longer exists.
                if (store::execute(m_connection, "UPDATE " + quoteIdentifier(m_layout.name) + " SET " + sets +
                                             " WHERE rowid = ?",
                                         params) == 0)
                    throw core::Error(m_objectName + ": the record was deleted by another user");
            }
        }
    } catch (...) {
        // A refused post leaves nothing pending: the record is as stored.
        // Inside a transaction the server reads nothing more until it is
        // rolled back; the engine's reason for the refusal is what rises.
        m_state = State::Browse;
        // Errors while repositioning are swallowed so that the original failure is the one
        // rethrown.
        try {
            if (was == State::Insert) {
                // A failed insert leaves m_rowId as the record current before it, so that record
                // is reloaded. The table falls back to first() when there was none or it is gone.
                if (!m_rowId || !gotoRowId(*m_rowId)) first();
            } else if (m_rowId && !gotoRowId(*m_rowId)) {
                first();
            }
        } catch (const core::Error&) {
        }
        throw;
    }
    m_state = State::Browse;
    // The state is set to Browse first so that postPendingIfAny inside gotoRowId does nothing. The
    // reload picks up the stored form, and a record the filter now excludes leaves no current
    // record.
    if (!gotoRowId(*m_rowId)) clearCurrent();
}

void Table::cancel() {
    if (m_state != State::Edit && m_state != State::Insert) return;
    // Setting Browse before the move stops postPendingIfAny in gotoRowId from calling back into
    // post or cancel.
    m_state = State::Browse;
    // cancel has no open check, so each move is guarded by isOpen.
    if (m_rowId && isOpen() && gotoRowId(*m_rowId)) return;
    if (isOpen()) first();
}

void Table::remove() {
    requireOpen();
    // Deleting during an insert only drops the unsaved record.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // A pending edit is discarded, not posted, before the delete.
    m_state = State::Browse;
    if (!m_rowId) throw core::Error(m_objectName + ": there is no record to delete");
    std::int64_t gone = *m_rowId;
    store::execute(m_connection, "DELETE FROM " + quoteIdentifier(m_layout.name) + " WHERE rowid = ?", {gone});
    // The neighbour in index order becomes current, found from the deleted
    // record's keys, which are still in m_values.
    if (stepFrom(true)) {
        m_eof = m_bof = false;
    } else if (stepFrom(false)) {
        m_eof = true;
        m_bof = false;
    } else {
        clearCurrent();
    }
}

void Table::refresh() {
    requireOpen();
    // Values being edited are not overwritten by a refresh.
    if (m_state == State::Edit || m_state == State::Insert) return;
    if (!(m_rowId && gotoRowId(*m_rowId))) first();
}

const Value& Table::value(const std::string& field) const {
    requireOpen();
    std::size_t i = fieldIndex(field);
    // fieldIndex runs first, so an unknown field still throws when there is no record. Without a
    // record, outside an insert, a shared default-constructed Value is returned.
    if (!m_rowId && m_state != State::Insert) {
        static const Value empty;
        return empty;
    }
    return m_values[i];
}

bool Table::isNull(const std::string& field) const {
    return std::holds_alternative<std::monostate>(value(field));
}

std::string Table::asString(const std::string& field) const {
    const Value& v = value(field);
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    // Any other content, such as a blob or no value, reads as an empty string.
    if (auto d = std::get_if<double>(&v)) return core::formatPlainNumber(*d);
    return {};
}

std::int64_t Table::asInteger(const std::string& field) const {
    const Value& v = value(field);
    if (auto n = std::get_if<std::int64_t>(&v)) return *n;
    // std::llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (auto d = std::get_if<double>(&v)) return std::llround(*d);
    if (auto s = std::get_if<std::string>(&v)) return core::toInteger(*s);
    return 0;
}

double Table::asFloat(const std::string& field) const {
    const Value& v = value(field);
    if (auto n = std::get_if<std::int64_t>(&v)) return static_cast<double>(*n);
    if (auto d = std::get_if<double>(&v)) return *d;
    // Blank text reads as 0.0 instead of going through toNumber.
    if (auto s = std::get_if<std::string>(&v)) return core::trim(*s).empty() ? 0.0 : core::toNumber(*s);
    return 0.0;
}

core::DateTime Table::asDateTime(const std::string& field) const {
    // The value is read through its text form, so numbers are parsed as text.
    return core::DateTime::fromText(asString(field));
}

void Table::requireEditing(const std::string& field) const {
    requireOpen();
    if (m_state != State::Edit && m_state != State::Insert)
        throw core::Error(m_objectName + " is not in edit or insert mode (field " + field + ")");
}

Value Table::convertText(const FieldDef& f, const std::string& text) const {
    switch (f.type) {
        // If a core conversion throws, the stored field is unchanged because setValue assigns only
        // after converting.
        case FieldType::Integer: return core::toInteger(text);
        case FieldType::Float: return core::toNumber(text);
        case FieldType::Date:
            // Blank date text is stored as an empty string, not parsed.
            if (core::trim(text).empty()) return std::string();
            return core::DateTime::fromText(text).toDateText();
        case FieldType::DateTime:
            if (core::trim(text).empty()) return std::string();
            return core::DateTime::fromText(text).toDateTimeText();
        case FieldType::Blob: {
            Blob b;
            // The text's bytes are copied as they are.
            b.bytes.assign(text.begin(), text.end());
            return b;
        }
        default:
            // A width of zero or less keeps the whole text.
            return f.width > 0 ? core::cutToWidth(text, static_cast<std::size_t>(f.width)) : text;
    }
}

void Table::setValue(const std::string& field, const Value& v) {
    requireEditing(field);
    std::size_t i = fieldIndex(field);
    const FieldDef& f = m_layout.fields[i];
    Value stored = v;
    // An integer becomes a double for a Float field and goes through text for other non-Integer
    // fields; for example, 42 into a Date field is parsed from "42". A double into an Integer
    // field is rounded, so 3.6 becomes 4.
    if (auto s = std::get_if<std::string>(&v)) {
        stored = convertText(f, *s);
    } else if (auto n = std::get_if<std::int64_t>(&v)) {
        if (f.type == FieldType::Float) stored = static_cast<double>(*n);
        else if (f.type != FieldType::Integer) stored = convertText(f, std::to_string(*n));
    } else if (auto d = std::get_if<double>(&v)) {
        if (f.type == FieldType::Integer) stored = static_cast<std::int64_t>(std::llround(*d));
        else if (f.type != FieldType::Float) stored = convertText(f, core::formatPlainNumber(*d));
    } else if (std::holds_alternative<std::monostate>(v) && f.type != FieldType::Blob) {
        stored = defaultValue(f);
    }
    m_values[i] = std::move(stored);
    // The field counts as written even when the value is unchanged, so post includes it.
    m_changed[i] = true;
}

void Table::setString(const std::string& field, const std::string& text) { setValue(field, text); }
void Table::setInteger(const std::string& field, std::int64_t number) { setValue(field, number); }
void Table::setFloat(const std::string& field, double number) { setValue(field, number); }

void Table::setDateTime(const std::string& field, const core::DateTime& when) {
    requireEditing(field);
    const FieldDef& f = m_layout.fields[fieldIndex(field)];
    // A Date field gets date-only text and every other field gets date-time text, before setValue
    // converts it again by type.
    setValue(field, f.type == FieldType::Date ? when.toDateText() : when.toDateTimeText());
}

void Table::setFilter(const std::string& expression) {
    m_filter = expression;
    // While filtering is off or the object is closed, the text is only stored and is compiled when
    // filtering is switched on.
    if (m_filtered && isOpen()) {
        std::vector<Value> params;
        filterSql(params);  // compile now: bad text is refused at once
        // The table is repositioned because the current record may fall outside the new filter.
        first();
    }
}

void Table::setFiltered(bool on) {
    bool was = m_filtered;
    m_filtered = on;
    if (on && isOpen()) {
        try {
            std::vector<Value> params;
            filterSql(params);
        } catch (...) {
            // The flag returns to its old value when compiling fails, so a bad filter never
            // becomes active.
            m_filtered = was;
            throw;
        }
    }
    // The table repositions when filtering is switched off too, since hidden records reappear.
    if (isOpen()) first();
}

bool Table::emptyTable() {
    // Closing first drops this object's own shared mark, which would otherwise block exclusive
    // use.
    close();
    bool emptied = false;
    m_emptyFailure.clear();
    TableLocks& locks = m_connection.locks();
    if (!m_connection.isOpen()) {
        m_emptyFailure = "The database " + m_connection.name() + " is not connected.";
    } else if (locks.acquireExclusive(m_tableName)) {
        try {
            const TableDef* layout = m_connection.tableLayout(m_tableName);
            // When the layout is missing, the result is false with an empty failure reason.
            if (layout) {
                store::execute(m_connection, "DELETE FROM " + quoteIdentifier(layout->name));
                emptied = true;
            }
        } catch (const core::Error& e) {
            emptied = false;
            m_emptyFailure = e.what();
        }
        locks.releaseExclusive(m_tableName);
    } else {
        m_emptyFailure = locks.failureReason();
    }
    try {
        // A failed reopen returns false and leaves the object closed.
        open();
    } catch (const core::Error&) {
        return false;
    }
    return emptied;
}

}  // namespace store
