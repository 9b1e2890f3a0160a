/*
 * Runs a circulation desk window in which a member is found by a typed or picked code, then a
 * choice panel leads to a borrow view or a return view. The borrow view stages copies into
 * tbKARTUb and saves them with a slip. The return view moves loans from tbKARTUb into tbKARTUr and
 * posts them, also with a slip. m_member gates every action. After each change, reloadStaging
 * reopens both staging tables, reloads the three table models and recomputes the counts. The
 * history grids of both views share one query and model, whose statement loadHistory replaces per
 * member. A view opens only after loadStaging succeeds, and keys from the code boxes and buttons
 * are routed through eventFilter.
 */
#include "circulation/uKARTU.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "circulation/desk_tables.h"
#include "circulation/loan_rules.h"
#include "circulation/returning.h"
#include "core/help_files.h"
#include "core/text.h"
#include "store/query.h"
#include "store/schema.h"
#include "store/sql_dialect.h"
#include "ui/desk_controls.h"
#include "ui/grid_columns.h"
#include "ui/grid_models.h"
#include "ui/keys.h"
#include "ui/navigator.h"
#include "circulation/slip_printer.h"
#include "ui/type_ahead.h"

namespace {

// Reads the field names of the tSEJARAH table definition in stored order; they become the history
// query's columns.
std::vector<std::string> loanFieldNames() {
    std::vector<std::string> names;
    for (const auto& f : store::findTableDef("tSEJARAH")->fields) names.push_back(f.name);
    return names;
}

// Builds a read-only grid that selects one whole row at a time. Each row is the font height plus
// 6, so a 14-pixel font gives 20-pixel rows.
QTableView* grid(QWidget* parent, const char* name) {
    auto* g = new QTableView(parent);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    return g;
}

// The copy list: first what tells the copies of one title apart (the item
// code and the shelf), then every other field in stored order.
std::vector<std::string> copyListColumns() {
    std::vector<std::string> columns = {"TITLE", "KDBARANG", "AUTHOR", "PUBLISHER",
                                        "CNKLS", "CNRAK",    "CNBRS",  "STATUS"};
    // A stored field already in the fixed list is skipped, so each name appears once; TITLE from
    // tBUKU, for example, is not added a second time.
    for (const auto& f : store::findTableDef("tBUKU")->fields)
        if (std::find(columns.begin(), columns.end(), f.name) == columns.end())
            columns.push_back(f.name);
    return columns;
}

// A loan grid's rows with the penalty fields in the desk's forms: days late
// whole, the rate plain, the amount as "6,500.00" like the slip and "Total
// Penalty". Rows and columns are the source model's, so row numbers still
// reach the rows of the loan table.
class PenaltyFormsModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Roles other than display, tooltip and alignment pass through unchanged. For those three, the
    // header text of the column is taken as the field name, and penaltyFieldText decides from it
    // and the stored text whether the cell is one of the penalty fields.
    QVariant data(const QModelIndex& index, int role) const override {
        const QVariant value = QIdentityProxyModel::data(index, role);
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::TextAlignmentRole)
            return value;
        const std::string field =
            ui::ss(headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString());
        // The stored text is always read in the display role, even for a tooltip request, so a
        // tooltip shows the same reformatted text as its cell.
        const std::string stored =
            ui::ss(QIdentityProxyModel::data(index, Qt::DisplayRole).toString());
        const auto shown = circulation::penaltyFieldText(field, stored);
        // Fields that penaltyFieldText does not format keep the source's value for every role,
        // alignment included.
        if (!shown) return value;
        if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return ui::qs(*shown);
    }
};

// The proxy is parented to the view and lives as long as it; the source model keeps its own owner
// and can feed several proxies, as the history model does.
void showWithPenaltyForms(QTableView* view, QAbstractItemModel* source) {
    auto* forms = new PenaltyFormsModel(view);
    forms->setSourceModel(source);
    view->setModel(forms);
}

// The smallest width the title column is narrowed to so that the columns
// after it stay in view; its whole text shows as the cell's tooltip.
constexpr int kNarrowestTitle = 80;

}  // namespace

TfrmKARTU::TfrmKARTU(ui::AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("frmKARTU");
    setWindowTitle("Transaction");
    setProperty("helpTopic", core::kHelpTransaction);
    // The window is still built when opening the desk tables fails, because the result of guarded
    // is not checked here.
    ui::guarded(m_ctx, this, [this] { circulation::openDeskTables(m_ctx.data); });

    // The history query starts as a plain SELECT of tSEJARAH; borrowClicked, returnClicked and the
    // history refresh replace its statement through loadHistory.
    m_history = std::make_unique<store::Query>(m_ctx.data.dbTOVIRAK, "tqSEJARAHkartu",
                                               "SELECT * FROM tSEJARAH", loanFieldNames());
    // Both history grids list the member's rows by item code.
    m_history->setOrderField("KDBARANG");
    // One model over m_history serves both history grids, each through its own PenaltyFormsModel
    // proxy.
    m_historyModel = new ui::QueryModel(*m_history, this);
    // m_stagingModel and m_openLoanModel both read tbKARTUb. The first shows every column in the
    // borrow view, the second only returnColumns in the return view. reloadStaging reloads both
    // together with m_returnModel.
    m_stagingModel = new ui::TableModel(m_ctx.data.table("tbKARTUb"), this);
    // The two return grids show the loan fields a return is about, days
    // late and the penalty among them.
    const QStringList returnColumns = {"KDBARANG",   "TITLE",     "KDFANGGOTA", "KDPETUGASB",
                                       "KDPETUGASR", "TGPINJAM",  "TGJANJI",    "TGKEMBALI",
                                       "STATUS",     "DENDAHARI", "DENDA",      "DENDAPAID"};
    m_openLoanModel = new ui::TableModel(m_ctx.data.table("tbKARTUb"), this);
    m_openLoanModel->setColumns(returnColumns);
    m_returnModel = new ui::TableModel(m_ctx.data.table("tbKARTUr"), this);
    m_returnModel->setColumns(returnColumns);

    // The borrow and return views take the stretch (factor 1). Only one of them is shown at a
    // time: hideViews hides both, and each opening method hides the other.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildMemberArea());
    layout->addWidget(buildChoicePanel());
    layout->addWidget(buildBorrowView(), 1);
    layout->addWidget(buildReturnView(), 1);
    layout->addStretch();
    // Focusing the window lands in the member code box.
    setFocusProxy(m_edtKDFANGGOTA);
    // Runs last because it writes to m_librarian, m_memberField, m_pnlChoice and the views'
    // widgets, all of which are built above.
    activateWindowState();
}

// The history grids let go of the window's own query before it goes.
TfrmKARTU::~TfrmKARTU() {
    m_dbgHistoryBorrow->setModel(nullptr);
    m_dbgHistoryReturn->setModel(nullptr);
    // Deleted here rather than left to QObject's cleanup of children. That cleanup runs in the
    // QWidget base destructor, after members such as m_history are destroyed; deleting here
    // removes the model while its query still exists.
    delete m_historyModel;
}

// The slot is a pointer to a member function, called through a lambda that drops clicked's checked
// flag. The event filter lets eventFilter turn Enter into a click and Escape on the choice panel
// into a cancel.
QPushButton* TfrmKARTU::button(QWidget* parent, const char* name, const QString& caption,
                               void (TfrmKARTU::*slot)()) {
    // The desk's buttons are reached by keys (Page Down, Tab): each shows its focus.
    auto* b = new ui::FocusFrameButton(caption, parent);
    b->setObjectName(name);
    b->installEventFilter(this);
    connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
    return b;
}

// Read-only boxes take focus only by mouse click, so Tab and the desk's key paths pass over them.
QLineEdit* TfrmKARTU::readOnlyBox(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);
    return e;
}

// "Enter books ID:" with a view's item code box and its read-only title,
// author and publisher boxes; the names end in `suffix`.
QHBoxLayout* TfrmKARTU::entryRow(QWidget* view, const char* suffix, QLineEdit*& code,
                                 QLineEdit*& title, QLineEdit*& author, QLineEdit*& publisher) {
    // Appends the suffix to each base name. The return view passes "r", so "edtKDBARANG" becomes
    // "edtKDBARANGr"; the borrow view passes "", so its names stay as the base.
    auto name = [suffix](const char* base) { return QByteArray(base) + suffix; };
    auto* entry = new QHBoxLayout;
    entry->addWidget(new QLabel("Enter books ID:", view));
    code = new QLineEdit(view);
    code->setObjectName(name("edtKDBARANG"));
    code->setToolTip("using barcode is prefered.");
    // Sends Enter, Escape and Page Down in this box to eventFilter, which acts on them for
    // m_edtKDBARANG and m_edtKDBARANGr.
    code->installEventFilter(this);
    ui::selectTextOnFocus(code);
    entry->addWidget(code);
    title = readOnlyBox(view, name("edtTITLE"));
    author = readOnlyBox(view, name("edtAUTHOR"));
    publisher = readOnlyBox(view, name("edtPUBLISHER"));
    // Stretch 2:1:1: the title box gets twice the width of the author or publisher box.
    entry->addWidget(title, 2);
    entry->addWidget(author, 1);
    entry->addWidget(publisher, 1);
    return entry;
}

QWidget* TfrmKARTU::buildMemberArea() {
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);

    // The search row is disabled while a borrow or return view is open and enabled again by
    // hideViews, so the member cannot be changed under staged rows.
    m_searchRow = new QWidget(area);
    auto* search = new QHBoxLayout(m_searchRow);
    search->setContentsMargins(0, 0, 0, 0);
    search->addWidget(new QLabel("Search by Member Familiar Name:", m_searchRow));
    m_edtKDFANGGOTA = new QLineEdit(m_searchRow);
    m_edtKDFANGGOTA->setObjectName("edtKDFANGGOTA");
    m_edtKDFANGGOTA->setMaxLength(20);
    // An upper-case box: what is typed shows in capitals.
    connect(m_edtKDFANGGOTA, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = ui::qs(core::asciiUpper(ui::ss(text)));
        // textEdited fires only for user edits, so the setText below does not trigger this handler
        // again. The check skips setText when the text is already upper-case, and the saved cursor
        // position puts the cursor back where it was typed.
        if (upper != text) {
            const int at = m_edtKDFANGGOTA->cursorPosition();
            m_edtKDFANGGOTA->setText(upper);
            m_edtKDFANGGOTA->setCursorPosition(at);
        }
    });
    search->addWidget(m_edtKDFANGGOTA, 1);
    search->addWidget(button(m_searchRow, "btnGO", "GO", &TfrmKARTU::goClicked));
    search->addStretch();
    layout->addWidget(m_searchRow);

    ui::TypeAheadField::Config members;
    members.listQuery = "tqANGGOTA";
    members.listTable = "tANGGOTA";
    members.listColumn = "KDFANGGOTA";
    // Lists KDFANGGOTA of tqANGGOTA over tANGGOTA. Enter, Escape and a pick from the list go to
    // memberEnter, closeWindow and memberPicked.
    m_memberField = new ui::TypeAheadField(m_ctx, m_edtKDFANGGOTA, members, this);
    m_memberField->onEnter = [this] { memberEnter(); };
    m_memberField->onEscape = [this] { closeWindow(); };
    m_memberField->onPicked = [this](const QString& code) { memberPicked(code); };

    auto* panel = new QGroupBox(area);
    panel->setObjectName("pnlMember");
    auto* grid = new QGridLayout(panel);
    struct Box {
        const char* caption;
        const char* name;
        QLineEdit** box;
    };
    const Box boxes[] = {{"Member Name:", "edtNMANGGOTA", &m_name},
                         {"Address:", "edtALAMAT", &m_address},
                         {"Telephone #", "edtTELP", &m_phone},
                         {"Mobile Phone:", "edtHP", &m_mobile},
                         {"eMail:", "edtEMAIL", &m_email},
                         {"Website:", "edtWEB", &m_web},
                         {"Amt. borrow:", "edtJLHPINJAM", &m_onLoan},
                         {"Klas/Grade:", "edtKELAS", &m_class},
                         {"Max. borrow", "edtMAXPINJAM", &m_maxBorrow},
                         {"Limit days", "edtLAMAPINJAM", &m_limitDays},
                         {"Penalty", "edtDENDA", &m_penalty}};
    // The eleven boxes fill two label/box column pairs of six rows each. Box i sits at row i % 6
    // and label column (i / 6) * 2; for example i = 7 ("Klas/Grade:") lands at row 1, columns 2
    // and 3, and the last, i = 10, at row 4.
    int i = 0;
    for (const Box& b : boxes) {
        *b.box = readOnlyBox(panel, b.name);
        grid->addWidget(new QLabel(b.caption, panel), i % 6, (i / 6) * 2);
        grid->addWidget(*b.box, i % 6, (i / 6) * 2 + 1);
        ++i;
    }
    const Box right[] = {{"Libraryan", "edtLibraryan", &m_librarian},
                         {"Member", "edtMember", &m_memberCode},
                         {"Family", "edtFamily", &m_familyCode}};
    // The three boxes on the right take columns 4 and 5, rows 0 to 2, beside the first three rows
    // of the other pairs.
    i = 0;
    for (const Box& b : right) {
        *b.box = readOnlyBox(panel, b.name);
        grid->addWidget(new QLabel(b.caption, panel), i, 4);
        grid->addWidget(*b.box, i, 5);
        ++i;
    }
    layout->addWidget(panel);
    return area;
}

QWidget* TfrmKARTU::buildChoicePanel() {
    m_pnlChoice = new QWidget(this);
    m_pnlChoice->setObjectName("pnlChoice");
    auto* row = new QHBoxLayout(m_pnlChoice);
    row->addWidget(new QLabel("want to", m_pnlChoice));
    // The BORROW and RETURN buttons are kept so focusChoiceByMode can focus one of them. The
    // cancel button needs no member, because Escape on any button of this panel reaches
    // choiceCancelClicked through eventFilter.
    m_btnBORROW = button(m_pnlChoice, "btnBORROW", "BORROW", &TfrmKARTU::borrowClicked);
    row->addWidget(m_btnBORROW);
    row->addWidget(new QLabel("or", m_pnlChoice));
    m_btnRETURN = button(m_pnlChoice, "btnRETURN", "RETURN", &TfrmKARTU::returnClicked);
    row->addWidget(m_btnRETURN);
    row->addWidget(new QLabel("or", m_pnlChoice));
    row->addWidget(
        button(m_pnlChoice, "btnCANCELLchoice", "CANCELL", &TfrmKARTU::choiceCancelClicked));
    row->addStretch();
    return m_pnlChoice;
}

QWidget* TfrmKARTU::buildBorrowView() {
    m_pnlBorrow = new QWidget(this);
    m_pnlBorrow->setObjectName("pnlBorrow");
    auto* layout = new QVBoxLayout(m_pnlBorrow);

    // An empty suffix keeps the borrow view's box names unsuffixed.
    layout->addLayout(
        entryRow(m_pnlBorrow, "", m_edtKDBARANG, m_edtTITLE, m_edtAUTHOR, m_edtPUBLISHER));

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel("Search by TITLE:", m_pnlBorrow));
    m_edtTITLEsearchBorrow = new QLineEdit(m_pnlBorrow);
    m_edtTITLEsearchBorrow->setObjectName("edtTITLEsearchBorrow");
    titleRow->addWidget(m_edtTITLEsearchBorrow, 1);
    titleRow->addStretch();
    titleRow->addWidget(new QLabel("Window BORROW", m_pnlBorrow));
    titleRow->addWidget(
        button(m_pnlBorrow, "btnCLOSEborrow", "CLOSE", &TfrmKARTU::closeBorrowClicked));
    layout->addLayout(titleRow);

    // Copies not on loan whose title begins with the typed text.
    ui::TypeAheadField::Config titles;
    titles.listQuery = "tqBUKU";
    titles.listTable = "tBUKU";
    titles.listColumn = "TITLE";
    // With typed text, the list is limited by UPPER(JENIS) compared before the title prefix test
    // and by a STATUS comparison after it. With an empty box, unfilteredStatement keeps only the
    // STATUS condition, so JENIS is not tested there.
    titles.prefixStatement = [](const std::string& t) {
        return ui::prefixStatement("tBUKU", "TITLE", t,
                                   "UPPER(JENIS)=" + store::sqlLiteral("1") + " AND ",
                                   " AND STATUS <> " + store::sqlLiteral("B"));
    };
    titles.unfilteredStatement = [] {
        return "SELECT * FROM tBUKU WHERE STATUS <> " + store::sqlLiteral("B");
    };
    titles.alwaysShow = true;
    titles.columns = copyListColumns();
    m_titleField = new ui::TypeAheadField(m_ctx, m_edtTITLEsearchBorrow, titles, this);
    m_titleField->setNextField(m_edtKDBARANG);
    // Enter in the title box is passed to the field's own downPressed instead of choosing a row.
    // Escape clears the shown copy details of both views.
    m_titleField->onEnter = [this] { m_titleField->downPressed(); };
    m_titleField->onEscape = [this] { clearDisplay(); };
    // The picked string is ignored: titlePicked reads KDBARANG from the current tqBUKU row
    // instead.
    m_titleField->onPicked = [this](const QString&) { titlePicked(); };

    auto* middle = new QHBoxLayout;
    auto* staging = new QVBoxLayout;
    auto* stagingHead = new QHBoxLayout;
    stagingHead->addWidget(new QLabel("Temporary Table Borrow", m_pnlBorrow));
    m_dbgKARTUb = grid(m_pnlBorrow, "dbgKARTUb");
    // The borrow grid shows tbKARTUb raw, without the penalty reformatting used by the other
    // grids.
    m_dbgKARTUb->setModel(m_stagingModel);
    ui::keepColumnsFitted(m_dbgKARTUb);
    m_borrowNavigator = new ui::Navigator(m_dbgKARTUb, m_ctx.dialogs, m_pnlBorrow);
    m_borrowNavigator->setObjectName("nvKARTUb");
    m_borrowNavigator->setButtons({ui::Navigator::First, ui::Navigator::Prior, ui::Navigator::Next,
                                   ui::Navigator::Last, ui::Navigator::Delete,
                                   ui::Navigator::Refresh});
    // After any navigator action, Delete included, only the counts are recomputed.
    connect(m_borrowNavigator, &ui::Navigator::acted, this, [this] { showCounts(); });
    stagingHead->addWidget(m_borrowNavigator);
    m_borrowCount = new QLabel(m_pnlBorrow);
    m_borrowCount->setObjectName("lblCountBorrow");
    stagingHead->addWidget(m_borrowCount);
    stagingHead->addStretch();
    staging->addLayout(stagingHead);
    staging->addWidget(m_dbgKARTUb, 1);
    middle->addLayout(staging, 3);

    // The history behind the right-hand strip.
    auto* strip = new QToolButton(m_pnlBorrow);
    strip->setObjectName("btnHistoryStrip");
    // One letter per line makes the strip's caption run down its height.
    strip->setText("H\nI\nS\nT\nO\nR\nY");
    strip->setToolTip("Show or hide the history of this member");
    strip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    strip->setFocusPolicy(Qt::NoFocus);
    connect(strip, &QToolButton::clicked, this, [this] { toggleBorrowHistory(); });
    middle->addWidget(strip);
    m_dbgHistoryBorrow = grid(m_pnlBorrow, "dbgSEJARAHborrow");
    showWithPenaltyForms(m_dbgHistoryBorrow, m_historyModel);
    ui::keepColumnsFitted(m_dbgHistoryBorrow);
    // Starts hidden; each click on the strip flips its visibility.
    m_dbgHistoryBorrow->hide();
    middle->addWidget(m_dbgHistoryBorrow, 2);
    layout->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    // "&&" shows as a single ampersand, because a lone "&" in a button caption marks a keyboard
    // mnemonic.
    m_btnSAVE = button(m_pnlBorrow, "btnSAVE", "SAVE && PrintReceipt", &TfrmKARTU::saveClicked);
    bottom->addWidget(m_btnSAVE);
    bottom->addWidget(
        button(m_pnlBorrow, "btnCANCELLborrow", "CANCELL", &TfrmKARTU::cancelBorrowClicked));
    bottom->addStretch();
    layout->addLayout(bottom);
    return m_pnlBorrow;
}

QWidget* TfrmKARTU::buildReturnView() {
    m_pnlReturn = new QWidget(this);
    m_pnlReturn->setObjectName("pnlReturn");
    auto* layout = new QVBoxLayout(m_pnlReturn);

    QHBoxLayout* entry =
        entryRow(m_pnlReturn, "r", m_edtKDBARANGr, m_edtTITLEr, m_edtAUTHORr, m_edtPUBLISHERr);
    entry->addWidget(new QLabel("Window RETURN", m_pnlReturn));
    entry->addWidget(
        button(m_pnlReturn, "btnCLOSEreturn", "CLOSE", &TfrmKARTU::closeReturnClicked));
    layout->addLayout(entry);

    // The loan grids over the history, in a splitter: every grid gets the
    // whole width of the window, so days late, rate and amount stay in view
    // beside the title, and the history with its navigator and note is in
    // view at once on a 1280 x 800 screen. The divider shares the height.
    m_returnSplit = new QSplitter(Qt::Vertical, m_pnlReturn);
    m_returnSplit->setObjectName("splReturn");
    // Neither pane can be dragged down to zero height.
    m_returnSplit->setChildrenCollapsible(false);
    auto* loansSide = new QWidget(m_returnSplit);
    auto* loans = new QVBoxLayout(loansSide);
    loans->setContentsMargins(0, 0, 0, 0);
    auto* openHead = new QHBoxLayout;
    openHead->addWidget(new QLabel("Temporary Table Borrow", m_pnlReturn));
    m_openCount = new QLabel(m_pnlReturn);
    m_openCount->setObjectName("lblCountOpen");
    openHead->addWidget(m_openCount);
    openHead->addStretch();
    loans->addLayout(openHead);
    m_dbgOpenLoans = grid(m_pnlReturn, "dbgKARTUbReturn");
    showWithPenaltyForms(m_dbgOpenLoans, m_openLoanModel);
    // Must follow showWithPenaltyForms, because keepLoanColumnsInView connects to the view's
    // current model, which is the proxy.
    keepLoanColumnsInView(m_dbgOpenLoans);
    connect(m_dbgOpenLoans, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { takeBackRow(index.row()); });
    loans->addWidget(m_dbgOpenLoans, 1);
    // The overdue notices printed for the loans above (School year window).
    m_openNotices = new QLabel(m_pnlReturn);
    m_openNotices->setObjectName("lblNotices");
    m_openNotices->setWordWrap(true);
    loans->addWidget(m_openNotices);
    auto* returnHead = new QHBoxLayout;
    returnHead->addWidget(new QLabel("Temporary Table Return", m_pnlReturn));
    m_returnCount = new QLabel(m_pnlReturn);
    m_returnCount->setObjectName("lblCountReturn");
    returnHead->addWidget(m_returnCount);
    returnHead->addStretch();
    loans->addLayout(returnHead);
    m_dbgKARTUr = grid(m_pnlReturn, "dbgKARTUr");
    showWithPenaltyForms(m_dbgKARTUr, m_returnModel);
    keepLoanColumnsInView(m_dbgKARTUr);
    connect(m_dbgKARTUr, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { putBackRow(index.row()); });
    loans->addWidget(m_dbgKARTUr, 1);

    auto* historySide = new QWidget(m_returnSplit);
    historySide->setObjectName("pnlHistory");
    auto* history = new QVBoxLayout(historySide);
    history->setContentsMargins(0, 0, 0, 0);
    auto* historyHead = new QHBoxLayout;
    historyHead->addWidget(new QLabel("HISTORY", m_pnlReturn));
    historyHead->addStretch();
    history->addLayout(historyHead);
    m_dbgHistoryReturn = grid(m_pnlReturn, "dbgSEJARAH");
    showWithPenaltyForms(m_dbgHistoryReturn, m_historyModel);
    ui::keepColumnsFitted(m_dbgHistoryReturn);
    history->addWidget(m_dbgHistoryReturn, 1);
    auto* navigatorRow = new QHBoxLayout;
    auto* navigator = new ui::Navigator(m_dbgHistoryReturn, m_ctx.dialogs, m_pnlReturn);
    navigator->setObjectName("nvSEJARAH");
    navigator->setButtons({ui::Navigator::First, ui::Navigator::Prior, ui::Navigator::Next,
                           ui::Navigator::Last, ui::Navigator::Refresh});
    // Refresh runs loadHistory with the current statement, so the query is closed, reset and
    // reopened rather than only reread.
    navigator->setRefreshAction([this] { loadHistory(m_history->sql()); });
    navigatorRow->addWidget(navigator);
    auto* deleteHistory = new QToolButton(m_pnlReturn);
    deleteHistory->setObjectName("nbDeleteHistory");
    deleteHistory->setText("-");
    deleteHistory->setToolTip("Delete record");
    deleteHistory->setFocusPolicy(Qt::NoFocus);
    // The navigator here has no Delete button; this one goes through deleteHistoryClicked, which
    // asks for confirmation first.
    connect(deleteHistory, &QToolButton::clicked, this, [this] { deleteHistoryClicked(); });
    navigatorRow->addWidget(deleteHistory);
    auto* note =
        new QLabel("Becarefull to use this button, you may delete but not edit or add the record.",
                   m_pnlReturn);
    note->setObjectName("lblHistoryNote");
    navigatorRow->addWidget(note, 1);
    history->addLayout(navigatorRow);
    // Three parts to the two loan grids, two to the history: each grid about
    // as tall as the others.
    m_returnSplit->setStretchFactor(0, 3);
    m_returnSplit->setStretchFactor(1, 2);
    layout->addWidget(m_returnSplit, 1);
    // Under the history, at the right end of the view.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnPOST = button(m_pnlReturn, "btnPOST", "POST selected", &TfrmKARTU::postClicked);
    buttons->addWidget(m_btnPOST);
    buttons->addWidget(
        button(m_pnlReturn, "btnCANCELLALL", "CANCELL ALL", &TfrmKARTU::cancelAllClicked));
    buttons->addSpacing(16);
    buttons->addWidget(new QLabel("Total Penalty", m_pnlReturn));
    m_totalPenalty = new QLabel(m_pnlReturn);
    m_totalPenalty->setObjectName("lblTotalPenalty");
    buttons->addWidget(m_totalPenalty);
    layout->addLayout(buttons);
    return m_pnlReturn;
}

void TfrmKARTU::keepLoanColumnsInView(QTableView* view) {
    ui::keepColumnsFitted(view);
    view->installEventFilter(this);  // fitted again when the grid is resized
    // When reloadStaging reloads a source model, the identity proxy passes the reset on, and the
    // title column is narrowed again for the new rows.
    connect(view->model(), &QAbstractItemModel::modelReset, this,
            [this, view] { fitLoanColumns(view); });
}

// The columns as wide as they need; when together they are wider than the
// grid, the title gives up the difference (down to a least width), so days
// late, rate and amount and their headings are not pushed out of view.
void TfrmKARTU::fitLoanColumns(QTableView* view) {
    // Columns are fitted to their content first, so the section sizes below start from those
    // widths.
    ui::fitColumns(view);
    const QAbstractItemModel* model = view->model();
    int title = -1;
    // If several headers read "TITLE", the last one is used. Without one, the columns keep their
    // fitted widths.
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == "TITLE") title = c;
    if (title < 0) return;
    const int scrollBar = view->verticalScrollBar()->sizeHint().width();
    // The scroll bar's width is always counted. Example: fitted 1000, scroll bar 17 and grid 900
    // give an excess of 117, so a 300-wide title shrinks to 183. A 150-wide title would get
    // max(80, 33) = 80, and the other columns would still overflow.
    const int excess = ui::fittedWidth(view) + scrollBar - view->width();
    if (excess <= 0) return;
    QHeaderView* header = view->horizontalHeader();
    header->resizeSection(title, std::max(kNarrowestTitle, header->sectionSize(title) - excess));
}

// Activation

void TfrmKARTU::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Connects only once. If the parent is not an MDI sub-window inside an area, nothing is
    // connected and the next show tries again.
    if (m_activationConnected) return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (QMdiArea* area = sub->mdiArea()) {
            connect(area, &QMdiArea::subWindowActivated, this,
                    [this](QMdiSubWindow* w) { subWindowActivated(w); });
            // Seeding with the area's active window means a later activation counts as a return
            // only if another sub-window was active in between.
            m_lastActive = area->activeSubWindow();
            m_activationConnected = true;
        }
    }
}

// Coming back from another document window starts over with no member;
// message boxes and dialogs over this window do not count as leaving it.
void TfrmKARTU::subWindowActivated(QMdiSubWindow* window) {
    // A null window leaves m_lastActive as it was.
    if (!window) return;
    auto* mine = qobject_cast<QMdiSubWindow*>(parentWidget());
    // Resets only on a change: another window followed by this one clears the member, while this
    // window activated twice in a row does not.
    if (window == mine && m_lastActive != mine) activateWindowState();
    m_lastActive = window;
}

void TfrmKARTU::activateWindowState() {
    // The librarian box is refilled from the signed-in user's name on every activation;
    // clearMember leaves it alone.
    m_librarian->setText(ui::qs(m_ctx.env.user.name));
    clearMember();
}

void TfrmKARTU::clearMember() {
    m_member.reset();
    m_memberField->hideDropDown();
    m_edtKDFANGGOTA->clear();
    // The text boxes are emptied. The three numeric boxes below get zero texts instead.
    for (QLineEdit* box : {m_name, m_address, m_phone, m_mobile, m_email, m_web, m_onLoan, m_class,
                           m_memberCode, m_familyCode})
        box->clear();
    m_maxBorrow->setText("0");
    m_limitDays->setText("0");
    m_penalty->setText("0.00");
    m_pnlChoice->hide();
    hideViews();
    m_edtKDFANGGOTA->setFocus();
}

void TfrmKARTU::hideViews() {
    m_titleField->hideDropDown();
    m_pnlBorrow->hide();
    m_pnlReturn->hide();
    m_searchRow->setEnabled(true);
}

// Choosing the member

void TfrmKARTU::memberEnter() {
    // Enter on an empty member box closes the window, just as Escape does. A typed code is looked
    // up with keepTypedText false, so the found member's code replaces the typed text.
    const std::string typed = core::trim(ui::ss(m_edtKDFANGGOTA->text()));
    if (typed.empty()) {
        closeWindow();
        return;
    }
    chooseMember(typed, false);
}

void TfrmKARTU::goClicked() {
    // GO on an empty box shows a message and keeps the window open, unlike Enter.
    const std::string typed = core::trim(ui::ss(m_edtKDFANGGOTA->text()));
    if (typed.empty()) {
        m_ctx.dialogs.information(this, circulation::kEmptyMemberBoxMessage);
        m_edtKDFANGGOTA->setFocus();
        return;
    }
    chooseMember(typed, true);
}

// keepTypedText is true for GO. When the member is not found, GO clears the whole member while
// Enter keeps the typed text for correction. When the member is found, GO leaves the typed text in
// the box.
void TfrmKARTU::chooseMember(const std::string& typed, bool keepTypedText) {
    m_memberField->hideDropDown();
    std::optional<circulation::Member> found;
    // If guarded returns false, the panel, the choice and the focus are left as they were.
    if (!ui::guarded(m_ctx, this, [&] { found = circulation::findMember(m_ctx.data, typed); }))
        return;
    if (!found) {
        m_ctx.dialogs.information(this, ui::qs(circulation::memberNotFoundMessage(typed)));
        if (keepTypedText)
            clearMember();
        else
            m_edtKDFANGGOTA->setFocus();
        return;
    }
    fillMemberPanel(*found, keepTypedText);
    showChoice();
}

void TfrmKARTU::memberPicked(const QString& code) {
    std::optional<circulation::Member> found;
    if (!ui::guarded(m_ctx, this,
                     [&] { found = circulation::findMember(m_ctx.data, ui::ss(code)); }))
        return;
    if (!found) {
        // The message shown is the picked code itself; the list is then moved on with downPressed.
        m_ctx.dialogs.information(this, code);
        m_memberField->downPressed();
        return;
    }
    fillMemberPanel(*found, false);
    showChoice();
}

void TfrmKARTU::fillMemberPanel(const circulation::Member& m, bool keepTypedText) {
    // This copy is the state every later action checks and uses for the code, limits and slips.
    m_member = m;
    if (!keepTypedText) m_edtKDFANGGOTA->setText(ui::qs(m.code));
    m_name->setText(ui::qs(m.name));
    m_address->setText(ui::qs(m.address));
    m_phone->setText(ui::qs(m.phone));
    m_mobile->setText(ui::qs(m.mobile));
    m_email->setText(ui::qs(m.email));
    m_web->setText(ui::qs(m.web));
    m_onLoan->setText(QString::number(m.onLoan));
    m_class->setText(ui::qs(m.memberClass));
    m_maxBorrow->setText(QString::number(m.maxBorrow));
    m_limitDays->setText(QString::number(m.limitDays));
    m_penalty->setText(ui::qs(m.penaltyText()));
    m_memberCode->setText(ui::qs(m.code));
    m_familyCode->setText(ui::qs(m.family));
}

// After a save or a posting the member row has changed ("Amt. borrow").
void TfrmKARTU::refreshMemberPanel() {
    // Without a member there is nothing to reread. The typed text is put back because
    // fillMemberPanel with false writes the member's code into the box. If the member is no longer
    // found, the panel keeps its old values.
    if (!m_member) return;
    ui::guarded(m_ctx, this, [&] {
        if (auto m = circulation::findMember(m_ctx.data, m_member->code)) {
            const QString typed = m_edtKDFANGGOTA->text();
            fillMemberPanel(*m, false);
            m_edtKDFANGGOTA->setText(typed);
        }
    });
}

void TfrmKARTU::showChoice() {
    hideViews();
    m_pnlChoice->show();
    focusChoiceByMode();
}

void TfrmKARTU::focusChoiceByMode() {
    // Mode "B" focuses BORROW; every other value, empty included, focuses RETURN.
    if (m_ctx.env.transactionMode == "B")
        m_btnBORROW->setFocus();
    else
        m_btnRETURN->setFocus();
}

void TfrmKARTU::choiceCancelClicked() { clearMember(); }

bool TfrmKARTU::emptyStagingTable(const char* objectName) {
    // emptied stays false both when emptyStaging reports failure and when the call fails inside
    // guarded. Either way, the cannot-empty message naming this one table is shown.
    bool emptied = false;
    ui::guarded(m_ctx, this, [&] {
        store::Table& t = m_ctx.data.openTable(objectName, "iKDBARANG");
        emptied = circulation::emptyStaging(t);
        t.setIndexName("iKDBARANG");
    });
    if (!emptied)
        m_ctx.dialogs.error(
            this, ui::qs(circulation::cannotEmptyMessage({&m_ctx.data.table(objectName)})));
    return emptied;
}

// Fills a view's staging rows. False, and the view stays closed, when they
// could not be read or the old rows (perhaps another member's) could not be
// emptied.
bool TfrmKARTU::loadStaging(const std::function<circulation::StagingLoad()>& load) {
    circulation::StagingLoad result;
    // A failed load still reloads the grids, so they show whatever the tables now hold, and the
    // view stays closed.
    if (!ui::guarded(m_ctx, this, [&] { result = load(); })) {
        reloadStaging();
        return false;
    }
    if (!result.emptied) {
        // The return view empties both staging tables, the borrow view the first.
        const bool returning = m_ctx.env.transactionMode == "R";
        store::Table& open = m_ctx.data.table("tbKARTUb");
        store::Table& staged = m_ctx.data.table("tbKARTUr");
        m_ctx.dialogs.error(this,
                            ui::qs(returning ? circulation::cannotEmptyMessage({&open, &staged})
                                             : circulation::cannotEmptyMessage({&open})));
        reloadStaging();
        focusChoiceByMode();
        return false;
    }
    return true;
}

// Borrow view

void TfrmKARTU::borrowClicked() {
    if (!m_member) return;
    std::string leaver;
    // A non-empty leaver message blocks borrowing before any staging is touched; a failed check
    // returns silently.
    if (!ui::guarded(m_ctx, this, [&] { leaver = circulation::leaverMessage(m_ctx.data, m_member->code); })) return;
    if (!leaver.empty()) {
        m_ctx.dialogs.information(this, ui::qs(leaver));
        focusChoiceByMode();
        return;
    }
    if (!loadStaging([this] { return circulation::loadBorrowStaging(m_ctx.data, *m_member); }))
        return;
    m_pnlChoice->hide();
    m_pnlReturn->hide();
    m_searchRow->setEnabled(false);
    m_pnlBorrow->show();
    // Reloaded after the panel is shown so the models read the rows just loaded. The history then
    // switches to this member's borrow statement.
    reloadStaging();
    loadHistory(circulation::borrowHistoryStatement(m_member->code));
    m_edtTITLEsearchBorrow->clear();
    clearDisplay();
    m_edtKDBARANG->clear();
    m_edtKDBARANG->setFocus();
}

void TfrmKARTU::setDisplay(const std::optional<circulation::Copy>& copy) {
    // An empty optional leaves the boxes as they were. Trimming drops padding from the stored
    // text.
    if (!copy) return;
    m_edtTITLE->setText(ui::qs(core::trim(copy->title)));
    m_edtAUTHOR->setText(ui::qs(core::trim(copy->author)));
    m_edtPUBLISHER->setText(ui::qs(core::trim(copy->publisher)));
}

void TfrmKARTU::clearDisplay() {
    // Clears the copy details of both views, so Escape in either title search empties all six
    // boxes.
    for (QLineEdit* box :
         {m_edtTITLE, m_edtAUTHOR, m_edtPUBLISHER, m_edtTITLEr, m_edtAUTHORr, m_edtPUBLISHERr})
        box->clear();
}

void TfrmKARTU::backToItemCode() {
    m_edtKDBARANG->clear();
    m_edtKDBARANG->setFocus();
}

void TfrmKARTU::itemCodeEnter() {
    // Without a member, a scan does nothing.
    if (!m_member) return;
    m_titleField->hideDropDown();
    const QString typed = m_edtKDBARANG->text();
    circulation::CopyOutcome outcome;
    if (!ui::guarded(m_ctx, this, [&] {
            outcome = circulation::checkCopyForBorrow(
                m_ctx.data, ui::ss(typed), m_member->maxBorrow, circulation::CopySource::ItemCode);
        }))
        return;
    if (outcome.check == circulation::CopyCheck::NotFound) {
        // For an unknown code, OK returns to an empty code box. Cancel moves the typed text into
        // the title search and refreshes the list, so the text is tried as a title prefix.
        if (m_ctx.dialogs.confirm(this, ui::qs(outcome.message))) {
            backToItemCode();
        } else {
            // Try the title instead.
            m_edtTITLEsearchBorrow->setText(typed.trimmed());
            m_edtKDBARANG->clear();
            m_edtTITLEsearchBorrow->setFocus();
            m_titleField->refresh();
        }
        return;
    }
    handleCopy(outcome, circulation::CopySource::ItemCode);
}

void TfrmKARTU::titlePicked() {
    if (!m_member) return;
    std::string code;
    // The current row of tqBUKU is the row just picked in the title list.
    if (!ui::guarded(m_ctx, this, [&] { code = m_ctx.data.query("tqBUKU").asString("KDBARANG"); }))
        return;
    circulation::CopyOutcome outcome;
    if (!ui::guarded(m_ctx, this, [&] {
            outcome = circulation::checkCopyForBorrow(m_ctx.data, code, m_member->maxBorrow,
                                                      circulation::CopySource::TitleList);
        }))
        return;
    if (outcome.check == circulation::CopyCheck::NotFound) return;  // gone meanwhile
    handleCopy(outcome, circulation::CopySource::TitleList);
}

void TfrmKARTU::handleCopy(const circulation::CopyOutcome& outcome,
                           circulation::CopySource source) {
    using circulation::CopyCheck;
    // Empty and NotFound do nothing here. AlreadyStaged and OnLoan show the copy and the message,
    // then clear the code box. OverLimit asks first. Ready stages at once.
    switch (outcome.check) {
        case CopyCheck::Empty:
        case CopyCheck::NotFound:
            return;
        case CopyCheck::AlreadyStaged:
        case CopyCheck::OnLoan:
            setDisplay(outcome.copy);
            m_ctx.dialogs.information(this, ui::qs(outcome.message));
            backToItemCode();
            return;
        case CopyCheck::OverLimit:
            setDisplay(outcome.copy);
            // Only a scanned code beeps; a pick from the title list stays silent.
            if (source == circulation::CopySource::ItemCode) QApplication::beep();
            // OK cancels; Cancel lends anyway.
            if (m_ctx.dialogs.confirm(this, ui::qs(outcome.message))) {
                backToItemCode();
                return;
            }
            // Relies on checkCopyForBorrow filling copy for OverLimit and Ready, since it is
            // dereferenced without a check.
            stage(*outcome.copy);
            return;
        case CopyCheck::Ready:
            setDisplay(outcome.copy);
            stage(*outcome.copy);
            return;
    }
}

void TfrmKARTU::stage(const circulation::Copy& copy) {
    ui::guarded(m_ctx, this, [&] {
        // Even when staging fails, the grids are reloaded and the boxes cleared for the next scan.
        circulation::stageLoan(m_ctx.data, m_ctx.clock, m_ctx.env.user.name, *m_member, copy);
    });
    reloadStaging();
    clearDisplay();
    m_edtTITLEsearchBorrow->clear();
    backToItemCode();
}

void TfrmKARTU::saveClicked() {
    if (!m_member) return;
    circulation::SaveOutcome out;
    // The slip object is made before saveLoans runs and issued after it. That also happens when
    // out.error is set, after the error and any information message.
    auto slip = ui::PendingSlip::beforeSave(m_ctx);
    if (!ui::guarded(m_ctx, this, [&] { out = circulation::saveLoans(m_ctx.data); })) {
        reloadStaging();
        return;
    }
    // With nothing staged, the method returns before the slip is issued or the member row reread.
    if (out.nothingStaged) {
        m_ctx.dialogs.information(this, circulation::kNothingStagedMessage);
        backToItemCode();
        return;
    }
    if (out.error) m_ctx.dialogs.error(this, ui::qs(*out.error));
    if (!out.message().empty()) m_ctx.dialogs.information(this, ui::qs(out.message()));
    slip.issue(this, *m_member);
    refreshMemberPanel();
    if (out.error) {
        // Nothing was lent: every staged copy stays for another try.
        reloadStaging();
        backToItemCode();
        return;
    }
    // After a successful save, closeBorrowClicked empties any leftover rows and returns to the
    // choice panel.
    closeBorrowClicked();
}

void TfrmKARTU::closeBorrowClicked() {
    bool hasRows = false;
    // A failed count leaves hasRows false, so nothing is emptied and no second message follows.
    ui::guarded(m_ctx, this, [&] { hasRows = circulation::borrowStagingCount(m_ctx.data) > 0; });
    if (hasRows) emptyStagingTable("tbKARTUb");
    reloadStaging();
    showChoice();
}

void TfrmKARTU::cancelBorrowClicked() {
    // Answering no keeps the rows and moves focus to SAVE. Answering yes empties the table and
    // closes the view; closeBorrowClicked then empties again only if rows remain.
    if (!m_ctx.dialogs.confirm(this, "Cancell all data in this temporary table?")) {
        m_edtKDBARANG->clear();
        m_btnSAVE->setFocus();
        return;
    }
    emptyStagingTable("tbKARTUb");
    closeBorrowClicked();
}

void TfrmKARTU::toggleBorrowHistory() {
    m_dbgHistoryBorrow->setVisible(!m_dbgHistoryBorrow->isVisible());
}

// Return view

void TfrmKARTU::returnClicked() {
    // The short-circuit means loadStaging never runs without a member.
    if (!m_member ||
        !loadStaging([this] { return circulation::loadReturnView(m_ctx.data, *m_member); }))
        return;
    m_pnlChoice->hide();
    m_pnlBorrow->hide();
    m_searchRow->setEnabled(false);
    m_pnlReturn->show();
    reloadStaging();
    loadHistory(circulation::returnHistoryStatement(m_member->code));
    clearDisplay();
    m_edtKDBARANGr->clear();
    m_edtKDBARANGr->setFocus();
}

void TfrmKARTU::returnCodeEnter() {
    if (!m_member) return;
    const std::string code = core::trim(ui::ss(m_edtKDBARANGr->text()));
    // Enter on an empty return box does nothing.
    if (code.empty()) return;
    circulation::TakeBackOutcome out;
    ui::guarded(m_ctx, this, [&] {
        out = circulation::takeBack(m_ctx.data, m_ctx.clock, m_ctx.env.user.name, *m_member, code);
    });
    // A message is shown only when the loan was not staged; a staged take-back shows none.
    if (!out.staged && !out.message.empty()) m_ctx.dialogs.information(this, ui::qs(out.message));
    reloadStaging();
    clearDisplay();
    // The next scanned code replaces this one.
    m_edtKDBARANGr->setFocus();
    m_edtKDBARANGr->selectAll();
}

void TfrmKARTU::takeBackRow(int row) {
    if (row < 0) return;
    QString code;
    ui::guarded(m_ctx, this, [&] {
        // makeCurrent moves tbKARTUb's current row to the grid row, and the code is read from that
        // row. Row numbers match because the proxy keeps the source's rows.
        if (m_openLoanModel->makeCurrent(row))
            code = ui::qs(core::trim(m_ctx.data.table("tbKARTUb").asString("KDBARANG")));
    });
    // If the row could not be made current or its code is empty, the return box is left alone.
    if (code.isEmpty()) return;
    m_edtKDBARANGr->setText(code);
    returnCodeEnter();
}

void TfrmKARTU::putBackRow(int row) {
    if (row < 0) return;
    ui::guarded(m_ctx, this, [&] {
        // rowIdAt maps the grid row to a tbKARTUr row id; the proxy's rows equal the model's rows,
        // so the clicked row number can be used directly.
        circulation::putBack(m_ctx.data, m_ctx.clock, m_returnModel->rowIdAt(row));
    });
    reloadStaging();
    readyForNextReturn();
}

void TfrmKARTU::cancelAllClicked() {
    // Puts back every staged return at once, then readies the box as after a single put-back.
    ui::guarded(m_ctx, this, [&] { circulation::putBackAll(m_ctx.data, m_ctx.clock); });
    reloadStaging();
    readyForNextReturn();
}

void TfrmKARTU::readyForNextReturn() {
    m_edtKDBARANGr->clear();
    m_edtKDBARANGr->setFocus();
}

void TfrmKARTU::postClicked() {
    if (!m_member) return;
    circulation::PostOutcome out;
    // Works like saveClicked, but it also reloads the staging and history grids after an error.
    auto slip = ui::PendingSlip::beforePost(m_ctx);
    ui::guarded(m_ctx, this, [&] {
        out =
            circulation::postReturns(m_ctx.data, m_ctx.clock, m_ctx.env.user.name, m_member->code);
    });
    if (out.error) m_ctx.dialogs.error(this, ui::qs(*out.error));
    if (!out.message().empty()) m_ctx.dialogs.information(this, ui::qs(out.message()));
    slip.issue(this, *m_member);
    refreshMemberPanel();
    reloadStaging();
    loadHistory(m_history->sql());
    // The codes just posted are done with: the next scan starts a new batch.
    readyForNextReturn();
}

void TfrmKARTU::closeReturnClicked() {
    // Both tables are emptied every time. A failure in either shows its own message, and the view
    // still closes.
    emptyStagingTable("tbKARTUb");
    emptyStagingTable("tbKARTUr");
    reloadStaging();
    showChoice();
}

void TfrmKARTU::deleteHistoryClicked() {
    const QModelIndex current = m_dbgHistoryReturn->currentIndex();
    // Without a selected row or an open query, there is nothing to delete. The proxy row equals
    // the query row used by rowIdAt.
    if (!current.isValid() || !m_history->isOpen()) return;
    if (!m_ctx.dialogs.confirm(this, "Delete record?")) return;
    ui::guarded(m_ctx, this, [&] {
        circulation::deleteHistoryRow(m_ctx.data,
                                      m_history->rowIdAt(static_cast<std::size_t>(current.row())));
    });
    loadHistory(m_history->sql());
}

// Showing data

void TfrmKARTU::reloadStaging() {
    // Both tables are reopened on iKDBARANG before the models reload. Each reload is guarded on
    // its own, so one failure does not stop the others.
    ui::guarded(m_ctx, this, [&] {
        m_ctx.data.openTable("tbKARTUb", "iKDBARANG").setIndexName("iKDBARANG");
        m_ctx.data.openTable("tbKARTUr", "iKDBARANG").setIndexName("iKDBARANG");
    });
    for (ui::TableModel* model : {m_stagingModel, m_openLoanModel, m_returnModel})
        ui::guarded(m_ctx, this, [&] { model->reload(); });
    showCounts();
}

void TfrmKARTU::showCounts() {
    ui::guarded(m_ctx, this, [&] {
        const auto open = circulation::openLoanCount(m_ctx.data);
        // The open count appears twice: as "3 items" in the borrow view and as a bare "3" in the
        // return view.
        m_borrowCount->setText(QString::number(open) + " items");
        m_openCount->setText(QString::number(open));
        m_openNotices->setText(ui::qs(circulation::openLoanNoticeLine(m_ctx.data)));
        m_returnCount->setText(QString::number(circulation::stagedReturnCount(m_ctx.data)));
        m_totalPenalty->setText(
            ui::qs(core::formatAmount(circulation::stagedPenaltyTotal(m_ctx.data))));
    });
}

void TfrmKARTU::loadHistory(const std::string& statement) {
    // The query is closed and the model reset before the statement changes, so the grids do not
    // read a closed query. The second reset runs even when open fails.
    m_history->close();
    m_historyModel->reset();
    m_history->setSql(statement);
    ui::guarded(m_ctx, this, [&] { m_history->open(); });
    m_historyModel->reset();
}

// Keys

bool TfrmKARTU::eventFilter(QObject* watched, QEvent* event) {
    // Only the two loan grids of the return view refit on resize. Returning false lets the grid
    // handle the resize itself.
    if ((watched == m_dbgOpenLoans || watched == m_dbgKARTUr) && event->type() == QEvent::Resize) {
        fitLoanColumns(static_cast<QTableView*>(watched));
        return false;
    }
    // Every event other than a key press goes to the base filter.
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_edtKDBARANG) {
        if (ui::isEnter(key)) {
            itemCodeEnter();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closeBorrowClicked();
            return true;
        }
        if (key->key() == Qt::Key_PageDown) {
            m_btnSAVE->setFocus();
            return true;
        }
    } else if (watched == m_edtKDBARANGr) {
        if (ui::isEnter(key)) {
            returnCodeEnter();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closeReturnClicked();
            return true;
        }
        // The return view's counterpart of SAVE: scans, then post, by keys alone.
        if (key->key() == Qt::Key_PageDown) {
            m_btnPOST->setFocus();
            return true;
        }
    } else if (auto* b = qobject_cast<QPushButton*>(watched)) {
        if (key->key() == Qt::Key_Escape && b->parentWidget() == m_pnlChoice) {
            choiceCancelClicked();
            return true;
        }
        // The desk is driven from the keyboard: Enter presses the focused button.
        if (ui::isEnter(key)) {
            b->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmKARTU::closeWindow() {
    // Inside an MDI area, the sub-window is closed so its frame goes too; otherwise the widget
    // closes itself.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}
