// Key, focus and visibility flows of the digital entry window.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/program_windows.h"
#include "app/startup.h"
#include "app/uTOVIRAK.h"
#include "digital/file_store.h"
#include "digital/uDIGITAL.h"
#include "store/connection.h"
#include "store/table.h"
#include "support/fixture.h"
#include "support/modal_box.h"
#include "support/scripted.h"
#include "ui/type_ahead.h"

using testing_support::ScriptedDialogs;

// Scripted dialogs that can act while a question is open: another
// workstation writing, or a box taking the window's activation.
class ActingDialogs : public ScriptedDialogs {
public:
    // Runs just before the scripted answer to a confirm question, for example to write a row from
    // another connection or to take the window's activation.
    std::function<void()> whileConfirming;
    std::function<void()> whileAskingYesNo;
    // Calls the hook first and then returns the scripted answer, so whatever the hook changed is
    // already in place when the window goes on.
    bool confirm(QWidget* parent, const QString& text) override {
        if (whileConfirming) whileConfirming();
        return ScriptedDialogs::confirm(parent, text);
    }
    Answer yesNo(QWidget* parent, const QString& text) override {
        // The same hook for yes/no questions such as the code proposal.
        if (whileAskingYesNo) whileAskingYesNo();
        return ScriptedDialogs::yesNo(parent, text);
    }
};

class DigitalEntryTest : public QObject {
    Q_OBJECT

    struct Harness {
        // Each Harness builds its own installation, so no test sees rows or files left by another.
        testing_support::TempInstallation inst{true};
        core::Environment env;
        store::DataModule data;
        ActingDialogs dialogs;
        testing_support::RecordingOpener opener;
        core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
        // The members are built in declaration order, so ctx is made from the data, environment,
        // dialogs, opener and clock declared above it. window comes last and is therefore
        // destroyed first, while everything it uses still exists.
        ui::AppContext ctx{data, env, dialogs, opener, clock};
        std::unique_ptr<TfrmDIGITAL> window;

        Harness() {
            // The installation is started and the user is set before the window is built, because
            // the window reads them when it starts up.
            app::startUp(env, data, inst.dir());
            env.user.name = "Librarian";
            env.user.level = 2;
            window = std::make_unique<TfrmDIGITAL>(ctx);
            window->resize(900, 700);
            window->show();
            // Focus checks need an active window. A failure to activate only warns here; tests
            // that depend on activation check it themselves.
            QApplication::setActiveWindow(window.get());
            if (!QTest::qWaitForWindowActive(window.get()))
                qWarning("the digital window did not become active");
        }
        // Stops the whole run on a missing control, so a renamed object name fails loudly instead
        // of crashing later on a null pointer.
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
        // Reads through the harness's own data module, so it sees rows as the window's connection
        // sees them.
        std::string itemField(const std::string& code, const char* field) {
            store::Table& t = data.openTable("tbDIGITAL", "KDDIGITAL");
            if (!t.findKey({code})) return "<no item>";
            return t.asString(field);
        }
        // Sets both code parts and presses Return in the sequence field, which is how a user
        // triggers the code check. For example, date 20261211 with sequence 3 becomes code
        // 2202612110003.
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
    void lanInternetKeysMoveOnAndKeepTheChoice();
    void newPublisherConfirmedLeadsIntoTheCodeProposal();
    void proposalQuestionClosingDoesNotAskAgain();
    void codeTakenByAnotherWorkstationMovesNoFile();
    void saveRefusesAFileLocationOutsideTheDigitalFolder();
    void fileNameWithSpacesAtTheEndsIsRefused();
};

void DigitalEntryTest::lanPathSelectsAFileAndCreatesTheItem() {
    Harness h;
    // The name holds spaces, double quotes and an accented letter, so the whole path from dialog
    // to stored reference is tested with such characters.
    std::ofstream(h.digitalDir() + "Laporan \"Tahunan\" é.pdf") << "pdf";
    QVERIFY(h.focused("cbLI"));
    QCOMPARE(h.li()->currentText(), QString("LAN"));
    QVERIFY(h.find<QWidget>("pnlFile")->isVisible());
    QVERIFY(!h.find<QWidget>("pnlWeb")->isVisible());
    // Return in the LAN/WEB list moves on to Select File for a LAN item.
    QTest::keyClick(h.li()->lineEdit(), Qt::Key_Return);
    QVERIFY(h.focused("bbtSelectFile"));

    // The scripted file dialog returns a full path inside the digital directory, and the name
    // field keeps only the part after the directory.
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
    // After creation the File Location field shows the same reference that was stored.
    QCOMPARE(h.text("edtSIMPANFILE").toStdString(), reference);
    QVERIFY(std::filesystem::exists(h.digitalDir() + "2202612110003_Laporan \"Tahunan\" é.pdf"));
    QVERIFY(!std::filesystem::exists(h.digitalDir() + "Laporan \"Tahunan\" é.pdf"));
    QVERIFY(h.window->editMode());
    QVERIFY(h.focused("edtSIMPANFILE"));
    // The last-record field shows the code that was just created.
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
    // For a WEB item Select File only shows a notice; the single dialog that was shown proves no
    // file dialog opened.
    h.find<QPushButton>("bbtSelectFile")->click();
    QCOMPARE(h.dialogs.last(), QString("only for file in the LAN"));
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));  // no file dialog

    h.li()->setFocus();
    QTest::keyClick(h.li()->lineEdit(), Qt::Key_Return);
    QVERIFY(h.focused("edtFILENAMEweb"));
    // Typed key by key with spaces at both ends; the stored address below has them trimmed.
    QTest::keyClicks(h.edit("edtFILENAMEweb"), "  https://example.org/e-book  ");
    QTest::keyClick(h.edit("edtFILENAMEweb"), Qt::Key_Return);
    QVERIFY(h.focused("edtTITLE"));
    h.edit("edtTITLE")->setText("E-Book");
    h.enterCode("20261211", "4");
    QCOMPARE(h.itemField("2202612110004", "SIMPANFILE"), std::string("https://example.org/e-book"));
    QCOMPARE(h.itemField("2202612110004", "LI"), std::string("WEB"));
    // Creating a WEB item leaves the files in the digital directory as they are.
    QVERIFY(std::filesystem::exists(h.digitalDir() + "report.pdf"));
}

void DigitalEntryTest::fileDialogCancelledKeepsTheName() {
    Harness h;
    h.edit("edtFILENAME")->setText("kept.pdf");
    h.find<QPushButton>("bbtSelectFile")->click();
    // The name that was typed survives a cancelled dialog, and focus still moves on to the title.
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
    // Cancel resets the form to a LAN item with focus on the list, so the values seen later can
    // only come from the stored row.
    h.window->cancelClicked();
    QVERIFY(h.focused("cbLI"));
    QCOMPARE(h.li()->currentText(), QString("LAN"));

    // The chosen file name does not matter for an existing code.
    h.edit("edtFILENAME")->setText("ignored.pdf");
    h.dialogs.clear();
    h.enterCode("20261211", "1");
    QVERIFY(h.dialogs.shown.empty());  // found: no question
    QVERIFY(h.window->editMode());
    QVERIFY(h.window->showsExistingSign());
    QCOMPARE(h.text("edtTITLE"), QString("First"));
    QCOMPARE(h.text("edtSIMPANFILE"), QString("https://example.org/a"));
    // The list follows the stored row and switches from LAN to WEB.
    QCOMPARE(h.li()->currentText(), QString("WEB"));
    QCOMPARE(h.text("edtKelas"), QString("K7"));
    QCOMPARE(h.text("edtKodeBarang"), QString("2202612110001"));
}

void DigitalEntryTest::cancelAtTheCodeQuestionEmptiesTheFormAndTheDisplay() {
    Harness h;
    h.edit("edtFILENAME")->setText("a.pdf");
    h.edit("edtTITLE")->setText("Title");
    // The user answers no to the new-code question.
    h.dialogs.confirmAnswers = {false};
    h.enterCode("20261211", "9");
    QCOMPARE(h.dialogs.last(), QString("2202612110009, batal / tidak diposting."));
    QCOMPARE(h.itemField("2202612110009", "KDDIGITAL"), std::string("<no item>"));
    // Every entry field, the code parts and the shown code are emptied, so nothing from the
    // declined entry carries over into the next one.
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
    // The edited reference still lies inside the digital directory, so SAVE accepts it.
    h.edit("edtSIMPANFILE")->setText("digital\\fixed.mp3");
    h.edit("edtEA")->setText("A");
    h.find<QPushButton>("bbtSAVE")->click();
    QCOMPARE(h.dialogs.last(), QString("This: \"2202612110005\"\rtitle:\"Talk\"\rwill be save?"));
    QCOMPARE(h.itemField("2202612110005", "SIMPANFILE"), std::string("digital\\fixed.mp3"));
    QCOMPARE(h.itemField("2202612110005", "EA"), std::string("A"));
    // The current user is recorded as editor on SAVE.
    QCOMPARE(h.itemField("2202612110005", "PTGSEDIT"), std::string("Librarian"));
    QVERIFY(!h.window->editMode());
    // After a successful SAVE the form is cleared and focus returns to the list, ready for the
    // next item.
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
    // Focus goes back to the address field so the user can shorten it.
    QVERIFY(h.focused("edtFILENAMEweb"));
}

void DigitalEntryTest::escapeInTheTitleListStartsOver() {
    Harness h;
    // A stored title that starts with "Oce" gives the type-ahead something to offer.
    store::Table& titles = h.data.openTable("tbeTITLE", "iTITLE");
    titles.insert();
    titles.setString("TITLE", "Ocean Sounds");
    titles.post();
    h.edit("edtTITLE")->setFocus();
    QTest::keyClicks(h.edit("edtTITLE"), "Oce");
    // Down opens the title lookup and hands focus to its grid.
    QTest::keyClick(h.edit("edtTITLE"), Qt::Key_Down);
    QTableView* grid = h.window->titleLookup()->grid();
    QVERIFY(grid->isVisible());
    QVERIFY(grid->hasFocus());
    // Escape in the grid does not just close it: the typed title is cleared and entry starts over
    // at the list.
    QTest::keyClick(grid, Qt::Key_Escape);
    QVERIFY(h.text("edtTITLE").isEmpty());
    QVERIFY(h.focused("cbLI"));
}

void DigitalEntryTest::levelVisibility() {
    Harness h;
    // At level 2 the title organizer is visible.
    QVERIFY(h.find<QPushButton>("bbtTitleOrganizer")->isVisible());
    // clearForm applies the new level; the code is then entered so the edit-mode buttons are shown
    // for level 3.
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
    // The whole main window is built with scripted dialogs, a recording opener and a fixed clock,
    // so the digital window opens the way the menu opens it.
    TfrmTOVIRAK main(dialogs, opener, clock, app::programWindows(),
                     QString::fromStdString(inst.dir()));
    // A no-op, so closing windows in the test does not end the program.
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
    // While the digital window is open, the input menu is disabled and the top panel is hidden.
    QVERIFY(!input->isEnabled());
    QVERIFY(!main.findChild<QWidget*>("pnlTOP")->isVisible());
    // The book window waits while the digital window is open.
    main.commandBookEntry();
    QVERIFY(!main.documentOpen(TfrmTOVIRAK::Document::BookEntry));
    // Closes the sub-window that holds the digital window, as the user would.
    qobject_cast<QMdiSubWindow*>(digital->parentWidget())->close();
    // Polled with QTRY so pending events can be processed before the document is reported closed.
    QTRY_VERIFY(!main.documentOpen(TfrmTOVIRAK::Document::DigitalEntry));
    QVERIFY(input->isEnabled());
    QVERIFY(main.findChild<QWidget*>("pnlTOP")->isVisible());
    main.commandBookEntry();
    QVERIFY(main.documentOpen(TfrmTOVIRAK::Document::BookEntry));
}

// The keys go where a user's keys go: to the list itself, which has the
// focus (its text box passes the focus on to it).
void DigitalEntryTest::lanInternetKeysMoveOnAndKeepTheChoice() {
    Harness h;
    // Sends each key to whichever widget has focus at that moment, so the keys land where a user's
    // would.
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    QVERIFY(h.focused("cbLI"));
    QCOMPARE(QApplication::focusWidget(), h.li());

    // PageDown skips ahead to the title and keeps the current choice.
    press(Qt::Key_PageDown);
    QVERIFY(h.focused("edtTITLE"));
    QCOMPARE(h.li()->currentText(), QString("LAN"));

    h.li()->setFocus();
    press(Qt::Key_Return);
    QVERIFY(h.focused("bbtSelectFile"));
    QCOMPARE(h.li()->currentText(), QString("LAN"));
    // Space now presses "Select File" instead of typing into the list.
    press(Qt::Key_Space);
    QCOMPARE(h.dialogs.shown.front().kind, QString("openFile"));
    QCOMPARE(h.li()->currentText(), QString("LAN"));

    h.li()->setCurrentText("WEB");
    h.li()->setFocus();
    // The keypad Enter works like Return: for a WEB item it moves to the address field.
    press(Qt::Key_Enter);
    QVERIFY(h.focused("edtFILENAMEweb"));
    QCOMPARE(h.li()->currentText(), QString("WEB"));
    h.li()->setFocus();
    press(Qt::Key_PageDown);
    QVERIFY(h.focused("edtTITLE"));
    QCOMPARE(h.li()->currentText(), QString("WEB"));
    QVERIFY(h.find<QWidget>("pnlWeb")->isVisible());
}

// A new publisher is confirmed in a message box; the focus moves to the
// date field while that box still has the window inactive. When the window
// is active again the code is proposed, exactly as after a known publisher.
void DigitalEntryTest::newPublisherConfirmedLeadsIntoTheCodeProposal() {
    Harness h;
    // While the new-publisher question is open, another box takes the window's activation, as a
    // real message box would.
    h.dialogs.whileConfirming = [&] { testing_support::actAsModalBox(h.window.get()); };
    h.edit("edtTITLE")->setText("Sea Songs");
    h.edit("edtAuthor")->setText("Ann");
    QLineEdit* publisher = h.edit("edtPUBLISHER");
    publisher->setFocus();
    QTest::keyClicks(publisher, "Brand New Press");
    h.dialogs.clear();
    QTest::keyClick(publisher, Qt::Key_Return);
    h.dialogs.whileConfirming = nullptr;
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
    // Focus reaching the date field after reactivation is what starts the code proposal, so it is
    // polled.
    QTRY_VERIFY(h.focused("edtKodeTanggal"));
    QCOMPARE(h.dialogs.texts().value(0), QString("Is: \"Brand New Press\" a new PUBLISHER?"));
    // Exactly two questions: the publisher question and one code proposal, with no repeat.
    QCOMPARE(h.dialogs.shown.size(), std::size_t(2));
    QCOMPARE(h.dialogs.shown[1].kind, QString("yesNo"));
    QVERIFY(h.dialogs.shown[1].text.endsWith("Create NewRecord using 20261211 date?"));
    QCOMPARE(h.text("edtKodeTanggal"), QString("20261211"));
    // 0001 is proposed because no item exists yet for that date in the fresh installation.
    QCOMPARE(h.text("edtKodeNomer"), QString("0001"));
    store::Table& publishers = h.data.openTable("tbePublisher", "iPUBLISHER");
    // Confirming the question stored the new publisher in the publisher list.
    QVERIFY(publishers.findKey({"Brand New Press"}));
}

// The proposal's own question takes the activation while the date field has
// the focus: its return is no new entering, so the question comes once.
void DigitalEntryTest::proposalQuestionClosingDoesNotAskAgain() {
    Harness h;
    // The proposal question itself takes the activation while the date field has focus.
    h.dialogs.whileAskingYesNo = [&] { testing_support::actAsModalBox(h.window.get()); };
    h.edit("edtPUBLISHER")->setFocus();
    // Moving focus into the date field by Tab starts the proposal.
    h.edit("edtKodeTanggal")->setFocus(Qt::TabFocusReason);
    h.dialogs.whileAskingYesNo = nullptr;
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
    QTRY_VERIFY(h.focused("edtKodeTanggal"));
    // Gives a late second question time to appear before the count is checked.
    QTest::qWait(20);
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.shown[0].kind, QString("yesNo"));
    QCOMPARE(h.text("edtKodeTanggal"), QString("20261211"));
}

// Between the question and the insert another workstation creates an item
// with the same code: the message, the counter moved past it, edit mode off,
// and the chosen file keeps its plain name (no move for a row not ours).
void DigitalEntryTest::codeTakenByAnotherWorkstationMovesNoFile() {
    Harness h;
    std::ofstream(h.digitalDir() + "mine.pdf") << "pdf";
    h.edit("edtFILENAME")->setText("mine.pdf");
    h.edit("edtTITLE")->setText("Mine");
    // A second connection to the same library file stands for another workstation.
    store::Connection other("otherWorkstation");
    other.setFileName(h.inst.library());
    other.open();
    // Runs while the new-code question is open, after the code was found free and before this
    // window inserts, so the insert meets a row that already exists.
    h.dialogs.whileConfirming = [&] {
        store::Table t(other, "eDIGITAL");
        t.open();
        t.insert();
        t.setString("KDDIGITAL", "2202612110007");
        t.setString("JENIS", "2");
        t.setString("LI", "WEB");
        t.setString("TITLE", "Theirs");
        t.setString("SIMPANFILE", "https://example.org/theirs");
        t.post();
    };
    h.enterCode("20261211", "7");
    h.dialogs.whileConfirming = nullptr;
    QCOMPARE(h.dialogs.last(),
             QString("Some one was input this 2202612110007 So, this number Not Save yet, try "
                     "again please."));
    QVERIFY(!h.window->editMode());
    QVERIFY(!h.find<QWidget>("pnlEdit")->isVisible());
    QVERIFY(h.text("edtKodeBarang").isEmpty());
    // The other workstation's row is left exactly as it wrote it.
    QCOMPARE(h.itemField("2202612110007", "TITLE"), std::string("Theirs"));
    QCOMPARE(h.itemField("2202612110007", "SIMPANFILE"), std::string("https://example.org/theirs"));
    QVERIFY(std::filesystem::exists(h.digitalDir() + "mine.pdf"));
    QVERIFY(!std::filesystem::exists(h.digitalDir() + "2202612110007_mine.pdf"));
    QCOMPARE(h.text("edtLastRec"), QString("2202612110007"));
    // Back in the date field, the proposal follows the code found taken.
    QVERIFY(h.focused("edtKodeTanggal"));
    // The next proposal is 0008, one past the code that was found taken.
    QCOMPARE(h.text("edtKodeNomer"), QString("0008"));
}

void DigitalEntryTest::saveRefusesAFileLocationOutsideTheDigitalFolder() {
    Harness h;
    std::ofstream(h.digitalDir() + "talk.mp3") << "audio";
    h.edit("edtTITLE")->setText("Talk");
    h.edit("edtFILENAME")->setText("talk.mp3");
    h.enterCode("20261211", "5");
    QVERIFY(h.window->editMode());
    h.edit("edtSIMPANFILE")->setText("..\\TOVIRAK.ABS");
    h.dialogs.clear();
    h.find<QPushButton>("bbtSAVE")->click();
    // The refusal is the only dialog shown; the save question never appears.
    QCOMPARE(h.dialogs.texts(),
             QStringList({"\"..\\TOVIRAK.ABS\" is not a file of the digital directory.\rA File "
                          "Location of a LAN item is digital\\ followed by the file name.\r"
                          "Nothing was written."}));
    QCOMPARE(h.itemField("2202612110005", "SIMPANFILE"),
             std::string("digital\\2202612110005_talk.mp3"));
    // The window stays in edit mode with focus on File Location so the user can correct it.
    QVERIFY(h.window->editMode());
    QVERIFY(h.focused("edtSIMPANFILE"));
}

void DigitalEntryTest::fileNameWithSpacesAtTheEndsIsRefused() {
    Harness h;
    // A second file whose name differs only by the leading space shows that the refused name is
    // not quietly trimmed into the other file.
    std::ofstream(h.digitalDir() + " report.pdf") << "pdf";
    std::ofstream(h.digitalDir() + "report.pdf") << "another file";
    h.dialogs.files = {QString::fromStdString(h.digitalDir()) + " report.pdf"};
    h.find<QPushButton>("bbtSelectFile")->click();
    QCOMPARE(h.text("edtFILENAME"), QString(" report.pdf"));
    h.edit("edtTITLE")->setText("Report");
    h.dialogs.clear();
    h.enterCode("20261211", "6");
    QCOMPARE(h.dialogs.texts().size(), 1);
    QVERIFY(h.dialogs.last().startsWith("\" report.pdf\" begins or ends with a space.\r"));
    QCOMPARE(h.itemField("2202612110006", "KDDIGITAL"), std::string("<no item>"));
    QVERIFY(std::filesystem::exists(h.digitalDir() + " report.pdf"));
    QVERIFY(std::filesystem::exists(h.digitalDir() + "report.pdf"));
    QVERIFY(!h.window->editMode());
    // Focus returns to Select File so the user can choose the file again.
    QVERIFY(h.focused("bbtSelectFile"));
}

// Creates the application, runs every private slot as a test case and returns the result.
QTEST_MAIN(DigitalEntryTest)
#include "tst_digital_entry.moc"
