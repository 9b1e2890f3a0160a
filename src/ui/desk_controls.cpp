/*
 * Helpers for the desk's line edits and buttons. They select a box's text when focus arrives other
 * than by a click, name a box and cap its length, upper-case text as it is typed, and provide a
 * button that draws a highlight frame while focused.
 */
#include "ui/desk_controls.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "core/text.h"
#include "ui/context.h"

namespace ui {

namespace {

class SelectOnFocus : public QObject {
public:
    using QObject::QObject;
    // Never consumes the event. The filter is parented to the box, so it is deleted with it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn) return false;
        auto* focus = static_cast<QFocusEvent*>(event);
        // A click places the cursor where the librarian clicked.
        if (focus->reason() == Qt::MouseFocusReason) return false;
        // QPointer covers a box deleted before the deferred call runs. A watched object that is
        // not a QLineEdit is left alone.
        QPointer<QLineEdit> box = qobject_cast<QLineEdit*>(watched);
        // After the box's own focus handling, which may move the cursor.
        QTimer::singleShot(0, box, [box] {
            if (box && box->hasFocus()) box->selectAll();
        });
        if (box) box->selectAll();
        return false;
    }
};

}  // namespace

void selectTextOnFocus(QLineEdit* box) { box->installEventFilter(new SelectOnFocus(box)); }

QLineEdit* namedLineEdit(QWidget* parent, const char* name, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

void upperCaseAsTyped(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = ui::qs(core::asciiUpper(ui::ss(text)));
        if (upper == text) return;
        // textEdited fires only for user edits, not for setText, so this rewrite does not
        // retrigger itself. setText would move the cursor to the end, which is why the position is
        // restored.
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
}

FocusFrameButton::FocusFrameButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

void FocusFrameButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!hasFocus()) return;
    // Draws a 2-pixel frame in the highlight colour, inset 2 pixels, over the normal painting.
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
}

void FocusFrameButton::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    // Repaints so the frame appears on focus in and disappears on focus out.
    update();
}

void FocusFrameButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    update();
}

}  // namespace ui
