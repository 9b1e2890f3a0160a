/*
 * Lays a slip's text lines out in millimetres and paints them with QPainter. slipPages cuts the
 * lines into pages, slipPageLayout gives the device the page size, and drawSlipPage paints one
 * page; drawSlip runs these in that order on a paged device. writeSlipPdf draws through drawSlip
 * into a side file and renames it over the target only when a non-empty file came out. A page
 * height of zero means one page as long as the content; a positive height means fixed pages, with
 * the heading lines repeated on each.
 */
#include "printing/slip_renderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <algorithm>
#include <filesystem>

#include "core/error.h"

namespace printing {

namespace {

constexpr double kTitleLines = 1.6;  // a title line is this many text lines high
constexpr double kRuleGap = 1;       // millimetres above a rule

// A line holding any title box is 1.6 text lines high, and a rule adds 1 mm. With lineMm 4, a
// title line is 6.4 mm and a plain line with a rule is 5 mm.
double lineHeight(const SlipLayout& layout, const SlipTextLine& line) {
    bool title = false;
    for (const auto& b : line.boxes) title = title || b.title;
    return layout.lineMm * (title ? kTitleLines : 1) + (line.ruleAbove ? kRuleGap : 0);
}

double contentHeight(const SlipLayout& layout, const std::vector<SlipTextLine>& lines) {
    double h = 0;
    for (const auto& line : lines) h += lineHeight(layout, line);
    return h;
}

// Fixed pages keep their height; the roll gets its content height plus both margins, e.g. 20 lines
// of 4 mm give 80 + 8 = 88 mm.
double pageHeight(const SlipContent& slip, const SlipLayout& layout) {
    if (layout.page.heightMm > 0) return layout.page.heightMm;
    return contentHeight(layout, slipTextLines(slip, layout)) + 2 * layout.page.marginMm;
}

QFont slipFont(double points, bool bold) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

}  // namespace

std::vector<std::vector<SlipTextLine>> slipPages(const SlipContent& slip,
                                                 const SlipLayout& layout) {
    const std::vector<SlipTextLine> lines = slipTextLines(slip, layout);
    std::vector<std::vector<SlipTextLine>> pages(1);
    // With no fixed height, every line goes on the single page.
    if (layout.page.heightMm <= 0) {
        pages[0] = lines;
        return pages;
    }
    std::vector<SlipTextLine> headings;
    for (const auto& line : lines)
        if (line.heading) headings.push_back(line);
    // Room is the height between the margins, 148 − 12 = 136 mm on A6. The 1e-9 keeps an exact fit
    // from spilling over through rounding.
    const double room = layout.page.heightMm - 2 * layout.page.marginMm;
    double used = 0;
    for (const SlipTextLine& line : lines) {
        const double h = lineHeight(layout, line);
        // A new page starts with copies of every heading line, and their height counts as used.
        // The non-empty test keeps a line that overflows an empty page on that page instead of
        // leaving a blank page behind.
        if (used + h > room + 1e-9 && !pages.back().empty()) {
            pages.emplace_back(headings);
            used = contentHeight(layout, headings);
        }
        pages.back().push_back(line);
        used += h;
    }
    return pages;
}

// Zero margins here, because drawSlipPage applies the margins as offsets itself.
QPageLayout slipPageLayout(const SlipContent& slip, const SlipLayout& layout) {
    return QPageLayout(
        QPageSize(QSizeF(layout.page.widthMm, pageHeight(slip, layout)), QPageSize::Millimeter),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

void drawSlipPage(QPainter& p, const SlipLayout& layout, const std::vector<SlipTextLine>& page,
                  double pageHeightMm) {
    // Device units per millimetre, e.g. 300 / 25.4 ≈ 11.81. Every millimetre value below is scaled
    // by it, the pen to 0.2 mm.
    const double perMm = p.device()->logicalDpiX() / 25.4;
    const double left = layout.page.marginMm;
    double y = layout.page.marginMm;
    // save and restore return the caller's pen and font unchanged.
    p.save();
    p.setPen(QPen(Qt::black, 0.2 * perMm));
    for (const SlipTextLine& line : page) {
        const double h = lineHeight(layout, line);
        double top = y;
        // The rule sits in the middle of the 1 mm gap above the line, and the text box starts
        // below the gap.
        if (line.ruleAbove) {
            const double ruleY = (y + kRuleGap / 2) * perMm;
            p.drawLine(QPointF(left * perMm, ruleY),
                       QPointF((layout.page.widthMm - layout.page.marginMm) * perMm, ruleY));
            top += kRuleGap;
        }
        for (const SlipTextBox& b : line.boxes) {
            const QFont font = slipFont(b.title ? layout.titlePt : layout.textPt, b.bold);
            p.setFont(font);
            const QRectF box((left + b.xMm) * perMm, top * perMm, b.widthMm * perMm,
                             (y + h - top) * perMm);
            // Text wider than its box is cut with an ellipsis on the right, so it never runs into
            // the next column.
            const QString text =
                QFontMetricsF(font, p.device())
                    .elidedText(QString::fromStdString(b.text), Qt::ElideRight, box.width());
            p.drawText(box, (b.alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       text);
        }
        y += h;
        // Once a line's bottom passes the page height, the remaining lines are not drawn.
        if (y > pageHeightMm) break;
    }
    p.restore();
}

bool drawSlip(QPagedPaintDevice& device, const SlipContent& slip, const SlipLayout& layout) {
    // The page layout is set before painting begins, so the first page already has the slip's
    // size.
    if (!device.setPageLayout(slipPageLayout(slip, layout))) return false;
    const double height = pageHeight(slip, layout);
    QPainter painter;
    if (!painter.begin(&device)) return false;
    const auto pages = slipPages(slip, layout);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Each page after the first asks the device for a new page; if it refuses, the painter is
        // ended and false is returned.
        if (i > 0 && !device.newPage()) {
            painter.end();
            return false;
        }
        drawSlipPage(painter, layout, pages[i], height);
    }
    return painter.end();
}

void writeSlipPdf(const std::string& path, const SlipContent& slip, const SlipLayout& layout) {
    const std::string partial = path + ".part";
    bool drawn = false;
    {
        QPdfWriter writer(QString::fromStdString(partial));
        writer.setResolution(300);
        writer.setTitle(QString::fromStdString(slipTitle(slip.kind)));
        writer.setCreator(QStringLiteral("TOVIRAK"));
        drawn = drawSlip(writer, slip, layout);
    }
    std::error_code ec;
    // A failed draw, a missing file or an empty one removes the side file and throws, leaving any
    // file already at path as it was.
    if (!drawn || !std::filesystem::exists(partial, ec) ||
        std::filesystem::file_size(partial, ec) == 0) {
        std::filesystem::remove(partial, ec);
        throw core::Error("Cannot write \"" + path + "\"");
    }
    // The target changes only here; a failed rename also removes the side file.
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        throw core::Error("Cannot write \"" + path + "\"");
    }
}

}  // namespace printing
