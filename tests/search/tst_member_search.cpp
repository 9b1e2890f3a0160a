// Key, focus and visibility flows of the member search.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <tuple>

#include "app/program_windows.h"
#include "app/uTOVIRAK.h"
#include "search/search_statements.h"
#include "search/uSEARCHM.h"
#include "search_harness.h"
#include "store/query.h"
#include "store/table.h"
#include "ui/grid_models.h"
#include "ui/navigator.h"

using search::MemberSearch;

// Registers MemberSearch as a metatype so it can serve as a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(MemberSearch)

namespace {

// An empty library with four members whose codes tell the searches apart.
struct Harness : testing_support::SearchHarness {
    // Each member is added through insert, setString and post on the tANGGOTA table.
    // BUDI.SANTOSO's phone holds "ANI-PHONE", so a search that looked at phones would wrongly
    // return him for "Ani".
    Harness() : SearchHarness(false) {
        store::Table t(data.dbTOVIRAK, "tANGGOTA");
        t.open();
        for (auto [code, family, name, phone] :
             {std::tuple{"ANI", "ANI", "Ani Wijaya", "0274-1"},
              std::tuple{"DANI.SANTOSO", "SANTOSO", "Dani", "0274-2"},
              std::tuple{"BUDI.SANTOSO", "SANTOSO", "Budi", "ANI-PHONE"},
              std::tuple{"RINA.WATI", "WATI", "Rina", ""}}) {
            t.insert();
            t.setString("KDFANGGOTA", code);
            t.setString("KDFKELUARGA", family);
            t.setString("NMANGGOTA", name);
            t.setString("TELP", phone);
            t.post();
        }
        // Closes the table once all four rows are posted.
        t.close();
    }
    store::Query& query() { return data.query("tqANGGOTA"); }

    // Reads column 0 of every grid row and sorts the result, so comparisons do not depend on the
    // query's row order.
    QStringList codesShown(TfrmSEARCHM& w) {
        QStringList out;
        for (int r = 0; r < w.model()->rowCount(); ++r)
            out << w.model()->index(r, 0).data().toString();
        out.sort();
        return out;
    }
};

}  // namespace

class MemberSearchTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheCombinedSearch();
    void enterAlwaysLooksForTheWholeMemberCode_data();
    void enterAlwaysLooksForTheWholeMemberCode();
    void buttonsRunTheirSearch_data();
    void buttonsRunTheirSearch();
    void gridAndNavigatorAreReadOnly();
    void keysAndCloseRule();
};

void MemberSearchTest::opensWithTheCombinedSearch() {
    Harness h;
    // The library connection was closed; the window reopens it.
    h.data.dbTOVIRAK.close();
    bool seen = false;
    // memberSearch blocks while its modal runs, so the checks run from a zero timer inside that
    // loop. "santoso" finds the two members of the SANTOSO family.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TfrmSEARCHM*>(QApplication::activeModalWidget());
        QVERIFY(w);
        seen = true;
        QCOMPARE(w->windowTitle(), QString("MEMBER SEARCH"));
        QCOMPARE(w->searchBox()->text(), QString("santoso"));
        QCOMPARE(h.query().sql(), search::memberSearchStatement(MemberSearch::Combined, "santoso"));
        QCOMPARE(h.codesShown(*w), (QStringList{"BUDI.SANTOSO", "DANI.SANTOSO"}));
        // The columns in the documented order, headed by the field names.
        QStringList headers;
        for (int c = 0; c < w->model()->columnCount(); ++c)
            headers << w->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(headers,
                 QString("KDFANGGOTA KDFKELUARGA NMANGGOTA ALAMAT TELP HP EMAIL GAMBAR KELAS WEB "
                         "DENDA MAXPINJAM LAMAPINJAM JLHPINJAM DOB")
                     .split(' '));
        w->reject();
    });
    QWidget parent;
    // After the window closes, the menu check has run once, the connection is open again, and no
    // dialog was shown.
    app::programWindows().memberSearch(*h.ctx, &parent, "santoso");
    QVERIFY(seen);
    QCOMPARE(h.menuChecks, 1);
    QVERIFY(h.data.dbTOVIRAK.isOpen());
    QVERIFY(h.dialogs.shown.empty());
}

// Enter always searches the member code. "ani" finds only ANI and not DANI.SANTOSO. Surrounding
// spaces still find the whole code, digits find nothing, and a typed % acts as a wildcard. Empty
// text lists all four members.
void MemberSearchTest::enterAlwaysLooksForTheWholeMemberCode_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("ani: only ANI") << "ani" << QStringList{"ANI"};
    QTest::newRow("a whole code") << " dani.santoso " << QStringList{"DANI.SANTOSO"};
    QTest::newRow("digits too") << "123" << QStringList{};
    QTest::newRow("typed wildcard") << "%.santoso" << QStringList{"BUDI.SANTOSO", "DANI.SANTOSO"};
    QTest::newRow("empty: every member")
        << "" << QStringList{"ANI", "BUDI.SANTOSO", "DANI.SANTOSO", "RINA.WATI"};
}

void MemberSearchTest::enterAlwaysLooksForTheWholeMemberCode() {
    QFETCH(QString, typed);
    QFETCH(QStringList, codes);
    Harness h;
    TfrmSEARCHM w(*h.ctx);
    w.start("");
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), w.searchBox());
    w.searchBox()->setText(typed);
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    // The statement is built from the typed text exactly as typed, spaces included.
    QCOMPARE(h.query().sql(),
             search::memberSearchStatement(MemberSearch::MemberCode, typed.toStdString()));
    QCOMPARE(h.codesShown(w), codes);
    // After Enter, focus moves to the barcode search button and the window stays open.
    QCOMPARE(QApplication::focusWidget(), w.findChild<QWidget*>("bbtCariBarcode"));
    QVERIFY(w.isVisible());
}

// Each button runs its own search for "Ani". FAMILY finds ANI, whose family is ANI. FAMILIAR and
// FULL find ANI and DANI.SANTOSO. ADDRESS finds nothing, since no address was set. BARCODE finds
// only the code ANI.
void MemberSearchTest::buttonsRunTheirSearch_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<MemberSearch>("search");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("FAMILY NAME") << "bbtCariFamily" << MemberSearch::FamilyName
                                 << QStringList{"ANI"};
    QTest::newRow("FAMILIAR NAME")
        << "bbtCariFamiliar" << MemberSearch::FamiliarName << QStringList{"ANI", "DANI.SANTOSO"};
    QTest::newRow("FULL NAME") << "bbtCariFull" << MemberSearch::FullName
                               << QStringList{"ANI", "DANI.SANTOSO"};
    QTest::newRow("ADDRESS") << "bbtCariAddress" << MemberSearch::Address << QStringList{};
    QTest::newRow("Search only in BARCODE")
        << "bbtCariBarcode" << MemberSearch::MemberCode << QStringList{"ANI"};
    // Not BUDI.SANTOSO, whose telephone holds ANI: the phone is not searched.
    QTest::newRow("Family+Familiar+Full+Address")
        << "bbtCariFFFA" << MemberSearch::Combined << QStringList{"ANI", "DANI.SANTOSO"};
}

void MemberSearchTest::buttonsRunTheirSearch() {
    QFETCH(QString, button);
    QFETCH(MemberSearch, search);
    QFETCH(QStringList, codes);
    Harness h;
    TfrmSEARCHM w(*h.ctx);
    w.searchBox()->setText("Ani");
    // The window is never shown; the click alone runs the search.
    w.findChild<QPushButton*>(button)->click();
    QCOMPARE(h.query().sql(), search::memberSearchStatement(search, "Ani"));
    QCOMPARE(h.codesShown(w), codes);
}

void MemberSearchTest::gridAndNavigatorAreReadOnly() {
    Harness h;
    TfrmSEARCHM w(*h.ctx);
    w.start("");
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Only the movement and Refresh buttons of the navigator are shown, and every editing button
    // is hidden.
    for (auto b : {ui::Navigator::First, ui::Navigator::Prior, ui::Navigator::Next,
                   ui::Navigator::Last, ui::Navigator::Refresh})
        QVERIFY(!w.navigator()->button(b)->isHidden());
    for (auto b : {ui::Navigator::Insert, ui::Navigator::Delete, ui::Navigator::Edit,
                   ui::Navigator::Post, ui::Navigator::Cancel})
        QVERIFY(w.navigator()->button(b)->isHidden());
    QVERIFY(w.grid()->editTriggers() == QAbstractItemView::NoEditTriggers);

    // Double click opens nothing.
    bool modal = false;
    // Catches any modal other than the search window itself, which a double click would otherwise
    // have opened.
    QTimer::singleShot(0, [&] {
        if (auto* m = QApplication::activeModalWidget(); m && m != &w) {
            modal = true;
            m->close();
        }
    });
    QTest::mouseDClick(w.grid()->viewport(), Qt::LeftButton, {},
                       w.grid()->visualRect(w.model()->index(1, 0)).center());
    // Lets the zero timer fire even though no modal loop started.
    QCoreApplication::processEvents();
    QVERIFY(!modal);
    QVERIFY(h.dialogs.shown.empty());

    // Refresh picks up a member added at another workstation.
    h.elsewhere("INSERT INTO tANGGOTA (KDFANGGOTA, KDFKELUARGA) VALUES ('EKO.WATI', 'WATI')");
    w.navigator()->button(ui::Navigator::Refresh)->click();
    QCOMPARE(w.model()->rowCount(), 5);
}

void MemberSearchTest::keysAndCloseRule() {
    Harness h;
    TfrmSEARCHM w(*h.ctx);
    w.start("");
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Down in the search box moves focus to the grid.
    QTest::keyClick(w.searchBox(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), w.grid());
    w.searchBox()->setFocus();
    // No menu check has run before the window closes; Escape closes it and runs exactly one.
    QCOMPARE(h.menuChecks, 0);
    QTest::keyClick(w.searchBox(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QCOMPARE(h.menuChecks, 1);
}

QTEST_MAIN(MemberSearchTest)
#include "tst_member_search.moc"
