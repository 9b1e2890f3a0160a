// Key, focus and visibility flows of the digital search and the digital
// detail window, with the opening of files and addresses through a
// recording opener.

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/program_windows.h"
#include "app/uTOVIRAK.h"
#include "search/digital_search.h"
#include "search/uD_SEARCH.h"
#include "search/uDetailDigital.h"
#include "search_harness.h"
#include "store/query.h"
#include "ui/grid_models.h"

namespace {

// Fixture over SearchHarness(false) that points the database directory at the installation folder
// and inserts four digital items. They are a LAN item whose file is written below, a WEB item
// holding an address, a LAN item whose file is never written, and an item with an empty LI. Stored
// references use backslashes, while every expected path in the tests is written with forward
// slashes.
struct Harness : testing_support::SearchHarness {
    Harness() : SearchHarness(false) {
        // The trailing slash is needed because the tests build expected paths as dir +
        // "digital/..." with no separator of their own.
        env.databaseDirectory = inst.dir() + "/";
        elsewhere(
            "INSERT INTO eDIGITAL (KDDIGITAL, LI, SIMPANFILE, TITLE, AUTHOR, PUBLISHER, KEYWORD, "
            "USIA) VALUES "
            "('2202612110001', 'LAN', 'digital\\2202612110001_a b.pdf', 'Sea Songs', 'Ann', "
            "'Mizan', 'music', 7),"
            "('2202612110002', 'WEB', 'https://example.org/maps', 'Maps', '', 'Pub', 'sea', 0),"
            "('2202612110003', 'LAN', 'digital\\gone.pdf', 'Gone', 'Cy', 'Pub', '', 0),"
            "('2202612110004', '', 'digital\\x.pdf', 'Blank', 'Di', 'Pub', '', 0)");
        // Only item 0001 gets a file, and its name holds a space. Item 0003 has none, which the
        // "not found" case relies on, and the same holds for item 0004.
        std::ofstream(inst.dir() + "/digital/2202612110001_a b.pdf") << "pdf";
    }
    // The query the search window fills. Tests compare its SQL text with digitalSearchStatement to
    // learn which search ran.
    store::Query& query() { return data.query("tqDIGITAL"); }
};

// Lists header texts in on-screen order. logicalIndex maps each visual position back to its model
// column, so moved columns appear where they are shown and hidden sections are skipped.
QStringList visibleColumns(QTableView* grid) {
    QStringList out;
    QHeaderView* header = grid->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            out << grid->model()->headerData(logical, Qt::Horizontal).toString();
    }
    return out;
}

// Needs an open query. It walks from the first row until eof and builds the detail from the first
// row whose KDDIGITAL equals code, leaving the cursor on that row. If no row matches, it returns a
// default-constructed DigitalDetail.
search::DigitalDetail itemWithCode(store::Query& q, const std::string& code) {
    for (q.first(); !q.eof(); q.next())
        if (q.asString("KDDIGITAL") == code) return search::digitalDetailOf(q);
    return {};
}

}  // namespace

class DigitalSearchTest : public QObject {
    Q_OBJECT

private slots:
    void mainWindowButtonAndMenuOpenIt();
    void quickSearchOpensItAlreadySearched();
    void enterPicksTheSearchByFirstCharacter_data();
    void enterPicksTheSearchByFirstCharacter();
    void gridEnterOpensTheDetail();
    void openRulePerKind();
    void productButtonsAndInfoPanel();
    void openSaysWhatItCouldNotOpen();
    void fileLocationBoxShowsTheWholeReference();
};

// The main window is given the installation folder, the scripted dialogs, the recording opener and
// a fixed clock.
void DigitalSearchTest::mainWindowButtonAndMenuOpenIt() {
    testing_support::TempInstallation inst(true);
    testing_support::ScriptedDialogs dialogs;
    testing_support::RecordingOpener opener;
    core::FixedClock clock(core::DateTime::fromParts(2026, 12, 11, 9, 0, 0));
    TfrmTOVIRAK main(dialogs, opener, clock, app::programWindows(),
                     QString::fromStdString(inst.dir()));
    main.show();
    // The window must be active so that the click below opens its modal search on top of it.
    QVERIFY(QTest::qWaitForWindowActive(&main));
    auto* quick = main.findChild<QLineEdit*>("edtSearchMain");
    quick->setText("2201205140001");
    // The DIGITAL button, without a login: the quick-search text, the combined search.
    QString shownText, statement;
    // click() blocks until the modal search closes, so the inspection has to run from a zero
    // timer. That timer fires inside the modal's own event loop.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TfrmD_SEARCH*>(QApplication::activeModalWidget());
        // If no TfrmD_SEARCH is modal, nothing is recorded, and the comparisons below fail rather
        // than dereference null.
        if (!w) return;
        shownText = w->searchBox()->text();
        statement = QString::fromStdString(main.data().query("tqDIGITAL").sql());
        w->close();
    });
    main.findChild<QPushButton*>("btnSearchDigital")->click();
    QCOMPARE(shownText, QString("2201205140001"));
    // A number starting with '2' given through the quick search still runs the combined search,
    // not the code search.
    QCOMPARE(statement.toStdString(),
             search::digitalSearchStatement(search::DigitalSearch::Combined, "2201205140001"));
    // Closing ran the menu check: the quick-search box is empty again.
    QCOMPARE(quick->text(), QString());

    // The menu action should reach the same window. The flag records only whether a modal search
    // appeared.
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TfrmD_SEARCH*>(QApplication::activeModalWidget());
        opened = w != nullptr;
        if (w) w->close();
    });
    main.findChild<QAction*>("mnSearchDigital")->trigger();
    QVERIFY(opened);
}

void DigitalSearchTest::quickSearchOpensItAlreadySearched() {
    Harness h;
    TfrmD_SEARCH w(*h.ctx, nullptr);
    // start() runs the combined search on "sea" before the window is shown. Two inserted rows hold
    // "sea": 0001 in TITLE ("Sea Songs") and 0002 in KEYWORD.
    w.start("sea");
    QCOMPARE(w.windowTitle(), QString("DIGITAL FILE SEARCH"));
    QCOMPARE(w.findChild<QLabel*>("lblHeading")->text(), QString("DIGITAL MULTY MEDIA SEARCH"));
    QCOMPARE(w.findChild<QLabel*>("lblHint")->text(),
             QString("Select the row and double click it to VIEW or OPEN the file."));
    QCOMPARE(h.query().sql(),
             search::digitalSearchStatement(search::DigitalSearch::Combined, "sea"));
    QCOMPARE(w.model()->rowCount(), 2);
    // SIMPANFILE, the stored reference, is not among the visible columns.
    QCOMPARE(visibleColumns(w.grid()),
             QStringList({"KDDIGITAL", "LI", "TITLE", "AUTHOR", "PUBLISHER", "KEYWORD", "USIA",
                          "GAMBAR", "BAHASA", "EA"}));
    // Opening the window also opens the tbDIGITAL table.
    QVERIFY(h.data.table("tbDIGITAL").isOpen());
    w.done(QDialog::Rejected);
    // Closing the window runs the harness's menu check exactly once.
    QCOMPARE(h.menuChecks, 1);
}

// The first character decides the search. "2202612110001" runs the code search and finds one row.
// "220261211" also runs the code search but finds nothing, since only a whole code matches.
// "1202612110001" and "pub" run the combined search, and "pub" finds the three items whose
// PUBLISHER is "Pub".
void DigitalSearchTest::enterPicksTheSearchByFirstCharacter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("search");
    QTest::addColumn<int>("rows");
    QTest::newRow("digital code") << "2202612110001" << int(search::DigitalSearch::DigitalCode)
                                  << 1;
    QTest::newRow("part of a code") << "220261211" << int(search::DigitalSearch::DigitalCode) << 0;
    QTest::newRow("book code") << "1202612110001" << int(search::DigitalSearch::Combined) << 0;
    QTest::newRow("word") << "pub" << int(search::DigitalSearch::Combined) << 3;
}

void DigitalSearchTest::enterPicksTheSearchByFirstCharacter() {
    QFETCH(QString, typed);
    QFETCH(int, search);
    QFETCH(int, rows);
    Harness h;
    TfrmD_SEARCH w(*h.ctx, nullptr);
    w.show();
    w.searchBox()->setFocus();
    w.searchBox()->setText(typed);
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    QCOMPARE(h.query().sql(), search::digitalSearchStatement(
                                  static_cast<search::DigitalSearch>(search), ui::ss(typed)));
    QCOMPARE(w.model()->rowCount(), rows);
    // After Enter runs the search, focus has left the search box.
    QVERIFY(!w.searchBox()->hasFocus());
}

void DigitalSearchTest::gridEnterOpensTheDetail() {
    Harness h;
    TfrmD_SEARCH w(*h.ctx, nullptr);
    w.show();
    w.searchBox()->setText("2202612110001");
    // runSearch is called directly here, which leaves exactly item 0001 in the grid for Enter to
    // open.
    w.runSearch(search::DigitalSearch::DigitalCode);
    w.grid()->setFocus();
    QString seenTitle, seenAge;
    bool openFocused = false;
    // Enter on the grid opens the detail modally, so its fields are read from inside that dialog's
    // loop.
    QTimer::singleShot(0, [&] {
        auto* detail = qobject_cast<TfrmDetailDigital*>(QApplication::activeModalWidget());
        if (!detail) return;
        seenTitle = detail->findChild<QLineEdit*>("edtTITLE")->text();
        seenAge = detail->findChild<QLineEdit*>("edtUSIA")->text();
        // The detail opens with its Open button focused, so a second Enter would open the item.
        openFocused = detail->focusWidget() == detail->findChild<QPushButton*>("bbtOpen");
        QVERIFY(!detail->findChild<QWidget*>("pnlDetail")->isEnabled());
        detail->close();
    });
    QTest::keyClick(w.grid(), Qt::Key_Return);
    QCOMPARE(seenTitle, QString("Sea Songs"));
    QCOMPARE(seenAge, QString("7"));
    QVERIFY(openFocused);
    // Escape on the grid closes the search window itself.
    QTest::keyClick(w.grid(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

void DigitalSearchTest::openRulePerKind() {
    Harness h;
    // Loads every eDIGITAL row so itemWithCode can find each code used in the cases.
    h.query().setSql("SELECT * FROM eDIGITAL");
    h.query().open();
    const QString dir = QString::fromStdString(h.env.databaseDirectory);
    struct Case {
        const char* code;
        search::OpenButton button;
        QStringList documents, urls, windows, messages;
    };
    // Expected results per item and button. Item 0001 is opened as a document by both buttons,
    // with the path rebuilt under the database directory. Item 0003's missing file gives only a
    // "not found" message. Item 0002 opens a browser window with Open and a plain address with
    // AlternativeOpen. Item 0004, with an empty LI, records nothing and says nothing.
    const Case cases[] = {
        {"2202612110001",
         search::OpenButton::Open,
         {dir + "digital/2202612110001_a b.pdf"},
         {},
         {},
         {}},
        {"2202612110001",
         search::OpenButton::AlternativeOpen,
         {dir + "digital/2202612110001_a b.pdf"},
         {},
         {},
         {}},
        {"2202612110003",
         search::OpenButton::Open,
         {},
         {},
         {},
         {"Sorry, " + dir + "digital/gone.pdf not found."}},
        {"2202612110002",
         search::OpenButton::Open,
         {},
         {},
         {"https://example.org/maps @ 1,47 971x671"},
         {}},
        {"2202612110002",
         search::OpenButton::AlternativeOpen,
         {},
         {"https://example.org/maps"},
         {},
         {}},
        {"2202612110004", search::OpenButton::Open, {}, {}, {}, {}},
        {"2202612110004", search::OpenButton::AlternativeOpen, {}, {}, {}, {}},
    };
    // The opener and the dialogs keep what they recorded across calls, so each case clears them
    // first.
    for (const Case& c : cases) {
        h.opener.documents.clear();
        h.opener.urls.clear();
        h.opener.browserWindows.clear();
        h.dialogs.clear();
        // A new detail window is built for each case from the row found by code.
        TfrmDetailDigital detail(*h.ctx, itemWithCode(h.query(), c.code), nullptr);
        detail.openItem(c.button);
        QCOMPARE(h.opener.documents, c.documents);
        QCOMPARE(h.opener.urls, c.urls);
        QCOMPARE(h.opener.browserWindows, c.windows);
        QCOMPARE(h.dialogs.texts(), c.messages);
    }
}

// Uses item 0002, the WEB item, whose reference is shown unchanged in the info panel.
void DigitalSearchTest::productButtonsAndInfoPanel() {
    Harness h;
    h.query().setSql("SELECT * FROM eDIGITAL");
    h.query().open();
    TfrmDetailDigital detail(*h.ctx, itemWithCode(h.query(), "2202612110002"), nullptr);
    detail.show();
    QWidget* info = detail.findChild<QWidget*>("pnlInfo");
    QVERIFY(info->isVisible());
    QCOMPARE(detail.findChild<QLineEdit*>("edtSIMPANFILE")->text(),
             QString("https://example.org/maps"));
    // Double-clicking the label toggles the info panel, hiding it and then showing it again.
    QTest::mouseDClick(detail.findChild<QLabel*>("lblWebInfo"), Qt::LeftButton);
    QVERIFY(!info->isVisible());
    QTest::mouseDClick(detail.findChild<QLabel*>("lblWebInfo"), Qt::LeftButton);
    QVERIFY(info->isVisible());

    // Item 0002 has an empty AUTHOR, so its author button only reports "AUTHOR blank" and opens no
    // address.
    detail.findChild<QPushButton*>("bbtWebAuthor")->click();
    QCOMPARE(h.dialogs.last(), QString("AUTHOR blank"));
    QVERIFY(h.opener.urls.isEmpty());
    detail.findChild<QPushButton*>("bbtWebTitle")->setFocus();
    QCOMPARE(detail.focusWidget(), detail.findChild<QPushButton*>("bbtWebTitle"));
    // The title button opens one address that contains the title "Maps", and then moves focus to
    // Open.
    detail.findChild<QPushButton*>("bbtWebTitle")->click();
    QCOMPARE(h.opener.urls.size(), 1);
    QVERIFY(h.opener.urls[0].contains("Maps"));
    QCOMPARE(detail.focusWidget(), detail.findChild<QPushButton*>("bbtOpen"));
    // Enter on the focused "Open" opens the item.
    QTest::keyClick(detail.findChild<QPushButton*>("bbtOpen"), Qt::Key_Return);
    // Open on a WEB item records a browser window, and the detail window stays open afterwards.
    QCOMPARE(h.opener.browserWindows.size(), 1);
    QVERIFY(detail.isVisible());
}

// "Open" on a file the desktop has no program for, and on a reference that
// leads out of the digital folder: each is said, naming the file.
void DigitalSearchTest::openSaysWhatItCouldNotOpen() {
    Harness h;
    // Item 0005 stores a reference that climbs out of the digital folder with "..".
    h.elsewhere(
        "INSERT INTO eDIGITAL (KDDIGITAL, LI, SIMPANFILE, TITLE, AUTHOR, PUBLISHER, KEYWORD, USIA) "
        "VALUES ('2202612110005', 'LAN', '..\\TOVIRAK.ABS', 'Escape', 'Eve', 'Other', '', 0)");
    h.query().setSql("SELECT * FROM eDIGITAL");
    h.query().open();
    const QString dir = QString::fromStdString(h.env.databaseDirectory);

    // With documentsOpen false, the opener still records the path. Both buttons then report that
    // no program can open it, naming the full path, with \r separating the lines of the message.
    h.opener.documentsOpen = false;
    for (search::OpenButton button :
         {search::OpenButton::Open, search::OpenButton::AlternativeOpen}) {
        h.dialogs.clear();
        h.opener.documents.clear();
        TfrmDetailDigital detail(*h.ctx, itemWithCode(h.query(), "2202612110001"), nullptr);
        detail.openItem(button);
        QCOMPARE(h.opener.documents, QStringList({dir + "digital/2202612110001_a b.pdf"}));
        QCOMPARE(h.dialogs.texts(),
                 QStringList({"There is no program on this computer to open " + dir +
                              "digital/2202612110001_a b.pdf.\rInstall one for this kind of file, "
                              "or ask the administrator."}));
    }

    // Opening is allowed again, so the next refusal cannot come from the opener.
    h.opener.documentsOpen = true;
    h.opener.documents.clear();
    h.dialogs.clear();
    // The referenced file really exists in the installation folder. The refusal below is therefore
    // about leaving the digital folder, not about a missing file, and no document is recorded.
    QVERIFY(std::filesystem::exists(h.inst.dir() + "/TOVIRAK.ABS"));
    TfrmDetailDigital outside(*h.ctx, itemWithCode(h.query(), "2202612110005"), nullptr);
    outside.openItem(search::OpenButton::Open);
    QVERIFY(h.opener.documents.isEmpty());
    QCOMPARE(h.dialogs.texts(),
             QStringList({"\"..\\TOVIRAK.ABS\" is not a file of the digital directory.\rA File "
                          "Location of a LAN item is digital\\ followed by the file name.\rIt is "
                          "not opened."}));
}

// The information panel's "FileLocation" box can be read whole: enabled,
// read-only, selectable and copyable, wide enough, and with the reference
// and the file's path on this computer as its tooltip.
void DigitalSearchTest::fileLocationBoxShowsTheWholeReference() {
    Harness h;
    // A 120-character run of x makes the reference far wider than a typical box, which tests the
    // width rule and the tooltip.
    const std::string longName =
        "digital\\2202612110006_" + std::string(120, 'x') + " Annual Report.pdf";
    h.elsewhere(
        "INSERT INTO eDIGITAL (KDDIGITAL, LI, SIMPANFILE, TITLE, AUTHOR, PUBLISHER, KEYWORD, USIA) "
        "VALUES ('2202612110006', 'LAN', '" +
        longName + "', 'Long', 'Lee', 'Other', 'k', 0)");
    h.query().setSql("SELECT * FROM eDIGITAL");
    h.query().open();
    TfrmDetailDigital detail(*h.ctx, itemWithCode(h.query(), "2202612110006"), nullptr);
    detail.show();
    QVERIFY(QTest::qWaitForWindowExposed(&detail));
    auto* box = detail.findChild<QLineEdit*>("edtSIMPANFILE");
    QCOMPARE(box->text().toStdString(), longName);
    QVERIFY(box->isEnabled());
    QVERIFY(box->isReadOnly());
    // The box must be at least as wide as its text, with that requirement capped at 900 pixels.
    QVERIFY(box->width() >= std::min(box->fontMetrics().horizontalAdvance(box->text()), 900));
    // The tooltip is the stored reference, a newline, then the database directory plus the
    // reference rewritten with a forward slash.
    QCOMPARE(box->toolTip().toStdString(), longName + "\n" + h.env.databaseDirectory +
                                               "digital/2202612110006_" + std::string(120, 'x') +
                                               " Annual Report.pdf");
    box->setFocus();
    // Ctrl+A must select the whole text. The following Backspace proves the read-only box keeps
    // it.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(box->selectedText(), box->text());
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text().toStdString(), longName);  // nothing can be typed away
    // The boxes of the item itself stay on the disabled panel.
    QVERIFY(!detail.findChild<QWidget*>("pnlDetail")->isEnabled());
}

// QTEST_MAIN supplies main() with a QApplication, and the moc include is needed because the
// Q_OBJECT class lives in this .cpp.
QTEST_MAIN(DigitalSearchTest)
#include "tst_digital_search.moc"
