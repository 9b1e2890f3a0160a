/*
 * Prints and previews the desk's slips through QPrinter, and ties a slip to a loan SAVE or a
 * return POST. PendingSlip::beforeSave or beforePost takes the staged loan records before the
 * batch runs; issue, called after it, reads the slip settings, builds the slip from what the batch
 * wrote, and then previews or prints it, reporting failures through the context's dialogs.
 * slipPrinterOf chooses the context's printer or one shared SystemSlipPrinter, and the preview's
 * Print button goes through the same print method as direct printing.
 */
#include "ui/slip_printer.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "circulation/borrowing.h"
#include "circulation/receipts.h"
#include "printing/slip_renderer.h"
#include "ui/context.h"

namespace ui {

namespace {

// The slip's pages one under the other, at screen resolution.
QImage slipImage(const printing::SlipContent& slip, const printing::SlipLayout& layout) {
    const auto pages = printing::slipPages(slip, layout);
    const QPageLayout pageLayout = printing::slipPageLayout(slip, layout);
    const QSizeF mm = pageLayout.fullRect(QPageLayout::Millimeter).size();
    // Sizes come from the page's millimetres at 110 dpi, truncated: a page 80 mm wide gives 80 /
    // 25.4 * 110 = 346.46, so 346 pixels.
    constexpr double dpi = 110;
    const int w = static_cast<int>(mm.width() / 25.4 * dpi);
    const int h = static_cast<int>(mm.height() / 25.4 * dpi);
    const int gap = 8;
    // Each page takes h + gap rows, so an 8-pixel dark gray band follows every page, the last
    // included; two pages of h = 400 make an image 816 rows high.
    QImage image(w, static_cast<int>(pages.size()) * (h + gap), QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    // Gives the image the same 110 dpi the pixel sizes were computed with: 110 / 0.0254 = 4330
    // dots per metre.
    image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
    image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
    QPainter p(&image);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // save/restore undoes the translation, so each page is offset from the top by i * (h +
        // gap) and not by a running sum.
        p.save();
        p.translate(0, static_cast<double>(i) * (h + gap));
        p.fillRect(QRect(0, 0, w, h), Qt::white);
        printing::drawSlipPage(p, layout, pages[i], mm.height());
        p.restore();
    }
    return image;
}

}  // namespace

SlipPrintResult SystemSlipPrinter::print(QWidget* parent, const printing::SlipContent& slip,
                                         const printing::SlipLayout& layout,
                                         const std::string& printerName) {
    SlipPrintResult r;
    // With no name the print dialog fills in this printer; a cancelled dialog is reported as
    // cancelled, with no error.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(printing::slipTitle(slip.kind)));
    printer.setPageLayout(printing::slipPageLayout(slip, layout));
    if (printerName.empty()) {
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted) {
            r.cancelled = true;
            return r;
        }
    } else {
        printer.setPrinterName(QString::fromStdString(printerName));
        // The name read back must equal the one asked for; otherwise the printer is reported as
        // not available and nothing is printed.
        if (!printer.isValid() || printer.printerName() != QString::fromStdString(printerName)) {
            r.error = "the printer \"" + printerName + "\" is not available";
            return r;
        }
    }
    // Taken after the dialog, so it names the printer actually chosen; issue stores it and the
    // failure message below uses it.
    r.printerName = printer.printerName().toStdString();
    if (!printing::drawSlip(printer, slip, layout)) {
        r.error = "the printer \"" + r.printerName + "\" did not take the slip";
        return r;
    }
    r.printed = true;
    return r;
}

void SystemSlipPrinter::preview(QWidget* parent, const printing::SlipContent& slip,
                                const printing::SlipLayout& layout,
                                const std::string& printerName) {
    QDialog dialog(parent);
    dialog.setObjectName("frmSlipPreview");
    dialog.setWindowTitle(QString::fromStdString(printing::slipTitle(slip.kind)));
    auto* layoutBox = new QVBoxLayout(&dialog);
    auto* scroll = new QScrollArea(&dialog);
    auto* page = new QLabel(scroll);
    // The whole slip as one image in a scroll area, so pages of any count scroll.
    page->setPixmap(QPixmap::fromImage(slipImage(slip, layout)));
    scroll->setWidget(page);
    scroll->setAlignment(Qt::AlignHCenter);
    layoutBox->addWidget(scroll);
    auto* buttons = new QHBoxLayout;
    auto* status = new QLabel(&dialog);
    status->setObjectName("lblStatus");
    auto* print = new QPushButton("Print", &dialog);
    print->setObjectName("btnPrint");
    auto* close = new QPushButton("Close", &dialog);
    close->setObjectName("btnClose");
    buttons->addWidget(status, 1);
    buttons->addWidget(print);
    buttons->addWidget(close);
    layoutBox->addLayout(buttons);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Captures by reference, which holds because exec blocks until the dialog closes. this-> is
    // needed because the local button named print hides the method. Success closes the preview; a
    // cancelled dialog leaves it open silently; an error shows in the status label.
    QObject::connect(print, &QPushButton::clicked, &dialog, [&] {
        const SlipPrintResult r = this->print(&dialog, slip, layout, printerName);
        if (r.printed)
            dialog.accept();
        else if (!r.cancelled)
            status->setText(QString::fromStdString("Not printed: " + r.error));
    });
    // As wide as the page image plus 60 pixels, and 600 high.
    dialog.resize(page->sizeHint().width() + 60, 600);
    dialog.exec();
}

SlipPrinter& slipPrinterOf(AppContext& ctx) {
    // Made on first use and kept to the end of the process; it is used only when the context names
    // no printer.
    static SystemSlipPrinter system;
    return ctx.slipPrinter ? *ctx.slipPrinter : system;
}

// Either ending tells the user the data is already written, since the slip comes after the batch.
std::string slipFailureMessage(printing::SlipKind kind, const std::string& reason) {
    return "The slip could not be printed: " + reason +
           (kind == printing::SlipKind::Loan ? "\rThe loans are saved."
                                             : "\rThe returns are posted.");
}

// m_taken stays false when loansAboutToSave throws, and issue then does nothing.
PendingSlip PendingSlip::beforeSave(AppContext& ctx) {
    PendingSlip slip(ctx, printing::SlipKind::Loan);
    try {
        slip.m_staged = circulation::loansAboutToSave(ctx.data);
        slip.m_taken = true;
    } catch (const std::exception&) {
        // No slip then; the SAVE itself reports what is wrong with the tables.
    }
    return slip;
}

// The same for a return POST: a failure to read the staged rows leaves no slip.
PendingSlip PendingSlip::beforePost(AppContext& ctx) {
    PendingSlip slip(ctx, printing::SlipKind::Return);
    try {
        slip.m_staged = circulation::returnsAboutToPost(ctx.data);
        slip.m_taken = true;
    } catch (const std::exception&) {
    }
    return slip;
}

void PendingSlip::issue(QWidget* parent, const circulation::Member& member) {
    // No slip when the rows were not taken or there were none to write.
    if (!m_taken || m_staged.empty()) return;
    circulation::SlipSettings settings;
    std::optional<printing::SlipContent> slip;
    try {
        settings = circulation::readSlipSettings(m_ctx.data);
        // Slips switched off: return without a message.
        if (settings.off) return;
        const circulation::SlipHeader header{settings.libraryName, m_ctx.clock.now(), member.name,
                                             member.code, m_ctx.env.user.name};
        slip = m_kind == printing::SlipKind::Loan
                   ? circulation::loanSlipAfterSave(m_ctx.data, header, m_staged)
                   : circulation::returnSlipAfterPost(m_ctx.data, header, m_staged);
    } catch (const std::exception& e) {
        // Any failure reading the settings or building the slip becomes one error message; nothing
        // is printed.
        m_ctx.dialogs.error(parent, QString::fromStdString(slipFailureMessage(m_kind, e.what())));
        return;
    }
    // An empty result means nothing to print and no message.
    if (!slip) return;
    const printing::SlipLayout layout = printing::slipLayout(m_kind, settings.paper);
    SlipPrinter& printer = slipPrinterOf(m_ctx);
    // With preview on, the preview is shown instead of printing, and its printer is not
    // remembered.
    if (settings.preview) {
        printer.preview(parent, *slip, layout, settings.printerName);
        return;
    }
    SlipPrintResult r;
    try {
        // Caught here so issue never throws; the exception's text becomes the failure reason.
        r = printer.print(parent, *slip, layout, settings.printerName);
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    if (r.cancelled) return;
    if (!r.printed) {
        m_ctx.dialogs.error(parent, QString::fromStdString(slipFailureMessage(m_kind, r.error)));
        return;
    }
    // Only a printer picked in the dialog is stored, so the dialog is not shown again; a failure
    // to store is ignored.
    if (settings.printerName.empty() && !r.printerName.empty()) {
        try {
            circulation::rememberSlipPrinter(m_ctx.data, r.printerName);
        } catch (const std::exception&) {
            // The dialog asks again next time.
        }
    }
}

}  // namespace ui
