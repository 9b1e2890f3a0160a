#pragma once
// The Dialogs seam: every message box and file choice the windows show goes
// through it, so tests can answer and record them. Texts use "\r" for line
// breaks as the message texts are written; the real dialogs show them as
// line breaks. A message is always shown as plain text: a title or a name
// that looks like markup ("<b>") is shown as typed, never interpreted.

#include <QRect>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace ui {

class Dialogs {
public:
    enum class Answer { Yes, No, Closed };
    virtual ~Dialogs() = default;
    virtual void information(QWidget* parent, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& text) = 0;
    // OK and Cancel; true for OK.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // The same question, placed so that it leaves `keepVisible` (global
    // coordinates) uncovered where the screen allows: below it, else above.
    virtual bool confirmClearOf(QWidget* parent, const QString& text, const QRect& keepVisible) {
        (void)keepVisible;
        return confirm(parent, text);
    }
    virtual Answer yesNo(QWidget* parent, const QString& text) = 0;
    // An existing file's path, or empty when cancelled.
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& directory,
                             const QString& filter) = 0;
};

// Message boxes and the file dialog of the toolkit.
class MessageBoxDialogs : public Dialogs {
public:
    void information(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    bool confirmClearOf(QWidget* parent, const QString& text, const QRect& keepVisible) override;
    Answer yesNo(QWidget* parent, const QString& text) override;
    QString openFile(QWidget* parent, const QString& caption, const QString& directory,
                     const QString& filter) override;
};

// "\r" (and "\r\n") as line breaks.
QString displayText(const QString& text);

// Turns the toolkit's guess at rich text off for every label of the
// program's own windows: a label whose format was left automatic shows its
// text as plain text, so data put into it (a title, a name, a path) is never
// read as markup. A label that is meant to hold markup says so with
// setTextFormat(Qt::RichText). The toolkit's own dialogs (file, print,
// page setup) are left as they are. Install once on the application.
void showLabelsAsPlainText(QObject* application);

// Where a box of `size` goes so that it leaves `keepVisible` uncovered:
// centred under it when it fits on `screen`, else centred above it, else
// where it was (`fallback`). Kept inside the screen sideways.
QPoint placeClearOf(const QSize& size, const QRect& keepVisible, const QRect& screen,
                    const QPoint& fallback);

}  // namespace ui
