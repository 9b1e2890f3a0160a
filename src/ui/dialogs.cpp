/*
 * The toolkit-backed side of the Dialogs seam. Every message box is a local PlainMessageBox that
 * exec() runs modally, with the application's display name as its title and its text turned into
 * plain text with real line breaks. confirmClearOf lays its box out first, then asks placeClearOf
 * for a spot against the screen's available area before running it. A separate application-wide
 * event filter turns automatic-format labels of the program's own windows into plain text, leaving
 * the toolkit's own dialogs alone.
 */
#include "ui/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <algorithm>

namespace ui {

// Converts the break forms to "\n" and leaves all other text as it is.
QString displayText(const QString& text) {
    QString out = text;
    // The "\r\n" pair must go first: done after the lone '\r', "a\r\nb" would become "a\n\nb", two
    // breaks instead of one.
    out.replace("\r\n", "\n");
    out.replace('\r', '\n');
    return out;
}

namespace {
QString title() { return QApplication::applicationDisplayName(); }

// Every box of the seam: its text as plain text, with the message's own line
// breaks. The toolkit would otherwise guess from the text whether it is
// markup, and a catalogue title such as "<b>..." would turn bold and lose
// the tag and the line breaks.
class PlainMessageBox : public QMessageBox {
public:
    PlainMessageBox(Icon icon, const QString& text, StandardButtons buttons, QWidget* parent)
        : QMessageBox(icon, title(), QString(), buttons, parent) {
        // The format is fixed before the text is set, so the text is never judged as markup, even
        // for a moment.
        setTextFormat(Qt::PlainText);
        setText(displayText(text));
    }
};

// Labels of the toolkit's own dialogs keep the toolkit's formatting.
bool inToolkitDialog(const QWidget* widget) {
    // window() gives the top-level widget, so a label deep inside a dialog's layout is judged by
    // the dialog that holds it. The print dialogs are matched by class name through inherits(), so
    // their classes need not be declared here.
    const QWidget* top = widget->window();
    return qobject_cast<const QMessageBox*>(top) || qobject_cast<const QFileDialog*>(top) ||
           qobject_cast<const QInputDialog*>(top) || qobject_cast<const QProgressDialog*>(top) ||
           qobject_cast<const QColorDialog*>(top) || qobject_cast<const QFontDialog*>(top) ||
           top->inherits("QPrintDialog") || top->inherits("QPageSetupDialog") ||
           top->inherits("QPrintPreviewDialog");
}

// Sets a label to plain text before it is first shown; see showLabelsAsPlainText.
class PlainLabelFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Polish arrives before a widget is first shown, after its constructor has set any format.
        // Only labels still on AutoText change, so one set to RichText keeps it.
        if (event->type() == QEvent::Polish) {
            if (auto* label = qobject_cast<QLabel*>(watched))
                if (label->textFormat() == Qt::AutoText && !inToolkitDialog(label))
                    label->setTextFormat(Qt::PlainText);
        }
        // False lets every event, Polish included, go on to the label and to any other filter.
        return false;
    }
};
}  // namespace

void showLabelsAsPlainText(QObject* application) {
    static const QString kName = QStringLiteral("plainTextLabels");
    // A null application does nothing. The filter's object name marks it, so a second call finds
    // it among the direct children and installs no second filter.
    if (!application || application->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return;
    // Parented to the application, so it lives as long as the application does.
    auto* filter = new PlainLabelFilter(application);
    filter->setObjectName(kName);
    application->installEventFilter(filter);
}

void MessageBoxDialogs::information(QWidget* parent, const QString& text) {
    PlainMessageBox box(QMessageBox::Information, text, QMessageBox::Ok, parent);
    box.exec();
}

void MessageBoxDialogs::error(QWidget* parent, const QString& text) {
    PlainMessageBox box(QMessageBox::Critical, text, QMessageBox::Ok, parent);
    box.exec();
}

bool MessageBoxDialogs::confirm(QWidget* parent, const QString& text) {
    PlainMessageBox box(QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Enter chooses OK; Cancel must be clicked or reached by key.
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

QPoint placeClearOf(const QSize& size, const QRect& keepVisible, const QRect& screen,
                    const QPoint& fallback) {
    constexpr int kGap = 8;
    // Centred horizontally on keepVisible. Example: keepVisible left 100, width 200, box width 300
    // gives 100 + (200 - 300) / 2 = 50.
    int left = keepVisible.left() + (keepVisible.width() - size.width()) / 2;
    left =
        std::clamp(left, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    const int below = keepVisible.bottom() + 1 + kGap;
    // QRect::bottom() is top + height - 1, hence the +1 terms. Example: screen bottom 1079,
    // keepVisible bottom 899, height 200: below = 908, and 1108 > 1080, so it does not fit below.
    if (below + size.height() <= screen.bottom() + 1) return {left, below};
    const int above = keepVisible.top() - kGap - size.height();
    // Continuing the example with keepVisible top 850: above = 850 - 8 - 200 = 642, which is on
    // screen, so the box goes to (50, 642).
    if (above >= screen.top()) return {left, above};
    return fallback;
}

bool MessageBoxDialogs::confirmClearOf(QWidget* parent, const QString& text,
                                       const QRect& keepVisible) {
    PlainMessageBox box(QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    // The box is laid out first, so its size is known before it is placed.
    box.adjustSize();
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // With no screen, the area is a rectangle at the origin four times the box's size, so the box
    // fits somewhere in it.
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), box.size() * 4);
    // frameGeometry() includes the window frame, so the whole window is kept clear of keepVisible;
    // the current position is the fallback.
    box.move(placeClearOf(box.frameGeometry().size(), keepVisible, area, box.pos()));
    return box.exec() == QMessageBox::Ok;
}

Dialogs::Answer MessageBoxDialogs::yesNo(QWidget* parent, const QString& text) {
    PlainMessageBox box(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setEscapeButton(QMessageBox::NoButton);
    // Any result other than Yes or No, such as closing the window from its title bar, is reported
    // as Closed.
    int r = box.exec();
    if (r == QMessageBox::Yes) return Answer::Yes;
    if (r == QMessageBox::No) return Answer::No;
    return Answer::Closed;
}

QString MessageBoxDialogs::openFile(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter) {
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A cancelled dialog, or one that returns no selection, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace ui
