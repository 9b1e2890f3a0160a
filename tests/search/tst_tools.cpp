// Key, focus and visibility flows of the Tools window and the DDC window.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <optional>

#include "app/access.h"
#include "app/program_windows.h"
#include "app/uTOVIRAK.h"
#include "core/environment.h"
#include "search/uOCLC.h"
#include "search/uTool.h"
#include "search/web_lookup.h"
#include "store/data_module.h"
#include "support/scripted.h"
#include "ui/online_view.h"

using search::LookupService;

// Registers LookupService with Qt's meta-type system, which QTest::addColumn and QFETCH need
// before they can carry it as a data column.
Q_DECLARE_METATYPE(LookupService)

namespace {

// The seams and an environment; these windows read no table.
struct Harness {
    testing_support::ScriptedDialogs dialogs;
    testing_support::RecordingOpener opener;
    // A fixed clock, so any time the windows read is the same on every run.
    core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
    store::DataModule data;
    core::Environment env;
    std::unique_ptr<ui::AppContext> ctx;
    // Counts each call of the login hook, whether or not anyone logs in; brokenBookGate compares
    // it with the count expected for each row.
    int logins = 0;
    std::optional<int> loginLevel;  // who logs in when the login window is shown; none: nobody

    // Every harness starts with a guest user. The login hook replaces the login window: it counts
    // the call and, only when loginLevel holds a value, turns the guest into the named user "SITI"
    // at that level. This lets a test script both "nobody logs in" and "someone of level N logs
    // in".
    Harness() {
        env.user.becomeGuest();
        ctx = std::make_unique<ui::AppContext>(ui::AppContext{data, env, dialogs, opener, clock});
        ctx->login = [this](QWidget*) {
            ++logins;
            if (loginLevel) {
                env.user.name = "SITI";
                env.user.level = *loginLevel;
            }
        };
    }
};

// Builds the expected address with the same search::lookupAddress the windows use, converting
// through std::string both ways. The tests then check which service and text were used, not how
// each address is spelled.
QString address(LookupService service, const QString& text) {
    return QString::fromStdString(search::lookupAddress(service, text.toStdString()));
}

}  // namespace

// Each slot builds its own Harness, so no opened address, shown message or login carries over from
// one test to the next.
class ToolsTest : public QObject {
    Q_OBJECT

private slots:
    void lookupButtonsOpenTheirAddress_data();
    void lookupButtonsOpenTheirAddress();
    void enterSearchesAmazon();
    void escapeAndFooterClose();
    void windowsNotGivenAreDisabledProgramWindowsOpen();
    void printingWindowsGiveTheFocusBack();
    void brokenBookGate_data();
    void brokenBookGate();
    void ddcWindowSearchesOnStartEnterAndActivation();
};

// One row per lookup button: the button's object name and the service whose address a click must
// open.
void ToolsTest::lookupButtonsOpenTheirAddress_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<LookupService>("service");
    QTest::newRow("WorldCat") << "bbtWorldCat" << LookupService::WorldCat;
    QTest::newRow("ISBNdb") << "bbtISBNdb" << LookupService::IsbnDb;
    QTest::newRow("Amazon") << "bbtAmazon" << LookupService::Amazon;
    QTest::newRow("DDC at OCLC") << "bbtDDC" << LookupService::Dewey;
    QTest::newRow("Library of Congress") << "bbtLOC" << LookupService::Congress;
    QTest::newRow("London") << "bbtLondon" << LookupService::London;
    QTest::newRow("Australia") << "bbtNLA" << LookupService::Australia;
    QTest::newRow("Singapore") << "bbtNLB" << LookupService::Singapore;
    QTest::newRow("JogjaLib") << "bbtJogjaLib" << LookupService::Jogja;
}

// Focus starts in the search box. A click opens exactly one address, built from the box's text,
// and puts focus back in the box. An empty box still opens the service, and the window stays open
// after both clicks.
void ToolsTest::lookupButtonsOpenTheirAddress() {
    QFETCH(QString, button);
    QFETCH(LookupService, service);
    Harness h;
    TfrmTool w(*h.ctx, {});
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* box = w.findChild<QLineEdit*>("edtCari");
    QCOMPARE(QApplication::focusWidget(), box);
    // The space and the ampersand make the expected address depend on how lookupAddress encodes
    // text, which address() reuses.
    box->setText("Tom & Jerry");
    auto* b = w.findChild<QPushButton*>(button);
    // Checks for null first, because findChild returns null when no child has that name.
    QVERIFY(b && b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
    // A one-element list proves the click opened this one address and nothing else.
    QCOMPARE(h.opener.urls, QStringList{address(service, "Tom & Jerry")});
    QCOMPARE(QApplication::focusWidget(), box);
    // An empty box still opens the service.
    box->clear();
    b->click();
    // A size of 2 shows the second click added an address and did not replace the first.
    QCOMPARE(h.opener.urls.size(), 2);
    QCOMPARE(h.opener.urls.last(), address(service, ""));
    QVERIFY(w.isVisible());
}

// Return in the search box works like the Amazon button: one Amazon address, focus kept in the
// box, window still shown.
void ToolsTest::enterSearchesAmazon() {
    Harness h;
    TfrmTool w(*h.ctx, {});
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* box = w.findChild<QLineEdit*>("edtCari");
    // keyClicks types the code one key event at a time, as a keyboard or scanner would.
    QTest::keyClicks(box, "978-602-03-3295-6");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(h.opener.urls, QStringList{address(LookupService::Amazon, "978-602-03-3295-6")});
    QCOMPARE(QApplication::focusWidget(), box);
    QVERIFY(w.isVisible());
}

// Two windows in separate scopes, one for each way out, since each way hides its window. The
// shared harness lets the last check cover both.
void ToolsTest::escapeAndFooterClose() {
    Harness h;
    {
        TfrmTool w(*h.ctx, {});
        QCOMPARE(w.windowTitle(), QString("Tools"));
        // The title bar offers no close button, so Escape and the footer label are the ways to
        // close the window.
        QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(w.findChild<QLineEdit*>("edtCari"), Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }
    {
        TfrmTool w(*h.ctx, {});
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* footer = w.findChild<QLabel*>("lblFooter");
        QCOMPARE(footer->text(), QString("Press ESC to exit"));
        QTest::mouseClick(footer, Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }
    // Neither way of closing opened any address.
    QVERIFY(h.opener.urls.isEmpty());
}

void ToolsTest::windowsNotGivenAreDisabledProgramWindowsOpen() {
    Harness h;
    {
        // A window not given to the Tools window leaves its button disabled.
        TfrmTool w(*h.ctx, {});
        // With a ToolWindows given as {}, all three buttons stay disabled. QVERIFY2 names the
        // failing button.
        for (const char* name : {"bbtLabel", "bbtCard", "bbtHibah"})
            QVERIFY2(!w.findChild<QPushButton*>(name)->isEnabled(), name);
    }
    // The TOOL command opens the program's Tools window modally.
    bool seen = false;
    // programWindows().tools shows the Tools window modally and does not return until it is
    // closed. The checks are therefore queued with singleShot(0) so they run inside that modal
    // loop. A failing QVERIFY here only returns from the lambda, which is why the test checks seen
    // afterwards.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TfrmTool*>(QApplication::activeModalWidget());
        QVERIFY(w);
        seen = true;
        QVERIFY(w->findChild<QPushButton*>("bbtAmazon")->isEnabled());
        // The label and card windows open from it, modally.
        QStringList printing;
        // Each inner timer is queued before its click because the printing window is also modal
        // and click() blocks until it closes. The timer records the active modal widget's object
        // name, or "none", and rejects it so the click returns.
        for (const char* name : {"bbtLabel", "bbtCard"}) {
            QTimer::singleShot(0, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                printing << (modal ? modal->objectName() : QString("none"));
                if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
            });
            w->findChild<QPushButton*>(name)->click();
        }
        // The names and their order show the label window opened first and the card window second,
        // each as a modal dialog.
        QCOMPARE(printing, (QStringList{"frmCetakLabel", "frmCetakAnggota"}));
        // Rejecting ends the Tools window's modal loop so that tools() returns and seen can be
        // checked.
        w->reject();
    });
    QWidget parent;
    app::programWindows().tools(*h.ctx, &parent);
    QVERIFY(seen);
}

// After each printing window returns, focus goes back to the search box. This holds even when the
// callback has moved focus elsewhere, as the label callback does.
void ToolsTest::printingWindowsGiveTheFocusBack() {
    Harness h;
    QStringList opened;
    ToolWindows windows;
    windows.labelPrinting = [&](QWidget* parent) {
        opened << "label";
        // Moving focus to another button proves the Tools window sets focus back on the box itself
        // and does not just leave it where it was.
        parent->window()->findChild<QPushButton*>("bbtAmazon")->setFocus();
    };
    windows.cardPrinting = [&](QWidget*) { opened << "card"; };
    TfrmTool w(*h.ctx, windows);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* box = w.findChild<QLineEdit*>("edtCari");
    for (const char* name : {"bbtLabel", "bbtCard"}) {
        auto* b = w.findChild<QPushButton*>(name);
        QVERIFY(b->isEnabled());
        // Focus starts on the button, so ending in the box is a real change.
        b->setFocus();
        b->click();
        QCOMPARE(QApplication::focusWidget(), box);
    }
    QCOMPARE(opened, (QStringList{"label", "card"}));
    // No withdrawal window given: its button stays disabled.
    QVERIFY(!w.findChild<QPushButton*>("bbtHibah")->isEnabled());
}

// A level of -1 keeps the guest user, and a loginLevel of -1 leaves h.loginLevel empty. Levels 1
// and 2 open the window with no login. Level 3 is refused with kOnlyAdminLibrarian. A guest gets
// one login prompt, and the same rule then applies to whoever logged in. When nobody logs in,
// nothing opens and no message is shown.
void ToolsTest::brokenBookGate_data() {
    QTest::addColumn<int>("level");       // -1: GUEST
    QTest::addColumn<int>("loginLevel");  // who logs in when asked; -1: nobody
    QTest::addColumn<int>("logins");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message");
    QTest::newRow("librarian") << 2 << -1 << 0 << true << "";
    QTest::newRow("admin") << 1 << -1 << 0 << true << "";
    QTest::newRow("assistant librarian") << 3 << -1 << 0 << false << app::kOnlyAdminLibrarian;
    QTest::newRow("guest, nobody logs in") << -1 << -1 << 1 << false << "";
    QTest::newRow("guest, a librarian logs in") << -1 << 2 << 1 << true << "";
    QTest::newRow("guest, an assistant logs in")
        << -1 << 3 << 1 << false << app::kOnlyAdminLibrarian;
}

void ToolsTest::brokenBookGate() {
    QFETCH(int, level);
    QFETCH(int, loginLevel);
    QFETCH(int, logins);
    QFETCH(bool, opens);
    QFETCH(QString, message);
    Harness h;
    // Only a non-negative level replaces the guest with a named user.
    if (level >= 0) {
        h.env.user.name = "USER";
        h.env.user.level = level;
    }
    if (loginLevel >= 0) h.loginLevel = loginLevel;
    int withdrawals = 0;
    ToolWindows windows;
    // Counts the openings of the withdrawal window and checks that it is always given a parent
    // widget.
    windows.withdrawal = [&](QWidget* parent) {
        QVERIFY(parent);
        ++withdrawals;
    };
    TfrmTool w(*h.ctx, windows);
    auto* hibah = w.findChild<QPushButton*>("bbtHibah");
    QCOMPARE(hibah->text(), QString("Broken Book(Hibah)"));
    // The button is enabled because a withdrawal window was given. The level check happens on
    // click; the button is not disabled for low levels.
    QVERIFY(hibah->isEnabled());
    hibah->click();
    QCOMPARE(h.logins, logins);
    QCOMPARE(withdrawals, opens ? 1 : 0);
    // The dialogs show either no message or exactly the one refusal for that row.
    QCOMPARE(h.dialogs.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
}

// The DDC window loads nothing when built. On activation it searches for the title it was opened
// with. The start button and Return search for the box's text, and every later activation searches
// again with the box's text at that time. Pages load in the window's own browser, and only
// bbtClose hides the window.
void ToolsTest::ddcWindowSearchesOnStartEnterAndActivation() {
    Harness h;
    TfrmOCLC w(*h.ctx, "The Secret of the Sea");
    QCOMPARE(w.windowTitle(), QString("DDC search engine"));
    // An empty address before show() shows the first search is tied to activation, not to
    // construction.
    QVERIFY(w.browser()->address().isEmpty());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Activation searches for the title it was opened with.
    QCOMPARE(w.browser()->address(), address(LookupService::Dewey, "The Secret of the Sea"));

    auto* box = w.findChild<QLineEdit*>("edtTITLE");
    box->setText("Tom & Jerry");
    w.findChild<QPushButton*>("bbtStartSearch")->click();
    // Spelled out once to pin the exact Dewey query format. The host comes from lookupConfig. The
    // query is percent-encoded, so a space becomes %20 and "&" becomes %26, giving
    // Tom%20%26%20Jerry.
    QCOMPARE(w.browser()->address(),
             QString::fromStdString("http://" + search::lookupConfig().deweyHost +
                                    "/ddcbrowser2/"
                                    "SearchServlet?startRec=0&fmt1=all&resultsLang=all&audience="
                                    "all&query=Tom%20%26%20Jerry"));

    box->setText("Stories of Stars");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(w.browser()->address(), address(LookupService::Dewey, "Stories of Stars"));
    QVERIFY(w.isVisible());

    // Coming back to the window searches again, with what the box holds then.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // The text is changed while w is inactive, so the search on re-activation must read the box at
    // that moment.
    box->setText("Letters");
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.browser()->address(), address(LookupService::Dewey, "Letters"));
    // Nothing went to the system browser: the page shows inside the window.
    QVERIFY(h.opener.urls.isEmpty());

    // Only its close button closes it.
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(w.isVisible());
    w.close();
    QVERIFY(w.isVisible());
    // Only clicking bbtClose hides it.
    w.findChild<QPushButton*>("bbtClose")->click();
    QVERIFY(!w.isVisible());
}

// QTEST_MAIN supplies main(), creates the QApplication and runs the slots. The .moc include is
// needed because this Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ToolsTest)
#include "tst_tools.moc"
