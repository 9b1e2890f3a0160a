#include "ui/opener.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "ui/online_view.h"

namespace ui {

QString applicationFor(const QString& path) {
    // The desktop's "open" (xdg-open) looks the type's default program up
    // with xdg-mime; without xdg-mime it cannot open anything either.
    const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
    if (xdgMime.isEmpty()) return {};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (!type.isValid()) return {};
    QStringList names{type.name()};
    names << type.allAncestors();
    for (const QString& name : names) {
        QProcess query;
        query.start(xdgMime, {"query", "default", name});
        if (!query.waitForFinished(5000)) {
            query.kill();
            query.waitForFinished();
            continue;
        }
        const QString desktopFile = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
        if (query.exitCode() == 0 && !desktopFile.isEmpty()) return desktopFile;
    }
    return {};
}

DesktopOpener::~DesktopOpener() { delete m_browser.data(); }

bool DesktopOpener::openDocument(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    // Without the shared type database nothing can be told about the file:
    // the desktop is left to try, as before the check.
    if (QMimeDatabase().mimeTypeForFile(path).isValid() && applicationFor(path).isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopOpener::openUrl(const QString& address) {
    // The address is already encoded as the lookup rules want it.
    return QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode));
}

bool DesktopOpener::openBrowserWindow(const QString& address, const QRect& geometry) {
    // A window opened while a modal window runs is blocked by it and stays
    // behind it, unless it belongs to that modal window.
    QWidget* owner = QApplication::activeModalWidget();
    if (m_browser && m_browser->parentWidget() != owner) {
        m_browser->setParent(owner, m_browser->windowFlags() | Qt::Window);
    }
    if (!m_browser) {
        m_browser = new BrowserWindow(*this, owner);
        m_browser->setAttribute(Qt::WA_DeleteOnClose);
        // Left open, it does not keep the program running after the main window closed.
        m_browser->setAttribute(Qt::WA_QuitOnClose, false);
        m_browser->setGeometry(geometry);
    }
    m_browser->navigate(address);
    if (m_browser->isMinimized()) m_browser->showNormal();
    m_browser->show();
    m_browser->raise();
    m_browser->activateWindow();
    return true;
}

}  // namespace ui
