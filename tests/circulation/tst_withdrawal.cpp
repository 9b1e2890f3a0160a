// Key, focus and visibility flows of the withdrawal window: the Escape rule,
// staging by code, by title and from the book grid, posting, the detail panel.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "app/program_windows.h"
#include "app/uTOVIRAK.h"
#include "circulation/uHibah.h"
#include "core/environment.h"
#include "store/connection.h"
#include "store/data_module.h"
#include "store/engine_access.h"
#include "store/table.h"
#include "support/fixture.h"
#include "support/scripted.h"
#include "ui/type_ahead.h"
#include "window_harness.h"

namespace {
// Builds a copy code by appending n, zero-padded to four digits, to a fixed prefix. For n = 2 this
// gives "1202611020002". The tests stage these codes and expect no refusal message.
QString freeCopy(int n) { return QString("120261102%1").arg(n, 4, 10, QChar('0')); }
}  // namespace

// Qt Test runs each private slot below as a separate test case. Each case builds its own Harness,
// so every case starts with a fresh installation and a fresh window.
class WithdrawalWindowTest : public QObject {
    Q_OBJECT

    struct Harness : circulation_test::WindowHarness<TfrmHibah> {
        // The window is shown and made active before any step runs, so focus checks such as
        // hasFocus() mean something from the first line of each test.
        Harness() { show(); }
        // Widgets are looked up with findChild by object name, so these strings must match the
        // object names the window gives its children.
        QLineEdit* code() { return find<QLineEdit>("edtKDBARANG"); }
        QLineEdit* title() { return find<QLineEdit>("edtTITLEsearch"); }
        // Counts are read back as label text, so tests compare them with strings such as
        // QString("1").
        QString count(const char* label) { return find<QLabel>(label)->text(); }
        // Acts like a scan: focus goes to the code box, the characters are typed, and Return
        // submits them.
        void stage(const QString& text) {
            code()->setFocus();
            QTest::keyClicks(code(), text);
            QTest::keyClick(code(), Qt::Key_Return);
        }
    };

private slots:
    void escapeClosesOnlyWhileNothingIsStaged();
    void stagingByCodeShowsCountsAndMessages();
    void stagingFromTheTitleListAndTheBookGrid();
    void postAsksAndWithdraws();
    void detailPanelShowsAndHides();
    void unreadableTablesAreReportedAndKeepTheWindowOpen();
    void opensFromTheToolsWindow();
    void codeBoxIsReadyForAScanAfterEachAction();
};

// Escape is tried from three places while one copy is staged: the code box, the title box with its
// drop-down open, and the book grid. The window stays open every time, and closes only once
// CANCELL has emptied the staging.
void WithdrawalWindowTest::escapeClosesOnlyWhileNothingIsStaged() {
    Harness h;
    QCOMPARE(h.window->windowTitle(), QString("Hibah / Broken Book"));
    QCOMPARE(h.window->property("helpTopic").toInt(), 230);
    h.stage(freeCopy(2));
    QCOMPARE(h.count("lblCountHIBAHt"), QString("1"));
    QTest::keyClick(h.code(), Qt::Key_Escape);
    QVERIFY(h.window->isVisible());
    // In the title box the first Escape closes the type-ahead drop-down, not the window.
    h.title()->setFocus();
    QTest::keyClicks(h.title(), "tales");
    QVERIFY(h.window->titleField()->dropDownVisible());
    QTest::keyClick(h.title(), Qt::Key_Escape);
    QVERIFY(h.window->isVisible());
    QVERIFY(!h.window->titleField()->dropDownVisible());
    QTest::keyClick(h.find("dbgBUKU"), Qt::Key_Escape);
    QVERIFY(h.window->isVisible());

    // CANCELL empties the staging and the count falls to "0", so the next Escape is allowed to
    // close the window.
    h.find<QPushButton>("btnCANCELL")->click();
    QCOMPARE(h.count("lblCountHIBAHt"), QString("0"));
    QTest::keyClick(h.code(), Qt::Key_Escape);
    QVERIFY(!h.window->isVisible());
    // Closing with Escape leaves the Rejected result, so the caller sees a cancelled dialog.
    QCOMPARE(h.window->result(), int(QDialog::Rejected));
}

void WithdrawalWindowTest::stagingByCodeShowsCountsAndMessages() {
    Harness h;
    // A fresh demo window shows 300 catalogue copies and no withdrawn ones.
    QCOMPARE(h.count("lblCountBUKU"), QString("300"));
    QCOMPARE(h.count("lblCountHIBAH"), QString("0"));
    // Leftover text in the title box is cleared by a successful stage, together with the code box.
    h.title()->setText("left over");
    h.stage(freeCopy(2));
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(h.code()->text(), QString());
    QCOMPARE(h.title()->text(), QString());
    QVERIFY(h.code()->hasFocus());
    // Staging the same code twice is refused with the already-staged message, and the staged count
    // stays at 1.
    h.stage(freeCopy(2));
    QCOMPARE(h.dialogs.last(),
             freeCopy(2) + " is in the Temporary file, and\rready to sent to the hibah container");
    // For a copy on loan only the start of the message is checked: the code, then the borrower
    // line. The rest holds the loan dates.
    h.stage("1202611020012");
    QVERIFY(h.dialogs.last().startsWith("1202611020012\rborrowed by: ANI.RIVERSIDE\r"));
    h.stage("1999");
    QCOMPARE(h.dialogs.last(), QString("1999 not found."));
    // Of the four attempts only the first one staged, so both the count label and the staging grid
    // show one row.
    QCOMPARE(h.count("lblCountHIBAHt"), QString("1"));
    QCOMPARE(h.find<QTableView>("dbgHIBAHt")->model()->rowCount(), 1);
}

void WithdrawalWindowTest::stagingFromTheTitleListAndTheBookGrid() {
    Harness h;
    h.title()->setFocus();
    // Return in an empty title box neither opens the list nor moves focus.
    QTest::keyClick(h.title(), Qt::Key_Return);  // empty: stays
    QVERIFY(h.title()->hasFocus());
    QVERIFY(!h.window->titleField()->dropDownVisible());
    // A partial title plus Return moves focus into the drop-down grid. Return in the grid stages
    // that title's copy, clears both boxes and puts focus back in the title box.
    QTest::keyClicks(h.title(), "songs of the s");
    QTest::keyClick(h.title(), Qt::Key_Return);
    QVERIFY(h.window->titleField()->grid()->hasFocus());
    QTest::keyClick(h.window->titleField()->grid(), Qt::Key_Return);
    QCOMPARE(h.count("lblCountHIBAHt"), QString("1"));
    QCOMPARE(h.title()->text(), QString());
    QCOMPARE(h.code()->text(), QString());
    QVERIFY(h.title()->hasFocus());
    // Escape in the list empties the title box and returns to it.
    QTest::keyClicks(h.title(), "songs");
    // The Down arrow moves focus from the title box into the list, so the Escape that follows is
    // delivered to the grid.
    QTest::keyClick(h.title(), Qt::Key_Down);
    QTest::keyClick(h.window->titleField()->grid(), Qt::Key_Escape);
    QCOMPARE(h.title()->text(), QString());
    QVERIFY(h.title()->hasFocus());

    // Stages the copy at book-grid row 5 directly, without mouse clicks. The count reaching 2
    // shows it is a different copy from the one staged earlier.
    h.window->stageBookRow(5);
    QCOMPARE(h.count("lblCountHIBAHt"), QString("2"));
}

void WithdrawalWindowTest::postAsksAndWithdraws() {
    Harness h;
    h.stage(freeCopy(2));
    h.stage(freeCopy(3));
    // The scripted dialogs answer the first confirmation with No. The first POST therefore only
    // shows the warning and keeps both copies staged. The second click has no answer queued and
    // goes through, as the counts after it show.
    h.dialogs.confirmAnswers = {false};
    h.find<QPushButton>("btnPOST")->click();
    QVERIFY(
        h.dialogs.last().startsWith("Beware!\rAll data in the Temporary Broken Book will be\r"));
    QCOMPARE(h.count("lblCountHIBAHt"), QString("2"));
    QVERIFY(h.code()->hasFocus());
    h.find<QPushButton>("btnPOST")->click();
    QCOMPARE(h.count("lblCountHIBAHt"), QString("0"));
    // The two posted copies leave the catalogue (300 − 2 = 298) and appear in the withdrawn table
    // and its grid.
    QCOMPARE(h.count("lblCountBUKU"), QString("298"));
    QCOMPARE(h.count("lblCountHIBAH"), QString("2"));
    QCOMPARE(h.find<QTableView>("dbgHIBAH")->model()->rowCount(), 2);
    // Nothing staged any more: Escape closes.
    QTest::keyClick(h.code(), Qt::Key_Escape);
    QVERIFY(!h.window->isVisible());
}

void WithdrawalWindowTest::detailPanelShowsAndHides() {
    Harness h;
    h.stage("1202611160051");
    // Staging a copy does not open the detail panel by itself.
    QVERIFY(!h.find("pnlDetail")->isVisible());
    // Text left in the code box is cleared when showDetail opens the panel, and focus moves to the
    // close button.
    h.code()->setText("typed");
    h.window->showDetail(0);
    QVERIFY(h.find("pnlDetail")->isVisible());
    QVERIFY(h.find("btnCloseDetail")->hasFocus());
    QCOMPARE(h.code()->text(), QString());
    // UDC and DDC in boxes of their own, each holding its field alone.
    store::Table& staged = h.data.table("tbHIBAHt");
    QCOMPARE(h.find<QLineEdit>("edtUDC")->text(), QString::fromStdString(staged.asString("UDC")));
    QCOMPARE(h.find<QLineEdit>("edtDDC")->text(), QString::fromStdString(staged.asString("DDC")));
    // DDC must not be blank, so the comparison above cannot pass merely because two strings are
    // empty.
    QVERIFY(!h.find<QLineEdit>("edtDDC")->text().trimmed().isEmpty());
    QTest::keyClick(h.find("btnCloseDetail"), Qt::Key_Escape);
    QVERIFY(!h.find("pnlDetail")->isVisible());
    QVERIFY(h.window->isVisible());  // Escape on the panel only hides it
    // The close button hides the panel just as Escape does.
    h.window->showDetail(0);
    h.find<QPushButton>("btnCloseDetail")->click();
    QVERIFY(!h.find("pnlDetail")->isVisible());
}

// The withdrawn-copies table gone from the library file: every read of it
// fails. The failures are shown in the error box; the window neither closes
// over a staged copy nor lets an exception out of a key or a click.
void WithdrawalWindowTest::unreadableTablesAreReportedAndKeepTheWindowOpen() {
    Harness h;
    h.stage(freeCopy(2));
    // A second, separately named connection opens the same library file. The table is dropped
    // outside the window's data module, and the window's next read of it fails.
    store::Connection other("other");
    other.setFileName(h.inst.library());
    other.open();
    store::execute(other, "DROP TABLE \"tHIBAH\"");

    // With a copy staged, Escape must not close the window, and the failed read is shown as an
    // error dialog.
    QTest::keyClick(h.code(), Qt::Key_Escape);
    QVERIFY(h.window->isVisible());
    QCOMPARE(h.dialogs.shown.back().kind, QString("error"));

    // Clearing the recorded dialogs first means the checks after POST see only what POST showed.
    h.dialogs.clear();
    h.find<QPushButton>("btnPOST")->click();
    QVERIFY(h.window->isVisible());
    QVERIFY(!h.dialogs.shown.empty());
    QCOMPARE(h.dialogs.shown.back().kind, QString("error"));
    // Nothing was withdrawn: the copy is still in the catalogue and staged.
    QCOMPARE(
        std::get<std::int64_t>(store::select(other, "SELECT count(*) FROM \"tBUKU\" WHERE KDBARANG = ?",
                                            {freeCopy(2).toStdString()})[0][0]),
        std::int64_t(1));
    QCOMPARE(h.window->findChild<QTableView*>("dbgHIBAHt")->model()->rowCount(), 1);
}

void WithdrawalWindowTest::opensFromTheToolsWindow() {
    Harness h;
    // The harness window is closed so that the tools window, once opened, is the active modal
    // widget.
    h.window->close();
    const WindowFactories f = app::programWindows();
    QVERIFY(f.transaction);
    bool opened = false;
    // f.tools runs a modal loop and returns only after the tools window closes, so the steps are
    // queued beforehand as zero-delay timers that fire inside that loop. The first timer finds the
    // Hibah button and queues the next step before clicking it. The click opens the withdrawal
    // window's own modal loop, and that next step runs inside it.
    QTimer::singleShot(0, [&] {
        QWidget* tools = QApplication::activeModalWidget();
        QVERIFY(tools);
        auto* hibah = tools->findChild<QPushButton*>("bbtHibah");
        QVERIFY(hibah && hibah->isEnabled());
        // tools is captured by value because it is local to the outer lambda, which has returned
        // by the time this timer fires.
        QTimer::singleShot(0, [&, tools] {
            auto* withdrawal = qobject_cast<TfrmHibah*>(QApplication::activeModalWidget());
            opened = withdrawal != nullptr;
            if (withdrawal) withdrawal->reject();
            // Escape is queued for the tools window so that f.tools returns and the test can check
            // opened.
            QTimer::singleShot(0, [tools] { QTest::keyClick(tools, Qt::Key_Escape); });
        });
        hibah->click();
    });
    f.tools(h.ctx, nullptr);
    // opened is true only if a TfrmHibah was the active modal widget while the click was being
    // handled.
    QVERIFY(opened);
}

// After POST (either answer), CANCELL all Temporary and closing the detail,
// a code left in the box is gone, so the next scan is a code of its own.
void WithdrawalWindowTest::codeBoxIsReadyForAScanAfterEachAction() {
    Harness h;
    h.stage(freeCopy(2));
    // Leaves a code in the box with focus there, as a partly finished scan would, before each
    // action.
    auto leaveACode = [&] {
        h.code()->setFocus();
        h.code()->setText(freeCopy(3));
    };
    // Ready means focus is in the code box and the text is either empty or fully selected, so the
    // next scan's keys replace it instead of adding to it.
    auto readyForAScan = [&] {
        return h.code()->hasFocus() &&
               (h.code()->text().isEmpty() || h.code()->selectedText() == h.code()->text());
    };
    leaveACode();
    h.dialogs.confirmAnswers = {false};
    h.find<QPushButton>("btnPOST")->click();
    QVERIFY(readyForAScan());
    leaveACode();
    h.find<QPushButton>("btnCANCELL")->click();
    QCOMPARE(h.count("lblCountHIBAHt"), QString("0"));
    QVERIFY(readyForAScan());
    // A fresh copy is staged so that the confirmed POST has something to withdraw, which raises
    // the withdrawn count to 1.
    h.stage(freeCopy(4));
    leaveACode();
    h.dialogs.confirmAnswers = {true};
    h.find<QPushButton>("btnPOST")->click();
    QCOMPARE(h.count("lblCountHIBAH"), QString("1"));
    QVERIFY(readyForAScan());
    // Typing after the last action leaves exactly the new code, so no earlier text was left
    // unselected.
    QTest::keyClicks(h.code(), freeCopy(6));
    QCOMPARE(h.code()->text(), freeCopy(6));
}

QTEST_MAIN(WithdrawalWindowTest)
#include "tst_withdrawal.moc"
