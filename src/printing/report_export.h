#pragma once
// The catalogue export grid: every copy's main fields as rows of a ten-column
// grid, saved as a spreadsheet. Row 0 and column 0 are the grid's fixed
// header and stay empty; data row n holds copy n. The grid is a view over the
// book table, not a copy of it: it keeps where every block of rows starts and
// reads a block when a cell of it is wanted.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printing/report_rows.h"

namespace store {
class Table;
}

namespace printing {

class CatalogueExportGrid {
public:
    static constexpr int kColumns = 10;
    static constexpr std::size_t kBlock = 256;

    CatalogueExportGrid() = default;
    ~CatalogueExportGrid();

    // The copy being sent, for the boxes that follow it.
    struct Progress {
        std::int64_t number = 0;  // n, from 1
        std::int64_t total = 0;
        std::string code, title, author, publisher, udc, room, rack, row;
    };

    // Sends every copy of the table (open, in its current order) into the
    // grid. `progress` is called now and then while sending and for the last
    // copy; the grid then has n + 10 rows.
    void send(store::Table& books, const std::function<void(const Progress&)>& progress);

    // Rows and copies: before sending, the fixed row alone.
    int rowCount() const;
    std::int64_t copyCount() const { return m_copies; }
    // The text of cell (column, row); empty outside the data rows.
    std::string cell(int column, int row);
    // The column widths in pixels.
    static int columnWidth(int column);

    // Writes the whole grid, fixed row and column and empty rows included, to
    // an .xlsx file: grid cell (c, r) at sheet row r + 1, column c + 1, on the
    // sheet "My Stringgrid Data". The file is written beside the target and
    // moved over it at the end, so a failed save (core::Error saying why)
    // leaves an earlier file as it was.
    void saveXlsx(const std::string& path);

private:
    const std::vector<std::string>& rowOf(std::int64_t copy);  // 1-based

    std::unique_ptr<TableRowReader> m_reader;
    std::int64_t m_copies = 0;
    std::vector<std::optional<RowKey>> m_blockStarts;  // key before each block's first row
    std::int64_t m_cachedBlock = -1;
    std::vector<std::vector<std::string>> m_cache;
};

// The grid's text for a copy: "MRV-" and the item code.
std::string exportCode(const std::string& itemCode);

}  // namespace printing
