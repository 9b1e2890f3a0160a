// The desktop opener as the program uses it: the web browser window it
// shows for "Open" on a web item (above the modal windows, reused, with the
// controls of a browser), and its refusal to hand over a file for which the
// desktop has no program.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include "ui/opener.h"

namespace {

QList<QMainWindow*> browserWindows() {
    QList<QMainWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w); m && m->objectName() == "WebBrowserWindow")
            out << m;
    return out;
}

QString addressOf(QMainWindow* browser) {
    return browser->findChild<QLineEdit*>("edtAddress")->text();
}

// Clicks the tool bar button of an action as a user would: the click goes
// through the window system, which drops it for a window that a modal
// window blocks.
void clickAction(QMainWindow* browser, const char* name) {
    auto* action = browser->findChild<QAction*>(name);
    QVERIFY2(action, name);
    auto* bar = browser->findChild<QToolBar*>("tbrNavigation");
    QWidget* button = bar->widgetForAction(action);
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

class DesktopOpenerTest : public QObject {
    Q_OBJECT

private slots:
    void browserWindowComesAboveTheModalWindowsAndIsReused();
    void fileWithoutAProgramIsNotHandedOver();
};

void DesktopOpenerTest::browserWindowComesAboveTheModalWindowsAndIsReused() {
    ui::DesktopOpener opener;
    // The search and the detail, both modal, as "Open" finds them.
    QDialog search;
    search.setWindowModality(Qt::ApplicationModal);
    search.show();
    QTRY_COMPARE(QApplication::activeWindow(), &search);
    auto* detail = new QDialog(&search);
    detail->setWindowModality(Qt::ApplicationModal);
    detail->show();
    detail->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), detail);
    QCOMPARE(QApplication::activeModalWidget(), detail);

    opener.openBrowserWindow("https://example.org/a", QRect(1, 47, 971, 671));
    QCOMPARE(browserWindows().size(), 1);
    QMainWindow* browser = browserWindows().front();
    QVERIFY(browser->isVisible());
    QCOMPARE(browser->parentWidget(), detail);
    QCOMPARE(browser->size(), QSize(971, 671));
    QTRY_COMPARE(QApplication::activeWindow(), browser);
    QCOMPARE(addressOf(browser), QString("https://example.org/a"));
    // What a browser window shows: menus, navigation, address and status line.
    QStringList menus;
    for (QAction* a : browser->menuBar()->actions()) menus << a->text();
    QCOMPARE(menus, QStringList({"&File", "&Go"}));
    QVERIFY(!browser->findChild<QLabel*>("lblStatus")->text().isEmpty());
    QVERIFY(browser->statusBar()->isVisible());
    QVERIFY(!browser->findChild<QAction*>("actBack")->isEnabled());

    // A second press: the same window, navigated and to the front again.
    detail->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), detail);
    opener.openBrowserWindow("https://example.org/b", QRect(1, 47, 971, 671));
    QCOMPARE(browserWindows().size(), 1);
    QCOMPARE(browserWindows().front(), browser);
    QTRY_COMPARE(QApplication::activeWindow(), browser);
    QCOMPARE(addressOf(browser), QString("https://example.org/b"));

    // It takes clicks while the modal windows are open.
    clickAction(browser, "actBack");
    QCOMPARE(addressOf(browser), QString("https://example.org/a"));
    QVERIFY(browser->findChild<QAction*>("actForward")->isEnabled());
    clickAction(browser, "actForward");
    QCOMPARE(addressOf(browser), QString("https://example.org/b"));
    clickAction(browser, "actReload");
    QCOMPARE(addressOf(browser), QString("https://example.org/b"));
    // An address typed and Enter: a new entry, nothing to go forward to.
    auto* address = browser->findChild<QLineEdit*>("edtAddress");
    address->setText("https://example.org/c");
    QTest::keyClick(address, Qt::Key_Return);
    QCOMPARE(addressOf(browser), QString("https://example.org/c"));
    QVERIFY(!browser->findChild<QAction*>("actForward")->isEnabled());
    clickAction(browser, "actBack");
    QCOMPARE(addressOf(browser), QString("https://example.org/b"));

    // It was opened from the detail and closes with it.
    QPointer<QMainWindow> gone = browser;
    delete detail;
    QVERIFY(gone.isNull());
    opener.openBrowserWindow("https://example.org/d", QRect(1, 47, 971, 671));
    QCOMPARE(browserWindows().size(), 1);
    QCOMPARE(browserWindows().front()->parentWidget(), &search);
    QCOMPARE(addressOf(browserWindows().front()), QString("https://example.org/d"));
}

// The program for a file is looked up as the desktop's "open" does it
// (xdg-mime over the XDG folders), here in folders the test controls.
void DesktopOpenerTest::fileWithoutAProgramIsNotHandedOver() {
    QTemporaryDir xdg;
    QVERIFY(xdg.isValid());
    const QString root = xdg.path();
    QDir(root).mkpath("config");
    QDir(root).mkpath("data/applications");
    // The system's type database stays visible (file types are told by it),
    // its programs do not.
    QDir(root).mkpath("data-system");
    const QString mime = QStandardPaths::locate(QStandardPaths::GenericDataLocation, "mime",
                                                QStandardPaths::LocateDirectory);
    QVERIFY2(!mime.isEmpty(), "the shared MIME database is not installed");
    QVERIFY(QFile::link(mime, root + "/data-system/mime"));
    qputenv("XDG_CONFIG_HOME", (root + "/config").toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", (root + "/config-system").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + "/data").toLocal8Bit());
    qputenv("XDG_DATA_DIRS", (root + "/data-system").toLocal8Bit());
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"})
        qunsetenv(name);

    const QString text = root + "/notes.txt";
    const QString table = root + "/list.csv";
    const QString odd = root + "/scan.tovirakraw";
    for (const QString& path : {text, table}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("a,b\n1,2\n");
    }
    {
        QFile f(odd);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x00\x01\x02\xff\xfe binary", 14));
    }

    ui::DesktopOpener opener;
    // Nothing registered: no program, and nothing is started.
    QCOMPARE(ui::applicationFor(text), QString());
    QVERIFY(!opener.openDocument(odd));
    QVERIFY(!opener.openDocument(text));
    QVERIFY(!opener.openDocument(root + "/missing.pdf"));

    // A program for plain text opens text files and the types derived from it.
    QFile entry(root + "/data/applications/viewer.desktop");
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write(
        "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\nMimeType=text/plain;\n");
    entry.close();
    QFile list(root + "/config/mimeapps.list");
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\ntext/plain=viewer.desktop\n");
    list.close();
    QCOMPARE(ui::applicationFor(text), QString("viewer.desktop"));
    QCOMPARE(ui::applicationFor(table), QString("viewer.desktop"));
    QCOMPARE(ui::applicationFor(odd), QString());
}

QTEST_MAIN(DesktopOpenerTest)
#include "tst_desktop_opener.moc"
