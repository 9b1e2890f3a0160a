/*
 * Builds and runs the library desk's main window: the menus, the top button panel, the diagnostic
 * and grid panel, the start area with its online page or painted shelf, and the exit panels.
 * Start-up runs app::startUp, showing a progress dialog while a large search index is built. It
 * then sets m_limited, which together with each window factory decides which commands are enabled.
 * Settings, book entry, digital entry and transaction open as maximized MDI subwindows recorded in
 * m_documents: opening one hides the start panels and disables its menu, and destroying it undoes
 * that through documentClosed and menuCheck. Other commands call their factory under ui::guarded,
 * after passGate checks login and rights where a command needs it. An application-wide event
 * filter sends F1 in modal windows to context help, Enter in the search box to a book search, and
 * shelf resizes to layoutShelf.
 */
#include "app/uTOVIRAK.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/diagnostics.h"
#include "app/layout_rules.h"
#include "app/uABOUT.h"
#include "app/uSECURITY.h"
#include "app/uSETTOV.h"
#include "backup/backup.h"
#include "core/help_files.h"
#include "ui/grid_models.h"
#include "ui/help_viewer.h"
#include "ui/navigator.h"
#include "ui/online_view.h"

namespace {

// Loaded into the online view the first time the online start page is shown; see arrangeStartArea.
constexpr const char* kStartPage = "https://openlibrary.org/";
// Shown by FILE, Backup; commandBackup appends the current backup status line after a carriage
// return when a database directory is known.
constexpr const char* kBackupAdvice =
    "Didn`t have Backup menu\rTOVIRAK backs the library up by itself: at the first start of each day, "
    "with \"Backup now\" in the TOOL window, and with \"tovirak-setup --backup\" from a scheduled job. "
    "Each backup holds the three databases, the pictures and the digital files, and is checked before it "
    "is kept; the last 7 daily, 4 weekly and 12 monthly backups are kept. Set the backup folder in FILE, "
    "Set, best on another disk or a network share, and restore a backup there too.";

// Paints a plain 120x170 cover for shelf slot index. The fill colour cycles by index % 5, so slots
// 0 and 5 match, and a light border and two light bars are drawn over it.
QPixmap coverPicture(int index) {
    static const QColor colours[] = {QColor(0x8B, 0x1E, 0x3F), QColor(0x1F, 0x4E, 0x79), QColor(0x2E, 0x7D, 0x32),
                                     QColor(0xB2, 0x6B, 0x00), QColor(0x4A, 0x14, 0x8C)};
    QPixmap p(120, 170);
    p.fill(colours[index % 5]);
    QPainter painter(&p);
    painter.setPen(QPen(QColor(255, 255, 255, 160), 3));
    // The border sits 8 pixels in from every edge: 8 + 104 + 8 = 120 wide and 8 + 154 + 8 = 170
    // high.
    painter.drawRect(8, 8, 104, 154);
    painter.fillRect(20, 40, 80, 6, QColor(255, 255, 255, 180));
    painter.fillRect(20, 54, 60, 4, QColor(255, 255, 255, 140));
    return p;
}

// Paints the 36x24 icon of a help-language button: english picks the picture for the English
// button, otherwise the one for the Indonesian button.
QPixmap flagPicture(bool english) {
    QPixmap p(36, 24);
    QPainter painter(&p);
    if (english) {
        p.fill(QColor(0x01, 0x21, 0x69));
        painter.setPen(QPen(Qt::white, 5));
        // The same diagonals are drawn twice: the 5-pixel white lines go first, so they stay
        // visible as edges around the 2-pixel coloured lines drawn on top of them.
        painter.drawLine(0, 0, 36, 24);
        painter.drawLine(36, 0, 0, 24);
        painter.setPen(QPen(QColor(0xC8, 0x10, 0x2E), 2));
        painter.drawLine(0, 0, 36, 24);
        painter.drawLine(36, 0, 0, 24);
        // The wide white bars go down before the narrow coloured ones, so each coloured bar is
        // framed in white: columns 14..22 then 16..20, rows 8..16 then 10..14.
        painter.fillRect(14, 0, 8, 24, Qt::white);
        painter.fillRect(0, 8, 36, 8, Qt::white);
        painter.fillRect(16, 0, 4, 24, QColor(0xC8, 0x10, 0x2E));
        painter.fillRect(0, 10, 36, 4, QColor(0xC8, 0x10, 0x2E));
    } else {
        // The two 12-row halves cover the whole 24-pixel height, so this branch needs no fill of
        // the pixmap.
        painter.fillRect(0, 0, 36, 12, QColor(0xCE, 0x11, 0x26));
        painter.fillRect(0, 12, 36, 12, Qt::white);
    }
    return p;
}

}  // namespace

// The order of steps matters. The context must exist before anything calls through it. The panels
// and the top buttons must exist before applyAvailability looks them up. startUp must run before
// arrangeStartArea, applyAvailability and refreshBackupStatus, because they read m_limited and
// what startUp put into m_env.
TfrmTOVIRAK::TfrmTOVIRAK(ui::Dialogs& dialogs, ui::Opener& opener, const core::Clock& clock,
                         WindowFactories factories, const QString& currentDirectory, QWidget* parent)
    : QMainWindow(parent), m_factories(std::move(factories)) {
    // The context bundles the data module, the environment and the injected services. The three
    // callbacks let other windows ask the main window to recheck its menus, to show the login, and
    // to refresh the user label.
    m_ctx = std::make_unique<ui::AppContext>(ui::AppContext{m_data, m_env, dialogs, opener, clock});
    m_ctx->menuCheck = [this] { menuCheck(); };
    m_ctx->login = [this](QWidget*) { showLogin(); };
    m_ctx->userChanged = [this] { updateUserLabel(); };
    // Ending the program quits the Qt event loop. The settings windows receive this through their
    // endProgram callback.
    endProgram = [] { QApplication::quit(); };

    setObjectName("frmTOVIRAK");
    setWindowTitle("VUDAZOZEZIVE");
    // No system menu and no title-bar buttons: the program ends through Exit only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // showContextHelp walks up from the focused widget to the first helpTopic property, so this
    // topic applies to anything in the main window that sets none of its own.
    setProperty("helpTopic", core::kHelpMain);

    buildMenus();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    buildTopPanel();
    layout->addWidget(m_pnlTOP);
    buildDiagnosticPanel();
    // Hidden widgets take no room in a box layout, so whichever of these stretch-1 panels are
    // visible share the height below the top panel.
    layout->addWidget(m_pnlVAR, 1);
    buildStartArea();
    layout->addWidget(m_pnlOnline, 1);
    layout->addWidget(m_pnlOffline, 1);
    m_mdi = new QMdiArea(central);
    m_mdi->setObjectName("mdiArea");
    m_mdi->setVisible(false);
    layout->addWidget(m_mdi, 1);
    statusBar()->setObjectName("StatusBar");
    // A permanent widget, so the status tips of menu items do not replace the backup status.
    m_lblBackup = new QLabel(statusBar());
    m_lblBackup->setObjectName("lblBackup");
    statusBar()->addPermanentWidget(m_lblBackup);
    buildExitPanels();

    // Application-wide, so F1 also works in the program's non-modal windows.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::ApplicationShortcut);
    connect(help, &QShortcut::activated, this, &TfrmTOVIRAK::showContextHelp);
    // A modal window blocks the main window's shortcuts: F1 pressed in one is
    // caught on its way (see eventFilter) so it opens that window's topic too.
    qApp->installEventFilter(this);

    // Start-up, in its order; the messages are shown as the user would meet them.
    // Indexing a large catalogue opened for the first time by this version
    // takes a while: show how far it is.
    QPointer<QProgressDialog> indexing;
    // The callback captures the local pointer by reference, so it must be cleared once startUp
    // returns. The dialog appears only for 50000 or more rows and uses a 0..1000 scale: 25000 done
    // of 100000 gives 250. processEvents without user input keeps the dialog painted while nothing
    // can be clicked.
    m_data.searchIndexProgress = [this, &indexing](long long done, long long total) {
        if (!indexing && total >= 50000) {
            indexing = new QProgressDialog("Building the search index of the library...", QString(), 0, 1000, this);
            indexing->setObjectName("dlgSearchIndex");
            indexing->setWindowModality(Qt::ApplicationModal);
            indexing->setMinimumDuration(0);
        }
        // A zero total counts as finished, which also keeps the division from dividing by zero.
        if (indexing) indexing->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 1000);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    m_startup = app::startUp(m_env, m_data, currentDirectory.toStdString());
    // If the dialog was never made, the QPointer is null and this delete does nothing.
    delete indexing;
    // Cleared so that a later index build cannot call into the local pointer, which no longer
    // exists.
    m_data.searchIndexProgress = {};
    // A start that did not reach the anonymous user (missing library file,
    // unreadable workstation or user database) offers only the settings
    // window, About, help and Exit until the next start.
    m_limited = m_startup.stoppedEarly || m_env.user.isUnset();
    arrangeStartArea();
    applyAvailability();
    showStartupMessages();
    // When startUp could not create a folder, the settings window is shown and the program ends on
    // the first turn of the event loop.
    if (m_startup.folderCreationFailed) {
        openDocument(Document::Settings,
                     new TfrmSETTOV(*m_ctx, [this] { commandOpenAdmin(); }, [this] { endProgram(); }));
        QTimer::singleShot(0, this, [this] { endProgram(); });
    }
    refreshBackupStatus();
    // Focus starts in the search box, so text typed at start goes into a book search.
    m_edtSearchMain->setFocus();
}

// Disconnecting first keeps each subwindow's destroyed signal from reaching documentClosed, which
// would erase from m_documents during this loop and touch menus while they are torn down.
TfrmTOVIRAK::~TfrmTOVIRAK() {
    // Document windows go before the data module they work on.
    for (auto& [doc, sub] : m_documents) sub->disconnect(this);
    m_mdi->closeAllSubWindows();
}

// Messages are shown in the order startUp recorded them: errors in the error box, every other kind
// as information.
void TfrmTOVIRAK::showStartupMessages() {
    for (const auto& m : m_startup.messages) {
        if (m.kind == app::Message::Kind::Error)
            m_ctx->dialogs.error(this, ui::qs(m.text));
        else
            m_ctx->dialogs.information(this, ui::qs(m.text));
    }
}

// addMenu gives each menu the object name name + "Menu", gives its action the plain name, and uses
// the hint as the status tip. item connects an action to a command that takes no arguments.
void TfrmTOVIRAK::buildMenus() {
    QMenuBar* bar = menuBar();
    auto addMenu = [&](const char* title, const char* hint, const char* name, QMenu** out = nullptr) {
        QMenu* menu = bar->addMenu(title);
        menu->setObjectName(QString(name) + "Menu");
        menu->menuAction()->setObjectName(name);
        menu->menuAction()->setStatusTip(hint);
        menu->setToolTipsVisible(true);
        if (out) *out = menu;
        return menu;
    };
    auto item = [&](QMenu* menu, const char* title, const char* name, void (TfrmTOVIRAK::*slot)()) {
        QAction* a = menu->addAction(title);
        a->setObjectName(name);
        // The lambda calls through the pointer to member, so one helper serves every argument-free
        // command.
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        return a;
    };
    QMenu* file = addMenu("&FILE", "Set-Up", "mnFILE");
    // The actions are kept so that applyAvailability and menuOf can enable and disable them.
    m_mnFILE = file->menuAction();
    m_mnSet = item(file, "&Set", "mnSet", &TfrmTOVIRAK::commandSettings);
    m_mnBackup = item(file, "&Backup", "mnBackup", &TfrmTOVIRAK::commandBackup);
    m_mnLogOut = item(file, "Log &Out", "mnLogOut", &TfrmTOVIRAK::commandLogOut);
    m_mnExit = item(file, "E&xit", "mnExit", &TfrmTOVIRAK::commandExit);

    QMenu* search = addMenu("&SEARCH", "Book Search", "mnSEARCH");
    m_mnSEARCH = search->menuAction();
    // BOOK is wired by hand because it passes fromMenu = true, which hides the diagnostic panel.
    // The top button and Enter in the search box call the search without that flag.
    m_mnSearchBook = search->addAction("&BOOK");
    m_mnSearchBook->setObjectName("mnSearchBook");
    connect(m_mnSearchBook, &QAction::triggered, this, [this] { commandBookSearch(true); });
    m_mnSearchMember = item(search, "&MEMBER", "mnSearchMember", &TfrmTOVIRAK::commandMemberSearch);
    m_mnSearchDigital = item(search, "&DIGITAL MULTYMEDIA", "mnSearchDigital", &TfrmTOVIRAK::commandDigitalSearch);

    QMenu* trans = addMenu("&TRANSACTION", "Borrow & Return", "mnTRANSACTION");
    m_mnTRANSACTION = trans->menuAction();
    m_mnBorrow = item(trans, "&BORROW", "mnBorrow", &TfrmTOVIRAK::commandBorrow);
    m_mnReturn = item(trans, "&RETURN", "mnReturn", &TfrmTOVIRAK::commandReturn);

    QMenu* input = addMenu("&INPUTDATA", "Input data of Books", "mnINPUTDATA");
    m_mnINPUTDATA = input->menuAction();
    m_mnInputBook = item(input, "&BOOK", "mnInputBook", &TfrmTOVIRAK::commandBookEntry);
    m_mnInputMember = item(input, "&MEMBER", "mnInputMember", &TfrmTOVIRAK::commandMembers);
    m_mnInputDigital = item(input, "&DIGITAL MULTYMEDIA", "mnInputDigital", &TfrmTOVIRAK::commandDigitalEntry);

    QMenu* report = addMenu("&REPORT", "Report", "mnREPORT");
    m_mnREPORT = report->menuAction();
    m_mnGeneralReport = item(report, "&General Report", "mnGeneralReport", &TfrmTOVIRAK::commandReport);
    // These two exist hidden and do nothing.
    m_mnBookLabel = report->addAction("Book &Label");
    m_mnBookLabel->setObjectName("mnBookLabel");
    m_mnBookLabel->setVisible(false);
    m_mnMemberCard = report->addAction("Member &Card");
    m_mnMemberCard->setObjectName("mnMemberCard");
    m_mnMemberCard->setVisible(false);

    // TOOL, HELP and ABOUT are bare actions on the bar, with no drop-down menu.
    m_mnTOOL = bar->addAction("T&OOL");
    m_mnTOOL->setObjectName("mnTOOL");
    connect(m_mnTOOL, &QAction::triggered, this, &TfrmTOVIRAK::commandTools);
    m_mnHELP = bar->addAction("&HELP");
    m_mnHELP->setObjectName("mnHELP");
    m_mnHELP->setStatusTip("Help me");
    connect(m_mnHELP, &QAction::triggered, this, &TfrmTOVIRAK::commandHelp);
    m_mnABOUT = bar->addAction("&ABOUT");
    m_mnABOUT->setObjectName("mnABOUT");
    m_mnABOUT->setStatusTip("About Me");
    connect(m_mnABOUT, &QAction::triggered, this, &TfrmTOVIRAK::commandAbout);
}

// Builds captioned groups of fixed-width buttons, the search box, the two help-language buttons,
// the user label and the window buttons. Each push button is recorded in m_topButtons under its
// object name.
void TfrmTOVIRAK::buildTopPanel() {
    m_pnlTOP = new QFrame(this);
    m_pnlTOP->setObjectName("pnlTOP");
    m_pnlTOP->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(m_pnlTOP);
    row->setSpacing(4);
    row->setContentsMargins(4, 2, 4, 2);
    auto group = [&](const char* caption) {
        auto* box = new QFrame(m_pnlTOP);
        box->setFrameShape(QFrame::StyledPanel);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(4, 2, 4, 2);
        auto* title = new QLabel(caption, box);
        title->setAlignment(Qt::AlignCenter);
        v->addWidget(title);
        auto* h = new QHBoxLayout;
        v->addLayout(h);
        row->addWidget(box);
        return h;
    };
    auto button = [&](QHBoxLayout* into, const char* name, const char* caption, const char* hint,
                      std::function<void()> action) {
        auto* b = new QPushButton(caption, m_pnlTOP);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setMinimumHeight(36);
        // Compact enough for the whole panel to fit a 1280-pixel screen.
        const int w = b->fontMetrics().horizontalAdvance(caption) + 22;
        b->setFixedWidth(std::max(w, 36));
        connect(b, &QPushButton::clicked, this, std::move(action));
        into->addWidget(b);
        // applyAvailability looks buttons up with at(), so any name it uses must be registered
        // here or it throws.
        m_topButtons[name] = b;
        return b;
    };
    QHBoxLayout* search = group("SEARCH");
    m_edtSearchMain = new QLineEdit(m_pnlTOP);
    m_edtSearchMain->setObjectName("edtSearchMain");
    // A fixed width: the panel's other members (the user label) never take
    // room from it.
    m_edtSearchMain->setFixedWidth(150);
    m_edtSearchMain->setPlaceholderText("title, author, code...");
    // The filter catches Enter in this box to start a book search; see eventFilter.
    m_edtSearchMain->installEventFilter(this);
    search->addWidget(m_edtSearchMain);
    button(search, "btnSearchBook", "BOOK", "Phisic need barcode", [this] { commandBookSearch(); });
    button(search, "btnSearchMember", "MEMBER", "Member", [this] { commandMemberSearch(); });
    button(search, "btnSearchDigital", "DIGITAL", "Digital file in the LAN or in the cloud", [this] { commandDigitalSearch(); });
    QHBoxLayout* trans = group("TRANSACTION");
    button(trans, "btnBorrow", "BORROW", "Borrow", [this] { commandBorrow(); });
    button(trans, "btnReturn", "RETURN", "Return", [this] { commandReturn(); });
    QHBoxLayout* input = group("INPUT DATA");
    button(input, "btnInputBook", "BOOK", "Phisic need barcode", [this] { commandBookEntry(); });
    button(input, "btnInputMember", "MEMBER", "Member", [this] { commandMembers(); });
    button(input, "btnInputDigital", "DIGITAL", "Digital file in the LAN or in the cloud", [this] { commandDigitalEntry(); });
    QHBoxLayout* report = group("report");
    button(report, "btnReport", "REPORT", "Report and Print", [this] { commandReport(); });
    row->addStretch();
    auto flag = [&](const char* name, bool english, const char* hint) {
        auto* b = new QToolButton(m_pnlTOP);
        b->setObjectName(name);
        b->setIcon(flagPicture(english));
        // Small enough for the user label beside them on a 1280-pixel screen.
        b->setIconSize(QSize(27, 18));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        // english is captured by value, so each button switches to its own language.
        connect(b, &QToolButton::clicked, this, [this, english] { commandHelpLanguage(english); });
        row->addWidget(b);
    };
    flag("imgEnglish", true, "English Language");
    flag("imgIndonesia", false, "Bahasa Indonesia");
    m_lblUSER = new QLabel("GUEST", m_pnlTOP);
    m_lblUSER->setObjectName("lblUSER");
    // A fixed width, so a login never moves the panel's other members; a
    // longer name is cut, and reads in full in the label's hint.
    m_lblUSER->setFixedWidth(m_lblUSER->fontMetrics().horizontalAdvance("Hi, Asst.Librarian") + 8);
    row->addWidget(m_lblUSER);
    auto* right = new QHBoxLayout;
    row->addLayout(right);
    // The right-hand buttons share a nested layout, so they stay together at the end of the panel.
    button(right, "btnLogOut", "LogOUT", "LogOUT", [this] { commandLogOut(); });
    button(right, "btnRestore", "-", "Minimize", [this] { showNormal(); });
    button(right, "btnMaximize", "[+]", "Maximize", [this] { showMaximized(); });
    button(right, "btnExit", "X", "Exit", [this] { commandExit(); });
}

// The online panel gets only an empty layout here; arrangeStartArea adds the web view. The offline
// panel is a scrolling shelf between two green strips, holding a background, two planks and ten
// covers that layoutShelf places.
void TfrmTOVIRAK::buildStartArea() {
    m_pnlOnline = new QWidget(this);
    m_pnlOnline->setObjectName("pnlOnline");
    new QVBoxLayout(m_pnlOnline);
    m_pnlOnline->setVisible(false);

    m_pnlOffline = new QWidget(this);
    m_pnlOffline->setObjectName("pnlOffline");
    auto* h = new QHBoxLayout(m_pnlOffline);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto strip = [&] {
        auto* s = new QFrame(m_pnlOffline);
        s->setFixedWidth(18);
        s->setAutoFillBackground(true);
        QPalette p = s->palette();
        p.setColor(QPalette::Window, QColor(0x2E, 0x7D, 0x32));
        s->setPalette(p);
        return s;
    };
    h->addWidget(strip());
    m_shelf = new QScrollArea(m_pnlOffline);
    m_shelf->setObjectName("sbShelf");
    m_shelf->setWidgetResizable(true);
    m_shelfBox = new QWidget;
    // The covers start at tops 20 and 290, each 250 high, so both rows fit in 560 pixels; the
    // scroll area scrolls when its view is shorter.
    m_shelfBox->setMinimumHeight(560);
    m_shelfBackground = new QLabel(m_shelfBox);
    m_shelfBackground->setObjectName("imgBackground");
    m_shelfBackground->setScaledContents(true);
    {
        QPixmap wood(400, 300);
        wood.fill(QColor(0xDE, 0xC3, 0x9A));
        m_shelfBackground->setPixmap(wood);
    }
    // Mouse moves over the background send focus back to the search box; see eventFilter.
    m_shelfBackground->installEventFilter(this);
    m_shelfBackground->setMouseTracking(true);
    for (auto*& plank : m_planks) {
        plank = new QFrame(m_shelfBox);
        plank->setAutoFillBackground(true);
        QPalette p = plank->palette();
        p.setColor(QPalette::Window, QColor(0x8D, 0x5B, 0x2C));
        plank->setPalette(p);
    }
    for (int i = 0; i < 10; ++i) {
        m_covers[i] = new QLabel(m_shelfBox);
        // Object names run imgBuku01 to imgBuku10: the one-based index is padded to two digits
        // with zeros.
        m_covers[i]->setObjectName(QString("imgBuku%1").arg(i + 1, 2, 10, QChar('0')));
        m_covers[i]->setPixmap(coverPicture(i));
        m_covers[i]->setScaledContents(true);
        // These are the starting boxes: covers 0..4 in the top row at y 20, covers 5..9 in the
        // lower row at y 290. layoutShelf reads them back on every relayout.
        m_covers[i]->setGeometry(0, i < 5 ? 20 : 290, 100, 250);
    }
    m_shelf->setWidget(m_shelfBox);
    // Each resize of the viewport lays the shelf out again in eventFilter.
    m_shelf->viewport()->installEventFilter(this);
    h->addWidget(m_shelf, 1);
    h->addWidget(strip());
}

// Passes the current cover boxes and the viewport width to app::shelfCovers and applies the boxes
// it returns. It then sizes the background to the whole shelf box and puts a 14-pixel plank under
// the first cover of each row.
void TfrmTOVIRAK::layoutShelf() {
    std::array<app::Box, 10> covers;
    for (int i = 0; i < 10; ++i) {
        QRect g = m_covers[i]->geometry();
        covers[static_cast<std::size_t>(i)] = {g.x(), g.y(), g.width(), g.height()};
    }
    const int w = m_shelf->viewport()->width();
    covers = app::shelfCovers(w, covers);
    for (int i = 0; i < 10; ++i) {
        const auto& c = covers[static_cast<std::size_t>(i)];
        m_covers[i]->setGeometry(c.left, c.top, c.width, c.height);
    }
    m_shelfBackground->setGeometry(0, 0, m_shelfBox->width(), m_shelfBox->height());
    // A shelf board under each row of covers.
    for (int row = 0; row < 2; ++row) {
        const QRect cover = m_covers[row * 5]->geometry();
        // QRect::bottom() is top + height - 1, so the +1 puts the plank directly under the cover:
        // a cover at 20 with height 250 gives a plank at y 270.
        m_planks[row]->setGeometry(0, cover.bottom() + 1, m_shelfBox->width(), 14);
        // Lowering the planks and then the background leaves the background at the back, the
        // planks above it and the covers on top.
        m_planks[row]->lower();
    }
    m_shelfBackground->lower();
}

// Buttons that show the CPU speed, the time zone and the connection kind, a screenshot button, and
// a hidden menu check. commandOpenAdmin adds the settings and account grids below them.
void TfrmTOVIRAK::buildDiagnosticPanel() {
    m_pnlVAR = new QWidget(this);
    m_pnlVAR->setObjectName("pnlVAR");
    m_pnlVAR->setVisible(false);
    auto* v = new QVBoxLayout(m_pnlVAR);
    auto* buttons = new QHBoxLayout;
    v->addLayout(buttons);
    auto add = [&](const char* name, const char* caption, std::function<void()> action) {
        auto* b = new QPushButton(caption, m_pnlVAR);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, std::move(action));
        buttons->addWidget(b);
        return b;
    };
    add("btnCPU", "CPU speed", [this] { m_ctx->dialogs.information(this, ui::qs(app::cpuSpeedText())); });
    add("btnTimeZone", "GetTimeZone", [this] { m_ctx->dialogs.information(this, ui::qs(app::timeZoneText())); });
    add("btnConnection", "Connection", [this] {
        const std::string kind = app::connectionKind();
        // An empty connection kind shows no message.
        if (!kind.empty()) m_ctx->dialogs.information(this, ui::qs(kind));
    });
    add("btnScreenShot", "ScreenShot", [] {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(QDir::current().filePath("ScreenShot.bmp"), "BMP");
    });
    auto* check = add("btnCekMenu", "menu check", [this] { menuCheck(); });
    check->setVisible(false);
    buttons->addStretch();
}

// Both exit panels are children of the main window outside any layout, so commandExit can move
// them to the centre and raise them above everything else.
void TfrmTOVIRAK::buildExitPanels() {
    m_pnlWait = new QFrame(this);
    m_pnlWait->setObjectName("pnlWait");
    m_pnlWait->setFrameShape(QFrame::Box);
    m_pnlWait->setAutoFillBackground(true);
    QPalette p = m_pnlWait->palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0xFF, 0xC0));
    m_pnlWait->setPalette(p);
    auto* v = new QVBoxLayout(m_pnlWait);
    auto* title = new QLabel("Wait, Please...", m_pnlWait);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 8);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto* sub = new QLabel("don't force to turn off.", m_pnlWait);
    sub->setAlignment(Qt::AlignCenter);
    v->addWidget(sub);
    m_pnlWait->resize(320, 110);
    m_pnlWait->hide();
    m_pnlProgress = new QFrame(this);
    m_pnlProgress->setObjectName("pnlProgress");
    auto* h = new QHBoxLayout(m_pnlProgress);
    h->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(m_pnlProgress);
    // A 0..0 range turns the bar into a busy indicator with no percentage.
    bar->setRange(0, 0);
    h->addWidget(bar);
    m_pnlProgress->resize(320, 22);
    m_pnlProgress->hide();
}

void TfrmTOVIRAK::arrangeStartArea() {
    // A start that stopped before the user database was open (or with it
    // unreadable) keeps the start area's initial arrangement.
    if (m_limited) return;
    // The online choice also shows the top panel and hides the diagnostic panel; the offline
    // choice leaves both as they are.
    if (m_env.showsOnlinePage()) {
        m_pnlTOP->show();
        m_pnlVAR->hide();
        m_pnlOffline->hide();
        // The layout's count is zero only until the first web view is added, so the view is made
        // and navigated once.
        if (m_pnlOnline->layout()->count() == 0) {
            auto* view = new ui::OnlineView(m_ctx->opener, m_pnlOnline);
            m_pnlOnline->layout()->addWidget(view);
            view->navigate(kStartPage);
        }
        m_pnlOnline->show();
    } else {
        m_pnlOffline->show();
        m_pnlOnline->hide();
    }
}

// Each command is enabled only after a full start, and only when its window factory was supplied,
// since an empty std::function converts to false. Backup and Log Out need only a full start.
// Settings, Exit, HELP and ABOUT are not touched here.
void TfrmTOVIRAK::applyAvailability() {
    auto enable = [&](QAction* a, bool on) { a->setEnabled(on); };
    auto topButton = [&](const char* name, bool on) { m_topButtons.at(name)->setEnabled(on); };
    const bool full = !m_limited;
    const bool hasSearch = static_cast<bool>(m_factories.bookSearch);
    enable(m_mnSearchBook, full && hasSearch);
    topButton("btnSearchBook", full && hasSearch);
    m_edtSearchMain->setEnabled(full);
    enable(m_mnSearchMember, full && static_cast<bool>(m_factories.memberSearch));
    topButton("btnSearchMember", full && static_cast<bool>(m_factories.memberSearch));
    enable(m_mnSearchDigital, full && static_cast<bool>(m_factories.digitalSearch));
    topButton("btnSearchDigital", full && static_cast<bool>(m_factories.digitalSearch));
    const bool hasTransaction = full && static_cast<bool>(m_factories.transaction);
    enable(m_mnBorrow, hasTransaction);
    enable(m_mnReturn, hasTransaction);
    topButton("btnBorrow", hasTransaction);
    topButton("btnReturn", hasTransaction);
    enable(m_mnInputBook, full && static_cast<bool>(m_factories.bookEntry));
    topButton("btnInputBook", full && static_cast<bool>(m_factories.bookEntry));
    enable(m_mnInputMember, full && static_cast<bool>(m_factories.members));
    topButton("btnInputMember", full && static_cast<bool>(m_factories.members));
    enable(m_mnInputDigital, full && static_cast<bool>(m_factories.digitalEntry));
    topButton("btnInputDigital", full && static_cast<bool>(m_factories.digitalEntry));
    enable(m_mnGeneralReport, full && static_cast<bool>(m_factories.report));
    topButton("btnReport", full && static_cast<bool>(m_factories.report));
    enable(m_mnTOOL, full && static_cast<bool>(m_factories.tools));
    enable(m_mnBackup, full);
    enable(m_mnLogOut, full);
    topButton("btnLogOut", full);
}

// The tooltip repeats the text, so a name cut off by the label's fixed width can still be read.
void TfrmTOVIRAK::updateUserLabel() {
    m_lblUSER->setText("Hi, " + ui::qs(m_env.user.name));
    m_lblUSER->setToolTip(m_lblUSER->text());
}

void TfrmTOVIRAK::hideDiagnosticPanel() { m_pnlVAR->hide(); }

// Returns whether the command may go on. A loginOnDemand command first shows the login to a guest
// and stops if the user is still a guest afterwards. app::gateAllows then decides for the current
// user, and a refusal shows the gate's message if it has one.
bool TfrmTOVIRAK::passGate(app::GatedCommand command) {
    const app::Gate gate = app::gateOf(command);
    if (gate.loginOnDemand && m_env.user.isGuest()) {
        showLogin();
        if (m_env.user.isGuest()) return false;
    }
    if (!app::gateAllows(command, m_env.user)) {
        if (!gate.message.empty()) m_ctx->dialogs.information(this, ui::qs(gate.message));
        return false;
    }
    return true;
}

void TfrmTOVIRAK::showLogin() {
    // Runs modally; passGate reads the user again after exec returns.
    TfrmSECURITY login(*m_ctx, this);
    login.exec();
}

// Maps a document to the menu action it disables while open. Book and digital entry share
// INPUTDATA; any other value gives null.
QAction* TfrmTOVIRAK::menuOf(Document d) const {
    switch (d) {
        case Document::Settings: return m_mnSet;
        case Document::BookEntry:
        case Document::DigitalEntry: return m_mnINPUTDATA;
        case Document::Transaction: return m_mnTRANSACTION;
    }
    return nullptr;
}

QWidget* TfrmTOVIRAK::documentWidget(Document d) const {
    auto it = m_documents.find(d);
    return it == m_documents.end() ? nullptr : it->second->widget();
}

// The subwindow deletes itself when closed, and its destroyed signal runs documentClosed, which
// removes the entry again.
QMdiSubWindow* TfrmTOVIRAK::openDocument(Document d, QWidget* widget) {
    // The document hides the start panels so it has the whole client area and
    // the top panel cannot start a second copy.
    m_pnlTOP->hide();
    m_pnlOnline->hide();
    m_pnlOffline->hide();
    // Only the settings window hides the diagnostic grids; other documents open with them still
    // shown.
    if (d == Document::Settings) m_pnlVAR->hide();
    menuOf(d)->setEnabled(false);
    m_mdi->show();
    QMdiSubWindow* sub = m_mdi->addSubWindow(widget);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(widget->windowTitle());
    m_documents[d] = sub;
    connect(sub, &QObject::destroyed, this, [this, d] { documentClosed(d); });
    sub->showMaximized();
    widget->setFocus();
    return sub;
}

// A window opens only if ui::guarded reports success and the factory returned a widget, so a
// failed or null creation opens nothing.
void TfrmTOVIRAK::openCreated(Document d, const std::function<QWidget*()>& create) {
    // A window that cannot read its tables when it is made reports it in the
    // standard error box and does not open.
    QWidget* w = nullptr;
    if (ui::guarded(*m_ctx, this, [&] { w = create(); }) && w) openDocument(d, w);
}

// The menu is enabled again only if no remaining document maps to the same action, so a shared
// menu stays disabled while another of its documents is open.
void TfrmTOVIRAK::documentClosed(Document d) {
    m_documents.erase(d);
    bool stillDisablesMenu = false;
    for (const auto& [other, _] : m_documents) stillDisablesMenu = stillDisablesMenu || menuOf(other) == menuOf(d);
    if (!stillDisablesMenu) menuOf(d)->setEnabled(true);
    menuCheck();
}

void TfrmTOVIRAK::menuCheck() {
    m_edtSearchMain->clear();
    // The document windows are what disables FILE Set, INPUTDATA and
    // TRANSACTION; with none open every checked menu is enabled again.
    const bool noDocumentOpen = m_documents.empty();
    if (noDocumentOpen) {
        m_mdi->hide();
        m_pnlTOP->show();
        m_pnlOffline->show();
        m_pnlOnline->hide();
        // Deferred to the next turn of the event loop, so the offline panel has its size before
        // the covers are placed.
        QTimer::singleShot(0, this, [this] { layoutShelf(); });
    }
}

void TfrmTOVIRAK::commandSettings() {
    hideDiagnosticPanel();
    // An open settings window blocks a second one before any login is asked for.
    if (documentOpen(Document::Settings) || !passGate(app::GatedCommand::Settings)) return;
    openDocument(Document::Settings, new TfrmSETTOV(*m_ctx, [this] { commandOpenAdmin(); }, [this] { endProgram(); }));
}

void TfrmTOVIRAK::commandBackup() {
    QString text = kBackupAdvice;
    // The status line is added only when the database directory is known.
    if (!m_env.databaseDirectory.empty())
        text += "\r" + ui::qs(backup::statusLine(backup::readStatus(m_env.databaseDirectory), m_ctx->clock.now()).text);
    m_ctx->dialogs.information(this, text);
}

void TfrmTOVIRAK::refreshBackupStatus() {
    // The label stays empty when there is no database directory or after a limited start.
    if (m_env.databaseDirectory.empty() || m_limited) {
        m_lblBackup->clear();
        return;
    }
    const auto line = backup::statusLine(backup::readStatus(m_env.databaseDirectory), m_ctx->clock.now());
    m_lblBackup->setText(ui::qs(line.text));
    // The warning property is set together with the red bold style sheet, so a warning is both
    // queryable and visible.
    m_lblBackup->setProperty("warning", line.warning);
    m_lblBackup->setStyleSheet(line.warning ? "color: #B00020; font-weight: bold;" : "");
}

// Returns true only when a backup was attempted: nothing happens without a database directory,
// after a limited start, or when backup::dailyBackupDue says none is due. The busy dialog shows
// each step's text as makeBackup reports it.
bool TfrmTOVIRAK::runDailyBackup() {
    if (m_env.databaseDirectory.empty() || m_limited) return false;
    if (!backup::dailyBackupDue(backup::readStatus(m_env.databaseDirectory), m_ctx->clock.now())) return false;
    QProgressDialog progress("Making today's backup of the library...", QString(), 0, 0, this);
    progress.setObjectName("dlgBackup");
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    backup::BackupOptions options;
    options.progress = [&progress](const std::string& step) {
        progress.setLabelText(ui::qs(step));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // A failure is shown in the status area with its reason; the desk works on.
    backup::makeBackup({m_env.systemDirectory, m_env.databaseDirectory}, m_ctx->clock, options);
    progress.close();
    refreshBackupStatus();
    return true;
}

void TfrmTOVIRAK::commandLogOut() {
    // A refused confirmation changes nothing; otherwise the user becomes the guest and the label
    // is refreshed.
    if (!m_ctx->dialogs.confirm(this, app::kLogoutQuestion)) return;
    m_env.user.becomeGuest();
    updateUserLabel();
}

// Centres the wait panel in the main window with the busy bar just below it, then asks for
// confirmation. The answer either ends the program or hides both panels again.
void TfrmTOVIRAK::commandExit() {
    const app::Box wait = app::centred(width(), height(), m_pnlWait->width(), m_pnlWait->height());
    m_pnlWait->move(wait.left, wait.top);
    m_pnlWait->raise();
    m_pnlWait->show();
    m_pnlProgress->setGeometry(wait.left, wait.top + m_pnlWait->height(), m_pnlWait->width(), m_pnlProgress->height());
    m_pnlProgress->raise();
    m_pnlProgress->show();
    // The question is placed clear of the two panels, which stay in view.
    const QRect panels(m_pnlWait->mapToGlobal(QPoint(0, 0)),
                       QSize(m_pnlWait->width(), m_pnlWait->height() + m_pnlProgress->height()));
    if (m_ctx->dialogs.confirmClearOf(this, "Are you sure, you want to close/exit?", panels)) {
        endProgram();
        return;
    }
    m_pnlWait->hide();
    m_pnlProgress->hide();
}

// The search box text is passed to the factory unchanged.
void TfrmTOVIRAK::commandBookSearch(bool fromMenu) {
    if (fromMenu) hideDiagnosticPanel();
    if (m_limited || !m_factories.bookSearch) return;
    ui::guarded(*m_ctx, this, [&] { m_factories.bookSearch(*m_ctx, this, m_edtSearchMain->text()); });
}

void TfrmTOVIRAK::commandMemberSearch() {
    if (m_limited || !m_factories.memberSearch) return;
    ui::guarded(*m_ctx, this, [&] { m_factories.memberSearch(*m_ctx, this, m_edtSearchMain->text()); });
}

void TfrmTOVIRAK::commandDigitalSearch() {
    if (m_limited || !m_factories.digitalSearch) return;
    ui::guarded(*m_ctx, this, [&] { m_factories.digitalSearch(*m_ctx, this, m_edtSearchMain->text()); });
}

void TfrmTOVIRAK::commandBorrow() {
    hideDiagnosticPanel();
    // Borrow and Return share one transaction window, so neither opens while it is open. The mode
    // in m_env is set before the window is created.
    if (m_limited || !m_factories.transaction || documentOpen(Document::Transaction)) return;
    if (!passGate(app::GatedCommand::Transaction)) return;
    m_env.transactionMode = "B";
    openCreated(Document::Transaction, [this] { return m_factories.transaction(*m_ctx); });
}

void TfrmTOVIRAK::commandReturn() {
    hideDiagnosticPanel();
    if (m_limited || !m_factories.transaction || documentOpen(Document::Transaction)) return;
    if (!passGate(app::GatedCommand::Transaction)) return;
    m_env.transactionMode = "R";
    openCreated(Document::Transaction, [this] { return m_factories.transaction(*m_ctx); });
}

void TfrmTOVIRAK::commandBookEntry() {
    hideDiagnosticPanel();
    // Book entry and digital entry exclude each other: either one is refused while the other is
    // open.
    if (m_limited || !m_factories.bookEntry || documentOpen(Document::BookEntry) ||
        documentOpen(Document::DigitalEntry))
        return;
    if (!passGate(app::GatedCommand::BookEntry)) return;
    openCreated(Document::BookEntry, [this] { return m_factories.bookEntry(*m_ctx); });
}

void TfrmTOVIRAK::commandMembers() {
    // Members opens through its factory without a document entry, so it neither disables a menu
    // nor hides the start panels.
    if (m_limited || !m_factories.members || !passGate(app::GatedCommand::Members)) return;
    ui::guarded(*m_ctx, this, [&] { m_factories.members(*m_ctx, this); });
}

void TfrmTOVIRAK::commandDigitalEntry() {
    hideDiagnosticPanel();
    if (m_limited || !m_factories.digitalEntry || documentOpen(Document::DigitalEntry) ||
        documentOpen(Document::BookEntry))
        return;
    if (!passGate(app::GatedCommand::DigitalEntry)) return;
    openCreated(Document::DigitalEntry, [this] { return m_factories.digitalEntry(*m_ctx); });
}

void TfrmTOVIRAK::commandReport() {
    hideDiagnosticPanel();
    if (m_limited || !m_factories.report) return;
    ui::guarded(*m_ctx, this, [&] { m_factories.report(*m_ctx, this); });
}

void TfrmTOVIRAK::commandTools() {
    if (m_limited || !m_factories.tools) return;
    ui::guarded(*m_ctx, this, [&] { m_factories.tools(*m_ctx, this); });
    // Refreshed after the Tools window returns, since a backup may have been made there.
    refreshBackupStatus();
}

void TfrmTOVIRAK::commandHelp() {
    // Opens HELP.DOC in the system directory through the opener.
    m_ctx->opener.openDocument(ui::qs(m_env.systemDirectory) + "/HELP.DOC");
}

void TfrmTOVIRAK::commandHelpLanguage(bool english) {
    // The help language is switched in the current working directory, not the system directory,
    // and the returned message is shown as it is.
    const std::string message = core::switchHelpLanguage(
        QDir::currentPath().toStdString(), english ? core::HelpLanguage::English : core::HelpLanguage::Indonesian);
    m_ctx->dialogs.information(this, ui::qs(message));
}

void TfrmTOVIRAK::commandAbout() {
    TfrmABOUT about(*m_ctx, this);
    about.exec();
}

void TfrmTOVIRAK::commandOpenAdmin() {
    // Users the OpenAdmin gate refuses get neither the panel nor a message.
    if (!app::gateAllows(app::GatedCommand::OpenAdmin, m_env.user)) return;
    // The dbgSISTEM grid is looked up so that the grids are built only on a call that does not
    // find it.
    if (auto* v = m_pnlVAR->findChild<QTableView*>("dbgSISTEM"); !v) {
        // Grids over the settings and the accounts, built when first shown.
        auto* grids = new QHBoxLayout;
        static_cast<QVBoxLayout*>(m_pnlVAR->layout())->addLayout(grids, 1);
        for (auto [name, object] : {std::pair{"dbgSISTEM", "tbSISTEM"}, std::pair{"dbgUSER", "tbUSER"}}) {
            store::Table& t = m_data.table(object);
            if (!t.isOpen()) {
                // A table that cannot be opened is reported through ui::guarded and gets no grid.
                if (!ui::guarded(*m_ctx, this, [&] { t.open(); })) continue;
            }
            auto* column = new QVBoxLayout;
            auto* view = new QTableView(m_pnlVAR);
            view->setObjectName(name);
            auto* model = new ui::TableModel(t, view);
            // The grid edits the table directly, and a refused edit shows its message in the error
            // box.
            model->setEditable(true);
            connect(model, &ui::TableModel::editRefused, this,
                    [this](const QString& m) { m_ctx->dialogs.error(this, m); });
            view->setModel(model);
            auto* nav = new ui::Navigator(view, m_ctx->dialogs, m_pnlVAR);
            if (std::string(object) == "tbUSER") {
                // New account rows start at USERLEVEL 9, and protectAccountGrid adds the password
                // and name rules to this grid.
                nav->setInsertDefaults({{"USERLEVEL", "9"}});
                protectAccountGrid(*model);
            }
            column->addWidget(nav);
            column->addWidget(view);
            grids->addLayout(column);
        }
    }
    m_pnlVAR->show();
    m_pnlVAR->raise();
}

// Takes the topic from the active modal window, or else from the focused widget, walking up the
// parents to the first helpTopic property. With no widget, or no property found, the main topic is
// used. The viewer reads from the current directory and opens over the active window.
void TfrmTOVIRAK::showContextHelp() {
    int topic = core::kHelpMain;
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::focusWidget();
    for (; w; w = w->parentWidget()) {
        QVariant t = w->property("helpTopic");
        if (t.isValid()) {
            topic = t.toInt();
            break;
        }
    }
    ui::HelpViewer viewer(QDir::currentPath(), topic, QApplication::activeWindow());
    viewer.exec();
}

void TfrmTOVIRAK::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    // After a start that found no library file the settings window opens
    // once, at the first paint.
    if (!m_env.libraryFileFound && !m_settingsOpenedAtPaint) {
        m_settingsOpenedAtPaint = true;
        m_env.libraryFileFound = true;
        QTimer::singleShot(0, this, [this] {
            if (!documentOpen(Document::Settings))
                openDocument(Document::Settings,
                             new TfrmSETTOV(*m_ctx, [this] { commandOpenAdmin(); }, [this] { endProgram(); }));
        });
    }
}

void TfrmTOVIRAK::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The null checks cover activation events that arrive before the search box or the backup
    // label exist.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_edtSearchMain) {
        m_edtSearchMain->clear();
        // A backup made from the Tools window or by another desk shows at once.
        if (m_lblBackup) refreshBackupStatus();
    }
}

void TfrmTOVIRAK::closeEvent(QCloseEvent* event) {
    // The window closes only through Exit.
    event->ignore();
    commandExit();
}

bool TfrmTOVIRAK::eventFilter(QObject* watched, QEvent* event) {
    // Only a plain F1 on a widget is taken here; F1 with any modifier passes on.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && watched->isWidgetType()) {
        QWidget* modal = QApplication::activeModalWidget();
        // Only for a modal window of this program other than the help itself.
        if (modal && modal->objectName() != "frmHelp" &&
            (watched == modal || modal->isAncestorOf(static_cast<QWidget*>(watched)))) {
            showContextHelp();
            return true;
        }
    }
    // Enter in the search box moves focus on and starts a book search with the text read before
    // the move. The key is consumed, so the line edit never sees it.
    if (watched == m_edtSearchMain && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QString text = m_edtSearchMain->text();
            focusNextChild();
            if (!m_limited && m_factories.bookSearch)
                ui::guarded(*m_ctx, this, [&] { m_factories.bookSearch(*m_ctx, this, text); });
            return true;
        }
    }
    // Both of these checks let the event go on to the base filter afterwards, so the viewport and
    // the background still receive it.
    if (m_shelf && watched == m_shelf->viewport() && event->type() == QEvent::Resize) layoutShelf();
    if (m_shelfBackground && watched == m_shelfBackground && event->type() == QEvent::MouseMove)
        m_edtSearchMain->setFocus();
    return QMainWindow::eventFilter(watched, event);
}
