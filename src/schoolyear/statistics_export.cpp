/*
 * Writes a StatTable to an .xlsx workbook through libxlsxwriter. It writes first into a ".part"
 * file beside the target, then renames that file over the target. Row 0 holds the bold title with
 * the period, row 1 the bold headings, and the table rows follow from row 2. Columns from
 * labelColumns() onward are written as numbers parsed with std::stod, earlier ones as XML-safe
 * text, and empty cells stay blank.
 */
#include "schoolyear/statistics_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>

#include "core/error.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace schoolyear {

void writeStatisticsSpreadsheet(const StatTable& table, const std::string& period, const std::string& path) {
    const fs::path target(path);
    const fs::path partial = target.parent_path() / (target.filename().string() + ".part");
    std::error_code ec;
    // A partial file left from an earlier attempt is removed first; any error is ignored through
    // ec.
    fs::remove(partial, ec);
    lxw_workbook* book = workbook_new(partial.string().c_str());
    if (!book) throw core::Error("Cannot save \"" + path + "\": the spreadsheet could not be started");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Statistics");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    const std::string title = core::xmlSafeText(table.title + (period.empty() ? "" : ", " + period));
    worksheet_write_string(sheet, 0, 0, title.c_str(), bold);
    const int labels = table.labelColumns();
    for (std::size_t c = 0; c < table.header.size(); ++c) {
        std::size_t width = core::characterCount(table.header[c]);
        for (const auto& row : table.rows)
            if (c < row.size()) width = std::max(width, core::characterCount(row[c]));
        // The width is the longer of the heading and the cells plus 2, kept within 8 to 60: a
        // widest entry of 3 characters gives 5, which is raised to 8.
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             std::clamp<double>(static_cast<double>(width) + 2, 8, 60), nullptr);
        worksheet_write_string(sheet, 1, static_cast<lxw_col_t>(c), core::xmlSafeText(table.header[c]).c_str(), bold);
    }
    lxw_row_t r = 2;
    for (const auto& row : table.rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            if (static_cast<int>(c) >= labels && !row[c].empty())
                worksheet_write_number(sheet, r, col, std::stod(row[c]), nullptr);
            else if (!row[c].empty())
                worksheet_write_string(sheet, r, col, core::xmlSafeText(row[c]).c_str(), nullptr);
        }
        ++r;
    }
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        // A failed close leaves the target untouched; only the partial file is removed.
        fs::remove(partial, ec);
        throw core::Error("Cannot save \"" + path + "\": " + lxw_strerror(result));
    }
    fs::rename(partial, target, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(partial, ec);
        throw core::Error("Cannot save \"" + path + "\": " + why);
    }
}

}  // namespace schoolyear
