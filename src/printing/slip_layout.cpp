#include "printing/slip_layout.h"

#include "core/text.h"

namespace printing {

double SlipContent::totalPenalty() const {
    double total = 0;
    for (const SlipLine& line : lines) total += line.amount;
    return total;
}

std::string slipTitle(SlipKind kind) {
    return kind == SlipKind::Loan ? "Loan slip" : "Return slip";
}

std::string slipAmountText(double amount) { return core::formatAmount(amount); }

SlipLayout slipLayout(SlipKind kind, SlipPaper paper) {
    using F = SlipField;
    SlipLayout l;
    if (paper == SlipPaper::Roll80) {
        // 72 mm printable on an 80 mm roll; the title gets a line of its own.
        l.page = {80, 0, 4};
        l.titlePt = 10;
        l.textPt = 8;
        l.lineMm = 4;
        if (kind == SlipKind::Loan)
            l.copyLines = {{{F::ItemCode, 0, 40}, {F::Due, 40, 32, true}}, {{F::Title, 0, 72}}};
        else
            l.copyLines = {
                {{F::ItemCode, 0, 30}, {F::DaysLate, 30, 18, true}, {F::Amount, 48, 24, true}},
                {{F::Title, 0, 72}}};
    } else {
        l.page = {105, 148, 6};
        l.titlePt = 12;
        l.textPt = 8;
        l.lineMm = 4.2;
        if (kind == SlipKind::Loan)
            l.copyLines = {{{F::ItemCode, 0, 26}, {F::Title, 27, 45}, {F::Due, 72, 21, true}}};
        else
            l.copyLines = {{{F::ItemCode, 0, 24},
                            {F::Title, 25, 33},
                            {F::DaysLate, 58, 17, true},
                            {F::Amount, 75, 18, true}}};
    }
    return l;
}

namespace {

const char* caption(SlipField field) {
    switch (field) {
        case SlipField::ItemCode:
            return "Item code";
        case SlipField::Title:
            return "Title";
        case SlipField::Due:
            return "Due date";
        case SlipField::DaysLate:
            return "Days late";
        case SlipField::Amount:
            return "Amount";
    }
    return "";
}

std::string fieldText(const SlipLine& line, SlipField field) {
    switch (field) {
        case SlipField::ItemCode:
            return line.itemCode;
        case SlipField::Title:
            return line.title;
        case SlipField::Due:
            return line.due.isZero() ? std::string() : line.due.toDateText();
        case SlipField::DaysLate:
            return std::to_string(line.daysLate);
        case SlipField::Amount:
            return slipAmountText(line.amount);
    }
    return {};
}

}  // namespace

std::vector<SlipTextLine> slipTextLines(const SlipContent& slip, const SlipLayout& layout) {
    const double width = layout.page.widthMm - 2 * layout.page.marginMm;
    std::vector<SlipTextLine> out;
    auto whole = [&](std::string text, bool bold = false, bool title = false, bool rule = false) {
        out.push_back({{{std::move(text), 0, width, false, bold, title}}, rule});
    };
    whole(slip.libraryName, true, true);
    whole(slipTitle(slip.kind), true);
    whole("Date: " + slip.printedAt.toDateTimeText());
    whole("Member: " + slip.memberName);
    whole("Code: " + slip.memberCode);
    whole("Librarian: " + slip.librarian);

    bool first = true;
    for (const auto& boxes : layout.copyLines) {
        SlipTextLine heading{{}, first, true};
        for (const SlipBox& b : boxes)
            heading.boxes.push_back({caption(b.field), b.xMm, b.widthMm, b.alignRight, true});
        out.push_back(std::move(heading));
        first = false;
    }
    for (const SlipLine& line : slip.lines) {
        first = true;
        for (const auto& boxes : layout.copyLines) {
            SlipTextLine text{{}, first && &line == &slip.lines.front()};
            for (const SlipBox& b : boxes)
                text.boxes.push_back({fieldText(line, b.field), b.xMm, b.widthMm, b.alignRight});
            out.push_back(std::move(text));
            first = false;
        }
    }
    const std::string count = "Books: " + std::to_string(slip.lines.size());
    if (slip.kind == SlipKind::Loan) {
        whole(count, true, false, true);
    } else {
        whole(count, false, false, true);
        out.push_back({{{"Total Penalty", 0, width / 2, false, true},
                        {slipAmountText(slip.totalPenalty()), width / 2, width / 2, true, true}}});
    }
    return out;
}

}  // namespace printing
