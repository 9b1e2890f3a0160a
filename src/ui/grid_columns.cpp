#include "ui/grid_columns.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace ui {

void fitColumns(QTableView* view, int cap) {
    QAbstractItemModel* model = view->model();
    if (!model) return;
    QHeaderView* header = view->horizontalHeader();
    for (int c = 0; c < model->columnCount(); ++c) {
        // The header's own width is the least: a column is never narrower
        // than its field name; the rows may widen it up to the cap.
        const int name = header->sectionSizeHint(c);
        const int content = static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(c);
        header->resizeSection(c, std::max(name, std::min(content, cap)));
    }
}

void keepColumnsFitted(QTableView* view, int cap) {
    // Only the rows near the top are measured: a long result stays fast.
    view->horizontalHeader()->setResizeContentsPrecision(64);
    fitColumns(view, cap);
    if (QAbstractItemModel* model = view->model())
        QObject::connect(model, &QAbstractItemModel::modelReset, view,
                         [view, cap] { fitColumns(view, cap); });
}

int fittedWidth(const QTableView* view) {
    int width = view->frameWidth() * 2;
    if (view->verticalHeader()->isVisible()) width += view->verticalHeader()->width();
    const QHeaderView* header = view->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c)) width += header->sectionSize(c);
    return width;
}

}  // namespace ui
