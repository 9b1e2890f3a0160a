// Key, focus and visibility flows of the label, card and stock-opname
// windows over the demo library (five copies wait for labels, three members
// for cards).

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>
#include <filesystem>

#include "circulation/window_harness.h"
#include "printing/document_prints.h"
#include "printing/uCetakAnggota.h"
#include "printing/uCetakLabel.h"
#include "printing/uSO2WORD.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/table.h"
#include "ui/grid_columns.h"

namespace {

// Wraps the shared window harness for one window type. It points the system and database
// directories at the temporary installation before show(), so the window opens with those
// directories already in place.
template <class Window>
struct Harness : circulation_test::WindowHarness<Window> {
    Harness() {
        this->env.systemDirectory = this->inst.dir();
        this->env.databaseDirectory = this->inst.dir() + "/";
        this->show();
    }
    QLineEdit* code(const char* name) { return this->template find<QLineEdit>(name); }
    // Counts the rows in the model behind the named grid. The tests read queue sizes from this
    // rather than from the store.
    int queued(const char* grid) { return this->template find<QTableView>(grid)->model()->rowCount(); }
    // Acts like a scan: focus, clear, type, then Return. Clearing first stops earlier text in the
    // box from being prepended to the new code.
    void enter(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    QWidget* focused() { return QApplication::focusWidget(); }
};

// Every column at least as wide as its heading and as much of its rows as
// the cap allows, never wider than that.
template <class H>
void checkColumnsFit(H& h, const char* gridName) {
    // Each column's lower bound is the larger of its heading hint and its content hint capped at
    // ui::kColumnCap. Its upper bound is the larger of the heading hint and the cap. Suppose the
    // heading hint is 60, the content hint is 400 and the cap is 300: then both bounds are 300 and
    // the width must be exactly 300.
    auto* grid = h.template find<QTableView>(gridName);
    // With no rows, the content hint says nothing about the rows, so the check would prove little.
    QVERIFY(grid->model()->rowCount() > 0);
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        const QString field = grid->model()->headerData(c, Qt::Horizontal).toString();
        const int heading = grid->horizontalHeader()->sectionSizeHint(c);
        // sizeHintForColumn is protected in QTableView but public in QAbstractItemView, so the
        // cast to the base is what lets this call compile from outside the view.
        const int wanted = std::max(heading, std::min(static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(c), ui::kColumnCap));
        QVERIFY2(grid->columnWidth(c) >= wanted, qPrintable(QString(gridName) + " " + field));
        QVERIFY2(grid->columnWidth(c) <= std::max(heading, ui::kColumnCap), qPrintable(field));
    }
}

}  // namespace

class PrintingWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void labelQueueByCodeAndRefusedTwice();
    void labelPickListWhenTheCodeIsUnknown();
    void labelDeleteAllAndPrint();
    void cardCodeBoxInsertAllAndOrientation();
    void stockOpnameRunsAndRestoresTheIndex();
    void codeBoxIsReadyForAScanAfterEachAction();
    void queueGridColumnsFitWhatTheyHold();
};

// The demo queue starts at five. An accepted code makes six and writes its barcode image; the same
// code again is refused and the count stays.
void PrintingWindowsTest::labelQueueByCodeAndRefusedTwice() {
    Harness<TfrmCetakLabel> h;
    QCOMPARE(h.window->windowTitle(), QString("Book Label Printing"));
    QCOMPARE(h.queued("dbgCetakLabel"), 5);
    QVERIFY(!h.window->detailShown());
    QVERIFY(!h.window->pickListShown());
    QLineEdit* box = h.code("edtKDBARANG");
    QCOMPARE(h.focused(), box);

    // The live preview follows the box.
    QTest::keyClicks(box, "1202611020011");
    // Typing alone, without Return, already renders the barcode preview.
    QVERIFY(!h.template find<QLabel>("imgBarcode")->pixmap().isNull());

    h.enter(box, "1202611020011");
    QVERIFY(h.window->detailShown());
    QCOMPARE(h.focused(), h.template find<QPushButton>("btnYES"));
    QTest::keyClick(h.focused(), Qt::Key_Return);
    QVERIFY(!h.window->detailShown());
    QCOMPARE(h.queued("dbgCetakLabel"), 6);
    QVERIFY(box->isEnabled() && box->text().isEmpty());
    QCOMPARE(h.focused(), box);
    QVERIFY(std::filesystem::exists(h.inst.path("imgbcbook/1202611020011.bmp")));

    h.enter(box, "1202611020011");
    // Calling the slot directly checks the refusal path without depending on where focus went.
    h.window->yesClicked();
    QCOMPARE(h.dialogs.last(), QString(printing::kBookAlreadyQueued));
    QCOMPARE(h.queued("dbgCetakLabel"), 6);

    // NO queues nothing; Escape in the box closes the window.
    h.enter(box, "1202611020012");
    h.window->noClicked();
    QCOMPARE(h.queued("dbgCetakLabel"), 6);
    // Escape goes to the box itself, not to a button, and closes the whole window.
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!h.window->isVisible());
}

// An unknown code opens the book pick list with focus on it. Escape closes the list, while Down
// and Return take the second stored row into the detail.
void PrintingWindowsTest::labelPickListWhenTheCodeIsUnknown() {
    Harness<TfrmCetakLabel> h;
    QLineEdit* box = h.code("edtKDBARANG");
    h.enter(box, "no such code");
    QVERIFY(h.window->pickListShown());
    auto* pick = h.template find<QTableView>("dbgBUKU");
    QCOMPARE(h.focused(), pick);
    QCOMPARE(pick->model()->headerData(0, Qt::Horizontal).toString(), QString("JENIS"));
    QTest::keyClick(pick, Qt::Key_Escape);
    QVERIFY(!h.window->pickListShown());

    h.enter(box, "still none");
    QTest::keyClick(pick, Qt::Key_Down);
    QTest::keyClick(pick, Qt::Key_Return);
    QVERIFY(!h.window->pickListShown());
    QVERIFY(h.window->detailShown());
    // The box stays disabled while the detail is shown and is enabled again once YES has run.
    QVERIFY(!box->isEnabled());
    QCOMPARE(box->text(), QString("1202611020002"));  // the second copy in stored order
    QCOMPARE(h.focused(), h.template find<QPushButton>("btnYES"));
    h.window->yesClicked();
    QCOMPARE(h.dialogs.last(), QString(printing::kBookAlreadyQueued));  // demo queue holds it
    QVERIFY(box->isEnabled());
}

// The first DELETE ALL is answered no, so the queue keeps its five. The second call, with the one
// scripted answer used up, empties it.
void PrintingWindowsTest::labelDeleteAllAndPrint() {
    Harness<TfrmCetakLabel> h;
    h.window->printClicked();
    QCOMPARE(h.opener.documents, QStringList{QString::fromStdString(h.inst.path("doc/LabelBukuPlusBarcode.doc"))});
    QVERIFY(std::filesystem::exists(h.inst.path("doc/LabelBukuPlusBarcode.doc")));

    h.dialogs.confirmAnswers = {false};
    h.window->deleteAllClicked();
    QCOMPARE(h.dialogs.last(), QString(printing::kEmptyQueueQuestion));
    QCOMPARE(h.queued("dbgCetakLabel"), 5);
    h.window->deleteAllClicked();
    QCOMPARE(h.queued("dbgCetakLabel"), 0);

    // With an empty queue, print only shows an information dialog, and no second document is
    // opened.
    h.window->printClicked();
    QCOMPARE(h.dialogs.shown.back().kind, QString("information"));
    QCOMPARE(h.dialogs.last(), QString("There is no record in this table / record= 0"));
    QCOMPARE(h.opener.documents.size(), 1);
}

// The code box is limited to 20 characters and upper-cases what is typed. After YES the queue
// holds four; INSERT ALL then gives four refusals and reaches 54, so 50 other members were added.
void PrintingWindowsTest::cardCodeBoxInsertAllAndOrientation() {
    Harness<TfrmCetakAnggota> h;
    QCOMPARE(h.window->windowTitle(), QString("Member Card Printing"));
    QLineEdit* box = h.code("edtKDFANGGOTA");
    QCOMPARE(box->maxLength(), 20);
    QTest::keyClicks(box, "budi.santoso");
    QCOMPARE(box->text(), QString("BUDI.SANTOSO"));
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(h.window->detailShown());
    h.window->yesClicked();
    QCOMPARE(h.queued("dbgCetakAnggota"), 4);

    // Four are queued already: four refusals, every other member added.
    h.dialogs.clear();
    h.window->insertAllClicked();
    QCOMPARE(h.dialogs.texts(), QStringList(4, QString(printing::kMemberAlreadyQueued)));
    QCOMPARE(h.queued("dbgCetakAnggota"), 54);
    QCOMPARE(h.focused(), box);

    // Landscape is the default. Each orientation opens its own document, in the order printed.
    QVERIFY(h.window->landscape());
    h.window->printClicked();
    h.template find<QRadioButton>("rbPortrait")->click();
    QVERIFY(!h.window->landscape());
    h.window->printClicked();
    QCOMPARE(h.opener.documents,
             (QStringList{QString::fromStdString(h.inst.path("doc/membercardBolakBalikLandscape.doc")),
                          QString::fromStdString(h.inst.path("doc/membercardBolakBalikPortrait.doc"))}));
}

// This harness is built only for its files and seams; the stock-opname window is constructed
// directly from its context.
void PrintingWindowsTest::stockOpnameRunsAndRestoresTheIndex() {
    circulation_test::WindowHarness<QDialog> base;  // files and seams only
    base.env.systemDirectory = base.inst.dir();
    base.env.databaseDirectory = base.inst.dir() + "/";
    TfrmSO2WORD w(base.ctx, nullptr);
    w.show();
    QCOMPARE(w.windowTitle(), QString("frmSO2WORD"));
    auto* title = w.findChild<QLineEdit*>("edtTITLE");
    QVERIFY(!title->isEnabled());
    QVERIFY(!title->text().isEmpty());  // the current copy
    QVERIFY(!w.findChild<QTableView*>("dbgBUKU")->isEnabled());

    w.findChild<QPushButton*>("btnRUN")->click();
    QCOMPARE(base.opener.documents, QStringList{QString::fromStdString(base.inst.path("doc/stockopname.doc"))});
    auto* progress = w.findChild<QProgressBar*>("pbRows");
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->maximum(), 300);
    // The boxes end on the last copy in shelf order.
    auto last = store::select(base.data.dbTOVIRAK,
        "SELECT TITLE, CNKLS, CNRAK, CNBRS FROM tBUKU ORDER BY CNKLS COLLATE NOCASE DESC, "
        "CNRAK COLLATE NOCASE DESC, CNBRS COLLATE NOCASE DESC, rowid DESC LIMIT 1");
    QCOMPARE(title->text(), QString::fromStdString(std::get<std::string>(last[0][0])).trimmed());
    QCOMPARE(w.findChild<QLineEdit*>("edtCNRAK")->text(),
             QString::fromStdString(std::get<std::string>(last[0][2])).trimmed());
    // After the run, the table's index is back to iKodeBuku.
    QCOMPARE(base.data.table("tbBUKU").indexName(), std::string("iKodeBuku"));
    QVERIFY(!w.running());
}

// A code that was not found, a print, DELETE ALL: the box is then empty or
// its text selected, so the next scan replaces it.
void PrintingWindowsTest::codeBoxIsReadyForAScanAfterEachAction() {
    // After each of three actions (a failed lookup, a print and DELETE ALL), focus returns to the
    // box. After the print and DELETE ALL the box is also left empty.
    Harness<TfrmCetakLabel> h;
    QLineEdit* box = h.code("edtKDBARANG");
    h.enter(box, "120261102");  // a code cut short: not found, the pick list
    QVERIFY(h.window->pickListShown());
    QTest::keyClick(h.focused(), Qt::Key_Escape);
    QCOMPARE(h.focused(), box);
    QTest::keyClicks(box, "1202611020011");
    QCOMPARE(box->text(), QString("1202611020011"));

    // Text is set directly so that the print itself, not a scan, is what has to clear it.
    box->setText("1202611020011");
    h.window->printClicked();
    QCOMPARE(h.opener.documents.size(), 1);
    QCOMPARE(h.focused(), box);
    QVERIFY(box->text().isEmpty());

    box->setText("1202611020011");
    h.window->deleteAllClicked();
    QCOMPARE(h.queued("dbgCetakLabel"), 0);
    QCOMPARE(h.focused(), box);
    QVERIFY(box->text().isEmpty());
}

// The label and card queues hold long titles and names; their grids size
// each column like the search grids.
void PrintingWindowsTest::queueGridColumnsFitWhatTheyHold() {
    const QString longTitle = "An Illustrated History of the Lighthouses, Harbours and Ships of the "
                              "Northern Coast";
    {
        Harness<TfrmCetakLabel> h;
        // A second connection on the workstation file inserts a long-titled row. The window is
        // then rebuilt so its grid loads that row, and it is widened to 1280 by 800 so the columns
        // have room.
        store::Connection c("other");
        c.setFileName(h.inst.workstation());
        c.open();
        store::execute(c, "INSERT INTO tCetakLabel (KDBARANG, TITLE, AUT) VALUES (?, ?, ?)",
                  {std::string("1202611029998"), longTitle.toStdString(), std::string("Someone")});
        h.window = std::make_unique<TfrmCetakLabel>(h.ctx);
        h.window->resize(1280, 800);
        h.window->show();
        checkColumnsFit(h, "dbgCetakLabel");
        // An unknown code opens the book pick list, so that grid's columns are checked as well.
        h.enter(h.code("edtKDBARANG"), "no such code");
        checkColumnsFit(h, "dbgBUKU");
    }
    {
        Harness<TfrmCetakAnggota> h;
        // INSERT ALL fills the card queue with members whose names run long.
        h.template find<QPushButton>("btnInsertAll")->click();
        checkColumnsFit(h, "dbgCetakAnggota");
    }
}

QTEST_MAIN(PrintingWindowsTest)
#include "tst_printing_windows.moc"
