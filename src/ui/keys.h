#pragma once
// Key checks shared by the windows.

#include <QKeyEvent>

namespace ui {

// Either Enter key: the main keyboard's Return or the keypad's Enter (a
// barcode reader sends one of them after the code).
inline bool isEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

}  // namespace ui
