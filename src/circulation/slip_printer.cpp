/*
 * Prints the desk's slips for a borrow SAVE or a return POST. SystemSlipPrinter::print sizes a
 * QPrinter to the slip's own page, takes the named printer or asks through the system dialog, and
 * draws every page, reporting cancellation, an unavailable printer or a drawing failure in its
 * result instead of throwing. A PendingSlip is made just before the batch, when beforeSave or
 * beforePost copies the staged rows. After the batch, issue reads the workstation's slip settings,
 * builds the slip from what the batch wrote, and prints it directly or through the report preview.
 * PendingSlip::print stores the printer the dialog gave when none was remembered.
 */
#include "circulation/slip_printer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <exception>
#include <memory>

#include "circulation/borrowing.h"
#include "circulation/receipts.h"
#include "printing/report_renderer.h"
#include "printing/uReportPreview.h"
#include "ui/context.h"

namespace ui {

SlipPrintResult SystemSlipPrinter::print(QWidget* parent, const printing::SlipContent&,
                                         printing::BandedReport& pages,
                                         const std::string& printerName) {
    SlipPrintResult r;
    QPrinter printer(QPrinter::HighResolution);
    // Full-page mode with the zero margins below puts the slip's drawing origin at the paper's
    // corner.
    printer.setFullPage(true);
    printer.setDocName(QString::fromStdString(pages.title()));
    // The slip's own page size: the roll's page is as long as the slip. Set
    // again after choosing a printer by name, which may bring its default paper.
    const printing::PageGeometry& g = pages.geometry();
    const QPageLayout page(QPageSize(QSizeF(g.widthMm, g.heightMm), QPageSize::Millimeter),
                           QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    printer.setPageLayout(page);
    if (printerName.empty()) {
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted) {
            r.cancelled = true;
            return r;
        }
    } else {
        printer.setPrinterName(QString::fromStdString(printerName));
        // Both must hold: the printer is usable and it carries exactly the asked name; otherwise
        // nothing is drawn and the error names the printer asked for.
        if (!printer.isValid() || printer.printerName() != QString::fromStdString(printerName)) {
            r.error = "the printer \"" + printerName + "\" is not available";
            return r;
        }
        printer.setPageLayout(page);
    }
    // The name actually used, which PendingSlip::print stores when the settings named no printer.
    r.printerName = printer.printerName().toStdString();
    try {
        // A drawing failure becomes an error result, so callers handle every failure the same way.
        pages.drawAll(printer);
    } catch (const std::exception& e) {
        r.error = "the printer \"" + r.printerName + "\" did not take the slip (" + e.what() + ")";
        return r;
    }
    r.printed = true;
    return r;
}

SlipPrinter& slipPrinterOf(AppContext& ctx) {
    static SystemSlipPrinter system;
    // Tests put a scripted printer in ctx.slipPrinter; without one, the function-local
    // SystemSlipPrinter is built on the first call and shared by every later call.
    return ctx.slipPrinter ? *ctx.slipPrinter : system;
}

// Shown after the batch has already been written, so it says the loans or returns stand. For
// example, Loan with reason "x" gives "The slip could not be printed: x\rThe loans are saved."
std::string slipFailureMessage(printing::SlipKind kind, const std::string& reason) {
    return "The slip could not be printed: " + reason +
           (kind == printing::SlipKind::Loan ? "\rThe loans are saved."
                                             : "\rThe returns are posted.");
}

// The staged rows are copied before the SAVE runs. m_taken stays false when they cannot be read,
// and issue then prints nothing.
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

PendingSlip PendingSlip::beforePost(AppContext& ctx) {
    PendingSlip slip(ctx, printing::SlipKind::Return);
    try {
        // Copied before the POST, which deletes its staged rows. A failed read leaves m_taken
        // false, so issue prints nothing and the POST goes ahead.
        slip.m_staged = circulation::returnsAboutToPost(ctx.data);
        slip.m_taken = true;
    } catch (const std::exception&) {
    }
    return slip;
}

bool PendingSlip::print(QWidget* parent, const printing::SlipContent& slip,
                        printing::BandedReport& pages, circulation::SlipSettings& settings) {
    SlipPrintResult r;
    try {
        // An exception from any printer, scripted or system, is turned into an error result and
        // shown below with the slip-failure text.
        r = slipPrinterOf(m_ctx).print(parent, slip, pages, settings.printerName);
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    // A closed dialog is not a failure: no message is shown.
    if (r.cancelled) return false;
    if (!r.printed) {
        m_ctx.dialogs.error(parent, QString::fromStdString(slipFailureMessage(m_kind, r.error)));
        return false;
    }
    // The printer is remembered only when the settings had none, which means the dialog chose it.
    // The in-memory settings are updated first, so a second Print from the same preview goes
    // straight to that printer even if storing it fails.
    if (settings.printerName.empty() && !r.printerName.empty()) {
        settings.printerName = r.printerName;
        try {
            circulation::rememberSlipPrinter(m_ctx.data, r.printerName);
        } catch (const std::exception&) {
            // The dialog asks again next time.
        }
    }
    return true;
}

void PendingSlip::issue(QWidget* parent, const circulation::Member& member) {
    // No slip when the staged rows could not be read or nothing was staged.
    if (!m_taken || m_staged.empty()) return;
    circulation::SlipSettings settings;
    std::optional<printing::SlipContent> slip;
    std::unique_ptr<printing::BandedReport> pages;
    try {
        settings = circulation::readSlipSettings(m_ctx.data);
        // With slips off, nothing is built and nothing is shown.
        if (settings.off) return;
        const circulation::SlipHeader header{settings.libraryName, m_ctx.clock.now(), member.name,
                                             member.code, m_ctx.env.user.name};
        slip = m_kind == printing::SlipKind::Loan
                   ? circulation::loanSlipAfterSave(m_ctx.data, header, m_staged)
                   : circulation::returnSlipAfterPost(m_ctx.data, header, m_staged);
        // An empty slip means the batch wrote nothing to print; that case returns below without a
        // message.
        if (slip) pages = printing::slipReport(*slip, settings.paper);
    } catch (const std::exception& e) {
        // Building the slip failed after the batch had already been written, so the message also
        // says the batch stands.
        m_ctx.dialogs.error(parent, QString::fromStdString(slipFailureMessage(m_kind, e.what())));
        return;
    }
    if (!slip) return;
    if (settings.preview) {
        // The reports' preview; its Print goes to the slip printer, and a
        // printed slip closes it.
        TfrmReportPreview preview(*pages, m_ctx.dialogs, parent);
        // The lambda captures `settings` by reference, so a printer remembered by one Print is
        // used by the next Print in the same preview.
        preview.setPrintAction([&] {
            if (print(&preview, *slip, *pages, settings)) preview.accept();
        });
        preview.exec();
        return;
    }
    // The result is not needed here: print has already shown any failure.
    print(parent, *slip, *pages, settings);
}

}  // namespace ui
