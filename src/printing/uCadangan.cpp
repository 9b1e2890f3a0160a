/*
 * Exports every copy of the book table through a CatalogueExportGrid. The window opens the shared
 * tbBUKU table in iKodeBuku order and shows it. "Send to StringGrid" fills the grid from that
 * table while read-only boxes and a progress bar follow each record, and "Save to Exel file"
 * writes the filled grid to CADANGAN.xlsx. ExportGridModel reads cells straight from the grid the
 * window owns, so the view stays empty until a send, and the model is reset after each one.
 */
#include "printing/uCadangan.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "store/data_module.h"
#include "ui/grid_models.h"

// The export grid as the window's table view sees it: cells are read from
// the grid when they are drawn.
class ExportGridModel : public QAbstractTableModel {
public:
    // Holds a reference to the grid, not a copy, so the grid must outlive the model.
    explicit ExportGridModel(printing::CatalogueExportGrid& grid, QObject* parent)
        : QAbstractTableModel(parent), m_grid(grid) {}
    // The data lives in the grid, so an empty reset is enough to make the view re-read the counts
    // and every cell.
    void reload() {
        beginResetModel();
        endResetModel();
    }
    // A flat table: only the root index has rows or columns.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_grid.rowCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : printing::CatalogueExportGrid::kColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        // The grid is addressed column first, then row.
        if (role == Qt::DisplayRole) return ui::qs(m_grid.cell(index.column(), index.row()));
        if (role == Qt::BackgroundRole && (index.row() == 0 || index.column() == 0))
            return QColor(Qt::lightGray);  // the fixed row and column
        return {};
    }

private:
    printing::CatalogueExportGrid& m_grid;
};

TfrmCADANGAN::TfrmCADANGAN(ui::AppContext& ctx, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_grid(std::make_unique<printing::CatalogueExportGrid>()) {
    setObjectName("frmCADANGAN");
    setWindowTitle("frmCADANGAN");
    // The index is set before the table is opened, so tbBUKU opens in iKodeBuku order.
    ctx.data.ensureLibraryConnected();
    store::Table& books = ctx.data.table("tbBUKU");
    books.setIndexName("iKodeBuku");
    if (!books.isOpen()) books.open();

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel("Export BOOK table into the EXEL file.", this);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 3);
    heading->setFont(f);
    layout->addWidget(heading);

    // The grid over the shared book table, the rows this window exports.
    // (The data source dstBUKU shows the digital table, which would put an
    // empty or unrelated grid above a book export.)
    auto* dbgBUKU = new QTableView(this);
    dbgBUKU->setObjectName("dbgBUKU");
    auto* source = new ui::TableModel(books, dbgBUKU);
    // The model loads rows only if the table actually opened.
    if (source->table().isOpen()) source->reload();
    dbgBUKU->setModel(source);
    dbgBUKU->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgBUKU->setMaximumHeight(160);
    layout->addWidget(dbgBUKU);

    auto* middle = new QHBoxLayout;
    auto* boxes = new QFormLayout;
    // Every box is read-only; the boxes only show the record being sent.
    auto box = [&](const char* label, const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        boxes->addRow(label, e);
        return e;
    };
    m_edtTitle = box("Title", "edtTitle");
    m_edtAuthor = box("Author", "edtAuthor");
    m_edtPublisher = box("Publisher", "edtPublisher");
    m_edtCallCode = box("Book/Call Code", "edtCallCode");
    m_edtClass = box("Classification", "edtClass");
    m_edtRoom = box("Room", "edtRoom");
    m_edtRack = box("Rack", "edtRack");
    m_edtRow = box("Row", "edtRow");
    m_edtRecNo = box("Record Number:", "edtRecNo");
    middle->addLayout(boxes, 1);

    auto* commands = new QVBoxLayout;
    // Each command runs its action through ui::guarded. autoDefault is off so the button does not
    // become the dialog's default button.
    auto command = [&](const char* name, const QString& caption, const QString& note, auto action) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this,
                [this, action] { ui::guarded(m_ctx, this, action); });
        commands->addWidget(b);
        auto* n = new QLabel(note, this);
        n->setWordWrap(true);
        commands->addWidget(n);
    };
    command("btnSend", "Send to StringGrid",
            "This procedure will take a long time. So... please relax, take a cup of java coffe is "
            "a good idea.",
            [this] { sendToGrid(); });
    command("btnSave", "Save to Exel file",
            "Make sure the file CADANGAN.XLSX was closed, before save to EXEL FILE",
            [this] { saveToFile(); });
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("pbSend");
    m_progress->setValue(0);
    commands->addWidget(m_progress);
    commands->addStretch();
    middle->addLayout(commands, 1);
    layout->addLayout(middle);

    m_sgGrid = new QTableView(this);
    m_sgGrid->setObjectName("sgCADANGAN");
    // The model's parent is the view, so Qt deletes the model with the view; the model reads
    // *m_grid, which the unique_ptr member owns.
    m_model = new ExportGridModel(*m_grid, m_sgGrid);
    m_sgGrid->setModel(m_model);
    m_sgGrid->horizontalHeader()->hide();
    m_sgGrid->verticalHeader()->hide();
    m_sgGrid->verticalHeader()->setDefaultSectionSize(20);
    m_sgGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_sgGrid, 1);
    resize(1000, 700);
}

TfrmCADANGAN::~TfrmCADANGAN() = default;

QString TfrmCADANGAN::filePath() const {
    // The folder text is joined with no separator added, so databaseDirectory is expected to end
    // in one.
    return ui::qs(m_ctx.env.databaseDirectory + "CADANGAN.xlsx");
}

void TfrmCADANGAN::sendToGrid() {
    store::Table& books = m_ctx.data.table("tbBUKU");
    // Reopened here in case the table was closed after the window was built.
    if (!books.isOpen()) books.open();
    // The callback runs for each record during the send and copies its fields into the boxes and
    // the bar.
    m_grid->send(books, [this](const printing::CatalogueExportGrid::Progress& p) {
        m_edtRecNo->setText(QString::number(p.number));
        m_edtCallCode->setText(ui::qs(p.code));
        m_edtTitle->setText(ui::qs(p.title));
        m_edtAuthor->setText(ui::qs(p.author));
        m_edtPublisher->setText(ui::qs(p.publisher));
        m_edtClass->setText(ui::qs(p.udc));
        m_edtRoom->setText(ui::qs(p.room));
        m_edtRack->setText(ui::qs(p.rack));
        m_edtRow->setText(ui::qs(p.row));
        // QProgressBar takes int, so totals and numbers above INT32_MAX are clamped; 1200 copies
        // give a maximum of 1200 and a value climbing to it.
        m_progress->setMaximum(static_cast<int>(std::min<std::int64_t>(p.total, INT32_MAX)));
        m_progress->setValue(static_cast<int>(std::min<std::int64_t>(p.number, INT32_MAX)));
        // Repaints the window during the long send but holds back clicks and keys, so no button
        // can start a second send or a save halfway through.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    // Only after send returns is the view reset and each column given the grid's width.
    m_model->reload();
    for (int c = 0; c < printing::CatalogueExportGrid::kColumns; ++c)
        m_sgGrid->setColumnWidth(c, printing::CatalogueExportGrid::columnWidth(c));
}

void TfrmCADANGAN::saveToFile() {
    // The message shows only if saveXlsx returns; a throw skips it and reaches the button's
    // guarded wrapper.
    m_grid->saveXlsx(ui::ss(filePath()));
    m_ctx.dialogs.information(this, "StringGrid saved!");
}
