#include "ui/online_view.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/opener.h"

#ifdef TOVIRAK_HAVE_WEBENGINE
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

namespace ui {

namespace {

constexpr const char* kLinkPage =
    "<p>This page opens in your web browser:</p><p><a href=\"open\">%1</a></p>";

QLabel* linkLabel(QWidget* parent) {
    auto* link = new QLabel(parent);
    link->setObjectName("lblAddress");
    link->setTextFormat(Qt::RichText);  // a link; the address in it is escaped
    link->setAlignment(Qt::AlignCenter);
    link->setWordWrap(true);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return link;
}

}  // namespace

bool embeddedBrowserAvailable() {
#ifdef TOVIRAK_HAVE_WEBENGINE
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
#else
    return false;
#endif
}

OnlineView::OnlineView(Opener& opener, QWidget* parent) : QWidget(parent), m_opener(opener) {
    setObjectName("OnlineView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
#ifdef TOVIRAK_HAVE_WEBENGINE
    if (embeddedBrowserAvailable()) {
        auto* view = new QWebEngineView(this);
        view->setObjectName("WebBrowser");
        m_browser = view;
        layout->addWidget(view);
        return;
    }
#endif
    m_link = linkLabel(this);
    connect(m_link, &QLabel::linkActivated, this, [this](const QString&) { m_opener.openUrl(m_address); });
    layout->addWidget(m_link);
}

void OnlineView::navigate(const QString& address) {
    m_address = address;
#ifdef TOVIRAK_HAVE_WEBENGINE
    if (auto* view = qobject_cast<QWebEngineView*>(m_browser)) {
        view->setUrl(QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode));
        return;
    }
#endif
    m_link->setText(QString(kLinkPage).arg(address.toHtmlEscaped()));
}

// ---- BrowserWindow

BrowserWindow::BrowserWindow(Opener& opener, QWidget* parent)
    : QMainWindow(parent), m_opener(opener) {
    setObjectName("WebBrowserWindow");
    // A window of its own even when it has an owner (the modal window that
    // opened it, which it then stays above and is not blocked by).
    setWindowFlag(Qt::Window);
    setWindowTitle("Web Browser");

    m_back = new QAction(style()->standardIcon(QStyle::SP_ArrowBack), "Back", this);
    m_back->setObjectName("actBack");
    m_back->setShortcut(QKeySequence::Back);
    m_forward = new QAction(style()->standardIcon(QStyle::SP_ArrowForward), "Forward", this);
    m_forward->setObjectName("actForward");
    m_forward->setShortcut(QKeySequence::Forward);
    m_reload = new QAction(style()->standardIcon(QStyle::SP_BrowserReload), "Reload", this);
    m_reload->setObjectName("actReload");
    m_reload->setShortcut(QKeySequence::Refresh);
    auto* external = new QAction("Open in Web Browser", this);
    external->setObjectName("actExternal");
    auto* close = new QAction("Close", this);
    close->setObjectName("actClose");
    close->setShortcut(QKeySequence::Close);
    connect(m_back, &QAction::triggered, this, [this] { back(); });
    connect(m_forward, &QAction::triggered, this, [this] { forward(); });
    connect(m_reload, &QAction::triggered, this, [this] { reload(); });
    connect(external, &QAction::triggered, this, [this] { m_opener.openUrl(address()); });
    connect(close, &QAction::triggered, this, &QWidget::close);

    QMenu* file = menuBar()->addMenu("&File");
    file->addAction(external);
    file->addSeparator();
    file->addAction(close);
    QMenu* go = menuBar()->addMenu("&Go");
    go->addAction(m_back);
    go->addAction(m_forward);
    go->addAction(m_reload);

    QToolBar* bar = addToolBar("Navigation");
    bar->setObjectName("tbrNavigation");
    bar->setMovable(false);
    bar->addAction(m_back);
    bar->addAction(m_forward);
    bar->addAction(m_reload);
    m_edtAddress = new QLineEdit(bar);
    m_edtAddress->setObjectName("edtAddress");
    m_edtAddress->setClearButtonEnabled(true);
    bar->addWidget(m_edtAddress);
    connect(m_edtAddress, &QLineEdit::returnPressed, this, [this] {
        const QString typed = m_edtAddress->text().trimmed();
        if (!typed.isEmpty()) navigate(typed);
    });

    m_status = new QLabel(statusBar());
    m_status->setObjectName("lblStatus");
    m_status->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(m_status, 1);

#ifdef TOVIRAK_HAVE_WEBENGINE
    if (embeddedBrowserAvailable()) {
        auto* view = new QWebEngineView(this);
        view->setObjectName("WebBrowser");
        m_page = view;
        setCentralWidget(view);
        connect(view, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
            m_edtAddress->setText(url.toString());
            updateActions();
        });
        connect(view, &QWebEngineView::titleChanged, this, [this](const QString& title) {
            setWindowTitle(title.isEmpty() ? QString("Web Browser") : title);
        });
        connect(view, &QWebEngineView::loadStarted, this, [this] {
            setStatus("Loading " + address() + " ...");
            updateActions();
        });
        connect(view, &QWebEngineView::loadProgress, this, [this](int percent) {
            setStatus(QString("Loading %1 ... %2%").arg(address()).arg(percent));
        });
        connect(view, &QWebEngineView::loadFinished, this, [this](bool ok) {
            setStatus(ok ? QString("Done") : "The page could not be loaded: " + address());
            updateActions();
        });
        connect(view->page(), &QWebEnginePage::linkHovered, this, [this](const QString& url) {
            // The link under the mouse, as browsers show it; the last state when it leaves.
            if (!url.isEmpty())
                m_status->setText(url);
            else
                m_status->setText(m_lastStatus);
        });
        updateActions();
        return;
    }
#endif
    m_link = linkLabel(this);
    connect(m_link, &QLabel::linkActivated, this,
            [this](const QString&) { m_opener.openUrl(address()); });
    setCentralWidget(m_link);
    updateActions();
}

QString BrowserWindow::address() const {
#ifdef TOVIRAK_HAVE_WEBENGINE
    if (auto* view = qobject_cast<QWebEngineView*>(m_page)) return view->url().toString();
#endif
    return m_current >= 0 ? m_history.at(m_current) : QString();
}

QString BrowserWindow::statusText() const { return m_status->text(); }

void BrowserWindow::setStatus(const QString& text) {
    m_lastStatus = text;
    m_status->setText(text);
}

void BrowserWindow::navigate(const QString& address) {
#ifdef TOVIRAK_HAVE_WEBENGINE
    if (auto* view = qobject_cast<QWebEngineView*>(m_page)) {
        m_edtAddress->setText(address);
        view->setUrl(QUrl::fromUserInput(address));
        return;
    }
#endif
    // A new address drops the entries after the current one, as in a browser.
    while (m_history.size() > m_current + 1) m_history.removeLast();
    m_history << address;
    m_current = m_history.size() - 1;
    showAddress(address);
}

void BrowserWindow::showAddress(const QString& address) {
    m_edtAddress->setText(address);
    m_link->setText(QString(kLinkPage).arg(address.toHtmlEscaped()));
    setStatus("This computer shows no web pages inside the program: use the link to open " +
              address + " in your web browser.");
    updateActions();
}

void BrowserWindow::back() {
#ifdef TOVIRAK_HAVE_WEBENGINE
    if (auto* view = qobject_cast<QWebEngineView*>(m_page)) {
        view->back();
        return;
    }
#endif
    if (m_current <= 0) return;
    --m_current;
    showAddress(m_history.at(m_current));
}

void BrowserWindow::forward() {
#ifdef TOVIRAK_HAVE_WEBENGINE
    if (auto* view = qobject_cast<QWebEngineView*>(m_page)) {
        view->forward();
        return;
    }
#endif
    if (m_current + 1 >= m_history.size()) return;
    ++m_current;
    showAddress(m_history.at(m_current));
}

void BrowserWindow::reload() {
#ifdef TOVIRAK_HAVE_WEBENGINE
    if (auto* view = qobject_cast<QWebEngineView*>(m_page)) {
        view->reload();
        return;
    }
#endif
    if (m_current >= 0) showAddress(m_history.at(m_current));
}

void BrowserWindow::updateActions() {
#ifdef TOVIRAK_HAVE_WEBENGINE
    if (auto* view = qobject_cast<QWebEngineView*>(m_page)) {
        m_back->setEnabled(view->history()->canGoBack());
        m_forward->setEnabled(view->history()->canGoForward());
        m_reload->setEnabled(!view->url().isEmpty());
        return;
    }
#endif
    m_back->setEnabled(m_current > 0);
    m_forward->setEnabled(m_current + 1 < m_history.size());
    m_reload->setEnabled(m_current >= 0);
}

}  // namespace ui
