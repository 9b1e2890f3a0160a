/*
 * The digital search window, built on SearchWindow over the tqDIGITAL query. Each button runs one
 * DigitalSearch statement on the search box's text and then lays out the grid's columns again.
 * Enter runs the code search or the combined search. Opening a row reads its DigitalDetail and
 * shows it in a modal detail dialog. Escape in the grid closes the window.
 */
#include "search/uD_SEARCH.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/help_files.h"
#include "search/uDetailDigital.h"
#include "store/query.h"
#include "ui/grid_models.h"

namespace {

// The order of the visible grid columns; columns of the result not listed here are hidden.
constexpr const char* kGridColumns[] = {"KDDIGITAL", "LI",   "TITLE",  "AUTHOR", "PUBLISHER",
                                        "KEYWORD",   "USIA", "GAMBAR", "BAHASA", "EA"};

}  // namespace

TfrmD_SEARCH::TfrmD_SEARCH(ui::AppContext& ctx, QWidget* parent)
    : SearchWindow(ctx, ctx.data.query("tqDIGITAL"), "dbgDIGITAL", parent) {
    setObjectName("frmD_SEARCH");
    setWindowTitle("DIGITAL FILE SEARCH");
    setProperty("helpTopic", core::kHelpBookSearch);

    auto* heading = new QLabel("DIGITAL MULTY MEDIA SEARCH", this);
    heading->setObjectName("lblHeading");
    QFont big = heading->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    heading->setFont(big);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, heading);
    // The hint is set only when the base window has such a label.
    if (auto* hint = findChild<QLabel*>("lblHint"))
        hint->setText("Select the row and double click it to VIEW or OPEN the file.");

    using search::DigitalSearch;
    auto wire = [this](QPushButton* button, DigitalSearch search) {
        connect(button, &QPushButton::clicked, this, [this, search] { runSearch(search); });
    };
    wire(addBesideButton("bbtCariKode", "Search by DIGITAL CODE"), DigitalSearch::DigitalCode);
    wire(addSearchInButton("bbtCariTitle", "TITLE"), DigitalSearch::Title);
    wire(addSearchInButton("bbtCariAuthor", "AUTHOR"), DigitalSearch::Author);
    wire(addSearchInButton("bbtCariPublisher", "PUBLISHER"), DigitalSearch::Publisher);
    wire(addSearchInButton("bbtCariKeyword", "KEYWORD"), DigitalSearch::Keyword);
    wire(addSearchInButton("bbtCariTAPK", "Title+Author+Publisher+Keyword"),
         DigitalSearch::Combined);
    finishLayout();

    // Double click anywhere in the grid and Enter on a row open the detail;
    // Escape in the grid closes the window.
    offerRowDetail();

    // The library connection and the tbDIGITAL table are opened inside ui::guarded, in the same
    // way as the row reading in openDetail.
    ui::guarded(ctx, this, [&ctx] {
        ctx.data.ensureLibraryConnected();
        ctx.data.openTable("tbDIGITAL", "KDDIGITAL");
    });
}

void TfrmD_SEARCH::start(const QString& text) {
    // The text goes into the box first, because runSearch reads it from there.
    searchBox()->setText(text);
    runSearch(search::DigitalSearch::Combined);
}

void TfrmD_SEARCH::runSearch(search::DigitalSearch search) {
    // The columns are arranged after every run, once the new result is in the model.
    runStatement(search::digitalSearchStatement(search, ui::ss(searchBox()->text())));
    arrangeColumns();
}

void TfrmD_SEARCH::enterPressed(const QString& text) {
    runSearch(search::digitalSearchOnEnter(ui::ss(text)));
}

void TfrmD_SEARCH::arrangeColumns() {
    QHeaderView* header = grid()->horizontalHeader();
    ui::QueryModel* m = model();
    // `place` is the next visible position. For example, KDDIGITAL goes to position 0 and LI to 1,
    // and a listed name missing from the result takes no position.
    int place = 0;
    for (const char* name : kGridColumns) {
        for (int logical = 0; logical < m->columnCount(); ++logical) {
            if (m->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString() != name)
                continue;
            // The current visual index is looked up each time, because earlier moves have shifted
            // it.
            header->moveSection(header->visualIndex(logical), place++);
            header->setSectionHidden(logical, false);
        }
    }
    // Every section after the arranged ones is hidden, including result columns not in the list.
    for (int visual = place; visual < header->count(); ++visual)
        header->setSectionHidden(header->logicalIndex(visual), true);
}

void TfrmD_SEARCH::openDetail() {
    const QModelIndex current = grid()->currentIndex();
    search::DigitalDetail shown;
    // Reading the row may reach the engine; a failure is shown and nothing opens.
    if (!ui::guarded(m_ctx, this, [&] {
            // With no valid selection, the query stays on its current row and that row is shown.
            if (current.isValid() && m_query.isOpen())
                m_query.moveTo(static_cast<std::size_t>(current.row()));
            shown = search::digitalDetailOf(m_query);
        }))
        return;
    // The dialog runs modally on the stack and is gone once exec returns.
    TfrmDetailDigital detail(m_ctx, shown, this);
    detail.exec();
}

bool TfrmD_SEARCH::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Returning true keeps the Escape key from reaching the grid.
        reject();
        return true;
    }
    return SearchWindow::eventFilter(watched, event);
}
