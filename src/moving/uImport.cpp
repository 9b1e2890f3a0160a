/*
 * A dialog for importing copies or members from a CSV or .xlsx file, in three stages. Choosing a
 * file resets the encoding and delimiter overrides and calls reread, which reads only the first
 * kPreviewRows data rows into m_preview, rebuilds the column-to-field mapping, and runs a dry
 * import to fill the preview grid. Edits in the mapping grid or a chosen named mapping replace
 * m_mapping and rerun that dry import. "Check all rows" and "Import" reopen the whole file as
 * SheetRows with the encoding and delimiter the preview used, and call runImport with write off or
 * on. m_filling is set while the code changes combo boxes itself, so their change signals are
 * ignored.
 */
#include "moving/uImport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "core/error.h"
#include "core/text.h"

namespace {

// Item 0 of the mapping combo; reread treats any other index as a named mapping, and
// applyNamedMapping compares names against this text.
constexpr const char* kFromHeader = "(from the header row)";

// Label first, then name in parentheses; for example, label "Title" and name "title" give "Title
// (title)". The grid stores the plain name as item data, so lookups go by name, not by this
// caption.
QString fieldCaption(const moving::TargetField& f) {
    return QString("%1 (%2)").arg(QString::fromUtf8(f.label), QString::fromUtf8(f.name));
}

}  // namespace

TfrmImport::TfrmImport(ui::AppContext& ctx, moving::ImportKind kind, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_kind(kind) {
    setObjectName("frmImport");
    setWindowTitle(kind == moving::ImportKind::Copies ? "Import copies" : "Import members");
    resize(980, 680);
    auto* layout = new QVBoxLayout(this);

    auto* fileRow = new QHBoxLayout;
    m_edtFile = new QLineEdit(this);
    m_edtFile->setObjectName("edtFile");
    m_edtFile->setReadOnly(true);
    auto* choose = new QPushButton("Choose file...", this);
    choose->setObjectName("bbtChooseFile");
    // With autoDefault off, pressing Enter in the dialog does not click this button; the same is
    // done for every button below.
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, [this] {
        // The chooser opens in the database directory; a cancelled choice gives an empty path,
        // which is ignored.
        const QString path =
            m_ctx.dialogs.openFile(this, "File to import", ui::qs(m_ctx.env.databaseDirectory),
                                   "Spreadsheets (*.csv *.txt *.xlsx);;All files (*)");
        if (!path.isEmpty()) openFile(path);
    });
    fileRow->addWidget(new QLabel("File:", this));
    fileRow->addWidget(m_edtFile, 1);
    fileRow->addWidget(choose);
    layout->addLayout(fileRow);

    auto* optionsRow = new QHBoxLayout;
    m_cmbEncoding = new QComboBox(this);
    m_cmbEncoding->setObjectName("cmbEncoding");
    // The order of these items is relied on by reread: encoding index 1 means UTF-8 and 2 means
    // Windows-1252, and a delimiter index n above 0 selects entry n-1 of {',', ';', '\t', '|'}.
    m_cmbEncoding->addItems({"Found out", "UTF-8", "Windows-1252"});
    m_cmbDelimiter = new QComboBox(this);
    m_cmbDelimiter->setObjectName("cmbDelimiter");
    m_cmbDelimiter->addItems({"Found out", "comma", "semicolon", "tab", "|"});
    m_lblDetected = new QLabel(this);
    m_lblDetected->setObjectName("lblDetected");
    optionsRow->addWidget(new QLabel("Encoding:", this));
    optionsRow->addWidget(m_cmbEncoding);
    optionsRow->addWidget(new QLabel("Delimiter:", this));
    optionsRow->addWidget(m_cmbDelimiter);
    optionsRow->addWidget(m_lblDetected, 1);
    layout->addLayout(optionsRow);
    // Changing an override rereads the file; openFile sets m_filling while resetting both combos,
    // so a new file is read once, not three times.
    connect(m_cmbEncoding, &QComboBox::currentIndexChanged, this, [this] { reread(); });
    connect(m_cmbDelimiter, &QComboBox::currentIndexChanged, this, [this] { reread(); });

    auto* mappingRow = new QHBoxLayout;
    m_cmbMapping = new QComboBox(this);
    m_cmbMapping->setObjectName("cmbMapping");
    m_cmbMapping->addItem(kFromHeader);
    for (const auto& name : moving::mappingNames(m_ctx.env.databaseDirectory, m_kind))
        m_cmbMapping->addItem(ui::qs(name));
    // textActivated fires only when the user picks an item, so saveMappingAs can set the text
    // without reapplying the mapping.
    connect(m_cmbMapping, &QComboBox::textActivated, this,
            [this](const QString& name) { applyNamedMapping(name); });
    m_edtMappingName = new QLineEdit(this);
    m_edtMappingName->setObjectName("edtMappingName");
    m_edtMappingName->setPlaceholderText("name to keep this mapping under");
    auto* save = new QPushButton("Keep mapping", this);
    save->setObjectName("bbtSaveMapping");
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, [this] { saveMappingAs(); });
    mappingRow->addWidget(new QLabel("Mapping:", this));
    mappingRow->addWidget(m_cmbMapping, 1);
    mappingRow->addWidget(m_edtMappingName, 1);
    mappingRow->addWidget(save);
    layout->addLayout(mappingRow);

    auto* grids = new QHBoxLayout;
    // One row per column of the file's header; column 1 of each row holds a QComboBox, which
    // mappingEdited relies on when it casts the cell widget.
    m_grdMapping = new QTableWidget(0, 2, this);
    m_grdMapping->setObjectName("grdMapping");
    m_grdMapping->setHorizontalHeaderLabels({"Column of the file", "Field"});
    m_grdMapping->horizontalHeader()->setStretchLastSection(true);
    m_grdMapping->verticalHeader()->hide();
    grids->addWidget(m_grdMapping, 1);
    m_grdPreview = new QTableWidget(0, 0, this);
    m_grdPreview->setObjectName("grdPreview");
    m_grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grdPreview->verticalHeader()->hide();
    grids->addWidget(m_grdPreview, 3);
    layout->addLayout(grids, 1);

    auto* bottom = new QHBoxLayout;
    m_chkLabels = new QCheckBox("Write barcode pictures and queue the copies for labels", this);
    m_chkLabels->setObjectName("chkLabels");
    m_chkLabels->setVisible(kind == moving::ImportKind::Copies);
    bottom->addWidget(m_chkLabels, 1);
    m_bbtCheck = new QPushButton("Check all rows", this);
    m_bbtCheck->setObjectName("bbtCheck");
    m_bbtCheck->setAutoDefault(false);
    connect(m_bbtCheck, &QPushButton::clicked, this, [this] { checkAllRows(); });
    m_bbtImport = new QPushButton("Import", this);
    m_bbtImport->setObjectName("bbtImport");
    m_bbtImport->setAutoDefault(false);
    connect(m_bbtImport, &QPushButton::clicked, this, [this] { importRows(); });
    auto* close = new QPushButton("Close", this);
    close->setObjectName("bbtClose");
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(m_bbtCheck);
    bottom->addWidget(m_bbtImport);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    m_lblCounts = new QLabel(this);
    m_lblCounts->setObjectName("lblCounts");
    layout->addWidget(m_lblCounts);
    // Both stay disabled until reread reads a file without error.
    m_bbtCheck->setEnabled(false);
    m_bbtImport->setEnabled(false);
}

void TfrmImport::openFile(const QString& path) {
    m_path = path;
    m_edtFile->setText(path);
    m_filling = true;
    // Back to "Found out", so a new file's encoding and delimiter are detected afresh rather than
    // taken from the last file.
    m_cmbEncoding->setCurrentIndex(0);
    m_cmbDelimiter->setCurrentIndex(0);
    m_filling = false;
    reread();
}

void TfrmImport::reread() {
    // With m_filling set, the index changes made in openFile do nothing, and without a file there
    // is nothing to read.
    if (m_filling || m_path.isEmpty()) return;
    moving::CsvOptions csv;
    // Index 0 leaves the option as nullopt, so readSheet detects it; for example, delimiter index
    // 2 ("semicolon") gives delimiters[1], ';'.
    if (m_cmbEncoding->currentIndex() == 1) csv.encoding = moving::Encoding::Utf8;
    if (m_cmbEncoding->currentIndex() == 2) csv.encoding = moving::Encoding::Windows1252;
    static const char delimiters[] = {',', ';', '\t', '|'};
    if (m_cmbDelimiter->currentIndex() > 0)
        csv.delimiter = delimiters[m_cmbDelimiter->currentIndex() - 1];
    m_preview = moving::readSheet(ui::ss(m_path), csv, kPreviewRows);
    m_lblCounts->clear();
    // The grids are emptied and both buttons disabled, so a file that failed to read cannot be
    // checked or imported with a stale mapping.
    if (!m_preview.error.empty()) {
        m_lblDetected->clear();
        m_grdMapping->setRowCount(0);
        m_grdPreview->setRowCount(0);
        m_bbtCheck->setEnabled(false);
        m_bbtImport->setEnabled(false);
        m_ctx.dialogs.error(this, ui::qs(m_preview.error + "\rNothing was imported."));
        return;
    }
    // The label shows what readSheet actually used, so an override is shown as well as a detected
    // value.
    m_lblDetected->setText(
        m_preview.isWorkbook ? QString("Spreadsheet: the first sheet is read")
                             : ui::qs("Read as " + moving::encodingName(m_preview.encoding) + ", " +
                                      moving::delimiterName(m_preview.delimiter) + "-separated"));
    const QString named = m_cmbMapping->currentText();
    // A named mapping is matched again against the new header; otherwise the mapping is derived
    // from the header. readSheet reports a file with no rows as an error, so front() here is the
    // header row.
    if (m_cmbMapping->currentIndex() > 0)
        applyNamedMapping(named);
    else {
        m_mapping = moving::mappingFromHeader(m_kind, m_preview.rows.front().cells);
        fillMappingGrid();
        refreshPreview();
    }
    m_bbtCheck->setEnabled(true);
    m_bbtImport->setEnabled(true);
}

// Rebuilds the whole grid from the header and m_mapping; m_filling keeps mappingEdited from
// reacting while the rows are replaced.
void TfrmImport::fillMappingGrid() {
    m_filling = true;
    const auto& header = m_preview.rows.front().cells;
    m_grdMapping->setRowCount(static_cast<int>(header.size()));
    for (std::size_t c = 0; c < header.size(); ++c) {
        auto* item = new QTableWidgetItem(ui::qs(header[c]));
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_grdMapping->setItem(static_cast<int>(c), 0, item);
        auto* box = new QComboBox(m_grdMapping);
        box->addItem("(not imported)", QString());
        for (const auto& f : moving::targetFields(m_kind))
            box->addItem(fieldCaption(f), QString(f.name));
        // A column beyond fieldOfColumn, or a field the box does not list, makes findData return
        // -1, which max turns into index 0, "(not imported)".
        const QString field =
            c < m_mapping.fieldOfColumn.size() ? ui::qs(m_mapping.fieldOfColumn[c]) : QString();
        box->setCurrentIndex(std::max(0, box->findData(field)));
        connect(box, &QComboBox::currentIndexChanged, this, [this] { mappingEdited(); });
        m_grdMapping->setCellWidget(static_cast<int>(c), 1, box);
    }
    m_grdMapping->resizeColumnToContents(0);
    m_filling = false;
}

// Rebuilds fieldOfColumn completely from the grid, so it has one entry per header column: a field
// name, or empty for "(not imported)".
void TfrmImport::mappingEdited() {
    if (m_filling) return;
    m_mapping.fieldOfColumn.assign(m_grdMapping->rowCount(), std::string());
    for (int r = 0; r < m_grdMapping->rowCount(); ++r) {
        auto* box = static_cast<QComboBox*>(m_grdMapping->cellWidget(r, 1));
        m_mapping.fieldOfColumn[r] = ui::ss(box->currentData().toString());
    }
    refreshPreview();
}

void TfrmImport::applyNamedMapping(const QString& name) {
    // No header is available before a file is read or after a read fails.
    if (m_preview.rows.empty()) return;
    if (name == kFromHeader) {
        m_mapping = moving::mappingFromHeader(m_kind, m_preview.rows.front().cells);
    } else if (auto named =
                   moving::loadMapping(m_ctx.env.databaseDirectory, m_kind, ui::ss(name))) {
        m_mapping = moving::applyMapping(*named, m_preview.rows.front().cells);
        m_edtMappingName->setText(name);
    }
    fillMappingGrid();
    refreshPreview();
}

void TfrmImport::saveMappingAs() {
    if (m_preview.rows.empty()) return;
    // The mapping is kept together with the current header, so applyMapping can match it to
    // another file's columns later.
    const auto named = moving::nameMapping(ui::ss(m_edtMappingName->text()), m_mapping,
                                           m_preview.rows.front().cells);
    // saveMapping returns an empty string on success and a message otherwise.
    const std::string problem = moving::saveMapping(m_ctx.env.databaseDirectory, m_kind, named);
    if (!problem.empty()) {
        m_ctx.dialogs.error(this, ui::qs(problem));
        return;
    }
    // A new name is added once; m_filling is set while selecting it, and since setCurrentText does
    // not emit textActivated, the current mapping is not reapplied.
    if (m_cmbMapping->findText(ui::qs(named.name)) < 0) m_cmbMapping->addItem(ui::qs(named.name));
    m_filling = true;
    m_cmbMapping->setCurrentText(ui::qs(named.name));
    m_filling = false;
    m_ctx.dialogs.information(this, ui::qs("The mapping \"" + named.name + "\" was kept."));
}

moving::ImportDatabases TfrmImport::databases() {
    m_ctx.data.ensureLibraryConnected();
    // The library database is always passed; the users and workstation databases are passed only
    // when open, and are null otherwise.
    moving::ImportDatabases db{&m_ctx.data.dbTOVIRAK, nullptr, nullptr};
    if (m_ctx.data.dbSETSRV.isOpen()) db.users = &m_ctx.data.dbSETSRV;
    if (m_ctx.data.dbSETCLT.isOpen()) db.workstation = &m_ctx.data.dbSETCLT;
    return db;
}

moving::ImportOptions TfrmImport::options(bool write) const {
    moving::ImportOptions o;
    o.write = write;
    o.now = m_ctx.clock.now();
    o.user = m_ctx.env.user.name;
    o.databaseDirectory = m_ctx.env.databaseDirectory;
    // Labels are queued only when writing copies with the box ticked; the box is hidden for
    // members.
    o.queueLabels = write && m_chkLabels->isChecked() && m_kind == moving::ImportKind::Copies;
    return o;
}

// A dry run (write off) over the preview rows: four fixed columns, then one per mapped field in
// targetFields order.
void TfrmImport::refreshPreview() {
    m_grdPreview->clear();
    m_grdPreview->setRowCount(0);
    if (m_preview.rows.empty()) return;
    std::vector<std::string> fields;
    for (const auto& f : moving::targetFields(m_kind))
        if (m_mapping.maps(f.name)) fields.push_back(f.name);
    QStringList headings = {"Line", "Outcome", "Codes / reason", "New list entries"};
    for (const auto& f : fields) headings << ui::qs(f);
    m_grdPreview->setColumnCount(headings.size());
    m_grdPreview->setHorizontalHeaderLabels(headings);
    moving::ImportReport report;
    const bool ran = ui::guarded(m_ctx, this, [&] {
        report = moving::runImport(databases(), m_kind, m_preview, m_mapping, options(false));
    });
    if (!ran) return;
    // If the run fails before any row has a result, only the failure message is shown, in the
    // counts label.
    if (!report.failure.empty() && report.results.empty()) {
        m_lblCounts->setText(ui::qs(report.failure));
        return;
    }
    m_grdPreview->setRowCount(static_cast<int>(report.results.size()));
    for (std::size_t r = 0; r < report.results.size(); ++r) {
        const auto& result = report.results[r];
        std::string what = result.reason;
        // A reason takes precedence over codes; codes are joined by spaces, so {"A", "B"} gives "A
        // B".
        if (what.empty()) {
            for (const auto& code : result.codes) what += (what.empty() ? "" : " ") + code;
        }
        std::string entries;
        for (const auto& e : result.newEntries) entries += (entries.empty() ? "" : "; ") + e;
        QStringList cells = {QString::number(result.line),
                             ui::qs(moving::outcomeName(result.outcome)), ui::qs(what),
                             ui::qs(entries)};
        for (const auto& f : fields) {
            QString value;
            // When a field name occurs more than once in values, the last text wins.
            for (const auto& [name, text] : result.values)
                if (name == f) value = ui::qs(text);
            cells << value;
        }
        for (int c = 0; c < cells.size(); ++c)
            m_grdPreview->setItem(static_cast<int>(r), c, new QTableWidgetItem(cells[c]));
    }
    m_grdPreview->resizeColumnsToContents();
    m_lblCounts->setText(
        QString("The first %1 rows are shown; \"Check all rows\" counts the whole file.")
            .arg(report.results.size()));
}

void TfrmImport::checkAllRows() {
    if (m_path.isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    moving::CsvOptions csv;
    // The whole file is read with the encoding and delimiter the preview found, even when the
    // combos say "Found out"; for a workbook both stay unset.
    if (!m_preview.isWorkbook) {
        csv.encoding = m_preview.encoding;
        csv.delimiter = m_preview.delimiter;
    }
    const auto sheet = moving::SheetRows::open(ui::ss(m_path), csv);
    moving::ImportReport report;
    // If opening fails, the && stops runImport from running; keepResults is off, so only the
    // counts are gathered.
    bool ran = sheet->error().empty() && ui::guarded(m_ctx, this, [&] {
                   auto o = options(false);
                   o.keepResults = false;
                   report = moving::runImport(databases(), m_kind, *sheet, m_mapping, o);
               });
    // The wait cursor is restored before any message box appears.
    QApplication::restoreOverrideCursor();
    if (!sheet->error().empty()) {
        m_ctx.dialogs.error(this, ui::qs(sheet->error()));
        return;
    }
    if (!ran) return;
    QString text = ui::qs(moving::countsText(m_kind, report.counts, false));
    if (!report.failure.empty()) text += ui::qs(report.failure);
    m_lblCounts->setText(text.trimmed());
}

void TfrmImport::importRows() {
    if (m_path.isEmpty()) return;
    // The user is asked first, and told where refused rows will be written.
    if (!m_ctx.dialogs.confirm(this, ui::qs("Import the good rows of " + ui::ss(m_path) +
                                            "?\rRows refused are written to " +
                                            moving::refusedRowsPath(ui::ss(m_path)) + ".")))
        return;
    moving::CsvOptions csv;
    if (!m_preview.isWorkbook) {
        csv.encoding = m_preview.encoding;
        csv.delimiter = m_preview.delimiter;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto sheet = moving::SheetRows::open(ui::ss(m_path), csv);
    moving::ImportReport report;
    std::string refusedFile;
    // The same reading as checkAllRows, but with writing on; refused rows are then written next to
    // the file, and refusedFile holds that path, or empty.
    bool ran = sheet->error().empty() && ui::guarded(m_ctx, this, [&] {
                   auto o = options(true);
                   o.keepResults = false;
                   report = moving::runImport(databases(), m_kind, *sheet, m_mapping, o);
                   refusedFile = moving::writeRefusedRows(ui::ss(m_path), sheet->header(), report);
               });
    QApplication::restoreOverrideCursor();
    if (!sheet->error().empty()) {
        m_ctx.dialogs.error(this, ui::qs(sheet->error() + "\rNothing was imported."));
        return;
    }
    if (!ran) return;
    // The text is built with "\r" line breaks for the message boxes and converted to "\n" for the
    // label.
    std::string text =
        core::replaceAll(moving::countsText(m_kind, report.counts, true), "\n", "\r");
    if (!refusedFile.empty()) text += "Refused rows were written to " + refusedFile + "\r";
    for (const auto& w : report.warnings) text += w + "\r";
    m_lblCounts->setText(ui::qs(core::replaceAll(text, "\r", "\n")).trimmed());
    // If a failure was reported, it is shown as an error together with the counts; otherwise the
    // counts are shown as information.
    if (!report.failure.empty())
        m_ctx.dialogs.error(this, ui::qs(report.failure + "\r" + text));
    else
        m_ctx.dialogs.information(this, ui::qs(text));
    // Runs the dry preview again, so the grid reflects the database after the import.
    refreshPreview();
}
