// The HTML page of the book query and the spreadsheet export of the catalogue.

#include "printing/report_export.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/error.h"
#include "printing/docx_support.h"
#include "printing/report_html.h"
#include "report_fixture.h"
#include "store/query.h"

namespace report_test {
namespace {

// Reads in binary, so tests compare the exact bytes written; a file that cannot be opened reads as
// an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    // Truncates first, so the old content is replaced whole rather than partly overwritten.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// applyTags fills each <#NAME> tag from the lookup and HTML-escapes the value; a name the lookup
// does not know becomes empty text.
TEST(HtmlTags, ValuesAreEscapedAndUnknownTagsVanish) {
    auto lookup = [](const std::string& name) -> std::optional<std::string> {
        if (name == "TITLE" || name == "title") return "<script>alert('x')</script> & \"more\"";
        if (name == "AUTHOR") return "Budi";
        return std::nullopt;
    };
    struct Case {
        const char* templ;
        const char* expected;
    } cases[] = {
        {"<td><#TITLE></td>",
         "<td>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;more&quot;</td>"},
        {"<#AUTHOR>/<#AUTHOR>", "Budi/Budi"},
        {"[<#NOSUCHFIELD>]", "[]"},
        {"<b>plain</b> <#AUTHOR", "<b>plain</b> <#AUTHOR"},  // an unfinished tag stays as written
        {"", ""},
    };
    // Streaming the template names the failing case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(printing::applyTags(c.templ, lookup), c.expected) << c.templ;
}

// Control characters and broken UTF-8 in a value never reach the page.
TEST(HtmlTags, ValuesAreWrittenAsValidText) {
    auto lookup = [](const std::string&) -> std::optional<std::string> {
        return std::string("A\x01" "B\x1F" "C<\xE9>", 9);
    };
    // Control bytes are dropped, < and > are escaped, and the lone 0xE9 byte, which is not valid
    // UTF-8, becomes the replacement character EF BF BD.
    EXPECT_EQ(printing::applyTags("<td><#TITLE></td>", lookup), "<td>ABC&lt;\xEF\xBF\xBD&gt;</td>");
}

class HtmlReportTest : public ReportTest {
protected:
    // The template folder: tests write header.txt, isi.txt and footer.txt here, and the page
    // TitleAuthor.htm is written into it.
    std::string htm() const { return inst.path("laporan/htm"); }
    // Selects every copy; a test can narrow it with setSql before writing the page.
    store::Query books{lib, "tqBUKU", "SELECT * FROM tBUKU"};
};

TEST_F(HtmlReportTest, PageListsTheRowsOfTheQueryEscaped) {
    addSmallLibrary();
    addRow("tBUKU",
           {{"KDBARANG", "1202001010007"}, {"TITLE", "ABC <script>alert(1)</script> & Co"}});
    // writeHtmlReport returns the path of the page it wrote.
    std::string page = printing::writeHtmlReport(books, htm());
    EXPECT_EQ(page, htm() + "/TitleAuthor.htm");
    std::string html = readFile(page);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("ABC &lt;script&gt;alert(1)&lt;/script&gt; &amp; Co"), std::string::npos);
    EXPECT_LT(html.find("Cahaya"), html.find("Bumi"));  // stored order of the query
    EXPECT_NE(html.find("<table"), std::string::npos);
    EXPECT_NE(html.rfind("</html>"), std::string::npos);
}

TEST_F(HtmlReportTest, AfterATitleSearchOnlyTheFoundCopiesAreListed) {
    addSmallLibrary();
    addRow("tBUKU", {{"KDBARANG", "1202001010007"}, {"TITLE", "The ABC book"}});
    // UPPER on the title makes the match case-insensitive, so "The ABC book" is kept and Cahaya is
    // dropped.
    books.setSql("SELECT * FROM tBUKU WHERE UPPER(TITLE) like \"%ABC%\"");
    std::string html = readFile(printing::writeHtmlReport(books, htm()));
    EXPECT_NE(html.find("The ABC book"), std::string::npos);
    EXPECT_EQ(html.find("Cahaya"), std::string::npos);
}

TEST_F(HtmlReportTest, EmptyQueryGivesHeaderAndFooterOnly) {
    writeFile(htm() + "/header.txt", "H[<#TITLE>]");
    writeFile(htm() + "/isi.txt", "I");
    writeFile(htm() + "/footer.txt", "F[<#TITLE>]");
    // With no rows, isi.txt is never written and the tags in header and footer find no value,
    // giving H[]F[].
    EXPECT_EQ(readFile(printing::writeHtmlReport(books, htm())), "H[]F[]");
    addSmallLibrary();
    // Header from the first row, footer from the last.
    EXPECT_EQ(readFile(printing::writeHtmlReport(books, htm())), "H[Cahaya]IIIF[Bumi]");
}

// The page first holds known text, so the check at the end shows that a missing template stops the
// write before the page is replaced.
TEST_F(HtmlReportTest, MissingTemplateStopsBeforeThePageIsTouched) {
    writeFile(htm() + "/TitleAuthor.htm", "earlier page");
    std::filesystem::remove(htm() + "/isi.txt");
    try {
        printing::writeHtmlReport(books, htm());
        // Reached only when no error was thrown.
        FAIL() << "no error";
    } catch (const core::Error& e) {
        EXPECT_NE(std::string(e.what()).find("isi.txt"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(htm() + "/TitleAuthor.htm"), "earlier page");
}

class ExportGridTest : public ReportTest {
protected:
    // Inserted in the code order 0001, 0003, 0002, so the grid's order can only come from the
    // item-code index; the title's surrounding spaces are trimmed in the grid.
    void addThreeCopies() {
        addRow("tBUKU", {{"KDBARANG", "1201205140001"},
                         {"TITLE", " Cahaya "},
                         {"AUTHOR", "Budi"},
                         {"PUBLISHER", "Alfa"},
                         {"UDC", "3"},
                         {"CNKLS", "LIB"},
                         {"CNRAK", "R1"},
                         {"CNBRS", "B2"}});
        addRow("tBUKU", {{"KDBARANG", "1201205140003"}, {"TITLE", "Bumi"}});
        addRow("tBUKU", {{"KDBARANG", "1201205140002"}, {"TITLE", "Api"}});
    }
    // Opened lazily on first use with the item-code index, so send reads copies in code order.
    store::Table& books() {
        if (!m_books.isOpen()) {
            m_books.setIndexName("iKodeBuku");
            m_books.open();
        }
        return m_books;
    }
    store::Table m_books{lib, "tBUKU", "tbBUKU"};
};

TEST_F(ExportGridTest, SendFillsTheGridInItemCodeOrder) {
    addThreeCopies();
    printing::CatalogueExportGrid grid;
    // Before send the grid holds one row, whose cells are all empty.
    EXPECT_EQ(grid.rowCount(), 1);
    printing::CatalogueExportGrid::Progress last;
    grid.send(books(), [&](const auto& p) { last = p; });
    EXPECT_EQ(last.number, 3);
    EXPECT_EQ(last.title, "Bumi");
    // The grid holds the copies plus ten rows: 3 + 10 = 13 here, and 1000 + 10 = 1010 below.
    EXPECT_EQ(grid.rowCount(), 13);
    // Column 0 stays empty, column 1 holds the row number and column 2 the item code prefixed with
    // MRV-.
    const std::vector<std::string> first = {
        "", "1", "MRV-1201205140001", "Cahaya", "Budi", "Alfa", "3", "LIB", "R1", "B2"};
    for (int c = 0; c < 10; ++c) EXPECT_EQ(grid.cell(c, 1), first[c]) << c;
    EXPECT_EQ(grid.cell(2, 2), "MRV-1201205140002");
    EXPECT_EQ(grid.cell(3, 3), "Bumi");
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(grid.cell(c, 0), "");
        EXPECT_EQ(grid.cell(c, 4), "");
    }
    EXPECT_EQ(printing::CatalogueExportGrid::columnWidth(3), 471);
}

// One thousand copies are written in descending code order inside a single transaction, so send
// must sort them itself.
TEST_F(ExportGridTest, GridOverManyCopiesReadsBlocksOnDemand) {
    {
        store::Transaction tx(lib);
        store::Table t(lib, "tBUKU");
        t.open();
        for (int i = 1000; i > 0; --i) {
            t.insert();
            t.setString("KDBARANG", "1201205" + std::to_string(140000 + i));
            t.post();
        }
        tx.commit();
    }
    printing::CatalogueExportGrid grid;
    int calls = 0;
    grid.send(books(), [&](const auto&) { ++calls; });
    EXPECT_EQ(grid.rowCount(), 1010);
    // The progress callback runs several times over a thousand rows rather than once.
    EXPECT_GE(calls, 4);
    // Row r holds code 140000 + r, and reading rows out of order shows each row still maps to its
    // own copy.
    for (int r : {1000, 1, 257, 256, 513})
        EXPECT_EQ(grid.cell(2, r), "MRV-1201205" + std::to_string(140000 + r)) << r;
}

// Cells of the saved sheet as LibreOffice Calc reads them (CSV lines).
std::vector<std::string> sheetLines(const std::string& xlsx, const std::string& outDir) {
    // Runs in the output folder with HOME pointing there, so anything soffice keeps under the home
    // folder stays in the temporary folder.
    std::string cmd = "cd '" + outDir + "' && HOME='" + outDir +
                      "' soffice --headless --convert-to csv --outdir '" + outDir + "' '" + xlsx +
                      "' >/dev/null 2>&1";
    commandOutput(cmd);
    // The CSV is named after the sheet's stem: CADANGAN.xlsx gives CADANGAN.csv.
    std::string csv = outDir + "/" + std::filesystem::path(xlsx).stem().string() + ".csv";
    std::vector<std::string> lines;
    // When conversion failed there is no CSV and the result is empty, which the caller's size
    // check catches.
    std::ifstream in(csv);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(ExportGridTest, SavedSheetHoldsTheGridOneCellDownAndRight) {
    addThreeCopies();
    printing::CatalogueExportGrid grid;
    grid.send(books(), {});
    std::string xlsx = inst.path("CADANGAN.xlsx");
    grid.saveXlsx(xlsx);

    // The sheet spans A1 to J13: the dimension the file declares.
    std::string sheet = commandOutput("unzip -p '" + xlsx + "' xl/worksheets/sheet1.xml");
    // A1:J13 covers the whole grid: ten columns by thirteen rows.
    EXPECT_NE(sheet.find("<dimension ref=\"A1:J13\"/>"), std::string::npos) << sheet.substr(0, 400);
    EXPECT_NE(commandOutput("unzip -p '" + xlsx + "' xl/workbook.xml")
                  .find("name=\"My Stringgrid Data\""),
              std::string::npos);

    testing_support::TempDir out;
    auto lines = sheetLines(xlsx, out.dir());
    ASSERT_GE(lines.size(), 4u);
    // Nine commas are ten empty cells: grid row 0 is blank.
    EXPECT_EQ(lines[0], ",,,,,,,,,");
    EXPECT_EQ(lines[1], ",1,MRV-1201205140001,Cahaya,Budi,Alfa,3,LIB,R1,B2");
    // Api (0002) comes before Bumi (0003) by item code, not by insertion order.
    EXPECT_EQ(lines[2], ",2,MRV-1201205140002,Api,,,,,,");
    EXPECT_EQ(lines[3], ",3,MRV-1201205140003,Bumi,,,,,,");
    // The remaining rows up to row 13 are all blank.
    for (std::size_t i = 4; i < lines.size(); ++i) EXPECT_EQ(lines[i], ",,,,,,,,,") << i;
}

// A stored value with control characters or bytes that are no UTF-8 still
// gives a sheet every spreadsheet program reads.
TEST_F(ExportGridTest, SavedSheetIsValidWhateverTheValuesHold) {
    // The title holds control bytes, the author ends in a lone 0xE9, and the publisher holds a
    // valid é followed by an invalid 0xFF.
    addRow("tBUKU", {{"KDBARANG", "1201205140001"},
                     {"TITLE", "Judul\x01\x0B\x1B akhir"},
                     {"AUTHOR", "Caf\xE9"},
                     {"PUBLISHER", "\xC3\xA9\xFF"}});
    printing::CatalogueExportGrid grid;
    grid.send(books(), {});
    const std::string xlsx = inst.path("CADANGAN.xlsx");
    grid.saveXlsx(xlsx);
    const std::string sheet = commandOutput("unzip -p '" + xlsx + "' xl/worksheets/sheet1.xml");
    // An empty answer from Qt's reader means the sheet is well-formed XML.
    EXPECT_EQ(docx_test::xmlProblem(sheet), "");
    // Control bytes vanish, each invalid byte becomes EF BF BD, and the valid C3 A9 is kept.
    for (const char* cell : {">Judul akhir<", ">Caf\xEF\xBF\xBD<", ">\xC3\xA9\xEF\xBF\xBD<"})
        EXPECT_NE(sheet.find(cell), std::string::npos) << cell;
}

// The first save gives a good file, and the second must fail without touching it.
TEST_F(ExportGridTest, FailedSaveSaysWhyAndKeepsTheEarlierFile) {
    addThreeCopies();
    printing::CatalogueExportGrid grid;
    grid.send(books(), {});
    std::string xlsx = inst.path("CADANGAN.xlsx");
    grid.saveXlsx(xlsx);
    std::string earlier = readFile(xlsx);
    // The place the new file is written first is taken by a folder.
    std::filesystem::create_directories(xlsx + ".part/blocked");
    // The .part path is taken by a folder, so the save cannot write there and must throw.
    EXPECT_THROW(grid.saveXlsx(xlsx), core::Error);
    EXPECT_EQ(readFile(xlsx), earlier);
    // A folder that does not exist.
    try {
        // The error message must name the file that could not be saved.
        grid.saveXlsx(inst.path("no/such/folder/CADANGAN.xlsx"));
        FAIL() << "no error";
    } catch (const core::Error& e) {
        EXPECT_NE(std::string(e.what()).find("CADANGAN.xlsx"), std::string::npos) << e.what();
    }
}

TEST_F(ExportGridTest, SavingBeforeSendingSavesTheEmptyGrid) {
    printing::CatalogueExportGrid grid;
    std::string xlsx = inst.path("CADANGAN.xlsx");
    grid.saveXlsx(xlsx);
    EXPECT_TRUE(std::filesystem::exists(xlsx));
    std::string sheet = commandOutput("unzip -p '" + xlsx + "' xl/worksheets/sheet1.xml");
    // An unsent grid saves as its single blank row, A1:J1, with no cell values.
    EXPECT_NE(sheet.find("<dimension ref=\"A1:J1\"/>"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("<v>"), std::string::npos);
}

}  // namespace
}  // namespace report_test
