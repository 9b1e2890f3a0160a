#include "ui/opener.h"

#include <QDesktopServices>
#include <QUrl>

#ifdef TOVIRAK_HAVE_WEBENGINE
#include <QGuiApplication>
#include <QWebEngineView>
#endif

namespace ui {

bool DesktopOpener::openDocument(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopOpener::openUrl(const QString& address) {
    // The address is already encoded as the lookup rules want it.
    return QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode));
}

bool DesktopOpener::openBrowserWindow(const QString& address, const QRect& geometry) {
#ifdef TOVIRAK_HAVE_WEBENGINE
    if (QGuiApplication::platformName() != "offscreen" &&
        QGuiApplication::platformName() != "minimal") {
        // A window of its own, resizable, freed when closed; it outlives the
        // window that opened it.
        auto* view = new QWebEngineView;
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setObjectName("WebBrowserWindow");
        view->setWindowTitle(address);
        view->setGeometry(geometry);
        view->setUrl(QUrl::fromUserInput(address));
        view->show();
        return true;
    }
#endif
    (void)geometry;
    return openUrl(address);
}

}  // namespace ui
