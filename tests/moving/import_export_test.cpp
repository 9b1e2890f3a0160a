// Copies imported from a workbook and a Windows-1252 file come out of the
// report window's spreadsheet export with the same values, as LibreOffice
// Calc reads that export.

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/catalogue_fixture.h"
#include "moving/import.h"
#include "moving/sheet_reader.h"
#include "printing/report_catalogue.h"
#include "printing/report_session.h"
#include "printing/report_table_export.h"
#include "store/connection.h"
#include "store/data_module.h"
#include "support/fixture.h"

namespace {

using Book = std::tuple<std::string, std::string, std::string>;

// Reads the file, builds the column mapping from its first row, and imports it as copies with
// writing on. A read error, an import failure or any refused row stops the test, showing the first
// refusal's reason.
void importFile(store::Connection& lib, store::Connection& users, const std::string& path) {
    const auto sheet = moving::readSheet(path);
    ASSERT_EQ(sheet.error, "");
    moving::ImportOptions options;
    options.write = true;
    // A fixed time keeps the import's outcome the same from run to run.
    options.now = core::DateTime::fromParts(2026, 12, 13, 10, 0);
    // The third connection is left null. The mapping is taken from the header cells, so the column
    // labels alone decide which field each column fills.
    const auto report = moving::runImport(
        {&lib, &users, nullptr}, moving::ImportKind::Copies, sheet,
        moving::mappingFromHeader(moving::ImportKind::Copies, sheet.rows.front().cells), options);
    ASSERT_EQ(report.failure, "");
    // The streamed reason is only evaluated when the assertion fails, that is when at least one
    // row was refused, so front() has an element to give.
    ASSERT_EQ(report.refused.size(), 0u) << report.refused.front().reason;
}

TEST(ImportExport, ImportedValuesReadBackThroughTheReportSpreadsheet) {
    catalogue_test::ensureGuiApplication();
    testing_support::TempInstallation inst;
    store::Connection lib("dbTOVIRAK"), users("dbSETSRV");
    // Both connections are opened the same way, each on its own file of the temporary
    // installation.
    for (auto [c, path] : {std::pair{&lib, inst.library()}, std::pair{&users, inst.users()}}) {
        c->setFileName(path);
        c->setMultiUser(true);
        c->open();
    }
    // Values that spreadsheet and CSV writers treat specially: a comma, doubled quotes, a
    // semicolon, a leading equals sign, an apostrophe, XML characters, surrounding spaces,
    // multibyte UTF-8 and an empty author.
    const std::vector<Book> fromWorkbook = {
        {"Caf\xC3\xA9, \"quoted\"",
         "\xC3\x9C"
         "nal \xE2\x80\x94 Ada",
         "Line;semi"},
        {"=1+1", "O'Brien", "Pub & Co <ltd>"},
        {"  spaced  ", "", "\xE6\x97\xA5\xE6\x9C\xAC"},
    };
    const std::string xlsx = inst.path("in.xlsx");
    lxw_workbook* wb = workbook_new(xlsx.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "TITLE", nullptr);
    worksheet_write_string(ws, 0, 1, "AUTHOR", nullptr);
    worksheet_write_string(ws, 0, 2, "PUBLISHER", nullptr);
    for (std::size_t r = 0; r < fromWorkbook.size(); ++r) {
        worksheet_write_string(ws, r + 1, 0, std::get<0>(fromWorkbook[r]).c_str(), nullptr);
        // The empty author is left unwritten, so that cell is missing from the workbook rather
        // than holding an empty string. It must still read back as empty.
        if (!std::get<1>(fromWorkbook[r]).empty())
            worksheet_write_string(ws, r + 1, 1, std::get<1>(fromWorkbook[r]).c_str(), nullptr);
        worksheet_write_string(ws, r + 1, 2, std::get<2>(fromWorkbook[r]).c_str(), nullptr);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    importFile(lib, users, xlsx);
    const std::string csv = inst.path("in.csv");
    // A semicolon-separated CSV with CRLF line ends, written in Windows-1252. The expected set
    // lists the same text as UTF-8, so the import has to find the encoding itself.
    std::ofstream(csv, std::ios::binary) << "Title;Author;Publisher\r\n"
                                            "\"Na\xEFve \x93"
                                            "art\x94\";Fran\xE7ois;\xA9 Ed.\r\n";
    importFile(lib, users, csv);

    // What the imported values must read back as: trimmed, as every entry is.
    std::set<Book> expected = {
        {"Caf\xC3\xA9, \"quoted\"",
         "\xC3\x9C"
         "nal \xE2\x80\x94 Ada",
         "Line;semi"},
        {"=1+1", "O'Brien", "Pub & Co <ltd>"},
        {"spaced", "", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"Na\xC3\xAFve \xE2\x80\x9C"
         "art\xE2\x80\x9D",
         "Fran\xC3\xA7ois", "\xC2\xA9 Ed."},
    };

    printing::ReportSession session(inst.library(), store::kFilePassword);
    const auto* definition = printing::findReport("btnTitleAuthorPublisher");
    ASSERT_TRUE(definition);
    // begin and finish bracket the report, and the export is written from the report begun here,
    // before finish is called.
    auto report = session.begin(*definition);
    const std::string exported = inst.path("export.xlsx");
    printing::writeReportSpreadsheet(*report, exported);
    session.finish(*definition);

    testing_support::TempDir out;
    // soffice converts the export to CSV in the temporary directory, naming it after the input
    // with a .csv extension. HOME points there too, so its user profile is kept out of the real
    // home directory. The filter options must agree with the UTF-8, comma-separated parse below.
    const std::string command =
        "cd '" + out.dir() + "' && HOME='" + out.dir() +
        "' soffice --headless --norestore --convert-to csv:\"Text - txt - csv "
        "(StarCalc)\":44,34,76 --outdir '" +
        out.dir() + "' '" + exported + "' >/dev/null 2>&1";
    // A non-zero status fails the test here, including when soffice cannot be run at all.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out.path("export.csv"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto sheet = moving::parseCsv(text, {moving::Encoding::Utf8, ','}, "export.csv");
    ASSERT_EQ(sheet.error, "");
    // Title row, headings, then one row per copy: the running number and
    // the three fields.
    std::set<Book> got;
    for (std::size_t r = 2; r < sheet.rows.size(); ++r) {
        auto cells = sheet.rows[r].cells;
        // CSV rows can end early when trailing cells are empty, so each row is padded to four
        // cells. Cell 0, the running number, is not compared.
        cells.resize(4);
        got.insert({cells[1], cells[2], cells[3]});
    }
    // Sets compare without regard to the order the report lists copies in. The four expected
    // copies are all distinct, so none collapse.
    EXPECT_EQ(got, expected);
}

}  // namespace
