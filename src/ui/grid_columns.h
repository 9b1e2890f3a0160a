#pragma once
// Grid columns sized to what they hold: each column as wide as its header and
// the rows in view, never wider than a cap, so that one long title does not
// push the other columns off the screen. The cut text shows in full as the
// cell's tooltip (the grid models give it).

class QTableView;

namespace ui {

inline constexpr int kColumnCap = 260;  // pixels

// Sizes every column of `view` now.
void fitColumns(QTableView* view, int cap = kColumnCap);

// Sizes the columns now and again each time the view's model is reset (a new
// statement, a reload). Call after the model is set.
void keepColumnsFitted(QTableView* view, int cap = kColumnCap);

// The width the columns take together, with the row header and frame.
int fittedWidth(const QTableView* view);

}  // namespace ui
