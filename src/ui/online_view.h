#pragma once
// A web page inside a window: the embedded browser where the browser-engine
// plugin loads and the display can run it, otherwise the address as a link
// that opens the system browser.

#include <QMainWindow>
#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

namespace ui {

class Opener;
class WebPage;
class WebPageFactory;

// Whether pages can be shown inside the program: the build has Qt WebEngine
// and the display is a real one (tests run offscreen). Says nothing yet of
// whether the plugin loads; nothing is loaded by asking.
bool embeddedBrowserAvailable();

// The outcome of loading the browser-engine plugin: the page maker, or why
// there is none (a sentence for the user).
struct WebViewPlugin {
    WebPageFactory* factory = nullptr;
    QString problem;
};

// Where the plugin is looked for, in order: the file named by the
// environment variable TOVIRAK_WEBVIEW_PLUGIN when it is set (and then only
// it); otherwise beside the program (the build tree, `make run`) and in
// ../lib/tovirak of an installed tree.
QStringList webViewPluginCandidates();

// Loads the first of `candidates` that exists. A file that is missing is
// passed over; one that exists but cannot be loaded, or is not the browser
// plugin, stops the search with its reason. Never throws.
WebViewPlugin loadWebViewPlugin(const QStringList& candidates);

// The page maker for the windows: the plugin is loaded on the first call
// that needs it (embeddedBrowserAvailable() true) and kept for the life of
// the process, as is a failure, which is also written once to the log.
// Null when pages are shown as links, with the reason in `problem` when the
// plugin was wanted but could not be loaded (empty otherwise).
WebPageFactory* webPageFactory(QString* problem = nullptr);

class OnlineView : public QWidget {
    Q_OBJECT
public:
    OnlineView(Opener& opener, QWidget* parent = nullptr);
    void navigate(const QString& address);
    const QString& address() const { return m_address; }
    bool embedded() const { return m_browser != nullptr; }

private:
    Opener& m_opener;
    WebPage* m_browser = nullptr;  // the embedded browser, when there is one
    QString m_problem;             // otherwise: why the plugin did not load, if it was wanted
    QLabel* m_link = nullptr;
    QString m_address;
};

// A browser window of the program's own: menu bar, tool bar with back,
// forward, reload and the address, the page, and a status line. With the
// embedded browser the page is shown here and the history is the page's;
// without it the page is offered as a link to the user's browser and the
// window keeps the history of the addresses it was given.
class BrowserWindow : public QMainWindow {
    Q_OBJECT
public:
    BrowserWindow(Opener& opener, QWidget* parent = nullptr);

    // Shows `address` (added to the history after the current entry).
    void navigate(const QString& address);
    QString address() const;
    QString statusText() const;
    bool embedded() const { return m_page != nullptr; }

    void back();
    void forward();
    void reload();

private:
    void showAddress(const QString& address);
    void updateActions();
    void setStatus(const QString& text);

    Opener& m_opener;
    WebPage* m_page = nullptr;  // the embedded browser, when there is one
    QLabel* m_link = nullptr;   // otherwise: the link to the user's browser
    QString m_problem;          // and why the plugin did not load, if it was wanted
    QLineEdit* m_edtAddress;
    QAction* m_back;
    QAction* m_forward;
    QAction* m_reload;
    QLabel* m_status;
    QString m_lastStatus;  // shown again when the mouse leaves a link
    // Without the embedded browser: the addresses given, and where we are.
    QStringList m_history;
    int m_current = -1;
};

}  // namespace ui
