// The "School year" window: who may open it, its pages, and the overdue
// notices page over the demo library (list, class filter, notices to PDF
// and the counts that follow, the reports it hands to the preview).

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "app/access.h"
#include "circulation/uKARTU.h"
#include "circulation/window_harness.h"
#include "schoolyear/school_year_window.h"
#include "search/search_harness.h"
#include "search/uTool.h"

namespace {

// Closes the modal window that opens next and says whether it was the
// School year window.
struct ModalWatch {
    // Set by the timer callback once a modal window appears; stays false when none does.
    bool sawSchoolYear = false;
    // Polls every 50 ms until a modal window exists, records whether it is TfrmSchoolYear, and
    // closes it, so the blocking click() returns. It re-arms without limit, so it is only armed
    // when a window is expected.
    void arm() {
        QTimer::singleShot(50, [this] {
            if (auto* w = QApplication::activeModalWidget()) {
                sawSchoolYear = qobject_cast<TfrmSchoolYear*>(w) != nullptr;
                w->close();
            } else {
                arm();
            }
        });
    }
};

// Returns an empty string for a cell that has no item, so comparisons on empty cells do not
// dereference a null.
QString cell(QTableWidget* g, int row, int column) {
    auto* item = g->item(row, column);
    return item ? item->text() : QString();
}

}  // namespace

class SchoolYearTest : public QObject {
    Q_OBJECT

private slots:
    void gate_data();
    void gate();
    void pagesAndAddingOne();
    void overdueNoticesPage();
    void weedingPage();
    void returnViewShowsTheNoticesAfterPrintingTwice();
};

// A level of -1 leaves the harness's own user unchanged. A login level of -1 makes the login hook
// change nothing. The message column is the only dialog text expected, and an empty message means
// no dialog at all.
void SchoolYearTest::gate_data() {
    QTest::addColumn<int>("level");       // -1: GUEST
    QTest::addColumn<int>("loginLevel");  // -1: nobody logs in
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message");
    QTest::newRow("admin") << 1 << -1 << true << "";
    QTest::newRow("librarian") << 2 << -1 << true << "";
    QTest::newRow("assistant") << 3 << -1 << false << app::kOnlyAdminLibrarian;
    QTest::newRow("guest, nobody logs in") << -1 << -1 << false << "";
    QTest::newRow("guest, librarian logs in") << -1 << 2 << true << "";
}

// The button is enabled for every user; the gate acts on click. An assistant gets the
// admin/librarian message. A guest is offered the login hook, and the window opens only if that
// hook raises the level to 2.
void SchoolYearTest::gate() {
    QFETCH(int, level);
    QFETCH(int, loginLevel);
    QFETCH(bool, opens);
    QFETCH(QString, message);
    testing_support::SearchHarness h(false);
    if (level >= 0) {
        h.env.user.name = "USER";
        h.env.user.level = level;
    }
    // Runs only if the window asks for a login; with loginLevel 2 the user becomes a librarian
    // before the check is repeated.
    h.ctx->login = [&](QWidget*) {
        if (loginLevel >= 0) {
            h.env.user.name = "SITI";
            h.env.user.level = loginLevel;
        }
    };
    ToolWindows windows;
    windows.schoolYear = [&](QWidget* owner) { openSchoolYear(*h.ctx, owner); };
    TfrmTool tools(*h.ctx, windows);
    auto* b = tools.findChild<QPushButton*>("bbtSchoolYear");
    QVERIFY(b && b->isEnabled());
    QCOMPARE(b->text(), QString("School year"));
    ModalWatch watch;
    if (opens) watch.arm();
    b->click();
    QCOMPARE(watch.sawSchoolYear, opens);
    QCOMPARE(h.dialogs.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
}

void SchoolYearTest::pagesAndAddingOne() {
    testing_support::SearchHarness h(false);
    TfrmSchoolYear w(*h.ctx);
    QCOMPARE(w.objectName(), QString("frmSchoolYear"));
    // Four pages in a fixed order. addPage appends and returns the new tab's index, 4 here.
    auto* pages = w.pages();
    QCOMPARE(pages->count(), 4);
    QCOMPARE(pages->tabText(0), QString("Overdue notices"));
    QCOMPARE(pages->tabText(1), QString("Weeding"));
    QCOMPARE(pages->tabText(2), QString("Reading statistics"));
    QCOMPARE(pages->tabText(3), QString("Class change"));
    QCOMPARE(w.addPage(new QLabel("another"), "Another"), 4);
    QCOMPARE(pages->tabText(4), QString("Another"));
}

void SchoolYearTest::overdueNoticesPage() {
    // The demo's ten open loans are due on 2026-12-08 at 10:30.
    testing_support::SearchHarness h(true);
    h.clock.set(core::DateTime::fromParts(2026, 12, 20, 9, 0, 0));
    h.env.user.name = "SITI";
    h.env.user.level = 2;
    std::vector<std::string> previewed;
    OverdueNoticesPage page(*h.ctx, [&](QWidget*, printing::BandedReport& r) {
        previewed.push_back(r.title() + " / " + std::to_string(r.rowCount()));
    });
    auto* grid = page.findChild<QTableWidget*>("dbgOverdue");
    auto* classes = page.findChild<QComboBox*>("cbClass");
    QCOMPARE(page.findChild<QDateEdit*>("edtDay")->date(), QDate(2026, 12, 20));

    page.findChild<QPushButton*>("btnShow")->click();
    QCOMPARE(grid->rowCount(), 10);
    QCOMPARE(cell(grid, 0, 6), QString("12"));
    QCOMPARE(cell(grid, 0, 7), QString("6,000.00"));
    // No notice printed yet for this loan.
    QCOMPARE(cell(grid, 0, 8), QString("0"));
    QVERIFY(classes->count() > 2);
    QCOMPARE(classes->itemText(0), QString("All classes"));

    // One class: the grid, the notices and the reports hold it alone.
    classes->setCurrentIndex(1);
    const QString chosen = classes->currentText();
    const int inClass = grid->rowCount();
    QVERIFY(inClass > 0 && inClass < 10);
    for (int r = 0; r < inClass; ++r) QCOMPARE(cell(grid, r, 0), chosen);

    const QString pdf = QString::fromStdString(h.inst.path("notices.pdf"));
    QVERIFY(page.noticesToPdf(pdf));
    QVERIFY(std::filesystem::file_size(pdf.toStdString()) > 0);
    QCOMPARE(h.dialogs.last(), QString("%1 notices written to %2").arg(inClass).arg(pdf));
    QCOMPARE(classes->currentText(), chosen);
    QCOMPARE(cell(grid, 0, 8), QString("1 (last 2026-12-20)"));

    page.findChild<QPushButton*>("btnClassSummary")->click();
    page.findChild<QPushButton*>("btnList")->click();
    QCOMPARE(previewed.size(), std::size_t(2));
    // The list report holds only the chosen class's rows, inClass of them.
    QCOMPARE(previewed[1], "OVERDUE BOOKS on 2026-12-20 / " + std::to_string(inClass));

    classes->setCurrentIndex(0);
    QCOMPARE(grid->rowCount(), 10);
    int noticed = 0;
    for (int r = 0; r < 10; ++r) noticed += cell(grid, r, 8).startsWith("1 ") ? 1 : 0;
    QCOMPARE(noticed, inClass);
}

// 300 − 10 on loan − 8 lent on 2026-11-20 = 282 never-lent copies. Setting the date to 2026-11-21
// adds the 8 copies last lent before it, giving 290. With the date box off, the date edit is
// disabled and the list returns to 282.
void SchoolYearTest::weedingPage() {
    // The demo: 300 copies, 10 on loan since 2026-12-01, 8 more lent on
    // 2026-11-20 and back since.
    testing_support::SearchHarness h(true);
    std::vector<std::string> previewed;
    WeedingPage page(*h.ctx, [&](QWidget*, printing::BandedReport& r) {
        previewed.push_back(r.title() + " / " + std::to_string(r.rowCount()));
    });
    auto* grid = page.findChild<QTableWidget*>("dbgWeeding");
    auto* since = page.findChild<QDateEdit*>("edtSince");
    page.findChild<QPushButton*>("btnShowWeeding")->click();
    QCOMPARE(grid->rowCount(), 282);
    QCOMPARE(cell(grid, 0, 8), QString("never"));

    since->setDate(QDate(2026, 11, 21));
    page.findChild<QPushButton*>("btnPreviewWeeding")->click();
    QCOMPARE(grid->rowCount(), 290);
    QCOMPARE(previewed, std::vector<std::string>{"WEEDING LIST: copies not lent since 2026-11-21 / 290"});
    // Shelf order: call numbers never go back.
    for (int r = 1; r < grid->rowCount(); ++r)
        QVERIFY2(cell(grid, r - 1, 0).toUpper() <= cell(grid, r, 0).toUpper(), qPrintable(cell(grid, r, 0)));

    page.findChild<QCheckBox*>("cbSince")->setChecked(false);
    QVERIFY(!since->isEnabled());
    page.findChild<QPushButton*>("btnShowWeeding")->click();
    QCOMPARE(grid->rowCount(), 282);
}

// Notices printed twice for ANI's loan (due 2026-12-08 10:30), then the
// desk takes returns from ANI: the line under the open loans says so.
void SchoolYearTest::returnViewShowsTheNoticesAfterPrintingTwice() {
    circulation_test::WindowHarness<TfrmKARTU> h;
    h.env.transactionMode = "R";
    // The preview callback does nothing; only the notice counts matter here.
    OverdueNoticesPage page(h.ctx, [](QWidget*, printing::BandedReport&) {});
    // Printing on the 14th and the 21st gives the loan 2 notices, the last dated 2026-12-21.
    for (int day : {14, 21}) {
        h.clock.set(core::DateTime::fromParts(2026, 12, day, 8, 0, 0));
        page.findChild<QDateEdit*>("edtDay")->setDate(QDate(2026, 12, day));
        page.showList();
        QVERIFY(page.noticesToPdf(
            QString::fromStdString(h.inst.path("notices" + std::to_string(day) + ".pdf"))));
    }
    h.show(QSize(1200, 800));
    auto* member = h.find<QLineEdit>("edtKDFANGGOTA");
    member->setFocus();
    QTest::keyClicks(member, "ANI.RIVERSIDE");
    QTest::keyClick(member, Qt::Key_Return);
    // Return on the RETURN button opens the return panel for the member typed above, and the
    // notice line under it shows the count and date.
    QTest::keyClick(h.find("btnRETURN"), Qt::Key_Return);
    QVERIFY(h.find("pnlReturn")->isVisible());
    auto* notices = h.find<QLabel>("lblNotices");
    QVERIFY(notices && notices->isVisible());
    QCOMPARE(notices->text(), QString("Overdue notices: 1202611020012: 2, last 2026-12-21"));
}

QTEST_MAIN(SchoolYearTest)
#include "tst_school_year.moc"
