// TOVIRAK: library management for schools and small public libraries.

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>

#include "app/identity.h"
#include "app/program_windows.h"
#include "app/uTOVIRAK.h"
#include "core/clock.h"
#include "core/error.h"
#include "ui/dialogs.h"
#include "ui/opener.h"

namespace {

// One central handler: an engine or conversion failure that escapes a
// window's handler is shown in the standard error box, and the program goes on.
class TovirakApplication : public QApplication {
public:
    using QApplication::QApplication;
    ui::Dialogs* dialogs = nullptr;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            if (dialogs) dialogs->error(activeWindow(), QString::fromStdString(e.what()));
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The embedded browser refuses to run its sandbox as root (kiosk machines).
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    TovirakApplication app(argc, argv);
    app::setApplicationIdentity();
    QLocale::setDefault(QLocale::c());
    // Data shown in labels is never read as markup.
    ui::showLabelsAsPlainText(&app);

    ui::MessageBoxDialogs dialogs;
    ui::DesktopOpener opener;
    core::SystemClock clock;
    app.dialogs = &dialogs;

    TfrmTOVIRAK mainWindow(dialogs, opener, clock, app::programWindows(), QDir::currentPath());
    // Without a window manager (a kiosk session) maximising is not honoured;
    // start at the size of the screen all the same.
    if (QScreen* screen = QGuiApplication::primaryScreen()) mainWindow.setGeometry(screen->availableGeometry());
    mainWindow.showMaximized();
    QTimer::singleShot(0, &mainWindow, [&mainWindow] { mainWindow.runDailyBackup(); });
    return app.exec();
}
