// The report catalogue, the report connection's orders and filters, and the
// renderer's pages, read back from the written PDF with pdftotext.

#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "core/error.h"
#include "printing/report_catalogue.h"
#include "printing/report_renderer.h"
#include "printing/report_session.h"
#include "report_fixture.h"
#include "store/data_module.h"
#include "store/sql_dialect.h"
#include "store/sql_writer.h"

namespace report_test {
namespace {

using printing::ReportSession;

// The item-code endings of a report's rows in order ("231" for ...0002,
// ...0003, ...0001), or the family codes for the address book.
std::string rowOrder(printing::BandedReport& report) {
    // For a list layout, the last character of each KDBARANG box text is appended, walking the
    // boxes in the same order as the row's texts; other layouts append each row's first text and a
    // space. A list without a KDBARANG box gives "".
    std::string order;
    for (int page = 1; page <= report.pageCount(); ++page) {
        for (const auto& texts : report.pageTexts(page)) {
            const auto* list = std::get_if<printing::ListLayout>(&report.layout());
            if (!list) {
                order += texts.at(0) + " ";
                continue;
            }
            // i counts boxes across all lines of a row, because a row's texts follow the boxes
            // line after line.
            std::size_t i = 0;
            for (const auto& line : list->rowLines)
                for (const auto& box : line) {
                    if (box.field == "KDBARANG") order += texts.at(i).back();
                    ++i;
                }
        }
    }
    return order;
}

// id is the button, box the text typed into its box, firstHeading the heading after "No.", and
// order the expected rowOrder.
struct CatalogueCase {
    const char* id;
    const char* table;
    const char* index;
    const char* title;
    const char* firstHeading;
    const char* box;
    const char* order;
};

// Cases are named by their button in test output.
void PrintTo(const CatalogueCase& c, std::ostream* os) { *os << c.id; }

class ReportCatalogueTest : public ReportTest,
                            public ::testing::WithParamInterface<CatalogueCase> {};

// Checks a button's definition, then reads its report through a session and shows finish undoes
// the filter and the index.
TEST_P(ReportCatalogueTest, ButtonReadsItsTableInItsOrder) {
    const CatalogueCase& c = GetParam();
    addSmallLibrary();
    const printing::ReportDefinition* definition = printing::findReport(c.id);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(printing::reportTableName(definition->table), c.table);
    EXPECT_EQ(definition->index, c.index);
    EXPECT_EQ(definition->title(), c.title);
    if (const auto* list = std::get_if<printing::ListLayout>(&definition->layout)) {
        ASSERT_GE(list->headingLines.at(0).size(), 2u);
        EXPECT_EQ(list->headingLines[0][0].text, "No.");
        EXPECT_EQ(list->headingLines[0][1].text, c.firstHeading);
    }

    ReportSession session(inst.library(), "lbrms202");
    auto report = session.begin(*definition, c.box);
    store::Table& t = session.table(definition->table);
    EXPECT_EQ(t.indexName(), c.index);
    // The table is filtered exactly when the definition has a filter.
    EXPECT_EQ(t.filtered(), definition->filter != printing::ReportFilter::None);
    EXPECT_EQ(rowOrder(*report), c.order);
    EXPECT_EQ(report->title(), c.title);

    // finish clears the filter and returns the books table to the item-code index.
    session.finish(*definition);
    EXPECT_FALSE(t.filtered());
    EXPECT_EQ(session.table(printing::ReportTable::Books).indexName(), "iKodeBuku");
}

// Test names drop the first three characters of the id: btnDDC runs as DDC. Two entries expect an
// empty order because their lists have no item-code box. btnGo with " 2020-01-01 " keeps the two
// copies entered that day, 0003 at 10:00 then 0002 at 15:30, so the box's surrounding spaces are
// accepted. btnCLASS 8B keeps the one loan of class 8B, copy 0002.
INSTANTIATE_TEST_SUITE_P(
    EveryButton, ReportCatalogueTest,
    ::testing::Values(
        CatalogueCase{"btnTitleAuthorPublisher", "tBUKU", "iKodeBuku", "TITLE  AUTHOR  PUBLISHER",
                      "TITLE", "", ""},
        CatalogueCase{"btnCallCode", "tBUKU", "iKodeBuku", "ORDER BY BOOK ID#", "BOOK ID#", "",
                      "123"},
        CatalogueCase{"btnOrderTitle", "tBUKU", "iTitle", "ORDER BY TITLE", "TITLE", "", "231"},
        CatalogueCase{"btnOrderAuthor", "tBUKU", "iAuthor", "ORDER BY AUTHOR", "AUTHOR", "", "312"},
        CatalogueCase{"btnOrderPublisher", "tBUKU", "iPublisher", "ORDER BY PUBLISHER", "PUBLISHER",
                      "", "132"},
        CatalogueCase{"btnStockOpname", "tBUKU", "ilOPNAME", "STOCK OPNAME", "LOCATION", "", "231"},
        CatalogueCase{"btnDDC", "tBUKU", "iDDC", "ORDER BY DDC", "DDC", "", "312"},
        CatalogueCase{"btnOrderStatus", "tBUKU", "iSTATUS", "ORDER BY STATUS", "STAT", "", ""},
        CatalogueCase{"btnGo", "tBUKU", "iTGNEW", "PER INPUT DATE", "INPUT DATE", " 2020-01-01 ",
                      "32"},
        CatalogueCase{"btnInputDate", "tBUKU", "iTGNEW", "PER INPUT DATE", "INPUT DATE", "", "321"},
        CatalogueCase{"btnLoanDateBorrow", "tKARTU", "iTGPINJAM",
                      "BOOK BORROWED sort By DateBorrow", "BORROW", "", "231"},
        CatalogueCase{"btnLoanDateDue", "tKARTU", "iTGJANJI", "BOOK BORROWED sort By Date Due",
                      "DATE DUE", "", "312"},
        CatalogueCase{"btnLoanBorrower", "tKARTU", "iKDFANGGOTA", "BOOK BORROWED", "BORROWER", "",
                      "132"},
        CatalogueCase{"btnID", "tKARTU", "iKDFANGGOTA", "BOOK BORROW BY INDIVIDUAL BORROWER",
                      "BORROWER", " ANI.F01 ", "13"},
        CatalogueCase{"btnCLASS", "tKARTU", "iKDFANGGOTA", "BOOK BORROWED by CLASS", "BORROWER",
                      "8B", "2"},
        CatalogueCase{"btnHistoryDateBorrow", "tSEJARAH", "iTGPINJAM",
                      "HISTORY - BOOK BORROW BY DATEBORROW", "BORROW", "", "21"},
        CatalogueCase{"btnHistoryBorrower", "tSEJARAH", "iKDFANGGOTA",
                      "HISTORY - BOOK BORROW BY BORROWER", "BORROWER", "", "21"},
        CatalogueCase{"btnHistoryDateReturned", "tSEJARAH", "iTGKEMBALI",
                      "HISTORY - BOOK BORROW BY DATE DUE", "DATE DUE", "", "12"},
        CatalogueCase{"btnDateDelete", "tHIBAH", "iTGHAPUS", "UNUSED BOOK", "DATE DELETE", "",
                      "45"},
        CatalogueCase{"btnFamily", "tKELUARGA", "iKDFKELUARGA", "ADDRESS BOOK", "", "",
                      "F01 F02 "}),
    [](const auto& info) { return std::string(info.param.id).substr(3); });

TEST_F(ReportTest, StatusAndTitleListsHoldEveryCopyInOrder) {
    // The two reports without an item-code column, checked on their own fields.
    addSmallLibrary();
    ReportSession session(inst.library(), "lbrms202");
    // Status A, A, B: the two available copies come first and the borrowed copy 0001 comes last.
    auto status = session.begin(*printing::findReport("btnOrderStatus"));
    auto rows = status->pageTexts(1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0] + rows[1][0] + rows[2][0], "AAB");
    EXPECT_EQ(rows[2][1], "2020-02-03");  // the date alone fits its box
    EXPECT_EQ(rows[2][2], "ANI.F01");
    // A second begin on the same session, without finish in between.
    auto titles = session.begin(*printing::findReport("btnTitleAuthorPublisher"));
    rows = titles->pageTexts(1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Cahaya", "Budi", "Alfa"}));
}

TEST_F(ReportTest, DdcReportShowsTheAuthorMark) {
    addSmallLibrary();
    // A fourth copy with DDC 900, sorted after the three seeded ones.
    addRow("tBUKU", {{"KDBARANG", "1202001010009"}, {"AUTHOR", "Li"}, {"DDC", "900"}});
    ReportSession session(inst.library(), "lbrms202");
    auto report = session.begin(*printing::findReport("btnDDC"));
    std::vector<std::string> marks;
    for (const auto& row : report->pageTexts(1)) marks.push_back(row.at(2));
    // DDC order 100, 300, 500, 900 gives authors Antara, Budi, Yo, Li; the marks shown are the
    // first three letters in capitals, and the two-letter names are kept whole.
    EXPECT_EQ(marks, (std::vector<std::string>{"ANT", "BUD", "YO", "LI"}));
}

TEST_F(ReportTest, GoThenOrderByTitleListsEveryCopyAgain) {
    addSmallLibrary();
    ReportSession session(inst.library(), "lbrms202");
    const auto& go = *printing::findReport("btnGo");
    // Only copy 0001 was entered on 2020-01-02.
    EXPECT_EQ(session.begin(go, "2020-01-02")->rowCount(), 1);
    session.finish(go);
    auto all = session.begin(*printing::findReport("btnOrderTitle"));
    EXPECT_EQ(all->rowCount(), 3);
}

TEST_F(ReportTest, WrongDateForGoIsRefusedAndLeavesNoFilter) {
    addSmallLibrary();
    ReportSession session(inst.library(), "lbrms202");
    const auto& go = *printing::findReport("btnGo");
    // An impossible month, text holding a quote and a condition, and a date that is not
    // year-month-day must all throw and leave the books table unfiltered.
    for (const char* text : {"2020-13-01", "x' OR 1=1 --", "12/11/2012"}) {
        EXPECT_THROW(session.begin(go, text), core::Error) << text;
        EXPECT_FALSE(session.table(printing::ReportTable::Books).filtered());
    }
}

TEST_F(ReportTest, MemberBoxTextIsALiteralNeverPartOfTheCondition) {
    addSmallLibrary();
    ReportSession session(inst.library(), "lbrms202");
    // The whole text is one member code that matches no loan, so no row appears.
    auto report = session.begin(*printing::findReport("btnID"), "X\" OR KDFANGGOTA<>\"");
    EXPECT_EQ(report->rowCount(), 0);
}

// Member codes and classes holding a quote select exactly their own loans:
// the box text is one literal of the filter, whichever quote it holds, and
// the filter compiles to the statement of a plain code.
TEST_F(ReportTest, MemberAndClassFiltersTakeQuotesAsText) {
    addSmallLibrary();
    auto loan = [&](const char* code, const char* member, const char* cls) {
        addRow("tKARTU", {{"KDBARANG", code}, {"TITLE", "Book"}, {"KDFANGGOTA", member}, {"KELAS", cls},
                          {"TGPINJAM", "2020-02-04"}, {"TGJANJI", "2020-02-11"}});
    };
    // Four new loans: 0007 A'B in 9'C, 0008 A"B in 9"C, 0009 A'B in 9"C, and 0006 AB in 9C.
    loan("1202001010007", "A'B", "9'C");
    loan("1202001010008", "A\"B", "9\"C");
    loan("1202001010009", "A'B", "9\"C");
    loan("1202001010006", "AB", "9C");
    const store::TableDef& loans = *lib.tableLayout("tKARTU");
    struct Case {
        const char* button;
        printing::ReportFilter filter;
        const char* text;
        const char* plain;
        const char* order;  // item-code endings of the rows, in member order
    };
    // A'B matches 0007 and 0009, giving 79; A"B matches only 0008; class 9'C matches 0007; class
    // 9"C matches 0008 and 0009.
    for (const Case& c : {Case{"btnID", printing::ReportFilter::Member, "A'B", "AB", "79"},
                          Case{"btnID", printing::ReportFilter::Member, "A\"B", "AB", "8"},
                          Case{"btnCLASS", printing::ReportFilter::Class, "9'C", "9C", "7"},
                          Case{"btnCLASS", printing::ReportFilter::Class, "9\"C", "9C", "89"}}) {
        SCOPED_TRACE(c.text);
        try {
            const store::CompiledCondition quoted =
                store::compileCondition(printing::reportFilterExpression(c.filter, c.text), loans,
                                        store::sqliteWriter());
            const store::CompiledCondition plain =
                store::compileCondition(printing::reportFilterExpression(c.filter, c.plain), loans,
                                        store::sqliteWriter());
            // The statement is the same as for a plain code, so the text with its quote can only
            // travel as the single bound parameter.
            EXPECT_EQ(quoted.sql, plain.sql);
            EXPECT_EQ(quoted.params, std::vector<store::Value>{std::string(c.text)});

            ReportSession session(inst.library(), "lbrms202");
            const auto& definition = *printing::findReport(c.button);
            auto report = session.begin(definition, c.text);
            EXPECT_EQ(rowOrder(*report), c.order);
            session.finish(definition);
        } catch (const core::Error& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

// The PDF text, read by poppler's pdftotext in reading order.
std::string pdfText(const std::string& path, const char* pages = "") {
    // -layout keeps the columns on their lines, pages may add -f/-l to pick a page range, and "-"
    // sends the text to standard output.
    return commandOutput(std::string("pdftotext -layout ") + pages + " '" + path + "' -");
}

TEST_F(ReportTest, IndividualBorrowerWithoutLoansGivesTitleHeadingsAndPageLineOnly) {
    addSmallLibrary();
    ReportSession session(inst.library(), "lbrms202");
    // A member code with no loans: the report still has one page.
    auto report = session.begin(*printing::findReport("btnID"), "NOBODY.F09");
    EXPECT_EQ(report->pageCount(), 1);
    std::string pdf = inst.path("empty.pdf");
    report->writePdf(pdf);
    std::string text = pdfText(pdf);
    EXPECT_NE(text.find("BOOK BORROW BY INDIVIDUAL BORROWER"), std::string::npos) << text;
    EXPECT_NE(text.find("BORROWER"), std::string::npos);
    EXPECT_NE(text.find("DATE BORROW"), std::string::npos);
    EXPECT_NE(text.find("Page 1 of 1"), std::string::npos);
    EXPECT_EQ(text.find("ANI.F01"), std::string::npos);
    // The first numbered row would start a line with its number after padding.
    EXPECT_EQ(text.find("\n    1 "), std::string::npos) << "no numbered row";
}

TEST_F(ReportTest, MultiPageReportBreaksPagesAndCountsThemOnEveryPage) {
    {
        store::Transaction tx(lib);
        store::Table t(lib, "tBUKU");
        t.open();
        // The titles follow 'C' minus i%3: i=1 gives Title B, i=2 Title A, i=3 Title C, so equal
        // keys interleave with codes.
        for (int i = 1; i <= 130; ++i) {
            char code[20];
            std::snprintf(code, sizeof code, "1202001%06d", i);
            t.insert();
            t.setString("KDBARANG", code);
            // Three titles only: the order by title resumes inside runs of equal keys.
            t.setString("TITLE", std::string("Title ") + char('C' - i % 3));
            t.post();
        }
        tx.commit();
    }
    ReportSession session(inst.library(), "lbrms202");
    auto report = session.begin(*printing::findReport("btnOrderTitle"));
    ASSERT_EQ(report->rowCount(), 130);
    ASSERT_EQ(report->pageCount(), 3);
    EXPECT_EQ(report->rowsOnPage(1) + report->rowsOnPage(2) + report->rowsOnPage(3), 130);

    // Every copy once, titles in order, across page boundaries and jumps.
    std::set<std::string> codes;
    std::string lastTitle;
    // Pages are first reached out of order; the reads below must still give the same rows.
    for (int page : {3, 1, 2}) report->pageTexts(page);  // a jump before the pages were reached
    for (int page = 1; page <= 3; ++page)
        for (const auto& row : report->pageTexts(page)) {
            // Titles never decrease across page boundaries.
            EXPECT_GE(row[0], lastTitle);
            lastTitle = row[0];
            codes.insert(row[1]);
        }
    // 130 distinct codes means no copy is missing or repeated.
    EXPECT_EQ(codes.size(), 130u);

    std::string pdf = inst.path("titles.pdf");
    report->writePdf(pdf);
    // The temporary .part file is gone once writing completes.
    EXPECT_FALSE(std::filesystem::exists(pdf + ".part"));
    std::string page1 = pdfText(pdf, "-f 1 -l 1");
    std::string page3 = pdfText(pdf, "-f 3 -l 3");
    EXPECT_NE(page1.find("ORDER BY TITLE"), std::string::npos) << page1;
    EXPECT_NE(page1.find("BOOK ID#"), std::string::npos);
    EXPECT_NE(page1.find("LOCATION"), std::string::npos);
    EXPECT_NE(page1.find("Page 1 of 3"), std::string::npos);
    EXPECT_EQ(page3.find("ORDER BY TITLE"), std::string::npos) << "the title box is on page 1 only";
    EXPECT_NE(page3.find("BOOK ID#"), std::string::npos) << "headings on every page";
    EXPECT_NE(page3.find("Page 3 of 3"), std::string::npos);
    // Rows in order: the numbered lines of page 1 start 1, 2, 3 with the titles in order.
    std::vector<std::string> rows;
    std::istringstream lines(page1);
    // Page 1's lines holding "Title " are its rows; leading spaces are stripped so each row starts
    // with its number.
    for (std::string line; std::getline(lines, line);)
        if (line.find("Title ") != std::string::npos)
            rows.push_back(line.substr(line.find_first_not_of(' ')));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(report->rowsOnPage(1))) << page1;
    EXPECT_EQ(rows[0].substr(0, 2), "1 ") << rows[0];
    EXPECT_EQ(rows[1].substr(0, 2), "2 ") << rows[1];
    EXPECT_NE(rows[0].find("Title A"), std::string::npos);
    // The last row number on page 1 equals that page's row count.
    EXPECT_EQ(rows.back().substr(0, 3), std::to_string(report->rowsOnPage(1)) + " ");
    // The final row's number, 130, is printed on page 3.
    EXPECT_NE(page3.find("130"), std::string::npos);
}

TEST_F(ReportTest, AddressBookHasAPagePerFamilyWithBothParents) {
    addSmallLibrary();
    // A picture for one father: the box scales it; the other boxes stay empty.
    QImage photo(60, 80, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    photo.save(QString::fromStdString(inst.path("photo.png")));
    {
        store::Table t(lib, "tKELUARGA");
        t.setIndexName("iKDFKELUARGA");
        t.open();
        ASSERT_TRUE(t.findKey({"F01"}));
        t.edit();
        std::ifstream in(inst.path("photo.png"), std::ios::binary);
        // The blob holds every byte of the PNG file.
        store::Blob blob{{std::istreambuf_iterator<char>(in), {}}};
        t.setValue("MRGAMBAR", blob);
        t.post();
    }
    ReportSession session(inst.library(), "lbrms202");
    auto report = session.begin(*printing::findReport("btnFamily"));
    // One page per family.
    EXPECT_EQ(report->pageCount(), 2);
    std::string pdf = inst.path("families.pdf");
    report->writePdf(pdf);
    std::string page1 = pdfText(pdf, "-f 1 -l 1");
    for (const char* text : {"ADDRESS BOOK", "F01", "Jalan Satu", "FATHER", "Bapak Satu", "MOTHER",
                             "Ibu Satu", "Office Address", "Website", "Page 1 of 2"})
        EXPECT_NE(page1.find(text), std::string::npos) << text << "\n" << page1;
    EXPECT_EQ(page1.find("F02"), std::string::npos);
    EXPECT_NE(pdfText(pdf, "-f 2 -l 2").find("Page 2 of 2"), std::string::npos);
    // pdfimages lists the pictures held in the PDF, so the stored photo must be among them.
    EXPECT_NE(commandOutput("pdfimages -list '" + pdf + "'").find("image"), std::string::npos);
}

TEST_F(ReportTest, FindGoesToThePageShowingTheText) {
    {
        store::Table t(lib, "tBUKU");
        t.open();
        // Codes 1202001010011 to 1202001010080 with no transaction; only the 65th copy in code
        // order has a different title.
        for (int i = 1; i <= 70; ++i) {
            t.insert();
            t.setString("KDBARANG", "12020010100" + std::to_string(10 + i));
            t.setString("TITLE", i == 65 ? "The Needle" : "Hay");
            t.post();
        }
    }
    ReportSession session(inst.library(), "lbrms202");
    auto report = session.begin(*printing::findReport("btnCallCode"));
    // The search ignores case and, starting at page 1, finds the 65th row on page 2.
    EXPECT_EQ(report->findText("needle", 1), 2);
    // Starting after the page with the text gives nothing, so the search does not wrap back to
    // earlier pages.
    EXPECT_EQ(report->findText("needle", 3), std::nullopt);
    EXPECT_EQ(report->findText("nothing", 1), std::nullopt);
}

TEST_F(ReportTest, StatisticsCountTheSharedTables) {
    addSmallLibrary();
    // Statistics read both the library and the users database, each opened on a DataModule of
    // their own.
    store::DataModule data;
    data.dbTOVIRAK.setFileName(inst.library());
    data.dbTOVIRAK.open();
    data.dbSETSRV.setFileName(inst.users());
    data.dbSETSRV.open();
    auto lines = printing::libraryStatistics(data);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3].caption, "TOTAL");
    // TOTAL counts the three seeded copies.
    EXPECT_EQ(lines[3].count, 3);
    EXPECT_EQ(lines[3].unit, "exemplars");
    EXPECT_EQ(lines[5].count, 2);
    EXPECT_EQ(lines[6].caption, "LIBRARIAN");
    EXPECT_EQ(lines[6].count, 1);  // the installation's one Admin account
}

}  // namespace
}  // namespace report_test
