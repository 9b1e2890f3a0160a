/*
 * Builds the stock-opname window and drives one run of printing::writeStockOpname, which calls
 * back once for each row it writes. The constructor opens the book and member tables, fills a
 * disabled grid from tbBUKU and shows the book record the table is on in four disabled boxes.
 * runClicked sets m_running, updates the progress bar and the boxes from the callback while
 * pumping events, and the callback's result carries m_stopAsked back to the writer so that
 * reject() can end a run. After a run the window closes, shows an error, or opens the saved
 * document.
 */
#include "printing/uSO2WORD.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <optional>

#include "core/help_files.h"
#include "core/text.h"
#include "printing/document_prints.h"
#include "store/table.h"
#include "ui/grid_models.h"

TfrmSO2WORD::TfrmSO2WORD(ui::AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx) {
    setObjectName("frmSO2WORD");
    setWindowTitle("frmSO2WORD");
    setProperty("helpTopic", core::kHelpReport);
    // The tables are opened under ui::guarded, and the model below is built on tbBUKU whether or
    // not this step succeeded.
    ui::guarded(m_ctx, this, [this] {
        m_ctx.data.ensureLibraryConnected();
        // The member table is opened on its code index (nothing here reads it).
        m_ctx.data.openTable("tbANGGOTA", "iKDFANGGOTA");
        m_ctx.data.openTable("tbBUKU", "iKodeBuku");
    });
    m_bookModel = new ui::TableModel(m_ctx.data.table("tbBUKU"), this);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel("StockOpname Report", this);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    heading->setFont(f);
    layout->addWidget(heading);
    auto* attention = new QLabel("ATTENTION PLEASE", this);
    attention->setStyleSheet("color: #b00000; font-weight: bold;");
    layout->addWidget(attention);
    for (const char* note : {"This report will be sent to MsWord, make easy for you to edit, but....",
                             "this report need a lot of time, so relax. Take a cup of JavaCofee.",
                             "Don`t worry if you can`t read MsWord process, because this software will typing super fast."})
        layout->addWidget(new QLabel(note, this));

    m_btnRUN = new QPushButton("RUN - StockOpname to MsWord", this);
    m_btnRUN->setObjectName("btnRUN");
    m_btnRUN->setAutoDefault(false);
    m_btnRUN->setMinimumHeight(40);
    connect(m_btnRUN, &QPushButton::clicked, this, [this] { runClicked(); });
    layout->addWidget(m_btnRUN);

    auto* form = new QFormLayout;
    auto box = [&](const char* name, const char* caption) {
        auto* b = new QLineEdit(this);
        b->setObjectName(name);
        b->setEnabled(false);
        form->addRow(caption, b);
        return b;
    };
    m_edtTITLE = box("edtTITLE", "TITLE");
    m_edtRoom = box("edtCNKLS", "Room");
    m_edtRak = box("edtCNRAK", "Rak");
    m_edtRow = box("edtCNBRS", "Row");
    layout->addLayout(form);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName("pbRows");
    m_progress->setFormat("%v of %m");
    m_progress->hide();
    layout->addWidget(m_progress);

    m_dbgBUKU = new QTableView(this);
    m_dbgBUKU->setObjectName("dbgBUKU");
    m_dbgBUKU->setModel(m_bookModel);
    m_dbgBUKU->setEnabled(false);
    // Each grid row is one text line tall plus 6 pixels of padding.
    m_dbgBUKU->verticalHeader()->setDefaultSectionSize(m_dbgBUKU->fontMetrics().height() + 6);
    layout->addWidget(m_dbgBUKU, 1);

    resize(800, 600);
    // The boxes start on the tbBUKU record the table is on. They stay empty when the table is not
    // open or has no record.
    ui::guarded(m_ctx, this, [this] {
        m_bookModel->reload();
        store::Table& books = m_ctx.data.table("tbBUKU");
        if (books.isOpen() && books.hasRecord())
            showRow(ui::qs(books.asString("CNKLS")), ui::qs(books.asString("CNRAK")),
                    ui::qs(books.asString("CNBRS")), ui::qs(books.asString("TITLE")));
    });
    m_btnRUN->setFocus();
}

void TfrmSO2WORD::showRow(const QString& room, const QString& rack, const QString& row, const QString& title) {
    m_edtRoom->setText(room.trimmed());
    m_edtRak->setText(rack.trimmed());
    m_edtRow->setText(row.trimmed());
    m_edtTITLE->setText(title.trimmed());
}

void TfrmSO2WORD::runClicked() {
    // A second click is ignored while m_running is set. This includes a click that arrives through
    // processEvents during the run.
    if (m_running) return;
    m_running = true;
    m_stopAsked = false;
    m_btnRUN->setEnabled(false);
    std::int64_t total = 0;
    ui::guarded(m_ctx, this, [&] { total = m_ctx.data.table("tbBUKU").recordCount(); });
    // QProgressBar takes an int, so the count is clamped to INT32_MAX. If the count fails, total
    // stays 0 and the range is 0..0, which Qt draws as a busy bar.
    m_progress->setRange(0, static_cast<int>(std::min<std::int64_t>(total, INT32_MAX)));
    m_progress->setValue(0);
    m_progress->show();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The window shows the row being written and stays responsive, without
    // spending the run on repainting: at most about 20 updates a second.
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    printing::PrintOutcome out;
    std::optional<printing::ShelfRow> lastRow;
    const bool ran = ui::guarded(m_ctx, this, [&] {
        out = printing::writeStockOpname(
            m_ctx.data, m_ctx.env.systemDirectory, [&](const printing::ShelfRow& row, std::int64_t written) {
                lastRow = row;
                // The first row (written == 0) is always shown. After that, a row is shown only
                // once 50 ms have passed; at 1000 rows a second, that is about every 50th row.
                if (written == 0 || sinceUpdate.elapsed() >= 50) {
                    showRow(ui::qs(row.room), ui::qs(row.rack), ui::qs(row.row), ui::qs(row.title));
                    m_progress->setValue(static_cast<int>(written));
                    // Pumping events lets a close reach reject(), which sets m_stopAsked. From
                    // then on the callback returns false.
                    QApplication::processEvents();
                    sinceUpdate.restart();
                }
                return !m_stopAsked;
            });
    });
    QApplication::restoreOverrideCursor();
    // The boxes end on the last copy written, whatever updates were skipped.
    if (lastRow) showRow(ui::qs(lastRow->room), ui::qs(lastRow->rack), ui::qs(lastRow->row), ui::qs(lastRow->title));
    // The bar is filled to its maximum whether the run finished, was stopped or failed.
    m_progress->setValue(m_progress->maximum());
    m_running = false;
    m_btnRUN->setEnabled(true);
    ui::guarded(m_ctx, this, [this] { m_bookModel->reload(); });
    // When guarded reports a failure, nothing more is shown here.
    if (!ran) return;
    // QDialog::reject is called directly, because the override would only set the flag again.
    if (m_stopAsked) {
        QDialog::reject();
        return;
    }
    if (!out.saved) {
        m_ctx.dialogs.error(this, ui::qs(out.message));
        return;
    }
    // When no program opens the saved file, its path is shown so the user can open it by hand.
    if (!m_ctx.opener.openDocument(ui::qs(out.resultPath)))
        m_ctx.dialogs.information(this, ui::qs("The document was saved as \"" + out.resultPath +
                                               "\" but no program could open it. Open it in your word processor."));
}

// Closing during a run stops it first; nothing is saved then.
void TfrmSO2WORD::reject() {
    // During a run, Escape or the close button only sets the flag. runClicked closes the window
    // once the writer returns.
    if (m_running) {
        m_stopAsked = true;
        return;
    }
    QDialog::reject();
}
