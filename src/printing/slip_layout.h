#pragma once
// The desk's slips: the loan slip a member takes home after a borrow SAVE and
// the return slip with the penalties after a return POST. What a slip says
// is data (SlipContent); where it stands on the paper is data too
// (SlipLayout): a narrow roll for 80 mm receipt printers, one page as long as
// its lines need, and an A6 page.

#include <cstdint>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "printing/report_layout.h"

namespace printing {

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

// What a box of a copy's line shows.
enum class SlipField { ItemCode, Title, Due, DaysLate, Amount };

struct SlipBox {
    SlipField field;
    double xMm = 0;
    double widthMm = 0;
    bool alignRight = false;
};

// A slip's paper and boxes. A page height of 0 makes one page as long as
// the content (the receipt roll); otherwise the lines run on over pages.
struct SlipLayout {
    PageGeometry page;
    double titlePt = 11;
    double textPt = 8;
    double lineMm = 4;  // the height of one text line
    std::vector<HeadingBox> headings;
    std::vector<std::vector<SlipBox>> copyLines;  // the lines of one copy
};

SlipLayout slipLayout(SlipKind kind, SlipPaper paper);

// The texts of a slip, line by line, in the order they are drawn: header,
// the copies, the count or total. A line holds one or more boxes.
struct SlipTextBox {
    std::string text;
    double xMm = 0;
    double widthMm = 0;
    bool alignRight = false;
    bool bold = false;
    bool title = false;  // drawn at the title size
};
struct SlipTextLine {
    std::vector<SlipTextBox> boxes;
    bool ruleAbove = false;
    bool heading = false;  // repeated at the top of every further page
};
std::vector<SlipTextLine> slipTextLines(const SlipContent& slip, const SlipLayout& layout);

// "Loan slip" / "Return slip" and the texts under them.
std::string slipTitle(SlipKind kind);
std::string slipAmountText(double amount);  // "1500.00"

}  // namespace printing
