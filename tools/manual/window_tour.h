#pragma once
// A tour of the program's windows for the manual's pictures: a demo library
// in a temporary folder, the main window on it with the Admin logged in, and
// every window of the program opened by its own command (menus, buttons),
// brought into a named state, shown to a caller and closed again.
//
// Anything that does not go as listed (a window that does not open or has
// another name, a state that is not reached, a control that is missing or
// hidden) is a ShotError naming what went wrong: a picture is never taken of
// a window in the wrong state.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QWidget;
class TfrmTOVIRAK;

namespace manual {

class ShotError : public std::runtime_error {
public:
    explicit ShotError(const QString& why) : std::runtime_error(why.toStdString()) {}
};

// One window the program offers, as the manual names it.
struct WindowInfo {
    QString key;         // used in the shot list
    QString objectName;  // the window's own name; another name fails the tour
    QString caption;     // for people: what the window is
};

// Every window of the program, in the order the manual's tour visits them.
const std::vector<WindowInfo>& windowTable();
// The states a shot may ask for, with the windows each applies to.
QStringList stateNames();

class WindowTour {
public:
    // Makes the demo library and opens the main window on it. With
    // `helpDirectory`, the help files of that folder replace the delivered
    // ones in the library's folder (the topic help F1 shows).
    explicit WindowTour(const QString& helpDirectory = {});
    ~WindowTour();
    WindowTour(const WindowTour&) = delete;
    WindowTour& operator=(const WindowTour&) = delete;

    // Opens `window`, reaches `states` in order and calls `use` with the
    // window that is then shown and the frame to photograph (the window
    // itself, or the main window around a document window); closes the
    // window afterwards. Throws ShotError when any of it fails.
    void visit(const QString& window, const QStringList& states,
               const std::function<void(QWidget* shown, QWidget* frame)>& use);

    TfrmTOVIRAK& mainWindow();
    // The folder of the demo library (the program's current folder).
    QString directory() const;
    // The documents the program asked to open (prints, exports), in order.
    QStringList openedDocuments() const;
    // Messages the program showed, in order.
    QStringList messages() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Runs `trigger`, which opens a modal window named `expected` and returns
// when it closes; while that window is open `inside` runs on it, then the
// window is closed. Throws ShotError when the window does not open, has
// another name, or `inside` fails.
void withModalWindow(const std::function<void()>& trigger, const QString& expected,
                     const std::function<void(QWidget*)>& inside);

// The control named `name` inside `shown` (or, for a document window, in
// the frame around it), visible on screen. Throws ShotError otherwise.
QWidget* findControl(QWidget* shown, QWidget* frame, const QString& name);

// The frame's picture with a numbered marker (a filled circle with 1, 2, ...)
// at the top-left corner of each control, in order.
QImage markedPicture(QWidget* frame, const QList<QWidget*>& controls);

}  // namespace manual
