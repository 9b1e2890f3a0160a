#pragma once
// schoolyear::ClassChangePage: the year-end class change. One row per current
// class with its size, the new class (proposed as the next number, edited
// by the librarian) and whether the class leaves; "Preview" shows what
// applying would do, leavers with copies on loan named with their fines;
// "Apply" asks once and writes it; "Undo" takes the latest change back,
// once. Applying and undoing need a level that may manage members. A page
// of the school year window.

#include <QWidget>

#include "schoolyear/class_change.h"
#include "ui/context.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;

namespace schoolyear {

class ClassChangePage : public QWidget {
    Q_OBJECT
public:
    explicit ClassChangePage(ui::AppContext& ctx, QWidget* parent = nullptr);

    // Reads the current classes again into the moves grid (proposals reset).
    void reload();
    // The moves as the grid holds them; a row without a new class that does
    // not leave stays where it is and is left out.
    std::vector<ClassMove> moves() const;
    // Sets the grid row of a class: its new class, or leaving. False when the
    // class is not in the grid.
    bool setMove(const QString& fromClass, const QString& toClass, bool leaves);

    void preview();
    void apply();
    void undo();
    const ClassChangePreview& lastPreview() const { return m_preview; }

private:
    void showUndoState();
    bool mayManageMembers();

    ui::AppContext& m_ctx;
    ClassChangePreview m_preview;
    QTableWidget* m_moves = nullptr;
    QTreeWidget* m_result = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_undo = nullptr;
};

}  // namespace schoolyear
