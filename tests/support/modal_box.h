#pragma once
// A stand-in for a message box as a window manager runs it: while it is up
// the window that asked loses the activation, and gets it back only after
// the box has closed and the caller has moved on. Scripted dialogs answer
// at once and leave the activation alone, so a flow that depends on the
// activation coming back (focus moved while the window was inactive) needs
// this to show its real behaviour.

#include <QWidget>
#include <QtTest>

namespace testing_support {

inline void actAsModalBox(QWidget* owner) {
    QWidget box;
    box.setWindowTitle("message box");
    box.resize(300, 120);
    box.show();
    box.activateWindow();
    if (!QTest::qWaitForWindowActive(&box)) qWarning("the stand-in box did not become active");
    box.hide();
    // Delivered later, as the window manager would.
    owner->window()->activateWindow();
}

}  // namespace testing_support
