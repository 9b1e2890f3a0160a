#pragma once
// The embedded browser as the windows see it. The browser engine is large and
// slow to load, so it lives in a plugin of its own (tovirak-webview.so) that
// is loaded the first time a window needs a page shown inside the program;
// this header is all the program and the plugin share.

#include <QString>
#include <QUrl>
#include <QtPlugin>
#include <functional>

class QWidget;

namespace ui {

// One page of the embedded browser. The widget is owned by the parent it was
// made for; this object lives exactly as long as that widget.
class WebPage {
public:
    // What the page reports while it is used. Any of them may be left empty.
    struct Events {
        std::function<void(const QUrl&)> urlChanged;
        std::function<void(const QString&)> titleChanged;
        std::function<void()> loadStarted;
        std::function<void(int percent)> loadProgress;
        std::function<void(bool ok)> loadFinished;
        // The address of the link under the mouse; empty when it leaves the link.
        std::function<void(const QString&)> linkHovered;
    };

    virtual ~WebPage() = default;
    virtual QWidget* widget() = 0;
    virtual void setUrl(const QUrl& url) = 0;
    virtual QUrl url() const = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void reload() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
};

// What the plugin gives: a maker of pages.
class WebPageFactory {
public:
    virtual ~WebPageFactory() = default;
    // A new page as a child of `parent`, reporting through `events`.
    virtual WebPage* createPage(QWidget* parent, WebPage::Events events) = 0;
};

}  // namespace ui

#define TOVIRAK_WEB_PAGE_FACTORY_IID "org.tovirak.WebPageFactory/1"
Q_DECLARE_INTERFACE(ui::WebPageFactory, TOVIRAK_WEB_PAGE_FACTORY_IID)
