#pragma once
// Grid models over the shared data objects. Rows are fetched in pages as the
// grid needs them; no statement runs inside data().

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "store/query.h"
#include "store/scan.h"
#include "store/table.h"

namespace ui {

// A table object in the order of its current index. Editable when asked:
// edits go through the table object (edit, set, post), so widths and types
// are kept.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TableModel(store::Table& table, QObject* parent = nullptr);

    void setEditable(bool on) { m_editable = on; }
    // A column whose stored text is never shown: every role gives `mask`
    // (the editor starts empty), and text typed into it is handed to `write`
    // to store in its own form (a password's hash). Typing nothing keeps the
    // stored value.
    void setSecretColumn(const QString& field, const QString& mask,
                         std::function<void(store::Table&, const std::string&)> write);
    // Text typed into a cell is first shown to `check` (field name, text);
    // a non-empty answer refuses the edit with that message (editRefused)
    // and nothing is written.
    void setEditCheck(std::function<std::string(const std::string& field, const std::string& text)> check);
    // Columns to show, by field name; empty shows every field but pictures.
    void setColumns(const QStringList& fields);
    // Reads the table again (after changes made elsewhere).
    void reload();

    store::Table& table() const { return m_table; }
    std::int64_t rowIdAt(int row) const;
    // Makes the table object's current record the one shown in this row.
    bool makeCurrent(int row);
    int rowOfRowId(std::int64_t rowId);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // An edit the table refused (the message to show).
    void editRefused(const QString& message);

private:
    void fetchPage();
    bool isSecret(std::size_t column) const;

    store::Table& m_table;
    QStringList m_requested;
    std::vector<store::FieldDef> m_columns;
    std::vector<std::size_t> m_columnIndex;  // into the table layout
    std::vector<std::vector<store::Value>> m_rows;  // row id first, then every layout field
    std::optional<store::ScanKey> m_lastKey;        // where the next page starts
    bool m_announcing = false;                       // rows being inserted, not yet in place
    bool m_complete = true;
    bool m_editable = false;
    QString m_secretField;
    QString m_secretMask;
    std::function<void(store::Table&, const std::string&)> m_secretWrite;
    std::function<std::string(const std::string&, const std::string&)> m_editCheck;
};

// A query object's result, as far as it has been fetched.
class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    QueryModel(store::Query& query, QObject* parent = nullptr);
    // Call after the query was (re)opened or closed.
    void reset();
    store::Query& query() const { return m_query; }
    void setColumns(const QStringList& fields);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    store::Query& m_query;
    QStringList m_requested;
    std::vector<std::size_t> m_columns;  // into the query's fields
    int m_rows = 0;
};

// The text a grid shows for a value: pictures as a marker, never raw bytes.
QString cellText(const store::FieldDef& field, const store::Value& value);

}  // namespace ui
