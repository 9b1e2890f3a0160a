// The import window as the librarian drives it: who may open it from the
// Tools window, choosing a file, what the preview shows, changing the
// mapping, keeping it by name, and importing.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/access.h"
#include "app/startup.h"
#include "core/clock.h"
#include "core/environment.h"
#include "moving/import.h"
#include "moving/uImport.h"
#include "search/uTool.h"
#include "store/data_module.h"
#include "store/table.h"
#include "support/fixture.h"
#include "support/scripted.h"

namespace {

// Everything a window needs, started up in a temporary installation as a librarian at level 2,
// with scripted dialogs and a fixed clock. Members are built in declaration order, so ctx, which
// refers to the others, must stay last.
struct Harness {
    testing_support::TempInstallation inst{false};
    core::Environment env;
    store::DataModule data;
    testing_support::ScriptedDialogs dialogs;
    testing_support::RecordingOpener opener;
    // A fixed time keeps anything the import derives from the clock the same on each run.
    core::FixedClock clock{core::DateTime::fromParts(2026, 12, 13, 9, 0, 0)};
    ui::AppContext ctx{data, env, dialogs, opener, clock};

    Harness() {
        app::startUp(env, data, inst.dir());
        env.user.name = "Librarian";
        env.user.level = 2;
    }
    // Writes the bytes into the installation directory and returns the full path.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream(inst.path(name), std::ios::binary) << bytes;
        return inst.path(name);
    }
    QString cell(QTableWidget* grid, int row, int column) {
        auto* item = grid->item(row, column);
        return item ? item->text() : QString("<none>");
    }
};

}  // namespace

class ImportWindowTest : public QObject {
    Q_OBJECT

private slots:
    void toolsButtonsGate_data();
    void toolsButtonsGate();
    void previewMappingAndImport();
    void unreadableFileIsShownAndNothingOffered();
};

void ImportWindowTest::toolsButtonsGate_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("level");  // -1: GUEST, nobody logs in
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("message");
    QTest::newRow("librarian, copies") << "bbtImportCopies" << 2 << "Import copies"
                                       << "";
    QTest::newRow("admin, members") << "bbtImportMembers" << 1 << "Import members"
                                    << "";
    // Level 3 is refused with the admin-or-librarian message, and no window opens.
    QTest::newRow("assistant, copies") << "bbtImportCopies" << 3 << "" << app::kOnlyAdminLibrarian;
    QTest::newRow("assistant, members")
        << "bbtImportMembers" << 3 << "" << app::kOnlyAdminLibrarian;
    // A guest gets neither a window nor a message; the login callback is called instead.
    QTest::newRow("guest") << "bbtImportCopies" << -1 << ""
                           << "";
}

void ImportWindowTest::toolsButtonsGate() {
    QFETCH(QString, button);
    QFETCH(int, level);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    Harness h;
    if (level < 0)
        h.env.user.becomeGuest();
    else
        h.env.user.level = level;
    int logins = 0;
    h.ctx.login = [&](QWidget*) { ++logins; };
    TfrmTool tools(h.ctx, ToolWindows{});
    QString seen;
    // The modal loop that the click opens runs this timer, which records the dialog's title and
    // rejects it so that click returns.
    QTimer::singleShot(0, [&] {
        if (auto* modal = QApplication::activeModalWidget(); modal && modal != &tools) {
            seen = modal->windowTitle();
            static_cast<QDialog*>(modal)->reject();
        }
    });
    auto* b = tools.findChild<QPushButton*>(button);
    QVERIFY(b);
    // The button is enabled whatever the level, so the refusal happens on click.
    QVERIFY(b->isEnabled());
    b->click();
    QCOMPARE(seen, opened);
    QCOMPARE(logins, level < 0 ? 1 : 0);
    QCOMPARE(h.dialogs.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
}

void ImportWindowTest::previewMappingAndImport() {
    Harness h;
    // Windows-1252, semicolons, a header the fields are found in by label.
    const std::string path = h.writeFile("old.csv",
                                         "Title;Writer;ISBN\r\n"
                                         "Caf\xE9 Tales;Ren\xE9;0306406152\r\n"
                                         "Broken;X;0306406153\r\n");
    TfrmImport w(h.ctx, moving::ImportKind::Copies);
    // The scripted file dialog answers with this path when the choose button asks for a file.
    h.dialogs.files.push_back(QString::fromStdString(path));
    w.findChild<QPushButton*>("bbtChooseFile")->click();
    QCOMPARE(w.findChild<QLabel*>("lblDetected")->text(),
             QString("Read as Windows-1252, semicolon-separated"));

    auto* preview = w.findChild<QTableWidget*>("grdPreview");
    // Preview columns used here: 1 is the row's status, 2 is the new copy's code or the reason for
    // refusal, and 4 is the title.
    QCOMPARE(preview->rowCount(), 2);
    QCOMPARE(h.cell(preview, 0, 1), QString("new"));
    QCOMPARE(h.cell(preview, 0, 2), QString("1202612130001"));
    QCOMPARE(h.cell(preview, 0, 4), QString::fromUtf8("Caf\xC3\xA9 Tales"));
    QCOMPARE(h.cell(preview, 1, 1), QString("bad value"));
    QCOMPARE(h.cell(preview, 1, 2), QString("the ISBN 0306406153 has a bad check digit"));

    // "Writer" is no field name: mapped by hand to AUTHOR, the preview shows it.
    auto* mapping = w.findChild<QTableWidget*>("grdMapping");
    QCOMPARE(mapping->rowCount(), 3);
    auto* writerBox = static_cast<QComboBox*>(mapping->cellWidget(1, 1));
    // The unknown label Writer starts unmapped, with empty data.
    QCOMPARE(writerBox->currentData().toString(), QString());
    writerBox->setCurrentIndex(writerBox->findData(QString("AUTHOR")));
    // Mapping the column adds an AUTHOR column to the preview at index 5.
    QCOMPARE(preview->horizontalHeaderItem(5)->text(), QString("AUTHOR"));
    QCOMPARE(h.cell(preview, 0, 5), QString::fromUtf8("Ren\xC3\xA9"));

    // Kept under a name, and offered again by a new window.
    w.findChild<QLineEdit*>("edtMappingName")->setText("old system");
    w.findChild<QPushButton*>("bbtSaveMapping")->click();
    QCOMPARE(h.dialogs.last(), QString("The mapping \"old system\" was kept."));
    {
        TfrmImport again(h.ctx, moving::ImportKind::Copies);
        // findText above 0 means the kept mapping is listed, and not as the first entry.
        QVERIFY(again.findChild<QComboBox*>("cmbMapping")->findText("old system") > 0);
    }

    w.findChild<QPushButton*>("bbtCheck")->click();
    // Only the row with a good ISBN counts; the one with the bad check digit is refused.
    QVERIFY(w.findChild<QLabel*>("lblCounts")->text().contains("Rows to import: 1 (1 copies)"));

    // Cleared first, so the two dialogs counted are the import's own: a confirmation, then the
    // summary.
    h.dialogs.clear();
    w.findChild<QPushButton*>("bbtImport")->click();
    QCOMPARE(h.dialogs.shown.size(), std::size_t(2));
    QCOMPARE(h.dialogs.shown[0].kind, QString("confirm"));
    QCOMPARE(h.dialogs.shown[1].kind, QString("information"));
    QVERIFY(h.dialogs.shown[1].text.contains("Rows imported: 1 (1 copies)"));
    // The summary names the refused rows file that refusedRowsPath derives from the source path,
    // and that file is then found on disk.
    QVERIFY(
        h.dialogs.shown[1].text.contains(QString::fromStdString(moving::refusedRowsPath(path))));
    QVERIFY(std::filesystem::exists(moving::refusedRowsPath(path)));
    auto& books = h.data.openTable("tbBUKU", "iKodeBuku");
    // The imported copy is found under the code the preview showed, with the author from the
    // hand-made mapping.
    QVERIFY(books.findKey({"1202612130001"}));
    QCOMPARE(QString::fromStdString(books.asString("AUTHOR")), QString::fromUtf8("Ren\xC3\xA9"));
    // The preview now finds the row's title in the catalogue's list.
    QCOMPARE(h.cell(preview, 0, 3), QString(""));
}

void ImportWindowTest::unreadableFileIsShownAndNothingOffered() {
    Harness h;
    const std::string path = h.writeFile("empty.csv", "");
    TfrmImport w(h.ctx, moving::ImportKind::Members);
    w.openFile(QString::fromStdString(path));
    // The message and its follow-up are joined with a carriage return.
    QCOMPARE(h.dialogs.texts(), QStringList{"The file empty.csv is empty.\rNothing was imported."});
    // An unreadable file leaves Import disabled and the preview empty.
    QVERIFY(!w.findChild<QPushButton*>("bbtImport")->isEnabled());
    QCOMPARE(w.findChild<QTableWidget*>("grdPreview")->rowCount(), 0);
}

QTEST_MAIN(ImportWindowTest)
#include "tst_import_window.moc"
