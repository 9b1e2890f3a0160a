/*
 * Builds the modal About dialog from the shared context's environment: the program heading, then
 * the version, the signed-in user, the system directory and the library database path, each on a
 * label the user can select and copy. CLOSE accepts the dialog.
 */
#include "app/uABOUT.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/access.h"
#include "core/help_files.h"

// Joins the name, the level number and the role text that app::aboutRole gives for that level, for
// example "ADMIN [level 1=<role for 1>]".
QString TfrmABOUT::userLine(const core::CurrentUser& user) {
    return ui::qs(user.name) + " [level " + QString::number(user.level) + "=" + ui::qs(app::aboutRole(user.level)) + "]";
}

TfrmABOUT::TfrmABOUT(ui::AppContext& ctx, QWidget* parent) : QDialog(parent) {
    setObjectName("frmABOUT");
    setWindowTitle("About me and this software");
    setProperty("helpTopic", core::kHelpAbout);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel("<h2>TOVIRAK</h2><p>Library management for schools and small public libraries</p>", this);
    title->setTextFormat(Qt::RichText);  // the program's own heading, not data
    layout->addWidget(title);
    // Each added label gets an object name and mouse text selection, so paths can be copied from
    // it.
    auto add = [&](const char* name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    };
    add("lblVersion", "Version " + ui::qs(ctx.env.version));
    add("lblUser", userLine(ctx.env.user));
    add("lblSystemDirectory", "System directory: " + ui::qs(ctx.env.systemDirectory));
    add("lblDatabase", "Library database: " + ui::qs(ctx.env.libraryPath));
    auto* close = new QPushButton("CLOSE", this);
    close->setObjectName("btnClose");
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);
}
