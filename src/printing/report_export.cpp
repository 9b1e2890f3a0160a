/*
 * Exports the book table as a grid of text cells and as an .xlsx file. send reads the books in
 * blocks of kBlock rows through TableRowReader, counts them, reports progress after each block and
 * records the key each block starts from. cell then fetches any row on demand by re-reading its
 * block, and only the latest block is cached. saveXlsx walks every cell in row order into a
 * constant-memory workbook written beside the target and renamed over it. Before send the grid is
 * one blank row.
 */
#include "printing/report_export.h"

#include <xlsxwriter.h>

#include <filesystem>

#include "core/error.h"
#include "core/text.h"
#include "store/table.h"

namespace printing {

namespace {

// Grid columns 2.. and the book fields they show (column 1 is the number).
const std::vector<std::string> kFields = {"KDBARANG", "TITLE", "AUTHOR", "PUBLISHER",
                                          "UDC",      "CNKLS", "CNRAK",  "CNBRS"};
// Pixel widths of the grid columns. saveXlsx divides them by 7 for spreadsheet widths, so 471
// becomes about 67.3.
constexpr int kWidths[CatalogueExportGrid::kColumns] = {10, 50, 110, 471, 471, 471, 50, 50, 50, 50};

}  // namespace

// Trims the item code and prefixes it, so " B12 " becomes "MRV-B12".
std::string exportCode(const std::string& itemCode) { return "MRV-" + core::trim(itemCode); }

CatalogueExportGrid::~CatalogueExportGrid() = default;

// Columns outside the table get width 0 rather than an out-of-bounds read.
int CatalogueExportGrid::columnWidth(int column) {
    return column >= 0 && column < kColumns ? kWidths[column] : 0;
}

// Row 0 and the ten rows from m_copies + 1 on stay blank. With 250 books there are 260 rows: row 0
// blank, rows 1 to 250 data, rows 251 to 259 blank.
int CatalogueExportGrid::rowCount() const { return m_reader ? static_cast<int>(m_copies + 10) : 1; }

void CatalogueExportGrid::send(store::Table& books,
                               const std::function<void(const Progress&)>& progress) {
    // All state is reset, so send can run again. Block 0 has no start key, and each later block
    // starts at the key of the previous block's last row.
    m_reader = std::make_unique<TableRowReader>(books, kFields);
    m_copies = 0;
    m_blockStarts.assign(1, std::nullopt);
    m_cachedBlock = -1;
    m_cache.clear();
    const std::int64_t total = m_reader->count();
    for (;;) {
        auto rows = m_reader->read(m_blockStarts.back(), kBlock);
        if (rows.empty()) break;
        m_copies += static_cast<std::int64_t>(rows.size());
        const ReportRow& last = rows.back();
        if (progress) {
            Progress p;
            p.number = m_copies;
            p.total = total;
            p.code = reportText(last.values[0]);
            p.title = reportText(last.values[1]);
            p.author = reportText(last.values[2]);
            p.publisher = reportText(last.values[3]);
            p.udc = reportText(last.values[4]);
            p.room = reportText(last.values[5]);
            p.rack = reportText(last.values[6]);
            p.row = reportText(last.values[7]);
            progress(p);
        }
        // A short block is the last. After a full block its last key is recorded and one more read
        // is tried; that read returns empty when the table ended exactly on a block boundary.
        if (rows.size() < kBlock) break;
        m_blockStarts.push_back(last.key);
    }
}

const std::vector<std::string>& CatalogueExportGrid::rowOf(std::int64_t copy) {
    // Copies are numbered from 1. With a block size of 100, copy 250 lies in block 2 at position
    // 49.
    std::int64_t block = (copy - 1) / static_cast<std::int64_t>(kBlock);
    // Only one block is cached, so reading in row order re-reads each block once, while jumping
    // between blocks re-reads on every switch.
    if (block != m_cachedBlock) {
        m_cache.clear();
        m_cachedBlock = block;
        // A block beyond the recorded starts leaves the cache empty, and the caller gets the empty
        // row.
        if (block < static_cast<std::int64_t>(m_blockStarts.size())) {
            for (const auto& r :
                 m_reader->read(m_blockStarts[static_cast<std::size_t>(block)], kBlock)) {
                std::vector<std::string> texts;
                for (const auto& v : r.values) texts.push_back(reportText(v));
                m_cache.push_back(std::move(texts));
            }
        }
    }
    // Static so that a reference can be returned when the position lies past the rows now in the
    // table.
    static const std::vector<std::string> kNone;
    std::size_t at = static_cast<std::size_t>((copy - 1) % static_cast<std::int64_t>(kBlock));
    return at < m_cache.size() ? m_cache[at] : kNone;
}

std::string CatalogueExportGrid::cell(int column, int row) {
    // Column 0, row 0 and anything outside the sent rows and grid columns stay blank.
    if (!m_reader || row < 1 || row > m_copies || column < 1 || column >= kColumns) return {};
    if (column == 1) return std::to_string(row);
    const auto& texts = rowOf(row);
    if (texts.empty()) return {};  // the copy went away since sending
    // Columns 2 on map to the kFields values in order. Only the book id column gets the export
    // prefix.
    const std::string& value = texts[static_cast<std::size_t>(column - 2)];
    return column == 2 ? exportCode(value) : value;
}

void CatalogueExportGrid::saveXlsx(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // The partial file sits in the target's directory, so the final rename replaces the target
    // whole without crossing file systems.
    const fs::path partial = target.parent_path() / (target.filename().string() + ".part");
    std::error_code ec;
    // A leftover partial file from an earlier run is removed before the workbook opens it anew.
    fs::remove(partial, ec);

    // In constant-memory mode libxlsxwriter keeps its temporary files in tmpdir, here the target's
    // directory. The string must stay alive until the workbook closes.
    std::string tmpdir = target.parent_path().string();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    lxw_workbook* book = workbook_new_opt(partial.string().c_str(), &options);
    if (!book)
        throw core::Error("Cannot save \"" + path + "\": the spreadsheet could not be started");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "My Stringgrid Data");
    // A plain format makes the empty cells part of the sheet, so it spans the whole grid.
    lxw_format* plain = workbook_add_format(book);
    for (int c = 0; c < kColumns; ++c)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             kWidths[c] / 7.0, nullptr);
    const int rows = rowCount();
    // Constant memory: every row is written in order, once.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const auto sr = static_cast<lxw_row_t>(r);
            const auto sc = static_cast<lxw_col_t>(c);
            // A non-empty number column is written as the number r itself rather than its text, so
            // the sheet holds it as a number.
            std::string text = cell(c, r);
            if (text.empty())
                worksheet_write_blank(sheet, sr, sc, plain);
            else if (c == 1)
                worksheet_write_number(sheet, sr, sc, static_cast<double>(r), nullptr);
            else
                worksheet_write_string(sheet, sr, sc, core::xmlSafeText(text).c_str(), nullptr);
        }
    }
    // The file is only written out on close, so a failure shows here; the partial file is then
    // removed and any older target kept.
    lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        fs::remove(partial, ec);
        throw core::Error("Cannot save \"" + path + "\": " + lxw_strerror(result));
    }
    // Only a rename that succeeds replaces the target. On failure the partial file is removed and
    // the target left as it was.
    fs::rename(partial, target, ec);
    if (ec) {
        fs::remove(partial, ec);
        throw core::Error("Cannot save \"" + path + "\": " + ec.message());
    }
}

}  // namespace printing
