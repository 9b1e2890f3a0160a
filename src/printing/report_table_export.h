#pragma once
// A report as a table, for the exports of the preview window: one column per
// field box of the report (the running number first in a list report), the
// column's heading as the page header shows it, and every row's texts as the
// pages show them. Written as a spreadsheet or as an HTML page; the values
// are always text, never formulas or markup.

#include <functional>
#include <string>
#include <vector>

namespace printing {

class BandedReport;

// The column headings of the report's table.
std::vector<std::string> reportTableHeadings(const BandedReport& report);

// Calls `row` for every row of the report, in report order, with as many
// texts as there are headings. Reads the rows page by page.
void forEachReportTableRow(BandedReport& report,
                           const std::function<void(const std::vector<std::string>&)>& row);

// Writes the report's table as an .xlsx file: the title in the first row,
// the headings in the second (bold), then one row per report row, every
// cell a text. Written beside the target and renamed over it at the end; a
// failure throws core::Error saying why and leaves an earlier file whole.
void writeReportSpreadsheet(BandedReport& report, const std::string& path);

// Writes the report's table as an HTML page (UTF-8): the title as its
// heading, then a table of the headings and rows, every value escaped.
// Written beside the target and renamed over it; core::Error on failure.
void writeReportHtmlTable(BandedReport& report, const std::string& path);

}  // namespace printing
