// Reading the files a library brings along: CSV in its encodings and
// dialects, .xlsx workbooks, and the files that cannot be read at all.

#include "moving/sheet_reader.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/text.h"
#include "support/fixture.h"

namespace {

// The rows as one string: "line:cell|cell" per row, rows split by " / ".
std::string rendered(const moving::Sheet& sheet) {
    // An error renders as the message alone, so a failing read compares by its message and any
    // rows it kept are not shown.
    if (!sheet.error.empty()) return "ERROR " + sheet.error;
    std::string out;
    for (const auto& row : sheet.rows) {
        if (!out.empty()) out += " / ";
        // The number is the file line the row starts on, not the row's index among rows.
        out += std::to_string(row.line) + ":";
        // Empty cells leave nothing between the bars, so a row with two empty cells before x
        // renders as 4:||x.
        for (std::size_t i = 0; i < row.cells.size(); ++i) out += (i ? "|" : "") + row.cells[i];
    }
    return out;
}

// Written in binary so the bytes land unchanged, CR and NUL included.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct CsvCase {
    const char* name;
    std::string bytes;
    std::string expected;  // rendered rows, or "ERROR ..." (a prefix of the message)
    // The encoding and delimiter the reader must report finding. They are checked only for cases
    // that read without error.
    moving::Encoding encoding = moving::Encoding::Utf8;
    char delimiter = ',';
};

TEST(CsvReading, TableOfInputs) {
    const CsvCase cases[] = {
        {"comma, LF", "TITLE,AUTHOR\nBumi,Tere\n", "1:TITLE|AUTHOR / 2:Bumi|Tere"},
        {"semicolon, CRLF, comma inside a value", "TITLE;PRICE\r\nBumi;45,000\r\n",
         "1:TITLE|PRICE / 2:Bumi|45,000", moving::Encoding::Utf8, ';'},
        {"tab", "TITLE\tAUTHOR\nA, B\tC\n", "1:TITLE|AUTHOR / 2:A, B|C", moving::Encoding::Utf8,
         '\t'},
        {"quotes, doubled quotes and an embedded line break",
         "TITLE,NOTE\n\"Laskar, Pelangi\",\"He said \"\"hi\"\"\nsecond line\"\nNext,x\n",
         "1:TITLE|NOTE / 2:Laskar, Pelangi|He said \"hi\"\nsecond line / 4:Next|x"},
        {"quoted CRLF inside a value is kept as a line feed", "A,B\r\n\"x\r\ny\",z\r\n",
         "1:A|B / 2:x\ny|z"},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBFTITLE\nCaf\xC3\xA9\n",
         "1:TITLE / 2:Caf\xC3\xA9"},
        {"Windows-1252 found out", "TITLE\nCaf\xE9 \x80 \x96\n",
         "1:TITLE / 2:Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x93", moving::Encoding::Windows1252},
        {"blank lines left out, last line without line end", "A,B\n\n,\nx,y", "1:A|B / 4:x|y"},
        {"rows with fewer and more cells are kept as read", "A,B\n1\n1,2,3\n",
         "1:A|B / 2:1 / 3:1|2|3"},
        {"empty file", "", "ERROR The file t.csv is empty."},
        {"only blanks", " \r\n\r\n", "ERROR The file t.csv is empty."},
        {"quote left open", "A,B\n\"x,y\nz\n", "ERROR The file t.csv has a quote opened on line 2"},
        {"binary bytes",
         std::string("\x7F"
                     "ELF\0\0\x01",
                     7),
         "ERROR The file t.csv is not a text file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Default options leave both the encoding and the delimiter to be found from the bytes.
        const moving::Sheet sheet = moving::parseCsv(c.bytes, {}, "t.csv");
        const std::string got = rendered(sheet);
        // rfind at position 0 tests whether the expected text starts with ERROR.
        if (c.expected.rfind("ERROR", 0) == 0) {
            // Only the expected length is compared, because messages can go on past the part
            // given, such as after the line number.
            EXPECT_EQ(got.substr(0, c.expected.size()), c.expected);
            // A refused file gives no rows at all.
            EXPECT_TRUE(sheet.rows.empty());
        } else {
            EXPECT_EQ(got, c.expected);
            EXPECT_EQ(sheet.encoding, c.encoding);
            EXPECT_EQ(sheet.delimiter, c.delimiter);
        }
    }
}

TEST(CsvReading, OptionsOverrideWhatIsFoundOut) {
    // Valid UTF-8 read as Windows-1252 on request; the delimiter forced.
    moving::CsvOptions options;
    options.encoding = moving::Encoding::Windows1252;
    options.delimiter = ';';
    // With the delimiter forced to a semicolon, the comma stays inside the first cell. Each byte
    // of the two-byte UTF-8 sequence is taken as its own Windows-1252 character and re-encoded,
    // giving four bytes.
    const auto sheet = moving::parseCsv("A,B;C\nCaf\xC3\xA9;x\n", options, "t.csv");
    EXPECT_EQ(rendered(sheet), "1:A,B|C / 2:Caf\xC3\x83\xC2\xA9|x");
}

TEST(CsvReading, PreviewStopsAfterTheAskedRows) {
    std::string text = "A\n";
    for (int i = 0; i < 1000; ++i) text += std::to_string(i) + "\n";
    // The fourth argument limits the rows after the header. With 3, the header and the first three
    // data rows come back, four in all.
    const auto sheet = moving::parseCsv(text, {}, "t.csv", 3);
    EXPECT_EQ(rendered(sheet), "1:A / 2:0 / 3:1 / 4:2");
}

TEST(CsvReading, RefusedRowLinesReadBackAsWritten) {
    const std::vector<std::string> cells = {"a,b", "say \"x\"", "two\nlines", " padded ", ""};
    // csvLine must quote what needs it (the comma, the quotes, the line break), so that parseCsv
    // hands the first row back cell for cell, spaces and the empty last cell included.
    const auto sheet = moving::parseCsv(
        moving::csvLine(cells) + moving::csvLine({"1", "2", "3", "4", "5"}), {}, "t.csv");
    ASSERT_TRUE(sheet.error.empty()) << sheet.error;
    ASSERT_EQ(sheet.rows.size(), 2u);
    EXPECT_EQ(sheet.rows[0].cells, cells);
}

TEST(SheetFiles, LargeMissingAndWrongFilesAreRefusedBeforeReading) {
    testing_support::TempDir dir;
    const std::string big = dir.path("big.csv");
    {
        std::ofstream out(big, std::ios::binary);
        out << "TITLE\n";
    }
    // resize_file pads the file with zero bytes up to 100 * 1024 * 1024 bytes. The message names
    // the size, not the zero bytes, so the refusal comes before the content is looked at.
    std::filesystem::resize_file(big, 100ull * 1024 * 1024);
    EXPECT_EQ(rendered(moving::readSheet(big)),
              "ERROR The file big.csv is 100 MB; files up to 64 MB can be imported. Split it into "
              "smaller files.");
    // The message for a missing file is only checked up to its first words.
    EXPECT_EQ(rendered(moving::readSheet(dir.path("none.csv"))).substr(0, 15), "ERROR The file ");
    // Eleven bytes: the zip signature followed by bytes that form no archive.
    writeFile(dir.path("fake.xlsx"), std::string("PK\x03\x04garbage", 11));
    EXPECT_EQ(rendered(moving::readSheet(dir.path("fake.xlsx"))),
              "ERROR The file fake.xlsx is neither a text file nor an .xlsx spreadsheet.");
    writeFile(dir.path("empty.csv"), "");
    EXPECT_EQ(rendered(moving::readSheet(dir.path("empty.csv"))),
              "ERROR The file empty.csv is empty.");
}

// The rows of a SheetRows, rendered as readSheet's rows are.
std::string renderedRows(moving::SheetRows& rows) {
    // The error is checked after opening and again after the last row, since a fault far down
    // shows only once next has stopped.
    if (!rows.error().empty()) return "ERROR " + rows.error();
    moving::Sheet sheet;
    // The header row comes from headerRow, and next yields the rows after it, matching what
    // readSheet gives.
    sheet.rows.push_back(rows.headerRow());
    moving::SheetRow row;
    while (rows.next(row)) sheet.rows.push_back(row);
    if (!rows.error().empty()) return "ERROR " + rows.error();
    return rendered(sheet);
}

// A large file is read in pieces of about a megabyte. Whatever falls on the
// seams between pieces (a quoted value with line breaks, a line longer than
// a piece, the byte that makes the file Windows-1252 or not UTF-8 far down,
// the first lines the delimiter is found from), the rows, the encoding and
// the delimiter are those of the file read whole, and a file the whole read
// refuses is refused before its first row is given.
TEST(SheetFiles, FileReadInPiecesGivesTheRowsOfTheWholeFile) {
    const std::string filler(1200, 'x');
    // About 1.2 MB of plain rows, so that what follows lies past the first seam.
    std::string plain;
    for (int i = 0; i < 1000; ++i) plain += "row" + std::to_string(i) + "," + filler + "\n";
    // One quoted value of 1500 lines, each about 1213 bytes with doubled quotes and a CRLF, about
    // 1.8 MB in all. It closes only at the end and is followed by a second cell, so its line
    // breaks and doubled quotes fall on and across seams.
    std::string quotedAcrossTheSeam = "\"";
    for (int i = 0; i < 1500; ++i) quotedAcrossTheSeam += "line " + filler + " \"\"q\"\"\r\n";
    quotedAcrossTheSeam += "\",end";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Whether a case reads or is refused is decided by parseCsv over the whole bytes, not stated
    // here.
    const Case cases[] = {
        {"plain rows, CR LF", "A,B\r\n" + core::replaceAll(plain, "\n", "\r\n")},
        {"a quoted value with line breaks across the seam",
         "A,B\n" + plain + quotedAcrossTheSeam + "\nlast,1\n"},
        {"a line longer than a piece", "A,B\n" + std::string(1500000, 'y') + ",z\nlast,1"},
        {"one Windows-1252 byte near the end", "A,B\n" + plain + "Caf\xE9,1\n"},
        {"byte-order mark, then bytes that are not UTF-8 far down",
         "\xEF\xBB\xBF"
         "A,B\n" +
             plain + "bad \xC3\n,1\n\xE9t\xE9,2\n"},
        {"blank lines before the header, semicolons",
         "\n\n;\nA;B\n" + core::replaceAll(plain, ",", ";") + "\n\nlast;1"},
        {"the first lines with the delimiter lie past the seam",
         "\"" + std::string(1500000, 'h') + "\";B\n" + core::replaceAll(plain, ",", ";")},
        {"a quote left open at the end", "A,B\n" + plain + "\"open,1\n"},
        {"a NUL byte far down", "A,B\n" + plain + std::string("nul\0,1\n", 7)},
        {"only blanks", std::string(1500000, ' ') + "\n\n"},
    };
    testing_support::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is rewritten for each case.
        const std::string path = dir.path("t.csv");
        writeFile(path, c.bytes);
        // The whole file parsed in memory is the reference. readSheet and the row-by-row reader
        // must render the same, errors included.
        const moving::Sheet whole = moving::parseCsv(c.bytes, {}, "t.csv");
        const moving::Sheet read = moving::readSheet(path);
        EXPECT_EQ(rendered(read), rendered(whole));
        // SheetRows reads the file row by row, and renderedRows takes its header first, then every
        // row next gives.
        const auto rows = moving::SheetRows::open(path);
        EXPECT_EQ(renderedRows(*rows), rendered(whole));
        // Encoding and delimiter are compared only for files that read, since a refused file has
        // none to report.
        if (whole.error.empty()) {
            EXPECT_EQ(rows->encoding(), whole.encoding);
            EXPECT_EQ(rows->delimiter(), whole.delimiter);
            EXPECT_EQ(read.encoding, whole.encoding);
            EXPECT_EQ(read.delimiter, whole.delimiter);
        } else {
            moving::SheetRow row;
            // A refused file must give no row from next, so none of its rows is handed on before
            // the error is known.
            EXPECT_FALSE(rows->next(row));
        }
        // Only the first rows: as the whole file read up to them.
        EXPECT_EQ(rendered(moving::readSheet(path, {}, 3)),
                  rendered(moving::parseCsv(c.bytes, {}, "t.csv", 3)));
    }
}

// A workbook of these parts (entry name, text), as a zip archive.
void writeWorkbook(const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    // ZIP_TRUNCATE empties any archive already at the path, so each call writes the workbook
    // afresh.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, text] : entries) {
        // With freep 0, zip_source_buffer leaves the text buffers with the caller. They stay alive
        // in entries until zip_close below writes them.
        zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
        // zip_file_add returns the new index, or -1 on failure, which ends the helper through the
        // assertion.
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// A workbook whose first sheet is this XML.
void writeSheetXml(const std::string& path, const std::string& sheetXml) {
    // Only the parts the reader needs. The workbook names one sheet with relationship rId1, and
    // the relationships point it at worksheets/sheet1.xml. The shared texts hold index 0, plain,
    // and index 1, two rich runs followed by a phonetic run.
    writeWorkbook(
        path,
        {{"xl/workbook.xml",
          "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" "
          "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/sharedStrings.xml",
          "<sst><si><t>Shared</t></si><si><r><t>Rich </t></r><r><t>run</t></r>"
          "<rPh><t>phonetic</t></rPh></si></sst>"},
         {"xl/worksheets/sheet1.xml", sheetXml}});
}

// A whole workbook is read as its rows come; the first rows (the preview)
// from the sheet read as a document. Both give the same rows, and a sheet
// the document reading refuses is refused before the first row is given.
TEST(SheetFiles, WorkbookReadAsItsRowsComeGivesTheDocumentsRows) {
    testing_support::TempDir dir;
    struct Case {
        const char* name;
        std::string path;
    };
    std::vector<Case> cases;
    // The same sheet is written twice, once in each libxlsxwriter mode.
    for (bool constantMemory : {false, true}) {
        // libxlsxwriter writes shared texts, or inline texts when it keeps
        // its memory constant.
        const std::string path = dir.path(constantMemory ? "inline.xlsx" : "shared.xlsx");
        lxw_workbook_options options{};
        options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
        lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Books");
        worksheet_write_string(ws, 0, 0, "Title", nullptr);
        worksheet_write_string(ws, 0, 1, "Copies", nullptr);
        worksheet_write_string(ws, 0, 3, "Kept", nullptr);
        // Rows 1 to 2999 follow a pattern: every 97th row is missing, every 5th number has a
        // fraction, every 7th row has a boolean in column 2, and every 11th has a blank text in
        // column 3. Gaps, types and blank cells thus recur through the whole sheet.
        for (int r = 1; r < 3000; ++r) {
            if (r % 97 == 0) continue;  // a gap
            // The title holds an accented letter, an ampersand and angle brackets, which the XML
            // has to escape.
            worksheet_write_string(ws, r, 0, ("T\xC3\xA9 & <" + std::to_string(r) + ">").c_str(),
                                   nullptr);
            worksheet_write_number(ws, r, 1, r % 5 == 0 ? r + 0.25 : r, nullptr);
            if (r % 7 == 0) worksheet_write_boolean(ws, r, 2, r % 2, nullptr);
            if (r % 11 == 0) worksheet_write_string(ws, r, 3, "  ", nullptr);
        }
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
        cases.push_back(
            {constantMemory ? "libxlsxwriter, inline texts" : "libxlsxwriter, shared texts", path});
    }
    // Hand-written sheets cover what libxlsxwriter does not write: rows and cells without r
    // references, an empty row, a shared index past the two shared texts, a second sheetData, XML
    // cut off mid-cell, no rows, and rows of blanks only.
    const std::string head = "<?xml version=\"1.0\"?><worksheet xmlns=\"x\">";
    const std::vector<std::pair<const char*, std::string>> sheets = {
        {"rows and cells without references, rich and phonetic texts, a second sheetData",
         head +
             "<sheetData><row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c "
             "t=\"s\"><v>9</v></c></row>"
             "<row/><row><c t=\"inlineStr\"><is><t xml:space=\"preserve\"> a "
             "</t><r><t>b</t></r></is></c>"
             "<c t=\"str\"><v>f&amp;x</v></c><c t=\"b\"><v>1</v></c><c "
             "r=\"F3\"><v>1.5E3</v></c></row>"
             "<row r=\"9\"><c r=\"B9\" t=\"inlineStr\"><is><t>  </t></is></c><c "
             "r=\"C9\"><v>x</v></c></row>"
             "</sheetData><sheetData><row><c t=\"s\"><v>0</v></c></row></sheetData></worksheet>"},
        {"a sheet cut short", head + "<sheetData><row><c t=\"s\"><v>0</v></c></row><row><c><v>1"},
        {"a sheet without rows", head + "<sheetData/></worksheet>"},
        {"blank rows only", head + "<sheetData><row><c t=\"inlineStr\"><is><t> "
                                   "</t></is></c></row></sheetData></worksheet>"},
    };
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string path = dir.path("hand" + std::to_string(i) + ".xlsx");
        writeSheetXml(path, sheets[i].second);
        cases.push_back({sheets[i].first, path});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A limit of a million rows, above the 3000 rows of the largest sheet here, still gives
        // every row. This read of the sheet as a document is the reference.
        const moving::Sheet asDocument = moving::readSheet(c.path, {}, 1'000'000);
        const std::string expected = rendered(asDocument);
        // The unlimited read must give the same as the document read.
        EXPECT_EQ(rendered(moving::readSheet(c.path)), expected);
        const auto rows = moving::SheetRows::open(c.path);
        EXPECT_TRUE(rows->isWorkbook());
        EXPECT_EQ(renderedRows(*rows), expected);
        // Where the document read refuses the sheet, the streamed reader must refuse before giving
        // a row.
        if (!asDocument.error.empty()) {
            moving::SheetRow row;
            EXPECT_FALSE(rows->next(row));
        }
    }
}

TEST(SheetFiles, WorkbookFirstSheetWithTextsNumbersAndGaps) {
    testing_support::TempDir dir;
    const std::string path = dir.path("books.xlsx");
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Books");
    lxw_worksheet* other = workbook_add_worksheet(wb, "Other");
    worksheet_write_string(ws, 0, 0, "Title", nullptr);
    worksheet_write_string(ws, 0, 1, "ISBN", nullptr);
    worksheet_write_string(ws, 0, 2, "Price", nullptr);
    worksheet_write_string(ws, 1, 0, "Caf\xC3\xA9, \"Ny\"", nullptr);
    // A number this large must come back as written, without a decimal point or exponent.
    worksheet_write_number(ws, 1, 1, 9780306406157.0, nullptr);  // an ISBN typed as a number
    worksheet_write_number(ws, 1, 2, 12.5, nullptr);
    // Row 3 left empty; row 4 has a value in the last column only.
    worksheet_write_string(ws, 3, 2, "x", nullptr);
    // Only the first sheet is read, so this text must not appear.
    worksheet_write_string(other, 0, 0, "not read", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const auto sheet = moving::readSheet(path);
    EXPECT_TRUE(sheet.isWorkbook);
    EXPECT_EQ(rendered(sheet),
              "1:Title|ISBN|Price / 2:Caf\xC3\xA9, \"Ny\"|9780306406157|12.5 / 4:||x");
}

}  // namespace
