/*
 * Shows a BandedReport page by page. Each page is drawn into an image at the screen's resolution
 * times the zoom and shown in a scroll area. After the first page is drawn, a zero-interval timer
 * calls layOutMore, which asks the report to find page starts 200 pages at a time until it reports
 * that it is done, so the window answers input while the page count grows. Printing, the PDF,
 * spreadsheet and HTML exports and page setup call the report's own drawing and writing methods.
 * Every engine call goes through guardedAction, which shows a thrown std::exception in the error
 * box.
 */
#include "printing/uReportPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "core/error.h"
#include "printing/report_table_export.h"
#include "ui/dialogs.h"

namespace {

// The screen's millimetre at 100 %: 96 pixels to the inch.
constexpr double kScreenDpi = 96.0;
// Pages whose start is found per step of the background lay-out.
constexpr int kLayoutStep = 200;

// Runs an action of the window; an engine failure is shown in the error box.
bool guardedAction(QWidget* parent, ui::Dialogs& dialogs, const std::function<void()>& action) {
    // Only std::exception is caught; any other throw leaves the function. The result is true only
    // when the action ran to its end.
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        dialogs.error(parent, QString::fromStdString(e.what()));
    }
    return false;
}

// The papers the page setup offers, portrait sizes in millimetres.
struct Paper {
    const char* name;
    double widthMm;
    double heightMm;
};
// Each width is the short side and each height the long side; landscape swaps them in
// PageSetupDialog::page.
constexpr Paper kPapers[] = {{"A4", 210, 297},        {"A5", 148, 210},
                             {"A3", 297, 420},        {"F4 (Folio)", 210, 330},
                             {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}};

// Half a millimetre of tolerance, so a page stored as 216 x 279 mm still matches Letter's 215.9 x
// 279.4.
bool same(double a, double b) { return std::abs(a - b) < 0.5; }

// Paper, orientation and margin; OK gives the page they make.
class PageSetupDialog : public QDialog {
public:
    // The paper matching the current page in either orientation is preselected: a 297 x 210 page
    // is landscape, its short side 210 and long side 297, so A4 is chosen. With no match the combo
    // stays on its first item.
    PageSetupDialog(const printing::PageGeometry& now, QWidget* parent) : QDialog(parent) {
        setObjectName("frmPageSetup");
        setWindowTitle("Page setup");
        auto* form = new QFormLayout(this);
        m_paper = new QComboBox(this);
        m_paper->setObjectName("cbPaper");
        for (const Paper& p : kPapers) m_paper->addItem(p.name);
        // A square page counts as portrait.
        const bool landscape = now.widthMm > now.heightMm;
        const double shortSide = landscape ? now.heightMm : now.widthMm;
        const double longSide = landscape ? now.widthMm : now.heightMm;
        for (int i = 0; i < static_cast<int>(std::size(kPapers)); ++i)
            if (same(kPapers[i].widthMm, shortSide) && same(kPapers[i].heightMm, longSide))
                m_paper->setCurrentIndex(i);
        form->addRow("Paper", m_paper);
        auto* orientation = new QHBoxLayout;
        m_portrait = new QRadioButton("Portrait", this);
        m_portrait->setObjectName("rbPortrait");
        m_landscape = new QRadioButton("Landscape", this);
        m_landscape->setObjectName("rbLandscape");
        (landscape ? m_landscape : m_portrait)->setChecked(true);
        orientation->addWidget(m_portrait);
        orientation->addWidget(m_landscape);
        form->addRow("Orientation", orientation);
        m_margin = new QDoubleSpinBox(this);
        m_margin->setObjectName("spnMargin");
        // The margin runs from 0 to 50 mm, in steps of one decimal.
        m_margin->setRange(0, 50);
        m_margin->setDecimals(1);
        m_margin->setSuffix(" mm");
        m_margin->setValue(now.marginMm);
        m_margin->setToolTip("The same margin on every side of the page");
        form->addRow("Margins", m_margin);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        form->addRow(buttons);
    }

    printing::PageGeometry page() const {
        // std::max keeps a -1 index (no item chosen) from reading before the table. A5 in
        // landscape gives 210 x 148 mm.
        const Paper& p = kPapers[std::max(0, m_paper->currentIndex())];
        printing::PageGeometry g;
        g.widthMm = m_landscape->isChecked() ? p.heightMm : p.widthMm;
        g.heightMm = m_landscape->isChecked() ? p.widthMm : p.heightMm;
        g.marginMm = m_margin->value();
        return g;
    }

private:
    QComboBox* m_paper = nullptr;
    QRadioButton* m_portrait = nullptr;
    QRadioButton* m_landscape = nullptr;
    QDoubleSpinBox* m_margin = nullptr;
};

}  // namespace

TfrmReportPreview::TfrmReportPreview(printing::BandedReport& report, ui::Dialogs& dialogs,
                                     QWidget* parent)
    : QDialog(parent), m_report(report), m_dialogs(dialogs) {
    setObjectName("frmPreview");
    setWindowTitle(QString::fromStdString("Preview - " + report.title()));
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    // Every button gets its own name and handler. With autoDefault off, Enter in the find box
    // never presses Print or another focused button.
    auto button = [&](const char* name, const QString& caption, auto action) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        bar->addWidget(b);
        return b;
    };
    button("btnPrint", "Print...", [this] {
        guardedAction(this, m_dialogs, [this] {
            // A print action set from outside replaces printReport. Either way a throw is shown in
            // the error box.
            if (m_printAction)
                m_printAction();
            else
                printReport();
        });
    });
    button("btnExportPdf", "Export PDF...", [this] {
        // The PDF path is passed on as chosen, with no extension added.
        QString path =
            QFileDialog::getSaveFileName(this, "Export to PDF", QString(), "PDF files (*.pdf)");
        if (!path.isEmpty()) exportPdf(path);
    });
    button("btnExportXlsx", "Export Excel...", [this] {
        QString path = QFileDialog::getSaveFileName(this, "Export to a spreadsheet", QString(),
                                                    "Excel workbooks (*.xlsx)");
        if (path.isEmpty()) return;
        // ".xlsx" is added when missing, so "sales" becomes "sales.xlsx".
        if (!path.endsWith(".xlsx", Qt::CaseInsensitive)) path += ".xlsx";
        exportSpreadsheet(path);
    });
    button("btnExportHtml", "Export HTML...", [this] {
        QString path = QFileDialog::getSaveFileName(this, "Export to an HTML page", QString(),
                                                    "HTML pages (*.htm *.html)");
        if (path.isEmpty()) return;
        // ".htm" is added unless the name already ends in .htm or .html.
        if (!path.endsWith(".htm", Qt::CaseInsensitive) && !path.endsWith(".html", Qt::CaseInsensitive))
            path += ".htm";
        exportHtml(path);
    });
    // A desk slip keeps the page of its printer.
    auto* setup = button("btnPageSetup", "Page setup...", [this] { pageSetup(); });
    // Page setup is hidden for a SlipLayout report.
    setup->setVisible(!std::holds_alternative<printing::SlipLayout>(report.layout()));
    // The page's tools on a second row, so the window stays as narrow as the page.
    bar->addStretch();
    layout->addLayout(bar);
    bar = new QHBoxLayout;
    button("btnFirst", "|<", [this] { showPage(1); });
    button("btnPrior", "<", [this] { showPage(m_page - 1); });
    m_lblPage = new QLabel(this);
    m_lblPage->setObjectName("lblPage");
    bar->addWidget(m_lblPage);
    button("btnNext", ">", [this] { showPage(m_page + 1); });
    button("btnLast", ">|", [this] { showPage(m_report.pageCount()); });
    bar->addSpacing(12);
    m_cbZoom = new QComboBox(this);
    m_cbZoom->setObjectName("cbZoom");
    // Each item's data is the zoom as a fraction; index 2 is 100 %.
    for (int percent : {50, 75, 100, 125, 150, 200})
        m_cbZoom->addItem(QString("%1 %").arg(percent), percent / 100.0);
    m_cbZoom->setCurrentIndex(2);
    // activated fires only on the user's choice, not when the index is set in code.
    connect(m_cbZoom, &QComboBox::activated, this,
            [this](int i) { setZoom(m_cbZoom->itemData(i).toDouble()); });
    bar->addWidget(m_cbZoom);
    bar->addSpacing(12);
    m_edtFind = new QLineEdit(this);
    m_edtFind->setObjectName("edtFind");
    m_edtFind->setPlaceholderText("Find");
    m_edtFind->setMinimumWidth(160);
    connect(m_edtFind, &QLineEdit::returnPressed, this, [this] { findNext(); });
    bar->addWidget(m_edtFind);
    button("btnFind", "Find next", [this] { findNext(); });
    bar->addStretch();
    button("btnClose", "Close", [this] { accept(); });
    layout->addLayout(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_pageView = new QLabel;
    m_pageView->setObjectName("pageView");
    m_scroll->setWidget(m_pageView);
    layout->addWidget(m_scroll, 1);
    m_lblStatus = new QLabel(this);
    m_lblStatus->setObjectName("lblStatus");
    layout->addWidget(m_lblStatus);

    // At 100 %, not maximised: wide enough for the page, as tall as the screen allows.
    const double pageWidth = report.geometry().widthMm / 25.4 * kScreenDpi;
    int height = 800;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        height = screen->availableGeometry().height() * 9 / 10;
    resize(static_cast<int>(pageWidth) + 80, height);

    // The first page is drawn before the lay-out starts. With an interval of 0 the timer calls
    // layOutMore each time the event loop is free.
    render();
    m_layout = new QTimer(this);
    m_layout->setInterval(0);
    connect(m_layout, &QTimer::timeout, this, [this] { layOutMore(); });
    m_layout->start();
}

QString TfrmReportPreview::pageText() const {
    // The total is the report's page count at the moment, so it can grow while the lay-out runs.
    return QString("Page %1 of %2").arg(m_page).arg(m_report.pageCount());
}

void TfrmReportPreview::showPage(int page) {
    // The page is kept within 1 to the page count. The same page draws nothing and keeps the
    // scroll position; another page is drawn and scrolled to its top.
    page = std::clamp(page, 1, m_report.pageCount());
    if (page == m_page) return;
    m_page = page;
    render();
    m_scroll->verticalScrollBar()->setValue(0);
}

void TfrmReportPreview::setZoom(double zoom) {
    // The zoom is kept between 25 % and 400 %.
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    render();
}

void TfrmReportPreview::render() {
    const auto& g = m_report.geometry();
    const double dpi = kScreenDpi * m_zoom;
    // The image's size is the page in millimetres at dpi = 96 * zoom: A4 at 150 % is 144 dpi,
    // about 1190 x 1683 pixels.
    QImage image(static_cast<int>(g.widthMm / 25.4 * dpi),
                 static_cast<int>(g.heightMm / 25.4 * dpi), QImage::Format_RGB32);
    // Setting the dots per metre lets a painter on the image measure by the same dpi as the
    // image's size.
    image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
    image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
    image.fill(Qt::white);
    // When drawing throws, the white page is still shown and the page label still updated.
    guardedAction(this, m_dialogs, [&] {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        m_report.drawPage(painter, m_page);
    });
    m_pageView->setPixmap(QPixmap::fromImage(image));
    m_pageView->resize(image.size());
    m_lblPage->setText(pageText());
}

void TfrmReportPreview::layOutMore() {
    bool done = true;
    guardedAction(this, m_dialogs,
                  [&] { done = m_report.layOutUpTo(m_report.pagesLaidOut() + kLayoutStep); });
    if (done) {
        m_layout->stop();
        const auto rows = m_report.rowCount();
        const auto pages = m_report.pageCount();
        // The status is pluralised, e.g. "1 row, 3 pages".
        m_lblStatus->setText(QString("%1 %2, %3 %4")
                                 .arg(rows)
                                 .arg(rows == 1 ? "row" : "rows")
                                 .arg(pages)
                                 .arg(pages == 1 ? "page" : "pages"));
    } else {
        m_lblStatus->setText(QString("Laying out: page %1 of %2")
                                 .arg(m_report.pagesLaidOut())
                                 .arg(m_report.pageCount()));
    }
}

void TfrmReportPreview::findNext() {
    const std::string text = m_edtFind->text().trimmed().toStdString();
    // The highlight is set before the search, so the drawn page marks the text even when it is not
    // found.
    m_report.setHighlight(text);
    std::optional<int> found;
    guardedAction(this, m_dialogs, [&] {
        // The search starts at the page after the current one, then wraps to page 1: from page 5
        // it starts at 6, then at 1.
        found = m_report.findText(text, m_page + 1);
        if (!found) found = m_report.findText(text, 1);
    });
    if (!found) {
        render();
        m_dialogs.information(this,
                              QString("\"%1\" was not found.").arg(m_edtFind->text().trimmed()));
        return;
    }
    // m_page is set directly, not through showPage, so the scroll position is kept.
    m_page = *found;
    render();
}

bool TfrmReportPreview::exportWith(const QString& path,
                                   const std::function<void(const std::string&)>& write) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor covers only the writing. The saved message appears only on success; a
    // failure shows guardedAction's error box.
    bool ok = guardedAction(this, m_dialogs, [&] { write(path.toStdString()); });
    QApplication::restoreOverrideCursor();
    if (ok) m_dialogs.information(this, QString("The report was saved to \"%1\".").arg(path));
    return ok;
}

bool TfrmReportPreview::exportPdf(const QString& path) {
    return exportWith(path, [this](const std::string& p) { m_report.writePdf(p); });
}

bool TfrmReportPreview::exportSpreadsheet(const QString& path) {
    return exportWith(path,
                      [this](const std::string& p) { printing::writeReportSpreadsheet(m_report, p); });
}

bool TfrmReportPreview::exportHtml(const QString& path) {
    return exportWith(path,
                      [this](const std::string& p) { printing::writeReportHtmlTable(m_report, p); });
}

bool TfrmReportPreview::applyPage(const printing::PageGeometry& page) {
    // A page refused by setPage leaves the report and the view unchanged.
    if (!m_report.setPage(page)) {
        m_dialogs.information(this, "This page is too small for the report: choose a larger paper or smaller margins.");
        return false;
    }
    m_page = 1;
    render();
    m_scroll->verticalScrollBar()->setValue(0);
    // A wider page widens the window as far as the screen allows.
    const int wanted = m_pageView->width() + 80;
    // The window only ever widens here, never shrinks, and never beyond the screen's free width.
    if (wanted > width()) {
        int most = wanted;
        if (QScreen* screen = this->screen()) most = screen->availableGeometry().width();
        resize(std::min(wanted, most), height());
    }
    // Where pages start is worked out again for the new page.
    m_layout->start();
    return true;
}

void TfrmReportPreview::pageSetup() {
    PageSetupDialog dialog(m_report.geometry(), this);
    // A cancelled dialog changes nothing.
    if (dialog.exec() == QDialog::Accepted) applyPage(dialog.page());
}

void TfrmReportPreview::printReport() {
    QPrinter printer(QPrinter::HighResolution);
    // With full page on, the printer's origin is the paper's corner, so the report's own margin is
    // the only margin.
    printer.setFullPage(true);
    const auto& g = m_report.geometry();
    // A landscape page goes to the printer as its paper turned.
    const bool landscape = g.widthMm > g.heightMm;
    printer.setPageLayout(QPageLayout(
        QPageSize(landscape ? QSizeF(g.heightMm, g.widthMm) : QSizeF(g.widthMm, g.heightMm),
                  QPageSize::Millimeter),
        landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setDocName(QString::fromStdString(m_report.title()));
    printer.setFromTo(1, m_report.pageCount());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor even when drawAll throws. The throw then reaches the Print
    // button's guardedAction.
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Only a page range the user chose limits the pages; any other choice draws every page.
    if (printer.printRange() == QPrinter::PageRange)
        m_report.drawAll(printer, printer.fromPage(), printer.toPage());
    else
        m_report.drawAll(printer);
}
