/*
 * Defines the named states a tour window can be brought into. Each state works the window's own
 * controls through simulated typing and clicks, then waits for a visible result that proves the
 * state was reached: a name filled in, a count raised, rows in a grid or a document opened.
 * Controls are looked up by object name through findControl in the context's shown window and
 * frame, so a missing, hidden or wrongly typed control ends the shot with a ShotError. tourState
 * picks a state by name from the table that tourStates builds once, and several states reuse the
 * demo library's fixed members and copies.
 */
#include "manual/tour_states.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QAbstractItemView>
#include <QtTest>

#include "app/uTOVIRAK.h"
#include "manual/window_tour.h"

namespace manual {

namespace {

// Looks the control up by name and casts it to T; a control that is found and visible but of
// another widget class throws here, so callers get a usable pointer or an error, never null.
template <class T = QWidget>
T* control(StateContext& ctx, const char* name) {
    QWidget* w = findControl(ctx.shown, ctx.frame, name);
    auto* t = qobject_cast<T*>(w);
    if (!t) throw ShotError(QString("control ") + name + " is not of the expected kind");
    return t;
}

// Types `text` into the box as a scanner or the keyboard would, then `key`.
void typeInto(StateContext& ctx, const char* box, const QString& text, Qt::Key key = Qt::Key_Return) {
    auto* e = control<QLineEdit>(ctx, box);
    e->setFocus();
    // Selecting everything and deleting it first makes the new text replace what the box held
    // instead of being appended to it.
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
    // Qt::Key_unknown means no closing key, for boxes where Return would start something other
    // than what the state needs.
    if (key != Qt::Key_unknown) QTest::keyClick(e, key);
    // Pending events are handled so the program has reacted to the key before the caller checks
    // for the result.
    QCoreApplication::processEvents();
}

void press(StateContext& ctx, const char* button) {
    auto* b = control<QAbstractButton>(ctx, button);
    // A disabled button would ignore the click without a sign, so it is reported instead of
    // waiting in vain for an effect.
    if (!b->isEnabled()) throw ShotError(QString("button ") + button + " is disabled");
    b->click();
    QCoreApplication::processEvents();
}

// Waits (up to 10 s) until `reached` holds; otherwise the state was not reached.
void waitUntil(const std::function<bool()>& reached, const QString& what) {
    // The condition is checked before each 10 ms wait, 1000 times, so it has about 10 s to become
    // true; QTest::qWait keeps processing events meanwhile so the program can get there.
    for (int i = 0; i < 1000; ++i) {
        if (reached()) return;
        QTest::qWait(10);
    }
    throw ShotError("not reached: " + what);
}

QString textOf(StateContext& ctx, const char* name) {
    QWidget* w = findControl(ctx.shown, ctx.frame, name);
    // Only line edits and labels count as showing text; any other control kind throws, as does a
    // control that is missing or hidden.
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    throw ShotError(QString("control ") + name + " shows no text");
}

int rowsOf(StateContext& ctx, const char* grid) {
    auto* view = control<QAbstractItemView>(ctx, grid);
    // A view without a model counts as empty, so waits on rows keep polling instead of failing.
    return view->model() ? view->model()->rowCount() : 0;
}

// The demo library: a member with loans due on 8 December (three days late
// on the tour's day, 11 December), a member without loans, copies on the shelf.
const char* const kMemberWithLoans = "ELDEST.RIVERSIDE";
const char* const kLoanedCopy = "1202611020001";
const char* const kFreeMember = "ANI.HALIM";
const char* const kShelfCopies[] = {"1202611020002", "1202611020003"};

// Shows the page of a tab control whose page has this objectName.
void showPage(StateContext& ctx, const char* tabs, const char* page) {
    // A page behind another is hidden, so it is looked for among the tabs'
    // pages rather than among the shown controls.
    auto* t = control<QTabWidget>(ctx, tabs);
    int i = t->count();
    // Walks the pages from last to first; i ends on the matching index, or at -1 when none
    // matches. With pages a, b, c and page b, i is checked as 2, then 1, and stops there.
    while (i-- > 0 && t->widget(i)->objectName() != page) {
    }
    if (i < 0) throw ShotError(QString("page ") + page + " is not a page of " + tabs);
    t->setCurrentIndex(i);
    QCoreApplication::processEvents();
}

void chooseDeskMember(StateContext& ctx, const char* member) {
    typeInto(ctx, "edtKDFANGGOTA", member);
    // The member's name box filling in shows the code was accepted; a code the program rejects
    // leaves it empty and the wait fails after about 10 s.
    waitUntil([&] { return !textOf(ctx, "edtNMANGGOTA").isEmpty(); }, QString("member ") + member + " chosen");
}

}  // namespace

const std::vector<TourState>& tourStates() {
    static const std::vector<TourState> states = {
        {"member-chosen", {"desk-borrow", "desk-return", "members"}, {},
         [](StateContext& ctx) {
             // The members window chooses through its own search box, and success shows as the
             // member code box holding exactly that code.
             if (ctx.shown->objectName() == "frmMEMBER") {
                 typeInto(ctx, "edtKDFANGGOTAcari", "ANI.RIVERSIDE");
                 waitUntil([&] { return textOf(ctx, "edtKDFANGGOTA") == "ANI.RIVERSIDE"; }, "member ANI.RIVERSIDE");
                 return;
             }
             // On the desk, the member with loans is chosen when the transaction mode is "R" and
             // the member without loans otherwise.
             chooseDeskMember(ctx, ctx.main.environment().transactionMode == "R" ? kMemberWithLoans : kFreeMember);
         }},
        {"copies-staged", {"desk-borrow"}, {},
         [](StateContext& ctx) {
             // A member is chosen first only when none is shown yet, so this state can follow
             // member-chosen or stand alone.
             if (textOf(ctx, "edtNMANGGOTA").isEmpty()) chooseDeskMember(ctx, kFreeMember);
             QWidget* borrow = ctx.shown->findChild<QWidget*>("btnBORROW");
             // The borrow button is pressed only when it exists and is visible; otherwise the
             // codes go to the box as the window stands.
             if (borrow && borrow->isVisible()) press(ctx, "btnBORROW");
             // The count reads "N items": two more than before.
             const int before = textOf(ctx, "lblCountBorrow").section(' ', 0, 0).toInt();
             // Each code is typed with Return after it, as a scanner sends it.
             for (const char* code : kShelfCopies) typeInto(ctx, "edtKDBARANG", code);
             // Waiting for exactly two more also fails when a scan is rejected or counted twice.
             waitUntil([&] { return textOf(ctx, "lblCountBorrow").section(' ', 0, 0).toInt() == before + 2; },
                       "two copies staged");
         }},
        {"returns-staged", {"desk-return"}, {},
         [](StateContext& ctx) {
             if (textOf(ctx, "edtNMANGGOTA").isEmpty()) chooseDeskMember(ctx, kMemberWithLoans);
             QWidget* ret = ctx.shown->findChild<QWidget*>("btnRETURN");
             if (ret && ret->isVisible()) press(ctx, "btnRETURN");
             typeInto(ctx, "edtKDBARANGr", kLoanedCopy);
             // The label is compared with the bare text "1", so the state expects this loan to be
             // the only one staged.
             waitUntil([&] { return textOf(ctx, "lblCountReturn") == "1"; }, "the loan staged for return");
         }},
        {"search-done", {"book-search", "member-search", "digital-search"}, {},
         [](StateContext& ctx) {
             const QString key = ctx.shown->objectName();
             // The search text depends on the window shown: a family name for the member search, a
             // title word for the book search, and a single letter for the remaining window, the
             // digital search.
             const QString text = key == "frmSEARCHM" ? "SANTOSO" : key == "frmSEARCH" ? "tales" : "a";
             typeInto(ctx, "edtCariJudul", text, key == "frmSEARCHM" ? Qt::Key_unknown : Qt::Key_Return);
             // Enter in the member search looks for an exact code; a family name is searched by its button.
             if (key == "frmSEARCHM") press(ctx, "bbtCariFamily");
             // Only the book and member searches wait for rows; the digital search counts as done
             // once its text is entered.
             if (key == "frmSEARCH") waitUntil([&] { return rowsOf(ctx, "dbgBUKU") > 0; }, "books found");
             if (key == "frmSEARCHM") waitUntil([&] { return rowsOf(ctx, "dbgANGGOTA") > 0; }, "members found");
         }},
        {"copy-loaded", {"book-entry"}, {},
         [](StateContext& ctx) {
             auto* date = control<QLineEdit>(ctx, "edtKodeTanggal");
             auto* sequence = control<QLineEdit>(ctx, "edtKodeNomer");
             // Both parts of the copy code are set directly, without key events, and only Return
             // in the sequence box asks the program to load the copy; a title appearing proves it
             // was found.
             date->setText("20261102");
             sequence->setText("5");
             sequence->setFocus();
             QTest::keyClick(sequence, Qt::Key_Return);
             waitUntil([&] { return !textOf(ctx, "edtTITLE").isEmpty(); }, "copy 1202611020005 loaded");
         }},
        {"family-chosen", {"members"}, {},
         [](StateContext& ctx) {
             typeInto(ctx, "edtKDFKELUARGAcari", "RIVERSIDE");
             waitUntil([&] { return textOf(ctx, "edtKDFKELUARGA") == "RIVERSIDE"; }, "family RIVERSIDE chosen");
         }},
        {"report-previewed", {"report"}, "frmPreview",
         [](StateContext& ctx) { press(ctx, "btnTitleAuthorPublisher"); }},
        {"label-queue-filled", {"label-printing"}, {},
         [](StateContext& ctx) {
             // Each time other copies: the queue keeps what earlier shots added.
             static int round = 0;
             const int before = rowsOf(ctx, "dbgCetakLabel");
             for (int i = 0; i < 2; ++i) {
                 // The number after the fixed prefix is 10 + 2 × (2 × round + i): round 0 queues
                 // 10 and 12, round 1 queues 14 and 16.
                 typeInto(ctx, "edtKDBARANG", QString("12026110200%1").arg(10 + 2 * (2 * round + i)));
                 press(ctx, "btnYES");
             }
             ++round;
             // At least two more rows are required, not exactly two, since the queue keeps earlier
             // entries.
             waitUntil([&] { return rowsOf(ctx, "dbgCetakLabel") >= before + 2; }, "two copies queued for labels");
         }},
        {"card-queue-filled", {"card-printing"}, {},
         [](StateContext& ctx) {
             static int round = 0;
             const char* const members[] = {"BUDI.SANTOSO", "CITRA.SANTOSO", "BUDI.WIJAYA", "DODI.WIJAYA"};
             const int before = rowsOf(ctx, "dbgCetakAnggota");
             // round++ % 4 cycles through the four members, so the fifth call queues the first one
             // again.
             typeInto(ctx, "edtKDFANGGOTA", members[round++ % 4]);
             press(ctx, "btnYES");
             // Any growth of the grid counts as the member being queued.
             waitUntil([&] { return rowsOf(ctx, "dbgCetakAnggota") > before; }, "a member queued for a card");
         }},
        {"detail-shown", {"label-printing", "card-printing"}, {},
         [](StateContext& ctx) {
             const bool labels = ctx.shown->objectName() == "frmCetakLabel";
             // One code is entered, a copy on the label window and a member on the card window,
             // and btnYES is not pressed, so the detail is shown but nothing is queued.
             typeInto(ctx, labels ? "edtKDBARANG" : "edtKDFANGGOTA", labels ? "1202611020020" : "CITRA.WIJAYA");
             waitUntil([&] { return findControl(ctx.shown, ctx.frame, "btnYES")->isVisible(); }, "the detail shown");
         }},
        {"labels-printed", {"label-printing", "card-printing"}, {},
         [](StateContext& ctx) {
             // The queue is printed through the word-processor template; the
             // document the program then opens is kept with the picture.
             const int before = ctx.documents.size();
             press(ctx, "btnPRINT");
             // ctx.documents refers to the opener's live list, so its size grows while this wait
             // runs.
             waitUntil([&] { return ctx.documents.size() > before; }, "the printed document opened");
         }},
        {"statistics-shown", {"school-year"}, {},
         [](StateContext& ctx) {
             // The page shows the last twelve months as soon as it opens.
             showPage(ctx, "pgcSchoolYear", "pgStatistics");
             waitUntil([&] { return rowsOf(ctx, "tblStatistics") > 0; }, "the reading statistics shown");
         }},
        {"class-change-shown", {"school-year"}, {},
         [](StateContext& ctx) {
             // The class-change page sits on the same tab control as the statistics page, so
             // either state can be reached whichever page is current.
             showPage(ctx, "pgcSchoolYear", "pgClassChange");
             waitUntil([&] { return rowsOf(ctx, "tblMoves") > 0; }, "the classes listed");
         }},
        {"withdrawal-staged", {"withdrawal"}, {},
         [](StateContext& ctx) {
             // The withdrawal window has no count label; the grid of staged copies growing by any
             // number of rows is the proof.
             const int before = rowsOf(ctx, "dbgHIBAHt");
             typeInto(ctx, "edtKDBARANG", "1202611020030");
             waitUntil([&] { return rowsOf(ctx, "dbgHIBAHt") > before; }, "a copy staged for withdrawal");
         }},
    };
    // Built once, on the first call; callers keep references into it, which stay valid for the
    // rest of the run.
    return states;
}

const TourState& tourState(const QString& name) {
    // Linear search by name; the first state with that name wins.
    for (const TourState& s : tourStates())
        if (s.name == name) return s;
    throw ShotError("unknown state \"" + name + "\"");
}

}  // namespace manual
