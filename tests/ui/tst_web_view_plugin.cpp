// The embedded browser comes from a plugin loaded on first use: the program
// starts and shows its main window without the browser engine in the
// process, and the first web view brings it in. Run on a virtual X display,
// since the embedded browser is never made offscreen.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QtTest>

#include "app/uTOVIRAK.h"
#include "store/key_values.h"
#include "support/fixture.h"
#include "support/scripted.h"
#include "support/virtual_display.h"
#include "ui/online_view.h"
#include "ui/opener.h"

namespace {

// Whether the browser engine's library is mapped into this process.
bool engineMapped() {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("libQt6WebEngineCore");
}

ui::BrowserWindow* browserWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<ui::BrowserWindow*>(w)) return b;
    return nullptr;
}

// The main window as the program starts it, on a fresh installation whose
// start-page option is `vb`.
struct Program {
    testing_support::TempInstallation inst{true};
    testing_support::ScriptedDialogs dialogs;
    ui::DesktopOpener opener;
    core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
    std::unique_ptr<TfrmTOVIRAK> window;

    explicit Program(const std::string& vb) {
        {
            store::Connection c("w");
            c.setFileName(inst.workstation());
            c.open();
            store::Table t(c, "SISTEM");
            store::writeVariable(t, store::kSettingsLayout, "VB", vb);
        }
        window = std::make_unique<TfrmTOVIRAK>(dialogs, opener, clock, WindowFactories{},
                                               QString::fromStdString(inst.dir()));
        window->showMaximized();
    }
};

}  // namespace

class WebViewPluginTest : public QObject {
    Q_OBJECT

private slots:
    void engineStaysOutUntilAWebViewOpens();
    void onlineStartPageShowsTheEmbeddedBrowser();
    void pluginFilesThatCannotServe_data();
    void pluginFilesThatCannotServe();
};

void WebViewPluginTest::engineStaysOutUntilAWebViewOpens() {
    QVERIFY(ui::embeddedBrowserAvailable());
    // The engine finds the shared GL context it draws with, though the
    // program made none at start.
    QTest::failOnWarning(QRegularExpression("initialized from a plugin|WebEngineContext used before|"
                                            "AA_ShareOpenGLContexts"));
    Program program("");
    QVERIFY(QTest::qWaitForWindowExposed(program.window.get()));
    QVERIFY(program.dialogs.shown.empty());
    QVERIFY2(!engineMapped(), "the browser engine is loaded before any web view was asked for");

    // "Open" on a web item: the program's own browser window, with the page inside it.
    program.opener.openBrowserWindow(
        "data:text/html,<title>Shelf list</title><body style='background:%23ff0000'><p>1</p></body>",
        QRect(10, 40, 800, 600));
    ui::BrowserWindow* browser = browserWindow();
    QVERIFY(browser);
    QVERIFY(browser->embedded());
    QVERIFY(engineMapped());
    QVERIFY(browser->findChild<QWidget*>("WebBrowser"));
    QVERIFY(!browser->findChild<QLabel*>("lblAddress"));
    // The page's reports reach the window: its title, the end of loading.
    QTRY_COMPARE_WITH_TIMEOUT(browser->windowTitle(), QString("Shelf list"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(browser->statusText(), QString("Done"), 60000);
    QVERIFY(browser->address().startsWith("data:text/html"));
    QVERIFY(QOpenGLContext::globalShareContext());
    // And it is drawn: the page's red in the middle of the view.
    QWidget* page = browser->findChild<QWidget*>("WebBrowser");
    QTRY_COMPARE_WITH_TIMEOUT(page->grab().toImage().pixelColor(page->width() / 2, page->height() / 2),
                              QColor(Qt::red), 30000);

    // A second page, then back through the page's own history.
    program.opener.openBrowserWindow("data:text/html,<title>Second</title>", QRect(10, 40, 800, 600));
    QCOMPARE(browserWindow(), browser);
    QTRY_COMPARE_WITH_TIMEOUT(browser->windowTitle(), QString("Second"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(browser->findChild<QAction*>("actBack")->isEnabled(), 30000);
    browser->back();
    QTRY_COMPARE_WITH_TIMEOUT(browser->windowTitle(), QString("Shelf list"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(browser->findChild<QLineEdit*>("edtAddress")->text(), browser->address(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(browser->findChild<QAction*>("actForward")->isEnabled(), 30000);
    browser->close();
}

void WebViewPluginTest::onlineStartPageShowsTheEmbeddedBrowser() {
    Program program("Y");
    QVERIFY(QTest::qWaitForWindowExposed(program.window.get()));
    auto* panel = program.window->findChild<QWidget*>("pnlOnline");
    QVERIFY(panel && panel->isVisible());
    auto* view = panel->findChild<ui::OnlineView*>();
    QVERIFY(view);
    QVERIFY(view->embedded());
    QVERIFY(view->findChild<QWidget*>("WebBrowser"));
    QVERIFY(!view->address().isEmpty());
}

// Files in the plugin's place that cannot serve: the search stops at the
// first that exists, with a reason the user can act on, and nothing breaks.
void WebViewPluginTest::pluginFilesThatCannotServe_data() {
    QTest::addColumn<QString>("contents");  // "" leaves the file missing; "qt:" copies a Qt plugin
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "" << "was not found (looked for: ";
    QTest::newRow("not a library") << "not a shared object\n" << "could not be loaded (";
    QTest::newRow("another plugin") << "qt:imageformats/libqgif.so" << "is not the browser component of this program.";
}

void WebViewPluginTest::pluginFilesThatCannotServe() {
    QFETCH(QString, contents);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("tovirak-webview.so");
    if (contents.startsWith("qt:")) {
        QVERIFY(QFile::copy(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/" + contents.mid(3), path));
    } else if (!contents.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents.toUtf8());
    }
    // The real plugin after it is never reached when a file is in the way.
    const QString real = QCoreApplication::applicationDirPath() + "/tovirak-webview.so";
    QVERIFY(QFile::exists(real));
    const ui::WebViewPlugin loaded =
        ui::loadWebViewPlugin({dir.filePath("missing/tovirak-webview.so"), path, real});
    if (contents.isEmpty()) {
        QVERIFY(loaded.factory);  // both missing ones are passed over
        QVERIFY(loaded.problem.isEmpty());
        const ui::WebViewPlugin none = ui::loadWebViewPlugin({path});
        QVERIFY(!none.factory);
        QVERIFY2(none.problem.contains(reason) && none.problem.contains(path), qPrintable(none.problem));
        return;
    }
    QVERIFY(!loaded.factory);
    QVERIFY2(loaded.problem.contains(reason) && loaded.problem.contains(path), qPrintable(loaded.problem));
}

int main(int argc, char** argv) {
    testing_support::VirtualDisplay display;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("TOVIRAK_WEBVIEW_PLUGIN");
    // As the program starts: the engine's sandbox refuses to run as root.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    WebViewPluginTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_web_view_plugin.moc"
