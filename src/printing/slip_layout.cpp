/*
 * Builds a desk slip's layout and its report from a SlipContent. slipLayout picks the paper's page
 * size, fonts and column lines, then fills in the header and footer text lines. slipReport turns
 * each SlipLine into a row of texts under the same field names the column boxes use, and hands
 * rows and layout to a BandedReport. The field-name constants are the only link between a column
 * in the layout and a value in a row, so both sides must use them.
 */
#include "printing/slip_layout.h"

#include "core/text.h"
#include "printing/report_renderer.h"
#include "printing/report_rows.h"

namespace printing {

namespace {

// The fields of a slip's rows, named as in the loan tables.
constexpr const char* kItemCode = "KDBARANG";
constexpr const char* kTitle = "TITLE";
constexpr const char* kDue = "TGJANJI";
constexpr const char* kDaysLate = "DENDAHARI";
constexpr const char* kAmount = "DENDAPAID";

// A column: its heading over its field box, at the same place.
struct Column {
    const char* heading;
    const char* field;
    double xMm;
    double widthMm;
    bool alignRight = false;
};

// Pushes one heading line and one band line together, so heading line i always sits over band line
// i. Each heading has the same x and width as its field box, and every box shows its value as
// text.
void addLine(SlipLayout& l, std::initializer_list<Column> columns) {
    std::vector<HeadingBox> headings;
    std::vector<FieldBox> boxes;
    for (const Column& c : columns) {
        headings.push_back({c.heading, c.xMm, c.widthMm, c.alignRight});
        boxes.push_back({c.field, c.xMm, c.widthMm, ValueForm::Text, c.alignRight});
    }
    l.headingLines.push_back(std::move(headings));
    l.bandLines.push_back(std::move(boxes));
}

}  // namespace

// Sums every line's amount; a slip with no lines gives 0.
double SlipContent::totalPenalty() const {
    double total = 0;
    for (const SlipLine& line : lines) total += line.amount;
    return total;
}

std::string slipTitle(SlipKind kind) {
    return kind == SlipKind::Loan ? "Loan slip" : "Return slip";
}

std::string slipAmountText(double amount) { return core::formatAmount(amount); }

SlipLayout slipLayout(const SlipContent& slip, SlipPaper paper) {
    const bool loan = slip.kind == SlipKind::Loan;
    SlipLayout l;
    l.title = slipTitle(slip.kind);
    if (paper == SlipPaper::Roll80) {
        // 72 mm printable on an 80 mm roll: each copy takes two lines, the
        // title a line of its own.
        l.page = {80, 0, 4};
        l.textPt = 8;
        l.largePt = 10;
        l.lineMm = 4;
        // The column widths fill the 72 mm exactly: loan 40 + 32, return 30 + 18 + 24.
        if (loan)
            addLine(l, {{"Item code", kItemCode, 0, 40}, {"Due date", kDue, 40, 32, true}});
        else
            addLine(l, {{"Item code", kItemCode, 0, 30},
                        {"Days late", kDaysLate, 30, 18, true},
                        {"Amount", kAmount, 48, 24, true}});
        addLine(l, {{"Title", kTitle, 0, 72}});
    } else {
        // 105 mm less two 6 mm margins leaves 93 mm. Loan columns span 0–26, 27–72 and 72–93;
        // return columns span 0–24, 25–58, 58–75 and 75–93.
        l.page = {105, 148, 6};
        l.textPt = 8;
        l.largePt = 12;
        l.lineMm = 4.2;
        l.pageLine = true;
        if (loan)
            addLine(l, {{"Item code", kItemCode, 0, 26},
                        {"Title", kTitle, 27, 45},
                        {"Due date", kDue, 72, 21, true}});
        else
            addLine(l, {{"Item code", kItemCode, 0, 24},
                        {"Title", kTitle, 25, 33},
                        {"Days late", kDaysLate, 58, 17, true},
                        {"Amount", kAmount, 75, 18, true}});
    }

    // The printable width is 80 − 2×4 = 72 on the roll and 105 − 2×6 = 93 on A6. Every header and
    // footer line is a single box spanning it.
    const double width = l.page.widthMm - 2 * l.page.marginMm;
    auto whole = [&](std::string text, bool bold = false, bool large = false,
                     bool ruleAbove = false) {
        return SlipTextLine{{{std::move(text), 0, width}}, bold, large, ruleAbove};
    };
    l.header = {whole(slip.libraryName, true, true),
                whole(l.title, true),
                whole("Date: " + slip.printedAt.toDateTimeText()),
                whole("Member: " + slip.memberName),
                whole("Code: " + slip.memberCode),
                whole("Librarian: " + slip.librarian)};
    const std::string count = "Books: " + std::to_string(slip.lines.size());
    // The count line has a rule above it and is bold only on a loan slip.
    l.footer = {whole(count, loan, false, true)};
    if (!loan)
        l.footer.push_back({{{"Total Penalty", 0, width / 2},
                             {slipAmountText(slip.totalPenalty()), width / 2, width / 2, true}},
                            true});
    return l;
}

std::unique_ptr<BandedReport> slipReport(const SlipContent& slip, SlipPaper paper) {
    std::vector<std::vector<store::Value>> rows;
    rows.reserve(slip.lines.size());
    // Every row carries all five values whatever the slip kind, and the layout's boxes choose
    // which ones show. A zero due date becomes an empty text rather than a formatted zero date.
    for (const SlipLine& line : slip.lines)
        rows.push_back({line.itemCode, line.title,
                        line.due.isZero() ? std::string() : line.due.toDateText(),
                        std::to_string(line.daysLate), slipAmountText(line.amount)});
    // The column names are listed in the same order as each row's values.
    auto reader = std::make_unique<MemoryRowReader>(
        std::vector<std::string>{kItemCode, kTitle, kDue, kDaysLate, kAmount}, std::move(rows));
    return std::make_unique<BandedReport>(std::move(reader), slipLayout(slip, paper));
}

}  // namespace printing
