/*
 * A modal dialog that edits one list table in a grid, with navigator buttons for moving,
 * inserting, deleting, editing, posting, cancelling and refreshing, and a Close button that
 * rejects the dialog. The object names come from the list object without its first two characters:
 * "tbX" gives "frmX" and "dbgX". The table is opened on the list's index and switched to it inside
 * a guarded step, since that can fail.
 */
#include "catalogue/uListTableEditor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/help_files.h"
#include "ui/dialogs.h"
#include "ui/grid_models.h"
#include "ui/navigator.h"

ListTableEditor::ListTableEditor(ui::AppContext& ctx, const catalogue::ListTableKind& list,
                                 QWidget* parent)
    : QDialog(parent), m_ctx(ctx) {
    setObjectName(QString("frm") + QString::fromLatin1(list.listObject).mid(2));
    setWindowTitle(list.caption);
    setProperty("helpTopic", core::kHelpEntry);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_note = new QLabel(ui::displayText(ui::qs(catalogue::tableEditorNote(list))), this);
    m_note->setObjectName("lblNote");
    m_note->setStyleSheet("QLabel { color: grey; }");
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    m_grid = new QTableView(this);
    m_grid->setObjectName("dbg" + QString::fromLatin1(list.listObject).mid(2));
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The list may be open under another index; switching it and reading the
    // first page can fail like opening it.
    ui::guarded(m_ctx, this, [&] {
        store::Table& table = m_ctx.data.openTable(list.listObject, list.listIndex);
        table.setIndexName(list.listIndex);
        m_model = new ui::TableModel(table, m_grid);
    });
    // When the guarded step failed no model was made, so the grid stays empty while the navigator
    // and Close are still built; edits the model refuses are shown as error dialogs.
    if (m_model) {
        m_model->setEditable(true);
        connect(m_model, &ui::TableModel::editRefused, this,
                [this](const QString& message) { m_ctx.dialogs.error(this, message); });
        m_grid->setModel(m_model);
    }
    m_navigator = new ui::Navigator(m_grid, m_ctx.dialogs, this);
    m_navigator->setButtons({ui::Navigator::First, ui::Navigator::Prior, ui::Navigator::Next,
                             ui::Navigator::Last, ui::Navigator::Insert, ui::Navigator::Delete,
                             ui::Navigator::Edit, ui::Navigator::Post, ui::Navigator::Cancel,
                             ui::Navigator::Refresh});
    auto* row = new QHBoxLayout;
    row->addWidget(m_navigator, 1);
    auto* close = new QPushButton("Close", this);
    close->setObjectName("bbtClose");
    // Not auto-default, so Enter while editing in the grid does not close the dialog.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    layout->addLayout(row);
    layout->addWidget(m_grid, 1);
    resize(560, 420);
}
