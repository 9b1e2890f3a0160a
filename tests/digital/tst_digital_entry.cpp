// Key, focus and visibility flows of the digital entry window.

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/program_windows.h"
#include "app/startup.h"
#include "app/uTOVIRAK.h"
#include "digital/file_store.h"
#include "digital/uDIGITAL.h"
#include "store/table.h"
#include "support/fixture.h"
#include "support/scripted.h"
#include "ui/type_ahead.h"

using testing_support::ScriptedDialogs;

class DigitalEntryTest : public QObject {
    Q_OBJECT

    struct Harness {
        testing_support::TempInstallation inst{true};
        core::Environment env;
        store::DataModule data;
        ScriptedDialogs dialogs;
        testing_support::RecordingOpener opener;
        core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
        ui::AppContext ctx{data, env, dialogs, opener, clock};
        std::unique_ptr<TfrmDIGITAL> window;

        Harness() {
            app::startUp(env, data, inst.dir());
            env.user.name = "Librarian";
            env.user.level = 2;
            window = std::make_unique<TfrmDIGITAL>(ctx);
            window->resize(900, 700);
            window->show();
            QApplication::setActiveWindow(window.get());
            if (!QTest::qWaitForWindowActive(window.get()))
                qWarning("the digital window did not become active");
        }
        template <class T = QLineEdit>
        T* find(const char* name) {
            T* w = window->findChild<T*>(name);
            if (!w) qFatal("no control %s", name);
            return w;
        }
        QLineEdit* edit(const char* name) { return find<QLineEdit>(name); }
        QString text(const char* name) { return edit(name)->text(); }
        bool focused(const char* name) { return find<QWidget>(name)->hasFocus(); }
        QComboBox* li() { return find<QComboBox>("cbLI"); }
        std::string digitalDir() { return digital::digitalDirectory(env.databaseDirectory); }
        std::string itemField(const std::string& code, const char* field) {
            store::Table& t = data.openTable("tbDIGITAL", "KDDIGITAL");
            if (!t.findKey({code})) return "<no item>";
            return t.asString(field);
        }
        void enterCode(const QString& date, const QString& sequence) {
            QLineEdit* d = edit("edtKodeTanggal");
            QLineEdit* s = edit("edtKodeNomer");
            d->setText(date);
            s->setText(sequence);
            s->setFocus();
            QTest::keyClick(s, Qt::Key_Return);
        }
    };

private slots:
    void lanPathSelectsAFileAndCreatesTheItem();
    void webItemUsesTheAddressPanel();
    void fileDialogCancelledKeepsTheName();
    void existingCodeLoadsWithTheGreenSign();
    void cancelAtTheCodeQuestionEmptiesTheFormAndTheDisplay();
    void saveKeepsFileLocationAsShown();
    void escapeInTheTitleListStartsOver();
    void levelVisibility();
    void openedAndClosedInsideTheMainWindow();
};

void DigitalEntryTest::lanPathSelectsAFileAndCreatesTheItem() {
    Harness h;
    std::ofstream(h.digitalDir() + "Laporan \"Tahunan\" é.pdf") << "pdf";
    QVERIFY(h.focused("cbLI"));
    QCOMPARE(h.li()->currentText(), QString("LAN"));
    QVERIFY(h.find<QWidget>("pnlFile")->isVisible());
    QVERIFY(!h.find<QWidget>("pnlWeb")->isVisible());
    QTest::keyClick(h.li()->lineEdit(), Qt::Key_Return);
    QVERIFY(h.focused("bbtSelectFile"));

    h.dialogs.files = {QString::fromStdString(h.digitalDir()) + "Laporan \"Tahunan\" é.pdf"};
    h.find<QPushButton>("bbtSelectFile")->click();
    QCOMPARE(h.dialogs.shown.back().kind, QString("openFile"));
    QCOMPARE(h.text("edtFILENAME"), QString("Laporan \"Tahunan\" é.pdf"));
    QVERIFY(h.focused("edtTITLE"));

    h.edit("edtTITLE")->setText("Annual Report");
    h.edit("edtAuthor")->setText("Library Board");
    h.dialogs.clear();
    h.enterCode("20261211", "3");
    // The new title and author are not in the digital lists yet: not asked
    // here, since the fields were filled without Enter.
    QCOMPARE(h.dialogs.last(), QString("Is this: \"2202612110003\" a new CallCode?"));
    const std::string reference = "digital\\2202612110003_Laporan \"Tahunan\" é.pdf";
    QCOMPARE(h.itemField("2202612110003", "SIMPANFILE"), reference);
    QCOMPARE(h.text("edtSIMPANFILE").toStdString(), reference);
    QVERIFY(std::filesystem::exists(h.digitalDir() + "2202612110003_Laporan \"Tahunan\" é.pdf"));
    QVERIFY(!std::filesystem::exists(h.digitalDir() + "Laporan \"Tahunan\" é.pdf"));
    QVERIFY(h.window->editMode());
    QVERIFY(h.focused("edtSIMPANFILE"));
    QCOMPARE(h.text("edtLastRec"), QString("2202612110003"));

    // Enter through the details leads to SAVE; PageDown does too.
    h.edit("edtKEYWORD")->setFocus();
    QTest::keyClick(h.edit("edtKEYWORD"), Qt::Key_Return);
    QVERIFY(h.focused("edtEA"));
    QTest::keyClick(h.edit("edtEA"), Qt::Key_PageDown);
    QVERIFY(h.focused("bbtSAVE"));
}

void DigitalEntryTest::webItemUsesTheAddressPanel() {
    Harness h;
    std::ofstream(h.digitalDir() + "report.pdf") << "pdf";
    h.li()->setCurrentText("WEB");
    QVERIFY(!h.find<QWidget>("pnlFile")->isVisible());
    QVERIFY(h.find<QWidget>("pnlWeb")->isVisible());
    h.find<QPushButton>("bbtSelectFile")->click();
    QCOMPARE(h.dialogs.last(), QString("only for file in the LAN"));
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));  // no file dialog

    h.li()->setFocus();
    QTest::keyClick(h.li()->lineEdit(), Qt::Key_Return);
    QVERIFY(h.focused("edtFILENAMEweb"));
    QTest::keyClicks(h.edit("edtFILENAMEweb"), "  https://example.org/e-book  ");
    QTest::keyClick(h.edit("edtFILENAMEweb"), Qt::Key_Return);
    QVERIFY(h.focused("edtTITLE"));
    h.edit("edtTITLE")->setText("E-Book");
    h.enterCode("20261211", "4");
    QCOMPARE(h.itemField("2202612110004", "SIMPANFILE"), std::string("https://example.org/e-book"));
    QCOMPARE(h.itemField("2202612110004", "LI"), std::string("WEB"));
    QVERIFY(std::filesystem::exists(h.digitalDir() + "report.pdf"));
}

void DigitalEntryTest::fileDialogCancelledKeepsTheName() {
    Harness h;
    h.edit("edtFILENAME")->setText("kept.pdf");
    h.find<QPushButton>("bbtSelectFile")->click();
    QCOMPARE(h.dialogs.last(), QString("Open file was cancelled"));
    QCOMPARE(h.text("edtFILENAME"), QString("kept.pdf"));
    QVERIFY(h.focused("edtTITLE"));
}

void DigitalEntryTest::existingCodeLoadsWithTheGreenSign() {
    Harness h;
    h.li()->setCurrentText("WEB");
    h.edit("edtFILENAMEweb")->setText("https://example.org/a");
    h.edit("edtTITLE")->setText("First");
    h.edit("edtKelas")->setText("K7");
    h.enterCode("20261211", "1");
    QVERIFY(h.window->editMode());
    h.window->cancelClicked();
    QVERIFY(h.focused("cbLI"));
    QCOMPARE(h.li()->currentText(), QString("LAN"));

    h.edit("edtFILENAME")->setText("ignored.pdf");
    h.dialogs.clear();
    h.enterCode("20261211", "1");
    QVERIFY(h.dialogs.shown.empty());  // found: no question
    QVERIFY(h.window->editMode());
    QVERIFY(h.window->showsExistingSign());
    QCOMPARE(h.text("edtTITLE"), QString("First"));
    QCOMPARE(h.text("edtSIMPANFILE"), QString("https://example.org/a"));
    QCOMPARE(h.li()->currentText(), QString("WEB"));
    QCOMPARE(h.text("edtKelas"), QString("K7"));
    QCOMPARE(h.text("edtKodeBarang"), QString("2202612110001"));
}

void DigitalEntryTest::cancelAtTheCodeQuestionEmptiesTheFormAndTheDisplay() {
    Harness h;
    h.edit("edtFILENAME")->setText("a.pdf");
    h.edit("edtTITLE")->setText("Title");
    h.dialogs.confirmAnswers = {false};
    h.enterCode("20261211", "9");
    QCOMPARE(h.dialogs.last(), QString("2202612110009, batal / tidak diposting."));
    QCOMPARE(h.itemField("2202612110009", "KDDIGITAL"), std::string("<no item>"));
    for (const char* name : {"edtFILENAME", "edtTITLE", "edtKodeTanggal", "edtKodeNomer",
                             "edtKodeBarang", "edtSIMPANFILE"})
        QVERIFY2(h.text(name).isEmpty(), name);
    QVERIFY(h.focused("cbLI"));
    QVERIFY(!h.window->editMode());
}

void DigitalEntryTest::saveKeepsFileLocationAsShown() {
    Harness h;
    h.edit("edtTITLE")->setText("Talk");
    h.edit("edtFILENAME")->setText("talk.mp3");
    h.enterCode("20261211", "5");
    h.edit("edtSIMPANFILE")->setText("digital\\fixed.mp3");
    h.edit("edtEA")->setText("A");
    h.find<QPushButton>("bbtSAVE")->click();
    QCOMPARE(h.dialogs.last(), QString("This: \"2202612110005\"\rtitle:\"Talk\"\rwill be save?"));
    QCOMPARE(h.itemField("2202612110005", "SIMPANFILE"), std::string("digital\\fixed.mp3"));
    QCOMPARE(h.itemField("2202612110005", "EA"), std::string("A"));
    QCOMPARE(h.itemField("2202612110005", "PTGSEDIT"), std::string("Librarian"));
    QVERIFY(!h.window->editMode());
    QVERIFY(h.text("edtKodeBarang").isEmpty());
    QVERIFY(h.focused("cbLI"));

    // An over-long address is refused before anything is written.
    h.li()->setCurrentText("WEB");
    h.edit("edtFILENAMEweb")->setText("https://example.org/" + QString(181, 'x'));
    h.dialogs.clear();
    h.enterCode("20261211", "8");
    QVERIFY(h.dialogs.last().startsWith("\"web url\" is too long: 201 characters"));
    QCOMPARE(h.itemField("2202612110008", "KDDIGITAL"), std::string("<no item>"));
    QVERIFY(!h.window->editMode());
    QVERIFY(h.text("edtKodeBarang").isEmpty());
    QVERIFY(h.focused("edtFILENAMEweb"));
}

void DigitalEntryTest::escapeInTheTitleListStartsOver() {
    Harness h;
    store::Table& titles = h.data.openTable("tbeTITLE", "iTITLE");
    titles.insert();
    titles.setString("TITLE", "Ocean Sounds");
    titles.post();
    h.edit("edtTITLE")->setFocus();
    QTest::keyClicks(h.edit("edtTITLE"), "Oce");
    QTest::keyClick(h.edit("edtTITLE"), Qt::Key_Down);
    QTableView* grid = h.window->titleLookup()->grid();
    QVERIFY(grid->isVisible());
    QVERIFY(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Escape);
    QVERIFY(h.text("edtTITLE").isEmpty());
    QVERIFY(h.focused("cbLI"));
}

void DigitalEntryTest::levelVisibility() {
    Harness h;
    QVERIFY(h.find<QPushButton>("bbtTitleOrganizer")->isVisible());
    h.env.user.level = 3;
    h.window->clearForm();
    h.enterCode("20261211", "6");
    QVERIFY(h.find<QPushButton>("bbtPublOrganizer")->isVisible());
    QVERIFY(!h.find<QPushButton>("bbtDelete")->isVisible());
    h.env.user.level = 9;
    h.window->clearForm();
    QVERIFY(!h.find<QPushButton>("bbtAuthorOrganizer")->isVisible());
}

void DigitalEntryTest::openedAndClosedInsideTheMainWindow() {
    testing_support::TempInstallation inst{true};
    ScriptedDialogs dialogs;
    testing_support::RecordingOpener opener;
    core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
    TfrmTOVIRAK main(dialogs, opener, clock, app::programWindows(),
                     QString::fromStdString(inst.dir()));
    main.endProgram = [] {};
    main.environment().user.name = "Librarian";
    main.environment().user.level = 2;
    main.resize(1300, 900);
    main.show();
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QAction* input = main.findChild<QAction*>("mnINPUTDATA");
    QAction* entry = main.findChild<QAction*>("mnInputDigital");
    QVERIFY(entry->isEnabled());
    QVERIFY(main.findChild<QAction*>("mnSearchDigital")->isEnabled());
    entry->trigger();
    auto* digital =
        qobject_cast<TfrmDIGITAL*>(main.documentWidget(TfrmTOVIRAK::Document::DigitalEntry));
    QVERIFY(digital);
    QCOMPARE(digital->property("helpTopic").toInt(), 180);
    QVERIFY(digital->findChild<QComboBox*>("cbLI")->hasFocus());
    QVERIFY(!input->isEnabled());
    QVERIFY(!main.findChild<QWidget*>("pnlTOP")->isVisible());
    // The book window waits while the digital window is open.
    main.commandBookEntry();
    QVERIFY(!main.documentOpen(TfrmTOVIRAK::Document::BookEntry));
    qobject_cast<QMdiSubWindow*>(digital->parentWidget())->close();
    QTRY_VERIFY(!main.documentOpen(TfrmTOVIRAK::Document::DigitalEntry));
    QVERIFY(input->isEnabled());
    QVERIFY(main.findChild<QWidget*>("pnlTOP")->isVisible());
    main.commandBookEntry();
    QVERIFY(main.documentOpen(TfrmTOVIRAK::Document::BookEntry));
}

QTEST_MAIN(DigitalEntryTest)
#include "tst_digital_entry.moc"
