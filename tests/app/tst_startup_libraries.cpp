// The libraries only some desks need are opened on first use: the program
// starts and shows its main window on a file library without the PostgreSQL
// client (libpq) or the YAZ toolkit in the process, and without the TLS,
// Kerberos, LDAP and XSLT libraries they bring. A library on a server loads
// libpq and works; reading a record for the ISBN look-up loads YAZ and works;
// when either cannot be loaded the user is told which library is missing and
// a file library goes on working.
//
// The cases run in order in one process: nothing may load the libraries
// before the case that expects them absent.

#include <QApplication>
#include <QFile>
#include <QtTest>

#include <cstdlib>
#include <memory>

#include "app/uTOVIRAK.h"
#include "catalogue/marc_fields.h"
#include "catalogue/marc_samples.h"
#include "catalogue/yaz_library.h"
#include "core/error.h"
#include "store/connection.h"
#include "store/pq_library.h"
#include "store/server_link.h"
#include "store/table.h"
#include "support/fixture.h"
#include "support/scripted.h"
#include "ui/opener.h"

namespace {

// The libraries that must stay out of a start on a file library: the two
// opened on demand and a few of the ones only they bring in.
const char* const kOnDemand[] = {"libpq.so", "libyaz.so", "libgssapi_krb5.so", "libldap-", "libxslt.so"};

QByteArray maps() {
    QFile f("/proc/self/maps");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList mappedOnDemandLibraries() {
    const QByteArray m = maps();
    QStringList found;
    for (const char* name : kOnDemand)
        if (m.contains(name)) found << name;
    return found;
}

// Sets an environment variable for one scope, and puts the earlier value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

std::string sampleRecord() {
    using namespace marc_samples;
    return marcXml({data("245", "10", {{'a', "Tales of numbers"}}), data("100", "1 ", {{'a', "Blyton, Enid"}})});
}

// The main window as the program starts it, on the installation in `dir`.
struct Program {
    testing_support::ScriptedDialogs dialogs;
    ui::DesktopOpener opener;
    core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
    std::unique_ptr<TfrmTOVIRAK> window;

    explicit Program(const std::string& dir) {
        window = std::make_unique<TfrmTOVIRAK>(dialogs, opener, clock, WindowFactories{}, QString::fromStdString(dir));
        window->showMaximized();
    }
};

}  // namespace

class StartupLibrariesTest : public QObject {
    Q_OBJECT

private slots:
    void mainWindowOnAFileLibraryStartsWithoutThem();
    void missingLibrariesAreNamedAndFilesStillWork();
    void serverLibraryLoadsTheClientAndWorks();
    void recordLookUpLoadsTheToolkitAndWorks();
    void wrongFilesAreRefusedByName_data();
    void wrongFilesAreRefusedByName();
};

void StartupLibrariesTest::mainWindowOnAFileLibraryStartsWithoutThem() {
    // A file library, even when the server tests run.
    ScopedEnv noServer("TOVIRAK_TEST_SERVER", nullptr);
    testing_support::TempInstallation inst{true};
    Program program(inst.dir());
    QVERIFY(QTest::qWaitForWindowExposed(program.window.get()));
    QVERIFY2(program.dialogs.shown.empty(), "the start on a file library showed a message");
    QVERIFY(program.window->isVisible());
    const QStringList loaded = mappedOnDemandLibraries();
    QVERIFY2(loaded.isEmpty(), qPrintable("loaded at start: " + loaded.join(", ")));
    QVERIFY(!store::pqLoaded());
    QVERIFY(!catalogue::yazLoaded());
}

void StartupLibrariesTest::missingLibrariesAreNamedAndFilesStillWork() {
    testing_support::TempDir dir;
    const std::string missingPq = dir.path("lib/libpq.so.5");
    const std::string missingYaz = dir.path("lib/libyaz.so.5");
    ScopedEnv pqEnv("TOVIRAK_LIBPQ", missingPq.c_str());
    ScopedEnv yazEnv("TOVIRAK_LIBYAZ", missingYaz.c_str());

    // A link file: the library is on a server, which needs libpq.
    const std::string link = dir.path("TOVIRAK.ABS");
    store::writeServerLink(link, {"host=/nonexistent dbname=library", "tovirak_library"});
    store::Connection server("library");
    server.setFileName(link);
    try {
        server.open();
        QFAIL("a library on a server opened without libpq");
    } catch (const core::Error& e) {
        const QString why = e.what();
        QVERIFY2(why.contains("PostgreSQL client library") && why.contains(QString::fromStdString(missingPq)),
                 qPrintable(why));
    }
    QVERIFY(!server.isOpen());

    // The ISBN look-up answers with the reason instead of a record.
    const catalogue::MarcRecord record = catalogue::readMarcXmlRecord(sampleRecord());
    QVERIFY(!record.fields);
    QVERIFY2(QString::fromStdString(record.error).contains("YAZ toolkit") &&
                 QString::fromStdString(record.error).contains(QString::fromStdString(missingYaz)),
             record.error.c_str());

    // A file library is not touched by either.
    ScopedEnv noServer("TOVIRAK_TEST_SERVER", nullptr);
    testing_support::TempInstallation inst;
    store::Connection file("library");
    file.setFileName(inst.library());
    file.open();
    store::Table t(file, "tBUKU");
    t.open();
    QCOMPARE(mappedOnDemandLibraries(), QStringList{});
}

void StartupLibrariesTest::serverLibraryLoadsTheClientAndWorks() {
    if (testing_support::testServer().empty()) QSKIP("runs under ctest with the test cluster (TOVIRAK_TEST_SERVER)");
    // Made by the program's own copy to the server, which loads libpq (the
    // earlier failure is not kept).
    testing_support::TempInstallation inst{true};
    QVERIFY(store::readServerLink(inst.library()));
    Program program(inst.dir());
    QVERIFY(QTest::qWaitForWindowExposed(program.window.get()));
    QVERIFY2(program.dialogs.shown.empty(), "the start on a server library showed a message");
    QVERIFY(store::pqLoaded());
    QVERIFY(maps().contains("libpq.so"));

    store::Connection c("library");
    c.setFileName(inst.library());
    c.open();
    store::Table books(c, "tBUKU");
    books.open();
    QVERIFY(books.recordCount() > 0);
}

void StartupLibrariesTest::recordLookUpLoadsTheToolkitAndWorks() {
    const catalogue::MarcRecord record = catalogue::readMarcXmlRecord(sampleRecord());
    QVERIFY2(record.fields, record.error.c_str());
    QCOMPARE(QString::fromStdString(record.fields->title), QString("Tales of numbers"));
    QCOMPARE(QString::fromStdString(record.fields->author), QString("Blyton, Enid"));
    QVERIFY(catalogue::yazLoaded());
    QVERIFY(maps().contains("libyaz.so"));
}

// A file in the library's place that is another library: refused by name,
// with the function it lacks.
void StartupLibrariesTest::wrongFilesAreRefusedByName_data() {
    QTest::addColumn<QString>("which");
    QTest::newRow("libpq") << "libpq";
    QTest::newRow("libyaz") << "libyaz";
}

void StartupLibrariesTest::wrongFilesAreRefusedByName() {
    QFETCH(QString, which);
    const std::vector<std::string> sqlite{"libsqlite3.so.0"};
    try {
        if (which == "libpq")
            store::loadPqLibrary(sqlite);
        else
            catalogue::loadYazLibrary(sqlite);
        QFAIL("another library was taken for it");
    } catch (const core::Error& e) {
        const QString why = e.what();
        const QString expected = which == "libpq" ? "libsqlite3.so.0 is not the PostgreSQL client library: it has no PQ"
                                                  : "libsqlite3.so.0 is not the YAZ toolkit: it has no ";
        QVERIFY2(why.startsWith(expected), qPrintable(why));
    }
}

int main(int argc, char** argv) {
    qunsetenv("TOVIRAK_LIBPQ");
    qunsetenv("TOVIRAK_LIBYAZ");
    QApplication app(argc, argv);
    StartupLibrariesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup_libraries.moc"
