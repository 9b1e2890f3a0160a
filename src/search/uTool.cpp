/*
 * Builds the librarian's Tools dialog: a lookup box with buttons that open a web lookup for its
 * text, a column of buttons for windows the caller supplies through ToolWindows, a backup button
 * and two import buttons. Lookups go through search::lookupAddress and the context's opener, and
 * supplied windows are called with this dialog as their parent. Withdrawal and import first pass
 * login and the access gates. After most actions the focus returns to the lookup box, and Enter in
 * the box runs the Amazon lookup.
 */
#include "search/uTool.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/access_rules.h"
#include "backup/backup.h"
#include "core/help_files.h"
#include "moving/uImport.h"
#include "search/tool_access.h"

TfrmTool::TfrmTool(ui::AppContext& ctx, ToolWindows windows, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_windows(std::move(windows)) {
    setObjectName("frmTool");
    setWindowTitle("Tools");
    // No close box: Escape or the footer close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setProperty("helpTopic", core::kHelpTools);
    auto* layout = new QVBoxLayout(this);

    auto* heading = new QLabel("LYBRARIAN TOOLS", this);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    heading->setFont(f);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    auto* columns = new QHBoxLayout;
    auto* lookups = new QVBoxLayout;
    using search::LookupService;
    // Auto-default is off, so Enter in the box is left to the event filter; the service is
    // captured by value for the slot.
    auto lookupButton = [this](QWidget* owner, QLayout* into, const char* name,
                               const QString& caption, LookupService service) {
        auto* b = new QPushButton(caption, owner);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, service] { lookUp(service); });
        into->addWidget(b);
        return b;
    };

    auto* website = new QGroupBox("Search DDC/ISBN in the website", this);
    auto* websiteLayout = new QVBoxLayout(website);
    m_edtCari = new QLineEdit(website);
    m_edtCari->setObjectName("edtCari");
    m_edtCari->installEventFilter(this);
    websiteLayout->addWidget(m_edtCari);
    lookupButton(website, websiteLayout, "bbtWorldCat", "Search ISBN at WorldCat / OCLC",
                 LookupService::WorldCat);
    lookupButton(website, websiteLayout, "bbtISBNdb", "Search ISBN number at ISBNdb",
                 LookupService::IsbnDb);
    lookupButton(website, websiteLayout, "bbtAmazon", "Search at Amazon", LookupService::Amazon);
    auto* ddc =
        lookupButton(website, websiteLayout, "bbtDDC", "Search DDC at OCLC", LookupService::Dewey);
    ddc->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    lookups->addWidget(website);

    auto* links = new QGroupBox("Another Good Link", this);
    auto* linksLayout = new QVBoxLayout(links);
    lookupButton(links, linksLayout, "bbtLOC", "Library of Congress USA", LookupService::Congress);
    lookupButton(links, linksLayout, "bbtLondon", "London Public Library", LookupService::London);
    lookupButton(links, linksLayout, "bbtNLA", "National Library of Australia",
                 LookupService::Australia);
    lookupButton(links, linksLayout, "bbtNLB", "National Library Board Singapore",
                 LookupService::Singapore);
    lookupButton(links, linksLayout, "bbtJogjaLib", "JogjaLib, Indonesia", LookupService::Jogja);
    lookups->addWidget(links);
    columns->addLayout(lookups, 1);

    auto* others = new QVBoxLayout;
    // available comes from whether the ToolWindows entry was given; Backup and both imports are
    // always enabled because they need no supplied window.
    auto windowButton = [&](const char* name, const QString& caption, bool available,
                            std::function<void()> action) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setMinimumHeight(48);
        b->setEnabled(available);
        connect(b, &QPushButton::clicked, this, std::move(action));
        others->addWidget(b);
    };
    // Label, card, stock take and school year all go through openPrinting, which also returns the
    // focus to the box.
    windowButton("bbtLabel", "Book Label Printing", static_cast<bool>(m_windows.labelPrinting),
                 [this] { openPrinting(m_windows.labelPrinting); });
    windowButton("bbtCard", "Card Member Printing", static_cast<bool>(m_windows.cardPrinting),
                 [this] { openPrinting(m_windows.cardPrinting); });
    windowButton("bbtHibah", "Broken Book(Hibah)", static_cast<bool>(m_windows.withdrawal),
                 [this] { openWithdrawal(); });
    windowButton("bbtBackup", "Backup now", true, [this] { backUpNow(); });
    windowButton("bbtStockTake", "Stock Take", static_cast<bool>(m_windows.stockTake),
                 [this] { openPrinting(m_windows.stockTake); });
    windowButton("bbtSchoolYear", "School year", static_cast<bool>(m_windows.schoolYear),
                 [this] { openPrinting(m_windows.schoolYear); });
    windowButton("bbtImportCopies", "Import copies", true, [this] { openImport(false); });
    windowButton("bbtImportMembers", "Import members", true, [this] { openImport(true); });
    others->addStretch();
    columns->addLayout(others);
    layout->addLayout(columns);

    auto* footer = new QLabel("Press ESC to exit", this);
    footer->setObjectName("lblFooter");
    footer->setAlignment(Qt::AlignCenter);
    // The footer acts as a button: releasing the mouse over it closes the dialog through the event
    // filter.
    footer->setCursor(Qt::PointingHandCursor);
    footer->installEventFilter(this);
    m_footer = footer;
    layout->addWidget(footer);

    m_edtCari->setFocus();
}

void TfrmTool::lookUp(search::LookupService service) {
    // The box's text goes to lookupAddress as it stands, so an empty box still opens the service's
    // address for empty text.
    m_ctx.opener.openUrl(ui::qs(search::lookupAddress(service, ui::ss(m_edtCari->text()))));
    m_edtCari->setFocus();
}

void TfrmTool::openPrinting(const std::function<void(QWidget*)>& window) {
    // An empty function does nothing; its button is also disabled in that case.
    if (!window) return;
    window(this);
    m_edtCari->setFocus();
}

void TfrmTool::openWithdrawal() {
    if (!m_windows.withdrawal) return;
    // withdrawalEntry decides from the user and may call the login callback; Open shows the
    // window, Refused shows the admin-librarian message, and Stopped does nothing.
    switch (search::withdrawalEntry(m_ctx.env.user, [this] { m_ctx.login(this); })) {
        case search::WithdrawalEntry::Open:
            m_windows.withdrawal(this);
            break;
        case search::WithdrawalEntry::Refused:
            m_ctx.dialogs.information(this, ui::qs(app::kOnlyAdminLibrarian));
            break;
        case search::WithdrawalEntry::Stopped:
            break;
    }
}

void TfrmTool::backUpNow() {
    // The wait cursor is set before the backup runs and restored before any message, so the
    // message box is not shown with a busy cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto outcome =
        backup::makeBackup({m_ctx.env.systemDirectory, m_ctx.env.databaseDirectory}, m_ctx.clock);
    QApplication::restoreOverrideCursor();
    if (outcome.ok)
        m_ctx.dialogs.information(this, ui::qs(outcome.message));
    else
        m_ctx.dialogs.error(this, ui::qs("The backup failed: " + outcome.message +
                                         "\rThe library and the earlier backups are untouched."));
    m_edtCari->setFocus();
}

void TfrmTool::openImport(bool members) {
    const auto command = members ? app::GatedCommand::Members : app::GatedCommand::BookEntry;
    // A guest is offered the login first; if the user is still a guest or is unset afterwards,
    // nothing happens and no message is shown.
    if (m_ctx.env.user.isGuest()) m_ctx.login(this);
    if (m_ctx.env.user.isGuest() || m_ctx.env.user.isUnset()) return;
    // A members import uses the Members gate and a copies import uses the BookEntry gate; a
    // refusal shows that gate's message and opens nothing.
    if (!app::gateAllows(command, m_ctx.env.user)) {
        m_ctx.dialogs.information(this, ui::qs(app::gateOf(command).message));
        return;
    }
    // Shown modally, so the focus goes back to the lookup box only after the import window closes.
    TfrmImport window(m_ctx, members ? moving::ImportKind::Members : moving::ImportKind::Copies, this);
    window.exec();
    m_edtCari->setFocus();
}

bool TfrmTool::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edtCari && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The focus moves on first, then the Amazon lookup runs and puts the focus back in the
            // box.
            focusNextChild();
            lookUp(search::LookupService::Amazon);
            return true;
        }
    }
    if (watched == m_footer && event->type() == QEvent::MouseButtonRelease) {
        // reject closes the dialog the same way Escape does.
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
