/*
 * Two grid models. TableModel reads a store::Table in pages of kPage rows through store::scan,
 * each page starting after the key of the last row read. It caches every row as its row id
 * followed by all layout fields, and maps shown columns to layout positions through m_columnIndex.
 * Edits go back through the table object's edit, set and post, with an optional check and one
 * masked secret column. QueryModel caches no values: it keeps the shown field positions and a row
 * count, and reads each cell from the shared query when asked. Both give cellText for display and
 * tooltip, and grow through canFetchMore/fetchMore as a view scrolls.
 */
#include "ui/grid_models.h"

#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/scan.h"
#include "ui/context.h"

namespace ui {

namespace {
// A cell's tooltip: its whole text, for the columns sized narrower than it.
QVariant tipOf(const QString& text) {
    const QString shown = text.trimmed();
    // Blank or whitespace-only text gives no tooltip at all rather than an empty one.
    if (shown.isEmpty()) return {};
    return shown;
}
}  // namespace

namespace {
// Rows per scan. A page shorter than this is taken as the table's last.
constexpr std::size_t kPage = 200;
}

QString cellText(const store::FieldDef& field, const store::Value& value) {
    if (field.type == store::FieldType::Blob)
        return std::holds_alternative<store::Blob>(value) ? QStringLiteral("(picture)") : QString();
    return qs(store::Query::displayText(field, value));
}

// The table is held by reference and must outlive the model. The constructor reloads, so columns
// and the first page are there at once.
TableModel::TableModel(store::Table& table, QObject* parent) : QAbstractTableModel(parent), m_table(table) {
    reload();
}

void TableModel::setColumns(const QStringList& fields) {
    m_requested = fields;
    reload();
}

void TableModel::reload() {
    beginResetModel();
    m_rows.clear();
    m_lastKey.reset();
    m_columns.clear();
    m_columnIndex.clear();
    m_complete = true;
    // A closed table leaves the model with no columns and no rows, and m_complete stays true so
    // nothing is fetched.
    if (m_table.isOpen()) {
        const auto& layout = m_table.layout();
        for (std::size_t i = 0; i < layout.fields.size(); ++i) {
            const auto& f = layout.fields[i];
            // With no request, every field but pictures is wanted. With a request, only fields
            // whose name matches a requested one, ignoring case, are wanted, pictures included.
            bool wanted = m_requested.isEmpty() ? f.type != store::FieldType::Blob : false;
            for (const auto& r : m_requested) wanted = wanted || core::equalsIgnoreCase(ss(r), f.name);
            if (wanted) {
                m_columns.push_back(f);
                m_columnIndex.push_back(i);
            }
        }
        // Keep the requested column order.
        if (!m_requested.isEmpty()) {
            // Rebuilt in request order. Example: request "title", "author" over a layout author,
            // title gives columns title, author. A name requested twice shows twice; names that
            // match no field are dropped.
            std::vector<store::FieldDef> cols;
            std::vector<std::size_t> idx;
            for (const auto& r : m_requested)
                for (std::size_t i = 0; i < m_columns.size(); ++i)
                    if (core::equalsIgnoreCase(ss(r), m_columns[i].name)) {
                        cols.push_back(m_columns[i]);
                        idx.push_back(m_columnIndex[i]);
                    }
            m_columns = cols;
            m_columnIndex = idx;
        }
        // Cleared before the first fetch, or fetchPage would return at once.
        m_complete = false;
        try {
            fetchPage();
        } catch (...) {
            // The reset is finished either way, so views never see half a reset.
            m_complete = true;
            // On a failed first page, the reset still ends (with the emptied cache and nothing
            // more to fetch), and the error goes on to the caller.
            m_announcing = true;
            endResetModel();
            m_announcing = false;
            throw;
        }
    }
    // A view asking for more from the reset's signal gets nothing until the
    // reset is finished.
    m_announcing = true;
    endResetModel();
    m_announcing = false;
}

// Pages follow the key: each one is a scan of the table's current index
// from the key of the last row shown, so page ten thousand costs what the
// first page costs, and a row added or deleted between two pages neither
// hides a row nor shows one twice.
void TableModel::fetchPage() {
    if (m_complete || !m_table.isOpen()) return;
    store::ScanRequest request;
    request.table = m_table.layout().name;
    request.index = m_table.indexName();
    // Every layout field is read, not only the shown columns, so row positions match m_columnIndex
    // and setData can refresh the whole row.
    for (const auto& f : m_table.layout().fields) request.fields.push_back(f.name);
    request.after = m_lastKey;
    request.limit = kPage;
    auto page = store::scan(m_table.connection(), request);
    // Example: a page of 137 rows ends the table. A page of exactly 200 leaves it open; the next
    // scan comes back empty and ends it then.
    if (page.size() < kPage) m_complete = true;
    if (!page.empty()) m_lastKey = page.back().key;
    for (auto& r : page) {
        std::vector<store::Value> row;
        row.reserve(r.values.size() + 1);
        // The row id takes slot 0, so layout field i sits at slot i + 1.
        row.emplace_back(r.key.rowId);
        for (auto& v : r.values) row.push_back(std::move(v));
        m_rows.push_back(std::move(row));
    }
}

std::int64_t TableModel::rowIdAt(int row) const {
    // at() throws for a row outside the cache, and std::get throws if slot 0 is not a 64-bit
    // integer.
    return std::get<std::int64_t>(m_rows.at(static_cast<std::size_t>(row)).at(0));
}

bool TableModel::makeCurrent(int row) {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return false;
    // A row outside the cache gives false without touching the table; otherwise the answer is the
    // table's gotoRowId.
    return m_table.gotoRowId(rowIdAt(row));
}

// Searches the cache, then loads page after page until the row id turns up, so a row near the end
// can load the whole table. It gives -1 once the table is complete or a fetch adds nothing, as
// when fetchMore is blocked during an announcement.
int TableModel::rowOfRowId(std::int64_t rowId) {
    for (;;) {
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (std::get<std::int64_t>(m_rows[i][0]) == rowId) return static_cast<int>(i);
        if (m_complete) return -1;
        int before = static_cast<int>(m_rows.size());
        fetchMore({});
        if (static_cast<int>(m_rows.size()) == before) return -1;
    }
}

int TableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

void TableModel::setSecretColumn(const QString& field, const QString& mask,
                                 std::function<void(store::Table&, const std::string&)> write) {
    // Replaces any earlier setting; there is at most one secret column.
    m_secretField = field;
    m_secretMask = mask;
    m_secretWrite = std::move(write);
}

void TableModel::setEditCheck(
    std::function<std::string(const std::string& field, const std::string& text)> check) {
    m_editCheck = std::move(check);
}

bool TableModel::isSecret(std::size_t column) const {
    // An empty field name means there is no secret column.
    return !m_secretField.isEmpty() &&
           core::equalsIgnoreCase(m_columns[column].name, ss(m_secretField));
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole))
        return {};
    const auto& row = m_rows.at(static_cast<std::size_t>(index.row()));
    std::size_t c = static_cast<std::size_t>(index.column());
    // The editor starts blank and every other role shows the mask, so the stored text never leaves
    // the model.
    if (isSecret(c)) return role == Qt::EditRole ? QString() : m_secretMask;
    // The +1 skips the row id in slot 0.
    const QString text = cellText(m_columns[c], row.at(m_columnIndex[c] + 1));
    if (role == Qt::ToolTipRole) return tipOf(text);
    return text;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < static_cast<int>(m_columns.size()))
        return qs(m_columns[static_cast<std::size_t>(section)].name);
    // Rows are numbered from 1 in the vertical header.
    if (orientation == Qt::Vertical) return section + 1;
    return {};
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Editing is off until setEditable(true), and picture columns never become editable.
    if (m_editable && index.isValid() && m_columns[static_cast<std::size_t>(index.column())].type != store::FieldType::Blob)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!m_editable || role != Qt::EditRole || !index.isValid()) return false;
    try {
        // The table's current record is moved to this row first; a row id the table can no longer
        // find is reported as deleted.
        if (!makeCurrent(index.row())) throw core::Error("The record was deleted by another user");
        const std::size_t c = static_cast<std::size_t>(index.column());
        // True closes the editor as accepted while the stored value stays untouched.
        if (isSecret(c) && value.toString().isEmpty()) return true;  // nothing typed: kept
        // The check never sees what is typed into the secret column.
        if (m_editCheck && !isSecret(c)) {
            const std::string refusal = m_editCheck(m_columns[c].name, ss(value.toString()));
            if (!refusal.empty()) {
                emit editRefused(qs(refusal));
                // Refused before edit() is called, so there is nothing to cancel.
                return false;
            }
        }
        m_table.edit();
        if (isSecret(c))
            m_secretWrite(m_table, ss(value.toString()));
        else
            m_table.setString(m_columns[c].name, ss(value.toString()));
        m_table.post();
        auto& row = m_rows[static_cast<std::size_t>(index.row())];
        const auto& layout = m_table.layout();
        // Every field is read back from the table after post, so the cache shows what was actually
        // stored (the hash, or text cut to the field's width) rather than what was typed.
        for (std::size_t i = 0; i < layout.fields.size(); ++i) row[i + 1] = m_table.value(layout.fields[i].name);
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
        return true;
    } catch (const core::Error& e) {
        // The pending edit is dropped, so the table object is not left in edit mode.
        m_table.cancel();
        emit editRefused(qs(e.what()));
        return false;
    }
}

bool TableModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !m_complete; }

// The page is read first and announced after; while it is announced, a view
// asking for more from a signal of the insertion gets nothing (it asks again
// when it scrolls): a second insertion inside the first would put rows out of
// their order.
void TableModel::fetchMore(const QModelIndex& parent) {
    // m_announcing blocks a fetch started from a signal of an insertion or reset still in
    // progress.
    if (parent.isValid() || m_complete || m_announcing) return;
    int before = static_cast<int>(m_rows.size());
    try {
        fetchPage();
    } catch (const core::Error&) {
        // A failed page marks the table complete, so the view stops asking instead of retrying on
        // every scroll; the error is not shown.
        m_complete = true;
    }
    int after = static_cast<int>(m_rows.size());
    if (after > before) {
        // The rows are already in place; announce them.
        std::vector<std::vector<store::Value>> added(m_rows.begin() + before, m_rows.end());
        // The new rows are taken out again, so rowCount still gives the old count until
        // beginInsertRows has told the views; they are put back between the begin and end calls.
        m_rows.resize(static_cast<std::size_t>(before));
        m_announcing = true;
        beginInsertRows({}, before, after - 1);
        for (auto& r : added) m_rows.push_back(std::move(r));
        endInsertRows();
        m_announcing = false;
    }
}

// The query is held by reference and shared with other users of it.
QueryModel::QueryModel(store::Query& query, QObject* parent) : QAbstractTableModel(parent), m_query(query) {
    reset();
}

void QueryModel::setColumns(const QStringList& fields) {
    m_requested = fields;
    reset();
}

void QueryModel::reset() {
    beginResetModel();
    m_columns.clear();
    m_rows = 0;
    if (m_query.isOpen()) {
        const auto& fields = m_query.fields();
        if (m_requested.isEmpty()) {
            for (std::size_t i = 0; i < fields.size(); ++i) m_columns.push_back(i);
        } else {
            for (const auto& r : m_requested)
                if (auto c = m_query.columnOf(ss(r))) m_columns.push_back(*c);
        }
        // Only the rows fetched so far count; more come through fetchMore.
        m_rows = static_cast<int>(m_query.fetchedCount());
    }
    endResetModel();
}

int QueryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int QueryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant QueryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole) ||
        !m_query.isOpen())
        return {};
    // The query is shared: another window may have reopened it with other
    // rows since this grid was last reset. Show nothing rather than fail.
    if (static_cast<std::size_t>(index.row()) >= m_query.fetchedCount() ||
        static_cast<std::size_t>(index.column()) >= m_columns.size() ||
        m_columns[static_cast<std::size_t>(index.column())] >= m_query.fields().size())
        return {};
    // The shown column maps to a position in the query's own fields, which index both its field
    // list and its values.
    std::size_t col = m_columns[static_cast<std::size_t>(index.column())];
    const QString text = cellText(m_query.fields()[col],
                                  m_query.valueAt(static_cast<std::size_t>(index.row()), col));
    if (role == Qt::ToolTipRole) return tipOf(text);
    return text;
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < static_cast<int>(m_columns.size()))
        return qs(m_query.fields()[m_columns[static_cast<std::size_t>(section)]].name);
    if (orientation == Qt::Vertical) return section + 1;
    return {};
}

bool QueryModel::canFetchMore(const QModelIndex& parent) const {
    // Whether more can come is the query's own answer.
    return !parent.isValid() && m_query.isOpen() && m_query.canFetchMore();
}

void QueryModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !m_query.isOpen()) return;
    // The count before is taken from the query, not from m_rows, so the insertion starts where the
    // query's rows end.
    std::size_t before = m_query.fetchedCount();
    try {
        m_query.fetchMore();
    } catch (const core::Error&) {
        // A failed fetch is ignored and nothing is announced; the view may ask again later.
        return;
    }
    int after = static_cast<int>(m_query.fetchedCount());
    if (after > static_cast<int>(before)) {
        beginInsertRows({}, static_cast<int>(before), after - 1);
        // The count changes between the begin and end calls, so views see it grow only as
        // announced.
        m_rows = after;
        endInsertRows();
    }
}

}  // namespace ui
