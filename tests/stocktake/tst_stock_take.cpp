// Key, focus and visibility flows of the stock-take window: scanning keeps
// the focus in the scan box and shows each outcome, bad codes save nothing,
// closing shows the lists and ends scanning, and who may open the window.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <optional>

#include "app/access.h"
#include "core/environment.h"
#include "printing/uReportPreview.h"
#include "stocktake/uStockTake.h"
#include "store/data_module.h"
#include "store/table.h"
#include "support/fixture.h"
#include "support/scripted.h"

namespace {

// Builds a library file with three copies: A1 and A2 on racks R01 and R02 of room K12, X1 in room
// K13. It logs in SITI at level 2 and gives the window scripted dialogs, a recording opener and a
// fixed clock, so no test waits on a person or the real time.
struct Harness {
    testing_support::TempInstallation inst;
    testing_support::ScriptedDialogs dialogs;
    testing_support::RecordingOpener opener;
    core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
    store::DataModule data;
    core::Environment env;
    std::unique_ptr<ui::AppContext> ctx;
    std::optional<int> loginLevel;  // who logs in when asked; none: nobody

    Harness() {
        data.dbTOVIRAK.setFileName(inst.library());
        data.dbTOVIRAK.open();
        store::Table books(data.dbTOVIRAK, "tBUKU");
        books.open();
        // Only A1 and A2 lie in K12, so a K12 session expects two copies, and scanning X1 there is
        // the misplaced case.
        for (auto [code, room, rack] : {std::tuple{"A1", "K12", "R01"}, std::tuple{"A2", "K12", "R02"},
                                        std::tuple{"X1", "K13", "R01"}}) {
            books.insert();
            books.setString("KDBARANG", code);
            books.setString("TITLE", std::string("Title ") + code);
            books.setString("CNKLS", room);
            books.setString("CNRAK", rack);
            books.post();
        }
        env.user.name = "SITI";
        env.user.level = 2;
        ctx = std::make_unique<ui::AppContext>(ui::AppContext{data, env, dialogs, opener, clock});
        // Stands in for the login dialog: with loginLevel set, the guest becomes SITI at that
        // level; left empty, the user stays a guest, as if nobody logged in.
        ctx->login = [this](QWidget*) {
            if (loginLevel) {
                env.user.name = "SITI";
                env.user.level = *loginLevel;
            }
        };
    }
};

// A control missing under this name stops the whole run with qFatal, so a renamed control fails
// plainly instead of crashing later on a null pointer.
template <typename T>
T* child(QWidget& w, const char* name) {
    auto* c = w.findChild<T*>(name);
    if (!c) qFatal("no control %s", name);
    return c;
}

// Acts as a scanner does: it types the whole code and presses Return, the key the window acts on.
void scan(QWidget& w, const QString& code) {
    auto* box = child<QLineEdit>(w, "edtScan");
    box->setText(code);
    QTest::keyClick(box, Qt::Key_Return);
}

// Makes a session for room K12 through the form.
void createRoomSession(TfrmStockTake& w) {
    child<QLineEdit>(w, "edtName")->setText("Room 12");
    child<QComboBox>(w, "cbScope")->setCurrentIndex(1);
    // Lower-case k12 still gives the two expected K12 copies checked later, so the room typed here
    // is matched regardless of case.
    child<QLineEdit>(w, "edtFromRoom")->setText("k12");
    child<QPushButton>(w, "btnCreate")->click();
}

}  // namespace

class StockTakeWindowTest : public QObject {
    Q_OBJECT

private slots:
    void scanningShowsEachOutcomeAndKeepsTheFocus();
    void closingShowsTheListsAndEndsScanning();
    void levelGate_data();
    void levelGate();
};

void StockTakeWindowTest::scanningShowsEachOutcomeAndKeepsTheFocus() {
    Harness h;
    TfrmStockTake w(*h.ctx, nullptr, "DESK1");
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    createRoomSession(w);
    QCOMPARE(child<QComboBox>(w, "cbSession")->count(), 1);
    auto* box = child<QLineEdit>(w, "edtScan");
    // QTRY_COMPARE polls, because the focus reaches the scan box only after pending events run.
    QTRY_COMPARE(QApplication::focusWidget(), box);

    struct Step {
        const char* code;
        const char* outcome;
    };
    // Traced: a1 is Found, X1 is Misplaced, A1 again is Twice, ZZ is unknown, and two codes at
    // once or an empty box are not saved. Each step must still empty the box and keep the focus
    // there.
    for (const Step& s : {Step{"a1", "FOUND"}, Step{"X1", "MISPLACED"}, Step{"A1", "SCANNED TWICE"},
                          Step{"ZZ", "UNKNOWN CODE"}, Step{"A1 A2", "NOT SAVED"}, Step{"", "NOT SAVED"}}) {
        scan(w, s.code);
        QCOMPARE(w.outcomeText(), QString(s.outcome));
        QCOMPARE(box->text(), QString());
        QCOMPARE(QApplication::focusWidget(), box);
    }
    QVERIFY2(w.countsText().startsWith("Found 1 / 2 expected"), qPrintable(w.countsText()));
    // Three problems: the misplaced, twice and unknown scans; the two unsaved codes add none.
    QVERIFY2(w.countsText().contains("problems: 3"), qPrintable(w.countsText()));
    // Every outcome, refusals included, is shown in the window's own text, never in a dialog.
    QVERIFY(h.dialogs.shown.empty());
}

void StockTakeWindowTest::closingShowsTheListsAndEndsScanning() {
    Harness h;
    TfrmStockTake w(*h.ctx, nullptr, "DESK1");
    w.show();
    createRoomSession(w);
    scan(w, "A1");
    QString previewTitle;
    int previewPages = 0;
    // The close blocks inside the preview's modal loop, so this zero-delay timer fires there. It
    // reads the page text and rejects the preview so the click can return; previewPages stays 0 if
    // no preview was open.
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<TfrmReportPreview*>(QApplication::activeModalWidget());
        if (!preview) return;
        previewTitle = preview->pageText();
        previewPages = 1;
        preview->reject();
    });
    child<QPushButton>(w, "btnCloseSession")->click();
    // The only dialog is the close confirmation; the scripted answer let the close go ahead.
    QCOMPARE(h.dialogs.shown.size(), std::size_t{1});
    QCOMPARE(h.dialogs.shown[0].kind, QString("confirm"));
    QCOMPARE(previewPages, 1);
    QCOMPARE(previewTitle, QString("Page 1 of 1"));
    QVERIFY(!child<QLineEdit>(w, "edtScan")->isEnabled());
    QVERIFY(!child<QPushButton>(w, "btnLoadFile")->isEnabled());
    QVERIFY(child<QComboBox>(w, "cbSession")->currentText().endsWith("(closed)"));
}

void StockTakeWindowTest::levelGate_data() {
    QTest::addColumn<int>("level");
    // One row per user level; message is what the refused user is told, and an empty string means
    // no message.
    QTest::addColumn<int>("loginLevel");  // -1: the guest is offered the login and nobody logs in
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message");
    QTest::newRow("admin") << 1 << 0 << true << QString();
    QTest::newRow("librarian") << 2 << 0 << true << QString();
    QTest::newRow("assistant") << 3 << 0 << false << QString(app::kOnlyAdminLibrarian);
    // The guest who does not log in gets neither the window nor a message.
    QTest::newRow("guest, nobody logs in") << core::kGuestLevel << -1 << false << QString();
    QTest::newRow("guest logs in as librarian") << core::kGuestLevel << 2 << true << QString();
}

void StockTakeWindowTest::levelGate() {
    QFETCH(int, level);
    QFETCH(int, loginLevel);
    QFETCH(bool, opens);
    QFETCH(QString, message);
    Harness h;
    if (level == core::kGuestLevel) {
        h.env.user.becomeGuest();
        if (loginLevel >= 0) h.loginLevel = loginLevel;
    } else {
        h.env.user.level = level;
    }
    QString opened;
    // Same timer trick: if openStockTake shows a modal window, its object name is recorded and the
    // window is rejected so the call returns.
    QTimer::singleShot(0, [&] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = modal->objectName();
            modal->reject();
        }
    });
    QWidget parent;
    openStockTake(*h.ctx, &parent);
    // opened stays empty when no modal window was shown.
    QCOMPARE(opened, opens ? QString("frmStockTake") : QString());
    QCOMPARE(h.dialogs.last(), message);
}

QTEST_MAIN(StockTakeWindowTest)
#include "tst_stock_take.moc"
