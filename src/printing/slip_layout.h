#pragma once
// The desk's slips: the loan slip a member takes home after a borrow SAVE and
// the return slip with the penalties after a return POST. What a slip says
// is data (SlipContent); it is drawn by the banded report renderer, its
// copies as rows held in memory, on one of two papers: the 80 mm receipt
// roll (one page as long as the slip) or A6 pages.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "printing/report_layout.h"

namespace printing {

class BandedReport;

enum class SlipKind { Loan, Return };
enum class SlipPaper { Roll80, A6 };

// One copy on a slip.
struct SlipLine {
    std::string itemCode;
    std::string title;
    core::DateTime due;         // loan slip
    std::int64_t daysLate = 0;  // return slip
    double amount = 0;          // return slip
};

struct SlipContent {
    SlipKind kind = SlipKind::Loan;
    std::string libraryName;
    core::DateTime printedAt;
    std::string memberName;
    std::string memberCode;
    std::string librarian;
    std::vector<SlipLine> lines;
    double totalPenalty() const;
};

// The slip's layout on its paper, the header and foot lines filled in from
// the content: library name, title, date and time, member, code and
// librarian above; the count (and for returns the total penalty) below.
SlipLayout slipLayout(const SlipContent& slip, SlipPaper paper);

// The slip ready to draw, print, preview or write as PDF: its copies are the
// report's rows (item code, title, due date; or item code, title, days late,
// amount).
std::unique_ptr<BandedReport> slipReport(const SlipContent& slip, SlipPaper paper);

// "Loan slip" / "Return slip", and an amount as the slips show it ("1500.00").
std::string slipTitle(SlipKind kind);
std::string slipAmountText(double amount);

}  // namespace printing
