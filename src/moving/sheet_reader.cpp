/*
 * Reads an import sheet, either a CSV text file or the first sheet of an .xlsx workbook, into rows
 * of cells that each carry their line number. A sheet can be read whole (Sheet, through parseCsv
 * or readSheet) or one row at a time (SheetRows). SheetRows::open checks the file's size and first
 * bytes, then picks one of three readers: an in-memory sheet for refusals and workbook previews;
 * CsvFileRows, which feeds line-feed-ended pieces to CsvParser; or WorkbookRows, which streams the
 * sheet XML with libxml2 after openWorkbook has read the archive's workbook parts and shared
 * texts. Every reader drops blank rows, and the first row kept is the header. csvLine turns cells
 * back into a CSV line.
 */
#include "moving/sheet_reader.h"

#include <libxml/xmlreader.h>
#include <zip.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>

#include "core/text.h"

namespace moving {

namespace {

// The name used in most messages, which is the last path component: "/data/books.csv" gives
// "books.csv".
std::string fileLabel(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// A Sheet holding only its error and no rows. Callers test error before looking at rows.
Sheet failed(std::string message) {
    Sheet s;
    s.error = std::move(message);
    return s;
}

// True for a row with no cells or with cells that all trim to nothing. Each reader skips such
// rows, so a line such as ",,," is not a row and does not count toward maxRows.
bool allBlank(const std::vector<std::string>& cells) {
    for (const auto& c : cells)
        if (!core::trim(c).empty()) return false;
    return true;
}

// The delimiter among comma, semicolon, tab and bar that splits the first
// lines (outside quotes) most often and most evenly: the one whose smallest
// count over those lines is largest, ties broken by the total.
char detectDelimiter(const std::string& text) {
    // The order of the candidates settles full ties: a later candidate wins only with a strictly
    // larger minimum, or an equal minimum and a larger total. Comma is also what is returned when
    // no candidate occurs at all.
    constexpr std::array<char, 4> candidates{',', ';', '\t', '|'};
    std::array<std::vector<int>, 4> counts;
    std::array<int, 4> current{};
    bool quoted = false;
    int lines = 0;
    // Closes a line: its count for each candidate is stored and the running counts start again. A
    // line feed inside quotes does not get here, so a quoted cell spanning lines counts as one
    // line.
    auto endLine = [&] {
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            counts[k].push_back(current[k]);
            current[k] = 0;
        }
        ++lines;
    };
    // At most 20 lines are looked at. A doubled quote "" toggles `quoted` twice, so it leaves the
    // state as it was.
    for (std::size_t i = 0; i < text.size() && lines < 20; ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '\n')
            endLine();
        else if (!quoted)
            for (std::size_t k = 0; k < candidates.size(); ++k)
                if (c == candidates[k]) ++current[k];
    }
    // The text after the last line feed (possibly nothing) is a line of its own, unless 20 lines
    // were already complete.
    if (lines < 20) endLine();
    char best = ',';
    int bestMin = 0, bestTotal = 0;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        // Example: "a;b,c\nd;e\n" gives semicolon counts [1,1,0] and comma counts [1,0,0]. The
        // trailing 0 is dropped, so semicolon has minimum 1 and comma minimum 0, and semicolon
        // wins.
        int minimum = -1, total = 0;
        for (std::size_t l = 0; l < counts[k].size(); ++l) {
            // A last line without content does not count.
            if (l + 1 == counts[k].size() && counts[k][l] == 0 && counts[k].size() > 1) break;
            minimum = minimum < 0 ? counts[k][l] : std::min(minimum, counts[k][l]);
            total += counts[k][l];
        }
        // Every candidate always has at least one count, so `minimum` is never left at -1 here.
        if (minimum > bestMin || (minimum == bestMin && total > bestTotal)) {
            best = candidates[k];
            bestMin = std::max(minimum, 0);
            bestTotal = total;
        }
    }
    return best;
}

// Whether the text holds the 20 lines detectDelimiter looks at, so that
// more text after it would not change its answer.
bool delimiterLinesComplete(std::string_view text) {
    bool quoted = false;
    int lines = 0;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '\n' && ++lines >= 20)
            return true;
    }
    return false;
}

// Cell value of a number as the workbook stores it, shown as text: whole
// numbers without exponent or decimals (an ISBN or a code typed as a number
// stays its digits), others as written.
std::string numberText(const std::string& raw) {
    // Text with no 'e', 'E' or '.' (including empty text) is returned as it is.
    if (raw.find_first_of("eE.") == std::string::npos) return raw;
    char* end = nullptr;
    // Example: "9.780140449136E12" parses to 9780140449136.0, which is whole and gives
    // "9780140449136". "2.5" is not whole and stays "2.5". The bound keeps the cast to long long
    // in range.
    const double v = std::strtod(raw.c_str(), &end);
    if (end && *end == '\0' && v == static_cast<double>(static_cast<long long>(v)) &&
        std::abs(v) < 1e18) {
        return std::to_string(static_cast<long long>(v));
    }
    return raw;
}

// Column number (0-based) of a cell reference such as "AB12".
int columnOf(const char* ref) {
    // Leading uppercase letters are read in base 26 with A=1, then 1 is subtracted. "AB12": A
    // gives 1, B gives 1*26+2=28, and the result is 27. A reference with no leading letters gives
    // -1, which the callers skip.
    int col = 0;
    for (; *ref >= 'A' && *ref <= 'Z'; ++ref) col = col * 26 + (*ref - 'A' + 1);
    return col - 1;
}

// Text of an entry of the archive, or nullopt when it is missing.
std::optional<std::string> zipEntry(zip_t* archive, const std::string& name) {
    // An entry whose size is not known counts as missing.
    zip_stat_t st;
    if (zip_stat(archive, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    // An entry larger than four times the file limit also counts as missing, so its text is never
    // allocated.
    if (st.size > kMaxFileBytes * 4) return std::nullopt;
    zip_file_t* f = zip_fopen(archive, name.c_str(), 0);
    if (!f) return std::nullopt;
    std::string data(st.size, '\0');
    const zip_int64_t n = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    // A short or failed read counts as missing too, so a returned string always holds the whole
    // entry.
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return std::nullopt;
    return data;
}

// All text of an <si> or <is> element (plain or in formatted runs), leaving
// out phonetic runs.
std::string stringItemText(const pugi::xml_node& item) {
    std::string out;
    for (pugi::xml_node n : item.children()) {
        const std::string name = n.name();
        if (name == "t")
            out += n.text().get();
        else if (name == "r")
            out += n.child("t").text().get();
    }
    return out;
}

// The parts of a workbook that come before its rows: the archive, the
// entry of its first sheet and its shared texts. `error` says why they could
// not be had.
struct Workbook {
    // zip_discard closes the archive without writing anything back to it.
    struct Discard {
        void operator()(zip_t* a) const { zip_discard(a); }
    };
    // The archive stays open as long as the Workbook, because WorkbookRows later opens the sheet
    // entry from it again for each pass.
    std::unique_ptr<zip_t, Discard> archive;
    std::string label;
    std::string target;  // the first sheet's entry
    std::vector<std::string> shared;
    std::string error;
};

// Order of the steps: open the archive, read workbook.xml and its relationships, take the r:id of
// the first <sheet>, and find the Relationship with that Id, whose Target names the sheet's entry.
// Then the shared texts are read, if there are any.
Workbook openWorkbook(const std::string& path) {
    Workbook book;
    book.label = fileLabel(path);
    const std::string& label = book.label;
    // Moves the book out with its error set. Every call site returns the result at once, so the
    // moved-from book is never used again.
    auto failedBook = [&](std::string message) {
        book.error = std::move(message);
        return std::move(book);
    };
    const std::string notWorkbook =
        "The file " + label + " is neither a text file nor an .xlsx spreadsheet.";
    int err = 0;
    book.archive.reset(zip_open(path.c_str(), ZIP_RDONLY, &err));
    zip_t* archive = book.archive.get();
    // The caller took the file for a workbook from its first bytes, so an archive that cannot be
    // opened is reported as neither kind of file.
    if (!archive) return failedBook(notWorkbook);

    const auto workbookXml = zipEntry(archive, "xl/workbook.xml");
    const auto relsXml = zipEntry(archive, "xl/_rels/workbook.xml.rels");
    if (!workbookXml || !relsXml) return failedBook(notWorkbook);
    pugi::xml_document workbook, rels;
    if (!workbook.load_string(workbookXml->c_str()) || !rels.load_string(relsXml->c_str()))
        return failedBook("The spreadsheet " + label + " is damaged: its workbook cannot be read.");
    const pugi::xml_node firstSheet = workbook.child("workbook").child("sheets").child("sheet");
    if (!firstSheet) return failedBook("The spreadsheet " + label + " holds no sheet.");
    const std::string relId = firstSheet.attribute("r:id").value();
    std::string target;
    // If several Relationships share the Id, the last one gives the target.
    for (pugi::xml_node r : rels.child("Relationships").children("Relationship"))
        if (relId == r.attribute("Id").value()) target = r.attribute("Target").value();
    if (target.empty())
        return failedBook("The spreadsheet " + label + " is damaged: its first sheet is missing.");
    // An absolute target "/xl/worksheets/a.xml" becomes "xl/worksheets/a.xml". A relative
    // "worksheets/a.xml" is taken from xl/ and becomes the same entry name.
    if (target.front() == '/')
        target.erase(0, 1);
    else
        target = "xl/" + target;

    book.target = target;
    std::vector<std::string>& shared = book.shared;
    // Shared texts are optional: without that entry `shared` stays empty, and any "s" cell then
    // reads as empty. If the entry is present but cannot be parsed, the book is refused.
    if (const auto sharedXml = zipEntry(archive, "xl/sharedStrings.xml")) {
        pugi::xml_document doc;
        if (!doc.load_string(sharedXml->c_str()))
            return failedBook("The spreadsheet " + label +
                              " is damaged: its texts cannot be read.");
        // A cell of type "s" holds an index into this list, so every <si> is kept, even an empty
        // one, to keep the indices in step.
        for (pugi::xml_node si : doc.child("sst").children("si"))
            shared.push_back(stringItemText(si));
    }
    return book;
}

// Reads the whole sheet as one pugixml document. SheetRows::open uses it only for previews
// (maxRows > 0); WorkbookRows gives the same rows by streaming.
Sheet readWorkbook(const std::string& path, std::size_t maxRows) {
    Workbook book = openWorkbook(path);
    if (!book.error.empty()) return failed(book.error);
    zip_t* archive = book.archive.get();
    const std::string& label = book.label;
    const std::string& target = book.target;
    const std::vector<std::string>& shared = book.shared;
    const auto sheetXml = zipEntry(archive, target);
    if (!sheetXml)
        return failed("The spreadsheet " + label + " is damaged: its first sheet is missing.");
    pugi::xml_document sheetDoc;
    if (!sheetDoc.load_string(sheetXml->c_str()))
        return failed("The spreadsheet " + label + " is damaged: its first sheet cannot be read.");

    Sheet sheet;
    sheet.isWorkbook = true;
    int lastRow = 0;
    for (pugi::xml_node row : sheetDoc.child("worksheet").child("sheetData").children("row")) {
        // A row's line is its sheet row number, not its position. A row without "r" follows the
        // one before: r=1, then none, gives 2.
        const int rowNumber = row.attribute("r") ? row.attribute("r").as_int() : lastRow + 1;
        lastRow = rowNumber;
        SheetRow out;
        out.line = rowNumber;
        int nextCol = 0;
        for (pugi::xml_node c : row.children("c")) {
            const char* ref = c.attribute("r").value();
            // A cell without a reference takes the column after the previous cell kept in the same
            // row.
            const int col = *ref ? columnOf(ref) : nextCol;
            // A column outside 0..16383 drops the cell and leaves nextCol unchanged.
            if (col < 0 || col > 16383) continue;
            nextCol = col + 1;
            const std::string type = c.attribute("t").value();
            std::string value;
            // "s" looks up a shared text, and a missing or out-of-range index leaves the cell
            // empty. "b" becomes TRUE or FALSE, "str" and "e" are taken as written, and any other
            // type is read as a number.
            if (type == "s") {
                const int k = c.child("v").text().as_int(-1);
                if (k >= 0 && static_cast<std::size_t>(k) < shared.size()) value = shared[k];
            } else if (type == "inlineStr") {
                value = stringItemText(c.child("is"));
            } else if (type == "b") {
                value = c.child("v").text().as_int() ? "TRUE" : "FALSE";
            } else if (type == "str" || type == "e") {
                value = c.child("v").text().get();
            } else {
                value = numberText(c.child("v").text().get());
            }
            // Columns that are skipped within a row become empty strings: a row with only C1 gives
            // three cells, "", "" and the value.
            if (out.cells.size() <= static_cast<std::size_t>(col)) out.cells.resize(col + 1);
            out.cells[col] = value;
        }
        // Blank rows are skipped before the count, so they never use up maxRows.
        if (allBlank(out.cells)) continue;
        sheet.rows.push_back(std::move(out));
        // Stops once maxRows+1 rows are held, which is the header plus maxRows data rows: maxRows
        // 10 keeps 11 rows.
        if (maxRows > 0 && sheet.rows.size() > maxRows) break;
    }
    if (sheet.rows.empty()) return failed("The spreadsheet " + label + " is empty.");
    return sheet;
}

}  // namespace

// Each lead byte fixes how many continuation bytes follow (1 to 3), and each continuation must
// have the form 10xxxxxx. The code point is then rebuilt to refuse overlong forms, surrogates and
// anything above 0x10FFFF.
bool isValidUtf8(const std::string& bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0)
            extra = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, cp = c & 0x07;
        else
            return false;
        // A sequence cut off by the end of the text is invalid. For n=1 with lead 0xC3: 0+1 >= 1.
        if (i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Example: 0xC0 0xAF rebuilds to 0x2F, below 0x80 for a two-byte form, so it is refused as
        // overlong. 0xC3 0xA9 gives 0xE9 and is accepted.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
            (extra == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string windows1252ToUtf8(const std::string& bytes) {
    // 0x80..0x9F; 0 where the code page assigns nothing.
    static constexpr std::uint16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    // Bytes at or above 0x80 grow to two or three bytes, so the output can need more than the room
    // reserved here.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char c : bytes) {
        std::uint32_t cp = c;
        // Only 0x80..0x9F go through the table, and an entry of 0 gives U+FFFD. Every other byte
        // is its own code point, so 0xE9 stays 0xE9.
        if (c >= 0x80 && c < 0xA0) cp = high[c - 0x80] ? high[c - 0x80] : 0xFFFD;
        // Each code point is at most 0xFFFF, so one to three bytes are enough. 0xE9 becomes 0xC3
        // 0xA9.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string encodingName(Encoding encoding) {
    // Any value other than Utf8 is named Windows-1252.
    return encoding == Encoding::Utf8 ? "UTF-8" : "Windows-1252";
}

// Bar and any other delimiter are shown as the character itself.
std::string delimiterName(char delimiter) {
    switch (delimiter) {
        case ',':
            return "comma";
        case ';':
            return "semicolon";
        case '\t':
            return "tab";
        default:
            return std::string(1, delimiter);
    }
}

namespace {

// The CSV reading itself, fed the text (already UTF-8) in pieces. A piece
// other than the last ends just after a line feed, so that what the reading
// looks one character ahead for (a doubled quote, CR LF) never spans two
// pieces: fed whole or in such pieces, the text gives the same rows.
class CsvParser {
public:
    // Rows are numbered by the physical line they start on. Numbering starts at 1 and the first
    // row starts there.
    CsvParser(char delimiter, std::size_t maxRows) : m_delimiter(delimiter), m_maxRows(maxRows) {
        m_row.line = 1;
    }

    // Reads a piece; rows completed are appended to `out`. False once
    // maxRows data rows (and the header) have been read: nothing more is.
    bool feed(std::string_view text, std::vector<SheetRow>& out) {
        // A quote opens a quoted cell only when the cell so far is blanks only and has not been
        // quoted yet; anywhere else it is an ordinary character.
        const char d = m_delimiter;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (m_quoted) {
                if (c == '"') {
                    // Inside quotes, "" stands for one quote. Any other quote closes the quotes,
                    // and what follows is added to the same cell: "ab"c gives abc, and a later
                    // quote is then literal.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        m_cell += '"';
                        ++i;
                    } else {
                        m_quoted = false;
                    }
                } else {
                    // Line ends inside quotes stay in the cell and still advance the line count. A
                    // CR directly before an LF is dropped, so CR LF inside a cell reads as LF.
                    if (c == '\n') ++m_line;
                    if (c != '\r' || (i + 1 < text.size() && text[i + 1] != '\n')) m_cell += c;
                }
            } else if (c == '"' && core::trim(m_cell).empty() && !m_cellWasQuoted) {
                // Blanks before the opening quote are dropped: '  "x, y"' gives the cell 'x, y'.
                m_cell.clear();
                m_quoted = true;
                m_cellWasQuoted = true;
                m_quoteLine = m_line;
            } else if (c == d) {
                endCell();
            } else if (c == '\n' || c == '\r') {
                // CR LF ends a row once. A lone CR or a lone LF ends a row too.
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                ++m_line;
                // Stops at once when maxRows is reached, leaving the rest of the piece unread.
                if (!endRow(out)) return false;
            } else {
                m_cell += c;
            }
        }
        return true;
    }

    // The end of the text: the last row, or the line of a quote left open.
    std::optional<int> finish(std::vector<SheetRow>& out) {
        // A quote still open at the end refuses the whole text, and the line reported is the one
        // where the quote opened.
        if (m_quoted) return m_quoteLine;
        // Ends the last row when the text does not end with a line end. After a final line end,
        // this gives one empty cell, which is blank and so dropped.
        endRow(out);
        return std::nullopt;
    }

private:
    void endCell() {
        // Each delimiter closes a cell, so "a,,b" gives three cells with an empty one in the
        // middle. Cells are not trimmed.
        m_row.cells.push_back(std::move(m_cell));
        m_cell.clear();
        m_cellWasQuoted = false;
    }
    bool endRow(std::vector<SheetRow>& out) {
        endCell();
        if (!allBlank(m_row.cells)) {
            out.push_back(std::move(m_row));
            ++m_rows;
        }
        m_row = SheetRow{};
        m_row.line = m_line;
        // m_rows counts the header too, so false comes after maxRows+1 rows. maxRows 0 never
        // stops.
        return !(m_maxRows > 0 && m_rows > m_maxRows);
    }

    const char m_delimiter;
    const std::size_t m_maxRows;
    // The physical line being read, advanced by every line end, those inside quotes included.
    int m_line = 1;
    std::size_t m_rows = 0;
    SheetRow m_row;
    std::string m_cell;
    bool m_quoted = false;
    // Set once a cell has opened quotes, so that a second quote in the same cell is kept as a
    // character.
    bool m_cellWasQuoted = false;
    int m_quoteLine = 0;
};

std::string openQuoteMessage(const std::string& what, int line) {
    return "The file " + what + " has a quote opened on line " + std::to_string(line) +
           " that is never closed.";
}

// A CSV file read in pieces of about this size.
constexpr std::size_t kPieceBytes = 1 << 20;

// The pieces of a file, each ending just after a line feed (but the last),
// without a leading byte order mark.
class PieceReader {
public:
    // Opened in binary so that CR bytes reach the parser unchanged.
    explicit PieceReader(const std::string& path) : m_in(path, std::ios::binary) {}
    bool isOpen() const { return static_cast<bool>(m_in); }
    bool hadBom() const { return m_hadBom; }

    // The next piece; false after the last.
    bool next(std::string& piece) {
        // A piece begins with what followed the last line feed of the previous read.
        piece.swap(m_carry);
        m_carry.clear();
        while (!m_eof) {
            const std::size_t at = piece.size();
            // Reads are 1 MiB at a time and appended until a line feed is present. A line longer
            // than that makes the piece grow until its line feed arrives.
            piece.resize(at + kPieceBytes);
            m_in.read(piece.data() + at, static_cast<std::streamsize>(kPieceBytes));
            piece.resize(at + static_cast<std::size_t>(m_in.gcount()));
            // A short read sets the stream's failure state, so this read is taken as the last.
            if (!m_in) m_eof = true;
            // The byte order mark is looked for only at the very start of the file.
            if (m_first) {
                m_first = false;
                if (piece.compare(0, 3, "\xEF\xBB\xBF") == 0) {
                    piece.erase(0, 3);
                    m_hadBom = true;
                }
            }
            // At end of file the whole rest is the last piece, whether or not it ends with a line
            // feed.
            if (m_eof) break;
            const std::size_t lastFeed = piece.rfind('\n');
            if (lastFeed == std::string::npos) continue;
            m_carry.assign(piece, lastFeed + 1);
            piece.resize(lastFeed + 1);
            return true;
        }
        // False only once the file is used up and nothing is carried over.
        return !piece.empty();
    }

private:
    std::ifstream m_in;
    std::string m_carry;
    bool m_first = true;
    bool m_eof = false;
    bool m_hadBom = false;
};

class SheetInMemory final : public SheetRows {
public:
    // Holds either a sheet it owns (SheetRows::open) or one it borrows (SheetRows::over), and a
    // borrowed sheet must outlive this object. A refused sheet has no rows, so next gives nothing.
    SheetInMemory(std::unique_ptr<Sheet> owned, const Sheet* sheet)
        : m_owned(std::move(owned)), m_sheet(sheet) {
        if (!m_sheet) m_sheet = m_owned.get();
        m_error = m_sheet->error;
        m_isWorkbook = m_sheet->isWorkbook;
        m_encoding = m_sheet->encoding;
        m_delimiter = m_sheet->delimiter;
        if (!m_sheet->rows.empty()) m_header = m_sheet->rows.front();
        // A sheet holding only the header has no data rows.
        m_hasDataRows = m_sheet->rows.size() > 1;
    }
    bool next(SheetRow& row) override {
        if (m_next >= m_sheet->rows.size()) return false;
        row = m_sheet->rows[m_next++];
        return true;
    }

private:
    std::unique_ptr<Sheet> m_owned;
    const Sheet* m_sheet;
    // Starts at 1 because row 0 is the header, which is given separately.
    std::size_t m_next = 1;
};

// A CSV file read as the rows are asked for. Opening it reads it through
// once for its encoding and, unless only its first rows are wanted, once
// more for its delimiter and for what would make the whole file unreadable
// (a quote left open, no row at all), so that such a file is refused before
// any row is used; only its header row is kept meanwhile.
class CsvFileRows final : public SheetRows {
public:
    // Opening does two things: a first read through checks for content, NUL bytes and UTF-8
    // validity, and then the encoding and delimiter are settled.
    CsvFileRows(const std::string& path, const std::string& label, const CsvOptions& options,
                std::size_t maxRows)
        : m_path(path), m_label(label), m_maxRows(maxRows) {
        m_isWorkbook = false;
        bool nonBlank = false, hasNul = false, valid = true, hadBom = false;
        {
            PieceReader pieces(path);
            if (!pieces.isOpen()) {
                m_error = "The file " + path + " cannot be read.";
                return;
            }
            std::string piece;
            // Pieces end just after a line feed, which is never inside a multi-byte UTF-8
            // sequence, so checking each piece on its own gives the same answer as checking the
            // whole text.
            while (pieces.next(piece)) {
                if (!nonBlank && !core::trim(piece).empty()) nonBlank = true;
                if (piece.find('\0') != std::string::npos) hasNul = true;
                if (valid && !isValidUtf8(piece)) valid = false;
            }
            hadBom = pieces.hadBom();
        }
        if (!nonBlank) {
            m_error = "The file " + label + " is empty.";
            return;
        }
        // Text files hold no NUL byte; UTF-16 text and binary files do.
        if (hasNul) {
            m_error = "The file " + label + " is not a text file (nor an .xlsx spreadsheet).";
            return;
        }
        // A given encoding wins. Otherwise a byte order mark or valid UTF-8 means UTF-8, and
        // anything else Windows-1252.
        m_encoding = options.encoding    ? *options.encoding
                     : (hadBom || valid) ? Encoding::Utf8
                                         : Encoding::Windows1252;
        // Bytes that are not UTF-8 in a file read as UTF-8 are mended.
        m_mended = m_encoding == Encoding::Utf8 && !valid;
        m_delimiter = options.delimiter ? *options.delimiter : delimiterOfFile();

        // Only without maxRows is the file parsed through here. With maxRows, a quote left open
        // past the rows asked for is never seen.
        if (maxRows == 0) {
            // The check pass: every row read, none kept but the header.
            restart();
            SheetRow row;
            std::size_t rows = 0;
            while (pull(row)) ++rows;
            if (!m_error.empty()) return;
            // A file with content can still hold no row at all, for example when every line is
            // ",,,".
            if (rows == 0) {
                m_error = "The file " + label + " is empty.";
                return;
            }
            m_hasDataRows = rows > 1;
        }
        // The real read starts over from the beginning, and only the header row is held from the
        // check pass on.
        restart();
        SheetRow header;
        if (!pull(header)) {
            if (m_error.empty()) m_error = "The file " + label + " is empty.";
            return;
        }
        m_header = std::move(header);
        // For a preview the first data row is read ahead to learn whether there is one. next hands
        // it out first.
        if (maxRows > 0) {
            m_havePeeked = pull(m_peeked);
            m_hasDataRows = m_havePeeked;
        }
    }

    bool next(SheetRow& row) override {
        if (m_havePeeked) {
            m_havePeeked = false;
            row = std::move(m_peeked);
            return true;
        }
        return pull(row);
    }

private:
    // The piece as UTF-8 text.
    std::string converted(std::string piece) const {
        // Each byte converts on its own, so converting piece by piece gives the same text as
        // converting it whole.
        if (m_encoding == Encoding::Windows1252) return windows1252ToUtf8(piece);
        // UTF-8 taken as given (by option or byte order mark) but invalid is mended through
        // core::xmlSafeText before parsing.
        if (m_mended) return core::xmlSafeText(piece);
        return piece;
    }

    // The delimiter found from the first lines, read as far as they go.
    char delimiterOfFile() {
        // Uses a reader of its own and converts the text first, so detection sees the same text
        // the parser will.
        PieceReader pieces(m_path);
        std::string head, piece;
        while (pieces.next(piece)) {
            head += converted(std::move(piece));
            if (delimiterLinesComplete(head)) break;
        }
        // A file shorter than 20 lines is read whole here.
        return detectDelimiter(head);
    }

    // A fresh reader and parser from the start of the file, with no buffered rows. It is called
    // before each pass.
    void restart() {
        m_pieces = std::make_unique<PieceReader>(m_path);
        m_parser = std::make_unique<CsvParser>(m_delimiter, m_maxRows);
        m_ready.clear();
        m_readyAt = 0;
        m_finished = false;
    }

    // The next row of the file; false after the last (or on an error).
    bool pull(SheetRow& row) {
        if (!m_pieces || !m_error.empty()) return false;
        // A piece can yield no rows at all (blank lines only), so pieces are fed until rows arrive
        // or the file ends.
        while (m_readyAt >= m_ready.size()) {
            m_ready.clear();
            m_readyAt = 0;
            if (m_finished) return false;
            std::string piece;
            if (m_pieces->next(piece)) {
                // When maxRows is reached the rows already buffered are still handed out, but no
                // further piece is read.
                if (!m_parser->feed(converted(std::move(piece)), m_ready)) m_finished = true;
            } else {
                m_finished = true;
                // The end of the file either gives the last row or reports the open quote. Once
                // m_error is set, every later pull returns false.
                if (auto open = m_parser->finish(m_ready)) {
                    m_error = openQuoteMessage(m_label, *open);
                    m_ready.clear();
                    return false;
                }
            }
        }
        row = std::move(m_ready[m_readyAt++]);
        return true;
    }

    // m_path is used in the message when the file cannot be opened; m_label is used in every other
    // message.
    const std::string m_path, m_label;
    const std::size_t m_maxRows;
    bool m_mended = false;
    std::unique_ptr<PieceReader> m_pieces;
    std::unique_ptr<CsvParser> m_parser;
    // The rows from the last piece that have not yet been handed out, beginning at m_readyAt.
    std::vector<SheetRow> m_ready;
    std::size_t m_readyAt = 0;
    bool m_finished = false;
    SheetRow m_peeked;
    bool m_havePeeked = false;
};

// The rows of a workbook's first sheet, read from its XML as they come
// (libxml2's reader), so the sheet is never held whole; its shared texts
// are. Opening it reads the sheet through once, so that a damaged or empty
// sheet is refused before any row is given. The rows are those readWorkbook
// gives.
class WorkbookRows final : public SheetRows {
public:
    // The shared texts are read whole; the sheet itself is only streamed. A first pass counts rows
    // and finds damage, then start() begins again and the header is read.
    explicit WorkbookRows(const std::string& path) : m_book(openWorkbook(path)) {
        m_isWorkbook = true;
        if (!m_book.error.empty()) {
            m_error = m_book.error;
            return;
        }
        const std::string& label = m_book.label;
        zip_stat_t st;
        // The same size rule as zipEntry applies, so a sheet that readWorkbook would call missing
        // is also called missing here.
        if (zip_stat(m_book.archive.get(), m_book.target.c_str(), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxFileBytes * 4) {
            m_error = "The spreadsheet " + label + " is damaged: its first sheet is missing.";
            return;
        }
        std::size_t rows = 0;
        if (!start()) return;
        SheetRow row;
        while (pull(row)) ++rows;
        if (!m_error.empty()) return;
        if (rows == 0) {
            m_error = "The spreadsheet " + label + " is empty.";
            return;
        }
        m_hasDataRows = rows > 1;
        if (!start()) return;
        if (!pull(m_header))
            m_error = "The spreadsheet " + label + " is damaged: its first sheet cannot be read.";
    }
    ~WorkbookRows() override { stop(); }

    // After an error, no further row is given.
    bool next(SheetRow& row) override { return m_error.empty() && pull(row); }

private:
    // libxml2 reads the zip entry through this callback, which returns -1 on a failed read.
    static int readEntry(void* context, char* buffer, int length) {
        const zip_int64_t n =
            zip_fread(static_cast<zip_file_t*>(context), buffer, static_cast<zip_uint64_t>(length));
        return n < 0 ? -1 : static_cast<int>(n);
    }
    // Error handler that does nothing: libxml2 does not report parse errors itself, and they reach
    // pull as a read that does not return 1.
    static void quiet(void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {}

    // Can be called again for a second pass: the old reader and entry are released first, and the
    // row numbering and position flags are reset.
    bool start() {
        stop();
        m_entry = zip_fopen(m_book.archive.get(), m_book.target.c_str(), 0);
        if (m_entry)
            m_reader =
                xmlReaderForIO(readEntry, nullptr, m_entry, nullptr, nullptr, XML_PARSE_NONET);
        // When the entry does not open, m_reader is still null from stop(), so one test covers
        // both failures.
        if (!m_reader) {
            m_error =
                "The spreadsheet " + m_book.label + " is damaged: its first sheet is missing.";
            return false;
        }
        xmlTextReaderSetErrorHandler(m_reader, quiet, nullptr);
        m_lastRow = 0;
        m_rootIsWorksheet = m_sheetDataSeen = m_inSheetData = false;
        m_ended = false;
        return true;
    }
    void stop() {
        // The reader is freed before the entry is closed, because it reads from the entry through
        // readEntry.
        if (m_reader) xmlFreeTextReader(m_reader);
        if (m_entry) zip_fclose(m_entry);
        m_reader = nullptr;
        m_entry = nullptr;
    }

    std::string name() const {
        const xmlChar* n = xmlTextReaderConstName(m_reader);
        return n ? reinterpret_cast<const char*>(n) : "";
    }
    std::string attribute(const char* attributeName) const {
        xmlChar* v =
            xmlTextReaderGetAttribute(m_reader, reinterpret_cast<const xmlChar*>(attributeName));
        std::string out = v ? reinterpret_cast<const char*>(v) : "";
        xmlFree(v);
        return out;
    }
    // True when the attribute is present, even if its value is empty.
    bool hasAttribute(const char* attributeName) const {
        xmlChar* v =
            xmlTextReaderGetAttribute(m_reader, reinterpret_cast<const xmlChar*>(attributeName));
        xmlFree(v);
        return v != nullptr;
    }
    // The text of the element the reader stands on (text and CDATA inside it,
    // at any depth); text of blanks only counts as none, as the document
    // reading keeps no such text.
    bool elementText(std::string& text) {
        text.clear();
        // An empty element like <v/> has no end element, so reading on would go past it.
        if (xmlTextReaderIsEmptyElement(m_reader)) return true;
        const int depth = xmlTextReaderDepth(m_reader);
        for (;;) {
            if (xmlTextReaderRead(m_reader) != 1) return false;
            const int type = xmlTextReaderNodeType(m_reader);
            // Ends on the element's own end tag, so the caller goes on reading after the element.
            if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(m_reader) == depth) break;
            if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
                type == XML_READER_TYPE_WHITESPACE) {
                const xmlChar* v = xmlTextReaderConstValue(m_reader);
                if (v) text += reinterpret_cast<const char*>(v);
            }
        }
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) text.clear();
        return true;
    }
    // The text of an <is> or <si> element the reader stands on: its <t>
    // children, and the <t> of its <r> runs, leaving out phonetic runs.
    bool itemText(std::string& out) {
        out.clear();
        if (xmlTextReaderIsEmptyElement(m_reader)) return true;
        const int depth = xmlTextReaderDepth(m_reader);
        std::string piece;
        for (;;) {
            if (xmlTextReaderRead(m_reader) != 1) return false;
            const int type = xmlTextReaderNodeType(m_reader);
            const int at = xmlTextReaderDepth(m_reader);
            if (type == XML_READER_TYPE_END_ELEMENT && at == depth) return true;
            // Only direct children count; anything deeper is passed over until the matching end
            // tag.
            if (type != XML_READER_TYPE_ELEMENT || at != depth + 1) continue;
            const std::string n = name();
            if (n == "t") {
                if (!elementText(piece)) return false;
                out += piece;
            } else if (n == "r" && !xmlTextReaderIsEmptyElement(m_reader)) {
                // As with pugixml's child("t"), only the first <t> of a run adds text.
                bool firstT = true;
                for (;;) {
                    if (xmlTextReaderRead(m_reader) != 1) return false;
                    const int rType = xmlTextReaderNodeType(m_reader);
                    const int rAt = xmlTextReaderDepth(m_reader);
                    if (rType == XML_READER_TYPE_END_ELEMENT && rAt == depth + 1) break;
                    if (rType == XML_READER_TYPE_ELEMENT && rAt == depth + 2 && firstT &&
                        name() == "t") {
                        if (!elementText(piece)) return false;
                        out += piece;
                        firstT = false;
                    }
                }
            }
        }
    }

    // Sets the error and returns false, so that `return damaged();` ends a pull.
    bool damaged() {
        m_error =
            "The spreadsheet " + m_book.label + " is damaged: its first sheet cannot be read.";
        return false;
    }

    // The next row of the first sheet whose cells are not all blank.
    bool pull(SheetRow& out) {
        if (!m_reader || m_ended) return false;
        for (;;) {
            // 1 means a node was read, 0 means the end of the document, and anything else means
            // the sheet cannot be parsed.
            const int rc = xmlTextReaderRead(m_reader);
            if (rc == 0) {
                m_ended = true;
                return false;
            }
            if (rc != 1) return damaged();
            // Rows are the <row> children of the first <sheetData> of the
            // <worksheet>.
            const int type = xmlTextReaderNodeType(m_reader);
            const int depth = xmlTextReaderDepth(m_reader);
            if (type == XML_READER_TYPE_END_ELEMENT) {
                // Leaving a depth-1 element ends the rows. After the first <sheetData> is left, no
                // other one opens again, because m_sheetDataSeen is set.
                if (depth == 1) m_inSheetData = false;
                continue;
            }
            if (type != XML_READER_TYPE_ELEMENT) continue;
            if (depth == 0) {
                // Rows are taken only when the root element is <worksheet>.
                m_rootIsWorksheet = name() == "worksheet";
                continue;
            }
            if (depth == 1) {
                if (m_rootIsWorksheet && !m_sheetDataSeen && name() == "sheetData") {
                    m_sheetDataSeen = true;
                    // An empty <sheetData/> has no end tag, so it is never entered.
                    m_inSheetData = !xmlTextReaderIsEmptyElement(m_reader);
                }
                continue;
            }
            if (depth != 2 || !m_inSheetData || name() != "row") continue;
            SheetRow row;
            // A row cut off by a read failure is reported as damage rather than given in part.
            if (!readRow(row)) return damaged();
            if (allBlank(row.cells)) continue;
            out = std::move(row);
            return true;
        }
    }

    bool readRow(SheetRow& out) {
        // Numbered as in readWorkbook: the "r" attribute, or one more than the row before.
        const int rowNumber =
            hasAttribute("r") ? static_cast<int>(std::strtol(attribute("r").c_str(), nullptr, 10))
                              : m_lastRow + 1;
        m_lastRow = rowNumber;
        out.line = rowNumber;
        // An empty <row/> has no cells; pull then skips it as blank.
        if (xmlTextReaderIsEmptyElement(m_reader)) return true;
        int nextCol = 0;
        std::string text;
        for (;;) {
            if (xmlTextReaderRead(m_reader) != 1) return false;
            const int type = xmlTextReaderNodeType(m_reader);
            const int at = xmlTextReaderDepth(m_reader);
            if (type == XML_READER_TYPE_END_ELEMENT && at == 2) return true;
            // Only <c> elements directly inside the row are cells.
            if (type != XML_READER_TYPE_ELEMENT || at != 3 || name() != "c") continue;
            const std::string ref = attribute("r");
            const int col = !ref.empty() ? columnOf(ref.c_str()) : nextCol;
            const std::string cellType = attribute("t");
            // The first <v> and the first <is> of the cell.
            std::string v, is;
            bool haveV = false, haveIs = false;
            if (!xmlTextReaderIsEmptyElement(m_reader)) {
                for (;;) {
                    if (xmlTextReaderRead(m_reader) != 1) return false;
                    const int cType = xmlTextReaderNodeType(m_reader);
                    const int cAt = xmlTextReaderDepth(m_reader);
                    if (cType == XML_READER_TYPE_END_ELEMENT && cAt == 3) break;
                    if (cType != XML_READER_TYPE_ELEMENT || cAt != 4) continue;
                    const std::string n = name();
                    // Only the first <v> and the first <is> of a cell count; later ones are read
                    // past.
                    if (n == "v" && !haveV) {
                        if (!elementText(v)) return false;
                        haveV = true;
                    } else if (n == "is" && !haveIs) {
                        if (!itemText(is)) return false;
                        haveIs = true;
                    }
                }
            }
            // The out-of-range check comes after the cell's content is read, so the reader is
            // always left at the end of the cell, even for a cell that is skipped.
            if (col < 0 || col > 16383) continue;
            nextCol = col + 1;
            std::string value;
            if (cellType == "s") {
                // An empty <v> gives index -1, and so an empty cell.
                const long k = v.empty() ? -1 : std::strtol(v.c_str(), nullptr, 10);
                if (k >= 0 && static_cast<std::size_t>(k) < m_book.shared.size())
                    value = m_book.shared[k];
            } else if (cellType == "inlineStr") {
                value = is;
            } else if (cellType == "b") {
                // An empty or non-numeric value gives 0, so FALSE.
                value = std::strtol(v.c_str(), nullptr, 10) ? "TRUE" : "FALSE";
            } else if (cellType == "str" || cellType == "e") {
                value = v;
            } else {
                value = numberText(v);
            }
            if (out.cells.size() <= static_cast<std::size_t>(col)) out.cells.resize(col + 1);
            out.cells[col] = value;
        }
    }

    Workbook m_book;
    zip_file_t* m_entry = nullptr;
    xmlTextReaderPtr m_reader = nullptr;
    int m_lastRow = 0;
    bool m_rootIsWorksheet = false, m_sheetDataSeen = false, m_inSheetData = false;
    bool m_ended = false;
};

// Whether a file is refused before it is opened; the message, or empty.
std::string fileProblem(const std::string& path, bool& isWorkbook) {
    const std::string label = fileLabel(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return "The file " + path + " does not exist or is not a file.";
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return "The file " + path + " cannot be read: " + ec.message();
    if (size == 0) return "The file " + label + " is empty.";
    // Sizes are shown in whole MB, rounded down: 3,500,000 bytes shows as 3 MB.
    if (size > kMaxFileBytes)
        return "The file " + label + " is " + std::to_string(size / (1024 * 1024)) +
               " MB; files up to " + std::to_string(kMaxFileBytes / (1024 * 1024)) +
               " MB can be imported. Split it into smaller files.";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "The file " + path + " cannot be read.";
    std::string head(4, '\0');
    in.read(head.data(), 4);
    head.resize(static_cast<std::size_t>(in.gcount()));
    // A workbook is recognised by the zip signature in its first four bytes. A file shorter than
    // four bytes is taken as text.
    isWorkbook = head == std::string("PK\x03\x04", 4);
    return {};
}

}  // namespace

std::unique_ptr<SheetRows> SheetRows::open(const std::string& path, const CsvOptions& options,
                                           std::size_t maxRows) {
    // Every refusal is returned as an in-memory sheet carrying only an error, so callers always
    // get an object and test error().
    bool isWorkbook = false;
    if (std::string problem = fileProblem(path, isWorkbook); !problem.empty())
        return std::make_unique<SheetInMemory>(std::make_unique<Sheet>(failed(problem)), nullptr);
    // The first rows only (the preview): the sheet read as a document, as
    // far as those rows; the whole sheet: read as its rows come.
    if (isWorkbook && maxRows > 0)
        return std::make_unique<SheetInMemory>(std::make_unique<Sheet>(readWorkbook(path, maxRows)),
                                               nullptr);
    if (isWorkbook) return std::make_unique<WorkbookRows>(path);
    return std::make_unique<CsvFileRows>(path, fileLabel(path), options, maxRows);
}

// Borrows the sheet, which must outlive the returned rows.
std::unique_ptr<SheetRows> SheetRows::over(const Sheet& sheet) {
    return std::make_unique<SheetInMemory>(nullptr, &sheet);
}

// The whole-text form of CsvFileRows: the same byte order mark, emptiness, NUL, encoding and
// delimiter rules, with the text parsed in one feed. `what` names the file in messages.
Sheet parseCsv(const std::string& raw, const CsvOptions& options, const std::string& what,
               std::size_t maxRows) {
    std::string_view bytes(raw);
    bool hadBom = false;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
        hadBom = true;
    }
    if (core::trim(bytes).empty()) return failed("The file " + what + " is empty.");
    // Text files hold no NUL byte; UTF-16 text and binary files do.
    if (bytes.find('\0') != std::string_view::npos)
        return failed("The file " + what + " is not a text file (nor an .xlsx spreadsheet).");

    Sheet sheet;
    std::string text(bytes);
    if (options.encoding)
        sheet.encoding = *options.encoding;
    else
        sheet.encoding = (hadBom || isValidUtf8(text)) ? Encoding::Utf8 : Encoding::Windows1252;
    if (sheet.encoding == Encoding::Windows1252)
        text = windows1252ToUtf8(text);
    else if (!isValidUtf8(text))
        text = core::xmlSafeText(text);  // mend what is not UTF-8
    sheet.delimiter = options.delimiter ? *options.delimiter : detectDelimiter(text);

    CsvParser parser(sheet.delimiter, maxRows);
    // When maxRows is reached, the rest of the text is neither parsed nor checked for an open
    // quote.
    if (!parser.feed(text, sheet.rows)) return sheet;
    if (auto open = parser.finish(sheet.rows)) return failed(openQuoteMessage(what, *open));
    // Text with content but only blank rows, for example ",,,", is refused as empty.
    if (sheet.rows.empty()) return failed("The file " + what + " is empty.");
    return sheet;
}

Sheet readSheet(const std::string& path, const CsvOptions& options, std::size_t maxRows) {
    auto rows = SheetRows::open(path, options, maxRows);
    // Collects the rows into one Sheet with the header first. An error met partway through, such
    // as an open quote or damage, replaces the whole sheet with a refusal.
    if (!rows->error().empty()) return failed(rows->error());
    Sheet sheet;
    sheet.isWorkbook = rows->isWorkbook();
    sheet.encoding = rows->encoding();
    sheet.delimiter = rows->delimiter();
    sheet.rows.push_back(rows->headerRow());
    SheetRow row;
    while (rows->next(row)) sheet.rows.push_back(std::move(row));
    if (!rows->error().empty()) return failed(rows->error());
    return sheet;
}

// Cells are written with the given delimiter and the line ends with CR LF, which the parser reads
// as one line end.
std::string csvLine(const std::vector<std::string>& cells, char delimiter) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) out += delimiter;
        const std::string& c = cells[i];
        // A cell is quoted when it holds a quote, CR, LF or the delimiter, or when it begins or
        // ends with a blank; quotes inside are doubled. Example with ';': {"a", "b;c", "say
        // \"hi\""} gives a;"b;c";"say ""hi""".
        if (c.find_first_of(std::string("\"\r\n") + delimiter) != std::string::npos ||
            (!c.empty() && (c.front() == ' ' || c.back() == ' '))) {
            // CsvParser reads such a cell back to the same text, except that CR LF inside a cell
            // comes back as LF.
            out += '"';
            out += core::replaceAll(c, "\"", "\"\"");
            out += '"';
        } else {
            out += c;
        }
    }
    out += "\r\n";
    return out;
}

}  // namespace moving
