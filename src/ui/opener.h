#pragma once
// The Opener seam: documents and web addresses handed to the desktop's
// default applications.

#include <QPointer>
#include <QRect>
#include <QString>

namespace ui {

class BrowserWindow;

class Opener {
public:
    virtual ~Opener() = default;
    // Opens a file with the application associated with it; false when the
    // desktop could not (among others: no program for the file's type).
    virtual bool openDocument(const QString& path) = 0;
    // Opens a web address in the user's browser.
    virtual bool openUrl(const QString& address) = 0;
    // Shows a web address in a browser window of the program's own, placed
    // at `geometry` (screen pixels) when it is first shown.
    virtual bool openBrowserWindow(const QString& address, const QRect& geometry) {
        (void)geometry;
        return openUrl(address);
    }
};

// The desktop file entry of the program that opens files of `path`'s type
// (its MIME type or a type it derives from), as the desktop's "open" finds
// it; empty when there is none.
QString applicationFor(const QString& path);

class DesktopOpener : public Opener {
public:
    DesktopOpener() = default;
    // The browser window refers to this opener: it goes first.
    ~DesktopOpener() override;
    DesktopOpener(const DesktopOpener&) = delete;
    DesktopOpener& operator=(const DesktopOpener&) = delete;

    // False, without starting anything, when the file is missing or no
    // program is registered for its type.
    bool openDocument(const QString& path) override;
    bool openUrl(const QString& address) override;
    // One browser window, reused: each call navigates it and brings it to
    // the front. It belongs to the modal window in use when it is opened
    // (the digital detail), so that it shows above it and is not blocked by
    // it; it closes with that window.
    bool openBrowserWindow(const QString& address, const QRect& geometry) override;

private:
    QPointer<BrowserWindow> m_browser;
};

}  // namespace ui
