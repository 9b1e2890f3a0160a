#pragma once
// NameFields: the title, author and publisher boxes that the book and the
// digital entry windows share. Each box has its type-ahead list over its name
// list, an arrow button that drops the list down and the button of its
// organizer; the title's list keeps its text on Escape, and the publisher's
// list hands the focus on to the item code's date part. The window keeps the
// rest of its form and its own key handling.

#include <QString>
#include <array>
#include <map>
#include <string>

#include "ui/context.h"

class QGridLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace ui {
class TypeAheadField;
}

class NameFields {
public:
    static constexpr int kTitle = 0, kAuthor = 1, kPublisher = 2;

    // What the window shows in each row: the caption before the box and the
    // caption of its organizer button.
    struct Captions {
        std::array<const char*, 3> fields;
        std::array<const char*, 3> organizers;
    };
    // The list each box looks names up in, by the names of the shared query
    // and table objects (title, author, publisher).
    struct Lists {
        std::array<const char*, 3> queries;
        std::array<const char*, 3> tables;
        std::array<const char*, 3> tableObjects;
        // Fields written with a title captured into the title list.
        std::map<std::string, std::string> titleExtras;
    };

    // Builds the three rows into columns 0 (caption), 1 (box), 2 (arrow) and
    // 3 (organizer) of rows 0 to 2 of `grid`, whose widget is `box`.
    NameFields(ui::AppContext& ctx, QWidget* box, QGridLayout* grid, const Captions& captions);

    // The type-ahead lists, owned by `window`; Enter or a pick in the
    // publisher's list moves to `afterPublisher`. Made after the window has
    // built its other fields, which the publisher's list leads to.
    void buildLookups(QWidget* window, const Lists& lists, QLineEdit* afterPublisher);

    // The organizer of row `which` for the window's item kind ("1" books,
    // "2" digital items), opened on the box's text; a renamed value is put
    // into the box.
    void openOrganizer(int which, const QString& kind, QWidget* window);

    // Closes any of the three lists that is dropped down.
    void hideLists();

    QLineEdit* edit(int which) const { return m_edits[which]; }
    ui::TypeAheadField* lookup(int which) const { return m_lookups[which]; }
    QPushButton* organizerButton(int which) const { return m_organizers[which]; }

private:
    ui::AppContext& m_ctx;
    std::array<QLineEdit*, 3> m_edits{};
    std::array<QToolButton*, 3> m_arrows{};
    std::array<QPushButton*, 3> m_organizers{};
    std::array<ui::TypeAheadField*, 3> m_lookups{};
};
