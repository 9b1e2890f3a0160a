/*
 * Turns overdue data into paper and PDF. memberNotice builds one slip layout per member, with a
 * band per loan fed from in-memory rows. NoticeSheets lays those notices out on A4 sheets once, in
 * its constructor, as placements (sheet, notice, notice page, top); drawPage, drawAll and writePdf
 * later replay those placements. issueNotices runs an output over the sheets and logs the printing
 * only after the output returns. The two list reports build column layouts over rows made from the
 * loans and classes.
 */
#include "schoolyear/overdue_print.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QString>
#include <algorithm>
#include <filesystem>

#include "core/error.h"
#include "core/text.h"
#include "printing/pdf_file.h"
#include "printing/report_layout.h"
#include "printing/report_rows.h"

namespace schoolyear {

namespace {

using printing::FieldBox;
using printing::HeadingBox;
using printing::SlipLayout;
using printing::SlipTextLine;

// A notice is 194 mm wide on the A4 page: 8 mm margins on either side.
constexpr double kNoticeMarginMm = 8;
constexpr double kNoticeWidthMm = 194;
// Room kept around a cut line between two notices.
constexpr double kCutGapMm = 6;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Every cell is text, and each column is ValueForm::Text, so numbers print exactly as already
// formatted.
store::Value text(const std::string& s) { return s; }

// A single full-width line, left-aligned; the flags are bold, large type, and a rule above, in
// that order.
SlipTextLine line(std::string text, bool bold = false, bool large = false, bool ruleAbove = false) {
    return {{HeadingBox{std::move(text), 0, kNoticeWidthMm, false}},
            bold, large, ruleAbove};
}

// Fills the gap in "This is the ... notice"; used only from the second notice on. From 4 on it
// gives the number itself.
std::string noticeWord(int number) {
    switch (number) {
        case 1: return "first";
        case 2: return "second";
        case 3: return "third";
        default: return "notice no. " + std::to_string(number) + ",";
    }
}

}  // namespace

std::unique_ptr<printing::BandedReport> memberNotice(const OverdueMember& member,
                                                     const core::DateTime& day) {
    const int number = member.noticeNumber();
    SlipLayout l;
    l.title = noticeHeading(number);
    // A page height of 0 leaves the notice as long as its loans need; NoticeSheets reads that
    // height back from geometry().
    l.page = {NoticeSheets::kPageWidthMm, 0, kNoticeMarginMm};
    l.textPt = 9;
    l.largePt = 12;
    l.lineMm = 4.6;
    // A member without a class prints "-".
    const std::string cls = member.memberClass.empty() ? "-" : member.memberClass;
    // The heading takes 0 to 120 mm and the right-aligned class takes 120 to 194 mm, so together
    // they fill the notice width.
    l.header.push_back({{HeadingBox{noticeHeading(number), 0, 120, false},
                         HeadingBox{"Class " + cls, 120, 74, true}},
                        true, true, false});
    l.header.push_back(line("To: " + member.name + " (" + member.code + ")", true));
    l.header.push_back(line("Date: " + day.toDateText()));
    if (number >= 2)
        l.header.push_back(line("This is the " + noticeWord(number) +
                                " notice: the books below are still not returned."));
    else
        l.header.push_back(line("The books below are past their due date. Please return them to the library."));

    // Keeps each heading and its value at the same x and width, so headings sit over their values;
    // the numeric columns align right. The last column ends at 186 mm, inside the 194 mm width.
    auto column = [&l](std::vector<HeadingBox>& h, std::vector<FieldBox>& b, const char* heading,
                       const char* field, double x, double w, bool right = false) {
        h.push_back({heading, x, w, right});
        b.push_back({field, x, w, printing::ValueForm::Text, right});
    };
    std::vector<HeadingBox> headings;
    std::vector<FieldBox> boxes;
    column(headings, boxes, "Book ID#", "KDBARANG", 0, 30);
    column(headings, boxes, "Title", "TITLE", 31, 82);
    column(headings, boxes, "Due date", "TGJANJI", 114, 20);
    column(headings, boxes, "Days late", "DENDAHARI", 135, 15, true);
    column(headings, boxes, "Amount", "DENDAPAID", 151, 20, true);
    column(headings, boxes, "Notice", "NOTICENO", 172, 14, true);
    l.headingLines.push_back(std::move(headings));
    l.bandLines.push_back(std::move(boxes));

    // The box runs from 131 to 171 mm, so the total's right edge lines up with the Amount column
    // (151 + 20).
    l.footer.push_back({{HeadingBox{"Total", 0, 60, false},
                         HeadingBox{core::formatAmount(member.total()), 131, 40, true}},
                        true, false, true});

    // Values go in the same order as the field names given to the reader below. NOTICENO is the
    // loan's next number, the one recordNotices computes as count + 1 when the log has not changed
    // in between.
    std::vector<std::vector<store::Value>> rows;
    for (const OverdueLoan& loan : member.loans)
        rows.push_back({text(loan.itemCode), text(loan.title), text(loan.due.toDateText()),
                        text(loan.penalty.daysText), text(loan.penalty.amountText),
                        text(std::to_string(loan.nextNotice()))});
    auto reader = std::make_unique<printing::MemoryRowReader>(
        std::vector<std::string>{"KDBARANG", "TITLE", "TGJANJI", "DENDAHARI", "DENDAPAID", "NOTICENO"},
        std::move(rows));
    return std::make_unique<printing::BandedReport>(std::move(reader), std::move(l));
}

// Notices are stacked down each sheet with a 6 mm gap, and the first notice of each class opens a
// new sheet. With 120 mm notices, the first sits at 0 and the second at 126, ending at 246. A
// third would need 246 + 6 + 120 = 372 mm, more than 297, so it starts the next sheet.
NoticeSheets::NoticeSheets(const std::vector<OverdueClass>& classes, const core::DateTime& day) {
    const double usable = kPageHeightMm;
    int sheet = 0;
    double y = 0;
    for (const OverdueClass& cls : classes) {
        bool classStarts = true;
        for (const OverdueMember& member : cls.members) {
            auto notice = memberNotice(member, day);
            const double h = notice->geometry().heightMm;
            const std::size_t index = m_notices.size();
            // Such a notice is re-laid on full A4 pages, one sheet per page at top 0. Setting y to
            // the page height makes the next notice's need exceed the page, so that notice starts
            // a sheet too.
            if (h > usable) {
                // Longer than a page: the notice is laid out on whole A4
                // pages of its own.
                notice->setPage({kPageWidthMm, kPageHeightMm, kNoticeMarginMm});
                for (int p = 1; p <= notice->pageCount(); ++p)
                    m_placements.push_back({++sheet, index, p, 0, kPageHeightMm});
                y = usable;  // the next notice starts a page
            } else {
                const double need = y == 0 ? h : y + kCutGapMm + h;
                if (sheet == 0 || classStarts || need > usable) {
                    ++sheet;
                    y = 0;
                }
                const double top = y == 0 ? 0 : y + kCutGapMm;
                m_placements.push_back({sheet, index, 1, top, h});
                y = top + h;
            }
            classStarts = false;
            m_notices.push_back(std::move(notice));
        }
    }
    // The last sheet number is the page count; 0 when no class has members.
    m_pageCount = sheet;
}

NoticeSheets::~NoticeSheets() = default;

void NoticeSheets::drawPage(QPainter& painter, int page) {
    // Logical dots per inch over 25.4 mm per inch gives the scale from millimetres to device
    // units.
    const double perMm = painter.device()->logicalDpiX() / 25.4;
    bool first = true;
    for (const Placement& p : m_placements) {
        if (p.sheet != page) continue;
        if (!first) {
            // The cut line: dashed, across the page, in the middle of the gap.
            painter.save();
            QPen pen(Qt::gray);
            pen.setStyle(Qt::DashLine);
            pen.setWidthF(0.3 * perMm);
            painter.setPen(pen);
            const double y = (p.topMm - kCutGapMm / 2) * perMm;
            painter.drawLine(QPointF(4 * perMm, y), QPointF((kPageWidthMm - 4) * perMm, y));
            painter.restore();
        }
        first = false;
        // The translation moves the notice to its top, and save and restore stop it from adding up
        // across the notices on a page.
        painter.save();
        painter.translate(0, p.topMm * perMm);
        m_notices[p.notice]->drawPage(painter, p.noticePage);
        painter.restore();
    }
}

void NoticeSheets::drawAll(QPagedPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device)) throw core::Error("The notices cannot be drawn on this device");
    for (int page = 1; page <= m_pageCount; ++page) {
        // The device starts on a page, so only pages after the first ask for a new one.
        if (page > 1 && !device.newPage())
            throw core::Error("The notices cannot start page " + std::to_string(page));
        drawPage(painter, page);
    }
    if (!painter.end()) throw core::Error("The notices could not be finished");
}

// A4 portrait with zero margins, so every millimetre position counts from the paper's edge.
void NoticeSheets::writePdf(const std::string& path) {
    if (m_pageCount == 0) throw core::Error("There is no overdue notice to write");
    printing::writePdfFile(
        path, "Overdue notices",
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)),
        [this](QPdfWriter& writer) { drawAll(writer); });
}

// If output throws, recordNotices is never reached and nothing is logged. The return value counts
// notices (members), not the log rows written.
int issueNotices(store::DataModule& data, const std::vector<OverdueLoan>& loans,
                 const core::DateTime& day, const std::function<void(NoticeSheets&)>& output,
                 const core::DateTime& when, const std::string& user) {
    if (loans.empty()) return 0;
    NoticeSheets sheets(groupByClass(loans), day);
    output(sheets);
    recordNotices(data, loans, when, user);
    return sheets.noticeCount();
}

// Two lines per loan, the book on the second. The notices cell is the count, followed by the last
// notice's date in brackets when at least one was printed.
std::unique_ptr<printing::BandedReport> overdueListReport(const std::vector<OverdueLoan>& loans,
                                                          const core::DateTime& day) {
    printing::ListLayoutBuilder b("OVERDUE BOOKS on " + day.toDateText(), false, 10);
    b.column("CLASS", "KELAS", 11)
        .column("MEMBER", "KDFANGGOTA", 34)
        .column("NAME", "NMANGGOTA", 50)
        .column("DATE DUE", "TGJANJI", 21)
        .column("DAYS", "DENDAHARI", 12)
        .column("AMOUNT", "DENDAPAID", 24)
        .column("NOTICES", "NOTICES", 30)
        .nextLine()
        .column("BOOK ID#", "KDBARANG", 34)
        .column("BOOK TITLE", "TITLE", 140);
    std::vector<std::vector<store::Value>> rows;
    for (const OverdueLoan& l : loans) {
        std::string notices = std::to_string(l.notices.count);
        if (l.notices.count > 0) notices += " (" + l.notices.last.toDateText() + ")";
        rows.push_back({text(l.memberClass), text(l.memberCode), text(l.memberName),
                        text(l.due.toDateText()), text(l.penalty.daysText),
                        text(l.penalty.amountText), text(notices), text(l.itemCode), text(l.title)});
    }
    printing::ListLayout layout = b.build();
    auto reader = std::make_unique<printing::MemoryRowReader>(layout.fields(), std::move(rows));
    return std::make_unique<printing::BandedReport>(std::move(reader), std::move(layout));
}

// Each class gets its member rows and then a total row. The total row carries its label in the
// NAME column and the loan count under BOOKS; its KELAS cell stays empty for a class without a
// name, while the label shows "-".
std::unique_ptr<printing::BandedReport> classSummaryReport(const std::vector<OverdueClass>& classes,
                                                           const core::DateTime& day) {
    printing::ListLayoutBuilder b("OVERDUE BOOKS BY CLASS on " + day.toDateText(), false, 10);
    b.column("CLASS", "KELAS", 14)
        .column("MEMBER", "KDFANGGOTA", 36)
        .column("NAME", "NMANGGOTA", 60)
        .column("BOOKS", "BOOKS", 14)
        .column("MOST DAYS", "DENDAHARI", 20)
        .column("AMOUNT", "DENDAPAID", 26)
        .column("NOTICE", "NOTICENO", 16);
    std::vector<std::vector<store::Value>> rows;
    for (const OverdueClass& c : classes) {
        for (const OverdueMember& m : c.members)
            rows.push_back({text(c.name), text(m.code), text(m.name),
                            text(std::to_string(m.loans.size())), text(std::to_string(m.days())),
                            text(core::formatAmount(m.total())),
                            text(std::to_string(m.noticeNumber()))});
        rows.push_back({text(c.name), text(""),
                        text("Total of class " + (c.name.empty() ? std::string("-") : c.name) +
                             " (members: " + std::to_string(c.members.size()) + ")"),
                        text(std::to_string(c.loanCount())), text(""),
                        text(core::formatAmount(c.total())), text("")});
    }
    printing::ListLayout layout = b.build();
    auto reader = std::make_unique<printing::MemoryRowReader>(layout.fields(), std::move(rows));
    return std::make_unique<printing::BandedReport>(std::move(reader), std::move(layout));
}

}  // namespace schoolyear
