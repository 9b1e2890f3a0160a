#pragma once
// The banded report renderer: draws a report layout page by page with
// QPainter, on screen, to a printer or into a PDF file. Reports read their
// rows from a table; desk slips from rows in memory.
//
// Two passes: the first counts the rows (every row has a fixed height, so the
// count gives the page count, and "Page N of M" is right on page 1); the
// second draws pages, reading only the rows of the page being drawn. The
// report remembers where each page starts once it has been reached, so a page
// is drawn again, or after a jump, without reading the rows before it. A
// layout without a page height (the receipt roll) gets one page whose height
// the row count gives.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "printing/report_layout.h"
#include "printing/report_rows.h"

class QPainter;
class QPagedPaintDevice;

namespace printing {

class BandedReport {
public:
    // The reader must have been made for the layout's fields (see
    // readerFields). Counting happens here: the reader's count, no rows read.
    // A slip layout brings its own page; `page` serves the other layouts.
    BandedReport(std::unique_ptr<RowReader> reader, ReportLayout layout, PageGeometry page = {});
    ~BandedReport();

    // The fields a reader must provide for this layout.
    static std::vector<std::string> readerFields(const ReportLayout& layout);

    const std::string& title() const;
    const ReportLayout& layout() const { return m_layout; }
    // The page as drawn: a roll's height is worked out from its rows.
    const PageGeometry& geometry() const { return m_page; }
    // Lays the report out again on another page (paper size, orientation
    // and margin, as the preview's page setup chooses): rows per page and
    // the page count follow. A slip keeps its own page, and a page too small
    // for one row under the headings is refused; false then, nothing changed.
    bool setPage(const PageGeometry& page);
    std::int64_t rowCount() const { return m_rowCount; }
    int pageCount() const { return m_pageCount; }
    // Rows on a page (1-based), and the running number of its first row.
    int rowsOnPage(int page) const;
    std::int64_t firstRowOfPage(int page) const;

    // Draws one page (1-based) filling the painter's device as a page of the
    // report's size (its logical resolution gives the scale).
    void drawPage(QPainter& painter, int page);

    // Finds where pages start up to `page` (reading only row keys). Returns
    // whether every page's start is known afterwards.
    bool layOutUpTo(int page);
    int pagesLaidOut() const { return static_cast<int>(m_pageStarts.size()); }

    // Draws every page in turn (or pages first to last) on a paged device (a
    // printer or a PDF writer), a page in memory at a time.
    void drawAll(QPagedPaintDevice& device, int first = 1, int last = 0);
    // Writes the whole report as a PDF file (core::Error when it cannot).
    void writePdf(const std::string& path);

    // The first page from `fromPage` on whose rows show `text` (without
    // regard to case); and the text to mark on the pages drawn afterwards.
    std::optional<int> findText(const std::string& text, int fromPage);
    void setHighlight(const std::string& text) { m_highlight = text; }

    // The displayed texts of a page's rows (for tests and find): one entry
    // per row, the layout's fields in order.
    std::vector<std::vector<std::string>> pageTexts(int page);

private:
    void paginate();
    std::vector<ReportRow> rowsOf(int page);
    std::string cellText(const ReportRow& row, const FieldBox& box) const;
    void drawList(QPainter& p, int page, const ListLayout& l);
    void drawFamily(QPainter& p, int page, const FamilyPageLayout& l);
    void drawSlip(QPainter& p, int page, const SlipLayout& l);
    void drawFooter(QPainter& p, int page);
    void drawTitle(QPainter& p, double y) const;
    // Where the first row of a page stands, and where the rows must end.
    double listTop(int page) const;
    double rowsBottom() const;
    double pageLineTop() const;
    bool hasPageLine() const;

    // Constant after construction, but for the page setup
    std::unique_ptr<RowReader> m_reader;
    ReportLayout m_layout;
    PageGeometry m_page;
    std::int64_t m_rowCount = 0;
    int m_pageCount = 1;
    double m_rowHeight = 0;
    int m_firstPageRows = 1;
    int m_otherPageRows = 1;

    // Pages reached so far: the key of the row before each page's first row
    // (none for page 1).
    std::vector<std::optional<RowKey>> m_pageStarts;
    std::string m_highlight;
};

}  // namespace printing
