/*
 * The digital entry window: a Qt form that collects a DigitalForm and hands the code, insert, save
 * and delete steps to an ItemEntry through hooks. When the item code is assembled, wireEntry
 * captures the form into shared state. refuseNew checks that snapshot, insertNew writes it, and
 * created uses it afterwards to move the LAN file; none of them re-read the widgets. SAVE instead
 * reads the live widgets through formValues. An event filter on the fields handles Enter and
 * PageDown navigation, the age field's key check and default, and Escape in the title list.
 */
#include "digital/uDIGITAL.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "catalogue/uItemEntry.h"
#include "catalogue/uNameFields.h"
#include "core/help_files.h"
#include "core/text.h"
#include "digital/file_store.h"
#include "store/table.h"
#include "ui/desk_controls.h"
#include "ui/keys.h"
#include "ui/type_ahead.h"

namespace {

// Used as the tooltip of both the Class and the age field.
constexpr const char* kClassHint = "Contoh: K7=Bacaan wajib Kelas7 atau U14=baik untuk anak Usia14";

}  // namespace

// build must run first: setFocusProxy needs m_cbLI, and open clears the form through the ItemEntry
// that build creates.
TfrmDIGITAL::TfrmDIGITAL(ui::AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("frmDIGITAL");
    setWindowTitle("DIGITAL");
    setProperty("helpTopic", core::kHelpEntry);
    build();
    // Focusing the window (as the main window does on opening it) focuses "Lan/Internet".
    setFocusProxy(m_cbLI);
    open();
}

TfrmDIGITAL::~TfrmDIGITAL() = default;

void TfrmDIGITAL::build() {
    auto* layout = new QVBoxLayout(this);

    // Where the item lives: a file on the network or a web address.
    auto* source = new QGroupBox(this);
    auto* sg = new QGridLayout(source);
    m_cbLI = new QComboBox(source);
    m_cbLI->setObjectName("cbLI");
    // Editable with NoInsert: up to 6 characters can be typed, the same as kLiWidth, and typed
    // values are not added to the list. Any text other than LAN counts as WEB.
    m_cbLI->setEditable(true);
    m_cbLI->setInsertPolicy(QComboBox::NoInsert);
    m_cbLI->addItems({digital::kLan, digital::kWeb});
    m_cbLI->lineEdit()->setMaxLength(6);
    ui::upperCaseAsTyped(m_cbLI->lineEdit());
    m_cbLI->setMaximumWidth(120);
    sg->addWidget(new QLabel("Lan/Internet", source), 0, 0);
    sg->addWidget(m_cbLI, 0, 1);
    sg->setColumnStretch(2, 1);

    m_pnlFile = new QFrame(source);
    m_pnlFile->setObjectName("pnlFile");
    auto* fileRow = new QHBoxLayout(m_pnlFile);
    fileRow->setContentsMargins(0, 0, 0, 0);
    m_bbtSelectFile = new QPushButton("Select File", m_pnlFile);
    m_bbtSelectFile->setObjectName("bbtSelectFile");
    m_bbtSelectFile->setAutoDefault(true);
    m_edtFILENAME = ui::namedLineEdit(m_pnlFile, "edtFILENAME");
    // Read-only: the name is set only through Select File, which keeps it a name without a folder.
    m_edtFILENAME->setReadOnly(true);
    fileRow->addWidget(m_bbtSelectFile);
    fileRow->addWidget(m_edtFILENAME, 1);
    sg->addWidget(m_pnlFile, 1, 0, 1, 3);

    m_pnlWeb = new QFrame(source);
    m_pnlWeb->setObjectName("pnlWeb");
    auto* webRow = new QHBoxLayout(m_pnlWeb);
    webRow->setContentsMargins(0, 0, 0, 0);
    m_edtFILENAMEweb = ui::namedLineEdit(m_pnlWeb, "edtFILENAMEweb");
    webRow->addWidget(new QLabel("web url", m_pnlWeb));
    webRow->addWidget(m_edtFILENAMEweb, 1);
    sg->addWidget(m_pnlWeb, 2, 0, 1, 3);
    layout->addWidget(source);

    // Title, author, publisher.
    auto* names = new QGroupBox(this);
    // NameFields holds the title, author and publisher edits and their organizer buttons; the
    // pointers taken below come from it.
    m_names = std::make_unique<NameFields>(
        m_ctx, names, new QGridLayout(names),
        NameFields::Captions{{"eTitle", "eAuthor", "ePublisher"},
                             {"eTitle Organizer", "eAuthor Organizer", "ePubl. Organizer"}});
    m_edtTITLE = m_names->edit(NameFields::kTitle);
    m_edtAuthor = m_names->edit(NameFields::kAuthor);
    m_edtPUBLISHER = m_names->edit(NameFields::kPublisher);
    for (int i = 0; i < 3; ++i)
        connect(m_names->organizerButton(i), &QPushButton::clicked, this,
                [this, i] { m_names->openOrganizer(i, m_kind, this); });
    layout->addWidget(names);

    // Item code.
    m_entry = new ItemEntry(m_ctx, catalogue::kDigitalCodes, this);
    layout->addWidget(m_entry->codeBox());

    // Details.
    auto* details = new QGroupBox(this);
    auto* dg = new QGridLayout(details);
    // The lengths given match kReferenceWidth, kKeywordWidth, kMediumWidth and kClassWidth in the
    // entry checks.
    m_edtSIMPANFILE = ui::namedLineEdit(details, "edtSIMPANFILE", 200);
    m_edtKEYWORD = ui::namedLineEdit(details, "edtKEYWORD", 200);
    m_edtEA = ui::namedLineEdit(details, "edtEA", 1);
    m_edtKelas = ui::namedLineEdit(details, "edtKelas", 10);
    m_edtKelas->setToolTip(kClassHint);
    ui::upperCaseAsTyped(m_edtKelas);
    m_edtUsia = ui::namedLineEdit(details, "edtUsia", 9);
    m_edtUsia->setToolTip(kClassHint);
    for (QLineEdit* e : {m_edtEA, m_edtKelas, m_edtUsia}) e->setMaximumWidth(120);
    dg->setColumnStretch(1, 1);
    int r = 0;
    for (auto [caption, edit] :
         {std::pair{"File Location", m_edtSIMPANFILE}, std::pair{"Key Word", m_edtKEYWORD},
          std::pair{"eBook/Auvi", m_edtEA}, std::pair{"Class", m_edtKelas},
          std::pair{"Best for ages", m_edtUsia}}) {
        dg->addWidget(new QLabel(caption, details), r, 0);
        dg->addWidget(edit, r++, 1);
    }
    layout->addWidget(details);
    layout->addStretch();
    layout->addWidget(m_entry->editPanel());

    connect(m_cbLI, &QComboBox::currentTextChanged, this, [this] { showSourcePanel(); });
    connect(m_bbtSelectFile, &QPushButton::clicked, this, [this] { selectFileClicked(); });

    // After the lookups: this window's filters then see the keys first.
    buildLookups();
    // The title's type-ahead grid is filtered too, for the Escape handling in eventFilter.
    for (QWidget* w : std::initializer_list<QWidget*>{m_cbLI, m_cbLI->lineEdit(), m_edtFILENAMEweb,
                                                      m_edtSIMPANFILE, m_edtKEYWORD, m_edtEA,
                                                      m_edtKelas, m_edtUsia, m_titleLookup->grid()})
        w->installEventFilter(this);
    wireEntry();
    // The entry calls activated when the window is activated, which resets m_kind and the focus.
    m_entry->trackActivation([this] { activated(); });

    // Both Select File and web url are in the tab chain; only the control on the visible panel can
    // take the focus.
    setTabOrder(m_cbLI, m_bbtSelectFile);
    setTabOrder(m_bbtSelectFile, m_edtFILENAMEweb);
    setTabOrder(m_edtFILENAMEweb, m_edtTITLE);
    setTabOrder(m_edtTITLE, m_edtAuthor);
    setTabOrder(m_edtAuthor, m_edtPUBLISHER);
    setTabOrder(m_edtPUBLISHER, m_entry->dateEdit());
    setTabOrder(m_entry->dateEdit(), m_entry->sequenceEdit());
    setTabOrder(m_entry->sequenceEdit(), m_edtSIMPANFILE);
    setTabOrder(m_edtSIMPANFILE, m_edtKEYWORD);
    setTabOrder(m_edtKEYWORD, m_edtEA);
    setTabOrder(m_edtEA, m_edtKelas);
    setTabOrder(m_edtKelas, m_edtUsia);
}

void TfrmDIGITAL::buildLookups() {
    // The digital lists, with the book lists' behaviour; a title captured
    // into the list is marked as a digital item's.
    m_names->buildLookups(this,
                          {{"tqeTitle", "tqeAuthor", "tqePublisher"},
                           {"eTITLE", "eAUTHOR", "ePUBLISHER"},
                           {"tbeTITLE", "tbeAuthor", "tbePublisher"},
                           {{"JENIS", digital::kDigitalKind}}},
                          m_entry->dateEdit());
    // Kept so eventFilter can compare the watched object with this grid.
    m_titleLookup = m_names->lookup(NameFields::kTitle);
}

void TfrmDIGITAL::wireEntry() {
    m_entry->setNameFields({m_edtTITLE, m_edtAuthor, m_edtPUBLISHER});
    m_entry->setOrganizerButtons({m_names->organizerButton(0), m_names->organizerButton(1),
                                 m_names->organizerButton(2)});

    // The form as it was when the code was assembled.
    auto form = std::make_shared<digital::DigitalForm>();
    auto problem = std::make_shared<std::optional<digital::DigitalProblem>>();
    auto code = std::make_shared<std::string>();
    ItemEntry::Hooks hooks;
    hooks.firstField = [this] { return m_cbLI; };
    hooks.afterCode = [this] { return m_edtSIMPANFILE; };
    hooks.assembled = [this, form, code](const std::string& assembled) {
        *form = formValues();
        *code = assembled;
        // File Location shows the reference the new item will get, for example "digital\" + code +
        // "_report.pdf" for a LAN file.
        m_edtSIMPANFILE->setText(ui::qs(digital::storedReference(*form, assembled)));
    };
    hooks.refuseNew = [form, problem, code]() -> std::string {
        *problem = digital::checkNewItem(*form, *code);
        // An empty string accepts the new item.
        return *problem ? (*problem)->message : std::string();
    };
    hooks.refused = [this, problem] {
        if (*problem) focusProblemField(**problem);
    };
    hooks.insertNew = [this, form](store::Table& items, const std::string& newCode) {
        // Writes the snapshot taken in assembled, not the widgets as they are now.
        digital::insertDigital(items, *form, newCode, m_ctx.env.user.name, m_ctx.clock.now());
    };
    hooks.created = [this, form](const std::string& newCode) {
        // Web items have no file to move.
        if (!digital::isLan(form->li)) return;
        const digital::FileMove move =
            digital::storeLanFile(m_ctx.env.databaseDirectory, newCode, form->fileName);
        // A failed copy, which leaves the source in place, is shown as an error. SourceMissing and
        // SourceKept carry a message and are shown as information; Moved has none, so nothing is
        // shown.
        if (move.result == digital::FileMove::Result::CopyFailed)
            m_ctx.dialogs.error(this, ui::qs(move.message));
        else if (!move.message.empty())
            m_ctx.dialogs.information(this, ui::qs(move.message));
    };
    hooks.loadExisting = [this](const store::Table& items) {
        showForm(digital::readDigitalForm(items));
    };
    // Cancelling the code clears only the source and reference fields; the other typed values
    // stay.
    hooks.cancelledCode = [this] {
        m_edtFILENAME->clear();
        m_edtFILENAMEweb->clear();
        m_edtSIMPANFILE->clear();
    };
    hooks.clearForm = [this] { clearOwnFields(); };
    hooks.save = [this](const std::string& itemCode, const ItemEntry::ConfirmFn& confirm) {
        ItemEntry::Saved saved;
        const digital::DigitalSaveOutcome outcome =
            digital::saveDigital(m_ctx.data.table("tbDIGITAL"), itemCode, formValues(),
                                 m_ctx.env.user.name, m_ctx.clock.now(), confirm);
        // A refused form is reported and its field focused here, so the entry receives Refused
        // with no message. When the form is not saved for another reason, the state keeps its
        // default value and carries saveItem's message.
        if (outcome.problem) {
            m_ctx.dialogs.information(this, ui::qs(outcome.problem->message));
            focusProblemField(*outcome.problem);
            saved.state = ItemEntry::Saved::State::Refused;
        } else if (outcome.saved) {
            saved.state = ItemEntry::Saved::State::Done;
        } else {
            saved.message = outcome.message;
        }
        return saved;
    };
    hooks.remove = [this](const std::string& itemCode, const ItemEntry::ConfirmFn& confirm) {
        // The delete dialogs use the title as it stands in the live title field.
        return digital::deleteDigital(m_ctx.data.table("tbDIGITAL"), itemCode,
                                      ui::ss(m_edtTITLE->text()), confirm);
    };
    m_entry->setHooks(std::move(hooks));
}

void TfrmDIGITAL::open() {
    m_entry->showCounter();
    ui::guarded(m_ctx, this, [&] {
        m_ctx.data.ensureLibraryConnected();
        // Each table opens on the index paired with it, for example tbDIGITAL on KDDIGITAL.
        for (auto [object, index] :
             {std::pair{"tbDIGITAL", "KDDIGITAL"}, std::pair{"tbeTITLE", "iTITLE"},
              std::pair{"tbeAuthor", "iAUTHOR"}, std::pair{"tbePublisher", "iPUBLISHER"}})
            m_ctx.data.openTable(object, index);
    });
    clearForm();
}

void TfrmDIGITAL::activated() {
    // m_kind selects the digital lists when an organizer is opened.
    m_kind = digital::kDigitalKind;
    m_cbLI->setFocus();
}

bool TfrmDIGITAL::editMode() const { return m_entry->editMode(); }
bool TfrmDIGITAL::showsExistingSign() const { return m_entry->showsExistingSign(); }
void TfrmDIGITAL::saveClicked() { m_entry->saveClicked(); }
void TfrmDIGITAL::cancelClicked() { m_entry->cancelClicked(); }
void TfrmDIGITAL::deleteClicked() { m_entry->deleteClicked(); }
void TfrmDIGITAL::clearForm() { m_entry->clearForm(); }

// ---- Form values

digital::DigitalForm TfrmDIGITAL::formValues() const {
    // Reads every widget raw; trimming is left to the digital functions.
    digital::DigitalForm f;
    f.li = ui::ss(m_cbLI->currentText());
    f.title = ui::ss(m_edtTITLE->text());
    f.author = ui::ss(m_edtAuthor->text());
    f.publisher = ui::ss(m_edtPUBLISHER->text());
    f.fileName = ui::ss(m_edtFILENAME->text());
    f.address = ui::ss(m_edtFILENAMEweb->text());
    f.fileLocation = ui::ss(m_edtSIMPANFILE->text());
    f.keywords = ui::ss(m_edtKEYWORD->text());
    f.medium = ui::ss(m_edtEA->text());
    f.classGroup = ui::ss(m_edtKelas->text());
    f.age = ui::ss(m_edtUsia->text());
    return f;
}

void TfrmDIGITAL::showForm(const digital::DigitalForm& f) {
    m_edtTITLE->setText(ui::qs(f.title));
    m_edtAuthor->setText(ui::qs(f.author));
    m_edtPUBLISHER->setText(ui::qs(f.publisher));
    m_edtKEYWORD->setText(ui::qs(f.keywords));
    // Changing the Lan/Internet text emits currentTextChanged, so showSourcePanel switches to the
    // loaded item's panel.
    m_cbLI->setCurrentText(ui::qs(f.li));
    m_edtSIMPANFILE->setText(ui::qs(f.fileLocation));
    // Shows the start of a long reference, where "digital\" and the code appear.
    m_edtSIMPANFILE->setCursorPosition(0);
    m_edtKelas->setText(ui::qs(f.classGroup));
    m_edtUsia->setText(ui::qs(f.age));
    m_edtEA->setText(ui::qs(f.medium));
}

void TfrmDIGITAL::clearOwnFields() {
    m_names->hideLists();
    for (QLineEdit* e : {m_edtTITLE, m_edtAuthor, m_edtPUBLISHER, m_edtKEYWORD, m_edtFILENAME,
                         m_edtFILENAMEweb, m_edtSIMPANFILE, m_edtKelas, m_edtEA})
        e->clear();
    // showSourcePanel is called explicitly below, because setting LAN when the box already shows
    // LAN emits no change.
    m_cbLI->setCurrentText(digital::kLan);
    m_edtUsia->setText(catalogue::kDefaultAge);
    showSourcePanel();
}

void TfrmDIGITAL::showSourcePanel() {
    const bool lan = digital::isLan(ui::ss(m_cbLI->currentText()));
    m_pnlFile->setVisible(lan);
    m_pnlWeb->setVisible(!lan);
}

// FileName problems focus Select File, because the name field is read-only.
void TfrmDIGITAL::focusProblemField(const digital::DigitalProblem& problem) {
    using F = digital::DigitalProblem::Field;
    switch (problem.field) {
        case F::Li:
            m_cbLI->setFocus();
            break;
        case F::Title:
            m_edtTITLE->setFocus();
            break;
        case F::Author:
            m_edtAuthor->setFocus();
            break;
        case F::Publisher:
            m_edtPUBLISHER->setFocus();
            break;
        case F::FileName:
            m_bbtSelectFile->setFocus();
            break;
        case F::Address:
            m_edtFILENAMEweb->setFocus();
            break;
        case F::FileLocation:
            m_edtSIMPANFILE->setFocus();
            break;
        case F::Keywords:
            m_edtKEYWORD->setFocus();
            break;
        case F::Medium:
            m_edtEA->setFocus();
            break;
        case F::Class:
            m_edtKelas->setFocus();
            break;
        case F::Age:
            m_edtUsia->setFocus();
            break;
    }
}

// ---- Commands

void TfrmDIGITAL::selectFileClicked() {
    // Select File works only while LAN is chosen; with any other text it only shows a message.
    if (!digital::isLan(ui::ss(m_cbLI->currentText()))) {
        m_ctx.dialogs.information(this, digital::kOnlyForLanFiles);
        return;
    }
    const QString chosen = m_ctx.dialogs.openFile(
        this, "Select File", ui::qs(digital::digitalDirectory(m_ctx.env.databaseDirectory)),
        "All files (*)");
    // Only the file's name is kept, without its folder; storeLanFile later looks for that name in
    // the digital directory.
    if (chosen.isEmpty())
        m_ctx.dialogs.information(this, digital::kOpenFileCancelled);
    else
        m_edtFILENAME->setText(QFileInfo(chosen).fileName());
    m_edtTITLE->setFocus();
}

// ---- Keys

QWidget* TfrmDIGITAL::nextAfter(QWidget* field) const {
    // Sets the Enter order of the detail fields. From the age field it goes to SAVE in edit mode
    // and otherwise back to Lan/Internet; nullptr leaves Enter to the default handling.
    if (field == m_edtKEYWORD) return m_edtEA;
    if (field == m_edtEA) return m_edtKelas;
    if (field == m_edtKelas) return m_edtUsia;
    if (field == m_edtUsia)
        return m_entry->editMode() ? static_cast<QWidget*>(m_entry->saveButton()) : m_cbLI;
    return nullptr;
}

bool TfrmDIGITAL::eventFilter(QObject* watched, QEvent* event) {
    // When the focus leaves an empty age field, the default age is filled in; returning false lets
    // the focus change go ahead.
    if (watched == m_edtUsia && event->type() == QEvent::FocusOut) {
        if (m_edtUsia->text().trimmed().isEmpty()) m_edtUsia->setText(catalogue::kDefaultAge);
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);

    // Every event other than a key press returned above, so the static_cast to QKeyEvent is sound.
    if (watched == m_titleLookup->grid() && key->key() == Qt::Key_Escape) {
        // Escape in the title's drop-down empties the title and starts over.
        m_titleLookup->escapeInGrid();
        m_cbLI->setFocus();
        return true;
    }
    // All other keys in the title grid are left to the grid.
    if (watched == m_titleLookup->grid()) return false;
    // The list itself has the focus and gets the keys first: left to it,
    // Enter stays in the box and PageDown steps LAN to WEB.
    if (watched == m_cbLI || watched == m_cbLI->lineEdit()) {
        if (ui::isEnter(key)) {
            if (digital::isLan(ui::ss(m_cbLI->currentText())))
                m_bbtSelectFile->setFocus();
            else
                m_edtFILENAMEweb->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_PageDown) {
            m_edtTITLE->setFocus();
            return true;
        }
        return false;
    }
    if (watched == m_edtFILENAMEweb) {
        if (ui::isEnter(key)) {
            m_edtTITLE->setFocus();
            return true;
        }
        return false;
    }
    // "File Location" has no keys of its own.
    if (watched == m_edtSIMPANFILE) return false;
    // Tests the first character of the typed text; Backspace and keys without text pass. A refused
    // key is swallowed after a message.
    if (watched == m_edtUsia && !key->text().isEmpty() && key->key() != Qt::Key_Backspace) {
        if (!catalogue::ageCharacterAccepted(key->text().at(0).unicode())) {
            m_ctx.dialogs.information(this, catalogue::kInvalidKey);
            if (m_edtUsia->text().isEmpty()) m_edtUsia->setText(catalogue::kDefaultAge);
            return true;
        }
    }
    // PageDown in any other filtered field jumps to SAVE in edit mode and is swallowed either way.
    if (key->key() == Qt::Key_PageDown) {
        if (m_entry->editMode()) m_entry->saveButton()->setFocus();
        return true;
    }
    // Enter moves to the field nextAfter gives; where there is none, the key is handled normally.
    if (ui::isEnter(key)) {
        if (QWidget* next = nextAfter(static_cast<QWidget*>(watched))) {
            next->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
