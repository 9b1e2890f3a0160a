#pragma once
// The states a window is brought into before its picture is taken, each
// reached the way a librarian reaches it: by typing, scanning and pressing
// the window's own buttons.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TfrmTOVIRAK;

namespace manual {

struct StateContext {
    QWidget* shown;  // the window
    QWidget* frame;  // what is photographed
    TfrmTOVIRAK& main;
    const QStringList& documents;  // documents the program asked to open so far
};

struct TourState {
    QString name;
    QStringList windows;  // window keys the state applies to
    // When not empty: reaching the state opens this (modal) window, and the
    // rest of the shot happens inside it.
    QString opens;
    // Reaches the state; throws ShotError when the window does not get there.
    std::function<void(StateContext&)> reach;
};

// The state of that name; throws ShotError for an unknown name.
const TourState& tourState(const QString& name);
const std::vector<TourState>& tourStates();

}  // namespace manual
