/*
 * Makes a line edit a type-ahead field: on each key release the named query is reopened with a
 * prefix statement and its rows appear in a table placed under the field. One event filter watches
 * both the field and the table. Enter in the field settles the value, checking an exact table and
 * offering to add a missing value; Escape leaves or clears, and Down moves into the list. Enter or
 * a double-click in the list picks a row. Callbacks let the owning window react; without them
 * focus moves to m_next. The text remembered on focus-in keeps the list closed until the text
 * changes.
 */
#include "ui/type_ahead.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include "core/text.h"
#include "store/query.h"
#include "store/sql_dialect.h"
#include "store/table.h"
#include "ui/grid_columns.h"
#include "ui/grid_models.h"

namespace ui {

// Matches rows whose column starts with the text, case-insensitively. For text "abc" the condition
// is SUBSTRING(UPPER(column) FROM 1 FOR 3) = the literal of "ABC". leading goes right after WHERE
// and trailing after the comparison, so any extra conditions must bring their own connectors.
std::string prefixStatement(const std::string& table, const std::string& column, const std::string& trimmedText,
                            const std::string& leading, const std::string& trailing) {
    return "SELECT * FROM " + table + " WHERE " + leading + "SUBSTRING(UPPER(" + column + ") FROM 1 FOR " +
           std::to_string(core::characterCount(trimmedText)) + ")=" + store::sqlLiteral(core::asciiUpper(trimmedText)) +
           trailing;
}

TypeAheadField::TypeAheadField(AppContext& ctx, QLineEdit* field, Config config, QWidget* gridParent)
    : QObject(field), m_ctx(ctx), m_field(field), m_config(std::move(config)) {
    // The default statements copy the table and column names into the lambdas, so they do not
    // refer back to m_config.
    if (!m_config.prefixStatement) {
        const std::string table = m_config.listTable, column = m_config.listColumn;
        m_config.prefixStatement = [table, column](const std::string& t) { return prefixStatement(table, column, t); };
    }
    if (!m_config.unfilteredStatement) {
        const std::string table = m_config.listTable;
        m_config.unfilteredStatement = [table] { return "SELECT * FROM " + table; };
    }
    // The list is a child of gridParent, not of the field, so it can lie over other widgets; it
    // stays hidden until showDropDown places it.
    m_grid = new QTableView(gridParent);
    m_grid->setObjectName(field->objectName() + "List");
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setStyleSheet("QTableView { background: #DFF5DF; }");
    m_grid->resize(420, 180);
    m_grid->hide();
    m_model = new QueryModel(query(), m_grid);
    if (!m_config.columns.empty()) {
        QStringList shown;
        for (const auto& c : m_config.columns) shown << qs(c);
        m_model->setColumns(shown);
    }
    m_grid->setModel(m_model);
    keepColumnsFitted(m_grid);
    // Both filters route to eventFilter; this object is a child of the field and goes with it.
    m_field->installEventFilter(this);
    m_grid->installEventFilter(this);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { pick(); });
}

// Looked up by name on every call, so the list always uses the data's current query object.
store::Query& TypeAheadField::query() const { return m_ctx.data.query(m_config.listQuery); }

bool TypeAheadField::dropDownVisible() const { return m_grid->isVisible(); }

void TypeAheadField::rememberEntryText() { m_entryText = m_field->text().trimmed(); }

void TypeAheadField::reopen(const std::string& statement) {
    store::Query& q = query();
    // The model is reset while the query is closed and again after it opens, so it never reads
    // rows across the change of statement. The first row is made current so Down or Enter has a
    // row.
    q.close();
    m_model->reset();
    q.setSql(statement);
    guarded(m_ctx, m_field, [&] { q.open(); });
    m_model->reset();
    if (m_model->rowCount() > 0) m_grid->setCurrentIndex(m_model->index(0, 0));
}

void TypeAheadField::showDropDown() {
    QWidget* parent = m_grid->parentWidget();
    // The field's bottom-left corner is mapped into window coordinates and then into the list's
    // parent, which need not contain the field directly.
    const QPoint below = m_field->mapTo(parent->window(), QPoint(0, m_field->height()));
    const QPoint at = parent->mapFrom(parent->window(), below);
    m_grid->move(at);
    // As wide as its fitted columns, within the window, and at least the field's width.
    const int room = std::max(320, parent->width() - at.x() - 8);
    m_grid->resize(std::max(m_field->width(), std::min(fittedWidth(m_grid) + 24, room)), 180);
    m_grid->raise();
    m_grid->show();
}

void TypeAheadField::hideDropDown() { m_grid->hide(); }

void TypeAheadField::refresh() {
    const std::string t = ss(m_field->text().trimmed());
    // Empty text loads every row, but the list is shown only when alwaysShow is set.
    if (t.empty()) {
        reopen(m_config.unfilteredStatement());
        if (!m_config.alwaysShow) {
            hideDropDown();
            return;
        }
    } else {
        reopen(m_config.prefixStatement(t));
    }
    // Unchanged text since focus-in keeps the list closed, so entering a filled field does not pop
    // it up.
    if (m_config.alwaysShow || qs(t) != m_entryText)
        showDropDown();
    else
        hideDropDown();
}

void TypeAheadField::focusNext() {
    if (m_next) m_next->setFocus();
}

void TypeAheadField::enterPressed() {
    hideDropDown();
    if (m_config.exactTable.empty()) {
        if (onEnter)
            onEnter();
        else
            focusNext();
        return;
    }
    const QString typed = m_field->text();
    const std::string t = ss(typed.trimmed());
    // Empty text needs no lookup and no question.
    if (t.empty()) {
        focusNext();
        return;
    }
    // Focus moves on once the value is settled, so whatever the next field
    // does on entry (the item-code proposal) comes after the question here.
    store::Table& list = m_ctx.data.table(m_config.exactTable);
    bool found = false;
    // A failed lookup stops here with focus left in the field.
    if (!guarded(m_ctx, m_field, [&] {
            list.setIndexName(m_config.exactIndex);
            if (!list.isOpen()) list.open();
            found = list.findKey({t});
        }))
        return;
    if (found) {
        // Focus moves before onFound, so the next field's entry handling comes after the lookup.
        focusNext();
        if (onFound) onFound();
        return;
    }
    if (!m_ctx.dialogs.confirm(m_field, "Is: \"" + qs(t) + "\"" + qs(m_config.captureWording))) {
        // Answered No: focus stays for the text to be corrected.
        m_field->setFocus();
        return;
    }
    guarded(m_ctx, m_field, [&] {
        list.setIndexName(m_config.exactIndex);
        if (!list.isOpen()) list.open();
        // Another workstation may have added it while the question was open.
        if (list.findKey({t})) return;
        list.insert();
        // Stored trimmed, so the next exact lookup finds it again.
        list.setString(m_config.listColumn, t);
        // Each extra field named in the config is set on the new row before it is posted.
        for (const auto& [field, value] : m_config.captureExtras) list.setString(field, value);
        list.post();
    });
    hideDropDown();
    focusNext();
    if (onCaptured) onCaptured();
}

void TypeAheadField::escapePressed() {
    // Staying keeps the text; otherwise it is cleared only when escapeClears is set, and focus
    // moves on.
    if (m_config.escapeStays) {
        hideDropDown();
        m_field->setFocus();
        // As if the focus had left and come back: the text now is the entry
        // text, so releasing a navigation key does not pop the list up again.
        rememberEntryText();
    } else {
        if (m_config.escapeClears) m_field->clear();
        hideDropDown();
        focusNext();
    }
    if (onEscape) onEscape();
}

void TypeAheadField::downPressed() {
    if (!dropDownVisible()) {
        // An open, non-empty list is shown as it is; only a closed or empty query is run again.
        if (!query().isOpen() || m_model->rowCount() == 0) refresh();
        showDropDown();
    }
    m_grid->setFocus();
    if (!m_grid->currentIndex().isValid() && m_model->rowCount() > 0) m_grid->setCurrentIndex(m_model->index(0, 0));
}

void TypeAheadField::pick() {
    const QModelIndex current = m_grid->currentIndex();
    store::Query& q = query();
    if (!current.isValid() || !q.isOpen()) return;
    QString value;
    guarded(m_ctx, m_field, [&] {
        // The selected row number is used as the record position, so the model's rows follow the
        // query's order.
        q.moveTo(static_cast<std::size_t>(current.row()));
        value = qs(core::trim(q.asString(m_config.listColumn)));
    });
    // The trimmed value replaces the text and the list closes before onPicked runs; onPicked
    // replaces the move to the next field.
    m_field->setText(value);
    hideDropDown();
    if (onPicked)
        onPicked(value);
    else
        focusNext();
}

void TypeAheadField::escapeInGrid() {
    // Escape in the list drops the typed text as well and returns to the field.
    m_field->clear();
    hideDropDown();
    m_field->setFocus();
}

bool TypeAheadField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field) {
        switch (event->type()) {
            case QEvent::FocusIn: rememberEntryText(); break;
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                // Enter, Escape and Down are consumed here, so the line edit never sees them.
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                    enterPressed();
                    return true;
                }
                if (key->key() == Qt::Key_Escape) {
                    escapePressed();
                    return true;
                }
                if (key->key() == Qt::Key_Down) {
                    downPressed();
                    return true;
                }
                break;
            }
            case QEvent::KeyRelease: {
                auto* key = static_cast<QKeyEvent*>(event);
                // Releases of the keys handled on press, and auto-repeat releases, do not refresh;
                // every other release reruns the query.
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape ||
                    key->key() == Qt::Key_Down || key->isAutoRepeat())
                    break;
                refresh();
                break;
            }
            default: break;
        }
    } else if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Enter and Escape are taken from the list; arrow keys reach the table and move its
        // current row.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            pick();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            escapeInGrid();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ui
