// Paths through the printing windows as the program wires them: the REPORT
// command opening the real report window, its buttons reaching the real
// Tools, stock-opname and spreadsheet windows, and the member-card window's
// pick list for a code no member has.

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "app/program_windows.h"
#include "app/uTOVIRAK.h"
#include "circulation/window_harness.h"
#include "printing/uCadangan.h"
#include "printing/uCetakAnggota.h"
#include "printing/uLapTitle.h"
#include "printing/uSO2WORD.h"
#include "search/uTool.h"
#include "store/data_module.h"
#include "store/engine_access.h"
#include "support/fixture.h"
#include "support/scripted.h"

namespace {

// Runs `step` on the modal window of type W once it is up, from inside its
// event loop, and records what it found.
template <class W>
void whenModal(QStringList& seen, std::function<void(W&)> step) {
    QTimer::singleShot(0, [&seen, step] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w) {
            QWidget* other = QApplication::activeModalWidget();
            seen << "not shown (" + (other ? other->objectName() : QString("no modal window")) +
                        ")";
            if (other) other->close();
            return;
        }
        seen << w->objectName() + " over " +
                    (w->parentWidget() ? w->parentWidget()->objectName() : QString("nothing"));
        step(*w);
    });
}

}  // namespace

class ReportPathsTest : public QObject {
    Q_OBJECT
private slots:
    void reportCommandReachesTheRealWindows();
    void cardPickListForAnUnknownCode();
};

void ReportPathsTest::reportCommandReachesTheRealWindows() {
    testing_support::TempInstallation inst(true);
    testing_support::ScriptedDialogs dialogs;
    testing_support::RecordingOpener opener;
    core::FixedClock clock(core::DateTime::fromParts(2026, 12, 11, 9, 0, 0));
    TfrmTOVIRAK main(dialogs, opener, clock, app::programWindows(),
                     QString::fromStdString(inst.dir()));
    main.endProgram = [] {};
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));

    QStringList seen;
    QString reportTitle;
    whenModal<TfrmLapTitle>(seen, [&](TfrmLapTitle& report) {
        reportTitle = report.windowTitle();
        // "Member Card" and "Barcode/Book Label": the Tools window of the TOOL command.
        for (const char* name : {"btnMemberCard", "btnBookLabel"}) {
            whenModal<TfrmTool>(seen, [&](TfrmTool& tools) {
                seen << tools.windowTitle();
                tools.reject();
            });
            report.findChild<QPushButton*>(name)->click();
        }
        // "Stock Opname to MsWord": the stock-opname window, which writes its document.
        whenModal<TfrmSO2WORD>(seen, [&](TfrmSO2WORD& stock) {
            stock.findChild<QPushButton*>("btnRUN")->click();
            seen << QString::number(opener.documents.size()) + " document";
            stock.close();
        });
        report.findChild<QPushButton*>("btnStockOpnameWord")->click();
        // "Report to MsExcell": the spreadsheet window, which sends and saves.
        whenModal<TfrmCADANGAN>(seen, [&](TfrmCADANGAN& sheet) {
            sheet.findChild<QPushButton*>("btnSend")->click();
            sheet.findChild<QPushButton*>("btnSave")->click();
            seen << dialogs.last();
            sheet.reject();
        });
        report.findChild<QPushButton*>("btnExcel")->click();
        report.reject();
    });
    auto* button = main.findChild<QPushButton*>("btnReport");
    QVERIFY(button->isEnabled());
    button->click();

    QCOMPARE(reportTitle, QString("Report Builder"));
    QCOMPARE(seen, QStringList({"frmLapTitle over " + main.objectName(), "frmTool over frmLapTitle",
                                "Tools", "frmTool over frmLapTitle", "Tools",
                                "frmSO2WORD over frmLapTitle", "1 document",
                                "frmCADANGAN over frmLapTitle", "StringGrid saved!"}));
    QCOMPARE(opener.documents,
             QStringList{QString::fromStdString(inst.path("doc/stockopname.doc"))});
    QVERIFY(std::filesystem::exists(inst.path("CADANGAN.xlsx")));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// A code no member has: the pick list over every member, in stored order;
// Escape closes it, Enter on a row takes that member into the detail.
void ReportPathsTest::cardPickListForAnUnknownCode() {
    circulation_test::WindowHarness<TfrmCetakAnggota> h;
    h.env.systemDirectory = h.inst.dir();
    h.env.databaseDirectory = h.inst.dir() + "/";
    h.show();
    auto* box = h.find<QLineEdit>("edtKDFANGGOTA");
    auto* queue = h.find<QTableView>("dbgCetakAnggota");
    const int queued = queue->model()->rowCount();
    const auto enter = [&](const QString& text) {
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    };

    enter("nobody.here");
    QVERIFY(h.window->pickListShown());
    QVERIFY(!h.window->detailShown());
    auto* pick = h.find<QTableView>("dbgANGGOTA");
    QCOMPARE(QApplication::focusWidget(), pick);
    QStringList headings;
    for (int c = 0; c < 4; ++c) headings << pick->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headings, QStringList({"KDFANGGOTA", "KDFKELUARGA", "NMANGGOTA", "ALAMAT"}));
    const auto members = store::select(h.data.dbTOVIRAK,
        "SELECT KDFANGGOTA, NMANGGOTA, KDFKELUARGA FROM tANGGOTA ORDER BY rowid");
    QCOMPARE(pick->model()->rowCount(), static_cast<int>(members.size()));
    QTest::keyClick(pick, Qt::Key_Escape);
    QVERIFY(!h.window->pickListShown());
    QCOMPARE(box->text(), QString("NOBODY.HERE"));

    enter("still nobody");
    QVERIFY(h.window->pickListShown());
    QTest::keyClick(pick, Qt::Key_Down);
    QTest::keyClick(pick, Qt::Key_Return);
    QVERIFY(!h.window->pickListShown());
    QVERIFY(h.window->detailShown());
    const auto text = [&](std::size_t column) {
        return QString::fromStdString(std::get<std::string>(members[1][column])).trimmed();
    };
    QCOMPARE(box->text(), text(0));
    QVERIFY(!box->isEnabled());
    QStringList detail;
    for (QLineEdit* e : h.find<QGroupBox>("pnlDetail")->findChildren<QLineEdit*>())
        detail << e->text();
    QCOMPARE(detail, QStringList({text(0), text(1), text(2)}));
    QCOMPARE(QApplication::focusWidget(), h.find<QPushButton>("btnYES"));

    // YES queues the member picked (or says it is queued already).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!h.window->detailShown());
    QVERIFY(box->isEnabled() && box->text().isEmpty());
    QCOMPARE(queue->model()->rowCount(), h.dialogs.shown.empty() ? queued + 1 : queued);
    QCOMPARE(QApplication::focusWidget(), box);
}

QTEST_MAIN(ReportPathsTest)
#include "tst_report_paths.moc"
