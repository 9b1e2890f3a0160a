// The browser-engine plugin: pages of the embedded browser on Qt WebEngine.
// Built as a module of its own so that the program maps the engine's
// libraries only when a window first shows a page inside the program.

#include <QObject>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "ui/web_page.h"

namespace {

// A web view that is also the page the windows talk to.
class EnginePage final : public QWebEngineView, public ui::WebPage {
public:
    EnginePage(QWidget* parent, Events events) : QWebEngineView(parent), m_events(std::move(events)) {
        setObjectName("WebBrowser");
        if (m_events.urlChanged)
            connect(this, &QWebEngineView::urlChanged, this, [this](const QUrl& u) { m_events.urlChanged(u); });
        if (m_events.titleChanged)
            connect(this, &QWebEngineView::titleChanged, this,
                    [this](const QString& t) { m_events.titleChanged(t); });
        if (m_events.loadStarted)
            connect(this, &QWebEngineView::loadStarted, this, [this] { m_events.loadStarted(); });
        if (m_events.loadProgress)
            connect(this, &QWebEngineView::loadProgress, this, [this](int p) { m_events.loadProgress(p); });
        if (m_events.loadFinished)
            connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) { m_events.loadFinished(ok); });
        if (m_events.linkHovered)
            connect(page(), &QWebEnginePage::linkHovered, this,
                    [this](const QString& u) { m_events.linkHovered(u); });
    }

    QWidget* widget() override { return this; }
    void setUrl(const QUrl& u) override { QWebEngineView::setUrl(u); }
    QUrl url() const override { return QWebEngineView::url(); }
    void back() override { QWebEngineView::back(); }
    void forward() override { QWebEngineView::forward(); }
    void reload() override { QWebEngineView::reload(); }
    bool canGoBack() const override { return history()->canGoBack(); }
    bool canGoForward() const override { return history()->canGoForward(); }

private:
    Events m_events;
};

class EnginePageFactory final : public QObject, public ui::WebPageFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TOVIRAK_WEB_PAGE_FACTORY_IID)
    Q_INTERFACES(ui::WebPageFactory)

public:
    ui::WebPage* createPage(QWidget* parent, ui::WebPage::Events events) override {
        return new EnginePage(parent, std::move(events));
    }
};

}  // namespace

#include "web_engine_page.moc"
