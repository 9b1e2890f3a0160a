#pragma once
// The SlipPrinter seam: the desk's slips handed to a printer or shown in the
// slip preview, so tests can script the printer. PendingSlip ties a slip to a
// SAVE or POST: it takes the staged rows before the batch and, afterwards,
// prints what the batch wrote as the workstation's settings say.

#include <string>
#include <vector>

#include "circulation/loan_record.h"
#include "printing/slip_layout.h"

class QWidget;

namespace circulation {
struct Member;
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
    // Prints on the named printer; with no name the system print dialog asks.
    virtual SlipPrintResult print(QWidget* parent, const printing::SlipContent& slip,
                                  const printing::SlipLayout& layout,
                                  const std::string& printerName) = 0;
    // Shows the slip's pages in the slip preview, which can print them.
    virtual void preview(QWidget* parent, const printing::SlipContent& slip,
                         const printing::SlipLayout& layout, const std::string& printerName) = 0;
};

// QPrinter and the system print dialog.
class SystemSlipPrinter : public SlipPrinter {
public:
    SlipPrintResult print(QWidget* parent, const printing::SlipContent& slip,
                          const printing::SlipLayout& layout,
                          const std::string& printerName) override;
    void preview(QWidget* parent, const printing::SlipContent& slip,
                 const printing::SlipLayout& layout, const std::string& printerName) override;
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
    // preview), unless slips are off or nothing was written. Never throws and
    // never touches the saved data; a failing printer gives a message.
    void issue(QWidget* parent, const circulation::Member& member);

private:
    PendingSlip(AppContext& ctx, printing::SlipKind kind) : m_ctx(ctx), m_kind(kind) {}
    AppContext& m_ctx;
    printing::SlipKind m_kind;
    bool m_taken = false;
    std::vector<circulation::LoanRecord> m_staged;
};

}  // namespace ui
