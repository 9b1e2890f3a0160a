#pragma once
// The SlipPrinter seam: the desk's slips handed to a printer, so tests can
// script it. PendingSlip ties a slip to a SAVE or POST: it takes the staged
// rows before the batch and, afterwards, prints what the batch wrote as the
// workstation's settings say, or shows it in the report preview.

#include <string>
#include <vector>

#include "circulation/loan_record.h"
#include "printing/slip_layout.h"

class QWidget;

namespace circulation {
struct Member;
struct SlipSettings;
}  // namespace circulation

namespace printing {
class BandedReport;
}

namespace ui {

struct AppContext;

struct SlipPrintResult {
    bool printed = false;
    bool cancelled = false;   // the print dialog was closed without a printer
    std::string printerName;  // the printer used, to remember
    std::string error;        // why it failed, when it did
};

class SlipPrinter {
public:
    virtual ~SlipPrinter() = default;
    // Prints the slip's pages, as `pages` draws them, on the named printer;
    // with no name the system print dialog asks. `slip` is what they say.
    virtual SlipPrintResult print(QWidget* parent, const printing::SlipContent& slip,
                                  printing::BandedReport& pages,
                                  const std::string& printerName) = 0;
};

// QPrinter and the system print dialog.
class SystemSlipPrinter : public SlipPrinter {
public:
    SlipPrintResult print(QWidget* parent, const printing::SlipContent& slip,
                          printing::BandedReport& pages, const std::string& printerName) override;
};

// The context's printer, or the system one when the context names none.
SlipPrinter& slipPrinterOf(AppContext& ctx);

// "The slip could not be printed: " reason "\rThe loans are saved." (or
// "The returns are posted.").
std::string slipFailureMessage(printing::SlipKind kind, const std::string& reason);

class PendingSlip {
public:
    // Takes the staged rows a borrow SAVE or a return POST is about to write.
    static PendingSlip beforeSave(AppContext& ctx);
    static PendingSlip beforePost(AppContext& ctx);

    // After the batch: the slip of what it wrote goes to the printer (or the
    // report preview), unless slips are off or nothing was written. Never
    // throws and never touches the saved data; a failing printer gives a
    // message. The printer chosen in the print dialog, here or from the
    // preview's Print, is remembered for the next slips.
    void issue(QWidget* parent, const circulation::Member& member);

private:
    PendingSlip(AppContext& ctx, printing::SlipKind kind) : m_ctx(ctx), m_kind(kind) {}
    // Prints on the remembered printer (or the one the dialog gives, then
    // remembered); whether the slip was printed. Failures are shown.
    bool print(QWidget* parent, const printing::SlipContent& slip, printing::BandedReport& pages,
               circulation::SlipSettings& settings);

    AppContext& m_ctx;
    printing::SlipKind m_kind;
    bool m_taken = false;
    std::vector<circulation::LoanRecord> m_staged;
};

}  // namespace ui
