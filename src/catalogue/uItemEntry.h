#pragma once
// ItemEntry: the part of an entry window that the book and digital windows
// share: the item-code edits with their proposal and check, the two-stage
// creation, edit mode with the SAVE/CANCELL/"Delete this Record" panel, the
// light green sign of an existing item and the level rules. The window keeps
// its own fields and tells this object, through hooks, how to read, write and
// clear them.

#include <QColor>
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/item_codes.h"
#include "catalogue/item_entry.h"
#include "ui/context.h"

class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace store {
class Table;
}

class ItemEntry : public QObject {
    Q_OBJECT
public:
    // OK and Cancel; true for OK.
    using ConfirmFn = std::function<bool(const std::string&)>;

    // What SAVE did, as the window reports it.
    struct Saved {
        enum class State {
            Done,      // written: the form is cleared
            NotSaved,  // cancelled or the item vanished: `message` is shown
            Refused,   // the window showed why and placed the focus itself
        };
        State state = State::NotSaved;
        std::string message;
    };

    struct Hooks {
        // The code was assembled (before its lookup).
        std::function<void(const std::string& code)> assembled;
        // Before the question for a new code: a message refusing it, or empty.
        std::function<std::string()> refuseNew;
        // After a refusal was shown: where the focus goes.
        std::function<void()> refused;
        // Inserts and posts the new item from the form.
        std::function<void(store::Table& items, const std::string& code)> insertNew;
        // After the insert and the counter: the window's follow-up (files, labels).
        std::function<void(const std::string& code)> created;
        // Shows the fields of the item `items` is positioned on.
        std::function<void(const store::Table& items)> loadExisting;
        // Empties the window's own fields on a cancelled code (title, author,
        // publisher and the code edits are emptied here).
        std::function<void()> cancelledCode;
        // Empties the window's own fields (clearing the form).
        std::function<void()> clearForm;
        // The first field of the window, and the field after the code.
        std::function<QWidget*()> firstField;
        std::function<QWidget*()> afterCode;
        // SAVE and "Delete this Record" on the code in the display.
        std::function<Saved(const std::string& code, const ConfirmFn& confirm)> save;
        std::function<catalogue::DeleteOutcome(const std::string& code, const ConfirmFn& confirm)>
            remove;
    };
    ItemEntry(ui::AppContext& ctx, const catalogue::ItemCodeKind& kind, QWidget* owner);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    // Title, author and publisher: emptied on a cancelled code and coloured
    // for an existing item.
    void setNameFields(std::vector<QLineEdit*> fields) { m_nameFields = std::move(fields); }
    // Shown by the level rules like the organizer buttons.
    void setOrganizerButtons(std::vector<QWidget*> buttons) { m_organizers = std::move(buttons); }

    // The code box ("Call Code:" and "Last NewRecord:") and the bottom panel.
    QGroupBox* codeBox() const { return m_codeBox; }
    QFrame* editPanel() const { return m_pnlEdit; }
    QLineEdit* dateEdit() const { return m_edtKodeTanggal; }
    QLineEdit* sequenceEdit() const { return m_edtKodeNomer; }
    QLineEdit* codeDisplay() const { return m_edtKodeBarang; }
    QLineEdit* lastRecord() const { return m_edtLastRec; }
    QPushButton* saveButton() const { return m_bbtSAVE; }

    bool editMode() const { return m_editMode; }
    bool showsExistingSign() const { return m_existingSign; }
    static QColor existingColour();

    // Runs `activated` when the window shows and whenever it becomes the
    // active document of the main window again.
    void trackActivation(std::function<void()> activated);

    // Reads the counter into "Last NewRecord:" (on opening).
    void showCounter();
    void proposeCode();
    void checkCode();
    void saveClicked();
    void cancelClicked();
    void deleteClicked();
    // Edit mode off, the level rules, the window's fields emptied.
    void clearForm();
    // After SAVE, CANCELL and delete: the form, the sign and the code edits
    // cleared, the focus on the first field.
    void finish();
    void setEditMode(bool on);
    void setExistingSign(bool on);
    void clearCodeEdits();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ConfirmFn confirmFn();
    void focusFirst();

    ui::AppContext& m_ctx;
    const catalogue::ItemCodeKind& m_kind;
    QWidget* m_owner;
    Hooks m_hooks;
    std::vector<QLineEdit*> m_nameFields;
    std::vector<QWidget*> m_organizers;
    bool m_editMode = false;
    bool m_existingSign = false;
    std::function<void()> m_activated;
    bool m_listensToArea = false;
    QObject* m_activeSeen = nullptr;
    // The date field had the focus when the window was last deactivated.
    bool m_dateHeldAcrossDeactivation = false;

    QGroupBox* m_codeBox;
    QLineEdit* m_edtKodeTanggal;
    QLineEdit* m_edtKodeNomer;
    QLineEdit* m_edtKodeBarang;
    QLineEdit* m_edtLastRec;
    QFrame* m_pnlEdit;
    QPushButton* m_bbtSAVE;
    QPushButton* m_bbtCANCELL;
    QPushButton* m_bbtDelete;
};
