// Key, focus and visibility flows of the book search and the book detail
// window, over the demo library (300 copies).

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/program_windows.h"
#include "app/uTOVIRAK.h"
#include "search/book_detail.h"
#include "search/search_statements.h"
#include "search/uDetailBuku.h"
#include "search/uSEARCH.h"
#include "search/web_lookup.h"
#include "search_harness.h"
#include "store/query.h"
#include "support/fixture.h"
#include "support/scripted.h"
#include "ui/grid_columns.h"
#include "ui/grid_models.h"
#include "ui/navigator.h"

using search::BookSearch;
using testing_support::ScriptedDialogs;

// Registering BookSearch with the meta-type system lets it be used as a QTest data column.
Q_DECLARE_METATYPE(BookSearch)

namespace {

// The demo library (300 copies).
struct Harness : testing_support::SearchHarness {
    // true selects the installation with the demo library.
    Harness() : SearchHarness(true) {}
    // tqBUKU is the shared query that the search grid and the detail window read from.
    store::Query& query() { return data.query("tqBUKU"); }
};

// Looks a child up by object name. A missing child logs its name and returns null, so the check
// that follows fails with a named warning.
template <class T>
T* child(QWidget* w, const char* name) {
    T* found = w->findChild<T*>(name);
    if (!found) qWarning("no child %s", name);
    return found;
}

// Runs `inspect` on the modal window that `open` shows, then lets `open` return.
void whileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inspect) {
    // The zero-delay timer fires once the event loop runs, which is inside the modal call that
    // open() starts. That is when the active modal widget can be inspected and then closed so that
    // open() returns. As a QtTest macro in a helper, QVERIFY2 only returns from this function.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        seen = modal != nullptr;
        if (modal) {
            inspect(modal);
            // The window is closed only if it is still visible, because inspect may already have
            // closed it.
            if (modal->isVisible()) modal->close();
        }
    });
    open();
    QVERIFY2(seen, "no modal window appeared");
}

// Reads the horizontal header texts, so columns can be found by name rather than by position.
QStringList columnsOf(const QAbstractItemModel* m) {
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c) out << m->headerData(c, Qt::Horizontal).toString();
    return out;
}

}  // namespace

class BookSearchTest : public QObject {
    Q_OBJECT

private slots:
    void quickSearchOpensItAlreadySearched();
    void enterPicksTheSearchByFirstCharacter_data();
    void enterPicksTheSearchByFirstCharacter();
    void buttonsRunTheirSearch_data();
    void buttonsRunTheirSearch();
    void typedWildcardsTakeEffect();
    void downGoesToGridAndActivationBackToTheBox();
    void escapeClosesAndRestoresTheMainWindow();
    void refusedStatementShowsTheErrorAndLeavesTheGridEmpty();
    void gridLoadsLazilyAndShowsPicturesAsAMarker();
    void navigatorBrowsesAndRefreshRunsTheStatementAgain();
    void doubleClickShowsTheDetailOfTheClickedRow();
    void doubleClickOnAnEmptyResultShowsEmptyBoxes();
    void enterOnARowShowsItsDetailAndKeepsTheResult();
    void columnsFitTheirContentWithACapAndTooltips();
    void detailIsReadOnly();
    void detailProductButtons_data();
    void detailProductButtons();
    void locationCoverToggles();
};

// A quick search typed in the main window opens the search window modally, with the search already
// run, and with the main window as parent.
void BookSearchTest::quickSearchOpensItAlreadySearched() {
    testing_support::TempInstallation inst(true);
    ScriptedDialogs dialogs;
    testing_support::RecordingOpener opener;
    core::FixedClock clock(core::DateTime::fromParts(2026, 12, 11, 9, 0, 0));
    TfrmTOVIRAK main(dialogs, opener, clock, app::programWindows(),
                     QString::fromStdString(inst.dir()));
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    auto* quick = child<QLineEdit>(&main, "edtSearchMain");
    QVERIFY(quick);

    // Enter with the text "blyton": the window opens already showing the matches.
    quick->setFocus();
    QTest::keyClicks(quick, "blyton");
    whileModal([&] { QTest::keyClick(quick, Qt::Key_Return); },
               [&](QWidget* w) {
                   auto* s = qobject_cast<TfrmSEARCH*>(w);
                   QVERIFY(s);
                   QCOMPARE(s->windowTitle(), QString("BOOK SEARCH"));
                   QCOMPARE(s->parentWidget(), &main);
                   QCOMPARE(s->searchBox()->text(), QString("blyton"));
                   store::Query& q = main.data().query("tqBUKU");
                   QCOMPARE(q.sql(), search::bookSearchStatement(BookSearch::Combined, "blyton"));
                   QCOMPARE(q.recordCount(), 25);  // every twelfth of the 300 copies
                   QCOMPARE(s->model()->rowCount(), 25);
                   QCOMPARE(s->grid()->currentIndex().row(), 0);
               });
    // Closing it ran the menu check: the quick-search box is empty again.
    QCOMPARE(quick->text(), QString());

    // The BOOK button with an empty box lists every copy.
    whileModal([&] { child<QPushButton>(&main, "btnSearchBook")->click(); },
               [&](QWidget* w) {
                   QVERIFY(qobject_cast<TfrmSEARCH*>(w));
                   QCOMPARE(main.data().query("tqBUKU").recordCount(), 300);
               });
}

// In these rows, the item-code search is chosen only for texts that start with "1" once leading
// blanks are skipped. A 13-digit code finds its one copy, while "123" finds nothing because the
// whole code must match.
void BookSearchTest::enterPicksTheSearchByFirstCharacter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<BookSearch>("search");
    QTest::addColumn<int>("rows");
    QTest::newRow("123: the whole code must be 123") << "123" << BookSearch::ItemCode << 0;
    QTest::newRow("a whole item code") << "1202611020007" << BookSearch::ItemCode << 1;
    QTest::newRow("leading blank") << "  1202611020007" << BookSearch::ItemCode << 1;
    QTest::newRow("a word") << "Harry" << BookSearch::Combined << 0;
    QTest::newRow("a code fragment goes to the combined search")
        << "x02611020007" << BookSearch::Combined << 0;
    QTest::newRow("empty: every copy") << "" << BookSearch::Combined << 300;
}

// The search box has the focus on opening. Enter runs the chosen search, moves the focus on to the
// barcode button, and shows no dialog.
void BookSearchTest::enterPicksTheSearchByFirstCharacter() {
    QFETCH(QString, typed);
    QFETCH(BookSearch, search);
    QFETCH(int, rows);
    Harness h;
    TfrmSEARCH w(*h.ctx);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), w.searchBox());
    w.searchBox()->setText(typed);
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    QCOMPARE(h.query().sql(), search::bookSearchStatement(search, typed.toStdString()));
    QCOMPARE(h.query().recordCount(), rows);
    // Enter moved the focus on to the next control and was not passed on.
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(&w, "bbtCariBarcode"));
    QVERIFY(w.isVisible());
    QVERIFY(h.dialogs.shown.empty());
}

void BookSearchTest::buttonsRunTheirSearch_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<BookSearch>("search");
    QTest::addColumn<int>("rows");
    // "ROWLING" is an author; "1202611160" begins the codes of the second day.
    QTest::newRow("TITLE") << "bbtCariTitle" << BookSearch::Title << 0;
    QTest::newRow("AUTHOR") << "bbtCariAuthor" << BookSearch::Author << 25;
    QTest::newRow("PUBLISHER") << "bbtCariPublisher" << BookSearch::Publisher << 0;
    QTest::newRow("KEYWORD") << "bbtCariKeyword" << BookSearch::Keyword << 0;
    QTest::newRow("Search only in BARCODE") << "bbtCariBarcode" << BookSearch::ItemCode << 0;
    QTest::newRow("Title+Author+Publisher+Keyword") << "bbtCariTAPK" << BookSearch::Combined << 25;
}

// The blanks around the typed text are trimmed before the statement is built, so it equals the
// statement built from the bare text. The grid shows the same row count as the query.
void BookSearchTest::buttonsRunTheirSearch() {
    QFETCH(QString, button);
    QFETCH(BookSearch, search);
    QFETCH(int, rows);
    Harness h;
    TfrmSEARCH w(*h.ctx);
    w.searchBox()->setText(" rowling ");
    child<QPushButton>(&w, button.toLatin1().constData())->click();
    QCOMPARE(h.query().sql(), search::bookSearchStatement(search, "rowling"));
    QCOMPARE(h.query().recordCount(), rows);
    QCOMPARE(w.model()->rowCount(), rows);
}

// % and _ typed into the box act as LIKE wildcards. For the title search, fewer rows than the
// first page of 256 shows the text really filtered, and every title found has a J before a V.
void BookSearchTest::typedWildcardsTakeEffect() {
    Harness h;
    TfrmSEARCH w(*h.ctx);
    // Titles with a "J" and later a "V", such as "... from Java".
    w.searchBox()->setText("j%v");
    child<QPushButton>(&w, "bbtCariTitle")->click();
    QVERIFY(w.model()->rowCount() > 0);
    QVERIFY(w.model()->rowCount() < 256);
    const int title = columnsOf(w.model()).indexOf("TITLE");
    const QRegularExpression jThenV("J.*V", QRegularExpression::CaseInsensitiveOption);
    for (int r = 0; r < w.model()->rowCount(); ++r)
        QVERIFY(jThenV.match(w.model()->index(r, title).data().toString()).hasMatch());
    // A code with any last digit: the ten copies 1202611020010 to ...019.
    w.searchBox()->setText("120261102001_");
    child<QPushButton>(&w, "bbtCariBarcode")->click();
    QCOMPARE(w.model()->rowCount(), 10);
}

// Down in the search box moves the focus to the grid. When the window is activated again after
// another window took the activation, the focus is back in the search box.
void BookSearchTest::downGoesToGridAndActivationBackToTheBox() {
    Harness h;
    TfrmSEARCH w(*h.ctx);
    w.start("");
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(w.searchBox(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), w.grid());

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), w.searchBox());
}

// Escape hides the window with a Rejected result and runs the main window's menu check exactly
// once. start("") ran the unfiltered statement, which stays open afterwards.
void BookSearchTest::escapeClosesAndRestoresTheMainWindow() {
    Harness h;
    TfrmSEARCH w(*h.ctx);
    w.start("");
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(h.menuChecks, 0);
    QTest::keyClick(w.searchBox(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QCOMPARE(h.menuChecks, 1);
    // The shared query keeps the last statement and result.
    QVERIFY(h.query().isOpen());
    QCOMPARE(h.query().sql(), std::string("SELECT * FROM tBUKU"));
}

// 256 is the first page the grid reads. Renaming the table through a second connection makes the
// next search fail. One error dialog is shown, the query is closed, and the grid is left empty.
void BookSearchTest::refusedStatementShowsTheErrorAndLeavesTheGridEmpty() {
    Harness h;
    TfrmSEARCH w(*h.ctx);
    w.start("");
    QCOMPARE(w.model()->rowCount(), 256);
    // Another workstation takes the table away; the engine refuses the statement.
    h.elsewhere("ALTER TABLE tBUKU RENAME TO tBUKU_gone");
    w.searchBox()->setText("sea");
    child<QPushButton>(&w, "bbtCariTitle")->click();
    QCOMPARE(h.dialogs.shown.size(), size_t(1));
    QCOMPARE(h.dialogs.shown[0].kind, QString("error"));
    QVERIFY(!h.query().isOpen());
    QCOMPARE(w.model()->rowCount(), 0);
    // Refresh on the closed query reports again and keeps the grid empty.
    w.navigator()->run(ui::Navigator::Refresh);
    QCOMPARE(w.model()->rowCount(), 0);
    // The detail of no row is a window of empty boxes.
    whileModal([&] { w.openDetail(); },
               [&](QWidget* d) { QCOMPARE(child<QLineEdit>(d, "edtTITLE")->text(), QString()); });
}

void BookSearchTest::gridLoadsLazilyAndShowsPicturesAsAMarker() {
    Harness h;
    // Gives one copy a non-empty GAMBAR value, so that the grid has a picture to show as its
    // marker.
    h.elsewhere("UPDATE tBUKU SET GAMBAR = x'89504E470D0A1A0A00' WHERE KDBARANG = '1202611020001'");
    TfrmSEARCH w(*h.ctx);
    w.start("");
    // One page is read at opening; the rest as the grid scrolls.
    QCOMPARE(w.model()->rowCount(), 256);
    // 300 copies exceed the first page, so the model reports more rows to fetch.
    QVERIFY(w.model()->canFetchMore({}));
    const QStringList expected =
        QString(
            "JENIS TITLE AUTHOR PUBLISHER OC CNKLS CNRAK CNBRS CNTG CNNUM UDC KELAS USIA ISBN "
            "GAMBAR STATUS "
            "KONDISI TGBELI SHARGA NMTOKO NMDONATUR KDANGGOTA KDFANGGOTA PTGSNEW IO KEYWORD "
            "KDBARANG DDC BAHASA "
            "SIMPANFILE TGNEW TGEDIT PTGSEDIT KDPETUGASB KDPETUGASR TGPINJAM TGJANJI TGKEMBALI")
            .split(' ');
    QCOMPARE(columnsOf(w.model()), expected);
    // No edit trigger is set, so the grid cannot be edited in place.
    QVERIFY(w.grid()->editTriggers() == QAbstractItemView::NoEditTriggers);

    w.searchBox()->setText("1202611020001");
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    QCOMPARE(w.model()->rowCount(), 1);
    QCOMPARE(w.model()->index(0, expected.indexOf("GAMBAR")).data().toString(),
             QString("(picture)"));
    QCOMPARE(w.model()->index(0, expected.indexOf("KDBARANG")).data().toString(),
             QString("1202611020001"));
}

// Only the browse and Refresh buttons of the navigator are shown; the editing buttons are hidden.
// Moving with the navigator keeps the grid row and the query's record number together.
void BookSearchTest::navigatorBrowsesAndRefreshRunsTheStatementAgain() {
    Harness h;
    TfrmSEARCH w(*h.ctx);
    w.start("");
    ui::Navigator* nav = w.navigator();
    for (auto b : {ui::Navigator::First, ui::Navigator::Prior, ui::Navigator::Next,
                   ui::Navigator::Last, ui::Navigator::Refresh})
        QVERIFY(!nav->button(b)->isHidden());
    for (auto b : {ui::Navigator::Insert, ui::Navigator::Delete, ui::Navigator::Edit,
                   ui::Navigator::Post, ui::Navigator::Cancel})
        QVERIFY(nav->button(b)->isHidden());

    nav->button(ui::Navigator::Next)->click();
    QCOMPARE(w.grid()->currentIndex().row(), 1);
    QCOMPARE(h.query().recNo(), size_t(1));
    nav->button(ui::Navigator::Last)->click();
    // Last moves past the first page to row 299, which is the last copy.
    QCOMPARE(w.grid()->currentIndex().row(), 299);
    QCOMPARE(h.query().asString("KDBARANG"), std::string("1202611160150"));

    // A copy inserted through the second connection shows up only after Refresh runs the statement
    // again, giving 301 rows with the new copy last.
    h.elsewhere(
        "INSERT INTO tBUKU (JENIS, KDBARANG, TITLE) VALUES ('1', '1202612110001', 'New Arrival')");
    nav->button(ui::Navigator::Refresh)->click();
    QCOMPARE(h.query().recordCount(), 301);
    nav->button(ui::Navigator::Last)->click();
    QCOMPARE(w.grid()->currentIndex().row(), 300);
    QCOMPARE(h.query().asString("TITLE"), std::string("New Arrival"));
}

// A double-click opens the detail of the clicked row, not the first row. The title is trimmed and
// the second author box repeats the first. On return, the result and the current row are
// unchanged.
void BookSearchTest::doubleClickShowsTheDetailOfTheClickedRow() {
    Harness h;
    TfrmSEARCH w(*h.ctx);
    w.start("");
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const int code = columnsOf(w.model()).indexOf("KDBARANG");
    const QString expected = w.model()->index(3, code).data().toString();
    // The click point is the centre of row 3, column 1, taken from the grid's own layout.
    const QPoint at = w.grid()->visualRect(w.model()->index(3, 1)).center();
    whileModal([&] { QTest::mouseDClick(w.grid()->viewport(), Qt::LeftButton, {}, at); },
               [&](QWidget* d) {
                   QVERIFY(qobject_cast<TfrmDetailBuku*>(d));
                   QCOMPARE(d->windowTitle(), QString("Detail Book"));
                   QCOMPARE(child<QLineEdit>(d, "edtKDBARANG")->text(), expected);
                   QCOMPARE(child<QLineEdit>(d, "edtTITLE")->text(),
                            QString::fromStdString(h.query().asString("TITLE")).trimmed());
                   QCOMPARE(child<QLineEdit>(d, "edtAUTHOR2")->text(),
                            child<QLineEdit>(d, "edtAUTHOR")->text());
               });
    // Back in the search with the same result and current row.
    QCOMPARE(w.grid()->currentIndex().row(), 3);
    QCOMPARE(w.model()->rowCount(), 256);
    QVERIFY(w.isVisible());
}

// A double-click where there are no rows still opens the detail window, and every box in it is
// empty.
void BookSearchTest::doubleClickOnAnEmptyResultShowsEmptyBoxes() {
    Harness h;
    TfrmSEARCH w(*h.ctx);
    w.start("no such book at all");
    QCOMPARE(w.model()->rowCount(), 0);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    whileModal(
        [&] { QTest::mouseDClick(w.grid()->viewport(), Qt::LeftButton, {}, QPoint(20, 20)); },
        [&](QWidget* d) {
            for (auto* box : d->findChildren<QLineEdit*>()) QCOMPARE(box->text(), QString());
        });
}

// Enter on a grid row: the row's detail, not a search run by a button.
void BookSearchTest::enterOnARowShowsItsDetailAndKeepsTheResult() {
    Harness h;
    TfrmSEARCH w(*h.ctx);
    w.start("tales");
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const int rows = w.model()->rowCount();
    QVERIFY(rows > 2);
    // The first Down leaves the box for the grid at row 0, and the second Down moves the grid to
    // row 1.
    QTest::keyClick(w.searchBox(), Qt::Key_Down);
    QTest::keyClick(w.grid(), Qt::Key_Down);
    QCOMPARE(w.grid()->currentIndex().row(), 1);
    const int code = columnsOf(w.model()).indexOf("KDBARANG");
    const QString expected = w.model()->index(1, code).data().toString().trimmed();
    whileModal([&] { QTest::keyClick(w.grid(), Qt::Key_Return); },
               [&](QWidget* d) {
                   QVERIFY(qobject_cast<TfrmDetailBuku*>(d));
                   QCOMPARE(child<QLineEdit>(d, "edtKDBARANG")->text(), expected);
               });
    QCOMPARE(w.model()->rowCount(), rows);
    QCOMPARE(w.grid()->currentIndex().row(), 1);
    // The search text is kept after the detail closes.
    QCOMPARE(w.searchBox()->text(), QString("tales"));
    // No button of a search window takes Enter for itself.
    for (auto* b : w.findChildren<QPushButton*>())
        QVERIFY2(!b->autoDefault(), qPrintable(b->objectName()));
}

// The grid's columns: each as wide as its content up to a cap, never
// narrower than its header, the full text as the tooltip; the window opens
// large enough for the leading columns on a 1280 x 800 screen.
void BookSearchTest::columnsFitTheirContentWithACapAndTooltips() {
    // Copy 2's title is made 161 characters long, so the title column's width comes from this
    // title and stays under the cap.
    Harness h;
    h.elsewhere("UPDATE tBUKU SET TITLE = 'Tidewater: " + std::string(150, 'x') +
                "' WHERE KDBARANG = '1202611020002'");
    TfrmSEARCH w(*h.ctx);
    QVERIFY(w.isSizeGripEnabled());
    // The window can be resized well below and well above the screen size.
    QVERIFY(w.minimumWidth() < 800 && w.maximumWidth() > 2000);
    w.resize(1240, 720);  // what it opens at on a 1280 x 800 screen
    w.start("");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QStringList columns = columnsOf(w.model());
    auto* header = w.grid()->horizontalHeader();
    const int title = columns.indexOf("TITLE");
    // The long title widens its column past 120, but never past kColumnCap.
    QVERIFY(header->sectionSize(title) <= ui::kColumnCap);
    QVERIFY(header->sectionSize(title) > 120);
    // A short column is narrower than the former fixed 120, yet shows its name.
    const int kind = columns.indexOf("JENIS");
    QVERIFY(header->sectionSize(kind) < 120);
    // The short JENIS column is narrower than 120 but never narrower than its header's size hint.
    QVERIFY(header->sectionSize(kind) >= header->sectionSizeHint(kind));
    // The long title in full as its tooltip.
    int row = -1;
    for (int r = 0; r < w.model()->rowCount() && row < 0; ++r)
        if (w.model()->index(r, title).data().toString().startsWith("Tidewater")) row = r;
    QVERIFY(row >= 0);
    QCOMPARE(w.model()->index(row, title).data(Qt::ToolTipRole).toString(),
             "Tidewater: " + QString(150, 'x'));
    // Title, author, publisher and the shelf location are in view.
    const int shelf = columns.indexOf("CNBRS");
    // At the opening size, the right edge of the shelf column still lies inside the viewport.
    QVERIFY2(w.grid()->columnViewportPosition(shelf) + header->sectionSize(shelf) <=
                 w.grid()->viewport()->width(),
             "the shelf column is off-screen");
}

namespace {
// A sample detail with a blank publisher, so the publisher look-up has nothing to search for.
search::BookDetail sampleDetail() {
    search::BookDetail d;
    d.title = "The Old Man";
    d.author = "Hemingway";
    d.publisher = "";
    d.itemCode = "1202611020002";
    d.room = "LIB";
    d.rack = "R01";
    d.row = "002";
    d.isbn = "978-0-684-80122-3";
    d.age = "12";
    return d;
}
}  // namespace

// There are 21 boxes, all enabled but read-only and out of the tab order. Typing leaves the title
// as it was, and Escape closes the window.
void BookSearchTest::detailIsReadOnly() {
    Harness h;
    TfrmDetailBuku d(*h.ctx, sampleDetail());
    // Read-only but readable: enabled boxes (not greyed) that refuse typing.
    auto* panel = child<QFrame>(&d, "pnlDetail");
    QVERIFY(panel->isEnabled());
    const auto boxes = d.findChildren<QLineEdit*>();
    QCOMPARE(boxes.size(), 21);  // the twenty fields and "Last seen"
    for (auto* box : boxes) {
        QVERIFY2(box->isEnabled() && box->isReadOnly(), qPrintable(box->objectName()));
        QVERIFY2(!(box->focusPolicy() & Qt::TabFocus), qPrintable(box->objectName()));
    }
    auto* title = child<QLineEdit>(&d, "edtTITLE");
    title->setFocus();
    QTest::keyClicks(title, "xyz");
    QCOMPARE(title->text(), QString("The Old Man"));
    QCOMPARE(child<QLineEdit>(&d, "edtUSIA")->text(), QString("12"));
    QCOMPARE(child<QLineEdit>(&d, "edtCNRAK")->text(), QString("R01"));
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
}

// Each row names a button and either the text it should look up or the message shown instead.
void BookSearchTest::detailProductButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("opened");   // the text looked up, empty when nothing opens
    QTest::addColumn<QString>("message");  // the message shown instead
    QTest::newRow("TITLE") << "bbtWebTitle"
                           << "The Old Man"
                           << "";
    QTest::newRow("AUTHOR") << "bbtWebAuthor"
                            << "Hemingway"
                            << "";
    QTest::newRow("PUBLISHER blank") << "bbtWebPublisher"
                                     << ""
                                     << "PUBLISHER blank";
    QTest::newRow("ISBN") << "bbtWebISBN"
                          << "978-0-684-80122-3"
                          << "";
}

// Enter on a focused button presses it. A look-up opens productSearchAddress of the field's text
// and moves the focus to the ISBN button, shown here for all three successful rows. A blank field
// opens nothing, shows the message and leaves the focus where it was.
void BookSearchTest::detailProductButtons() {
    QFETCH(QString, button);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    Harness h;
    TfrmDetailBuku d(*h.ctx, sampleDetail());
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    auto* pressed = child<QPushButton>(&d, button.toLatin1().constData());
    pressed->setFocus();
    // Enter presses the focused button, as Space does: the keyboard reaches
    // the look-ups without a mouse.
    QTest::keyClick(pressed, Qt::Key_Return);
    if (message.isEmpty()) {
        QCOMPARE(h.opener.urls, QStringList{QString::fromStdString(
                                    search::productSearchAddress(opened.toStdString()))});
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(&d, "bbtWebISBN"));
        QVERIFY(h.dialogs.shown.empty());
    } else {
        QVERIFY(h.opener.urls.isEmpty());
        QCOMPARE(h.dialogs.texts(), QStringList{message});
        QCOMPARE(QApplication::focusWidget(), pressed);
    }
}

// The cover panel starts 50 wide, to the left of the three location boxes. One click widens it to
// 250 so that it covers those boxes but not the item code; a second click narrows it back to 50.
void BookSearchTest::locationCoverToggles() {
    Harness h;
    TfrmDetailBuku d(*h.ctx, sampleDetail());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* cover = child<QFrame>(&d, "pnlCover");
    auto rectIn = [&](const char* name) {
        QWidget* box = child<QWidget>(&d, name);
        return QRect(box->mapTo(&d, QPoint(0, 0)), box->size());
    };
    // A box counts as covered only when the panel's rectangle holds the box's whole rectangle,
    // with both mapped to the dialog.
    auto covered = [&](const char* name) { return cover->geometry().contains(rectIn(name)); };
    QCOMPARE(cover->width(), 50);
    QVERIFY(!covered("edtCNKLS") && !covered("edtCNRAK") && !covered("edtCNBRS"));
    // The narrow area lies at the left end of the location row, left of the boxes.
    QVERIFY(cover->geometry().right() < rectIn("edtCNKLS").left());

    QTest::mouseClick(cover, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(cover->width(), 250);
    QVERIFY(covered("edtCNKLS") && covered("edtCNRAK") && covered("edtCNBRS"));
    QVERIFY(!covered("edtKDBARANG"));

    QTest::mouseClick(cover, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(cover->width(), 50);
    QVERIFY(!covered("edtCNKLS"));
}

// QTEST_MAIN creates the QApplication and runs each private slot. Including the moc output is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(BookSearchTest)
#include "tst_book_search.moc"
