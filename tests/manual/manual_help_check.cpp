// F1 in every window of the program opens that window's page of the topic
// help made from the manual: the viewer shows the page's title and, where
// the page has pictures, the pictures.
//
//   manual_help_check HELPDIR    (the folder of HELPTOV_EN.HLP and helppic/)

#include <QApplication>
#include <QFileInfo>
#include <QTextBrowser>
#include <QtTest>
#include <filesystem>
#include <map>

#include "app/identity.h"
#include "core/help_files.h"
#include "manual/window_tour.h"
#include "ui/help_viewer.h"

namespace {

// Set once in main, before any slot runs, to the absolute path of the folder given on the command
// line. Each data row reads HELPTOV_EN.HLP from this folder and hands the same folder to the
// window tour.
QString helpDirectory;

// The documented topic of each window: F1 must open exactly this page.
const std::map<QString, int> kTopics = {
    {"main", 90},           {"login", 90},          {"settings", 100},       {"book-entry", 180},
    {"digital-entry", 180}, {"desk-borrow", 160},   {"desk-return", 160},    {"members", 190},
    {"book-search", 140},   {"member-search", 150}, {"digital-search", 140}, {"report", 200},
    {"report-preview", 200}, {"catalogue-export", 200}, {"stock-opname", 200}, {"tools", 280},
    {"label-printing", 220}, {"card-printing", 220}, {"withdrawal", 230},    {"stock-take", 280},
    {"school-year", 280},   {"import-copies", 280}, {"import-members", 280}, {"about", 250},
};

}  // namespace

class ManualHelpCheck : public QObject {
    Q_OBJECT
private slots:
    void everyWindowHasADocumentedTopic();
    void f1OpensTheWindowsPage_data();
    void f1OpensTheWindowsPage();
};

// Guards the lookup in f1OpensTheWindowsPage: a window listed by windowTable but missing here
// would make kTopics.at throw std::out_of_range there. Here it shows instead as a message naming
// the window's key.
void ManualHelpCheck::everyWindowHasADocumentedTopic() {
    for (const manual::WindowInfo& w : manual::windowTable())
        QVERIFY2(kTopics.count(w.key), qPrintable("no topic listed for window " + w.key));
}

// Gives one data row per window in the tour's table, named by its key, so each window passes or
// fails on its own.
void ManualHelpCheck::f1OpensTheWindowsPage_data() {
    QTest::addColumn<QString>("window");
    for (const manual::WindowInfo& w : manual::windowTable()) QTest::newRow(qPrintable(w.key)) << w.key;
}

void ManualHelpCheck::f1OpensTheWindowsPage() {
    QFETCH(QString, window);
    const int topic = kTopics.at(window);
    const std::string file = (helpDirectory + "/HELPTOV_EN.HLP").toStdString();
    const core::HelpTopic page = core::readHelpTopic(file, topic);
    QVERIFY2(page.found, qPrintable(QString("the topic help has no page %1").arg(topic)));
    // Only pages whose text holds a "#picture " line must show an <img> in the viewer. For any
    // other page only the title is compared.
    const bool hasPicture = page.text.find("#picture ") != std::string::npos;

    QString title, html;
    try {
        manual::WindowTour tour(helpDirectory);
        tour.visit(window, {}, [&](QWidget* shown, QWidget*) {
            QWidget* focus = shown->focusWidget() ? shown->focusWidget() : shown;
            // The help window opens modally, so the F1 click goes through withModalWindow. Its
            // title and HTML are read in the callback while the dialog named "frmHelp" is still
            // open.
            manual::withModalWindow([&] { QTest::keyClick(focus, Qt::Key_F1); }, "frmHelp", [&](QWidget* help) {
                title = help->windowTitle();
                html = help->findChild<QTextBrowser*>("txtHelp")->toHtml();
            });
        });
    } catch (const std::exception& e) {
        // Any exception from building or touring the window becomes a test failure carrying its
        // message, not an abort of the whole run.
        QFAIL(e.what());
    }
    QCOMPARE(title, "TOVIRAK help - " + QString::fromStdString(page.title));
    if (hasPicture) QVERIFY2(html.contains("<img"), "the page's pictures are not shown");
}

int main(int argc, char** argv) {
    // Set before QApplication is constructed, because Qt chooses the platform plugin then;
    // offscreen lets the check run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app::setApplicationIdentity();
    QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: manual_help_check HELPDIR [Qt Test options]\n");
        return 2;
    }
    // takeAt removes the folder from args, so only the remaining arguments reach QTest::qExec as
    // Qt Test options.
    helpDirectory = QFileInfo(args.takeAt(1)).absoluteFilePath();
    ManualHelpCheck check;
    return QTest::qExec(&check, args);
}

#include "manual_help_check.moc"
