/*
 * Sets up the book search over the shared query tqBUKU, with one button per BookSearch kind, and
 * opens a TfrmDetailBuku for the chosen row. The buttons and Enter turn the box's text into a
 * statement that SearchWindow::runStatement runs; the detail moves the query to the grid's current
 * row and reads it through bookDetailOf.
 */
#include "search/uSEARCH.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "core/help_files.h"
#include "search/book_detail.h"
#include "search/uDetailBuku.h"
#include "store/query.h"

TfrmSEARCH::TfrmSEARCH(ui::AppContext& ctx, QWidget* parent)
    : SearchWindow(ctx, ctx.data.query("tqBUKU"), "dbgBUKU", parent) {
    setObjectName("frmSEARCH");
    setWindowTitle("BOOK SEARCH");
    setProperty("helpTopic", core::kHelpBookSearch);

    using search::BookSearch;
    // The kind is captured by value, so each button runs its own kind on whatever text the box
    // holds at the click.
    auto wire = [this](QPushButton* button, BookSearch search) {
        connect(button, &QPushButton::clicked, this, [this, search] { runSearch(search); });
    };
    wire(addBesideButton("bbtCariBarcode", "Search only in BARCODE"), BookSearch::ItemCode);
    wire(addSearchInButton("bbtCariTitle", "TITLE"), BookSearch::Title);
    wire(addSearchInButton("bbtCariAuthor", "AUTHOR"), BookSearch::Author);
    wire(addSearchInButton("bbtCariPublisher", "PUBLISHER"), BookSearch::Publisher);
    wire(addSearchInButton("bbtCariKeyword", "KEYWORD"), BookSearch::Keyword);
    wire(addSearchInButton("bbtCariTAPK", "Title+Author+Publisher+Keyword"), BookSearch::Combined);
    finishLayout();

    // Turns on double click and Enter on the grid, which both call openDetail below.
    offerRowDetail();

    // The search itself reads only the shared query; the book table is
    // opened for the windows that expect it open.
    ui::guarded(ctx, this, [&ctx] {
        ctx.data.ensureLibraryConnected();
        ctx.data.openTable("tbBUKU", "iKodeBuku");
    });
}

void TfrmSEARCH::start(const QString& text) {
    searchBox()->setText(text);
    // Combined, the same search as the Title+Author+Publisher+Keyword button.
    runSearch(search::BookSearch::Combined);
}

void TfrmSEARCH::runSearch(search::BookSearch search) {
    runStatement(search::bookSearchStatement(search, ui::ss(searchBox()->text())));
}

void TfrmSEARCH::enterPressed(const QString& text) {
    // For Enter, bookSearchOnEnter picks the kind from the text itself, unlike the buttons, which
    // name their kind.
    runSearch(search::bookSearchOnEnter(ui::ss(text)));
}

void TfrmSEARCH::openDetail() {
    const QModelIndex current = grid()->currentIndex();
    search::BookDetail shown;
    // Reading the row may reach the engine; a failure is shown and nothing opens.
    if (!ui::guarded(m_ctx, this, [&] {
            // The query is moved only for a valid index on an open query; otherwise bookDetailOf
            // reads the row where the query already stands.
            if (current.isValid() && m_query.isOpen())
                m_query.moveTo(static_cast<std::size_t>(current.row()));
            shown = search::bookDetailOf(m_query);
        }))
        return;
    // Modal and on the stack, so the search window waits until the detail closes.
    TfrmDetailBuku detail(m_ctx, shown, this);
    detail.exec();
}
