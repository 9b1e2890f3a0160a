// Fetching a copy's record by its ISBN in the book entry window: Enter in
// the ISBN box and the "Fetch" button, the fields filled with their source,
// nothing written before SAVE, the several-records pick, a slow or broken
// server answered by a message with the form left as typed.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/startup.h"
#include "app/uSETTOV.h"
#include "catalogue/book_entry.h"
#include "catalogue/isbn_fetch.h"
#include "catalogue/sru_test_server.h"
#include "catalogue/uBUKU.h"
#include "store/table.h"
#include "support/fixture.h"
#include "support/scripted.h"

using testing_support::ScriptedDialogs;

class IsbnFetchTest : public QObject {
    Q_OBJECT

    struct Harness {
        testing_support::TempInstallation inst{true};
        core::Environment env;
        store::DataModule data;
        ScriptedDialogs dialogs;
        testing_support::RecordingOpener opener;
        core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
        ui::AppContext ctx{data, env, dialogs, opener, clock};
        std::unique_ptr<TfrmBUKU> window;

        // `servers`: the catalogue servers of this workstation.
        // `servers`: the catalogue servers of this workstation, saved unless
        // `neverSaved` (the default server then).
        explicit Harness(const std::vector<std::string>& servers, bool neverSaved = false) {
            app::startUp(env, data, inst.dir());
            env.user.name = "Librarian";
            env.user.level = 2;
            if (!neverSaved) catalogue::writeSruServers(data.table("tbSISTEM"), servers);
            window = std::make_unique<TfrmBUKU>(ctx);
            window->resize(1200, 820);
            window->show();
            QApplication::setActiveWindow(window.get());
            if (!QTest::qWaitForWindowActive(window.get())) qWarning("the book window did not become active");
        }
        template <class T = QLineEdit>
        T* find(const char* name) {
            T* w = window->findChild<T*>(name);
            if (!w) qFatal("no control %s", name);
            return w;
        }
        QString text(const char* name) { return find<QLineEdit>(name)->text(); }
        // The source note beside a field, or "<hidden>".
        QString source(const char* name) {
            auto* l = find<QLabel>(name);
            return l->isVisibleTo(window.get()) ? l->text() : QString("<hidden>");
        }
        void typeIsbnAndEnter(const QString& isbn) {
            QLineEdit* e = find<QLineEdit>("edtISBN");
            e->setFocus();
            e->clear();
            QTest::keyClicks(e, isbn);
            QTest::keyClick(e, Qt::Key_Return);
        }
        bool waitForServers() { return QTest::qWaitFor([this] { return !window->fetching(); }, 15000); }
        std::int64_t copies() { return data.openTable("tbBUKU", "iKodeBuku").recordCount(); }
        std::string bookField(const std::string& code, const char* field) {
            store::Table& t = data.openTable("tbBUKU", "iKodeBuku");
            t.setIndexName("iKodeBuku");
            if (!t.findKey({code})) return "<no copy>";
            return t.asString(field);
        }
    };

private slots:
    void anotherCopyInTheCatalogueFillsTheFormFirst();
    void serverRecordFillsAndSaveWritesIt();
    void severalRecordsTheLibrarianPicks();
    void slowServerLeavesTheFormAsTypedAndTheWindowAnswering();
    void badIsbnAndBrokenAnswersAreMessages();
    void answerArrivingAfterTheFormWasClearedIsDropped();
    void settingsWindowKeepsTheServerList();
};

void IsbnFetchTest::anotherCopyInTheCatalogueFillsTheFormFirst() {
    // A server is set but never asked: the catalogue answers first.
    sru_test::RecordedSruServer server;
    Harness h({server.address("/one")});
    catalogue::BookForm f;
    f.title = "Laskar Pelangi";
    f.author = "Andrea Hirata";
    f.publisher = "Bentang Pustaka";
    f.ddc = "899.221";
    f.language = "INDONESIA";
    f.keywords = "novel; school";
    f.isbn = "979-3062-79-7";
    catalogue::insertBook(h.data.openTable("tbBUKU", "iKodeBuku"), f, "1202612010001", "Admin", h.clock.now());
    const auto before = h.copies();

    // The author typed before the fetch stays as typed.
    h.find<QLineEdit>("edtAuthor")->setText("A. Hirata");
    h.typeIsbnAndEnter("9789793062792");
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(h.text("edtTITLE"), QString("Laskar Pelangi"));
    QCOMPARE(h.text("edtAuthor"), QString("A. Hirata"));
    QCOMPARE(h.text("edtPUBLISHER"), QString("Bentang Pustaka"));
    QCOMPARE(h.text("edtDDC"), QString("899.221"));
    QCOMPARE(h.text("edtBAHASA"), QString("INDONESIA"));
    QCOMPARE(h.text("edtKEYWORD"), QString("novel; school"));
    QCOMPARE(h.source("lblFromTITLE"), QString("from catalogue copy 1202612010001"));
    QCOMPARE(h.source("lblFromAuthor"), QString("<hidden>"));
    QCOMPARE(h.source("lblFromBAHASA"), QString("from catalogue copy 1202612010001"));
    QVERIFY(h.find<QLabel>("lblFetch")->text().contains("Kept as typed: Author"));
    // Enter moved on as it does in the other detail fields; nothing written.
    QVERIFY(h.find<QWidget>("rdbAsli")->hasFocus());
    QCOMPARE(h.copies(), before);
    QVERIFY(server.requests().empty());

    // Typing over a fetched value makes it the librarian's own.
    QLineEdit* title = h.find<QLineEdit>("edtTITLE");
    title->setFocus();
    QTest::keyClick(title, Qt::Key_End);
    QTest::keyClicks(title, " 2");
    QCOMPARE(h.source("lblFromTITLE"), QString("<hidden>"));
    QCOMPARE(h.source("lblFromDDC"), QString("from catalogue copy 1202612010001"));
}

void IsbnFetchTest::serverRecordFillsAndSaveWritesIt() {
    sru_test::RecordedSruServer server;
    // The first server has nothing; the second has the record.
    Harness h({server.address("/none"), server.address("/one")});
    const auto before = h.copies();
    h.find<QLineEdit>("edtISBN")->setText("0-261-10334-2");
    QTest::mouseClick(h.find<QPushButton>("bbtFetch"), Qt::LeftButton);
    // The fetch is under way until its answer is in the form, also after the
    // servers have answered and the asking thread has ended (no events are
    // handled meanwhile, so the answer cannot have reached the window).
    QThread::msleep(1500);
    QVERIFY(h.window->fetching());
    QVERIFY(h.text("edtTITLE").isEmpty());
    QVERIFY(h.waitForServers());
    QVERIFY2(h.dialogs.shown.empty(), qPrintable(h.dialogs.shown.empty() ? "" : h.dialogs.shown[0].text));
    QCOMPARE(h.text("edtTITLE"), QString("The hobbit"));
    QCOMPARE(h.text("edtAuthor"), QString("Tolkien, J. R. R."));
    QCOMPARE(h.text("edtPUBLISHER"), QString("Allen & Unwin"));
    QCOMPARE(h.source("lblFromTITLE"), QString("from 127.0.0.1"));
    QCOMPARE(h.source("lblFromPUBLISHER"), QString("from 127.0.0.1"));
    // The record has no class, language or key words: those stay empty, without a source.
    QCOMPARE(h.source("lblFromDDC"), QString("<hidden>"));
    QCOMPARE(h.copies(), before);

    // The copy is made and saved as any typed form is.
    h.find<QLineEdit>("edtKodeTanggal")->setText("20261211");
    QLineEdit* seq = h.find<QLineEdit>("edtKodeNomer");
    seq->setText("1");
    seq->setFocus();
    QTest::keyClick(seq, Qt::Key_Return);
    QVERIFY(h.window->editMode());
    QCOMPARE(h.bookField("1202612110001", "TITLE"), std::string("The hobbit"));
    h.find<QLineEdit>("edtCNRAK")->setText("R07");
    h.window->saveClicked();
    QCOMPARE(h.bookField("1202612110001", "AUTHOR"), std::string("Tolkien, J. R. R."));
    QCOMPARE(h.bookField("1202612110001", "PUBLISHER"), std::string("Allen & Unwin"));
    QCOMPARE(h.bookField("1202612110001", "ISBN"), std::string("0-261-10334-2"));
    QCOMPARE(h.bookField("1202612110001", "CNRAK"), std::string("R07"));
    QCOMPARE(h.bookField("1202612110001", "PTGSEDIT"), std::string("Librarian"));
    // The cleared form shows no source any more.
    QCOMPARE(h.source("lblFromTITLE"), QString("<hidden>"));
}

void IsbnFetchTest::severalRecordsTheLibrarianPicks() {
    sru_test::RecordedSruServer server;
    Harness h({server.address("/several")});
    QStringList offered;
    bool picked = false;
    // The pick list is a modal dialog: choose its second line once it is up.
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "dlgIsbnRecords") return;
        auto* list = dialog->findChild<QListWidget*>("lstIsbnRecords");
        for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
        list->setCurrentRow(1);
        picked = true;
        dialog->accept();
    });
    timer.start();
    h.typeIsbnAndEnter("9780261103344");
    QVERIFY(h.waitForServers());
    QTRY_VERIFY(picked);
    timer.stop();
    QCOMPARE(offered.size(), 3);
    QCOMPARE(offered[0], QString("The hobbit / Tolkien, J. R. R. / Allen & Unwin / ISBN 0261103342"));
    QCOMPARE(h.text("edtTITLE"), QString("The hobbit (illustrated)"));
    QVERIFY(h.dialogs.shown.empty());
}

void IsbnFetchTest::slowServerLeavesTheFormAsTypedAndTheWindowAnswering() {
    sru_test::RecordedSruServer server;
    Harness h({server.address("/slow")});
    h.find<QLineEdit>("edtTITLE")->setText("Typed title");
    h.typeIsbnAndEnter("9780261103344");
    QVERIFY(h.window->fetching());
    QVERIFY(!h.find<QPushButton>("bbtFetch")->isEnabled());
    // The window answers keys while the server is silent.
    QLineEdit* keywords = h.find<QLineEdit>("edtKEYWORD");
    keywords->setFocus();
    QTest::keyClicks(keywords, "sea");
    QCOMPARE(keywords->text(), QString("sea"));
    QVERIFY(h.waitForServers());
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    const QString msg = h.dialogs.shown[0].text;
    QVERIFY2(msg.contains("did not answer within 5 seconds"), qPrintable(msg));
    QVERIFY2(msg.contains("The form stays as typed."), qPrintable(msg));
    QCOMPARE(h.text("edtTITLE"), QString("Typed title"));
    QCOMPARE(h.text("edtKEYWORD"), QString("sea"));
    QCOMPARE(h.source("lblFromKEYWORD"), QString("<hidden>"));
    QVERIFY(h.find<QPushButton>("bbtFetch")->isEnabled());
}

void IsbnFetchTest::badIsbnAndBrokenAnswersAreMessages() {
    sru_test::RecordedSruServer server;
    Harness h({server.address("/broken"), server.address("/empty")});
    h.typeIsbnAndEnter("9780261103345");
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QVERIFY(h.dialogs.shown[0].text.contains("check digit does not match"));
    QVERIFY(!h.window->fetching());
    QVERIFY(server.requests().empty());
    QVERIFY(h.find<QWidget>("edtISBN")->hasFocus());

    h.typeIsbnAndEnter("9780261103344");
    QVERIFY(h.waitForServers());
    QCOMPARE(h.dialogs.shown.size(), std::size_t(2));
    const QString msg = h.dialogs.shown[1].text;
    QVERIFY2(msg.contains("is not XML") && msg.contains("is empty"), qPrintable(msg));
    QVERIFY(h.text("edtTITLE").isEmpty());

    // An ISBN shown and not typed again moves on with Enter, asking nobody.
    const auto asked = server.requests().size();
    QTest::keyClick(h.find<QLineEdit>("edtISBN"), Qt::Key_Return);
    QVERIFY(!h.window->fetching());
    QCOMPARE(server.requests().size(), asked);
    QVERIFY(h.find<QWidget>("rdbAsli")->hasFocus());
}

void IsbnFetchTest::answerArrivingAfterTheFormWasClearedIsDropped() {
    sru_test::RecordedSruServer server;
    Harness h({server.address("/late")});
    h.typeIsbnAndEnter("9780261103344");
    QVERIFY(h.window->fetching());
    // The librarian moves on to the next copy before the server answers.
    h.window->cancelClicked();
    QVERIFY(h.waitForServers());
    QVERIFY(h.text("edtTITLE").isEmpty());
    QCOMPARE(h.source("lblFromTITLE"), QString("<hidden>"));
    QVERIFY(h.dialogs.shown.empty());
    // Asked again, the same answer fills the form.
    h.typeIsbnAndEnter("9780261103344");
    QVERIFY(h.waitForServers());
    QCOMPARE(h.text("edtTITLE"), QString("The hobbit"));
}

void IsbnFetchTest::settingsWindowKeepsTheServerList() {
    Harness h({}, true);
    TfrmSETTOV settings(h.ctx, [] {}, [] {});
    settings.show();
    auto* list = settings.findChild<QPlainTextEdit*>("edtSRUServers");
    QVERIFY(list);
    QCOMPARE(list->toPlainText(), QString(catalogue::kDefaultSruServer));

    list->setPlainText("  http://lx2.loc.gov:210/LCDB\n\nhttps://sru.example.org/catalogue  \n");
    QTest::mouseClick(settings.findChild<QPushButton*>("btnSaveSRU"), Qt::LeftButton);
    QVERIFY(h.dialogs.shown.empty());
    const std::vector<std::string> two = {"http://lx2.loc.gov:210/LCDB", "https://sru.example.org/catalogue"};
    QCOMPARE(catalogue::readSruServers(h.data.table("tbSISTEM")), two);
    QCOMPARE(list->toPlainText(), QString("http://lx2.loc.gov:210/LCDB\nhttps://sru.example.org/catalogue"));

    // A line that is no address: refused, the saved list kept.
    list->setPlainText("http://lx2.loc.gov:210/LCDB\nsru.example.org");
    QTest::mouseClick(settings.findChild<QPushButton*>("btnSaveSRU"), Qt::LeftButton);
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.shown[0].kind, QString("error"));
    QVERIFY(h.dialogs.shown[0].text.startsWith("\"sru.example.org\" is not a server address."));
    QCOMPARE(catalogue::readSruServers(h.data.table("tbSISTEM")), two);

    // Emptied: no server is asked, and the book window says so.
    list->clear();
    QTest::mouseClick(settings.findChild<QPushButton*>("btnSaveSRU"), Qt::LeftButton);
    QVERIFY(catalogue::readSruServers(h.data.table("tbSISTEM")).empty());
    h.typeIsbnAndEnter("9780261103344");
    QVERIFY(!h.window->fetching());
    QCOMPARE(h.dialogs.shown.size(), std::size_t(2));
    QVERIFY(h.dialogs.shown[1].text.contains("no catalogue server is set"));
}

QTEST_MAIN(IsbnFetchTest)
#include "tst_isbn_fetch.moc"
