/*
 * Builds the settings window, shown on its own or inside an MDI sub-window, and turns each button
 * into a call on the app, backup, catalogue and circulation helpers over the shared context's
 * environment and data module. Each time the window is shown, fill and fillBackups reload the
 * boxes from the environment and the workstation tables, so unsaved edits are lost. Each Save
 * button writes only its own group. Account editing, emptying and restore pass a user-level check
 * first. Restore and emptying all data end the program through the endProgram callback; Open ADMIN
 * runs the openAdmin callback. Both callbacks come from the creator.
 */
#include "app/uSETTOV.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>
#include <QVBoxLayout>
#include <filesystem>

#include "app/access.h"
#include "app/administration.h"
#include "app/layout_rules.h"
#include "backup/backup.h"
#include "catalogue/isbn_fetch.h"
#include "circulation/receipts.h"
#include "core/error.h"
#include "core/help_files.h"
#include "core/text.h"
#include "ui/grid_models.h"
#include "ui/navigator.h"

namespace {
// Display-only box with an object name, used for values that the window shows but never writes
// back.
QLineEdit* readOnlyBox(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}
}  // namespace

TfrmSETTOV::TfrmSETTOV(ui::AppContext& ctx, std::function<void()> openAdmin, std::function<void()> endProgram,
                       QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_openAdmin(std::move(openAdmin)), m_endProgram(std::move(endProgram)) {
    setObjectName("frmSETTOV");
    setWindowTitle("frmSETTOV");
    setProperty("helpTopic", core::kHelpSettings);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel("TOVIRAK environment setting", this);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);

    // Makes a named button whose click calls the given member slot on this window. The slot is
    // captured by pointer, so one helper serves every button.
    auto button = [this](QWidget* parent, const char* name, const char* caption, void (TfrmSETTOV::*slot)()) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
        return b;
    };

    // Directories
    auto* dirs = new QHBoxLayout;
    layout->addLayout(dirs);
    m_current = new QGroupBox("Current Setting", this);
    auto* currentForm = new QFormLayout(m_current);
    m_currentDirectory = readOnlyBox(m_current, "edtCurrentDirectory");
    m_currentDatabase = readOnlyBox(m_current, "edtCurrentDBF");
    currentForm->addRow("System Directory", m_currentDirectory);
    currentForm->addRow("DataBase location", m_currentDatabase);
    dirs->addWidget(m_current);
    // The button column is kept in a member because resizeEvent subtracts its width hint when
    // sizing the two directory boxes.
    m_buttonColumn = new QWidget(this);
    auto* column = new QVBoxLayout(m_buttonColumn);
    column->addWidget(button(m_buttonColumn, "btnSystemDirectory", "System Directory", &TfrmSETTOV::systemDirectoryClicked));
    column->addWidget(button(m_buttonColumn, "btnDatabaseLocation", "DataBase location", &TfrmSETTOV::databaseLocationClicked));
    column->addWidget(button(m_buttonColumn, "btnSaveDirectory", "Save Directory", &TfrmSETTOV::saveDirectoryClicked));
    dirs->addWidget(m_buttonColumn);
    m_desire = new QGroupBox("Desire Setting", this);
    auto* desireForm = new QFormLayout(m_desire);
    m_edtDirectory = new QLineEdit(m_desire);
    m_edtDirectory->setObjectName("edtDirectory");
    m_edtDBF = new QLineEdit(m_desire);
    m_edtDBF->setObjectName("edtDBF");
    desireForm->addRow("System Directory", m_edtDirectory);
    desireForm->addRow("DataBase location", m_edtDBF);
    dirs->addWidget(m_desire);

    // Users
    auto* users = new QHBoxLayout;
    layout->addLayout(users);
    auto* currentUser = new QGroupBox("Current User", this);
    auto* userForm = new QFormLayout(currentUser);
    m_userName = readOnlyBox(currentUser, "edtUserName");
    m_userLevel = readOnlyBox(currentUser, "edtUserLevel");
    m_userPassword = readOnlyBox(currentUser, "edtUserPassword");
    userForm->addRow("User Name", m_userName);
    userForm->addRow("User Level", m_userLevel);
    userForm->addRow("Password", m_userPassword);
    userForm->addRow(button(currentUser, "btnChangePassword", "Change Password", &TfrmSETTOV::changePasswordClicked));
    users->addWidget(currentUser);

    m_pnlPswd = new QGroupBox("My account", this);
    m_pnlPswd->setObjectName("pnlPswd");
    auto* own = new QFormLayout(m_pnlPswd);
    m_newName = new QLineEdit(m_pnlPswd);
    m_newName->setObjectName("edtNewUserName");
    m_newLevel = readOnlyBox(m_pnlPswd, "edtNewUserLevel");
    m_newPassword = new QLineEdit(m_pnlPswd);
    m_newPassword->setObjectName("edtNewPassword");
    own->addRow("User Name", m_newName);
    own->addRow("User Level", m_newLevel);
    own->addRow("Password", m_newPassword);
    own->addRow(new QLabel(app::kLevelLegend, m_pnlPswd));
    own->addRow(button(m_pnlPswd, "btnSaveChange", "Save Change", &TfrmSETTOV::saveChangeClicked));
    // Both account panels start hidden; changePasswordClicked shows the one that fits the user's
    // level.
    m_pnlPswd->hide();
    users->addWidget(m_pnlPswd);

    m_pnlPswdAdmin = new QGroupBox("Accounts", this);
    m_pnlPswdAdmin->setObjectName("pnlPswdAdmin");
    auto* admin = new QVBoxLayout(m_pnlPswdAdmin);
    auto* adminButtons = new QHBoxLayout;
    adminButtons->addWidget(button(m_pnlPswdAdmin, "btnCloseAdmin", "CLOSE", &TfrmSETTOV::closeAccountsClicked));
    adminButtons->addWidget(button(m_pnlPswdAdmin, "btnOpenAdmin", "Open ADMIN", &TfrmSETTOV::openAdminClicked));
    adminButtons->addStretch();
    admin->addLayout(adminButtons);
    m_pnlPswdAdmin->hide();
    // Stretch factor 1 lets the accounts panel take the spare width of the row for its grid.
    users->addWidget(m_pnlPswdAdmin, 1);

    // Emptying
    auto* emptying = new QGroupBox("Emptying Data", this);
    auto* emptyLayout = new QVBoxLayout(emptying);
    auto* warning = new QLabel(
        "Be carefull to do this job, all data will be lost and canot recovery. So, make sure to make BACKUP fist.",
        emptying);
    warning->setWordWrap(true);
    emptyLayout->addWidget(warning);
    auto* emptyButtons = new QHBoxLayout;
    emptyButtons->addWidget(button(emptying, "btnEmptyAll", "Emptying ALL Data", &TfrmSETTOV::emptyAllClicked));
    emptyButtons->addWidget(button(emptying, "btnEmptyBroken", "Emptying BookBroken Table", &TfrmSETTOV::emptyBookBrokenClicked));
    emptyButtons->addWidget(button(emptying, "btnEmptyHistory", "Emptying History Table", &TfrmSETTOV::emptyHistoryClicked));
    emptyLayout->addLayout(emptyButtons);
    layout->addWidget(emptying);

    // Options
    auto* options = new QGroupBox(this);
    auto* grid = new QGridLayout(options);
    m_language = readOnlyBox(options, "edtLanguage");
    // Ticked when env.startPage is "Y". Its state goes to app::saveDirectory, not to the Save
    // button of its own row.
    m_startPage = new QCheckBox("Ya", options);
    m_startPage->setObjectName("cbYa");
    m_version = readOnlyBox(options, "edtVersion");
    m_labelOption = new QCheckBox("Blank=NO else YES", options);
    m_labelOption->setObjectName("cbBookLabel");
    grid->addWidget(new QLabel("Language", options), 0, 0);
    grid->addWidget(m_language, 0, 1);
    grid->addWidget(new QLabel("New Version", options), 0, 2);
    grid->addWidget(m_startPage, 0, 3);
    grid->addWidget(new QLabel("Version", options), 1, 0);
    grid->addWidget(m_version, 1, 1);
    grid->addWidget(new QLabel("Auto Insert BookLabel list to print", options), 1, 2);
    grid->addWidget(m_labelOption, 1, 3);
    grid->addWidget(button(options, "btnSave", "Save", &TfrmSETTOV::saveClicked), 1, 4);
    layout->addWidget(options);

    // Slips of the lending desk
    auto* slips = new QGroupBox("Desk slips", this);
    slips->setObjectName("gbSlips");
    auto* slipGrid = new QGridLayout(slips);
    m_libraryName = new QLineEdit(slips);
    m_libraryName->setObjectName("edtLibraryName");
    m_slipPaper = new QComboBox(slips);
    m_slipPaper->setObjectName("cbSlipPaper");
    // Index 0 is the 80 mm roll and index 1 is A6; fill and saveSlipsClicked both rely on this
    // order.
    m_slipPaper->addItems({"80 mm receipt roll", "A6 page"});
    m_slipPrinter = new QLineEdit(slips);
    m_slipPrinter->setObjectName("edtSlipPrinter");
    m_slipPrinter->setPlaceholderText("(chosen in the print dialog at the first slip)");
    m_previewSlips = new QCheckBox("Preview slips", slips);
    m_previewSlips->setObjectName("cbPreviewSlips");
    m_noSlips = new QCheckBox("No slips at this desk", slips);
    m_noSlips->setObjectName("cbNoSlips");
    slipGrid->addWidget(new QLabel("Library name", slips), 0, 0);
    slipGrid->addWidget(m_libraryName, 0, 1);
    slipGrid->addWidget(new QLabel("Slip layout", slips), 0, 2);
    slipGrid->addWidget(m_slipPaper, 0, 3);
    slipGrid->addWidget(new QLabel("Slip printer", slips), 1, 0);
    slipGrid->addWidget(m_slipPrinter, 1, 1);
    slipGrid->addWidget(m_previewSlips, 1, 2);
    slipGrid->addWidget(m_noSlips, 1, 3);
    slipGrid->addWidget(button(slips, "btnSaveSlips", "Save", &TfrmSETTOV::saveSlipsClicked), 1, 4);
    layout->addWidget(slips);

    // Backups: where they go, how many are kept, and restoring one.
    auto* backups = new QGroupBox("Backup", this);
    backups->setObjectName("gbBackup");
    auto* backupGrid = new QGridLayout(backups);
    // Editable boxes parented to the backup group; the three keep-count boxes are checked in
    // saveBackupClicked.
    auto box = [backups](const char* name) {
        auto* e = new QLineEdit(backups);
        e->setObjectName(name);
        return e;
    };
    m_backupFolder = box("edtBackupDir");
    m_backupFolder->setPlaceholderText("(the folder \"backup\" beside the databases: better another disk or a network share)");
    m_keepDaily = box("edtKeepDaily");
    m_keepWeekly = box("edtKeepWeekly");
    m_keepMonthly = box("edtKeepMonthly");
    m_backupList = new QComboBox(backups);
    m_backupList->setObjectName("cbBackups");
    backupGrid->addWidget(new QLabel("Backup folder", backups), 0, 0);
    backupGrid->addWidget(m_backupFolder, 0, 1, 1, 5);
    backupGrid->addWidget(new QLabel("Keep daily", backups), 1, 0);
    backupGrid->addWidget(m_keepDaily, 1, 1);
    backupGrid->addWidget(new QLabel("weekly", backups), 1, 2);
    backupGrid->addWidget(m_keepWeekly, 1, 3);
    backupGrid->addWidget(new QLabel("monthly", backups), 1, 4);
    backupGrid->addWidget(m_keepMonthly, 1, 5);
    backupGrid->addWidget(button(backups, "btnSaveBackup", "Save", &TfrmSETTOV::saveBackupClicked), 1, 6);
    backupGrid->addWidget(new QLabel("Backups", backups), 2, 0);
    backupGrid->addWidget(m_backupList, 2, 1, 1, 5);
    backupGrid->addWidget(button(backups, "btnRestore", "Restore", &TfrmSETTOV::restoreClicked), 2, 6);
    layout->addWidget(backups);

    // Catalogue servers the book window asks for a record by its ISBN.
    auto* sru = new QGroupBox("Catalogue servers for ISBN records (SRU)", this);
    sru->setObjectName("gbSRU");
    auto* sruGrid = new QGridLayout(sru);
    m_sruServers = new QPlainTextEdit(sru);
    m_sruServers->setObjectName("edtSRUServers");
    m_sruServers->setToolTip("One address a line, such as http://lx2.loc.gov:210/LCDB; asked in this order.");
    m_sruServers->setTabChangesFocus(true);
    // Tall enough for four text lines plus 12 pixels: with a line spacing of 16 that is 16 × 4 +
    // 12 = 76 pixels.
    m_sruServers->setFixedHeight(m_sruServers->fontMetrics().lineSpacing() * 4 + 12);
    sruGrid->addWidget(new QLabel("Servers, one a line", sru), 0, 0, Qt::AlignTop);
    sruGrid->addWidget(m_sruServers, 0, 1);
    sruGrid->addWidget(button(sru, "btnSaveSRU", "Save", &TfrmSETTOV::saveSruServersClicked), 0, 2, Qt::AlignTop);
    layout->addWidget(sru);
    layout->addStretch();
}

// Parses the box into a server list, and checkSruServers returns a non-empty reason when the list
// is refused. After a successful write the box is redrawn from the parsed list, one server per
// line, so it shows what was stored rather than what was typed.
void TfrmSETTOV::saveSruServersClicked() {
    const auto servers = catalogue::parseSruServers(ui::ss(m_sruServers->toPlainText()));
    if (const std::string why = catalogue::checkSruServers(servers); !why.empty()) {
        m_ctx.dialogs.error(this, ui::qs(why));
        m_sruServers->setFocus();
        return;
    }
    if (ui::guarded(m_ctx, this, [&] { catalogue::writeSruServers(m_ctx.data.table("tbSISTEM"), servers); })) {
        QString shown;
        for (const auto& s : servers) shown += (shown.isEmpty() ? "" : "\n") + ui::qs(s);
        m_sruServers->setPlainText(shown);
    }
}

// With no database directory the list stays empty and the boxes keep their text. If reading the
// settings fails, the error is shown and the defaults of a fresh BackupSettings fill the boxes and
// pick the folder to list.
void TfrmSETTOV::fillBackups() {
    const std::string dir = m_ctx.env.databaseDirectory;
    m_backupList->clear();
    if (dir.empty()) return;
    backup::BackupSettings settings;
    try {
        settings = backup::readSettings(dir);
    } catch (const core::Error& e) {
        m_ctx.dialogs.error(this, ui::qs(e.what()));
    }
    m_backupFolder->setText(ui::qs(settings.destination));
    m_keepDaily->setText(QString::number(settings.retention.daily));
    m_keepWeekly->setText(QString::number(settings.retention.weekly));
    m_keepMonthly->setText(QString::number(settings.retention.monthly));
    // destinationOf settles the folder actually used, which covers an empty destination. Entries
    // are added in reverse of listBackups' order, so its last entry becomes the first and current
    // item. Each item shows the creation time and carries the backup's path as its data.
    const auto listed = backup::listBackups(backup::destinationOf(settings, dir));
    for (auto it = listed.rbegin(); it != listed.rend(); ++it)
        m_backupList->addItem(ui::qs(it->created.toDateTimeText()), ui::qs(it->path));
}

// Every keep count must parse as a whole number from 1 to 10000; for example "0", "abc" or "20000"
// stops the save and puts the focus on that box.
void TfrmSETTOV::saveBackupClicked() {
    backup::BackupSettings settings;
    settings.destination = ui::ss(m_backupFolder->text().trimmed());
    int* counts[] = {&settings.retention.daily, &settings.retention.weekly, &settings.retention.monthly};
    QLineEdit* boxes[] = {m_keepDaily, m_keepWeekly, m_keepMonthly};
    for (int i = 0; i < 3; ++i) {
        auto n = core::parseInteger(ui::ss(boxes[i]->text()));
        if (!n || *n < 1 || *n > 10000) {
            m_ctx.dialogs.error(this, "The number of backups to keep must be a whole number from 1 to 10000.");
            boxes[i]->setFocus();
            return;
        }
        *counts[i] = static_cast<int>(*n);
    }
    // An empty folder skips the existence check. A non-empty one must already be a directory.
    if (!settings.destination.empty() && !std::filesystem::is_directory(settings.destination)) {
        m_ctx.dialogs.error(this, ui::qs("The backup folder \"" + settings.destination + "\" does not exist."));
        m_backupFolder->setFocus();
        return;
    }
    // The boxes and the list are reloaded from the stored settings whether or not the write
    // succeeded.
    ui::guarded(m_ctx, this, [&] { backup::writeSettings(m_ctx.env.databaseDirectory, settings); });
    fillBackups();
}

void TfrmSETTOV::restoreClicked() {
    // Only users at level 1 or lower may restore.
    if (m_ctx.env.user.level > 1) {
        m_ctx.dialogs.information(this, app::kOnlyLevelOne);
        return;
    }
    // An index below zero means the combo is empty, because fillBackups found no backups.
    if (m_backupList->currentIndex() < 0) {
        m_ctx.dialogs.information(this, "There is no backup in the backup folder to restore.");
        return;
    }
    const std::string path = ui::ss(m_backupList->currentData().toString());
    if (!m_ctx.dialogs.confirm(this, "Restore the backup of " + m_backupList->currentText() +
                                         "?\rEverything typed since then is replaced (the current files are kept "
                                         "aside). Close the program on every other desk first. The program ends "
                                         "after the restore."))
        return;
    // This desk's own open tables would stand in the restore's way: close them.
    store::DataModule& data = m_ctx.data;
    // Queries, then tables, then the three connections are closed. Only the connections that were
    // open are remembered, so that a failed restore reopens just those.
    for (const auto& name : data.queryObjectNames()) data.query(name).close();
    for (const auto& name : data.tableObjectNames()) data.table(name).close();
    store::Connection* connections[] = {&data.dbSETCLT, &data.dbSETSRV, &data.dbTOVIRAK};
    std::vector<store::Connection*> wereOpen;
    for (auto* c : connections)
        if (c->isOpen()) {
            c->close();
            wereOpen.push_back(c);
        }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The restore is given the system and database directories and the context's clock; the wait
    // cursor covers the whole call.
    const auto outcome =
        backup::restoreBackup(path, {m_ctx.env.systemDirectory, m_ctx.env.databaseDirectory}, m_ctx.clock);
    QApplication::restoreOverrideCursor();
    // After a successful restore the program ends through the callback, and the connections stay
    // closed.
    if (outcome.ok) {
        m_ctx.dialogs.information(this, ui::qs(outcome.message + "\rStart the program again."));
        m_endProgram();
        return;
    }
    m_ctx.dialogs.error(this, ui::qs(outcome.message));
    // After a failure, each connection that was open before is reopened on its own guarded call,
    // so one that fails does not stop the others.
    for (auto* c : wereOpen) ui::guarded(m_ctx, this, [&] { c->open(); });
}

// Reloads everything on each show, after the base class has handled the event.
void TfrmSETTOV::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fill();
    fillBackups();
}

void TfrmSETTOV::fill() {
    const core::Environment& env = m_ctx.env;
    m_currentDirectory->setText(ui::qs(env.systemDirectory));
    m_currentDatabase->setText(ui::qs(env.libraryPath));
    m_version->setText(ui::qs(env.version));
    m_language->setText(ui::qs(env.language));
    // Only the exact value "Y" ticks the box; any other value leaves it clear.
    m_startPage->setChecked(env.startPage == "Y");
    m_userName->setText(ui::qs(env.user.name));
    m_userLevel->setText(QString::number(env.user.level));
    m_userPassword->setText(ui::qs(env.user.password));
    bool ticked = false;
    // The label option, slip settings and SRU servers live in workstation tables. They are read
    // only when dbSETCLT is open, and a read that throws is ignored, so the box shows its default
    // instead.
    if (m_ctx.data.dbSETCLT.isOpen()) {
        try {
            ticked = app::labelOptionTicked(m_ctx.data);
        } catch (const std::exception&) {
        }
    }
    m_labelOption->setChecked(ticked);
    circulation::SlipSettings slips;
    if (m_ctx.data.dbSETCLT.isOpen()) {
        try {
            slips = circulation::readSlipSettings(m_ctx.data);
        } catch (const std::exception&) {
        }
    }
    m_libraryName->setText(ui::qs(slips.libraryName));
    // Any paper other than A6 selects the roll entry at index 0.
    m_slipPaper->setCurrentIndex(slips.paper == printing::SlipPaper::A6 ? 1 : 0);
    m_slipPrinter->setText(ui::qs(slips.printerName));
    m_previewSlips->setChecked(slips.preview);
    m_noSlips->setChecked(slips.off);
    std::vector<std::string> servers;
    if (m_ctx.data.dbSETCLT.isOpen()) {
        try {
            servers = catalogue::readSruServers(m_ctx.data.table("tbSISTEM"));
        } catch (const std::exception&) {
        }
    }
    QString shown;
    for (const auto& s : servers) shown += (shown.isEmpty() ? "" : "\n") + ui::qs(s);
    m_sruServers->setPlainText(shown);
}

// A blank library name leaves the SlipSettings default in place. After a successful save the box
// shows the name that was stored, which is that default when the box was blank.
void TfrmSETTOV::saveSlipsClicked() {
    circulation::SlipSettings slips;
    const std::string name = core::trim(ui::ss(m_libraryName->text()));
    if (!name.empty()) slips.libraryName = name;
    slips.paper = m_slipPaper->currentIndex() == 1 ? printing::SlipPaper::A6 : printing::SlipPaper::Roll80;
    slips.printerName = core::trim(ui::ss(m_slipPrinter->text()));
    slips.preview = m_previewSlips->isChecked();
    slips.off = m_noSlips->isChecked();
    if (ui::guarded(m_ctx, this, [&] { circulation::writeSlipSettings(m_ctx.data, slips); }))
        m_libraryName->setText(ui::qs(slips.libraryName));
}

void TfrmSETTOV::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width left beside the button column goes to app::settingsBoxWidth. Only a positive
    // result is applied to both directory boxes; otherwise they keep their last fixed width.
    const int beside = event->size().width() - m_buttonColumn->sizeHint().width();
    const int w = app::settingsBoxWidth(beside);
    if (w > 0) {
        m_current->setFixedWidth(w);
        m_desire->setFixedWidth(w);
    }
}

// Inside an MDI area the sub-window frame is closed, so the frame goes together with this widget.
void TfrmSETTOV::closeWindow() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

// Takes the process's current directory; no folder dialog is shown.
void TfrmSETTOV::systemDirectoryClicked() { m_edtDirectory->setText(QDir::currentPath()); }

void TfrmSETTOV::databaseLocationClicked() {
    const QString file =
        m_ctx.dialogs.openFile(this, "DataBase location", QDir::currentPath(), "TOVIRAK files (tovirak.abs TOVIRAK.ABS)");
    // A cancelled file dialog leaves the database location box unchanged.
    if (file.isEmpty()) {
        m_ctx.dialogs.information(this, "Open file was cancelled");
        return;
    }
    m_edtDBF->setText(file);
}

// saveDirectory returns one of three results: a refusal shown as information, a reopen error shown
// as an error, or a flag that closes the window. Without any of these the window stays open.
void TfrmSETTOV::saveDirectoryClicked() {
    app::SaveDirectoryOutcome outcome;
    if (!ui::guarded(m_ctx, this, [&] {
            outcome = app::saveDirectory(m_ctx.env, m_ctx.data, ui::ss(m_edtDirectory->text()),
                                         ui::ss(m_edtDBF->text()), m_startPage->isChecked());
        }))
        return;
    if (outcome.refusal) {
        m_ctx.dialogs.information(this, ui::qs(*outcome.refusal));
        return;
    }
    if (outcome.reopenError) {
        m_ctx.dialogs.error(this, ui::qs(*outcome.reopenError));
        return;
    }
    if (outcome.closeWindow) closeWindow();
}

// Account grid rules: USERPSWD is shown masked, and a typed password is trimmed before
// app::setAccountPassword stores it. The edit check returns an empty string to accept a change;
// when the field is USERNAME (any case) and the text is a reserved name, it returns
// kReservedAccountName, which the model reports through editRefused.
void protectAccountGrid(ui::TableModel& model) {
    model.setSecretColumn("USERPSWD", app::kPasswordMask,
                          [](store::Table& accounts, const std::string& typed) {
                              app::setAccountPassword(accounts, core::trim(typed));
                          });
    model.setEditCheck([](const std::string& field, const std::string& text) {
        return core::equalsIgnoreCase(field, "USERNAME") && app::isReservedAccountName(text)
                   ? std::string(app::kReservedAccountName)
                   : std::string();
    });
}

// Writes only the book label option; the other rows have their own Save buttons.
void TfrmSETTOV::saveClicked() {
    ui::guarded(m_ctx, this, [&] { app::saveLabelOption(m_ctx.data, m_labelOption->isChecked()); });
}

// Users at level 1 or lower get the full accounts grid. Level 9 gets nothing here. Every other
// level gets the My account panel filled from the current user.
void TfrmSETTOV::changePasswordClicked() {
    const core::CurrentUser& user = m_ctx.env.user;
    if (!app::gateAllows(app::GatedCommand::ChangePassword, user)) {
        m_ctx.dialogs.information(this, app::kGuestNeedsNoPassword);
        return;
    }
    if (user.level <= 1) {
        m_pnlPswd->hide();
        // The grid is built once, on the first click, and later clicks reload its model. If tbUSER
        // cannot be opened, the method returns before building, so the next click tries again.
        if (!m_accounts) {
            store::Table& accounts = m_ctx.data.table("tbUSER");
            if (!accounts.isOpen() && !ui::guarded(m_ctx, this, [&] {
                    accounts.setIndexName("iUsername");
                    accounts.open();
                }))
                return;
            m_accounts = new QTableView(m_pnlPswdAdmin);
            m_accounts->setObjectName("dbgUSER");
            auto* model = new ui::TableModel(accounts, m_accounts);
            model->setEditable(true);
            protectAccountGrid(*model);
            connect(model, &ui::TableModel::editRefused, this, [this](const QString& m) { m_ctx.dialogs.error(this, m); });
            m_accounts->setModel(model);
            auto* nav = new ui::Navigator(m_accounts, m_ctx.dialogs, m_pnlPswdAdmin);
            // A new account starts with the rights of a guest until its level is set.
            nav->setInsertDefaults({{"USERLEVEL", "9"}});
            m_pnlPswdAdmin->layout()->addWidget(nav);
            m_pnlPswdAdmin->layout()->addWidget(m_accounts);
        } else if (auto* model = qobject_cast<ui::TableModel*>(m_accounts->model())) {
            model->reload();
        }
        m_pnlPswdAdmin->show();
    } else if (user.level != 9) {
        m_newName->setText(ui::qs(user.name));
        m_newPassword->setText(ui::qs(user.password));
        m_newLevel->setText(QString::number(user.level));
        m_pnlPswdAdmin->hide();
        m_pnlPswd->show();
    }
}

// The current name and password from the read-only boxes identify the account to change. The new
// name, password and level come from the My account panel.
void TfrmSETTOV::saveChangeClicked() {
    app::SaveChangeOutcome outcome;
    if (!ui::guarded(m_ctx, this, [&] {
            outcome = app::saveOwnAccount(m_ctx.data.table("tbUSER"), ui::ss(m_userName->text()),
                                          ui::ss(m_userPassword->text()), ui::ss(m_newName->text()),
                                          ui::ss(m_newPassword->text()), ui::ss(m_newLevel->text()));
        }))
        return;
    // The message is shown when it is present; the panels are hidden only when the outcome asks
    // for it.
    if (!outcome.message.empty()) m_ctx.dialogs.information(this, ui::qs(outcome.message));
    if (outcome.hidePanels) {
        m_pnlPswd->hide();
        m_pnlPswdAdmin->hide();
    }
}

void TfrmSETTOV::closeAccountsClicked() {
    m_pnlPswd->hide();
    m_pnlPswdAdmin->hide();
}

void TfrmSETTOV::openAdminClicked() {
    if (app::gateAllows(app::GatedCommand::OpenAdmin, m_ctx.env.user)) m_openAdmin();
}

// Shared path for emptying one table: check the level, confirm, then empty. If emptying throws,
// emptied stays false and the failure message is built from the table object and the given text.
void TfrmSETTOV::emptyOne(const char* tableObject, const char* confirmation, const char* success, const char* failure) {
    if (!app::gateAllows(app::GatedCommand::Emptying, m_ctx.env.user)) {
        m_ctx.dialogs.information(this, app::kOnlyLevelOne);
        return;
    }
    if (!m_ctx.dialogs.confirm(this, confirmation)) return;
    bool emptied = false;
    ui::guarded(m_ctx, this, [&] { emptied = app::emptyTableObject(m_ctx.data, tableObject); });
    m_ctx.dialogs.error(
        this, emptied ? QString(success)
                      : ui::qs(app::emptyFailureMessage(m_ctx.data, tableObject, failure)));
}

void TfrmSETTOV::emptyBookBrokenClicked() {
    const auto& c = app::kEmptyBookBroken;
    emptyOne(c.tableObject, c.confirmation, c.success, c.failure);
}

void TfrmSETTOV::emptyHistoryClicked() {
    const auto& c = app::kEmptyHistory;
    emptyOne(c.tableObject, c.confirmation, c.success, c.failure);
}

void TfrmSETTOV::emptyAllClicked() {
    if (!app::gateAllows(app::GatedCommand::Emptying, m_ctx.env.user)) {
        m_ctx.dialogs.information(this, app::kOnlyLevelOne);
        return;
    }
    if (!m_ctx.dialogs.confirm(this, app::kEmptyAllQuestion)) return;
    // Each table in the list is tried even after an earlier one fails, and a thrown exception
    // counts as a failure for that table alone.
    for (const auto& entry : app::emptyAllTables()) {
        bool emptied = false;
        try {
            emptied = app::emptyTableObject(m_ctx.data, entry.tableObject);
        } catch (const std::exception&) {
            emptied = false;
        }
        if (!emptied)
            m_ctx.dialogs.error(this, ui::qs(app::emptyFailureMessage(m_ctx.data, entry.tableObject,
                                                                      entry.failure)));
    }
    // After the tables, bitmaps are always deleted, digital files only when the user confirms, and
    // the placeholder photo is put back. The library is then compacted and the program ends, even
    // if some tables failed.
    const std::string dir = m_ctx.env.databaseDirectory;
    app::deleteBitmaps(dir);
    if (m_ctx.dialogs.confirm(this, ui::qs(app::digitalFilesQuestion(dir)))) app::deleteDigitalFiles(dir);
    app::restorePlaceholderPhoto(dir);
    m_ctx.dialogs.information(this, app::kEmptyAllDone);
    ui::guarded(m_ctx, this, [&] { app::compactLibrary(m_ctx.data); });
    m_endProgram();
}
