// Key, focus and visibility flows of the transaction window: choosing the
// member, the choice panel by mode, the borrow and return views, Escape.

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QHeaderView>
#include <QImage>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "app/access.h"
#include "app/uTOVIRAK.h"
#include "circulation/uKARTU.h"
#include "core/environment.h"
#include "store/connection.h"
#include "schoolyear/class_change.h"
#include "store/data_module.h"
#include "store/engine_access.h"
#include "support/fixture.h"
#include "support/scripted.h"
#include "ui/type_ahead.h"
#include "window_harness.h"

namespace {
// Qt Test cases that drive the TfrmKARTU transaction window with real key presses and clicks, then
// check which widget holds the focus, which of the choice, borrow and return panels are visible,
// the text of boxes and labels, and row counts read straight from the library file. Most tests
// build a Harness that shows the window in borrow ("B") or return ("R") mode; dialogs are recorded
// in h.dialogs, and confirm questions take their answers, in order, from confirmAnswers. Two tests
// build the whole TfrmTOVIRAK main window instead, log in and open the window through its
// commands. The two constants are item codes used by the fixture's open loans, and freeCopy builds
// codes of the same shape.
const char* const kEldestLoan = "1202611020001";
const char* const kAniLoan = "1202611020012";
// Zero-pads n to four digits after the nine-character prefix, e.g. freeCopy(2) gives
// "1202611020002" and freeCopy(12) gives "1202611020012", the same text as kAniLoan.
QString freeCopy(int n) { return QString("120261102%1").arg(n, 4, 10, QChar('0')); }

// A scan into the box replaces what it holds: the box is empty or all of
// its text is selected.
bool scanReplaces(const QLineEdit* box) {
    // QLineEdit replaces a selection with the typed text, so a box whose whole text is selected
    // behaves like an empty one for the next scan; an empty box passes through the isEmpty test,
    // since its selection is empty too.
    return box->text().isEmpty() || box->selectedText() == box->text();
}

// The column of a grid whose heading is `field`; -1 when none.
int columnOf(const QTableView* grid, const char* field) {
    // Compares the display text of each horizontal header with field; the first match wins.
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == field) return c;
    return -1;
}

// If the heading is missing, columnOf gives -1, the model index is invalid and the cell reads as
// an empty string, so a comparison fails rather than crashing.
QString cell(const QTableView* grid, int row, const char* field) {
    return grid->model()->index(row, columnOf(grid, field)).data().toString();
}
}  // namespace

// Each private slot runs as one test with fresh state, because every test builds its own Harness
// or main window.
class TransactionTest : public QObject {
    Q_OBJECT

    struct Harness : circulation_test::WindowHarness<TfrmKARTU> {
        // The mode is written into the environment before show(), so the window appears already in
        // that mode; the default "B" is borrow.
        explicit Harness(const char* mode = "B") {
            env.transactionMode = mode;
            show(QSize(1200, 800));
        }
        QLineEdit* box(const char* name) { return find<QLineEdit>(name); }
        // Focuses the box and clears it first, so the typed text replaces whatever the box held,
        // then ends with one key, Return unless another is given.
        void type(const char* boxName, const QString& text, Qt::Key key = Qt::Key_Return) {
            QLineEdit* b = box(boxName);
            b->setFocus();
            b->clear();
            QTest::keyClicks(b, text);
            QTest::keyClick(b, key);
        }
        void choose(const char* member) { type("edtKDFANGGOTA", member); }
        QWidget* focused() { return QApplication::focusWidget(); }
        // Opens its own connection on the library file, so it counts what has really been written
        // there rather than what the window's data module holds. std::get throws if the count does
        // not come back as a 64-bit integer.
        long long libraryCount(const std::string& table, const std::string& where) {
            store::Connection c("check");
            c.setFileName(inst.library());
            c.open();
            return std::get<std::int64_t>(
                store::select(c, "SELECT count(*) FROM \"" + table + "\" WHERE " + where)[0][0]);
        }
    };

private slots:
    // The _data slot supplies the rows; QTest runs the slot of the same name once per row, with
    // QFETCH reading the columns.
    void memberEnterFocusesTheButtonOfTheMode_data();
    void memberEnterFocusesTheButtonOfTheMode();
    void memberNotFoundAndGo();
    void escapeOnTheChoiceClearsTheMember();
    void memberListPickAndEscape();
    void borrowViewScanFlows();
    void leaverIsToldAndStaysOnTheChoice();
    void titleSearchFlows();
    void saveClosesTheViewAndUpdatesTheMember();
    void saveWithNothingStagedSaysSo();
    void bottomCancellAsksFirst();
    void returnViewFlows();
    void returnFlowByKeysAlone();
    void historyShowsTheMemberAndDeletesOnlyAfterConfirmation();
    void historyRowsComeInItemCodeOrder();
    void unreadableStagingTableIsReported();
    void insideTheMainWindow();
    void everyActionLeavesTheCodeBoxReadyForAScan();
    void loanGridsShowPenaltiesLikeTheSlip();
    void returnViewShowsHistoryAndPenaltiesAt1280x800();
    void focusedSaveButtonShowsItsFocus();
};

void TransactionTest::memberEnterFocusesTheButtonOfTheMode_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("focused");
    // Each row pairs a mode with the objectName of the button that should take the focus after a
    // member is chosen.
    QTest::newRow("borrow") << "B"
                            << "btnBORROW";
    QTest::newRow("return") << "R"
                            << "btnRETURN";
}

void TransactionTest::memberEnterFocusesTheButtonOfTheMode() {
    QFETCH(QString, mode);
    QFETCH(QString, focused);
    // The QString is turned into a Latin-1 char array because the Harness constructor takes a
    // const char* mode.
    Harness h(mode.toLatin1().constData());
    // Before any member is chosen, the member box has the focus, the choice panel is hidden, and
    // the limit and penalty boxes show zero.
    QVERIFY(h.box("edtKDFANGGOTA")->hasFocus());
    QVERIFY(!h.find("pnlChoice")->isVisible());
    QCOMPARE(h.box("edtLibraryan")->text(), QString("Librarian"));
    QCOMPARE(h.box("edtMAXPINJAM")->text(), QString("0"));
    QCOMPARE(h.box("edtDENDA")->text(), QString("0.00"));
    // The leading spaces and lower case show that the typed code is trimmed and upper-cased before
    // the lookup; the box itself then holds "ANI.RIVERSIDE".
    h.choose("  ani.riverside");
    QVERIFY(h.dialogs.shown.empty());
    QVERIFY(h.find("pnlChoice")->isVisible());
    QCOMPARE(h.focused()->objectName(), focused);
    QCOMPARE(h.box("edtKDFANGGOTA")->text(), QString("ANI.RIVERSIDE"));
    QCOMPARE(h.box("edtMember")->text(), QString("ANI.RIVERSIDE"));
    QCOMPARE(h.box("edtFamily")->text(), QString("RIVERSIDE"));
    QCOMPARE(h.box("edtNMANGGOTA")->text(), QString("Ani RIVERSIDE"));
    // The fixture gives this member one open loan, a limit of 3, a loan period of 7 and a rate of
    // 500.00.
    QCOMPARE(h.box("edtJLHPINJAM")->text(), QString("1"));
    QCOMPARE(h.box("edtMAXPINJAM")->text(), QString("3"));
    QCOMPARE(h.box("edtLAMAPINJAM")->text(), QString("7"));
    QCOMPARE(h.box("edtDENDA")->text(), QString("500.00"));
    // Enter on the focused choice presses it.
    QTest::keyClick(h.focused(), Qt::Key_Return);
    // The panel that opens depends on the row: "B" opens pnlBorrow and "R" opens pnlReturn.
    QVERIFY(h.find(mode == "B" ? "pnlBorrow" : "pnlReturn")->isVisible());
}

void TransactionTest::memberNotFoundAndGo() {
    Harness h;
    h.choose("NOBODY");
    // An unknown code on Enter gives a message, keeps the focus in the member box and leaves the
    // choice panel hidden.
    QCOMPARE(h.dialogs.last(), QString("[NOBODY] not found, please.. select from the Grid."));
    QVERIFY(h.box("edtKDFANGGOTA")->hasFocus());
    QVERIFY(!h.find("pnlChoice")->isVisible());

    h.box("edtKDFANGGOTA")->clear();
    // GO with an empty box asks for search text instead of looking anything up.
    h.find<QPushButton>("btnGO")->click();
    QCOMPARE(h.dialogs.last(), QString("Enter data in the Search template first, please."));

    // GO keeps the typed text; a code that names nobody clears the member.
    h.box("edtKDFANGGOTA")->setText(" ani.riverside ");
    h.find<QPushButton>("btnGO")->click();
    QVERIFY(h.find("pnlChoice")->isVisible());
    // Unlike Enter, GO leaves the typed text untouched, spaces and case included, while edtMember
    // still shows the normalised code.
    QCOMPARE(h.box("edtKDFANGGOTA")->text(), QString(" ani.riverside "));
    QCOMPARE(h.box("edtMember")->text(), QString("ANI.RIVERSIDE"));
    h.box("edtKDFANGGOTA")->setText("NOBODY");
    h.find<QPushButton>("btnGO")->click();
    QCOMPARE(h.dialogs.last(), QString("[NOBODY] not found, please.. select from the Grid."));
    QVERIFY(!h.find("pnlChoice")->isVisible());
    // A failed GO lookup clears the earlier member's boxes as well, so the limit drops back to
    // "0".
    QCOMPARE(h.box("edtKDFANGGOTA")->text(), QString());
    QCOMPARE(h.box("edtMember")->text(), QString());
    QCOMPARE(h.box("edtMAXPINJAM")->text(), QString("0"));
}

void TransactionTest::escapeOnTheChoiceClearsTheMember() {
    Harness h;
    h.choose("ELDEST.RIVERSIDE");
    QVERIFY(h.find<QPushButton>("btnBORROW")->hasFocus());
    // Escape goes to the focused choice button, not to the member box.
    QTest::keyClick(h.find("btnBORROW"), Qt::Key_Escape);
    QVERIFY(!h.find("pnlChoice")->isVisible());
    QCOMPARE(h.box("edtKDFANGGOTA")->text(), QString());
    QCOMPARE(h.box("edtNMANGGOTA")->text(), QString());
    QVERIFY(h.box("edtKDFANGGOTA")->hasFocus());
    QVERIFY(!h.find("pnlBorrow")->isVisible());
    QVERIFY(!h.find("pnlReturn")->isVisible());
}

void TransactionTest::memberListPickAndEscape() {
    Harness h;
    QLineEdit* member = h.box("edtKDFANGGOTA");
    member->setFocus();
    // Typing part of a code opens the type-ahead list; with this fixture only one member matches
    // "ani.ri".
    QTest::keyClicks(member, "ani.ri");
    QVERIFY(h.window->memberField()->dropDownVisible());
    QCOMPARE(h.window->memberField()->grid()->model()->rowCount(), 1);
    // Down moves the focus from the box into the list, and Return on the list picks the current
    // row as if the full code had been entered.
    QTest::keyClick(member, Qt::Key_Down);
    QVERIFY(h.window->memberField()->grid()->hasFocus());
    QTest::keyClick(h.window->memberField()->grid(), Qt::Key_Return);
    QVERIFY(h.find("pnlChoice")->isVisible());
    QCOMPARE(h.box("edtMember")->text(), QString("ANI.RIVERSIDE"));
    QVERIFY(!h.window->memberField()->dropDownVisible());

    // Escape in the list empties the box and returns to it.
    h.find<QPushButton>("btnCANCELLchoice")->click();
    QTest::keyClicks(member, "eld");
    QTest::keyClick(member, Qt::Key_Down);
    QTest::keyClick(h.window->memberField()->grid(), Qt::Key_Escape);
    QCOMPARE(member->text(), QString());
    QVERIFY(member->hasFocus());
    QVERIFY(!h.window->memberField()->dropDownVisible());
}

void TransactionTest::leaverIsToldAndStaysOnTheChoice() {
    Harness h;
    // Reads the eldest member's class so the class change below affects that member.
    auto cls = store::select(h.data.dbTOVIRAK, R"(SELECT "KELAS" FROM "tANGGOTA" WHERE "KDFANGGOTA" = 'ELDEST.RIVERSIDE')");
    QVERIFY(!cls.empty());
    const std::string eldestClass = std::get<std::string>(cls[0][0]);
    // Maps that class to an empty one; applied.message explains a failure if the change is
    // refused.
    auto applied = schoolyear::applyClassChange(h.data.dbTOVIRAK, {{eldestClass, "", true}}, h.clock.now(), "Admin");
    QVERIFY2(applied.done, applied.message.c_str());

    h.choose("ELDEST.RIVERSIDE");
    QTest::keyClick(h.find("btnBORROW"), Qt::Key_Return);
    // Exactly one dialog is expected, so the window must not add a second message after the one
    // about leaving the school.
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QVERIFY(h.dialogs.shown[0].text.contains("left the school"));
    QVERIFY(!h.find("pnlBorrow")->isVisible());
    QVERIFY(h.find("pnlChoice")->isVisible());
}

void TransactionTest::borrowViewScanFlows() {
    Harness h;
    // The member's existing loan already counts toward the limit, so "1 items" shows before
    // anything is scanned.
    h.choose("ELDEST.RIVERSIDE");  // max 2, one loan
    QTest::keyClick(h.find("btnBORROW"), Qt::Key_Return);
    QVERIFY(h.find("pnlBorrow")->isVisible());
    QVERIFY(!h.find("pnlChoice")->isVisible());
    QCOMPARE(h.find<QLabel>("lblCountBorrow")->text(), QString("1 items"));
    QVERIFY(h.box("edtKDBARANG")->hasFocus());

    // Below the limit: staged without a question.
    h.type("edtKDBARANG", freeCopy(2));
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(h.find<QLabel>("lblCountBorrow")->text(), QString("2 items"));
    QCOMPARE(h.box("edtKDBARANG")->text(), QString());
    QVERIFY(h.box("edtKDBARANG")->hasFocus());
    QCOMPARE(h.box("edtTITLE")->text(), QString());

    // At the limit: asked with the count; Cancel lends anyway.
    h.dialogs.confirmAnswers = {false};
    h.type("edtKDBARANG", freeCopy(3));
    QCOMPARE(
        h.dialogs.last(),
        QString(
            "This member was get the limit to borrow. Order borrow for now: 2, Max. allowed: 2\r"
            "Cancel this operation ?\r               (Select [cancell] button to continue "
            "anyway)"));
    QCOMPARE(h.find<QLabel>("lblCountBorrow")->text(), QString("3 items"));
    // OK cancels.
    h.dialogs.confirmAnswers = {true};
    h.type("edtKDBARANG", freeCopy(4));
    QCOMPARE(h.find<QLabel>("lblCountBorrow")->text(), QString("3 items"));
    QVERIFY(h.box("edtKDBARANG")->hasFocus());

    h.dialogs.clear();
    // The member's own loan is already among the staged rows, so scanning it is refused as a
    // duplicate.
    h.type("edtKDBARANG", kEldestLoan);
    QCOMPARE(h.dialogs.last(), QString("This book was allready in the temporary table."));
    h.type("edtKDBARANG", kAniLoan);
    // A copy lent to another member is refused with its title and borrower, and the title stays in
    // edtTITLE.
    QVERIFY(h.dialogs.last().startsWith("Tales of Stars\rborrowed by: ANI.RIVERSIDE\r"));
    QCOMPARE(h.box("edtTITLE")->text(), QString("Tales of Stars"));
    QCOMPARE(h.box("edtKDBARANG")->text(), QString());

    // Not found: Cancel moves the text to the title search.
    h.dialogs.confirmAnswers = {false};
    h.type("edtKDBARANG", "tales");
    QCOMPARE(
        h.dialogs.last(),
        QString("tales not found. select [Cancell] button if you want to try search by TITLE ?"));
    QCOMPARE(h.box("edtTITLEsearchBorrow")->text(), QString("tales"));
    QCOMPARE(h.box("edtKDBARANG")->text(), QString());
    QVERIFY(h.box("edtTITLEsearchBorrow")->hasFocus());
    // Escape in the title box empties it and the display, back to the code box.
    QTest::keyClick(h.box("edtTITLEsearchBorrow"), Qt::Key_Escape);
    QCOMPARE(h.box("edtTITLEsearchBorrow")->text(), QString());
    QCOMPARE(h.box("edtTITLE")->text(), QString());
    QVERIFY(h.box("edtKDBARANG")->hasFocus());
    QVERIFY(!h.window->titleField()->dropDownVisible());

    // Escape in the code box is CLOSE: the staged rows go, the choice returns.
    QTest::keyClick(h.box("edtKDBARANG"), Qt::Key_Escape);
    QVERIFY(!h.find("pnlBorrow")->isVisible());
    QVERIFY(h.find("pnlChoice")->isVisible());
    QVERIFY(h.find<QPushButton>("btnBORROW")->hasFocus());
    QCOMPARE(h.data.table("tbKARTUb").recordCount(), 0);
    QCOMPARE(h.libraryCount("tKARTU", "KDFANGGOTA = 'ELDEST.RIVERSIDE'"), 1LL);
}

void TransactionTest::titleSearchFlows() {
    Harness h;
    h.choose("ANI.RIVERSIDE");
    h.find<QPushButton>("btnBORROW")->click();
    QLineEdit* title = h.box("edtTITLEsearchBorrow");
    title->setFocus();
    // Typing in the title search box opens its type-ahead list, whose rows are item copies.
    QTest::keyClicks(title, "tales of s");
    ui::TypeAheadField* field = h.window->titleField();
    QVERIFY(field->dropDownVisible());
    // "Tales of Stars" and "Tales of the Sea" copies, never the one on loan.
    const int rows = field->grid()->model()->rowCount();
    QVERIFY(rows > 0);
    // Looks through every row for the KDBARANG column; the copy already lent to this member must
    // not be offered.
    for (int r = 0; r < rows; ++r) {
        auto* m = field->grid()->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole) == "KDBARANG")
                QVERIFY(m->index(r, c).data().toString() != kAniLoan);
    }
    // The copies of one title are told apart at a glance: the item code
    // and the shelf follow the title, all in view.
    {
        QTableView* list = field->grid();
        auto* m = list->model();
        QStringList heads;
        for (int c = 0; c < m->columnCount(); ++c)
            heads << m->headerData(c, Qt::Horizontal).toString();
        // TITLE, KDBARANG, AUTHOR and PUBLISHER come first in that order; KEYWORD and JENIS only
        // need to be present somewhere after them.
        QCOMPARE(heads.mid(0, 4), (QStringList{"TITLE", "KDBARANG", "AUTHOR", "PUBLISHER"}));
        QVERIFY(heads.contains("KEYWORD") && heads.contains("JENIS"));  // the rest follow
        const int code = heads.indexOf("KDBARANG");
        // The item code column must end inside the viewport, so it can be read without scrolling.
        QVERIFY(list->columnViewportPosition(code) + list->columnWidth(code) <=
                list->viewport()->width());
        // The first cell's tooltip repeats its trimmed text, so a long title cut off in the cell
        // can still be read in full.
        QCOMPARE(m->index(0, 0).data(Qt::ToolTipRole).toString(),
                 m->index(0, 0).data().toString().trimmed());
    }
    // Return in the title box moves the focus into the list, and a second Return on the list
    // stages the current copy.
    QTest::keyClick(title, Qt::Key_Return);
    QVERIFY(field->grid()->hasFocus());
    QTest::keyClick(field->grid(), Qt::Key_Return);
    QVERIFY(h.dialogs.shown.empty());
    // The member's one loan plus the picked copy make "2 items"; the title box empties and the
    // focus goes back to the code box.
    QCOMPARE(h.find<QLabel>("lblCountBorrow")->text(), QString("2 items"));
    QCOMPARE(title->text(), QString());
    QVERIFY(h.box("edtKDBARANG")->hasFocus());
    // Escape in the list empties the title box.
    title->setFocus();
    QTest::keyClicks(title, "tales");
    QTest::keyClick(title, Qt::Key_Down);
    // Escape in the list clears the title box and closes the list.
    QTest::keyClick(field->grid(), Qt::Key_Escape);
    QCOMPARE(title->text(), QString());
    QVERIFY(!field->dropDownVisible());
}

void TransactionTest::saveClosesTheViewAndUpdatesTheMember() {
    Harness h;
    h.choose("ANI.RIVERSIDE");
    h.find<QPushButton>("btnBORROW")->click();
    h.type("edtKDBARANG", freeCopy(2));
    // SAVE with a copy staged shows no dialog, closes the borrow view and returns to the choice
    // panel.
    h.find<QPushButton>("btnSAVE")->click();
    QVERIFY(h.dialogs.shown.empty());
    QVERIFY(!h.find("pnlBorrow")->isVisible());
    QVERIFY(h.find("pnlChoice")->isVisible());
    // After the save the member's loan count is 2 both in the box and in tKARTU, and the staging
    // table is empty.
    QCOMPARE(h.box("edtJLHPINJAM")->text(), QString("2"));
    QCOMPARE(h.libraryCount("tKARTU", "KDFANGGOTA = 'ANI.RIVERSIDE'"), 2LL);
    QCOMPARE(h.data.table("tbKARTUb").recordCount(), 0);
    // A double ampersand is how Qt shows one literal & in button text, so the button reads "SAVE &
    // PrintReceipt".
    QCOMPARE(h.find<QPushButton>("btnSAVE")->text(), QString("SAVE && PrintReceipt"));
}

void TransactionTest::saveWithNothingStagedSaysSo() {
    Harness h;
    // With no loans and nothing scanned the staging table is empty, which shows as "0 items".
    h.choose("ANI.HALIM");  // no loans
    h.find<QPushButton>("btnBORROW")->click();
    QCOMPARE(h.find<QLabel>("lblCountBorrow")->text(), QString("0 items"));
    h.find<QPushButton>("btnSAVE")->click();
    QCOMPARE(h.dialogs.last(), QString("NoRecord in the temporary table."));
    // The refused save leaves the borrow view open.
    QVERIFY(h.find("pnlBorrow")->isVisible());
}

void TransactionTest::bottomCancellAsksFirst() {
    Harness h;
    h.choose("ANI.RIVERSIDE");
    h.find<QPushButton>("btnBORROW")->click();
    h.type("edtKDBARANG", freeCopy(2));
    // false answers the discard question with Cancel: the view stays open, the focus moves to
    // SAVE, and both rows are kept, the earlier loan and the new copy.
    h.dialogs.confirmAnswers = {false};
    h.find<QPushButton>("btnCANCELLborrow")->click();
    QCOMPARE(h.dialogs.last(), QString("Cancell all data in this temporary table?"));
    QVERIFY(h.find("pnlBorrow")->isVisible());
    QVERIFY(h.find<QPushButton>("btnSAVE")->hasFocus());
    QCOMPARE(h.data.table("tbKARTUb").recordCount(), 2);
    // This click discards: the staging table empties, the view closes and the new copy never
    // reaches tKARTU.
    h.find<QPushButton>("btnCANCELLborrow")->click();
    QVERIFY(!h.find("pnlBorrow")->isVisible());
    QVERIFY(h.find("pnlChoice")->isVisible());
    QCOMPARE(h.data.table("tbKARTUb").recordCount(), 0);
    QCOMPARE(h.libraryCount("tKARTU", "KDBARANG = '" + freeCopy(2).toStdString() + "'"), 0LL);
}

void TransactionTest::returnViewFlows() {
    Harness h("R");
    h.choose("ANI.RIVERSIDE");  // one loan, due 2026-12-08 10:30
    QTest::keyClick(h.find("btnRETURN"), Qt::Key_Return);
    QVERIFY(h.find("pnlReturn")->isVisible());
    QVERIFY(h.box("edtKDBARANGr")->hasFocus());
    // lblCountOpen counts the member's open loans still in their grid; lblCountReturn counts those
    // staged for return.
    QCOMPARE(h.find<QLabel>("lblCountOpen")->text(), QString("1"));
    QCOMPARE(h.find<QLabel>("lblCountReturn")->text(), QString("0"));

    // A code that is not one of this member's open loans gives a message.
    h.type("edtKDBARANGr", kEldestLoan);
    QCOMPARE(h.dialogs.last(),
             QString("ANI.RIVERSIDE seem not borrow\r1202611020001\rplease double check!\r"
                     "Perhaps allready in the temporary to return."));
    QVERIFY(h.box("edtKDBARANGr")->hasFocus());
    // After the message the code stays in the box but is all selected, so the next scan replaces
    // it.
    QCOMPARE(h.box("edtKDBARANGr")->selectedText(), QString(kEldestLoan));

    h.dialogs.clear();
    h.type("edtKDBARANGr", kAniLoan);
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(h.find<QLabel>("lblCountOpen")->text(), QString("0"));
    QCOMPARE(h.find<QLabel>("lblCountReturn")->text(), QString("1"));
    // Staging the loan moves it from open to return and shows its penalty: 2 whole days late at
    // 500 a day gives 1,000.00.
    QCOMPARE(h.find<QLabel>("lblTotalPenalty")->text(), QString("1,000.00"));

    // Double-clicks move the loan between the two grids.
    h.window->putBackRow(0);
    QCOMPARE(h.find<QLabel>("lblCountOpen")->text(), QString("1"));
    QCOMPARE(h.find<QLabel>("lblTotalPenalty")->text(), QString("0.00"));
    h.window->takeBackRow(0);
    QCOMPARE(h.find<QLabel>("lblCountReturn")->text(), QString("1"));
    // CANCELL ALL puts every staged row back, and the loan is scanned again before POST.
    h.find<QPushButton>("btnCANCELLALL")->click();
    QCOMPARE(h.find<QLabel>("lblCountReturn")->text(), QString("0"));
    h.type("edtKDBARANGr", kAniLoan);

    // POST ends the loan in tKARTU, writes a history row with the 1000 penalty into tSEJARAH, sets
    // the member's count to 0 and shows the new row in the history grid.
    h.find<QPushButton>("btnPOST")->click();
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(h.libraryCount("tKARTU", "KDFANGGOTA = 'ANI.RIVERSIDE'"), 0LL);
    QCOMPARE(h.libraryCount("tSEJARAH", "KDFANGGOTA = 'ANI.RIVERSIDE' AND DENDAPAID = 1000"), 1LL);
    QCOMPARE(h.box("edtJLHPINJAM")->text(), QString("0"));
    QCOMPARE(h.find<QLabel>("lblCountReturn")->text(), QString("0"));
    QCOMPARE(h.find<QTableView>("dbgSEJARAH")->model()->rowCount(), 1);

    // Escape in the return code box closes the view, and the focus goes back to the RETURN button.
    QTest::keyClick(h.box("edtKDBARANGr"), Qt::Key_Escape);
    QVERIFY(!h.find("pnlReturn")->isVisible());
    QVERIFY(h.find("pnlChoice")->isVisible());
    QVERIFY(h.find<QPushButton>("btnRETURN")->hasFocus());
}

// Member, RETURN, a scan and the posting, every step a key on whatever has
// the focus: a desk without a mouse.
void TransactionTest::returnFlowByKeysAlone() {
    // The window opens in borrow mode, so reaching RETURN needs a Tab from BORROW.
    Harness h("B");
    QCOMPARE(h.focused(), h.box("edtKDFANGGOTA"));
    QTest::keyClicks(h.focused(), "ANI.RIVERSIDE");
    QTest::keyClick(h.focused(), Qt::Key_Return);
    QCOMPARE(h.focused(), h.find("btnBORROW"));
    // Tab from BORROW lands on RETURN, and Return on RETURN opens the view with the focus in
    // edtKDBARANGr.
    QTest::keyClick(h.focused(), Qt::Key_Tab);
    QCOMPARE(h.focused(), h.find("btnRETURN"));
    QTest::keyClick(h.focused(), Qt::Key_Return);
    QCOMPARE(h.focused(), h.box("edtKDBARANGr"));
    QTest::keyClicks(h.focused(), kAniLoan);
    QTest::keyClick(h.focused(), Qt::Key_Return);
    QCOMPARE(h.find<QLabel>("lblCountReturn")->text(), QString("1"));
    // On a 1280-pixel screen the staged row shows its days late and penalty
    // without scrolling.
    h.window->resize(1260, 700);
    QTest::qWait(50);
    auto* staged = h.find<QTableView>("dbgKARTUr");
    // If the last column, the rightmost of the row, ends inside the viewport, every column fits
    // without scrolling.
    const int last = staged->model()->columnCount() - 1;
    QVERIFY(staged->columnViewportPosition(last) + staged->columnWidth(last) <=
            staged->viewport()->width());
    // Both loan grids show the fields of a return, days late and penalty among them.
    for (const char* name : {"dbgKARTUbReturn", "dbgKARTUr"}) {
        auto* m = h.find<QTableView>(name)->model();
        QStringList heads;
        for (int c = 0; c < m->columnCount(); ++c)
            heads << m->headerData(c, Qt::Horizontal).toString();
        // Both grids must show the same twelve fields in this order.
        QCOMPARE(heads, (QStringList{"KDBARANG", "TITLE", "KDFANGGOTA", "KDPETUGASB", "KDPETUGASR",
                                     "TGPINJAM", "TGJANJI", "TGKEMBALI", "STATUS", "DENDAHARI",
                                     "DENDA", "DENDAPAID"}));
    }
    // Page Down from the code box moves the focus to POST, and Return on POST posts.
    QTest::keyClick(h.focused(), Qt::Key_PageDown);
    QCOMPARE(h.focused(), h.find("btnPOST"));
    QTest::keyClick(h.focused(), Qt::Key_Return);
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(h.libraryCount("tKARTU", "KDFANGGOTA = 'ANI.RIVERSIDE'"), 0LL);
    QCOMPARE(h.libraryCount("tSEJARAH", "KDFANGGOTA = 'ANI.RIVERSIDE' AND DENDAPAID = 1000"), 1LL);
    // After posting, the focus is back in the code box for the next member's scan.
    QCOMPARE(h.focused(), h.box("edtKDBARANGr"));
}

void TransactionTest::historyShowsTheMemberAndDeletesOnlyAfterConfirmation() {
    Harness h("R");
    // The history table holds eight rows in all, and only one of them belongs to this member, so
    // the grid shows one row.
    h.choose("ANI.KUSUMA");  // one finished loan among eight in the history
    h.find<QPushButton>("btnRETURN")->click();
    auto* history = h.find<QTableView>("dbgSEJARAH");
    QCOMPARE(history->model()->rowCount(), 1);
    history->setCurrentIndex(history->model()->index(0, 0));
    // The first delete takes Cancel and keeps all eight rows; the second takes OK and deletes the
    // selected row.
    h.dialogs.confirmAnswers = {false, true};
    h.find<QToolButton>("nbDeleteHistory")->click();
    QCOMPARE(h.dialogs.last(), QString("Delete record?"));
    // "1=1" counts every row of tSEJARAH, not only this member's.
    QCOMPARE(h.libraryCount("tSEJARAH", "1=1"), 8LL);
    h.find<QToolButton>("nbDeleteHistory")->click();
    QCOMPARE(h.libraryCount("tSEJARAH", "1=1"), 7LL);
    QCOMPARE(history->model()->rowCount(), 0);

    // The borrow view shows the same member's history behind its strip.
    QTest::keyClick(h.box("edtKDBARANGr"), Qt::Key_Escape);
    h.choose("ELDEST.KUSUMA");
    h.find<QPushButton>("btnBORROW")->click();
    auto* borrowHistory = h.find<QTableView>("dbgSEJARAHborrow");
    // The borrow view's history grid stays hidden until btnHistoryStrip is clicked.
    QVERIFY(!borrowHistory->isVisible());
    h.find<QToolButton>("btnHistoryStrip")->click();
    QVERIFY(borrowHistory->isVisible());
    QCOMPARE(borrowHistory->model()->rowCount(), 0);
}

void TransactionTest::historyRowsComeInItemCodeOrder() {
    Harness h("R");
    {
        // A separate connection writes into the library file before the member is chosen, so the
        // window reads the rows when the member is chosen. The connection closes when the block
        // ends.
        store::Connection c("other");
        c.setFileName(h.inst.library());
        c.open();
        // Two more finished loans of the member, stored after the first and
        // with codes on both sides of it.
        for (const char* code : {"1202611029999", "1202611020000"})
            store::execute(c, "INSERT INTO tSEJARAH (KDBARANG, KDFANGGOTA, STATUS) VALUES (?, ?, 'R')",
                      {std::string(code), std::string("ANI.KUSUMA")});
    }
    h.choose("ANI.KUSUMA");
    h.find<QPushButton>("btnRETURN")->click();
    auto* history = h.find<QTableView>("dbgSEJARAH");
    // The fixture's one history row plus the two inserted make three.
    QCOMPARE(history->model()->rowCount(), 3);
    const int code = [&] {
        for (int c = 0; c < history->model()->columnCount(); ++c)
            if (history->model()->headerData(c, Qt::Horizontal).toString() == "KDBARANG") return c;
        return -1;
    }();
    QStringList codes;
    for (int r = 0; r < 3; ++r)
        codes << history->model()->index(r, code).data().toString().trimmed();
    QStringList sorted = codes;
    sorted.sort();
    // The grid order must equal a plain string sort of the codes, so rows are sorted by code
    // rather than kept in insertion order; "1202611020000" sorts first.
    QCOMPARE(codes, sorted);
    QCOMPARE(codes.first(), QString("1202611020000"));
}

// The return staging table gone from the workstation file: the grids that
// show it fail to read. The failure is shown in the error box and the view
// still closes; no exception leaves the key press.
void TransactionTest::unreadableStagingTableIsReported() {
    Harness h;
    h.choose("ANI.RIVERSIDE");
    h.find<QPushButton>("btnBORROW")->click();
    // Drops the return staging table from the workstation file through a second connection while
    // the borrow view is open, so the window's next read of it fails.
    store::Connection other("other");
    other.setFileName(h.inst.workstation());
    other.open();
    store::execute(other, "DROP TABLE \"tKARTUr\"");

    QTest::keyClick(h.box("edtKDBARANG"), Qt::Key_Escape);
    QVERIFY(!h.dialogs.shown.empty());
    // The failure must show in a dialog of kind "error", and the Escape must still close the view
    // and bring back the choice panel.
    QCOMPARE(h.dialogs.shown.back().kind, QString("error"));
    QVERIFY(!h.find("pnlBorrow")->isVisible());
    QVERIFY(h.find("pnlChoice")->isVisible());
}

void TransactionTest::insideTheMainWindow() {
    testing_support::TempInstallation inst{true};
    testing_support::ScriptedDialogs dialogs;
    testing_support::RecordingOpener opener;
    core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
    // Only the two document windows the test opens get factories; book entry is a bare QWidget
    // because the test only switches to it and back.
    WindowFactories f;
    f.transaction = [](ui::AppContext& ctx) -> QWidget* { return new TfrmKARTU(ctx); };
    f.bookEntry = [](ui::AppContext&) -> QWidget* { return new QWidget; };
    // The main window takes the scripted dialogs, the opener, a clock fixed at 2026-12-11 09:00
    // and the temporary installation's folder.
    TfrmTOVIRAK main(dialogs, opener, clock, f, QString::fromStdString(inst.dir()));
    main.resize(1200, 800);
    main.show();
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    // Logs in as the librarian before any command, using the user table of the main window's own
    // data module.
    app::attemptLogin(main.data().table("tbUSER"), main.environment().user, "Librarian",
                      "librarian");

    main.commandReturn();
    // commandReturn opens the transaction document, and documentWidget hands back its widget, cast
    // to TfrmKARTU.
    auto* kartu = qobject_cast<TfrmKARTU*>(main.documentWidget(TfrmTOVIRAK::Document::Transaction));
    QVERIFY(kartu);
    auto* member = kartu->findChild<QLineEdit*>("edtKDFANGGOTA");
    // QTRY_VERIFY polls because the focus arrives only after the sub-window is activated.
    QTRY_VERIFY(member->hasFocus());
    QTest::keyClicks(member, "ANI.RIVERSIDE");
    QTest::keyClick(member, Qt::Key_Return);
    // Opened through the return command, the window focuses RETURN rather than BORROW after the
    // member is entered.
    QVERIFY(kartu->findChild<QPushButton*>("btnRETURN")->hasFocus());
    kartu->findChild<QPushButton*>("btnRETURN")->click();
    QVERIFY(kartu->findChild<QWidget*>("pnlReturn")->isVisible());

    // Going to another document window and back starts over without a member.
    main.commandBookEntry();
    QVERIFY(main.documentOpen(TfrmTOVIRAK::Document::BookEntry));
    auto* area = main.findChild<QMdiArea*>();
    // Activating the transaction's sub-window again, its parent, is what resets it: the return
    // view is hidden, no member is held and the member box is empty.
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(kartu->parentWidget()));
    QVERIFY(!kartu->findChild<QWidget*>("pnlReturn")->isVisible());
    QVERIFY(!kartu->member());
    QCOMPARE(member->text(), QString());

    // Escape in the member box closes the window.
    member->setFocus();
    QTest::keyClick(member, Qt::Key_Escape);
    // The document closes after the key press rather than inside it, so QTRY_VERIFY waits for it.
    QTRY_VERIFY(!main.documentOpen(TfrmTOVIRAK::Document::Transaction));
}

// The box is ready for the next scan after each completed action: RETURN,
// two scans, Page Down, Enter (POST) and a third scan; then staging, putting
// back, CANCELL ALL, messages; and the borrow view's SAVE and messages.
void TransactionTest::everyActionLeavesTheCodeBoxReadyForAScan() {
    Harness h("R");
    h.choose("ANI.RIVERSIDE");
    QTest::keyClick(h.find("btnRETURN"), Qt::Key_Return);
    QLineEdit* box = h.box("edtKDBARANGr");
    // A code that is not this member's loan checks the box after a message.
    QTest::keyClicks(h.focused(), kEldestLoan);  // not this member's: a message
    QTest::keyClick(h.focused(), Qt::Key_Return);
    QVERIFY(h.dialogs.last().startsWith("ANI.RIVERSIDE seem not borrow"));
    QCOMPARE(h.focused(), box);
    QVERIFY(scanReplaces(box));
    QTest::keyClicks(h.focused(), kAniLoan);
    QTest::keyClick(h.focused(), Qt::Key_Return);
    QCOMPARE(h.find<QLabel>("lblCountReturn")->text(), QString("1"));
    QVERIFY(scanReplaces(box));
    // Page Down then Return posts, and the focus must come back to the code box.
    QTest::keyClick(h.focused(), Qt::Key_PageDown);
    QCOMPARE(h.focused(), h.find("btnPOST"));
    QTest::keyClick(h.focused(), Qt::Key_Return);
    QCOMPARE(h.libraryCount("tKARTU", "KDFANGGOTA = 'ANI.RIVERSIDE'"), 0LL);
    QCOMPARE(h.focused(), box);
    // The next scan is a code of its own, not appended to the posted one.
    QTest::keyClicks(h.focused(), kEldestLoan);
    QCOMPARE(box->text(), QString(kEldestLoan));

    // Putting back and CANCELL ALL (a member with a loan still open).
    QTest::keyClick(box, Qt::Key_Escape);
    QTest::keyClick(h.find("btnCANCELLchoice"), Qt::Key_Escape);
    h.choose("ELDEST.KUSUMA");
    QTest::keyClick(h.find("btnRETURN"), Qt::Key_Return);
    h.type("edtKDBARANGr", kEldestLoan);
    // Putting a row back must return the focus to the code box with its text ready to be replaced.
    h.window->putBackRow(0);
    QCOMPARE(h.focused(), box);
    QVERIFY(scanReplaces(box));
    h.type("edtKDBARANGr", kEldestLoan);
    // setText leaves the code in the box unselected, so the check after CANCELL ALL shows that the
    // button itself gets the box ready.
    box->setText(kEldestLoan);  // the code still in the box, as a scan leaves it
    h.find<QPushButton>("btnCANCELLALL")->click();
    QCOMPARE(h.find<QLabel>("lblCountReturn")->text(), QString("0"));
    QCOMPARE(h.focused(), box);
    QVERIFY(scanReplaces(box));

    // The borrow view: a copy on loan (a message), then SAVE with nothing staged.
    QTest::keyClick(box, Qt::Key_Escape);
    QTest::keyClick(h.find("btnBORROW"), Qt::Key_Return);
    QLineEdit* borrowBox = h.box("edtKDBARANG");
    h.type("edtKDBARANG", kEldestLoan);  // on loan: a message
    QVERIFY(h.dialogs.last().contains("borrowed by: "));
    QCOMPARE(h.focused(), borrowBox);
    QVERIFY(scanReplaces(borrowBox));
    // The code is typed without Enter, so nothing is staged, and Page Down then Return presses
    // SAVE with nothing staged.
    borrowBox->setText(freeCopy(5));
    QTest::keyClick(borrowBox, Qt::Key_PageDown);
    QTest::keyClick(h.focused(), Qt::Key_Return);
    // This message comes from the circulation constant, not from a literal in the test.
    QCOMPARE(h.dialogs.last(), QString(circulation::kNothingStagedMessage));
    QCOMPARE(h.focused(), borrowBox);
    QVERIFY(scanReplaces(borrowBox));
}

// Days late whole, the rate plain, the amount with thousands separators and
// two decimals, in the open-loan, staging and history grids alike.
void TransactionTest::loanGridsShowPenaltiesLikeTheSlip() {
    Harness h("R");
    // Times from the comment: 2 days 22 hours 30 minutes pass, counted as 2 whole days; 2 × 500 =
    // 1,000.00.
    h.choose("ANI.RIVERSIDE");  // due 2026-12-08 10:30, 500 a day: 2 days late at 2026-12-11 09:00
    h.find<QPushButton>("btnRETURN")->click();
    auto* open = h.find<QTableView>("dbgKARTUbReturn");
    // In the open-loan grid, before staging, the loan shows no days late and a zero amount.
    QCOMPARE(cell(open, 0, "DENDAHARI"), QString("0"));
    QCOMPARE(cell(open, 0, "DENDAPAID"), QString("0.00"));
    h.type("edtKDBARANGr", kAniLoan);
    auto* staged = h.find<QTableView>("dbgKARTUr");
    // Days late and the rate show whole, and the amount shows with thousands separators and two
    // decimals.
    QCOMPARE(cell(staged, 0, "DENDAHARI"), QString("2"));
    QCOMPARE(cell(staged, 0, "DENDA"), QString("500"));
    QCOMPARE(cell(staged, 0, "DENDAPAID"), QString("1,000.00"));
    // The penalty total label must read exactly like the staged row's amount.
    QCOMPARE(h.find<QLabel>("lblTotalPenalty")->text(), cell(staged, 0, "DENDAPAID"));
    h.find<QPushButton>("btnPOST")->click();
    auto* history = h.find<QTableView>("dbgSEJARAH");
    QCOMPARE(history->model()->rowCount(), 1);
    // After POST the history grid shows the same amount in the same form.
    QCOMPARE(cell(history, 0, "DENDAPAID"), QString("1,000.00"));
}

// The desk as a librarian sees it on a 1280 x 800 screen: the return view
// inside the main window shows the history with its navigator and note, and
// the staged row's days late, rate and amount whole.
void TransactionTest::returnViewShowsHistoryAndPenaltiesAt1280x800() {
    testing_support::TempInstallation inst{true};
    testing_support::ScriptedDialogs dialogs;
    testing_support::RecordingOpener opener;
    core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
    // Only the transaction factory is set, since this test opens no other document.
    WindowFactories f;
    f.transaction = [](ui::AppContext& ctx) -> QWidget* { return new TfrmKARTU(ctx); };
    TfrmTOVIRAK main(dialogs, opener, clock, f, QString::fromStdString(inst.dir()));
    main.resize(1280, 800);
    main.show();
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    app::attemptLogin(main.data().table("tbUSER"), main.environment().user, "Librarian",
                      "librarian");
    main.commandReturn();
    auto* kartu = qobject_cast<TfrmKARTU*>(main.documentWidget(TfrmTOVIRAK::Document::Transaction));
    QVERIFY(kartu);
    auto* member = kartu->findChild<QLineEdit*>("edtKDFANGGOTA");
    QTRY_VERIFY(member->hasFocus());
    QTest::keyClicks(member, "ANI.RIVERSIDE");
    QTest::keyClick(member, Qt::Key_Return);
    kartu->findChild<QPushButton*>("btnRETURN")->click();
    auto* code = kartu->findChild<QLineEdit*>("edtKDBARANGr");
    QTest::keyClicks(code, kAniLoan);
    QTest::keyClick(code, Qt::Key_Return);
    // qWait lets the layout settle after the scan before sizes and positions are measured.
    QTest::qWait(50);

    // In view: inside the window's area, with room to show it.
    auto inView = [&](QWidget* w, int minWidth, int minHeight) {
        // A widget counts as in view only if it is shown, not fully covered, lies wholly inside
        // the transaction window and is at least the given size.
        if (!w || !w->isVisible() || w->visibleRegion().isEmpty()) return false;
        const QRect at(w->mapTo(kartu, QPoint(0, 0)), w->size());
        return kartu->rect().contains(at) && w->width() >= minWidth && w->height() >= minHeight;
    };
    auto* history = kartu->findChild<QTableView*>("dbgSEJARAH");
    const int rowHeight = history->verticalHeader()->defaultSectionSize();
    // The history grid must be at least 400 wide and tall enough for its header and two rows.
    QVERIFY2(inView(history, 400, history->horizontalHeader()->height() + 2 * rowHeight),
             "the history grid is not in view");
    QVERIFY(inView(kartu->findChild<QWidget*>("nvSEJARAH"), 1, 1));
    QLabel* note = nullptr;
    // The note is found by the start of its text; if several labels match, the last one found is
    // used.
    for (auto* l : kartu->findChildren<QLabel*>())
        if (l->text().startsWith("Becarefull to use this button")) note = l;
    QVERIFY(note);
    // The note must be at least as wide as its size hint, so its text is not cut.
    QVERIFY(inView(note, note->sizeHint().width(), 1));

    for (const char* name : {"dbgKARTUr", "dbgKARTUbReturn"}) {
        auto* grid = kartu->findChild<QTableView*>(name);
        QVERIFY(inView(grid, 400, grid->horizontalHeader()->height() + rowHeight));
        for (const char* field : {"DENDAHARI", "DENDA", "DENDAPAID"}) {
            const int c = columnOf(grid, field);
            QVERIFY2(grid->columnViewportPosition(c) + grid->columnWidth(c) <=
                         grid->viewport()->width(),
                     field);
            // Each penalty column must lie inside the viewport and be no narrower than its
            // header's hint or its content's hint.
            QVERIFY2(grid->columnWidth(c) >= grid->horizontalHeader()->sectionSizeHint(c), field);
            // sizeHintForColumn is protected in QTableView but public in QAbstractItemView, so the
            // cast makes the call legal; the virtual call still runs QTableView's version.
            QVERIFY2(grid->columnWidth(c) >= static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(c), field);
        }
    }
}

// Page Down puts the focus on "SAVE & PrintReceipt"; the button looks
// different while it has it.
void TransactionTest::focusedSaveButtonShowsItsFocus() {
    Harness h("B");
    h.choose("ANI.RIVERSIDE");
    h.find<QPushButton>("btnBORROW")->click();
    auto* save = h.find<QPushButton>("btnSAVE");
    // Grabs the button as an image before it has the focus, to compare with later.
    const QImage unfocused = save->grab().toImage();
    QTest::keyClick(h.box("edtKDBARANG"), Qt::Key_PageDown);
    QCOMPARE(h.focused(), save);
    const QImage focused = save->grab().toImage();
    // A pixel difference is the only proof that the focus shows.
    QVERIFY2(focused != unfocused, "the focused button looks as it does without the focus");
    h.box("edtKDBARANG")->setFocus();
    // Once the focus leaves, the button must look exactly as it did before it had it.
    QCOMPARE(save->grab().toImage(), unfocused);
}

// QTEST_MAIN supplies main() with a QApplication, which the widgets need. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TransactionTest)
#include "tst_transaction.moc"
