#pragma once
// Reading a spreadsheet the librarian brings along: a CSV text file (its
// character encoding and delimiter found out, both can be overridden) or an
// .xlsx workbook (its first sheet). Either becomes a Sheet: rows of cells as
// UTF-8 text, each row with the line of the file it starts on.
//
// A file that cannot be read as a whole (missing, empty, too large, not text,
// not a workbook, a quote left open) gives a message and no rows. A row with
// more or fewer cells than the header is kept as it is: the import refuses
// that row alone, naming its line.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moving {

// Files larger than this are refused before they are read.
inline constexpr std::uintmax_t kMaxFileBytes = 64ull * 1024 * 1024;

enum class Encoding { Utf8, Windows1252 };

struct SheetRow {
    int line = 0;  // line of the file (row of the sheet) the row starts on, 1-based
    std::vector<std::string> cells;
};

struct CsvOptions {
    std::optional<Encoding> encoding;  // nullopt: found out from the bytes
    std::optional<char> delimiter;     // nullopt: found out from the first lines
};

struct Sheet {
    // Empty when the file was read; otherwise why not, and `rows` is empty.
    std::string error;
    bool isWorkbook = false;
    Encoding encoding = Encoding::Utf8;  // CSV: the encoding used
    char delimiter = ',';                // CSV: the delimiter used
    // The header row first, then the data rows; rows whose cells are all
    // blank are left out.
    std::vector<SheetRow> rows;
};

// The rows of a sheet, one at a time. A CSV file is read in pieces as its
// rows are asked for, so a large file is never held whole; a workbook is read
// whole (its sheet is one XML document).
class SheetRows {
public:
    virtual ~SheetRows() = default;

    // Opens a CSV or .xlsx file as readSheet reads it. Without `maxRows`, a
    // file that readSheet would refuse (a quote left open, no rows) is
    // refused here too, before any row is given: it is read through once to
    // find out, keeping nothing but its header. With `maxRows` > 0 only that
    // many data rows are given and the file is read no further than needed.
    static std::unique_ptr<SheetRows> open(const std::string& path, const CsvOptions& options = {},
                                           std::size_t maxRows = 0);
    // The rows of a sheet already read; it must outlive the object.
    static std::unique_ptr<SheetRows> over(const Sheet& sheet);

    // Empty when the file can be read; otherwise why not, and no rows are given.
    const std::string& error() const { return m_error; }
    bool isWorkbook() const { return m_isWorkbook; }
    Encoding encoding() const { return m_encoding; }
    char delimiter() const { return m_delimiter; }
    const SheetRow& headerRow() const { return m_header; }
    const std::vector<std::string>& header() const { return m_header.cells; }
    // Whether any row follows the header.
    bool hasDataRows() const { return m_hasDataRows; }

    // The next data row (rows whose cells are all blank are left out);
    // false after the last one.
    virtual bool next(SheetRow& row) = 0;

protected:
    std::string m_error;
    bool m_isWorkbook = false;
    Encoding m_encoding = Encoding::Utf8;
    char m_delimiter = ',';
    SheetRow m_header;
    bool m_hasDataRows = false;
};

// Reads a CSV or .xlsx file; a workbook is recognised by its content (a zip
// archive), not by its name. `maxRows` > 0 stops after that many data rows
// (the preview reads only the start of a large file).
Sheet readSheet(const std::string& path, const CsvOptions& options = {}, std::size_t maxRows = 0);

// The CSV reading of bytes already in memory (what readSheet does for a text
// file). `what` names the file in messages.
Sheet parseCsv(const std::string& bytes, const CsvOptions& options, const std::string& what,
               std::size_t maxRows = 0);

// Whether the bytes are valid UTF-8 text.
bool isValidUtf8(const std::string& bytes);
// Windows-1252 bytes as UTF-8 (the five unassigned bytes become U+FFFD).
std::string windows1252ToUtf8(const std::string& bytes);

std::string encodingName(Encoding encoding);
// "comma", "semicolon", "tab", "|".
std::string delimiterName(char delimiter);

// One CSV record: cells quoted where they hold the delimiter, a quote or a
// line break, lines ended with CR LF. For the refused-rows file.
std::string csvLine(const std::vector<std::string>& cells, char delimiter = ',');

}  // namespace moving
