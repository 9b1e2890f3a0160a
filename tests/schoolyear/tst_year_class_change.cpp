// The class change page: the grid proposes each class's next class, the
// preview names the leavers with copies on loan, Apply asks once and writes
// what the preview showed, a refusal is told and changes nothing, Undo puts
// everything back once.

#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include "core/environment.h"
#include "schoolyear/uClassChangePage.h"
#include "store/connection.h"
#include "store/data_module.h"
#include "store/engine_access.h"
#include "store/table.h"
#include "support/fixture.h"
#include "support/scripted.h"

namespace {

// Builds a temporary installation and opens the same library twice in multi-user mode: once
// through the data module the page uses, and once through the connection "otherDesk", which the
// test uses to read results and to hold tables open as a second desk would.
struct Harness {
    testing_support::TempInstallation inst{true};
    testing_support::ScriptedDialogs dialogs;
    testing_support::RecordingOpener opener;
    core::FixedClock clock{core::DateTime::fromParts(2030, 6, 20, 9, 0, 0)};
    store::DataModule data;
    core::Environment env;
    std::unique_ptr<ui::AppContext> ctx;
    // Reading through this connection and not data.dbTOVIRAK means the checks see only what the
    // page has written to the file.
    store::Connection other{"otherDesk"};
    Harness() {
        env.libraryPath = inst.library();
        env.databaseDirectory = inst.dir() + "/";
        env.user.name = "Librarian";
        env.user.level = 2;
        data.dbTOVIRAK.setFileName(inst.library());
        // Multi-user must be set before open on both connections so that both can have the file
        // open at the same time; the second test depends on this when it holds tANGGOTA open from
        // here.
        data.dbTOVIRAK.setMultiUser(true);
        data.dbTOVIRAK.open();
        other.setFileName(inst.library());
        other.setMultiUser(true);
        other.open();
        // The context is built only after env is filled and the connection is open; the second
        // test changes env.user.level after the page exists and expects the page to act on the new
        // level.
        ctx = std::make_unique<ui::AppContext>(ui::AppContext{data, env, dialogs, opener, clock});
        // Put the demo's members into two classes: the holder of copy
        // 1202611020012 (ANI) leaves with the rest of 9A.
        store::execute(other, R"(UPDATE "tANGGOTA" SET "KELAS" = '8A')");
        // After these two updates there are exactly two classes: 8A with all but two members, and
        // 9A with the two named members.
        store::execute(other, R"(UPDATE "tANGGOTA" SET "KELAS" = '9A' WHERE "KDFANGGOTA" IN ('ANI.RIVERSIDE', 'ELDEST.RIVERSIDE'))");
    }
    // Makes a snapshot such as "ANI.RIVERSIDE=9A;ELDEST.RIVERSIDE=9A;..." sorted by member code,
    // so two calls compare equal only if no member's class changed; std::get throws if a column
    // does not come back as a string.
    std::string classes() {
        std::string out;
        for (const auto& r : store::select(other, R"(SELECT "KDFANGGOTA", "KELAS" FROM "tANGGOTA" ORDER BY "KDFANGGOTA")"))
            out += std::get<std::string>(r[0]) + "=" + std::get<std::string>(r[1]) + ";";
        return out;
    }
    // The table name is pasted into the SQL text, so only literal table names are passed; the
    // first cell of the single result row is read as a 64-bit integer.
    long long count(const char* table) {
        return std::get<std::int64_t>(store::select(other, std::string("SELECT count(*) FROM \"") + table + "\"")[0][0]);
    }
};

}  // namespace

class TestYearClassChange : public QObject {
    Q_OBJECT
private slots:
    void previewApplyAndUndo();
    void refusedToAssistantsAndWhileAnotherDeskHoldsTheMembers();
};

void TestYearClassChange::previewApplyAndUndo() {
    Harness h;
    const std::string before = h.classes();
    const long long all = h.count("tANGGOTA");
    schoolyear::ClassChangePage page(*h.ctx);
    auto* grid = page.findChild<QTableWidget*>("tblMoves");
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->item(0, 0)->text(), QString("8A"));
    // Column 1 is the member count, so with N demo members 8A shows N - 2.
    QCOMPARE(grid->item(0, 1)->text(), QString::number(all - 2));
    QCOMPARE(grid->item(0, 2)->text(), QString("9A"));  // proposed
    // 9A gets no new class and is marked as leaving; the call must report success for the test to
    // go on.
    QVERIFY(page.setMove("9A", "", true));
    // Nothing has been applied yet, so there is nothing to undo.
    QVERIFY(!page.findChild<QPushButton*>("btnUndo")->isEnabled());

    page.findChild<QPushButton*>("btnPreview")->click();
    auto* tree = page.findChild<QTreeWidget*>("tvPreview");
    // One top-level item per class, in the same order as the grid, so index 1 is 9A.
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(1)->text(0), QString("9A"));
    QCOMPARE(tree->topLevelItem(1)->text(1), QString("leaves"));
    QCOMPARE(tree->topLevelItem(1)->text(2), QString("2"));
    // Both leavers hold a copy; each is named with the copy and its fine.
    QCOMPARE(tree->topLevelItem(1)->childCount(), 2);
    QVERIFY(tree->topLevelItem(1)->child(0)->text(0).startsWith("ANI.RIVERSIDE"));
    QVERIFY(tree->topLevelItem(1)->child(0)->child(0)->text(0).startsWith("1202611020012"));
    // Column 5 of a loan row holds its fine, which must not be zero on the fixed day.
    QVERIFY(tree->topLevelItem(1)->child(0)->child(0)->text(5) != "0.00");

    // Only the first confirmation is scripted to be refused; the second click below is expected to
    // go ahead.
    h.dialogs.confirmAnswers = {false};
    page.findChild<QPushButton*>("btnApply")->click();
    QCOMPARE(h.classes(), before);  // cancelled: nothing written

    page.findChild<QPushButton*>("btnApply")->click();
    QCOMPARE(h.dialogs.shown.back().kind, QString("information"));
    QCOMPARE(h.dialogs.shown.back().text,
             QString("%1 members moved to their new class, 2 marked as leavers.").arg(all - 2));
    QCOMPARE(h.count("tALUMNI"), 2LL);
    QVERIFY(h.classes() != before);
    QVERIFY(page.findChild<QPushButton*>("btnUndo")->isEnabled());
    // The grid is reloaded after applying: 8A moved to 9A and the old 9A left, so 9A is the only
    // class.
    QCOMPARE(grid->rowCount(), 1);  // the leavers are in no class now
    QCOMPARE(grid->item(0, 0)->text(), QString("9A"));

    page.findChild<QPushButton*>("btnUndo")->click();
    QCOMPARE(h.dialogs.shown.back().kind, QString("information"));
    QCOMPARE(h.classes(), before);
    QCOMPARE(h.count("tALUMNI"), 0LL);
    // Undo works once: after one undo the button is disabled again.
    QVERIFY(!page.findChild<QPushButton*>("btnUndo")->isEnabled());
}

void TestYearClassChange::refusedToAssistantsAndWhileAnotherDeskHoldsTheMembers() {
    Harness h;
    const std::string before = h.classes();
    schoolyear::ClassChangePage page(*h.ctx);
    // An assistant may not move members.
    h.env.user.level = 3;
    page.findChild<QPushButton*>("btnApply")->click();
    // Undo is called directly because its button cannot be clicked; the apply and the undo each
    // leave one dialog, and only the last is checked.
    page.undo();  // its button is disabled while there is nothing to undo
    QCOMPARE(h.dialogs.shown.size(), std::size_t(2));
    QCOMPARE(h.dialogs.shown.back().text, QString("Sorry, only for admin/librarian."));
    QCOMPARE(h.classes(), before);
    // The level goes back to 2 so that the next refusal can come only from the table held open
    // below.
    h.env.user.level = 2;

    // Opening tANGGOTA on the other connection stands for another desk using the member table; it
    // stays open until the end of the function.
    store::Table members(h.other, "tANGGOTA");
    members.open();
    page.findChild<QPushButton*>("btnApply")->click();
    QCOMPARE(h.dialogs.shown.back().kind, QString("error"));
    // The message only has to start with the shared constant; more text may follow.
    QVERIFY(h.dialogs.shown.back().text.startsWith(schoolyear::kMemberTableInUseMessage));
    QCOMPARE(h.classes(), before);
    // An empty tNAIKKELAS shows that no part of the change was logged.
    QCOMPARE(h.count("tNAIKKELAS"), 0LL);
}

QTEST_MAIN(TestYearClassChange)
#include "tst_year_class_change.moc"
