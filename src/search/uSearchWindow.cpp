/*
 * Builds the layout both searches share: a search box, a row of buttons beside it and a row under
 * "SEARCH IN:" that subclasses fill, and a read-only single-row grid over the shared store::Query
 * through ui::QueryModel. Subclasses add their buttons, call finishLayout, and then run statements
 * through runStatement. The grid's current row drives the query's position, and the navigator's
 * refresh runs the query again. The event filter handles Enter, Down and Escape in the box and,
 * once offerRowDetail is called, double click and Enter on the grid, which both lead to
 * openDetail.
 */
#include "search/uSearchWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include "store/query.h"
#include "ui/grid_columns.h"
#include "ui/grid_models.h"
#include "ui/navigator.h"

SearchWindow::SearchWindow(ui::AppContext& ctx, store::Query& query, const char* gridName,
                           QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_query(query) {
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Input text to search:", this));
    m_edtCariJudul = new QLineEdit(this);
    m_edtCariJudul->setObjectName("edtCariJudul");
    // The filter sees the box's keys before the box does, which is how Enter, Down and Escape are
    // taken over.
    m_edtCariJudul->installEventFilter(this);
    top->addWidget(m_edtCariJudul, 1);
    m_beside = new QWidget(this);
    auto* beside = new QHBoxLayout(m_beside);
    beside->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_beside);
    layout->addLayout(top);

    layout->addWidget(new QLabel("SEARCH IN:", this));
    m_searchIn = new QWidget(this);
    auto* searchIn = new QHBoxLayout(m_searchIn);
    searchIn->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_searchIn);

    m_grid = new QTableView(this);
    m_grid->setObjectName(gridName);
    m_model = new ui::QueryModel(query, this);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each row is the font's line height plus 6 pixels of padding.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setDefaultSectionSize(120);
    ui::keepColumnsFitted(m_grid);
    // The query follows the grid, so its current row is the one the user sees.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Skipped for an invalid index and while the query is closed; a failing move is
                // reported through guarded, and the grid's selection is not reverted.
                if (current.isValid() && m_query.isOpen())
                    ui::guarded(m_ctx, this,
                                [&] { m_query.moveTo(static_cast<std::size_t>(current.row())); });
            });

    m_navigator = new ui::Navigator(m_grid, ctx.dialogs, this);
    m_navigator->setObjectName("DBNavigator");
    // A read-only result: only browsing and running the statement again.
    m_navigator->setButtons({ui::Navigator::First, ui::Navigator::Prior, ui::Navigator::Next,
                             ui::Navigator::Last, ui::Navigator::Refresh});
    // Refresh runs the query again, then resets the model whether or not the refresh failed, so
    // the grid is rebuilt from the query's state either way.
    m_navigator->setRefreshAction([this] {
        ui::guarded(m_ctx, this, [this] { m_query.refresh(); });
        m_model->reset();
    });
    auto* navigatorRow = new QHBoxLayout;
    navigatorRow->addWidget(m_navigator);
    auto* hint = new QLabel("Select the row and double click it to view the detail.", this);
    hint->setObjectName("lblHint");
    navigatorRow->addWidget(hint, 1);
    layout->addLayout(navigatorRow);
    layout->addWidget(m_grid, 1);
    // Resizable, and opened as large as a 1280 x 800 screen allows, so the
    // grid's leading columns show without scrolling.
    setSizeGripEnabled(true);
    QSize size(1240, 720);
    // Uses the parent's screen when there is a parent; the size is clipped to the available area
    // less 40 by 60 pixels, so an available 1366 x 728 area opens the window at 1240 x 668.
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 60));
    resize(size);
}

QPushButton* SearchWindow::addBesideButton(const char* objectName, const QString& caption) {
    auto* button = new QPushButton(caption, m_beside);
    button->setObjectName(objectName);
    button->setAutoDefault(false);  // Enter belongs to the box and the grid, never to a button
    m_beside->layout()->addWidget(button);
    return button;
}

QPushButton* SearchWindow::addSearchInButton(const char* objectName, const QString& caption) {
    auto* button = new QPushButton(caption, m_searchIn);
    button->setObjectName(objectName);
    // No auto-default here either, as for the button beside the box.
    button->setAutoDefault(false);
    m_searchIn->layout()->addWidget(button);
    return button;
}

void SearchWindow::finishLayout() {
    // The stretch keeps the SEARCH IN buttons packed to the left; it has to come after every
    // addSearchInButton, so finishLayout is called once all buttons are added.
    static_cast<QHBoxLayout*>(m_searchIn->layout())->addStretch();
    QWidget* previous = m_edtCariJudul;
    auto chain = [&](QWidget* next) {
        setTabOrder(previous, next);
        previous = next;
    };
    // Tab goes from the box through the beside buttons, then the SEARCH IN buttons, each in the
    // order findChildren returns them, and ends at the grid.
    for (auto* b : m_beside->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) chain(b);
    for (auto* b : m_searchIn->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) chain(b);
    chain(m_grid);
    m_edtCariJudul->setFocus();
}

void SearchWindow::runStatement(const std::string& statement) {
    m_query.close();
    m_query.setSql(statement);
    // The model is reset once before opening, so the grid drops its rows while the query is
    // closed, and again after opening, so it shows the new result or stays empty if the open
    // failed.
    m_model->reset();
    ui::guarded(m_ctx, this, [this] { m_query.open(); });
    m_model->reset();
    // Making the first row current also moves the query to it, through the currentRowChanged
    // handler.
    if (m_model->rowCount() > 0) m_grid->setCurrentIndex(m_model->index(0, 0));
    m_grid->scrollToTop();
}

void SearchWindow::done(int result) {
    // The menu check runs before the dialog closes, for every result, accepted or rejected.
    m_ctx.menuCheck();
    QDialog::done(result);
}

void SearchWindow::offerRowDetail() {
    m_offersRowDetail = true;
    // The viewport receives the mouse events and the view itself receives the keys, so both are
    // filtered.
    m_grid->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (m_offersRowDetail) {
        if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
            // The row under the pointer becomes current; a click beside the
            // rows shows the current one (or empty boxes on an empty result).
            const QModelIndex at =
                m_grid->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (at.isValid()) m_grid->setCurrentIndex(at);
            openDetail();
            return true;
        }
        if (watched == m_grid && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Return and keypad Enter both open the detail; other keys keep their usual grid
            // behaviour.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                openDetail();
                return true;
            }
        }
    }
    if (watched == m_edtCariJudul && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: {
                // The text is read before the focus moves on, and enterPressed gets it exactly as
                // typed at the moment of Enter.
                const QString text = m_edtCariJudul->text();
                focusNextChild();
                enterPressed(text);
                return true;
            }
            case Qt::Key_Down:
                // Down leaves the box for the grid.
                m_grid->setFocus();
                return true;
            case Qt::Key_Escape:
                // Escape cancels the dialog; reject goes through done, so the menu check runs here
                // too.
                reject();
                return true;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SearchWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Each time the window becomes active again, the focus returns to the search box.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) m_edtCariJudul->setFocus();
}
