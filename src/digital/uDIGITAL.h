#pragma once
// TfrmDIGITAL: the digital entry window, where librarians create, edit and
// delete the records of e-books, audio and video files on the library's
// network share and of web addresses.

#include <QWidget>
#include <memory>

#include "digital/digital_entry.h"
#include "ui/context.h"

class ItemEntry;
class NameFields;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;

namespace ui {
class TypeAheadField;
}

class TfrmDIGITAL : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDIGITAL(ui::AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmDIGITAL() override;

    bool editMode() const;
    bool showsExistingSign() const;

    ui::TypeAheadField* titleLookup() const { return m_titleLookup; }

    // The commands, as keys and buttons run them.
    void selectFileClicked();
    void saveClicked();
    void cancelClicked();
    void deleteClicked();
    void clearForm();
    // Kind "2" and the focus on "Lan/Internet"; run on showing and whenever
    // the window becomes the active document again.
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void buildLookups();
    void wireEntry();
    void open();
    void showSourcePanel();
    digital::DigitalForm formValues() const;
    void showForm(const digital::DigitalForm& form);
    void clearOwnFields();
    void focusProblemField(const digital::DigitalProblem& problem);
    QWidget* nextAfter(QWidget* field) const;

    ui::AppContext& m_ctx;
    ItemEntry* m_entry = nullptr;
    QString m_kind = digital::kDigitalKind;

    // Where the item lives
    QComboBox* m_cbLI;
    QFrame* m_pnlFile;
    QPushButton* m_bbtSelectFile;
    QLineEdit* m_edtFILENAME;
    QFrame* m_pnlWeb;
    QLineEdit* m_edtFILENAMEweb;

    // Title, author, publisher and their lookups
    QLineEdit* m_edtTITLE;
    QLineEdit* m_edtAuthor;
    QLineEdit* m_edtPUBLISHER;
    std::unique_ptr<NameFields> m_names;
    ui::TypeAheadField* m_titleLookup = nullptr;

    // Details
    QLineEdit* m_edtSIMPANFILE;
    QLineEdit* m_edtKEYWORD;
    QLineEdit* m_edtEA;
    QLineEdit* m_edtKelas;
    QLineEdit* m_edtUsia;
};
