// Key, focus and visibility flows of the book entry window and the name
// organizer window.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "app/program_windows.h"
#include "app/startup.h"
#include "app/uTOVIRAK.h"
#include "catalogue/uBUKU.h"
#include "catalogue/uTitle.h"
#include "printing/barcode_image.h"
#include "store/key_values.h"
#include "support/fixture.h"
#include "support/modal_box.h"
#include "support/scripted.h"
#include "ui/type_ahead.h"

using testing_support::ScriptedDialogs;

// Scripted dialogs that can act while a confirmation is open, as another
// workstation would.
class ActingDialogs : public ScriptedDialogs {
public:
    // Runs inside confirm() before the scripted answer is taken, so a test can change the database
    // while the window is waiting for a yes or no.
    std::function<void()> whileConfirming;
    bool confirm(QWidget* parent, const QString& text) override {
        if (whileConfirming) whileConfirming();
        return ScriptedDialogs::confirm(parent, text);
    }
};

class BookEntryTest : public QObject {
    Q_OBJECT

    struct Harness {
        // Members are built in declaration order. ctx needs data, env, dialogs, opener and clock,
        // which are all declared before it, and window is declared last so it is destroyed first,
        // while ctx and data still exist.
        testing_support::TempInstallation inst{true};
        core::Environment env;
        store::DataModule data;
        ActingDialogs dialogs;
        testing_support::RecordingOpener opener;
        // The fixed clock sets "today": the proposed date 20261211 in the tests comes from it.
        core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
        ui::AppContext ctx{data, env, dialogs, opener, clock};
        std::unique_ptr<TfrmBUKU> window;

        // Starts the program's data in the temporary installation, then logs in as "Librarian" at
        // level 2, the level at which levelVisibility sees every button. A non-empty labelOption
        // is written to the CBBOOK setting before the window is made, so the window reads it at
        // creation; "Y" ticks the label box.
        explicit Harness(const std::string& labelOption = "") {
            app::startUp(env, data, inst.dir());
            env.user.name = "Librarian";
            env.user.level = 2;
            if (!labelOption.empty())
                store::writeVariable(data.table("tbSISTEM"), store::kSettingsLayout, "CBBOOK",
                                     labelOption);
            // Made as the main window makes it, with the windows it opens.
            window.reset(static_cast<TfrmBUKU*>(app::programWindows().bookEntry(ctx)));
            window->resize(1200, 820);
            window->show();
            // Key clicks and focus checks need an active window. A failed activation is only
            // reported as a warning, so the focus checks that follow are what fail.
            QApplication::setActiveWindow(window.get());
            if (!QTest::qWaitForWindowActive(window.get()))
                qWarning("the book window did not become active");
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
        // Looks the copy up in tbBUKU by its item code through the iKodeBuku index; "<no copy>"
        // stands for a code with no row.
        std::string bookField(const std::string& code, const char* field) {
            store::Table& t = data.openTable("tbBUKU", "iKodeBuku");
            t.setIndexName("iKodeBuku");
            if (!t.findKey({code})) return "<no copy>";
            return t.asString(field);
        }
        // Types into a field that has the focus and presses a key in it.
        void type(const char* name, const QString& text) {
            QLineEdit* e = edit(name);
            e->setFocus();
            QTest::keyClicks(e, text);
        }
        void key(const char* name, Qt::Key k) { QTest::keyClick(find<QWidget>(name), k); }
        // Enters an item code through the date and sequence edits.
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
    void enterPathCreatesANewCopy();
    void existingCodeLoadsWithTheGreenSignAndSaveClears();
    void newCopyIsQueuedForItsLabelWhenTicked();
    void cancelAtTheCodeQuestionClearsTheNames();
    void codeTakenMeanwhileEndsEditingAndProposesAgain();
    void pageDownLeadsToSaveOnlyInEditMode();
    void enterInRowOutsideEditMode();
    void udcJumpsToDdcOrDropsTheList();
    void ddcListPicksTheCode();
    void ageFieldRefusesOtherKeys();
    void pastedAgeIsRefusedBeforeAnyWrite();
    void levelVisibility();
    void purchasePanelToggles();
    void searchDdcNeedsATitleAndOpensTheDdcWindow();
    void openedAndClosedInsideTheMainWindow();
    void deleteThisRecordClearsTheForm();
    void titleOrganizerButtonPutsTheRenamedValueIntoTheField();
    void titleOrganizerRenamesAndReportsTheNewValue();
    void titleOrganizerWithAnUnknownValue();
    void capturedTitleGetsOnlyItsText();
    void newPublisherConfirmedLeadsIntoTheCodeProposal();
};

void BookEntryTest::enterPathCreatesANewCopy() {
    Harness h;
    QVERIFY(h.focused("edtTITLE"));
    QVERIFY(!h.window->editMode());
    // Enter in each name field moves on to the next. After three names already in their lists no
    // dialog has been shown.
    h.type("edtTITLE", "Tales of the Sea");
    h.key("edtTITLE", Qt::Key_Return);
    QVERIFY(h.focused("edtAuthor"));
    h.type("edtAuthor", "Enid Blyton");
    h.key("edtAuthor", Qt::Key_Return);
    QVERIFY(h.focused("edtPUBLISHER"));
    QVERIFY(h.dialogs.shown.empty());  // all three are in their lists
    h.type("edtPUBLISHER", "Mizan");
    h.key("edtPUBLISHER", Qt::Key_Return);
    // Entering the date field proposes: the counter is from 16 November.
    QVERIFY(h.focused("edtKodeTanggal"));
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.shown[0].kind, QString("yesNo"));
    // The proposal dialog quotes the last code recorded; the window then proposes today's date
    // with sequence 0001.
    QVERIFY(h.dialogs.shown[0].text.startsWith("Last NewRecord is: 1202611160150\r"));
    QCOMPARE(h.text("edtKodeTanggal"), QString("20261211"));
    QCOMPARE(h.text("edtKodeNomer"), QString("0001"));
    h.key("edtKodeTanggal", Qt::Key_Return);
    QVERIFY(h.focused("edtKodeNomer"));
    h.key("edtKodeNomer", Qt::Key_Return);
    // The scripted dialogs answer yes here, so the new copy is posted under 1202612110001 with the
    // typed names and the defaults LIB and A, and with the user's name as its creator.
    QCOMPARE(h.dialogs.last(), QString("Is this: \"1202612110001\" a new CallCode?"));
    QCOMPARE(h.bookField("1202612110001", "TITLE"), std::string("Tales of the Sea"));
    QCOMPARE(h.bookField("1202612110001", "AUTHOR"), std::string("Enid Blyton"));
    QCOMPARE(h.bookField("1202612110001", "PUBLISHER"), std::string("Mizan"));
    QCOMPARE(h.bookField("1202612110001", "CNKLS"), std::string("LIB"));
    QCOMPARE(h.bookField("1202612110001", "OC"), std::string("A"));
    QCOMPARE(h.bookField("1202612110001", "PTGSNEW"), std::string("Librarian"));
    // After creation the form stays in edit mode on the new copy, with the focus on the class
    // field and without the existing-record sign.
    QVERIFY(h.focused("edtUDC"));
    QVERIFY(h.window->editMode());
    QVERIFY(h.find<QWidget>("pnlEdit")->isVisible());
    QVERIFY(!h.window->showsExistingSign());
    QCOMPARE(h.text("edtKodeBarang"), QString("1202612110001"));
    QCOMPARE(h.text("edtLastRec"), QString("1202612110001"));
    // The barcode picture is shown on screen even though, with the label box unticked, no barcode
    // file is written.
    QVERIFY(!h.find<QLabel>("BCbook")->pixmap().isNull());
    // Book Label unticked: nothing queued (the demo's five copies wait), no picture.
    QCOMPARE(h.find<QLabel>("lblCetakLabel")->text(), QString("5"));
    QVERIFY(!std::filesystem::exists(
        printing::bookBarcodePath(h.env.databaseDirectory, "1202612110001")));
}

void BookEntryTest::existingCodeLoadsWithTheGreenSignAndSaveClears() {
    Harness h;
    // An existing code loads its copy without any dialog, puts the focus on the class field and
    // enters edit mode.
    h.enterCode("20261102", "5");
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(h.text("edtKodeNomer"), QString("0005"));
    QCOMPARE(h.text("edtKodeBarang"), QString("1202611020005"));
    QCOMPARE(h.text("edtTITLE"), QString("Stories in the Library"));
    QCOMPARE(h.text("edtAuthor"), QString("Roald Dahl"));
    QCOMPARE(h.text("edtUDC"), QString("5"));
    QCOMPARE(h.text("edtUsia"), QString("12"));
    QVERIFY(h.window->showsExistingSign());
    // The existing-record sign also shows as this green base colour on the title field.
    QCOMPARE(h.edit("edtTITLE")->palette().color(QPalette::Base), QColor(192, 220, 192));
    QVERIFY(h.focused("edtUDC"));
    QVERIFY(h.window->editMode());

    h.edit("edtCNRAK")->setText("R11");
    // PageDown from a field in edit mode jumps to SAVE, and Enter there confirms and saves.
    h.key("edtUDC", Qt::Key_PageDown);
    QVERIFY(h.focused("bbtSAVE"));
    h.key("bbtSAVE", Qt::Key_Return);
    QCOMPARE(h.dialogs.last(),
             QString("This: \"1202611020005\"\rtitle:\"Stories in the Library\"\rwill be save?"));
    QCOMPARE(h.bookField("1202611020005", "CNRAK"), std::string("R11"));
    QCOMPARE(h.bookField("1202611020005", "PTGSEDIT"), std::string("Librarian"));
    // Saving sets the editor (PTGSEDIT) to the current user but leaves the creator (PTGSNEW) as it
    // was.
    QCOMPARE(h.bookField("1202611020005", "PTGSNEW"), std::string("Admin"));
    // SAVE queues the copy for its label whatever the box says.
    QCOMPARE(h.find<QLabel>("lblCetakLabel")->text(), QString("6"));
    // After saving, the form is cleared back to its defaults (LIB for CNKLS, 0 for age) and the
    // focus returns to the title.
    QVERIFY(!h.window->editMode());
    QVERIFY(!h.window->showsExistingSign());
    QVERIFY(h.text("edtTITLE").isEmpty());
    QVERIFY(h.text("edtKodeBarang").isEmpty());
    QVERIFY(h.text("edtKodeTanggal").isEmpty());
    QCOMPARE(h.text("edtCNKLS"), QString("LIB"));
    QCOMPARE(h.text("edtUsia"), QString("0"));
    QVERIFY(h.focused("edtTITLE"));
}

void BookEntryTest::newCopyIsQueuedForItsLabelWhenTicked() {
    // With the CBBOOK setting "Y", a newly created copy is queued (the count goes from 5 to 6) and
    // its barcode file is written at creation.
    Harness h("Y");
    QVERIFY(h.find<QCheckBox>("cbCetakLabel")->isChecked());
    h.edit("edtTITLE")->setText("Tales of the Sea");
    h.enterCode("20261211", "1");
    QCOMPARE(h.find<QLabel>("lblCetakLabel")->text(), QString("6"));
    QVERIFY(std::filesystem::exists(
        printing::bookBarcodePath(h.env.databaseDirectory, "1202612110001")));
    // CANCELL keeps the created row.
    h.find<QPushButton>("bbtCANCELL")->click();
    QCOMPARE(h.bookField("1202612110001", "TITLE"), std::string("Tales of the Sea"));
    QVERIFY(!h.window->editMode());
    QVERIFY(h.text("edtKodeBarang").isEmpty());
}

void BookEntryTest::cancelAtTheCodeQuestionClearsTheNames() {
    Harness h;
    h.edit("edtTITLE")->setText("Tales of the Sea");
    h.edit("edtAuthor")->setText("Enid Blyton");
    // One scripted "no" declines the new-code question, so no row is posted.
    h.dialogs.confirmAnswers = {false};
    h.enterCode("20261211", "1");
    QCOMPARE(h.dialogs.last(), QString("1202612110001, batal / tidak diposting."));
    QCOMPARE(h.bookField("1202612110001", "TITLE"), std::string("<no copy>"));
    // The code that was never created is not left in the display or its barcode.
    QVERIFY(h.text("edtKodeBarang").isEmpty());
    QVERIFY(h.find<QLabel>("BCbook")->pixmap().isNull());
    QVERIFY(h.text("edtTITLE").isEmpty());
    QVERIFY(h.text("edtAuthor").isEmpty());
    QVERIFY(h.text("edtKodeTanggal").isEmpty());
    QVERIFY(h.focused("edtTITLE"));
    QVERIFY(!h.window->editMode());
}

void BookEntryTest::codeTakenMeanwhileEndsEditingAndProposesAgain() {
    Harness h;
    h.enterCode("20261102", "5");  // editing a loaded copy
    QVERIFY(h.window->editMode());
    // A second connection to the same library file stands in for another workstation.
    store::Connection other("otherWorkstation");
    other.setFileName(h.inst.library());
    other.open();
    // The row is inserted while the new-code question is open, so the window finds the code taken
    // when it tries to post.
    h.dialogs.whileConfirming = [&] {
        store::Table t(other, "tBUKU");
        t.open();
        t.insert();
        t.setString("KDBARANG", "1202612110001");
        t.setString("TITLE", "Theirs");
        t.post();
    };
    h.enterCode("20261211", "1");
    h.dialogs.whileConfirming = nullptr;
    QVERIFY(h.dialogs.texts().contains(
        "Some one was input this 1202612110001 So, this number Not Save yet, try again please."));
    // The loaded copy's editing ends as well: the edit panel is hidden and the existing-record
    // sign is off.
    QVERIFY(!h.window->editMode());
    QVERIFY(!h.find<QWidget>("pnlEdit")->isVisible());
    QVERIFY(!h.window->showsExistingSign());
    QCOMPARE(h.bookField("1202612110001", "TITLE"), std::string("Theirs"));
    // Back in the date field, the proposal follows the code found taken.
    QVERIFY(h.focused("edtKodeTanggal"));
    QCOMPARE(h.text("edtLastRec"), QString("1202612110001"));
    // The taken code becomes the last record, so the next proposal is its sequence plus one: 0001
    // becomes 0002.
    QCOMPARE(h.text("edtKodeNomer"), QString("0002"));
}

void BookEntryTest::pageDownLeadsToSaveOnlyInEditMode() {
    Harness h;
    h.edit("edtDDC")->setFocus();
    h.key("edtDDC", Qt::Key_PageDown);
    // Outside edit mode PageDown does nothing and the focus stays in the field.
    QVERIFY(h.focused("edtDDC"));  // not in edit mode: stays

    h.enterCode("20261102", "5");
    // The purchase panel is opened first so that the fields on it can take the focus; a hidden Qt
    // widget cannot hold the focus.
    h.window->togglePurchasePanel();
    for (const char* name :
         {"edtUDC", "edtDDC", "edtCNKLS", "edtCNRAK", "edtCNBRS", "edtBAHASA", "edtKEYWORD",
          "edtISBN", "rdbAsli", "edtKONDISI", "edtKelas", "edtUsia", "edtSHARGA", "edtTGBELI"}) {
        QWidget* w = h.find<QWidget>(name);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_PageDown);
        // Every listed field, including the radio button rdbAsli, sends PageDown to SAVE; the
        // field's name is printed when one does not.
        QVERIFY2(h.focused("bbtSAVE"), name);
    }
}

void BookEntryTest::enterInRowOutsideEditMode() {
    Harness h;
    h.edit("edtCNBRS")->setFocus();
    // Outside edit mode Enter in this field shows a message and sends the focus back to the title.
    h.key("edtCNBRS", Qt::Key_Return);
    QCOMPARE(h.dialogs.last(), QString("You are not in edit mode"));
    QVERIFY(h.focused("edtTITLE"));

    h.enterCode("20261102", "5");
    // The dialogs recorded so far are cleared so that the check at the end covers only the Enter
    // steps in edit mode.
    h.dialogs.clear();
    h.edit("edtCNKLS")->setFocus();
    h.key("edtCNKLS", Qt::Key_Return);
    QVERIFY(h.focused("edtCNRAK"));
    h.key("edtCNRAK", Qt::Key_Return);
    QVERIFY(h.focused("edtCNBRS"));
    h.key("edtCNBRS", Qt::Key_Return);
    QVERIFY(h.focused("edtBAHASA"));
    QVERIFY(h.dialogs.shown.empty());
}

void BookEntryTest::udcJumpsToDdcOrDropsTheList() {
    Harness h;
    // A class of the list jumps at once, without Enter.
    h.type("edtUDC", "5");
    QVERIFY(h.focused("edtDDC"));
    QVERIFY(!h.find<QWidget>("pnlUDC")->isVisible());

    // Anything else drops the whole list down, which takes the focus.
    h.edit("edtUDC")->clear();
    h.type("edtUDC", "x");
    // Typed text is upper-cased; "x" is not a class, so the list drops down with all ten classes
    // and takes the focus.
    QCOMPARE(h.text("edtUDC"), QString("X"));
    QVERIFY(h.find<QWidget>("pnlUDC")->isVisible());
    QVERIFY(h.focused("dbgUDC"));
    QCOMPARE(h.find<QTableView>("dbgUDC")->model()->rowCount(), 10);
    // Down moves the grid's current row before Enter picks it; here that picks "1", closes the
    // list and moves to DDC.
    QTest::keyClick(h.find<QTableView>("dbgUDC"), Qt::Key_Down);
    h.key("dbgUDC", Qt::Key_Return);
    QCOMPARE(h.text("edtUDC"), QString("1"));
    QVERIFY(h.focused("edtDDC"));
    QVERIFY(!h.find<QWidget>("pnlUDC")->isVisible());

    // Escape in the list empties the field.
    h.edit("edtUDC")->setFocus();
    // Down in the field opens the list as well.
    h.key("edtUDC", Qt::Key_Down);
    QVERIFY(h.focused("dbgUDC"));
    h.key("dbgUDC", Qt::Key_Escape);
    QVERIFY(h.text("edtUDC").isEmpty());
    QVERIFY(h.focused("edtUDC"));
    // Enter with an empty field moves to DDC.
    h.key("edtUDC", Qt::Key_Return);
    QVERIFY(h.focused("edtDDC"));
}

void BookEntryTest::ddcListPicksTheCode() {
    Harness h;
    h.edit("edtDDC")->setFocus();
    // Down opens the DDC list. Moving one row and pressing Enter puts "010" into the field, closes
    // the list and moves the focus to the next field, CNKLS.
    h.key("edtDDC", Qt::Key_Down);
    QVERIFY(h.find<QWidget>("pnlDDC")->isVisible());
    QVERIFY(h.focused("dbgDDC"));
    QTest::keyClick(h.find<QTableView>("dbgDDC"), Qt::Key_Down);
    h.key("dbgDDC", Qt::Key_Return);
    QCOMPARE(h.text("edtDDC"), QString("010"));
    QVERIFY(h.focused("edtCNKLS"));
    QVERIFY(!h.find<QWidget>("pnlDDC")->isVisible());
}

void BookEntryTest::ageFieldRefusesOtherKeys() {
    Harness h;
    QLineEdit* age = h.edit("edtUsia");
    age->setFocus();
    // The cursor is put at the end so Backspace below removes the "0".
    age->end(false);
    QTest::keyClick(age, Qt::Key_A);
    // A letter is refused with "Invalid key" and the text is left unchanged.
    QCOMPARE(h.dialogs.last(), QString("Invalid key"));
    QCOMPARE(age->text(), QString("0"));
    QTest::keyClick(age, Qt::Key_Backspace);
    QVERIFY(age->text().isEmpty());
    QTest::keyClick(age, Qt::Key_Minus);
    // Minus is refused too, which makes two "Invalid key" dialogs: that is the count checked after
    // typing "14".
    QCOMPARE(age->text(), QString("0"));  // an empty field is set back to 0
    age->clear();
    QTest::keyClicks(age, "14");
    QCOMPARE(age->text(), QString("14"));
    QCOMPARE(h.dialogs.shown.size(), std::size_t(2));
    // Leaving it empty sets 0.
    age->clear();
    h.edit("edtKelas")->setFocus();
    // Moving the focus to another field refills the empty age with 0.
    QCOMPARE(age->text(), QString("0"));
}

void BookEntryTest::pastedAgeIsRefusedBeforeAnyWrite() {
    Harness h;
    h.enterCode("20261102", "5");
    // setText bypasses the key filter, so only the check made on save can catch the letter O.
    h.edit("edtUsia")->setText("1O");  // pasted: letter O
    h.edit("edtCNRAK")->setText("R11");
    h.dialogs.clear();
    h.window->saveClicked();
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QVERIFY(h.dialogs.last().startsWith("\"1O\" is not a valid age."));
    // CNRAK still holds its stored value R05, although it was changed in the form: the check ran
    // before anything was written. The focus goes to the age field and edit mode stays on.
    QCOMPARE(h.bookField("1202611020005", "CNRAK"), std::string("R05"));
    QVERIFY(h.focused("edtUsia"));
    QVERIFY(h.window->editMode());
}

void BookEntryTest::levelVisibility() {
    Harness h;
    auto organizersShown = [&] {
        for (const char* name : {"bbtTitleOrganizer", "bbtAuthorOrganizer", "bbtPublOrganizer",
                                 "bbtUDCOrganizer", "bbtDDCOrganizer", "bbtBahasaOrganizer"})
            if (h.find<QWidget>(name)->isHidden()) return false;
        return true;
    };
    QVERIFY(organizersShown());
    QVERIFY(!h.find<QWidget>("bbtDelete")->isHidden());
    h.env.user.level = 3;
    // clearForm applies the user's level again: level 3 hides Delete only, and level 9 hides the
    // organizer buttons too.
    h.window->clearForm();
    QVERIFY(organizersShown());
    QVERIFY(h.find<QWidget>("bbtDelete")->isHidden());
    h.env.user.level = 9;
    h.window->clearForm();
    QVERIFY(h.find<QWidget>("bbtTitleOrganizer")->isHidden());
    QVERIFY(h.find<QWidget>("bbtBahasaOrganizer")->isHidden());
    QVERIFY(h.find<QWidget>("bbtDelete")->isHidden());
}

void BookEntryTest::purchasePanelToggles() {
    Harness h;
    QWidget* panel = h.find<QWidget>("pnlBeli");
    QVERIFY(!panel->isVisible());
    // A double-click on the condition label opens the purchase panel and a second one closes it.
    QTest::mouseDClick(h.find<QLabel>("lblKONDISI"), Qt::LeftButton);
    QVERIFY(panel->isVisible());
    QTest::mouseDClick(h.find<QLabel>("lblKONDISI"), Qt::LeftButton);
    QVERIFY(!panel->isVisible());
}

void BookEntryTest::titleOrganizerRenamesAndReportsTheNewValue() {
    Harness h;
    // The organizer is made with kind "1" and the value to look up. A value that is found shows no
    // dialog and becomes the grid's current cell.
    TfrmTITLE organizer(h.ctx, "1", "Tales of the Sea", h.window.get());
    organizer.show();
    QVERIFY(h.dialogs.shown.empty());  // found
    auto* grid = organizer.findChild<QTableView*>("dbgTITLE");
    QCOMPARE(grid->currentIndex().data().toString(), QString("Tales of the Sea"));
    // Editing hides the grid and puts the current value into the edit field.
    organizer.editClicked();
    QVERIFY(organizer.editing());
    QVERIFY(!grid->isVisible());
    auto* edit = organizer.findChild<QLineEdit*>("edtTITLEedit");
    QCOMPARE(edit->text(), QString("Tales of the Sea"));
    edit->setText("Tales of the Ocean");
    // Saving asks for confirmation, reports success and accepts the dialog; renamedValue is what
    // the caller reads back.
    organizer.saveClicked();
    QCOMPARE(h.dialogs.shown[0].text, QString("Are you sure to save this TITLE?"));
    QVERIFY(h.dialogs.last().startsWith("Congratulation"));
    QCOMPARE(organizer.result(), int(QDialog::Accepted));
    QCOMPARE(organizer.renamedValue(), QString("Tales of the Ocean"));
}

void BookEntryTest::titleOrganizerWithAnUnknownValue() {
    Harness h;
    TfrmTITLE organizer(h.ctx, "1", "No Such Title", h.window.get());
    organizer.show();
    // An unknown value is reported at once on show.
    QCOMPARE(h.dialogs.last(), QString("NOT-Found"));
    const auto titles = h.data.table("tbTITLE").recordCount();
    // Delete refuses with a message naming the value, and the title count stays the same.
    organizer.deleteClicked();
    QCOMPARE(h.dialogs.last(), QString("No Such Title not found in the TITLE-data."));
    QCOMPARE(h.data.table("tbTITLE").recordCount(), titles);
    // Cancel at the rename question changes nothing and returns to viewing.
    organizer.editClicked();
    // One scripted "no" declines the rename, so the organizer leaves editing, shows the grid again
    // and its result stays Rejected.
    h.dialogs.confirmAnswers = {false};
    organizer.saveClicked();
    QVERIFY(!organizer.editing());
    QVERIFY(organizer.findChild<QTableView*>("dbgTITLE")->isVisible());
    QCOMPARE(organizer.result(), int(QDialog::Rejected));
}

void BookEntryTest::searchDdcNeedsATitleAndOpensTheDdcWindow() {
    Harness h;
    // A title of only spaces counts as blank: a message is shown and the DDC window is not opened.
    h.edit("edtTITLE")->setText("   ");
    h.find<QPushButton>("bbtSearchDDC")->click();
    QCOMPARE(h.dialogs.last(), QString("What TITLE do you wont to search?\rTITLE may not Blank."));
    QVERIFY(!h.window->findChild<QDialog*>("frmOCLC"));

    h.edit("edtTITLE")->setText("  Tales of the Sea ");
    QString searched;
    // The timer fires once the modal DDC window's event loop runs. It reads the title the window
    // received and closes the window, so click() returns. Any other modal dialog is rejected
    // instead, and searched then stays empty.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (dialog->objectName() == "frmOCLC") {
                searched = dialog->findChild<QLineEdit*>("edtTITLE")->text();
                // Only its close button closes the DDC window.
                dialog->findChild<QPushButton*>("bbtClose")->click();
            } else {
                dialog->reject();
            }
        }
    });
    h.find<QPushButton>("bbtSearchDDC")->click();
    // The title reaches the DDC window trimmed of its surrounding spaces.
    QCOMPARE(searched, QString("Tales of the Sea"));
}

void BookEntryTest::openedAndClosedInsideTheMainWindow() {
    testing_support::TempInstallation inst{true};
    ScriptedDialogs dialogs;
    testing_support::RecordingOpener opener;
    core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
    TfrmTOVIRAK main(dialogs, opener, clock, app::programWindows(),
                     QString::fromStdString(inst.dir()));
    // The main window's end-of-program action is replaced with one that does nothing, so closing
    // windows in the test cannot end the process through it.
    main.endProgram = [] {};
    main.environment().user.name = "Librarian";
    main.environment().user.level = 2;
    main.resize(1300, 900);
    main.show();
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QAction* input = main.findChild<QAction*>("mnINPUTDATA");
    // While the book entry is open its help topic is 180, the title has the focus, the input-data
    // menu action is disabled and the top panel is hidden.
    main.commandBookEntry();
    auto* book = qobject_cast<TfrmBUKU*>(main.documentWidget(TfrmTOVIRAK::Document::BookEntry));
    QVERIFY(book);
    QCOMPARE(book->property("helpTopic").toInt(), 180);
    QVERIFY(book->findChild<QLineEdit*>("edtTITLE")->hasFocus());
    QVERIFY(!input->isEnabled());
    QVERIFY(!main.findChild<QWidget*>("pnlTOP")->isVisible());
    qobject_cast<QMdiSubWindow*>(book->parentWidget())->close();
    // QTRY_VERIFY polls the event loop until the main window no longer lists the document; closing
    // it restores the action and the panel.
    QTRY_VERIFY(!main.documentOpen(TfrmTOVIRAK::Document::BookEntry));
    QVERIFY(input->isEnabled());
    QVERIFY(main.findChild<QWidget*>("pnlTOP")->isVisible());
}

void BookEntryTest::deleteThisRecordClearsTheForm() {
    Harness h;
    h.enterCode("20261102", "5");
    // Delete asks for confirmation quoting the code and the title, then removes the row and clears
    // the form out of edit mode.
    h.find<QPushButton>("bbtDelete")->click();
    QCOMPARE(h.dialogs.last(),
             QString("Is this: \"1202611020005\"\r\"Stories in the Library\" will be delete?"));
    QCOMPARE(h.bookField("1202611020005", "TITLE"), std::string("<no copy>"));
    QVERIFY(!h.window->editMode());
    QVERIFY(!h.window->showsExistingSign());
    QVERIFY(h.text("edtTITLE").isEmpty());
    QVERIFY(h.text("edtKodeBarang").isEmpty());
}

void BookEntryTest::titleOrganizerButtonPutsTheRenamedValueIntoTheField() {
    Harness h;
    h.edit("edtTITLE")->setText("The Secret of the Sea");
    QString kindShown;
    // The organizer is modal, so the timer acts inside it. It records the kind shown and renames
    // the title; saving then closes it and click() returns.
    QTimer::singleShot(0, [&] {
        auto* organizer = qobject_cast<NameOrganizer*>(QApplication::activeModalWidget());
        if (!organizer) return;
        kindShown = organizer->findChild<QLineEdit*>("edtJENIS")->text();
        organizer->editClicked();
        organizer->findChild<QLineEdit*>("edtTITLEedit")->setText("The Secret of the Ocean");
        organizer->saveClicked();
    });
    h.find<QPushButton>("bbtTitleOrganizer")->click();
    QCOMPARE(kindShown, QString("1"));
    QCOMPARE(h.text("edtTITLE"), QString("The Secret of the Ocean"));
    store::Table& t = h.data.openTable("tbBUKU", "iKodeBuku");
    // Renaming through the organizer also changes the title stored on the book copies that carried
    // it, not only the field.
    QVERIFY(t.findKey({"1202611020001"}));  // the demo's first copy carries the renamed title
    QCOMPARE(t.asString("TITLE"), std::string("The Secret of the Ocean"));
}

// A new title captured from the title field: one row, holding only the text.
void BookEntryTest::capturedTitleGetsOnlyItsText() {
    Harness h;
    h.type("edtTITLE", "A Title Nobody Has");
    h.key("edtTITLE", Qt::Key_Return);
    // A title not in the list is offered as a new TITLE on Enter; the scripted yes adds it.
    QCOMPARE(h.dialogs.last(), QString("Is: \"A Title Nobody Has\" a new TITLE?"));
    store::Table& titles = h.data.openTable("tbTITLE", "iTITLE");
    titles.setIndexName("iTITLE");
    QVERIFY(titles.findKey({"A Title Nobody Has"}));
    // The new row's JENIS stays empty.
    QCOMPARE(titles.asString("JENIS"), std::string());
}

// The new publisher is confirmed in a message box that has the window
// inactive while the focus moves to the date field; the window's activation
// coming back then enters the date field, and the code is proposed exactly
// as after a known publisher.
void BookEntryTest::newPublisherConfirmedLeadsIntoTheCodeProposal() {
    Harness h;
    h.edit("edtTITLE")->setText("Tales of the Sea");
    h.edit("edtAuthor")->setText("Enid Blyton");
    h.type("edtPUBLISHER", "Brand New Press");
    h.dialogs.clear();
    // actAsModalBox runs while the new-publisher question is open, making the window inactive as a
    // real message box would.
    h.dialogs.whileConfirming = [&] { testing_support::actAsModalBox(h.window.get()); };
    h.key("edtPUBLISHER", Qt::Key_Return);
    h.dialogs.whileConfirming = nullptr;
    // The window must become active again before the focus check. QTRY_VERIFY then waits for the
    // date field, which is entered only when activation returns.
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
    QTRY_VERIFY(h.focused("edtKodeTanggal"));
    QCOMPARE(h.dialogs.texts().value(0), QString("Is: \"Brand New Press\" a new PUBLISHER?"));
    // Exactly two dialogs: the publisher question, then the same proposal as in
    // enterPathCreatesANewCopy.
    QCOMPARE(h.dialogs.shown.size(), std::size_t(2));
    QCOMPARE(h.dialogs.shown[1].kind, QString("yesNo"));
    QVERIFY(h.dialogs.shown[1].text.startsWith("Last NewRecord is: 1202611160150\r"));
    QCOMPARE(h.text("edtKodeTanggal"), QString("20261211"));
    QCOMPARE(h.text("edtKodeNomer"), QString("0001"));
}

// QTEST_MAIN supplies the QApplication that the windows and key clicks need.
QTEST_MAIN(BookEntryTest)
#include "tst_book_entry.moc"
