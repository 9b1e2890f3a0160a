// The report window, its preview and the spreadsheet export window: buttons,
// boxes and Enter, what each report leaves behind, the preview's pages.

#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/program_windows.h"
#include "app/uTOVIRAK.h"
#include "core/environment.h"
#include "core/help_files.h"
#include "printing/uCadangan.h"
#include "printing/uLapTitle.h"
#include "printing/docx_support.h"
#include "printing/report_rows.h"
#include "printing/uReportPreview.h"
#include "store/data_module.h"
#include "store/engine_access.h"
#include "support/fixture.h"
#include "support/scripted.h"

namespace {

// What the preview hook saw of one report while it was shown.
struct Shown {
    // Title the report gave while the preview hook ran, compared against the catalogue's title for
    // each button.
    QString title;
    // Row count the report had when shown; the member report with an unknown code gives 0 here.
    std::int64_t rows = 0;
    // Page count when shown; an empty report still gives 1.
    int pages = 0;
    // True when the Books table, the Loans table or both had a filter on during the preview,
    // because the hook ORs the two tables.
    bool filtered = false;
    // Index name of the Books table during the preview; the date report shows "iTGNEW" here, while
    // every report leaves it on "iKodeBuku" afterwards.
    QString index;
};

// One report window over a temporary installation: the databases are opened, a guest user is set,
// and the hooks record what each report shows. Dialogs and opened documents are scripted, so tests
// read them back instead of seeing real windows.
struct Harness {
    testing_support::TempInstallation inst{true};
    testing_support::ScriptedDialogs dialogs;
    testing_support::RecordingOpener opener;
    // A fixed clock keeps date-dependent output the same on every run.
    core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
    store::DataModule data;
    core::Environment env;
    // Built last in the constructor, after the tables are open and the user is set.
    std::unique_ptr<ui::AppContext> ctx;
    std::vector<Shown> shown;
    int toolsOpened = 0;
    // Held here so the preview hook can reach the window's session. It is assigned before any
    // button can fire the hook.
    std::unique_ptr<TfrmLapTitle> window;

    // Order matters: paths first, then both databases opened, then the guest user, and only then
    // the context that the window is built from.
    Harness() {
        env.libraryPath = inst.library();
        env.systemDirectory = inst.dir();
        env.databaseDirectory = inst.dir() + "/";
        data.dbTOVIRAK.setFileName(inst.library());
        // The library is opened multi-user before open().
        data.dbTOVIRAK.setMultiUser(true);
        data.dbTOVIRAK.open();
        data.dbSETSRV.setFileName(inst.users());
        data.dbSETSRV.open();
        env.user.becomeGuest();
        ctx = std::make_unique<ui::AppContext>(ui::AppContext{data, env, dialogs, opener, clock});
    }

    // Each call builds a new window and replaces the previous one. With withTools false the tools
    // hook stays empty, which leaves the member card and book label buttons disabled (see
    // toolButtonsFollowTheHooks).
    TfrmLapTitle& open(bool withTools = true) {
        ReportWindows windows;
        if (withTools) windows.tools = [this](QWidget*) { ++toolsOpened; };
        // Runs while a report is on show, so it sees the session's tables in the state the report
        // left them, not the state after clean-up.
        windows.preview = [this](QWidget*, printing::BandedReport& report) {
            // The table the report reads, as it stands while the report is shown.
            Shown s{QString::fromStdString(report.title()), report.rowCount(), report.pageCount()};
            // Only these two tables are checked for a filter. A report that filters either of them
            // marks the record filtered.
            for (auto t : {printing::ReportTable::Books, printing::ReportTable::Loans}) {
                store::Table& table = window->session().table(t);
                s.filtered = s.filtered || table.filtered();
            }
            s.index = QString::fromStdString(
                window->session().table(printing::ReportTable::Books).indexName());
            shown.push_back(s);
        };
        window = std::make_unique<TfrmLapTitle>(*ctx, windows);
        return *window;
    }

    // Looks a control up by object name on the current window. qFatal stops the whole run on a
    // missing name, so callers never get a null pointer.
    template <typename T>
    T* find(const char* name) {
        auto* w = window->findChild<T*>(name);
        if (!w) qFatal("no control %s", name);
        return w;
    }
};

}  // namespace

class ReportWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithCountsBoxesAndHelpTopic();
    void enterInEachBoxPressesItsButton();
    void everyButtonShowsItsReportAndCleansUp();
    void wrongDateShowsTheMessageAndNoReport();
    void toolButtonsFollowTheHooks();
    void htmlReportIsWrittenAndOpened();
    void previewShowsPageOneAndNavigates();
    void previewFindsAndExports();
    void previewPageSetupLaysTheReportOutAgain();
    void previewExportsSpreadsheetAndHtml();
    void spreadsheetWindowSendsAndSaves();
    void programOffersTheReportWindow();
};

// Checks the counts the window shows on opening, its title and help topic, the default box
// contents, and that typing in a box gives upper case.
void ReportWindowTest::opensWithCountsBoxesAndHelpTopic() {
    Harness h;
    h.open();
    QCOMPARE(h.find<QLabel>("lblCountTOTAL")->text(), QString("300"));
    QCOMPARE(h.find<QLabel>("lblCountFAMILY")->text(), QString("18"));
    // The member count is read from the database instead of being fixed, so the label is checked
    // against whatever the installation holds.
    auto members = store::select(h.data.dbTOVIRAK, "SELECT count(*) FROM tANGGOTA");
    QCOMPARE(h.find<QLabel>("lblCountMEMBER")->text(),
             QString::number(std::get<std::int64_t>(members[0][0])));
    QCOMPARE(h.window->windowTitle(), QString("Report Builder"));
    QCOMPARE(h.window->property("helpTopic").toInt(), core::kHelpReport);
    QCOMPARE(h.find<QLineEdit>("edtDate")->text(), QString("2012-11-12"));
    QCOMPARE(h.find<QLineEdit>("edtClass")->text(), QString("PK"));
    // The member box starts on the first member code in case-insensitive order.
    auto first = store::select(h.data.dbTOVIRAK,
        "SELECT KDFANGGOTA FROM tANGGOTA ORDER BY KDFANGGOTA COLLATE NOCASE LIMIT 1");
    QCOMPARE(h.find<QLineEdit>("edtMember")->text(),
             QString::fromStdString(std::get<std::string>(first[0][0])));
    // Typed letters become upper case.
    auto* cls = h.find<QLineEdit>("edtClass");
    cls->clear();
    QTest::keyClicks(cls, "7a");
    QCOMPARE(cls->text(), QString("7A"));
}

// Return in a box runs the same report as that box's button: the date box, then the member box,
// then the class box. Each press adds exactly one preview.
void ReportWindowTest::enterInEachBoxPressesItsButton() {
    Harness h;
    h.open();
    auto* date = h.find<QLineEdit>("edtDate");
    date->setText("2012-11-12");
    QTest::keyClick(date, Qt::Key_Return);
    QCOMPARE(h.shown.size(), size_t(1));
    QCOMPARE(h.shown[0].title, QString("PER INPUT DATE"));
    // While the date report is on show, a table is filtered and Books is on the iTGNEW index.
    // Afterwards both are undone, as checked further down.
    QVERIFY(h.shown[0].filtered);
    QCOMPARE(h.shown[0].index, QString("iTGNEW"));

    auto* member = h.find<QLineEdit>("edtMember");
    // A code that matches no member still yields a report: no rows, one page.
    member->setText("NOBODY.HERE");
    QTest::keyClick(member, Qt::Key_Return);
    QCOMPARE(h.shown.size(), size_t(2));
    QCOMPARE(h.shown[1].title, QString("BOOK BORROW BY INDIVIDUAL BORROWER"));
    QCOMPARE(h.shown[1].rows, 0);
    QCOMPARE(h.shown[1].pages, 1);

    QTest::keyClick(h.find<QLineEdit>("edtClass"), Qt::Key_Return);
    QCOMPARE(h.shown.size(), size_t(3));
    QCOMPARE(h.shown[2].title, QString("BOOK BORROWED by CLASS"));

    // Afterwards: no filter on, the book table on its code order.
    auto& s = h.window->session();
    QVERIFY(!s.table(printing::ReportTable::Books).filtered());
    QVERIFY(!s.table(printing::ReportTable::Loans).filtered());
    QCOMPARE(QString::fromStdString(s.table(printing::ReportTable::Books).indexName()),
             QString("iKodeBuku"));
    // "Order by Title" after "Go" lists every copy again.
    h.find<QPushButton>("btnOrderTitle")->click();
    QCOMPARE(h.shown.back().rows, 300);
}

// Walks every entry of the report catalogue. For each, the button's caption must match the
// catalogue, and one click must add exactly one preview with the catalogue's title. After each
// report, the report's own table must be unfiltered and Books must be back on iKodeBuku.
void ReportWindowTest::everyButtonShowsItsReportAndCleansUp() {
    Harness h;
    h.open();
    for (const auto& definition : printing::reportCatalogue()) {
        auto* b = h.find<QPushButton>(definition.id.c_str());
        QCOMPARE(b->text(), QString::fromStdString(definition.button));
        std::size_t before = h.shown.size();
        b->click();
        // The report id is passed as the failure message, so a missing preview names its button.
        QVERIFY2(h.shown.size() == before + 1, definition.id.c_str());
        QCOMPARE(h.shown.back().title, QString::fromStdString(definition.title()));
        QVERIFY(!h.window->session().table(definition.table).filtered());
        QCOMPARE(QString::fromStdString(
                     h.window->session().table(printing::ReportTable::Books).indexName()),
                 QString("iKodeBuku"));
    }
    // No message box across the whole catalogue, so no report failed or warned.
    QVERIFY(h.dialogs.shown.empty());
    // The demo's open loans and families are in their reports.
    h.find<QPushButton>("btnLoanBorrower")->click();
    // The demo has 10 open loans, so this report has 10 rows.
    QCOMPARE(h.shown.back().rows, 10);
    h.find<QPushButton>("btnFamily")->click();
    // 18 pages, the same number the lblCountFAMILY label shows on opening.
    QCOMPARE(h.shown.back().pages, 18);
}

// February 30 is not a real date. The error box quotes the typed text, no report is shown, and
// Books is not left filtered.
void ReportWindowTest::wrongDateShowsTheMessageAndNoReport() {
    Harness h;
    h.open();
    h.find<QLineEdit>("edtDate")->setText("2012-02-30");
    h.find<QPushButton>("btnGo")->click();
    QVERIFY(h.shown.empty());
    QCOMPARE(h.dialogs.shown.size(), size_t(1));
    QCOMPARE(h.dialogs.shown[0].kind, QString("error"));
    QVERIFY(h.dialogs.last().contains("2012-02-30"));
    QVERIFY(!h.window->session().table(printing::ReportTable::Books).filtered());
}

// The first harness lives in its own block, so it is destroyed before the second is built. The
// stock-opname button is disabled even with the tools hook set, and each tool button calls the
// hook once.
void ReportWindowTest::toolButtonsFollowTheHooks() {
    {
        Harness h;
        h.open(true);
        QVERIFY(!h.find<QPushButton>("btnStockOpnameWord")->isEnabled());
        h.find<QPushButton>("btnMemberCard")->click();
        h.find<QPushButton>("btnBookLabel")->click();
        QCOMPARE(h.toolsOpened, 2);
    }
    Harness h;
    h.open(false);
    QVERIFY(!h.find<QPushButton>("btnMemberCard")->isEnabled());
    QVERIFY(!h.find<QPushButton>("btnBookLabel")->isEnabled());
}

void ReportWindowTest::htmlReportIsWrittenAndOpened() {
    Harness h;
    h.open();
    // The query is set to match no title, so the HTML report is written with no book rows.
    h.data.query("tqBUKU").setSql("SELECT * FROM tBUKU WHERE UPPER(TITLE) like \"%ZZZNOTHING%\"");
    h.find<QPushButton>("btnHTML")->click();
    QCOMPARE(h.opener.documents.size(), 1);
    QString page = h.opener.documents[0];
    QVERIFY(page.endsWith("laporan/htm/TitleAuthor.htm"));
    QVERIFY(std::filesystem::exists(page.toStdString()));
    // No program for web pages: the librarian is told where the page is.
    h.opener.documentsOpen = false;
    h.dialogs.clear();
    h.find<QPushButton>("btnHTML")->click();
    QVERIFY(h.dialogs.last().contains("TitleAuthor.htm"));
    h.opener.documentsOpen = true;
    // Dropping the recorded document makes the count at the next check cover only what the
    // missing-template case opens, which is nothing.
    h.opener.documents.removeLast();
    // A missing template: the error box, nothing opened.
    std::filesystem::remove(h.inst.path("laporan/htm/footer.txt"));
    h.find<QPushButton>("btnHTML")->click();
    QCOMPARE(h.opener.documents.size(), 1);
    QVERIFY(h.dialogs.last().contains("footer.txt"));
}

// The book-id report over 300 copies, paged in the preview. First, Next, Last and the zoom are
// exercised, and Next on the last page stays on page 6.
void ReportWindowTest::previewShowsPageOneAndNavigates() {
    Harness h;
    h.open();
    auto report = h.window->session().begin(*printing::findReport("btnCallCode"));
    // 57 + 4 × 59 = 293 rows fill pages 1 to 5, leaving 7 for page 6.
    QCOMPARE(report->pageCount(), 6);  // 300 copies: 57 on page 1, 59 on the others
    TfrmReportPreview preview(*report, h.dialogs);
    QCOMPARE(preview.currentPage(), 1);
    QCOMPARE(preview.zoom(), 1.0);
    QCOMPARE(preview.pageText(), QString("Page 1 of 6"));
    QVERIFY(!preview.isMaximized());
    preview.findChild<QPushButton*>("btnNext")->click();
    QCOMPARE(preview.findChild<QLabel*>("lblPage")->text(), QString("Page 2 of 6"));
    preview.findChild<QPushButton*>("btnLast")->click();
    QCOMPARE(preview.pageText(), QString("Page 6 of 6"));
    preview.findChild<QPushButton*>("btnNext")->click();
    QCOMPARE(preview.currentPage(), 6);
    preview.findChild<QPushButton*>("btnFirst")->click();
    QCOMPARE(preview.currentPage(), 1);
    // The page drawn at 100 %: an A4 page at 96 pixels to the inch.
    auto* view = preview.findChild<QLabel*>("pageView");
    // 210 mm / 25.4 × 96 ≈ 793.7, giving 793 pixels. At zoom 2.0 it is 1587.4, giving 1587.
    QCOMPARE(view->pixmap().width(), 793);
    preview.setZoom(2.0);
    QCOMPARE(view->pixmap().width(), 1587);
    // The background lay-out finds every page start.
    QTRY_VERIFY(report->pagesLaidOut() == 6);
}

// Finding the highest book code jumps to page 6, because the report runs in book-code order. A
// failed search stays on the page and says so. The PDF export succeeds to a real folder and fails
// with an error box for a missing one.
void ReportWindowTest::previewFindsAndExports() {
    Harness h;
    h.open();
    auto report = h.window->session().begin(*printing::findReport("btnCallCode"));
    auto last =
        store::select(h.data.dbTOVIRAK, "SELECT KDBARANG FROM tBUKU ORDER BY KDBARANG DESC LIMIT 1");
    TfrmReportPreview preview(*report, h.dialogs);
    auto* find = preview.findChild<QLineEdit*>("edtFind");
    find->setText(QString::fromStdString(std::get<std::string>(last[0][0])));
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(preview.currentPage(), 6);
    find->setText("no such text anywhere");
    preview.findNext();
    QCOMPARE(preview.currentPage(), 6);
    QVERIFY(h.dialogs.last().contains("was not found"));

    QString pdf = QString::fromStdString(h.inst.path("export.pdf"));
    QVERIFY(preview.exportPdf(pdf));
    QVERIFY(std::filesystem::file_size(pdf.toStdString()) > 1000);
    QVERIFY(!preview.exportPdf(QString::fromStdString(h.inst.path("no/folder/x.pdf"))));
    QCOMPARE(h.dialogs.shown.back().kind, QString("error"));
}

// Paper, orientation and margin from the page setup dialog: the pages are
// laid out again (a landscape A4 holds fewer rows), drawn at the new size,
// and a page too small for one row is refused with nothing changed.
void ReportWindowTest::previewPageSetupLaysTheReportOutAgain() {
    Harness h;
    h.open();
    auto report = h.window->session().begin(*printing::findReport("btnCallCode"));
    TfrmReportPreview preview(*report, h.dialogs);
    QCOMPARE(preview.pageText(), QString("Page 1 of 6"));
    // Moves off page 1, so the check below shows that page setup returns to page 1.
    preview.showPage(3);
    // A zero-delay timer runs inside the modal dialog's own event loop once click() opens it. It
    // fills in A4 landscape with a 10 mm margin and accepts. With no modal window present, it does
    // nothing.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->findChild<QComboBox*>("cbPaper")->setCurrentText("A4");
        dialog->findChild<QRadioButton*>("rbLandscape")->setChecked(true);
        dialog->findChild<QDoubleSpinBox*>("spnMargin")->setValue(10);
        dialog->accept();
    });
    preview.findChild<QPushButton*>("btnPageSetup")->click();
    // Landscape swaps A4's sides, giving 297 × 210 mm.
    QCOMPARE(report->geometry().widthMm, 297.0);
    QCOMPARE(report->geometry().heightMm, 210.0);
    QCOMPARE(report->geometry().marginMm, 10.0);
    QCOMPARE(preview.currentPage(), 1);
    // The shorter landscape page holds fewer rows, so there are more than 6 pages.
    QVERIFY(report->pageCount() > 6);
    QCOMPARE(preview.pageText(), QString("Page 1 of %1").arg(report->pageCount()));
    auto* view = preview.findChild<QLabel*>("pageView");
    QVERIFY(view->pixmap().width() > view->pixmap().height());
    // Every copy is still on the pages, in order: the last one on the last page.
    const auto lastPage = report->pageTexts(report->pageCount());
    // Checks that no row is lost. For example, if the last page started at row 295 and held 6
    // rows, 295 + 6 − 1 = 300, which must equal rowCount().
    QCOMPARE(report->firstRowOfPage(report->pageCount()) + static_cast<std::int64_t>(lastPage.size()) - 1,
             report->rowCount());
    QTRY_VERIFY(report->pagesLaidOut() == report->pageCount());

    const int pages = report->pageCount();
    printing::PageGeometry tiny;
    tiny.widthMm = 148;
    tiny.heightMm = 40;
    tiny.marginMm = 15;
    // 40 mm high with 15 mm margins top and bottom leaves 10 mm. applyPage refuses it, and the
    // page count and the 297 mm width stay as they were.
    QVERIFY(!preview.applyPage(tiny));
    QVERIFY(h.dialogs.last().contains("too small"));
    QCOMPARE(report->pageCount(), pages);
    QCOMPARE(report->geometry().widthMm, 297.0);

    // A slip keeps its printer's page: no page setup offered.
    printing::SlipLayout slip;
    slip.title = "slip";
    slip.page.widthMm = 80;
    // A height of 0 with no rows; for this layout the preview hides its page setup button.
    slip.page.heightMm = 0;
    printing::BandedReport roll(std::make_unique<printing::MemoryRowReader>(
                                    std::vector<std::string>{}, std::vector<std::vector<store::Value>>{}),
                                slip);
    TfrmReportPreview slipPreview(roll, h.dialogs);
    QVERIFY(slipPreview.findChild<QPushButton*>("btnPageSetup")->isHidden());
}

// The report as a spreadsheet and as an HTML page: the title, the headings
// of the page header, every row with its running number, values as text.
void ReportWindowTest::previewExportsSpreadsheetAndHtml() {
    Harness h;
    // Stores a title full of HTML-special characters and '#' marks on one copy, to check escaping
    // in both exports.
    store::execute(h.data.dbTOVIRAK, "UPDATE tBUKU SET TITLE = ? WHERE KDBARANG = ?",
                             {std::string("<b>&\"'#TITLE# HOSTILE"), std::string("1202611020001")});
    h.open();
    auto report = h.window->session().begin(*printing::findReport("btnCallCode"));
    TfrmReportPreview preview(*report, h.dialogs);

    const std::string html = h.inst.path("report.htm");
    QVERIFY(preview.exportHtml(QString::fromStdString(html)));
    QCOMPARE(h.dialogs.last(), QString("The report was saved to \"%1\".").arg(QString::fromStdString(html)));
    std::ifstream in(html);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QVERIFY(page.find("<h1>ORDER BY BOOK ID#</h1>") != std::string::npos);
    QVERIFY(page.find("<th>No.</th><th>BOOK ID#</th><th>TITLE</th><th>LOCATION CNKLS</th>") !=
            std::string::npos);
    // Row 1 carries its running number, and every special character in the title comes out
    // escaped.
    QVERIFY(page.find("<td>1</td><td>1202611020001</td><td>&lt;b&gt;&amp;&quot;&#39;#TITLE# HOSTILE</td>") !=
            std::string::npos);
    // No raw "<b>&" anywhere, so the stored title was never written unescaped.
    QVERIFY(page.find("<b>&") == std::string::npos);
    // Counts rows that start with a data cell. The heading row uses <th>, so only the 300 book
    // rows are counted.
    int rows = 0;
    for (std::size_t at = page.find("<tr><td>"); at != std::string::npos; at = page.find("<tr><td>", at + 1))
        ++rows;
    QCOMPARE(rows, 300);

    const std::string xlsx = h.inst.path("report.xlsx");
    QVERIFY(preview.exportSpreadsheet(QString::fromStdString(xlsx)));
    const std::string sheet = docx_test::readPart(xlsx, "xl/worksheets/sheet1.xml");
    QVERIFY(sheet.find("ORDER BY BOOK ID#") != std::string::npos);
    // The double quote may be written either escaped or bare inside the sheet's XML; both are
    // accepted.
    QVERIFY(sheet.find("&lt;b&gt;&amp;&quot;'#TITLE# HOSTILE") != std::string::npos ||
            sheet.find("&lt;b&gt;&amp;\"'#TITLE# HOSTILE") != std::string::npos);
    QVERIFY(sheet.find("<f>") == std::string::npos);  // no formulas
    // 1 title row + 1 heading row + 300 book rows = 302 rows, and no row 303.
    QVERIFY(sheet.find("<row r=\"302\"") != std::string::npos);  // title, headings, 300 rows
    QVERIFY(sheet.find("<row r=\"303\"") == std::string::npos);

    // A folder that is not there: the error box, no file.
    QVERIFY(!preview.exportSpreadsheet(QString::fromStdString(h.inst.path("no/folder/x.xlsx"))));
    QCOMPARE(h.dialogs.shown.back().kind, QString("error"));
    QVERIFY(!preview.exportHtml(QString::fromStdString(h.inst.path("no/folder/x.htm"))));
    QCOMPARE(h.dialogs.shown.back().kind, QString("error"));
}

// The export window built straight from the context. Send fills the lower grid from the books and
// moves the record, code and progress fields to the last copy. Save writes CADANGAN.xlsx and
// reports it in a message.
void ReportWindowTest::spreadsheetWindowSendsAndSaves() {
    Harness h;
    TfrmCADANGAN w(*h.ctx);
    QCOMPARE(w.windowTitle(), QString("frmCADANGAN"));
    QCOMPARE(QString::fromStdString(h.data.table("tbBUKU").indexName()), QString("iKodeBuku"));
    // The upper grid shows the books being exported.
    auto* books = w.findChild<QTableView*>("dbgBUKU")->model();
    while (books->canFetchMore({})) books->fetchMore({});
    QCOMPARE(books->rowCount(), 300);
    auto* grid = w.findChild<QTableView*>("sgCADANGAN");
    // The lower grid starts with a single row before anything is sent.
    QCOMPARE(grid->model()->rowCount(), 1);
    w.findChild<QPushButton*>("btnSend")->click();
    QCOMPARE(grid->model()->rowCount(), 310);
    QCOMPARE(grid->model()->columnCount(), 10);
    QVERIFY(grid->model()->index(1, 2).data().toString().startsWith("MRV-1"));
    QCOMPARE(grid->columnWidth(3), 471);
    // After sending, the record number, the code box and the progress bar all show the last of the
    // 300 copies.
    QCOMPARE(w.findChild<QLineEdit*>("edtRecNo")->text(), QString("300"));
    auto last =
        store::select(h.data.dbTOVIRAK, "SELECT KDBARANG FROM tBUKU ORDER BY KDBARANG DESC LIMIT 1");
    QCOMPARE(w.findChild<QLineEdit*>("edtCallCode")->text(),
             QString::fromStdString(std::get<std::string>(last[0][0])));
    QCOMPARE(w.findChild<QProgressBar*>("pbSend")->value(), 300);
    w.findChild<QPushButton*>("btnSave")->click();
    QCOMPARE(h.dialogs.last(), QString("StringGrid saved!"));
    QVERIFY(std::filesystem::exists(h.inst.path("CADANGAN.xlsx")));
}

// The program's window table must offer a report window hook.
void ReportWindowTest::programOffersTheReportWindow() {
    QVERIFY(static_cast<bool>(app::programWindows().report));
}

QTEST_MAIN(ReportWindowTest)
#include "tst_report_window.moc"
