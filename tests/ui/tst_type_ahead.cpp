// The type-ahead field on real widgets: drop-down by entry text, capture
// with its question, picks and Escape.

#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include "core/environment.h"
#include "store/data_module.h"
#include "store/table.h"
#include "support/fixture.h"
#include "support/scripted.h"
#include "ui/type_ahead.h"

// Each test builds its own Harness, so every case starts from a fresh installation, an empty
// dialog script and a new window.
class TypeAheadTest : public QObject {
    Q_OBJECT

    struct Harness {
        testing_support::TempInstallation inst{true};
        store::DataModule data;
        core::Environment env;
        testing_support::ScriptedDialogs dialogs;
        testing_support::RecordingOpener opener;
        core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11)};
        // Takes references to the members declared above it, so those members must stay declared
        // before this one to be built first.
        ui::AppContext ctx{data, env, dialogs, opener, clock};
        // Declared after ctx, so it is destroyed first; the field, a child of the window, goes
        // with it while the context it holds is still alive.
        QWidget window;
        QLineEdit* title = new QLineEdit(&window);
        QLineEdit* author = new QLineEdit(&window);
        // Stays null until the constructor has laid out the window and built the field.
        ui::TypeAheadField* field = nullptr;

        Harness() {
            data.dbTOVIRAK.setFileName(inst.library());
            data.dbTOVIRAK.open();
            // Opens the table with the index that the field's exact check uses, so it is open
            // before the field is made.
            data.openTable("tbTITLE", "iTITLE");
            title->setObjectName("edtTITLE");
            author->setObjectName("edtAuthor");
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(title);
            layout->addWidget(author);
            layout->addStretch();
            // The list settings feed the drop-down, and the exact settings decide whether the
            // entered value already exists; captureWording ends the question, captureExtras fill
            // the new row, and with escapeStays Escape in the entry keeps its text.
            ui::TypeAheadField::Config c;
            c.listQuery = "tqTitle";
            c.listTable = "tTitle";
            c.listColumn = "TITLE";
            c.exactTable = "tbTITLE";
            c.exactIndex = "iTITLE";
            c.captureWording = " a new TITLE?";
            c.captureExtras = {{"JENIS", "1"}};
            c.escapeStays = true;
            field = new ui::TypeAheadField(ctx, title, c, &window);
            // Where focus goes after Enter on a found or captured value, or after a pick from the
            // grid.
            field->setNextField(author);
            window.resize(600, 400);
            window.show();
            // The key clicks and hasFocus checks below depend on the window being active.
            QApplication::setActiveWindow(&window);
            QTest::qWaitForWindowActive(&window);
        }
        // Counts the rows the drop-down grid holds at this moment.
        int listRows() { return field->grid()->model()->rowCount(); }
        // The row count of the title table, compared before and after to detect an added row.
        std::int64_t titles() { return data.table("tbTITLE").recordCount(); }
    };

private slots:
    void dropDownFollowsTheEntryText();
    void leadingBlanksFilterLikeTheTrimmedText();
    void quoteInTypedTextStaysText();
    void existingValueInAnyCaseAddsNothing();
    void captureCancelThenOkAddsExactlyOneRow();
    void pickCopiesTheValueTrimmedAndMovesOn();
    void escapeInGridEmptiesTheField();
};

void TypeAheadTest::dropDownFollowsTheEntryText() {
    Harness h;
    h.title->setFocus();
    // Typing a space and then clearing leaves the field empty, and refresh makes the field act on
    // that empty text.
    QTest::keyClick(h.title, Qt::Key_Space);
    h.title->clear();
    h.field->refresh();
    QVERIFY(!h.field->dropDownVisible());  // empty text: unfiltered, hidden
    QTest::keyClicks(h.title, "the");
    QVERIFY(h.field->dropDownVisible());
    QCOMPARE(h.listRows(), 48);  // "The Secret", "The Little", "The Book", "The Last", 12 endings each
    QTest::keyClick(h.title, Qt::Key_Backspace);
    QTest::keyClick(h.title, Qt::Key_Backspace);
    QTest::keyClick(h.title, Qt::Key_Backspace);
    QVERIFY(!h.field->dropDownVisible());  // back to the text it had on entry
    // Down opens the list and moves into it.
    QTest::keyClick(h.title, Qt::Key_Down);
    QVERIFY(h.field->dropDownVisible());
    QVERIFY(h.field->grid()->hasFocus());
}

void TypeAheadTest::leadingBlanksFilterLikeTheTrimmedText() {
    Harness h;
    h.title->setFocus();
    // Typing the blanks first must filter to the same rows as the trimmed text.
    QTest::keyClicks(h.title, "  tal");
    const int withBlanks = h.listRows();
    h.title->clear();
    QTest::keyClicks(h.title, "tal");
    QCOMPARE(h.listRows(), withBlanks);
    QCOMPARE(withBlanks, 12);
}

void TypeAheadTest::quoteInTypedTextStaysText() {
    Harness h;
    h.title->setFocus();
    // Quotes are typed as plain characters: no dialog appears and no stored title matches.
    QTest::keyClicks(h.title, "\" OR \"1\"=\"1");
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(h.listRows(), 0);
}

void TypeAheadTest::existingValueInAnyCaseAddsNothing() {
    Harness h;
    const auto before = h.titles();
    h.title->setFocus();
    // Differs from a stored title only in case; Enter accepts it without a question or a new row.
    QTest::keyClicks(h.title, "tales OF THE SEA");
    QTest::keyClick(h.title, Qt::Key_Return);
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(h.titles(), before);
    QVERIFY(h.author->hasFocus());
    QVERIFY(!h.field->dropDownVisible());
}

void TypeAheadTest::captureCancelThenOkAddsExactlyOneRow() {
    Harness h;
    const auto before = h.titles();
    h.title->setFocus();
    QTest::keyClicks(h.title, "Ronggeng Dukuh Paruk ");
    // The first question is answered Cancel and the second OK, so the first Enter adds nothing and
    // the second adds one row.
    h.dialogs.confirmAnswers = {false, true};
    QTest::keyClick(h.title, Qt::Key_Return);
    // The trailing blank typed above is trimmed in the question.
    QCOMPARE(h.dialogs.last(), QString("Is: \"Ronggeng Dukuh Paruk\" a new TITLE?"));
    QCOMPARE(h.titles(), before);
    QVERIFY(h.title->hasFocus());
    QTest::keyClick(h.title, Qt::Key_Return);
    QCOMPARE(h.titles(), before + 1);
    QVERIFY(h.author->hasFocus());
    store::Table& t = h.data.table("tbTITLE");
    // The lookup uses the upper-cased text, while the stored TITLE keeps the case as typed.
    QVERIFY(t.findKey({"RONGGENG DUKUH PARUK"}));
    QCOMPARE(t.asString("TITLE"), std::string("Ronggeng Dukuh Paruk"));
    QCOMPARE(t.asString("JENIS"), std::string("1"));
    // Enter again on the same value now finds it.
    h.title->setFocus();
    QTest::keyClick(h.title, Qt::Key_Return);
    QCOMPARE(h.titles(), before + 1);
}

void TypeAheadTest::pickCopiesTheValueTrimmedAndMovesOn() {
    Harness h;
    store::Table& t = h.data.table("tbTITLE");
    // Stores a title with blanks on both sides, so the pick and the filter can be checked against
    // them.
    t.insert();
    t.setString("TITLE", "  Zebra Stories  ");
    t.post();
    h.title->setFocus();
    QTest::keyClicks(h.title, "zeb");
    QCOMPARE(h.listRows(), 0);  // a stored leading blank does not begin with Z
    h.title->clear();
    QTest::keyClicks(h.title, "  ");
    h.title->clear();
    // setText does not count as typing, so refresh is called to filter the list.
    h.title->setText("Tales of the R");
    h.field->refresh();
    QTest::keyClick(h.title, Qt::Key_Down);
    // Return in the grid picks its current row after Down has moved focus into the grid.
    QTest::keyClick(h.field->grid(), Qt::Key_Return);
    QCOMPARE(h.title->text(), QString("Tales of the River"));
    QVERIFY(!h.field->dropDownVisible());
    QVERIFY(h.author->hasFocus());
}

void TypeAheadTest::escapeInGridEmptiesTheField() {
    Harness h;
    h.title->setFocus();
    QTest::keyClicks(h.title, "son");
    QTest::keyClick(h.title, Qt::Key_Down);
    // Escape inside the grid clears the entry and sends focus back to it.
    QTest::keyClick(h.field->grid(), Qt::Key_Escape);
    QCOMPARE(h.title->text(), QString());
    QVERIFY(!h.field->dropDownVisible());
    QVERIFY(h.title->hasFocus());
    // Escape in the title field keeps its text and the focus.
    QTest::keyClicks(h.title, "son");
    QTest::keyClick(h.title, Qt::Key_Escape);
    QCOMPARE(h.title->text(), QString("son"));
    QVERIFY(h.title->hasFocus());
    QVERIFY(!h.field->dropDownVisible());
    // Moving along the kept text does not pop the list up again; typing does.
    QTest::keyClick(h.title, Qt::Key_Left);
    QTest::keyClick(h.title, Qt::Key_End);
    QVERIFY(!h.field->dropDownVisible());
    QTest::keyClicks(h.title, "g");
    QVERIFY(h.field->dropDownVisible());
}

QTEST_MAIN(TypeAheadTest)
#include "tst_type_ahead.moc"
