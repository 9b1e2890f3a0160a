/*
 * Builds a modal detail dialog for one digital item from a search::DigitalDetail copied into
 * m_detail, and turns its buttons into actions. The upper panel is disabled and the information
 * panel is read-only, so the dialog only shows data. The two open buttons go through
 * search::openAction, whose Kind picks a document, a message, an in-program browser window or the
 * system browser. The three web buttons pass the matching field's text to search::productLookup. A
 * double click on the web label, caught by the dialog's event filter, shows or hides the
 * information panel.
 */
#include "search/uDetailDigital.h"

#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "digital/file_store.h"
#include "search/book_detail.h"

namespace {

// The stored reference, and for a LAN item inside the digital folder also
// the path it names on this computer.
std::string locationTip(const search::DigitalDetail& d, const std::string& databaseDirectory) {
    // Only an item whose path value is "LAN" and whose stored reference lies inside the digital
    // folder gets a second line, which is what digital::referencePath returns for the database
    // directory and that reference.
    if (d.li == "LAN" && digital::insideDigitalFolder(d.fileLocation))
        return d.fileLocation + "\n" + digital::referencePath(databaseDirectory, d.fileLocation);
    // Every other item shows only the stored reference.
    return d.fileLocation;
}

}  // namespace

TfrmDetailDigital::TfrmDetailDigital(ui::AppContext& ctx, const search::DigitalDetail& d,
                                     QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_detail(d) {
    setObjectName("frmDetailDigital");
    setWindowTitle("Digital Detail");
    auto* layout = new QVBoxLayout(this);

    // Makes one named line edit owned by the given panel; the cursor is put at position 0 so a
    // long text shows its start rather than its end.
    auto box = [](const char* name, const std::string& text, QWidget* owner) {
        auto* edit = new QLineEdit(ui::qs(text), owner);
        edit->setObjectName(name);
        edit->setCursorPosition(0);
        return edit;
    };

    // Every box sits on a disabled panel: nothing here is ever written back.
    auto* panel = new QFrame(this);
    panel->setObjectName("pnlDetail");
    panel->setEnabled(false);
    auto* form = new QFormLayout(panel);
    form->addRow("Title", box("edtTITLE", d.title, panel));
    form->addRow("Author", box("edtAUTHOR", d.author, panel));
    form->addRow("Publisher", box("edtPUBLISHER", d.publisher, panel));
    form->addRow("Digital Code", box("edtKDDIGITAL", d.code, panel));
    form->addRow("Path", box("edtLI", d.li, panel));
    // A 60-pixel box, then the label, then a stretch, so the phrase follows the number instead of
    // being pushed to the far edge.
    auto* ageRow = new QHBoxLayout;
    auto* age = box("edtUSIA", d.age, panel);
    age->setMaximumWidth(60);
    ageRow->addWidget(age);
    ageRow->addWidget(new QLabel("years old or above.", panel));
    ageRow->addStretch();
    form->addRow("Best for Ages", ageRow);
    layout->addWidget(panel);

    // The information panel stays enabled so that its boxes can be scrolled,
    // selected and copied; they are read-only, so nothing is written back
    // here either.
    m_pnlInfo = new QFrame(this);
    m_pnlInfo->setObjectName("pnlInfo");
    auto* info = new QFormLayout(m_pnlInfo);
    info->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    QLineEdit* location = box("edtSIMPANFILE", d.fileLocation, m_pnlInfo);
    QLineEdit* keyword = box("edtKEYWORD", d.keyword, m_pnlInfo);
    for (QLineEdit* e : {location, keyword}) e->setReadOnly(true);
    // As wide as the whole reference, up to most of a small screen; the
    // tooltip shows it whole in any case, with the file's path on this
    // computer for a LAN item.
    const int wanted = location->fontMetrics().horizontalAdvance(location->text()) + 24;
    // For example, a reference whose text measures 1000 pixels wants 1024 and is held at 900,
    // while one of 300 pixels gets 324.
    location->setMinimumWidth(std::min(wanted, 900));
    location->setToolTip(ui::qs(locationTip(d, ctx.env.databaseDirectory)));
    // The keyword's tooltip is its whole text, for keywords wider than the box.
    keyword->setToolTip(keyword->text());
    info->addRow("FileLocation", location);
    info->addRow("KeyWord", keyword);
    layout->addWidget(m_pnlInfo);

    auto* openRow = new QHBoxLayout;
    m_bbtOpen = new QPushButton("Open", this);
    m_bbtOpen->setObjectName("bbtOpen");
    auto* alternative = new QPushButton("Alternative Open", this);
    alternative->setObjectName("bbtAltOpen");
    alternative->setToolTip("Open Alternative");
    // Enter presses the button that has the focus, so Enter on opening opens.
    for (QPushButton* b : {m_bbtOpen, alternative}) {
        b->setAutoDefault(true);
        openRow->addWidget(b);
    }
    openRow->addStretch();
    // Both buttons go through openItem; only the OpenButton value differs, and openAction decides
    // what that difference leads to.
    connect(m_bbtOpen, &QPushButton::clicked, this, [this] { openItem(search::OpenButton::Open); });
    connect(alternative, &QPushButton::clicked, this,
            [this] { openItem(search::OpenButton::AlternativeOpen); });
    layout->addLayout(openRow);

    m_lblWeb = new QLabel("Get more info on the website by : ", this);
    m_lblWeb->setObjectName("lblWebInfo");
    m_lblWeb->installEventFilter(this);
    layout->addWidget(m_lblWeb);
    auto* buttons = new QHBoxLayout;
    // Each tuple gives the button's object name, its caption and the product field it searches;
    // the field is captured by value, so each button keeps its own.
    for (auto [name, caption, field] :
         {std::tuple{"bbtWebTitle", "TITLE", search::ProductField::Title},
          std::tuple{"bbtWebAuthor", "AUTHOR", search::ProductField::Author},
          std::tuple{"bbtWebPublisher", "PUBLISHER", search::ProductField::Publisher}}) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(true);
        connect(b, &QPushButton::clicked, this, [this, f = field] { lookUp(f); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    // Sizes the dialog to its content once every row is in place, including the location box's
    // minimum width.
    adjustSize();
}

void TfrmDetailDigital::showEvent(QShowEvent* event) {
    // The base event is handled before the focus is moved to Open; as Open is auto-default, Enter
    // then presses it.
    QDialog::showEvent(event);
    // The focus starts on "Open".
    m_bbtOpen->setFocus();
}

void TfrmDetailDigital::openItem(search::OpenButton button) {
    // openAction receives the stored detail, the pressed button, the database directory and a
    // check that a path names a file on disk, so its decision can depend on the disk without this
    // dialog reading it.
    const search::OpenAction action = search::openAction(
        m_detail, button, m_ctx.env.databaseDirectory,
        [](const std::string& path) { return QFileInfo(ui::qs(path)).isFile(); });
    using Kind = search::OpenAction::Kind;
    switch (action.kind) {
        case Kind::Nothing:
            break;
        case Kind::Document:
            // A document target goes to the context's opener; when the opener reports failure, the
            // text noProgramMessage builds for that target is shown.
            if (!m_ctx.opener.openDocument(ui::qs(action.target)))
                m_ctx.dialogs.information(this, ui::qs(search::noProgramMessage(action.target)));
            break;
        // Both kinds carry their own text in action.message, which is shown unchanged.
        case Kind::Missing:
        case Kind::Outside:
            m_ctx.dialogs.information(this, ui::qs(action.message));
            break;
        case Kind::BrowserWindow:
            // Opens inside the program at the fixed browserGeometry rectangle.
            m_ctx.opener.openBrowserWindow(ui::qs(action.target), browserGeometry());
            break;
        case Kind::SystemBrowser:
            m_ctx.opener.openUrl(ui::qs(action.target));
            break;
    }
}

void TfrmDetailDigital::lookUp(search::ProductField field) {
    // Title and Author pick their own fields; any other field, Publisher included, falls to the
    // publisher.
    const std::string& text = field == search::ProductField::Title    ? m_detail.title
                              : field == search::ProductField::Author ? m_detail.author
                                                                      : m_detail.publisher;
    const search::ProductLookup lookup = search::productLookup(field, text);
    // A non-empty blankMessage means there is nothing to search for: the message is shown, no
    // address opens and the focus is not moved.
    if (!lookup.blankMessage.empty()) {
        m_ctx.dialogs.information(this, ui::qs(lookup.blankMessage));
        return;
    }
    m_ctx.opener.openUrl(ui::qs(lookup.address));
    // After the browser opens, the focus goes back to Open, so Enter opens the item again.
    m_bbtOpen->setFocus();
}

void TfrmDetailDigital::toggleInfoPanel() { m_pnlInfo->setVisible(!m_pnlInfo->isVisible()); }

bool TfrmDetailDigital::eventFilter(QObject* watched, QEvent* event) {
    // Only a double click on the web label is consumed; every other event, single clicks on it
    // included, goes on to the base filter.
    if (watched == m_lblWeb && event->type() == QEvent::MouseButtonDblClick) {
        toggleInfoPanel();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
