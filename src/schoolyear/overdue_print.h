#pragma once
// The overdue lists on paper: one notice per member, several to an A4 page
// with cut lines between them, each headed with the member's class and
// saying which notice it is; the class summary for the teacher; and the
// list itself as a report table (preview, PDF, spreadsheet).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printing/report_renderer.h"
#include "schoolyear/overdue.h"

class QPainter;
class QPagedPaintDevice;

namespace schoolyear {

// The notice of one member as a desk-slip layout, as long as its loans need:
// the notice heading ("SECOND NOTICE" when it is the second), the class, the
// member, the day, then one band per loan (item code, title, due date, days
// late, amount, notice number) and the total.
std::unique_ptr<printing::BandedReport> memberNotice(const OverdueMember& member,
                                                     const core::DateTime& day);

// Every member's notice, laid on A4 pages top to bottom: each class starts a
// page, a dashed cut line runs between two notices, and a notice longer than
// a page takes pages of its own.
class NoticeSheets {
public:
    NoticeSheets(const std::vector<OverdueClass>& classes, const core::DateTime& day);
    ~NoticeSheets();

    static constexpr double kPageWidthMm = 210;
    static constexpr double kPageHeightMm = 297;

    int pageCount() const { return m_pageCount; }
    int noticeCount() const { return static_cast<int>(m_notices.size()); }
    // Draws one page (1-based) on a device whose logical resolution gives
    // the scale, as the report renderer does.
    void drawPage(QPainter& painter, int page);
    // Every page on a printer or PDF writer.
    void drawAll(QPagedPaintDevice& device);
    // Writes the pages as a PDF file, beside the target and renamed over it;
    // core::Error when it cannot (an earlier file stays whole).
    void writePdf(const std::string& path);

private:
    struct Placement {
        int sheet;        // page of the sheets, 1-based
        std::size_t notice;
        int noticePage;   // page of the notice drawn there
        double topMm;
        double heightMm;
    };
    std::vector<std::unique_ptr<printing::BandedReport>> m_notices;
    std::vector<Placement> m_placements;
    int m_pageCount = 0;
};

// One printing of notices: the notices of `loans` (grouped by class) go to
// `output` (a printer, a PDF file), and only when it succeeded is the
// printing logged, per loan, at `when` by `user`. A failed output rises as
// it came and logs nothing. Returns the number of notices (members).
int issueNotices(store::DataModule& data, const std::vector<OverdueLoan>& loans,
                 const core::DateTime& day, const std::function<void(NoticeSheets&)>& output,
                 const core::DateTime& when, const std::string& user);

// The overdue list as a report: one row per loan with class, member, name,
// item code, title, due date, days late, amount and the notices so far.
std::unique_ptr<printing::BandedReport> overdueListReport(const std::vector<OverdueLoan>& loans,
                                                          const core::DateTime& day);

// The class summary for the teachers: per member of each class the number
// of overdue copies, the most days late, the amount and the next notice's
// number, then a total line for the class.
std::unique_ptr<printing::BandedReport> classSummaryReport(const std::vector<OverdueClass>& classes,
                                                           const core::DateTime& day);

}  // namespace schoolyear
