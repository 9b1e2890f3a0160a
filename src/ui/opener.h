#pragma once
// The Opener seam: documents and web addresses handed to the desktop's
// default applications.

#include <QRect>
#include <QString>

namespace ui {

class Opener {
public:
    virtual ~Opener() = default;
    // Opens a file with the application associated with it; false when the
    // desktop could not.
    virtual bool openDocument(const QString& path) = 0;
    // Opens a web address in the user's browser.
    virtual bool openUrl(const QString& address) = 0;
    // Shows a web address in a browser window of the program's own at
    // `geometry` (screen pixels); where the build has no embedded browser the
    // address goes to the user's browser.
    virtual bool openBrowserWindow(const QString& address, const QRect& geometry) {
        (void)geometry;
        return openUrl(address);
    }
};

class DesktopOpener : public Opener {
public:
    bool openDocument(const QString& path) override;
    bool openUrl(const QString& address) override;
    bool openBrowserWindow(const QString& address, const QRect& geometry) override;
};

}  // namespace ui
