#include "ui/online_view.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/opener.h"
#include "ui/web_page.h"

// Qt GUI's own setter of the context all others share (what QGuiApplication
// calls at start under Qt::AA_ShareOpenGLContexts); exported, but not in the
// public headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace ui {

namespace {

constexpr const char* kLinkPage =
    "<p>This page opens in your web browser:</p><p><a href=\"open\">%1</a></p>";
constexpr const char* kPluginFile = "tovirak-webview.so";

// The link page; with the reason first when the embedded browser was wanted
// but its plugin did not load.
QString linkPage(const QString& address, const QString& problem) {
    QString page = QString(kLinkPage).arg(address.toHtmlEscaped());
    if (!problem.isEmpty())
        page.prepend("<p>Web pages cannot be shown inside the program: " + problem.toHtmlEscaped() + "</p>");
    return page;
}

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

QStringList webViewPluginCandidates() {
    const QString chosen = qEnvironmentVariable("TOVIRAK_WEBVIEW_PLUGIN");
    if (!chosen.isEmpty()) return {chosen};
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir + "/" + kPluginFile, dir + "/../lib/tovirak/" + kPluginFile};
}

WebViewPlugin loadWebViewPlugin(const QStringList& candidates) {
    WebViewPlugin out;
    for (const QString& path : candidates) {
        if (!QFileInfo(path).isFile()) continue;
        // Kept loaded for the life of the process: pages made by it may live
        // until the end, and the engine does not survive being unloaded.
        auto* loader = new QPluginLoader(path);
        loader->setLoadHints(QLibrary::PreventUnloadHint);
        QObject* instance = loader->instance();
        if (!instance) {
            out.problem = "the browser component " + path + " could not be loaded (" + loader->errorString() + ").";
            delete loader;
            return out;
        }
        out.factory = qobject_cast<WebPageFactory*>(instance);
        if (!out.factory)
            out.problem = "the file " + path + " is not the browser component of this program.";
        return out;
    }
    out.problem = QString("the browser component %1 was not found (looked for: %2).")
                      .arg(kPluginFile, candidates.join(", "));
    return out;
}

namespace {

QtMessageHandler g_previousMessageHandler = nullptr;

// Qt WebEngine draws through OpenGL contexts that share with one context of
// the whole program. Asked for at start (Qt::AA_ShareOpenGLContexts), Qt makes
// that context before the first window, loading the GL driver on the way,
// which costs a few hundred milliseconds on every start; here it is made only
// when the engine is about to be loaded. Without it the engine still shows
// pages, drawn without the GPU.
void makeSharedGlContext() {
    if (QOpenGLContext::globalShareContext()) return;
    // Qt warns that the attribute belongs before the start; set late on
    // purpose, it still takes effect for every context made from now on.
    g_previousMessageHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.contains("AA_ShareOpenGLContexts") && g_previousMessageHandler)
                g_previousMessageHandler(type, context, message);
        });
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(g_previousMessageHandler);
    // Kept to the end of the process, as the engine that uses it.
    auto* context = new QOpenGLContext;
    if (!context->create()) {
        delete context;
        return;
    }
    qt_gl_set_global_share_context(context);
}

}  // namespace

WebPageFactory* webPageFactory(QString* problem) {
    if (!embeddedBrowserAvailable()) {
        if (problem) problem->clear();
        return nullptr;
    }
    static const WebViewPlugin plugin = [] {
        makeSharedGlContext();
        WebViewPlugin loaded = loadWebViewPlugin(webViewPluginCandidates());
        if (!loaded.factory)
            qWarning("Web pages are offered as links to the web browser: %s", qPrintable(loaded.problem));
        return loaded;
    }();
    if (problem) *problem = plugin.problem;
    return plugin.factory;
}

OnlineView::OnlineView(Opener& opener, QWidget* parent) : QWidget(parent), m_opener(opener) {
    setObjectName("OnlineView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (WebPageFactory* factory = webPageFactory(&m_problem)) {
        m_browser = factory->createPage(this, {});
        layout->addWidget(m_browser->widget());
        return;
    }
    m_link = linkLabel(this);
    connect(m_link, &QLabel::linkActivated, this, [this](const QString&) { m_opener.openUrl(m_address); });
    layout->addWidget(m_link);
}

void OnlineView::navigate(const QString& address) {
    m_address = address;
    if (m_browser) {
        m_browser->setUrl(QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode));
        return;
    }
    m_link->setText(linkPage(address, m_problem));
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

    if (WebPageFactory* factory = webPageFactory(&m_problem)) {
        WebPage::Events events;
        events.urlChanged = [this](const QUrl& url) {
            m_edtAddress->setText(url.toString());
            updateActions();
        };
        events.titleChanged = [this](const QString& title) {
            setWindowTitle(title.isEmpty() ? QString("Web Browser") : title);
        };
        events.loadStarted = [this] {
            setStatus("Loading " + address() + " ...");
            updateActions();
        };
        events.loadProgress = [this](int percent) {
            setStatus(QString("Loading %1 ... %2%").arg(address()).arg(percent));
        };
        events.loadFinished = [this](bool ok) {
            setStatus(ok ? QString("Done") : "The page could not be loaded: " + address());
            updateActions();
        };
        events.linkHovered = [this](const QString& url) {
            // The link under the mouse, as browsers show it; the last state when it leaves.
            if (!url.isEmpty())
                m_status->setText(url);
            else
                m_status->setText(m_lastStatus);
        };
        m_page = factory->createPage(this, std::move(events));
        setCentralWidget(m_page->widget());
        updateActions();
        return;
    }
    m_link = linkLabel(this);
    connect(m_link, &QLabel::linkActivated, this,
            [this](const QString&) { m_opener.openUrl(address()); });
    setCentralWidget(m_link);
    updateActions();
}

QString BrowserWindow::address() const {
    if (m_page) return m_page->url().toString();
    return m_current >= 0 ? m_history.at(m_current) : QString();
}

QString BrowserWindow::statusText() const { return m_status->text(); }

void BrowserWindow::setStatus(const QString& text) {
    m_lastStatus = text;
    m_status->setText(text);
}

void BrowserWindow::navigate(const QString& address) {
    if (m_page) {
        m_edtAddress->setText(address);
        m_page->setUrl(QUrl::fromUserInput(address));
        return;
    }
    // A new address drops the entries after the current one, as in a browser.
    while (m_history.size() > m_current + 1) m_history.removeLast();
    m_history << address;
    m_current = m_history.size() - 1;
    showAddress(address);
}

void BrowserWindow::showAddress(const QString& address) {
    m_edtAddress->setText(address);
    m_link->setText(linkPage(address, m_problem));
    setStatus("This computer shows no web pages inside the program: use the link to open " +
              address + " in your web browser.");
    updateActions();
}

void BrowserWindow::back() {
    if (m_page) {
        m_page->back();
        return;
    }
    if (m_current <= 0) return;
    --m_current;
    showAddress(m_history.at(m_current));
}

void BrowserWindow::forward() {
    if (m_page) {
        m_page->forward();
        return;
    }
    if (m_current + 1 >= m_history.size()) return;
    ++m_current;
    showAddress(m_history.at(m_current));
}

void BrowserWindow::reload() {
    if (m_page) {
        m_page->reload();
        return;
    }
    if (m_current >= 0) showAddress(m_history.at(m_current));
}

void BrowserWindow::updateActions() {
    if (m_page) {
        m_back->setEnabled(m_page->canGoBack());
        m_forward->setEnabled(m_page->canGoForward());
        m_reload->setEnabled(!m_page->url().isEmpty());
        return;
    }
    m_back->setEnabled(m_current > 0);
    m_forward->setEnabled(m_current + 1 < m_history.size());
    m_reload->setEnabled(m_current >= 0);
}

}  // namespace ui
