#include "printing/uReportPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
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
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "core/error.h"
#include "ui/dialogs.h"

namespace {

// The screen's millimetre at 100 %: 96 pixels to the inch.
constexpr double kScreenDpi = 96.0;
// Pages whose start is found per step of the background lay-out.
constexpr int kLayoutStep = 200;

// Runs an action of the window; an engine failure is shown in the error box.
bool guardedAction(QWidget* parent, ui::Dialogs& dialogs, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        dialogs.error(parent, QString::fromStdString(e.what()));
    }
    return false;
}

}  // namespace

TfrmReportPreview::TfrmReportPreview(printing::BandedReport& report, ui::Dialogs& dialogs,
                                     QWidget* parent)
    : QDialog(parent), m_report(report), m_dialogs(dialogs) {
    setObjectName("frmPreview");
    setWindowTitle(QString::fromStdString("Preview - " + report.title()));
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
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
            if (m_printAction)
                m_printAction();
            else
                printReport();
        });
    });
    button("btnExportPdf", "Export PDF...", [this] {
        QString path =
            QFileDialog::getSaveFileName(this, "Export to PDF", QString(), "PDF files (*.pdf)");
        if (!path.isEmpty()) exportPdf(path);
    });
    bar->addSpacing(12);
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
    for (int percent : {50, 75, 100, 125, 150, 200})
        m_cbZoom->addItem(QString("%1 %").arg(percent), percent / 100.0);
    m_cbZoom->setCurrentIndex(2);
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

    render();
    m_layout = new QTimer(this);
    m_layout->setInterval(0);
    connect(m_layout, &QTimer::timeout, this, [this] { layOutMore(); });
    m_layout->start();
}

QString TfrmReportPreview::pageText() const {
    return QString("Page %1 of %2").arg(m_page).arg(m_report.pageCount());
}

void TfrmReportPreview::showPage(int page) {
    page = std::clamp(page, 1, m_report.pageCount());
    if (page == m_page) return;
    m_page = page;
    render();
    m_scroll->verticalScrollBar()->setValue(0);
}

void TfrmReportPreview::setZoom(double zoom) {
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    render();
}

void TfrmReportPreview::render() {
    const auto& g = m_report.geometry();
    const double dpi = kScreenDpi * m_zoom;
    QImage image(static_cast<int>(g.widthMm / 25.4 * dpi),
                 static_cast<int>(g.heightMm / 25.4 * dpi), QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
    image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
    image.fill(Qt::white);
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
    m_report.setHighlight(text);
    std::optional<int> found;
    guardedAction(this, m_dialogs, [&] {
        found = m_report.findText(text, m_page + 1);
        if (!found) found = m_report.findText(text, 1);
    });
    if (!found) {
        render();
        m_dialogs.information(this,
                              QString("\"%1\" was not found.").arg(m_edtFind->text().trimmed()));
        return;
    }
    m_page = *found;
    render();
}

bool TfrmReportPreview::exportPdf(const QString& path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = guardedAction(this, m_dialogs, [&] { m_report.writePdf(path.toStdString()); });
    QApplication::restoreOverrideCursor();
    if (ok) m_dialogs.information(this, QString("The report was saved to \"%1\".").arg(path));
    return ok;
}

void TfrmReportPreview::printReport() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    const auto& g = m_report.geometry();
    printer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(g.widthMm, g.heightMm), QPageSize::Millimeter),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setDocName(QString::fromStdString(m_report.title()));
    printer.setFromTo(1, m_report.pageCount());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    if (printer.printRange() == QPrinter::PageRange)
        m_report.drawAll(printer, printer.fromPage(), printer.toPage());
    else
        m_report.drawAll(printer);
}
