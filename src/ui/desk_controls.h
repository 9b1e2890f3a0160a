#pragma once
// Controls of the windows that are worked with a barcode reader and the
// keyboard: a code box that a new scan always replaces, and a push button
// that shows when it has the focus whatever the style draws.

#include <QPushButton>

class QLineEdit;

namespace ui {

// Whenever `box` gets the focus other than by a mouse click (a key, a
// window's own move after an action, a message box closing), its whole text
// is selected, so the next scanned code replaces it instead of being
// appended to it.
void selectTextOnFocus(QLineEdit* box);

// A line edit named for the window's tests and key handling, holding at most
// `maxLength` characters when that is above 0.
QLineEdit* namedLineEdit(QWidget* parent, const char* name, int maxLength = 0);

// Letters a-z typed into `edit` become upper case as they are typed; the
// cursor stays where it was.
void upperCaseAsTyped(QLineEdit* edit);

// A push button that draws a frame in the highlight colour inside its edge
// while it has the focus. Some styles draw a focus frame only after the Tab
// key was used, some never; at the desk the focus is moved by keys such as
// Page Down, and the librarian must see where Enter will go.
class FocusFrameButton : public QPushButton {
    Q_OBJECT
public:
    explicit FocusFrameButton(const QString& caption, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace ui
