#include "ui/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

namespace ui {

QString displayText(const QString& text) {
    QString out = text;
    out.replace("\r\n", "\n");
    out.replace('\r', '\n');
    return out;
}

namespace {
QString title() { return QApplication::applicationDisplayName(); }
}  // namespace

void MessageBoxDialogs::information(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, title(), displayText(text));
}

void MessageBoxDialogs::error(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, title(), displayText(text));
}

bool MessageBoxDialogs::confirm(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, title(), displayText(text), QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

QPoint placeClearOf(const QSize& size, const QRect& keepVisible, const QRect& screen,
                    const QPoint& fallback) {
    constexpr int kGap = 8;
    int left = keepVisible.left() + (keepVisible.width() - size.width()) / 2;
    left =
        std::clamp(left, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    const int below = keepVisible.bottom() + 1 + kGap;
    if (below + size.height() <= screen.bottom() + 1) return {left, below};
    const int above = keepVisible.top() - kGap - size.height();
    if (above >= screen.top()) return {left, above};
    return fallback;
}

bool MessageBoxDialogs::confirmClearOf(QWidget* parent, const QString& text,
                                       const QRect& keepVisible) {
    QMessageBox box(QMessageBox::Question, title(), displayText(text),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    // The box is laid out first, so its size is known before it is placed.
    box.adjustSize();
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), box.size() * 4);
    box.move(placeClearOf(box.frameGeometry().size(), keepVisible, area, box.pos()));
    return box.exec() == QMessageBox::Ok;
}

Dialogs::Answer MessageBoxDialogs::yesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, title(), displayText(text), QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setEscapeButton(QMessageBox::NoButton);
    int r = box.exec();
    if (r == QMessageBox::Yes) return Answer::Yes;
    if (r == QMessageBox::No) return Answer::No;
    return Answer::Closed;
}

QString MessageBoxDialogs::openFile(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter) {
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace ui
