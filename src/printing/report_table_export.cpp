/*
 * Exports a BandedReport as a flat table, either as a spreadsheet through libxlsxwriter or as an
 * HTML page. Column headings come from the layout's heading boxes, matched to the field boxes
 * beneath them by horizontal position. Rows arrive page by page through pageTexts, and list
 * layouts get a running number in front. Both writers write to a ".part" file beside the target
 * and rename it over the target only when the write has succeeded, removing the partial file on
 * every failure, so the target path is never left holding a half-written file.
 */
#include "printing/report_table_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <variant>

#include "core/error.h"
#include "core/text.h"
#include "printing/report_html.h"
#include "printing/report_renderer.h"

namespace printing {

namespace fs = std::filesystem;

namespace {

// The heading over a field box: the heading box of the same line whose span
// holds the box's left edge; when one heading spans several boxes (LOCATION
// over room, rack and row), the field's name follows it.
std::vector<std::string> boxHeadings(const std::vector<std::vector<HeadingBox>>& headingLines,
                                     const std::vector<std::vector<FieldBox>>& rowLines) {
    std::vector<std::string> out;
    for (std::size_t line = 0; line < rowLines.size(); ++line) {
        const std::vector<HeadingBox>* headings =
            line < headingLines.size() ? &headingLines[line] : nullptr;
        auto headingOf = [&](const FieldBox& box) -> const HeadingBox* {
            if (!headings) return nullptr;
            for (const HeadingBox& h : *headings)
                if (box.xMm + 0.01 >= h.xMm && box.xMm < h.xMm + h.widthMm - 0.01) return &h;
            return nullptr;
        };
        for (const FieldBox& box : rowLines[line]) {
            const HeadingBox* h = headingOf(box);
            // Without a heading, or under a blank one, the column is named after its field.
            if (!h || core::trim(h->text).empty()) {
                out.push_back(box.field);
                continue;
            }
            int sharing = 0;
            // Boxes on the same line that map to the same heading are counted; when three boxes
            // share one heading, each column reads that heading followed by its own field name,
            // while a box alone under its heading gets just the trimmed heading.
            for (const FieldBox& other : rowLines[line]) sharing += headingOf(other) == h ? 1 : 0;
            out.push_back(sharing > 1 ? core::trim(h->text) + " " + box.field : core::trim(h->text));
        }
    }
    return out;
}

bool numbered(const BandedReport& report) {
    // Only list layouts get the "No." column and row numbers.
    return std::holds_alternative<ListLayout>(report.layout());
}

// What a spreadsheet or page can hold: characters XML cannot carry are left
// out and bytes that are not UTF-8 become the replacement character, as in
// every other written document.
std::string printable(const std::string& text) { return core::xmlSafeText(text); }

fs::path partialOf(const std::string& path) {
    // For example "out/report.xlsx" becomes "out/report.xlsx.part", in the same directory as the
    // target.
    const fs::path target(path);
    return target.parent_path() / (target.filename().string() + ".part");
}

void moveInPlace(const fs::path& partial, const std::string& path) {
    std::error_code ec;
    fs::rename(partial, path, ec);
    if (ec) {
        // On a failed rename the partial file is removed and the rename's error is reported.
        fs::remove(partial, ec);
        throw core::Error("Cannot save \"" + path + "\": " + ec.message());
    }
}

}  // namespace

std::vector<std::string> reportTableHeadings(const BandedReport& report) {
    std::vector<std::string> out;
    if (const auto* list = std::get_if<ListLayout>(&report.layout())) {
        // This column pairs with the number forEachReportTableRow inserts for list layouts.
        out.push_back("No.");
        for (auto& h : boxHeadings(list->headingLines, list->rowLines)) out.push_back(h);
    } else if (const auto* slip = std::get_if<SlipLayout>(&report.layout())) {
        out = boxHeadings(slip->headingLines, slip->bandLines);
    } else {
        // Family page layouts have no heading boxes, so their columns are named after the reader's
        // fields.
        out = BandedReport::readerFields(report.layout());
    }
    return out;
}

void forEachReportTableRow(BandedReport& report,
                           const std::function<void(const std::vector<std::string>&)>& row) {
    const bool withNumber = numbered(report);
    for (int page = 1; page <= report.pageCount(); ++page) {
        // Numbering starts from each page's first running row number, so it continues across
        // pages, and only one page's texts are held at a time.
        std::int64_t number = report.firstRowOfPage(page);
        for (auto& texts : report.pageTexts(page)) {
            if (withNumber) texts.insert(texts.begin(), std::to_string(number++));
            row(texts);
        }
    }
}

void writeReportSpreadsheet(BandedReport& report, const std::string& path) {
    const fs::path partial = partialOf(path);
    std::error_code ec;
    // A leftover partial file from an earlier attempt is removed first.
    fs::remove(partial, ec);
    std::string tmpdir = fs::path(path).parent_path().string();
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter writes each row out as soon as the next one begins, so
    // rows must be written once and in ascending order; its temporary files go beside the target,
    // and tmpdir lives until the function returns.
    options.constant_memory = LXW_TRUE;
    if (!tmpdir.empty()) options.tmpdir = tmpdir.data();
    lxw_workbook* book = workbook_new_opt(partial.string().c_str(), &options);
    if (!book) throw core::Error("Cannot save \"" + path + "\": the spreadsheet could not be started");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Report");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);

    const auto headings = reportTableHeadings(report);
    // Widths from the headings (characters); the rows are written once, in order.
    for (std::size_t c = 0; c < headings.size(); ++c)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             std::clamp<double>(static_cast<double>(core::characterCount(headings[c])) + 4, 8, 60),
                             nullptr);
    // Row 0 holds the title, row 1 the headings, and data starts at row 2.
    worksheet_write_string(sheet, 0, 0, printable(report.title()).c_str(), bold);
    for (std::size_t c = 0; c < headings.size(); ++c)
        worksheet_write_string(sheet, 1, static_cast<lxw_col_t>(c), printable(headings[c]).c_str(), bold);
    lxw_row_t r = 2;
    try {
        forEachReportTableRow(report, [&](const std::vector<std::string>& texts) {
            for (std::size_t c = 0; c < texts.size(); ++c)
                if (!texts[c].empty())
                    worksheet_write_string(sheet, r, static_cast<lxw_col_t>(c), printable(texts[c]).c_str(),
                                           nullptr);
            ++r;
        });
    } catch (...) {
        // The workbook is closed before its partial file is removed.
        workbook_close(book);
        fs::remove(partial, ec);
        throw;
    }
    // The file is only completed at close, so this result decides whether the export succeeded.
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        fs::remove(partial, ec);
        throw core::Error("Cannot save \"" + path + "\": " + lxw_strerror(result));
    }
    moveInPlace(partial, path);
}

void writeReportHtmlTable(BandedReport& report, const std::string& path) {
    const fs::path partial = partialOf(path);
    {
        // Binary mode keeps the "\n" line ends as written.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) throw core::Error("Cannot save \"" + path + "\": it cannot be written");
        // The title is made printable and then escaped once, and is used both in the title tag and
        // in the heading.
        const std::string title = escapeHtml(printable(report.title()));
        out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" << title
            << "</title>\n<style>table{border-collapse:collapse}th,td{border:1px solid #999;"
               "padding:2px 6px;text-align:left;vertical-align:top}th{color:#800000}"
               "tr:nth-child(even) td{background:#f0f0f0}</style>\n</head>\n<body>\n<h1>"
            << title << "</h1>\n<table>\n<tr>";
        for (const auto& h : reportTableHeadings(report)) out << "<th>" << escapeHtml(printable(h)) << "</th>";
        out << "</tr>\n";
        try {
            forEachReportTableRow(report, [&](const std::vector<std::string>& texts) {
                out << "<tr>";
                // Every cell is written, empty ones included, so the columns stay aligned with the
                // headings.
                for (const auto& t : texts) out << "<td>" << escapeHtml(printable(t)) << "</td>";
                out << "</tr>\n";
            });
        } catch (...) {
            // The stream is closed before its file is removed.
            out.close();
            std::error_code ec;
            fs::remove(partial, ec);
            throw;
        }
        out << "</table>\n</body>\n</html>\n";
        // Flushing before the check catches failed writes anywhere in the page, not just the last
        // ones.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(partial, ec);
            throw core::Error("Cannot save \"" + path + "\": the disk refused the page");
        }
    }
    // The stream has been closed by the end of the block above, so the complete file is renamed
    // into place.
    moveInPlace(partial, path);
}

}  // namespace printing
