/*
 * Draws a report layout (list, address book or slip) page by page, for a PDF file or for any paged
 * device, using rows from a RowReader. The constructor counts the rows, and paginate works out how
 * many rows fit on the first page and on later pages, giving the page count. The key where each
 * page starts is found only when a page is reached: layOutUpTo reads the earlier pages, and rowsOf
 * records the next start. drawPage chooses drawList, drawFamily or drawSlip by layout type and
 * then draws the page line. pageTexts and findText use the same row reading for searching, and
 * m_highlight shades every cell containing the searched text.
 */
#include "printing/report_renderer.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "core/error.h"
#include "core/text.h"
#include "printing/pdf_file.h"

namespace printing {

namespace {

// Band heights in millimetres.
constexpr double kTitleHeight = 10;
constexpr double kTitleGap = 2;
constexpr double kHeadingHeight = 5;
constexpr double kHeadingGap = 1;
constexpr double kLineHeight = 4.6;
constexpr double kFooterHeight = 6;
constexpr double kRuleMm = 0.5;  // two pixels of the screen, about half a millimetre
// Slips: a large line is this many text lines high; a rule takes this much
// room above its line and is this thick.
constexpr double kSlipLargeLines = 1.6;
constexpr double kSlipRuleGap = 1;
constexpr double kSlipRuleMm = 0.2;

// Fills: grey behind the title, maroon for headings, the shade on odd list rows, and the highlight
// behind matching cells.
const QColor kTitleGrey(0x80, 0x80, 0x80);
const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kShade(0xF0, 0xF0, 0xF0);
const QColor kHighlight(0xFF, 0xF0, 0x80);

// Liberation Sans has Arial's metrics.
QFont reportFont(double points, bool bold = false, bool underline = false) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

// Millimetres to device units of the painter's device.
struct Scale {
    double perMm;
    // Only the horizontal DPI is used for both axes. At 1200 dpi one millimetre is about 47.24
    // device units.
    explicit Scale(const QPainter& p) : perMm(p.device()->logicalDpiX() / 25.4) {}
    QRectF rect(double x, double y, double w, double h) const {
        return {x * perMm, y * perMm, w * perMm, h * perMm};
    }
};

QString q(const std::string& s) { return QString::fromStdString(s); }

int boxAlignment(bool alignRight) {
    return static_cast<int>(alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter |
           Qt::TextSingleLine;
}

// Draws the detail rows' text as glyph runs of one font: each character's
// glyph and advance come straight from the font's tables, without the text
// layout a drawText call goes through for every cell. A report of a hundred
// thousand rows draws several hundred thousand cells, and this is most of
// its cost. Text is vertically centred in its box, at its left or right
// edge; glyphs that would run past the box's width are left out.
class CellWriter {
public:
    // The pixel size comes from the point size and the device's DPI. For example, 10 pt at 1200
    // dpi gives 10 × 1200 / 72 ≈ 166.7 px.
    CellWriter(const QFont& font, const QPaintDevice* device) {
        m_raw = QRawFont::fromFont(font);
        m_raw.setPixelSize(font.pointSizeF() * device->logicalDpiY() / 72.0);
        // When the font cannot be turned into a raw font, every cell falls back to drawText.
        m_fallback = !m_raw.isValid();
    }

    void draw(QPainter& p, const QRectF& box, const QString& text, bool alignRight = false) {
        if (text.isEmpty()) return;
        if (m_fallback) {
            p.drawText(box, boxAlignment(alignRight), text);
            return;
        }
        QList<quint32> glyphs = m_raw.glyphIndexesForString(text);
        QList<QPointF> advances = m_raw.advancesForGlyphIndexes(glyphs);
        QList<QPointF> positions;
        positions.reserve(glyphs.size());
        double x = 0;
        qsizetype kept = 0;
        // Glyphs are kept only while their advances fit the box width, with a 0.01 tolerance.
        // Longer text is cut at the last glyph that fits, with no ellipsis.
        for (; kept < glyphs.size(); ++kept) {
            if (x + advances[kept].x() > box.width() + 0.01) break;
            positions.append(QPointF(x, 0));
            x += advances[kept].x();
        }
        // When even the first glyph is too wide, nothing is drawn.
        if (kept == 0) return;
        glyphs.resize(kept);
        QGlyphRun run;
        run.setRawFont(m_raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        // Places the baseline so that the span from ascent to descent is centred in the box. For
        // example, with a box height of 50, ascent 40 and descent 10, the baseline is 40 below the
        // top.
        const double baseline = box.top() + (box.height() + m_raw.ascent() - m_raw.descent()) / 2;
        // Right alignment uses the width of the glyphs that were kept, so a cut text still ends at
        // the right edge.
        const double start = alignRight ? box.right() - x : box.left();
        p.drawGlyphRun(QPointF(start, baseline), run);
    }

private:
    QRawFont m_raw;
    bool m_fallback = false;
};

bool containsText(const std::string& haystack, const std::string& needle) {
    // An empty needle never matches, so no cell is highlighted while no text is being searched
    // for. The comparison ignores ASCII case only.
    if (needle.empty()) return false;
    return core::asciiUpper(haystack).find(core::asciiUpper(needle)) != std::string::npos;
}

// Slip line heights in millimetres.
double slipLineHeight(const SlipLayout& l, const SlipTextLine& line) {
    // For example, with lineMm 4, a large line with a rule above is 4 × 1.6 + 1 = 7.4 mm high.
    return l.lineMm * (line.large ? kSlipLargeLines : 1) + (line.ruleAbove ? kSlipRuleGap : 0);
}

double slipLinesHeight(const SlipLayout& l, const std::vector<SlipTextLine>& lines) {
    double h = 0;
    for (const auto& line : lines) h += slipLineHeight(l, line);
    return h;
}

// The column headings stand under a rule.
double slipHeadingsHeight(const SlipLayout& l) {
    return kSlipRuleGap + l.lineMm * static_cast<double>(l.headingLines.size());
}

}  // namespace

std::vector<std::string> BandedReport::readerFields(const ReportLayout& layout) {
    return std::visit([](const auto& l) { return l.fields(); }, layout);
}

BandedReport::BandedReport(std::unique_ptr<RowReader> reader, ReportLayout layout,
                           PageGeometry page)
    : m_reader(std::move(reader)), m_layout(std::move(layout)), m_page(page) {
    // The row count is fixed here. A page count computed from it can exceed the rows that are
    // still there later, which layOutUpTo stops on.
    m_rowCount = m_reader->count();
    paginate();
}

bool BandedReport::setPage(const PageGeometry& page) {
    // Slips always use their own page geometry, which paginate sets again from the layout, so any
    // other page is refused.
    if (std::holds_alternative<SlipLayout>(m_layout)) return false;
    if (page.widthMm <= 2 * page.marginMm || page.heightMm <= 2 * page.marginMm) return false;
    const PageGeometry before = m_page;
    m_page = page;
    // The rows must leave room for at least one row under the headings.
    if (rowsBottom() - listTop(1) < m_rowHeight && !std::holds_alternative<FamilyPageLayout>(m_layout)) {
        m_page = before;
        return false;
    }
    paginate();
    return true;
}

// Rows per page and the page count for the present page; where pages start
// is found again as they are reached.
void BandedReport::paginate() {
    // Known page starts are dropped. Only page 1's start, the null key placed at the end, is known
    // again, so changing the page size makes later pages be read anew.
    m_pageStarts.clear();
    auto fit = [&](int pageNo) {
        return std::max(
            1, static_cast<int>(std::floor((rowsBottom() - listTop(pageNo)) / m_rowHeight + 1e-9)));
    };
    if (const auto* slip = std::get_if<SlipLayout>(&m_layout)) {
        m_page = slip->page;
        m_rowHeight =
            slip->lineMm * static_cast<double>(std::max<std::size_t>(1, slip->bandLines.size()));
        if (m_page.heightMm <= 0) {
            // The roll: one page, its height from the rows and the fixed lines.
            m_page.heightMm =
                2 * m_page.marginMm + slipLinesHeight(*slip, slip->header) +
                slipHeadingsHeight(*slip) + m_rowHeight * static_cast<double>(m_rowCount) +
                slipLinesHeight(*slip, slip->footer) + (hasPageLine() ? kFooterHeight : 0);
            // The roll has room for every row, and for at least one even with no rows.
            m_firstPageRows = m_otherPageRows =
                static_cast<int>(std::max<std::int64_t>(1, m_rowCount));
            m_pageCount = 1;
        } else {
            m_firstPageRows = fit(1);
            m_otherPageRows = fit(2);
            std::int64_t rest = std::max<std::int64_t>(0, m_rowCount - m_firstPageRows);
            // Ceiling division over the later pages. For example, 200 rows at 57 and 59 per page
            // leave 143 rows after page 1, which need 3 more pages, so 4 pages in all.
            m_pageCount = 1 + static_cast<int>((rest + m_otherPageRows - 1) / m_otherPageRows);
        }
    } else if (const auto* list = std::get_if<ListLayout>(&m_layout)) {
        m_rowHeight =
            kLineHeight * static_cast<double>(std::max<std::size_t>(1, list->rowLines.size()));
        m_firstPageRows = fit(1);
        m_otherPageRows = fit(2);
        std::int64_t rest = std::max<std::int64_t>(0, m_rowCount - m_firstPageRows);
        m_pageCount = 1 + static_cast<int>((rest + m_otherPageRows - 1) / m_otherPageRows);
    } else {
        // The address book: a page per family (an empty book still has its one page).
        m_firstPageRows = m_otherPageRows = 1;
        m_pageCount = static_cast<int>(std::max<std::int64_t>(1, m_rowCount));
    }
    m_pageStarts.push_back(std::nullopt);
}

BandedReport::~BandedReport() = default;

const std::string& BandedReport::title() const {
    return std::visit([](const auto& l) -> const std::string& { return l.title; }, m_layout);
}

int BandedReport::rowsOnPage(int page) const {
    if (page < 1 || page > m_pageCount) return 0;
    std::int64_t first = firstRowOfPage(page);
    std::int64_t capacity = page == 1 ? m_firstPageRows : m_otherPageRows;
    // The rows left from this page's first row, capped at the page's capacity. For example, page 4
    // of the 200-row case starts at row 176 and holds 25 rows.
    return static_cast<int>(std::clamp<std::int64_t>(m_rowCount - (first - 1), 0, capacity));
}

std::int64_t BandedReport::firstRowOfPage(int page) const {
    if (page <= 1) return 1;
    // Page 1 holds m_firstPageRows rows, and every page after it holds m_otherPageRows.
    return 1 + m_firstPageRows + static_cast<std::int64_t>(page - 2) * m_otherPageRows;
}

double BandedReport::listTop(int page) const {
    if (const auto* slip = std::get_if<SlipLayout>(&m_layout))
        return m_page.marginMm + (page == 1 ? slipLinesHeight(*slip, slip->header) : 0) +
               slipHeadingsHeight(*slip);
    // The title band appears only on page 1. Only list layouts add heading lines below it.
    double y = m_page.marginMm + (page == 1 ? kTitleHeight + kTitleGap : 0);
    if (const auto* list = std::get_if<ListLayout>(&m_layout))
        y += kHeadingHeight * static_cast<double>(list->headingLines.size()) + kHeadingGap;
    return y;
}

bool BandedReport::hasPageLine() const {
    const auto* slip = std::get_if<SlipLayout>(&m_layout);
    // Lists and address books always have the page line. Slips have it only when pageLine is set.
    return !slip || slip->pageLine;
}

double BandedReport::pageLineTop() const {
    return m_page.heightMm - m_page.marginMm - (hasPageLine() ? kFooterHeight : 0);
}

// A slip's foot lines follow its last band; room for them is kept on every
// page, so the last page always has it whichever page that turns out to be.
double BandedReport::rowsBottom() const {
    if (const auto* slip = std::get_if<SlipLayout>(&m_layout))
        return pageLineTop() - slipLinesHeight(*slip, slip->footer);
    return pageLineTop();
}

bool BandedReport::layOutUpTo(int page) {
    page = std::min(page, m_pageCount);
    // Reads the rows of each page in turn, from its known start, and records the key of its last
    // row as the start of the next page.
    while (pagesLaidOut() < page) {
        int known = pagesLaidOut();  // the start of page known+1 is wanted
        auto rows =
            m_reader->read(m_pageStarts.back(), static_cast<std::size_t>(rowsOnPage(known)), true);
        // When the reader returns no rows, the start of that page stays unknown, and layOutUpTo
        // reports that not every page is laid out.
        if (rows.empty()) break;  // rows vanished since counting
        m_pageStarts.push_back(rows.back().key);
    }
    return pagesLaidOut() >= m_pageCount;
}

std::vector<ReportRow> BandedReport::rowsOf(int page) {
    if (page < 1 || page > m_pageCount) return {};
    layOutUpTo(page);
    if (pagesLaidOut() < page) return {};
    auto rows = m_reader->read(m_pageStarts[static_cast<std::size_t>(page - 1)],
                               static_cast<std::size_t>(rowsOnPage(page)));
    // When this was the furthest page known, its last row gives the next page's start. Moving
    // forward one page at a time therefore reads each page's rows only once.
    if (pagesLaidOut() == page && !rows.empty() && page < m_pageCount)
        m_pageStarts.push_back(rows.back().key);
    return rows;
}

std::string BandedReport::cellText(const ReportRow& row, const FieldBox& box) const {
    auto pos = m_reader->fieldPosition(box.field);
    // A box whose field the reader does not know shows empty text.
    if (!pos) return {};
    std::string text = reportText(row.values.at(*pos));
    switch (box.form) {
        case ValueForm::Text:
            return text;
        case ValueForm::Date:
            // Date keeps the first ten characters, the yyyy-mm-dd part, and AuthorMark keeps three
            // characters in capitals: "abcdef" gives "ABC".
            return core::leftChars(text, 10);
        case ValueForm::AuthorMark:
            return core::asciiUpper(core::leftChars(text, 3));
    }
    return text;
}

void BandedReport::drawTitle(QPainter& p, double y) const {
    Scale s(p);
    QRectF box = s.rect(m_page.marginMm, y, m_page.widthMm - 2 * m_page.marginMm, kTitleHeight);
    p.fillRect(box, kTitleGrey);
    p.setPen(Qt::white);
    p.setFont(reportFont(12, true));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, q(title()));
}

void BandedReport::drawFooter(QPainter& p, int page) {
    Scale s(p);
    double left = m_page.marginMm;
    double width = m_page.widthMm - 2 * m_page.marginMm;
    double top = pageLineTop();
    // A 0.5 mm black rule at pageLineTop, with "Page N of M" right-aligned in the rest of the
    // footer band under it.
    p.fillRect(s.rect(left, top, width, kRuleMm), Qt::black);
    p.setPen(Qt::black);
    p.setFont(reportFont(8));
    p.drawText(s.rect(left, top + kRuleMm + 0.5, width, kFooterHeight - kRuleMm - 0.5),
               Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
               QStringLiteral("Page %1 of %2").arg(page).arg(m_pageCount));
}

void BandedReport::drawPage(QPainter& painter, int page) {
    // Saving and restoring the painter keeps one page's pen, brush and font from carrying over to
    // the next page.
    painter.save();
    if (auto* list = std::get_if<ListLayout>(&m_layout))
        drawList(painter, page, *list);
    else if (auto* slip = std::get_if<SlipLayout>(&m_layout))
        drawSlip(painter, page, *slip);
    else
        drawFamily(painter, page, std::get<FamilyPageLayout>(m_layout));
    if (hasPageLine()) drawFooter(painter, page);
    painter.restore();
}

void BandedReport::drawList(QPainter& p, int page, const ListLayout& l) {
    Scale s(p);
    const double left = m_page.marginMm;
    const double width = m_page.widthMm - 2 * m_page.marginMm;
    double y = m_page.marginMm;
    if (page == 1) {
        drawTitle(p, y);
        y += kTitleHeight + kTitleGap;
    }
    p.setPen(kMaroon);
    p.setFont(reportFont(10, true, l.underlineHeadings));
    for (const auto& line : l.headingLines) {
        for (const auto& h : line)
            p.drawText(s.rect(left + h.xMm, y, h.widthMm, kHeadingHeight),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, q(h.text));
        y += kHeadingHeight;
    }
    y += kHeadingGap;

    const QFont body = reportFont(10);
    p.setFont(body);
    CellWriter cells(body, p.device());
    // Row numbers continue across pages from firstRowOfPage, and odd-numbered rows are shaded
    // across the whole row height.
    std::int64_t number = firstRowOfPage(page);
    for (const auto& row : rowsOf(page)) {
        if (number % 2 == 1) p.fillRect(s.rect(left, y, width, m_rowHeight), kShade);
        p.setPen(Qt::black);
        // The number box uses only the first line's height, even when a row spans several lines.
        cells.draw(p, s.rect(left, y, l.numberWidthMm, kLineHeight), QString::number(number));
        double lineY = y;
        for (const auto& line : l.rowLines) {
            for (const auto& box : line) {
                std::string text = cellText(row, box);
                QRectF r = s.rect(left + box.xMm, lineY, box.widthMm, kLineHeight);
                // Each cell is highlighted on its own, so only the boxes containing the search
                // text are marked.
                if (containsText(text, m_highlight)) p.fillRect(r, kHighlight);
                cells.draw(p, r, q(text));
            }
            lineY += kLineHeight;
        }
        y += m_rowHeight;
        ++number;
    }
}

void BandedReport::drawFamily(QPainter& p, int page, const FamilyPageLayout& l) {
    Scale s(p);
    const double left = m_page.marginMm;
    double y = m_page.marginMm;
    // Every page is one family, so the title is repeated on each page, unlike in list layouts.
    drawTitle(p, y);
    y += kTitleHeight + kTitleGap + 2;
    auto rows = rowsOf(page);
    // A page whose row cannot be read shows only the title.
    if (rows.empty()) return;
    const ReportRow& row = rows.front();
    auto text = [&](const std::string& field) {
        auto pos = m_reader->fieldPosition(field);
        return pos ? reportText(row.values.at(*pos)) : std::string();
    };
    constexpr double line = 5.5;
    p.setPen(Qt::black);
    for (std::size_t i = 0; i < l.familyFields.size(); ++i) {
        std::string t = text(l.familyFields[i]);
        // The first family line is the family's name line, drawn at 12 pt bold; the rest are at 10
        // pt.
        p.setFont(reportFont(i == 0 ? 12 : 10, i == 0));
        if (containsText(t, m_highlight))
            p.fillRect(s.rect(left, y, l.familyLineWidthMm, line), kHighlight);
        p.drawText(s.rect(left, y, l.familyLineWidthMm, line),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, q(t));
        y += line;
    }
    for (const auto& parent : l.parents) {
        y += 4;
        p.setPen(kMaroon);
        p.setFont(reportFont(11, true));
        p.drawText(s.rect(left, y, l.labelWidthMm + l.valueWidthMm, line + 1),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, q(parent.heading));
        y += line + 1;
        const double blockTop = y;
        for (const auto& lf : parent.lines) {
            std::string v = text(lf.field);
            p.setPen(Qt::black);
            p.setFont(reportFont(10, true));
            p.drawText(s.rect(left, y, l.labelWidthMm, line),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, q(lf.label));
            p.setFont(reportFont(10));
            QRectF r = s.rect(left + l.labelWidthMm, y, l.valueWidthMm, line);
            if (containsText(v, m_highlight)) p.fillRect(r, kHighlight);
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, q(": " + v));
            y += line;
        }
        // The picture box stands right of the first lines of the block.
        QRectF box = s.rect(left + l.labelWidthMm + l.valueWidthMm + 8, blockTop, l.pictureWidthMm,
                            l.pictureHeightMm);
        QImage picture;
        if (auto pos = m_reader->fieldPosition(parent.pictureField))
            if (const auto* blob = std::get_if<store::Blob>(&row.values.at(*pos));
                blob && !blob->bytes.empty())
                picture.loadFromData(blob->bytes.data(), static_cast<int>(blob->bytes.size()));
        if (!picture.isNull()) {
            // The picture is scaled to fit inside the box while keeping its aspect ratio, centred,
            // and then framed by a thin grey rule.
            QSizeF fitted = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
            QRectF target(box.x() + (box.width() - fitted.width()) / 2,
                          box.y() + (box.height() - fitted.height()) / 2, fitted.width(),
                          fitted.height());
            p.drawImage(target, picture);
        }
        p.setPen(QPen(Qt::gray, 0.2 * s.perMm));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        // The next block starts below both this block's lines and its picture, whichever reaches
        // lower.
        y = std::max(y, blockTop + l.pictureHeightMm);
    }
}

void BandedReport::drawSlip(QPainter& p, int page, const SlipLayout& l) {
    Scale s(p);
    const double left = m_page.marginMm;
    const double width = m_page.widthMm - 2 * m_page.marginMm;
    auto rule = [&](double y) {
        p.fillRect(s.rect(left, y + (kSlipRuleGap - kSlipRuleMm) / 2, width, kSlipRuleMm),
                   Qt::black);
    };
    // Fixed lines: each box's text cut with an ellipsis where it does not fit.
    auto textLines = [&](const std::vector<SlipTextLine>& lines, double y) {
        for (const auto& line : lines) {
            double top = y;
            if (line.ruleAbove) {
                rule(y);
                top += kSlipRuleGap;
            }
            const QFont font = reportFont(line.large ? l.largePt : l.textPt, line.bold);
            p.setFont(font);
            p.setPen(Qt::black);
            // The box height is the line's full height minus the rule gap, if the line has a rule
            // above it.
            const double h = y + slipLineHeight(l, line) - top;
            for (const auto& box : line.boxes) {
                const QRectF r = s.rect(left + box.xMm, top, box.widthMm, h);
                const QString text = QFontMetricsF(font, p.device())
                                         .elidedText(q(box.text), Qt::ElideRight, r.width());
                p.drawText(r, boxAlignment(box.alignRight), text);
            }
            y += slipLineHeight(l, line);
        }
        return y;
    };

    double y = m_page.marginMm;
    // The header lines appear only on page 1, while the rule and the column headings are repeated
    // on every page.
    if (page == 1) y = textLines(l.header, y);
    rule(y);
    y += kSlipRuleGap;
    p.setPen(Qt::black);
    p.setFont(reportFont(l.textPt, true));
    for (const auto& line : l.headingLines) {
        for (const auto& h : line)
            p.drawText(s.rect(left + h.xMm, y, h.widthMm, l.lineMm), boxAlignment(h.alignRight),
                       q(h.text));
        y += l.lineMm;
    }

    const QFont body = reportFont(l.textPt);
    p.setFont(body);
    CellWriter cells(body, p.device());
    for (const auto& row : rowsOf(page)) {
        for (const auto& line : l.bandLines) {
            for (const auto& box : line) {
                const std::string text = cellText(row, box);
                const QRectF r = s.rect(left + box.xMm, y, box.widthMm, l.lineMm);
                if (containsText(text, m_highlight)) p.fillRect(r, kHighlight);
                cells.draw(p, r, q(text), box.alignRight);
            }
            y += l.lineMm;
        }
    }
    // The footer lines follow the last band on the last page only. rowsBottom keeps room for them
    // on every page.
    if (page == m_pageCount) textLines(l.footer, y);
}

void BandedReport::drawAll(QPagedPaintDevice& device, int first, int last) {
    first = std::max(1, first);
    // A `last` of zero or less means through the last page, and a larger value is capped at the
    // page count.
    last = last <= 0 ? m_pageCount : std::min(last, m_pageCount);
    QPainter painter;
    if (!painter.begin(&device)) throw core::Error("The report cannot be drawn on this device");
    for (int page = first; page <= last; ++page) {
        // A new page is started only between pages. The first page uses the page the device
        // already has.
        if (page > first && !device.newPage())
            throw core::Error("The report cannot start page " + std::to_string(page));
        drawPage(painter, page);
    }
    if (!painter.end()) throw core::Error("The report could not be finished");
}

void BandedReport::writePdf(const std::string& path) {
    writePdfFile(
        path, title(),
        QPageLayout(QPageSize(QSizeF(m_page.widthMm, m_page.heightMm), QPageSize::Millimeter),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)),
        [this](QPdfWriter& writer) { drawAll(writer); });
}

std::vector<std::vector<std::string>> BandedReport::pageTexts(int page) {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : rowsOf(page)) {
        std::vector<std::string> texts;
        if (const auto* list = std::get_if<ListLayout>(&m_layout)) {
            for (const auto& line : list->rowLines)
                for (const auto& box : line) texts.push_back(cellText(row, box));
        } else if (const auto* slip = std::get_if<SlipLayout>(&m_layout)) {
            for (const auto& line : slip->bandLines)
                for (const auto& box : line) texts.push_back(cellText(row, box));
        } else {
            // Address book rows have no boxes, so each of the row's values is searched instead.
            for (std::size_t i = 0; i < row.values.size(); ++i)
                texts.push_back(reportText(row.values[i]));
        }
        out.push_back(std::move(texts));
    }
    return out;
}

std::optional<int> BandedReport::findText(const std::string& text, int fromPage) {
    // Blank search text finds nothing. Otherwise the search returns the first page, from fromPage
    // on, where any cell contains the text ignoring case. The rows of every page passed over are
    // read along the way.
    if (core::trim(text).empty()) return std::nullopt;
    for (int page = std::max(1, fromPage); page <= m_pageCount; ++page)
        for (const auto& row : pageTexts(page))
            for (const auto& cell : row)
                if (containsText(cell, text)) return page;
    return std::nullopt;
}

}  // namespace printing
