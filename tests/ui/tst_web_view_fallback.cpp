// When the browser plugin cannot be loaded on a display that could show web
// pages, every web view falls back to the link to the user's web browser,
// says why, and keeps working; the engine never enters the process.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "support/scripted.h"
#include "support/virtual_display.h"
#include "ui/online_view.h"
#include "ui/opener.h"

namespace {

bool engineMapped() {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("libQt6WebEngineCore");
}

QString brokenPlugin;  // set in main, before the first web view

}  // namespace

class WebViewFallbackTest : public QObject {
    Q_OBJECT

private slots:
    void brokenPluginGivesTheLinkAndItsReason();
};

void WebViewFallbackTest::brokenPluginGivesTheLinkAndItsReason() {
    QVERIFY(ui::embeddedBrowserAvailable());
    // Said once in the log, not at every window.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Web pages are offered as links to the web browser: the browser "
                                            "component .*tovirak-webview.so could not be loaded"));
    testing_support::RecordingOpener recording;
    ui::OnlineView view(recording);
    QVERIFY(!view.embedded());
    view.navigate("https://example.org/ddc?q=a%20b");
    auto* link = view.findChild<QLabel*>("lblAddress");
    QVERIFY(link);
    QVERIFY2(link->text().startsWith("<p>Web pages cannot be shown inside the program: the browser component " +
                                     brokenPlugin.toHtmlEscaped() + " could not be loaded ("),
             qPrintable(link->text()));
    QVERIFY(link->text().contains("This page opens in your web browser:"));
    emit link->linkActivated("open");
    QCOMPARE(recording.urls, QStringList{"https://example.org/ddc?q=a%20b"});

    // The browser window: the link, the message, its own history.
    ui::DesktopOpener opener;
    opener.openBrowserWindow("https://example.org/a", QRect(10, 40, 800, 600));
    opener.openBrowserWindow("https://example.org/b", QRect(10, 40, 800, 600));
    ui::BrowserWindow* browser = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<ui::BrowserWindow*>(w)) browser = b;
    QVERIFY(browser);
    QVERIFY(!browser->embedded());
    QVERIFY(browser->findChild<QLabel*>("lblAddress")->text().contains("could not be loaded"));
    QCOMPARE(browser->statusText(),
             QString("This computer shows no web pages inside the program: use the link to open "
                     "https://example.org/b in your web browser."));
    browser->back();
    QCOMPARE(browser->address(), QString("https://example.org/a"));
    QCOMPARE(browser->findChild<QLineEdit*>("edtAddress")->text(), QString("https://example.org/a"));
    browser->close();
    QVERIFY(!engineMapped());
}

int main(int argc, char** argv) {
    testing_support::VirtualDisplay display;
    qputenv("QT_QPA_PLATFORM", "xcb");
    // A plugin file that is there but broken (a half-copied installation).
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    brokenPlugin = dir.filePath("tovirak-webview.so");
    QFile broken(brokenPlugin);
    if (!broken.open(QIODevice::WriteOnly)) return 1;
    broken.write(QByteArray(4096, '\x7f'));
    broken.close();
    qputenv("TOVIRAK_WEBVIEW_PLUGIN", brokenPlugin.toLocal8Bit());
    QApplication app(argc, argv);
    WebViewFallbackTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_web_view_fallback.moc"
