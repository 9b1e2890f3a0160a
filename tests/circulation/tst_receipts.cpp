// Slips at the lending desk: SAVE and POST hand what they wrote to the slip
// printer as the workstation's settings say, or show it in the report
// preview; a failing printer never undoes the loans; the settings window
// edits the slip settings.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/uSETTOV.h"
#include "circulation/receipts.h"
#include "circulation/returning.h"
#include "circulation/uKARTU.h"
#include "printing/uReportPreview.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "window_harness.h"

namespace {
// Loan code that the return test scans in for ELDEST.RIVERSIDE; posting it leaves that member with
// no loans.
const char* const kEldestLoan = "1202611020001";
// Zero-pads n to four digits after the fixed prefix, so freeCopy(2) gives "1202611020002" and
// freeCopy(13) gives "1202611020013".
QString freeCopy(int n) { return QString("120261102%1").arg(n, 4, 10, QChar('0')); }
}  // namespace

class ReceiptWindowTest : public QObject {
    Q_OBJECT

    struct Harness : circulation_test::WindowHarness<TfrmKARTU> {
        // The harness wraps the loan card window and shows it at 1200x800 as soon as it is built.
        Harness() { show(QSize(1200, 800)); }
        // Focuses, clears and types into the named box, then presses Return. The clear keeps text
        // from an earlier call from running into the new text.
        void type(const char* boxName, const QString& text) {
            auto* b = find<QLineEdit>(boxName);
            b->setFocus();
            b->clear();
            QTest::keyClicks(b, text);
            QTest::keyClick(b, Qt::Key_Return);
        }
        // Runs one whole loan at the desk: the member code, then BORROW, then one scan per copy
        // number, then SAVE. The SAVE step is where the slip is produced.
        void borrow(const char* member, std::initializer_list<int> copies) {
            type("edtKDFANGGOTA", member);
            find<QPushButton>("btnBORROW")->click();
            for (int n : copies) type("edtKDBARANG", freeCopy(n));
            find<QPushButton>("btnSAVE")->click();
        }
        // Counts the member's rows in tKARTU over a separate connection named "check" on the same
        // library file. The count does not depend on anything the window shows.
        long long loansOf(const QString& member) {
            store::Connection c("check");
            c.setFileName(inst.library());
            c.open();
            // count(*) comes back as one row with one column, read as a 64-bit integer.
            return std::get<std::int64_t>(store::select(c,
                "SELECT count(*) FROM tKARTU WHERE KDFANGGOTA = ?", {member.toStdString()})[0][0]);
        }
        // Writes the slip settings into the harness's data store before the next SAVE or POST
        // reads them.
        void settings(circulation::SlipSettings s) { circulation::writeSlipSettings(data, s); }
    };

private slots:
    void failingPrinterLeavesTheLoansSavedAndSaysSo();
    void rememberedPrinterThatIsGoneIsNamedInTheMessage();
    void firstSlipAsksForThePrinterAndRemembersIt();
    void returnSlipCarriesTheStagedPenalties();
    void noSlipsWhenTurnedOff();
    void previewShowsTheSlipAndItsPrintRemembersThePrinter();
    void settingsWindowEditsTheSlipSettings();
};

void ReceiptWindowTest::failingPrinterLeavesTheLoansSavedAndSaysSo() {
    Harness h;
    // Makes the scripted slip printer fail with this text, which must reappear word for word in
    // the error dialog.
    h.slips.failure = "the printer \"Desk printer\" is not available";
    h.borrow("ANI.RIVERSIDE", {2, 3});
    // Three loans after borrowing two copies, so the member already held one; the failed print
    // kept both new loans.
    QCOMPARE(h.loansOf("ANI.RIVERSIDE"), 3LL);
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.shown[0].kind, QString("error"));
    // The printer's reason and the note that the loans are saved are joined by a carriage return
    // into one message.
    QCOMPARE(h.dialogs.last(),
             QString("The slip could not be printed: the printer \"Desk printer\" is not "
                     "available\rThe loans are saved."));
    // After the failure the window still returns to the choice panel and shows the new loan count.
    QVERIFY(h.find("pnlChoice")->isVisible());
    QCOMPARE(h.find<QLineEdit>("edtJLHPINJAM")->text(), QString("3"));
    // The failing print is still recorded as one job, which carries the whole slip checked below.
    QCOMPARE(h.slips.jobs.size(), std::size_t(1));
    const auto& slip = h.slips.jobs[0].slip;
    QCOMPARE(slip.kind, printing::SlipKind::Loan);
    QCOMPARE(slip.lines.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(slip.lines[0].itemCode), freeCopy(2));
    QCOMPARE(slip.memberCode, std::string("ANI.RIVERSIDE"));
    QCOMPARE(slip.librarian, std::string("Librarian"));
    QCOMPARE(slip.libraryName, std::string("Library"));
    QCOMPARE(slip.printedAt, h.clock.now());
}

void ReceiptWindowTest::rememberedPrinterThatIsGoneIsNamedInTheMessage() {
    // The system printer, not the scripted one: no such printer on this machine.
    Harness h;
    // With no scripted printer, the slip goes to a real system printer, looked up by the
    // remembered name.
    h.ctx.slipPrinter = nullptr;
    h.settings({"Library", printing::SlipPaper::Roll80, "Gone printer", false, false});
    h.borrow("ANI.RIVERSIDE", {2});
    QCOMPARE(h.loansOf("ANI.RIVERSIDE"), 2LL);
    QCOMPARE(h.dialogs.last(),
             QString("The slip could not be printed: the printer \"Gone printer\" is not "
                     "available\rThe loans are saved."));
}

// A print dialog closed without a choice must leave the stored printer name empty and show no
// message.
void ReceiptWindowTest::firstSlipAsksForThePrinterAndRemembersIt() {
    Harness h;
    h.slips.dialogChoice = {};  // the print dialog closed: no slip, no message
    h.borrow("ANI.RIVERSIDE", {2});
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(circulation::readSlipSettings(h.data).printerName, std::string());

    h.slips.dialogChoice = "Receipt-80";
    h.borrow("ANI.RIVERSIDE", {3});
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(circulation::readSlipSettings(h.data).printerName, std::string("Receipt-80"));
    // Once "Receipt-80" is remembered, the third borrow prints straight to it without asking.
    h.borrow("ELDEST.RIVERSIDE", {4});
    // Three jobs from three borrows, so even the slip whose dialog was closed is recorded as a
    // job. An empty printerName on a job means the dialog was asked.
    QCOMPARE(h.slips.jobs.size(), std::size_t(3));
    QCOMPARE(h.slips.jobs[1].printerName, std::string());
    QCOMPARE(h.slips.jobs[2].printerName, std::string("Receipt-80"));
    QCOMPARE(h.slips.jobs[2].page.widthMm, 80.0);  // the roll by default: one page
    QCOMPARE(h.slips.jobs[2].pageCount, 1);
}

void ReceiptWindowTest::returnSlipCarriesTheStagedPenalties() {
    Harness h;
    h.settings({"Riverside Library", printing::SlipPaper::A6, "Desk printer", false, false});
    h.type("edtKDFANGGOTA", "ELDEST.RIVERSIDE");
    h.find<QPushButton>("btnRETURN")->click();
    // The return side scans into its own box, edtKDBARANGr, not the loan box.
    h.type("edtKDBARANGr", kEldestLoan);
    // Read before POST so the slip's total is compared with the penalties staged at the moment of
    // posting.
    const double staged = circulation::stagedPenaltyTotal(h.data);
    h.find<QPushButton>("btnPOST")->click();
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(h.loansOf("ELDEST.RIVERSIDE"), 0LL);
    QCOMPARE(h.slips.jobs.size(), std::size_t(1));
    const auto& job = h.slips.jobs[0];
    QCOMPARE(job.slip.kind, printing::SlipKind::Return);
    QCOMPARE(job.slip.lines.size(), std::size_t(1));
    QCOMPARE(job.slip.totalPenalty(), staged);
    QCOMPARE(job.slip.libraryName, std::string("Riverside Library"));
    // A6 paper gives a 148 mm page height.
    QCOMPARE(job.page.heightMm, 148.0);
}

void ReceiptWindowTest::noSlipsWhenTurnedOff() {
    Harness h;
    // The final true turns slips off: no job, no dialog, yet the loan is still saved.
    h.settings({"Library", printing::SlipPaper::Roll80, "", false, true});
    h.borrow("ANI.RIVERSIDE", {2});
    QVERIFY(h.slips.jobs.empty());
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(h.loansOf("ANI.RIVERSIDE"), 2LL);
}

void ReceiptWindowTest::previewShowsTheSlipAndItsPrintRemembersThePrinter() {
    Harness h;
    // The fourth field turns on preview, so SAVE opens the report preview instead of printing.
    h.settings({"Library", printing::SlipPaper::Roll80, "", true, false});
    // What the preview showed, and what its Print did (the first time the
    // print dialog is closed, the second time it gives a printer).
    struct Seen {
        QString title, page;
        // Each default is a value the checks reject, so the test fails if the poll never finds the
        // preview.
        std::size_t jobsWhenShown = 99;
        bool openAfterCancel = false, openAfterPrint = true;
        std::string rememberedAfterCancel = "?";
    } seen;
    // The preview is modal, so borrow() does not return while it is open. A 10 ms timer polls for
    // it instead.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* preview = qobject_cast<TfrmReportPreview*>(QApplication::activeModalWidget());
        if (!preview) return;
        // Stopped at once so the handler runs only once, even if the preview stays open.
        poll.stop();
        seen.title = preview->windowTitle();
        seen.page = preview->findChild<QLabel*>("lblPage")->text();
        seen.jobsWhenShown = h.slips.jobs.size();
        auto* print = preview->findChild<QPushButton*>("btnPrint");
        // The first Print click meets a closed print dialog; the preview must stay open and
        // nothing is remembered.
        h.slips.dialogChoice = {};
        print->click();
        seen.openAfterCancel = preview->isVisible();
        seen.rememberedAfterCancel = circulation::readSlipSettings(h.data).printerName;
        h.slips.dialogChoice = "Receipt-80";
        print->click();
        seen.openAfterPrint = preview->isVisible();
        // Closes the preview if Print left it open, so borrow() can return and the test cannot
        // hang.
        if (preview->isVisible()) preview->reject();
    });
    poll.start();
    h.borrow("ANI.RIVERSIDE", {3});

    QCOMPARE(seen.title, QString("Preview - Loan slip"));
    QCOMPARE(seen.page, QString("Page 1 of 1"));
    QCOMPARE(seen.jobsWhenShown, std::size_t(0));  // nothing printed before Print
    QVERIFY(seen.openAfterCancel);
    QCOMPARE(seen.rememberedAfterCancel, std::string());
    QVERIFY(!seen.openAfterPrint);
    // Two jobs come from the cancelled Print and the real one. The second has no printer name
    // because the dialog chose it.
    QCOMPARE(h.slips.jobs.size(), std::size_t(2));
    QCOMPARE(h.slips.jobs[1].printerName, std::string());  // the dialog asked
    QCOMPARE(h.slips.jobs[1].slip.lines.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(h.slips.jobs[1].slip.lines[0].itemCode), freeCopy(3));
    QCOMPARE(circulation::readSlipSettings(h.data).printerName, std::string("Receipt-80"));
    QVERIFY(h.dialogs.shown.empty());
    // One earlier loan plus the borrowed copy; the preview does not change what SAVE stored.
    QCOMPARE(h.loansOf("ANI.RIVERSIDE"), 2LL);
}

void ReceiptWindowTest::settingsWindowEditsTheSlipSettings() {
    circulation_test::WindowHarness<TfrmKARTU> h;
    // The settings window takes the harness context and two callbacks, given here as no-ops.
    TfrmSETTOV window(
        h.ctx, [] {}, [] {});
    window.show();
    auto* name = window.findChild<QLineEdit*>("edtLibraryName");
    auto* paper = window.findChild<QComboBox*>("cbSlipPaper");
    QCOMPARE(name->text(), QString("Library"));
    QCOMPARE(paper->currentIndex(), 0);
    // The surrounding spaces check that the name is trimmed when saved, and combo index 1 maps to
    // A6.
    name->setText("  Riverside Library ");
    paper->setCurrentIndex(1);
    window.findChild<QLineEdit*>("edtSlipPrinter")->setText("Front desk");
    window.findChild<QCheckBox*>("cbPreviewSlips")->setChecked(true);
    window.findChild<QPushButton*>("btnSaveSlips")->click();
    auto s = circulation::readSlipSettings(h.data);
    QCOMPARE(s.libraryName, std::string("Riverside Library"));
    QCOMPARE(s.paper, printing::SlipPaper::A6);
    QCOMPARE(s.printerName, std::string("Front desk"));
    QVERIFY(s.preview);
    QVERIFY(!s.off);

    // Saving with an empty name puts the default "Library" back in the box. Checking "no slips"
    // stores off as true.
    name->clear();
    window.findChild<QCheckBox*>("cbNoSlips")->setChecked(true);
    window.findChild<QPushButton*>("btnSaveSlips")->click();
    QCOMPARE(name->text(), QString("Library"));
    QVERIFY(circulation::readSlipSettings(h.data).off);
}

// Creates the Qt application and runs each private slot as a test case.
QTEST_MAIN(ReceiptWindowTest)
#include "tst_receipts.moc"
