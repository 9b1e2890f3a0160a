/*
 * Builds the sign-in dialog and checks a user name and password against the tbUSER accounts table.
 * The constructor makes sure the server settings database and tbUSER are open. Key presses in the
 * two boxes go through eventFilter: Enter moves on from the name and submits from the password.
 * tryLogin asks app::attemptLogin for the outcome, fills the level and identifier boxes, tells the
 * context that the user changed, and closes the dialog after an optional welcome delay. Every way
 * out by rejection leaves the current user as a guest.
 */
#include "app/uSECURITY.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app/access.h"
#include "app/help_files.h"
#include "store/key_values.h"

TfrmSECURITY::TfrmSECURITY(ui::AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx) {
    setObjectName("frmSECURITY");
    setWindowTitle("SECURITY");
    // Only a title hint is set with CustomizeWindowHint, so the title bar has no close, minimise
    // or maximise buttons; the dialog ends through login or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setProperty("helpTopic", app::kHelpMain);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel("PROGRAM SECURITY", this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName("edtUserName");
    m_password = new QLineEdit(this);
    m_password->setObjectName("edtPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_level = new QLineEdit(this);
    m_level->setObjectName("edtLevel");
    m_level->setReadOnly(true);
    m_level->setFocusPolicy(Qt::NoFocus);
    m_identifier = new QLineEdit(this);
    m_identifier->setObjectName("edtUserID");
    m_identifier->setReadOnly(true);
    m_identifier->setFocusPolicy(Qt::NoFocus);
    form->addRow("User Name", m_name);
    form->addRow("Password", m_password);
    layout->addLayout(form);
    // The level and identifier boxes lie under the panel: both share one
    // cell, and the panel, opaque and raised, covers the boxes.
    auto* detailsArea = new QWidget(this);
    auto* details = new QFormLayout(detailsArea);
    details->setContentsMargins(0, 0, 0, 0);
    details->addRow("Level", m_level);
    details->addRow("ID", m_identifier);
    m_panel = new QLabel("enter your user name and password", this);
    m_panel->setObjectName("pnlInfo");
    m_panel->setAlignment(Qt::AlignCenter);
    m_panel->setAutoFillBackground(true);
    m_panel->setFrameShape(QFrame::Panel);
    auto* covered = new QGridLayout;
    covered->addWidget(detailsArea, 0, 0);
    covered->addWidget(m_panel, 0, 0);
    layout->addLayout(covered);
    m_panel->raise();
    // The filter catches Enter and Escape in the two editable boxes before QLineEdit handles them.
    m_name->installEventFilter(this);
    m_password->installEventFilter(this);
    m_name->setFocus();

    // The server settings database is opened with the default password only when it is still
    // closed. A failure is handled by ui::guarded inside the dialog.
    if (!ctx.data.dbSETSRV.isOpen()) {
        ctx.data.dbSETSRV.setPassword(app::kDefaultPassword);
        ui::guarded(ctx, this, [&] { ctx.data.dbSETSRV.open(); });
    }
    store::Table& users = ctx.data.table("tbUSER");
    // tbUSER is opened ordered by iUsername only when its database did open; otherwise it stays
    // closed, and attemptLogin meets a closed table.
    if (!users.isOpen() && ctx.data.dbSETSRV.isOpen())
        ui::guarded(ctx, this, [&] {
            users.setIndexName("iUsername");
            users.open();
        });
}

bool TfrmSECURITY::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Both Return and keypad Enter count. The key is consumed in either box, so it never
        // reaches the dialog's default handling.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == m_name)
                m_password->setFocus();
            else if (watched == m_password)
                tryLogin();
            return true;
        }
        // Escape goes through the overridden reject, which also makes the user a guest.
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Every rejection path, Escape included, signs the current user out to a guest before closing.
void TfrmSECURITY::reject() {
    m_ctx.env.user.becomeGuest();
    QDialog::reject();
}

void TfrmSECURITY::tryLogin() {
    app::LoginOutcome outcome;
    // If the guarded block fails, the boxes and the user are left as they were.
    if (!ui::guarded(m_ctx, this, [&] {
            // The maintenance password's hash is this workstation's setting.
            std::string maintenanceHash;
            // Without the workstation database the maintenance hash stays empty. An absent
            // tbSISTEM variable also gives an empty string.
            if (m_ctx.data.dbSETCLT.isOpen())
                maintenanceHash =
                    store::readVariable(m_ctx.data.table("tbSISTEM"), store::kSettingsLayout,
                                        app::kMaintenanceVariable)
                        .value_or("");
            outcome = app::attemptLogin(m_ctx.data.table("tbUSER"), m_ctx.env.user,
                                        ui::ss(m_name->text()), ui::ss(m_password->text()),
                                        maintenanceHash);
        }))
        return;
    // Level and identifier are shown before the outcome is judged, so they are filled even after a
    // failed attempt.
    m_level->setText(ui::qs(outcome.levelText));
    m_identifier->setText(ui::qs(outcome.identifier));
    // A conversion error is reported as an error and returns before userChanged, so the context is
    // not told of any user change.
    if (!outcome.conversionError.empty()) {
        m_ctx.dialogs.error(this, ui::qs(outcome.conversionError));
        return;
    }
    // On a plain failure the context is told of the user change first, then the reason is shown.
    if (!outcome.success) {
        m_ctx.userChanged();
        m_ctx.dialogs.information(this, ui::qs(outcome.failure));
        return;
    }
    // On success the panel turns light green (RGB C0, FF, C0) and shows the outcome's panel text.
    QPalette p = m_panel->palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0xFF, 0xC0));
    m_panel->setPalette(p);
    m_panel->setText(ui::qs(outcome.panelText));
    m_ctx.userChanged();
    // A delay of zero or less closes the dialog at once. Otherwise a wait cursor shows for
    // m_welcomeDelay milliseconds, and the single-shot timer is bound to this dialog, so it does
    // not fire after the dialog is destroyed.
    if (m_welcomeDelay <= 0) {
        accept();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTimer::singleShot(m_welcomeDelay, this, [this] {
        QApplication::restoreOverrideCursor();
        accept();
    });
}
