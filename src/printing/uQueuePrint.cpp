/*
 * Builds and runs the window that the label and member-card windows share. The derived window's
 * constructor calls build, which opens its tables through the openTables hook, wraps the queue
 * table and the pick query in models, and lays out the code box, the queue grid, a hidden detail
 * panel, a hidden pick list and the bottom buttons. Enter in the code box runs lookUpTyped, which
 * asks findDetail for the typed code and falls back to the pick list. A picked row fills the
 * detail and locks the code box. YES hands the detail to queueDetail and reloads the queue; YES
 * and NO both hide the panel and give the focus back to an empty code box.
 */
#include "printing/uQueuePrint.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "store/query.h"
#include "ui/desk_controls.h"
#include "ui/grid_columns.h"
#include "ui/grid_models.h"
#include "ui/navigator.h"

namespace {

// Makes a read-only grid over the given model, where a click selects one whole row.
QTableView* grid(QWidget* parent, const char* name, QAbstractItemModel* model) {
    auto* g = new QTableView(parent);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are the font's height plus 6 pixels, so a 13-pixel font gives 19-pixel rows.
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    g->setModel(model);
    // Sized like the search grids: each column as wide as its heading and the
    // rows in view, up to a cap, the rest in the cell's tooltip.
    ui::keepColumnsFitted(g);
    return g;
}

}  // namespace

QueuePrintWindow::QueuePrintWindow(ui::AppContext& ctx, const Config& config, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_config(config) {
    setObjectName(config.objectName);
    setWindowTitle(config.caption);
    setProperty("helpTopic", config.helpTopic);
}

void QueuePrintWindow::build() {
    // openTables runs first, because the models below read the opened table and query. Its guarded
    // result is ignored, so the rest of the window is still built when opening fails.
    ui::guarded(m_ctx, this, [this] { openTables(); });
    m_queueModel = new ui::TableModel(m_ctx.data.table(m_config.queueObject), this);
    m_pickModel = new ui::QueryModel(m_ctx.data.query(m_config.pickQuery), this);
    m_pickModel->setColumns(m_config.pickColumns);

    auto* layout = new QVBoxLayout(this);
    for (const QString& note : m_config.notes) {
        auto* l = new QLabel(note, this);
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(new QLabel(m_config.codeCaption, this));
    m_edtCode = new QLineEdit(this);
    m_edtCode->setObjectName(m_config.codeBoxName);
    m_edtCode->setPlaceholderText("using barcode is prefered.");
    m_edtCode->setToolTip("using barcode is prefered.");
    // The filter sends Enter and Escape in the code box to eventFilter instead of the dialog's own
    // key handling.
    m_edtCode->installEventFilter(this);
    ui::selectTextOnFocus(m_edtCode);
    // Wide enough for a whole code and the hint.
    m_edtCode->setMinimumWidth(m_edtCode->fontMetrics().horizontalAdvance("using barcode is prefered.") + 24);
    // Every change of the text redraws the preview, so a scanned code shows its barcode at once.
    connect(m_edtCode, &QLineEdit::textChanged, this, [this] { updatePreview(); });
    codeRow->addWidget(m_edtCode);
    m_imgBarcode = new QLabel(this);
    m_imgBarcode->setObjectName("imgBarcode");
    m_imgBarcode->setMinimumSize(300, 60);
    m_imgBarcode->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    codeRow->addWidget(m_imgBarcode, 1);
    layout->addLayout(codeRow);

    auto* middle = new QHBoxLayout;
    auto* queueColumn = new QVBoxLayout;
    m_dbgQueue = grid(this, m_config.gridName, m_queueModel);
    // The navigator moves through the queue grid, and its Delete and Refresh buttons act on the
    // queue table.
    m_navigator = new ui::Navigator(m_dbgQueue, m_ctx.dialogs, this);
    m_navigator->setObjectName("nvQueue");
    m_navigator->setButtons({ui::Navigator::First, ui::Navigator::Prior, ui::Navigator::Next, ui::Navigator::Last,
                             ui::Navigator::Delete, ui::Navigator::Refresh});
    queueColumn->addWidget(m_navigator, 0, Qt::AlignLeft);
    queueColumn->addWidget(m_dbgQueue, 1);
    middle->addLayout(queueColumn, 3);

    // The detail of the chosen item and the question.
    m_pnlDetail = new QGroupBox(this);
    m_pnlDetail->setObjectName("pnlDetail");
    auto* detail = new QVBoxLayout(m_pnlDetail);
    auto* form = new QFormLayout;
    for (const QString& caption : m_config.detailCaptions) {
        auto* box = new QLineEdit(m_pnlDetail);
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::NoFocus);
        m_detailBoxes.push_back(box);
        form->addRow(caption, box);
    }
    detail->addLayout(form);
    detail->addWidget(new QLabel(m_config.question, m_pnlDetail));
    auto* answers = new QHBoxLayout;
    m_btnYES = new QPushButton("YES", m_pnlDetail);
    m_btnYES->setObjectName("btnYES");
    // With autoDefault off, a focused button never becomes the dialog's default. Enter on YES or
    // NO is then handled only by eventFilter.
    m_btnYES->setAutoDefault(false);
    m_btnYES->installEventFilter(this);
    connect(m_btnYES, &QPushButton::clicked, this, [this] { yesClicked(); });
    m_btnNO = new QPushButton("NO", m_pnlDetail);
    m_btnNO->setObjectName("btnNO");
    m_btnNO->setAutoDefault(false);
    m_btnNO->installEventFilter(this);
    connect(m_btnNO, &QPushButton::clicked, this, [this] { noClicked(); });
    answers->addWidget(m_btnYES);
    answers->addWidget(m_btnNO);
    detail->addLayout(answers);
    detail->addStretch();
    // The panel stays hidden until showDetail fills it.
    m_pnlDetail->hide();
    middle->addWidget(m_pnlDetail, 2);
    layout->addLayout(middle, 1);

    m_dbgPick = grid(this, m_config.pickGridName, m_pickModel);
    m_dbgPick->installEventFilter(this);
    // A double click picks a row; Enter in the grid reaches pickRow through the event filter.
    connect(m_dbgPick, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { pickRow(i.row()); });
    m_dbgPick->hide();
    layout->addWidget(m_dbgPick, 1);

    m_bottom = new QHBoxLayout;
    m_bottom->addWidget(new QLabel("Print all record in this listing?", this));
    auto* print = new QPushButton("PRINT through MsWord", this);
    print->setObjectName("btnPRINT");
    print->setAutoDefault(false);
    connect(print, &QPushButton::clicked, this, [this] { printClicked(); });
    m_bottom->addWidget(print);
    auto* deleteAll = new QPushButton("DELETE ALL", this);
    deleteAll->setObjectName("btnDELETEALL");
    deleteAll->setAutoDefault(false);
    connect(deleteAll, &QPushButton::clicked, this, [this] { deleteAllClicked(); });
    m_bottom->addWidget(deleteAll);
    layout->addLayout(m_bottom);

    resize(1000, 650);
    // The queue is loaded only after the grid exists. The code box then takes the focus so the
    // first scan lands there.
    reloadQueue();
    m_edtCode->setFocus();
}

// isVisibleTo(this) asks whether the panel would show together with the window, so the answer is
// right even before the window itself is shown.
bool QueuePrintWindow::detailShown() const { return m_pnlDetail->isVisibleTo(this); }
bool QueuePrintWindow::pickListShown() const { return m_dbgPick->isVisibleTo(this); }

void QueuePrintWindow::updatePreview() {
    const std::string code = ui::ss(m_edtCode->text());
    const QImage image = printing::renderBarcode(code, m_config.codeSet);
    // A null image from renderBarcode clears the preview instead of showing an old barcode.
    m_imgBarcode->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void QueuePrintWindow::reloadQueue() {
    ui::guarded(m_ctx, this, [this] {
        // The queue table is reopened on its current index before the model reloads, so rows
        // written since the last load appear in that index's order.
        m_ctx.data.openTable(m_config.queueObject, m_ctx.data.table(m_config.queueObject).indexName());
        m_queueModel->reload();
    });
}

// The values are kept in m_detail for the hooks. Boxes beyond the values are emptied and extra
// values are ignored: three boxes and two values leave the third box blank.
void QueuePrintWindow::showDetail(const std::vector<std::string>& values) {
    m_detail = values;
    for (std::size_t i = 0; i < m_detailBoxes.size(); ++i)
        m_detailBoxes[i]->setText(i < values.size() ? ui::qs(values[i]) : QString());
    m_pnlDetail->show();
    m_btnYES->setFocus();
}

// Any earlier pick list is hidden first. A found code moves the focus to YES. Otherwise the pick
// query is opened if it is closed, its model is reset, and the list is shown with its first row
// selected.
void QueuePrintWindow::lookUpTyped() {
    focusNextChild();
    m_dbgPick->hide();
    bool found = false;
    // When the lookup throws, the focus goes back to the code box so the code can be typed again.
    if (!ui::guarded(m_ctx, this, [&] { found = findDetail(ui::ss(m_edtCode->text())); })) {
        m_edtCode->setFocus();
        return;
    }
    if (found) {
        m_btnYES->setFocus();
        return;
    }
    ui::guarded(m_ctx, this, [&] {
        store::Query& q = m_ctx.data.query(m_config.pickQuery);
        if (!q.isOpen()) q.open();
        m_pickModel->reset();
    });
    m_dbgPick->show();
    m_dbgPick->setFocus();
    if (m_pickModel->rowCount() > 0) m_dbgPick->selectRow(0);
}

void QueuePrintWindow::pickRow(int row) {
    std::string code;
    const bool ran = ui::guarded(m_ctx, this, [&] {
        store::Query& q = m_ctx.data.query(m_config.pickQuery);
        // A negative row, or a row the query cannot move to, leaves code empty, and the window
        // then stays as it was.
        if (row >= 0 && q.moveTo(static_cast<std::size_t>(row))) code = detailOfPickedRow();
    });
    if (!ran || code.empty()) return;
    m_dbgPick->hide();
    m_edtCode->setText(ui::qs(code));
    // The code box stays disabled while the choice is answered; resetCodeBox enables it again.
    m_edtCode->setEnabled(false);
    m_btnYES->setFocus();
}

void QueuePrintWindow::resetCodeBox() {
    m_pnlDetail->hide();
    codeBoxReady();
}

void QueuePrintWindow::codeBoxReady() {
    m_edtCode->setEnabled(true);
    m_edtCode->clear();
    m_edtCode->setFocus();
}

void QueuePrintWindow::yesClicked() {
    printing::QueueOutcome out;
    // Refused is shown as information and PictureFailed as an error; any other result shows
    // nothing. The queue is reloaded and the code box reset even when queueDetail throws.
    if (ui::guarded(m_ctx, this, [&] { out = queueDetail(); })) {
        if (out.result == printing::QueueResult::Refused)
            m_ctx.dialogs.information(this, ui::qs(out.message));
        else if (out.result == printing::QueueResult::PictureFailed)
            m_ctx.dialogs.error(this, ui::qs(out.message));
    }
    reloadQueue();
    resetCodeBox();
}

void QueuePrintWindow::noClicked() { resetCodeBox(); }

void QueuePrintWindow::deleteAllClicked() {
    // Declining the question only makes the code box ready again.
    if (!m_ctx.dialogs.confirm(this, printing::kEmptyQueueQuestion)) {
        codeBoxReady();
        return;
    }
    bool emptied = false;
    // A false result and a throw both leave emptied false, so either way the error box appears.
    ui::guarded(m_ctx, this, [&] { emptied = printing::emptyQueue(m_ctx.data.table(m_config.queueObject)); });
    if (!emptied) m_ctx.dialogs.error(this, printing::kCannotEmptyQueue);
    reloadQueue();
    codeBoxReady();
}

void QueuePrintWindow::printClicked() {
    printing::PrintOutcome out;
    // The wait cursor is restored before finishPrint shows any message, and finishPrint runs only
    // when print returned without throwing.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ran = ui::guarded(m_ctx, this, [&] { out = print(); });
    QApplication::restoreOverrideCursor();
    if (ran) finishPrint(out);
    // The next code typed or scanned starts afresh (a copy chosen but not yet
    // answered stays chosen).
    if (!detailShown()) codeBoxReady();
}

void QueuePrintWindow::finishPrint(const printing::PrintOutcome& out) {
    // When nothing was saved, an empty path means there was nothing to print, so information is
    // shown. A path with no save means writing failed, so an error is shown.
    if (!out.saved) {
        if (out.resultPath.empty())
            m_ctx.dialogs.information(this, ui::qs(out.message));  // nothing to print
        else
            m_ctx.dialogs.error(this, ui::qs(out.message));
        return;
    }
    // The word processor keeps the document open for printing.
    if (!m_ctx.opener.openDocument(ui::qs(out.resultPath)))
        m_ctx.dialogs.information(this, ui::qs("The document was saved as \"" + out.resultPath +
                                               "\" but no program could open it. Open it in your word processor."));
}

// Only key presses of the code box, the pick grid and the two answer buttons are taken here; every
// other event goes on to QDialog.
bool QueuePrintWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == m_edtCode) {
            if (enter) {
                lookUpTyped();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                // Escape in the code box closes the window.
                reject();
                return true;
            }
        } else if (watched == m_dbgPick) {
            if (enter) {
                // When no row is current, Enter picks row 0.
                pickRow(m_dbgPick->currentIndex().isValid() ? m_dbgPick->currentIndex().row() : 0);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                m_dbgPick->hide();
                m_edtCode->setFocus();
                m_edtCode->selectAll();  // the next scan replaces the code that was not found
                return true;
            }
        } else if ((watched == m_btnYES || watched == m_btnNO) && enter) {
            // Enter on a focused answer button runs it, because neither button is ever the
            // default.
            watched == m_btnYES ? yesClicked() : noClicked();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void QueuePrintWindow::keyPressEvent(QKeyEvent* event) {
    // Enter never closes the window; Escape does what the focused control says.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    // Every other key, Escape included, gets QDialog's usual handling.
    QDialog::keyPressEvent(event);
}
