/*
 * Drives the item-code part of an entry window: a code box with date and sequence edits, a
 * read-only code display and a "Last NewRecord:" display, plus a hidden SAVE/CANCELL/delete panel.
 * Entering the date edit proposes a code, Enter moves from date to sequence, and Enter in the
 * sequence edit runs checkCode, which assembles the code, looks it up and, by outcome, loads an
 * existing item, creates a new one or reports why not. The window's own fields are read, written
 * and cleared only through the hooks. SAVE, CANCELL and a completed delete all end in finish,
 * which resets the form.
 */
#include "catalogue/uItemEntry.h"

#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "core/text.h"
#include "store/key_values.h"
#include "store/table.h"
#include "ui/keys.h"

namespace {

// Builds a named edit; a maxLength of 0 keeps Qt's default limit, and read-only edits also take no
// focus, so Tab skips them.
QLineEdit* codeEdit(QWidget* parent, const char* name, int maxLength, bool readOnly) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (maxLength > 0) e->setMaxLength(maxLength);
    if (readOnly) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}


}  // namespace

// m_kind is held by reference, so the kind passed in must outlive this object.
ItemEntry::ItemEntry(ui::AppContext& ctx, const catalogue::ItemCodeKind& kind, QWidget* owner)
    : QObject(owner), m_ctx(ctx), m_kind(kind), m_owner(owner) {
    m_codeBox = new QGroupBox(owner);
    auto* cg = new QGridLayout(m_codeBox);
    m_edtKodeTanggal = codeEdit(m_codeBox, "edtKodeTanggal", 8, false);
    m_edtKodeNomer = codeEdit(m_codeBox, "edtKodeNomer", 12, false);
    m_edtKodeBarang = codeEdit(m_codeBox, "edtKodeBarang", 0, true);
    // The code display is drawn 6 points larger and bold so the assembled code stands out.
    QFont big = m_edtKodeBarang->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    m_edtKodeBarang->setFont(big);
    m_edtLastRec = codeEdit(m_codeBox, "edtLastRec", 0, true);
    cg->addWidget(new QLabel("Call Code:", m_codeBox), 0, 0);
    cg->addWidget(m_edtKodeTanggal, 0, 1);
    cg->addWidget(m_edtKodeNomer, 0, 2);
    cg->addWidget(m_edtKodeBarang, 0, 3);
    cg->addWidget(new QLabel("Last NewRecord:", m_codeBox), 1, 0);
    cg->addWidget(m_edtLastRec, 1, 1, 1, 2);
    // Without these filters neither the proposal on entering the date edit nor the Enter handling
    // in eventFilter would run.
    m_edtKodeTanggal->installEventFilter(this);
    m_edtKodeNomer->installEventFilter(this);

    // SAVE, CANCELL and delete: shown in edit mode only.
    m_pnlEdit = new QFrame(owner);
    m_pnlEdit->setObjectName("pnlEdit");
    auto* eb = new QHBoxLayout(m_pnlEdit);
    // Each button calls its slot through the member pointer, so one lambda serves all three.
    auto editButton = [this](const char* name, const char* caption, void (ItemEntry::*slot)()) {
        auto* b = new QPushButton(caption, m_pnlEdit);
        b->setObjectName(name);
        // Enter on a focused button presses it, as PageDown leads there.
        b->setAutoDefault(true);
        connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
        return b;
    };
    m_bbtSAVE = editButton("bbtSAVE", "SAVE", &ItemEntry::saveClicked);
    m_bbtCANCELL = editButton("bbtCANCELL", "CANCELL", &ItemEntry::cancelClicked);
    m_bbtDelete = editButton("bbtDelete", "Delete this Record", &ItemEntry::deleteClicked);
    eb->addWidget(m_bbtSAVE);
    eb->addWidget(m_bbtCANCELL);
    eb->addStretch();
    eb->addWidget(m_bbtDelete);
    // The panel appears only through setEditMode(true).
    m_pnlEdit->hide();
}

// The light green base colour that setExistingSign puts on the name fields.
QColor ItemEntry::existingColour() { return QColor(192, 220, 192); }

// Lets catalogue steps and hooks ask an OK/Cancel question with the owner as the dialog's parent,
// without seeing Qt.
ItemEntry::ConfirmFn ItemEntry::confirmFn() {
    return [this](const std::string& question) {
        return m_ctx.dialogs.confirm(m_owner, ui::qs(question));
    };
}

// Without a firstField hook the focus stays where it is.
void ItemEntry::focusFirst() {
    if (m_hooks.firstField) m_hooks.firstField()->setFocus();
}

// The filter on the owner is what catches its Show events; the MDI connection is made lazily
// there.
void ItemEntry::trackActivation(std::function<void()> activated) {
    m_activated = std::move(activated);
    m_owner->installEventFilter(this);
}

// The counter named by the kind is read from tbUMUM opened on index iKasus; a missing value
// empties the display, a present one is trimmed.
void ItemEntry::showCounter() {
    ui::guarded(m_ctx, m_owner, [&] {
        store::Table& counters = m_ctx.data.openTable("tbUMUM", "iKasus");
        const auto last = store::readVariable(counters, store::kCountersLayout, m_kind.counterName);
        m_edtLastRec->setText(last ? ui::qs(core::trim(*last)) : QString());
    });
}

// A failed proposal step returns before anything is shown. An empty question counts as Yes;
// otherwise the dialog answer, including a closed dialog, is passed on, and chooseProposal may
// return no parts, which leaves both edits as they were.
void ItemEntry::proposeCode() {
    catalogue::Proposal proposal;
    if (!ui::guarded(m_ctx, m_owner, [&] {
            proposal = catalogue::proposeCode(m_ctx.data.openTable("tbUMUM", "iKasus"), m_kind,
                                              m_ctx.clock.now());
        }))
        return;
    m_edtLastRec->setText(ui::qs(proposal.lastRecordLine));
    catalogue::ProposalAnswer answer = catalogue::ProposalAnswer::Yes;
    if (!proposal.question.empty()) {
        switch (m_ctx.dialogs.yesNo(m_owner, ui::qs(proposal.question))) {
            case ui::Dialogs::Answer::Yes:
                answer = catalogue::ProposalAnswer::Yes;
                break;
            case ui::Dialogs::Answer::No:
                answer = catalogue::ProposalAnswer::No;
                break;
            case ui::Dialogs::Answer::Closed:
                answer = catalogue::ProposalAnswer::Closed;
                break;
        }
    }
    if (auto parts = catalogue::chooseProposal(proposal, answer)) {
        m_edtKodeTanggal->setText(ui::qs(parts->datePart));
        m_edtKodeNomer->setText(ui::qs(parts->sequencePart));
    }
}

// Assembly failing ends the method with the edits untouched. The sequence edit is overwritten with
// the assembled sequence part, and the display and the assembled hook get the code before any
// lookup.
void ItemEntry::checkCode() {
    catalogue::AssembledCode assembled;
    if (!ui::guarded(m_ctx, m_owner, [&] {
            assembled = catalogue::assembleCode(m_kind, ui::ss(m_edtKodeTanggal->text()),
                                                ui::ss(m_edtKodeNomer->text()));
        }))
        return;
    if (m_hooks.afterCode) m_hooks.afterCode()->setFocus();
    m_edtKodeNomer->setText(ui::qs(assembled.sequencePart));
    m_edtKodeBarang->setText(ui::qs(assembled.code));
    if (m_hooks.assembled) m_hooks.assembled(assembled.code);

    store::Table& items = m_ctx.data.table(m_kind.itemTable);
    catalogue::CodeCheckSteps steps;
    steps.confirm = confirmFn();
    steps.refuseNew = m_hooks.refuseNew;
    // Captures items by reference; it is used only while catalogue::checkCode runs below.
    steps.insertNew = [&](const std::string& code) { m_hooks.insertNew(items, code); };
    catalogue::CodeCheck check;
    if (!ui::guarded(m_ctx, m_owner, [&] {
            check = catalogue::checkCode(items, m_ctx.data.openTable("tbUMUM", "iKasus"), m_kind,
                                         assembled.code, steps);
        }))
        return;
    // The counter is shown only when the check returned a value.
    if (check.counterValue) m_edtLastRec->setText(ui::qs(*check.counterValue));

    switch (check.outcome) {
        // The display takes the trimmed code stored on the loaded record rather than the assembled
        // text.
        case catalogue::CodeOutcome::Existing: {
            QString shown;
            if (!ui::guarded(m_ctx, m_owner, [&] {
                    m_hooks.loadExisting(items);
                    shown = ui::qs(core::trim(items.asString(m_kind.codeField)));
                }))
                return;
            m_edtKodeBarang->setText(shown);
            setExistingSign(true);
            if (m_hooks.afterCode) m_hooks.afterCode()->setFocus();
            setEditMode(true);
            break;
        }
        case catalogue::CodeOutcome::Created:
            if (m_hooks.created) m_hooks.created(assembled.code);
            // An item loaded before may still show its sign.
            setExistingSign(false);
            if (m_hooks.afterCode) m_hooks.afterCode()->setFocus();
            setEditMode(true);
            break;
        case catalogue::CodeOutcome::Taken:
            // The code belongs to another item now: an item loaded before must
            // not stay open for SAVE, which would write this form over it.
            setEditMode(false);
            setExistingSign(false);
            // The display and its barcode never show a code that was not created.
            m_edtKodeBarang->clear();
            m_ctx.dialogs.information(m_owner, ui::qs(check.message));
            // Entering the date field again proposes the number after the taken one.
            m_edtKodeTanggal->setFocus(Qt::TabFocusReason);
            break;
        // Edit mode is left as it was; the name fields and code edits are emptied before the
        // cancelledCode hook empties the rest.
        case catalogue::CodeOutcome::Cancelled:
            setExistingSign(false);
            m_ctx.dialogs.information(m_owner, ui::qs(check.message));
            for (QLineEdit* e : m_nameFields) e->clear();
            clearCodeEdits();
            if (m_hooks.cancelledCode) m_hooks.cancelledCode();
            focusFirst();
            break;
        // Edit mode and the sign stay as they were; the refused hook decides where the focus goes.
        case catalogue::CodeOutcome::Refused:
            m_edtKodeBarang->clear();
            m_ctx.dialogs.information(m_owner, ui::qs(check.message));
            if (m_hooks.refused) m_hooks.refused();
            break;
    }
}

// The save hook gets the code in the display, not the date and sequence edits; on Refused nothing
// more happens here because the window has already reported and placed the focus.
void ItemEntry::saveClicked() {
    Saved outcome;
    if (!ui::guarded(m_ctx, m_owner,
                     [&] { outcome = m_hooks.save(ui::ss(m_edtKodeBarang->text()), confirmFn()); }))
        return;
    switch (outcome.state) {
        case Saved::State::Done:
            finish();
            break;
        case Saved::State::NotSaved:
            m_ctx.dialogs.information(m_owner, ui::qs(outcome.message));
            focusFirst();
            break;
        case Saved::State::Refused:
            break;
    }
}

// Writes nothing; it only resets the form.
void ItemEntry::cancelClicked() { finish(); }

// A non-empty message means the item is still there: it is shown and the form stays open.
void ItemEntry::deleteClicked() {
    catalogue::DeleteOutcome outcome;
    if (!ui::guarded(m_ctx, m_owner, [&] {
            outcome = m_hooks.remove(ui::ss(m_edtKodeBarang->text()), confirmFn());
        }))
        return;
    if (!outcome.message.empty()) {
        m_ctx.dialogs.information(m_owner, ui::qs(outcome.message));
        focusFirst();
        return;
    }
    // Answered OK: the item is gone (or was already), so is its code.
    finish();
}

// The level rules are applied again on every clear, setting the organizer buttons and the delete
// button from the current user's level.
void ItemEntry::clearForm() {
    setEditMode(false);
    const catalogue::LevelVisibility v = catalogue::visibilityForLevel(m_ctx.env.user.level);
    for (QWidget* b : m_organizers) b->setVisible(v.organizers);
    m_bbtDelete->setVisible(v.deleteButton);
    if (m_hooks.clearForm) m_hooks.clearForm();
}

// The clearForm hook runs before the sign and code edits are reset and the focus goes to the first
// field.
void ItemEntry::finish() {
    clearForm();
    setExistingSign(false);
    clearCodeEdits();
    focusFirst();
}

// The flag and the panel's visibility are always set together.
void ItemEntry::setEditMode(bool on) {
    m_editMode = on;
    m_pnlEdit->setVisible(on);
}

// Without the sign, each name field takes the owner's current base colour rather than a fixed one.
void ItemEntry::setExistingSign(bool on) {
    m_existingSign = on;
    for (QLineEdit* e : m_nameFields) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base,
                   on ? existingColour() : m_owner->palette().color(QPalette::Base));
        e->setPalette(p);
    }
}

void ItemEntry::clearCodeEdits() {
    m_edtKodeTanggal->clear();
    m_edtKodeNomer->clear();
    m_edtKodeBarang->clear();
}

// Every branch returns false except Enter in the two code edits, so other handlers still see the
// events.
bool ItemEntry::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_owner) {
        // Show runs the callback each time; on the first Show inside a QMdiSubWindow it also
        // connects once to the area. m_activeSeen starts at this window so its first activation
        // does not fire again. Trace: A shown, seen = A; B activated, seen = B; A activated, A
        // differs from B, callback runs, seen = A. A null window, the application losing focus,
        // leaves m_activeSeen unchanged, so coming back from another application is no
        // reactivation.
        if (event->type() == QEvent::Show && m_activated) {
            if (!m_listensToArea) {
                if (auto* sub = qobject_cast<QMdiSubWindow*>(m_owner->parentWidget())) {
                    if (QMdiArea* area = sub->mdiArea()) {
                        m_listensToArea = true;
                        m_activeSeen = sub;
                        connect(area, &QMdiArea::subWindowActivated, this,
                                [this, sub](QMdiSubWindow* now) {
                                    // Another document was active in between:
                                    // this one is activated again.
                                    if (now == sub && m_activeSeen != sub) m_activated();
                                    if (now) m_activeSeen = now;
                                });
                    }
                }
            }
            m_activated();
        }
        return false;
    }
    if (watched == m_edtKodeTanggal && event->type() == QEvent::FocusOut) {
        // The window lost the activation (a message box or menu opened) while
        // the date field had the focus.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Set on every focus loss, so only a loss through deactivation or a popup is remembered.
        m_dateHeldAcrossDeactivation =
            reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        return false;
    }
    if (watched == m_edtKodeTanggal && event->type() == QEvent::FocusIn) {
        // A message box closing gives the focus back to the field that had
        // it: that is no entering. But the focus may also have been moved
        // here while a message box had the window inactive (Enter on a new
        // publisher, confirmed): the window's activation then brings it in
        // for the first time, and that is entering.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const bool returning =
            (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) &&
            m_dateHeldAcrossDeactivation;
        // Cleared on every focus-in, so a remembered deactivation excuses at most one return; any
        // other entry, by Tab or click, proposes a code.
        m_dateHeldAcrossDeactivation = false;
        if (!returning) proposeCode();
        return false;
    }
    // Keys accepted by ui::isEnter are consumed in the two code edits, so the edits themselves
    // never receive them.
    if (event->type() == QEvent::KeyPress && ui::isEnter(static_cast<QKeyEvent*>(event))) {
        if (watched == m_edtKodeTanggal) {
            m_edtKodeNomer->setFocus();
            return true;
        }
        if (watched == m_edtKodeNomer) {
            checkCode();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
