#pragma once
// TfrmBUKU: the book entry window, where librarians create, show, edit and
// delete the catalogue record of each physical copy.

#include <QFutureWatcher>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "catalogue/book_entry.h"
#include "catalogue/isbn_fetch.h"
#include "ui/context.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;
class ItemEntry;
class NameFields;

namespace ui {
class QueryModel;
class TableModel;
class TypeAheadField;
}  // namespace ui

// The windows of other subsystems the book window opens, given by the table
// of windows. A window that is not given is not opened.
struct BookWindows {
    // "Search DDC": the classification browser searched for the title.
    std::function<void(QWidget* owner, const QString& title)> ddcLookup;
};

class TfrmBUKU : public QWidget {
    Q_OBJECT
public:
    explicit TfrmBUKU(ui::AppContext& ctx, BookWindows windows = {}, QWidget* parent = nullptr);
    ~TfrmBUKU() override;

    // Edit mode: a copy was loaded or created; the SAVE panel shows.
    bool editMode() const;
    // The light green sign on title, author and publisher: an existing copy
    // is being edited.
    bool showsExistingSign() const;
    static QColor existingCopyColour();

    ui::TypeAheadField* titleLookup() const { return m_titleLookup; }
    ui::TypeAheadField* authorLookup() const { return m_authorLookup; }
    ui::TypeAheadField* publisherLookup() const { return m_publisherLookup; }
    ui::TypeAheadField* languageLookup() const { return m_languageLookup; }

    // The commands, as keys and buttons run them.
    void proposeCode();
    void checkCode();
    void saveClicked();
    void cancelClicked();
    void deleteClicked();
    void searchDdcClicked();
    void togglePurchasePanel();
    // "Fetch": fills title, author, publisher, DDC, language and keywords
    // from another copy of the ISBN in the catalogue, else from the
    // catalogue servers of the settings (asked off the window's thread).
    // Fields typed by hand stay as typed; nothing is written.
    void fetchClicked();
    // A fetch from the servers is under way.
    bool fetching() const;
    void clearForm();
    // Kind "1", focus on the title, the language list on "ENGLISH"; run on
    // showing and whenever the window becomes the active document again.
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void open();
    void buildLookups();
    void wireEntry();
    catalogue::BookForm formValues() const;
    void showForm(const catalogue::BookForm& form, const catalogue::BookCirculation& circulation);
    void clearOwnFields();
    void refreshQueueCount();
    void showBarcode();
    void focusSaveIfEditing();
    void focusProblemField(const catalogue::FormProblem& problem);
    void placeBelow(QWidget* popup, QWidget* field);

    // Fetching by ISBN.
    void serversAnswered();
    void applyRecord(const catalogue::FoundRecord& record);
    int pickRecord(const std::vector<catalogue::FoundRecord>& records);
    QLineEdit* fetchTarget(catalogue::FormField field) const;
    void forgetFetchedSources();

    // UDC and DDC drop-downs.
    void udcKeyReleased();
    void showUdcList(bool takeFocus);
    void hideUdcList();
    void pickUdc();
    void showDdcList();
    void hideDdcList();
    void pickDdc();

    // Organizers.
    void openTableEditor(int which);

    // Enter in a detail field: where focus goes next.
    QWidget* nextAfter(QWidget* field) const;

    ui::AppContext& m_ctx;
    BookWindows m_windows;
    // Item code, two-stage creation, edit mode, SAVE/CANCELL/delete
    ItemEntry* m_entry = nullptr;
    QString m_kind = catalogue::kBookKind;

    // Title, author, publisher and their lookups
    QLineEdit* m_edtTITLE;
    QLineEdit* m_edtAuthor;
    QLineEdit* m_edtPUBLISHER;
    std::unique_ptr<NameFields> m_names;
    ui::TypeAheadField* m_titleLookup = nullptr;
    ui::TypeAheadField* m_authorLookup = nullptr;
    ui::TypeAheadField* m_publisherLookup = nullptr;
    ui::TypeAheadField* m_languageLookup = nullptr;

    // Item code (owned by m_entry)
    QLineEdit* m_edtKodeTanggal;
    QLineEdit* m_edtKodeNomer;
    QLineEdit* m_edtKodeBarang;

    // Classes and call number
    QLineEdit* m_edtUDC;
    QLineEdit* m_edtDDC;
    QLineEdit* m_edtCNKLS;
    QLineEdit* m_edtCNRAK;
    QLineEdit* m_edtCNBRS;
    QLabel* m_BCbook;
    QFrame* m_pnlUDC;
    QTableView* m_dbgUDC;
    ui::QueryModel* m_udcModel = nullptr;
    QFrame* m_pnlDDC;
    QTableView* m_dbgDDC;
    ui::TableModel* m_ddcModel = nullptr;

    // Details
    QLineEdit* m_edtBAHASA;
    QLineEdit* m_edtKEYWORD;
    QLineEdit* m_edtISBN;
    QRadioButton* m_rdbAsli;
    QRadioButton* m_rdbCopy;
    QLineEdit* m_edtOC;
    QLineEdit* m_edtKONDISI;
    QLabel* m_lblKONDISI;
    QLineEdit* m_edtKelas;
    QLineEdit* m_edtUsia;

    // Purchase panel
    QFrame* m_pnlBeli;
    QLineEdit* m_edtSHARGA;
    QLineEdit* m_edtNMTOKO;
    QLineEdit* m_edtNMDONATUR;
    QLineEdit* m_edtTGBELI;

    // Circulation, shown only
    QLineEdit* m_edtSTATUS;
    QLineEdit* m_edtKDANGGOTA;
    QLineEdit* m_edtTGPINJAM;

    // Label queue
    QCheckBox* m_cbCetakLabel;
    QLabel* m_lblCetakLabel;

    // Buttons
    QPushButton* m_organizers[6] = {};
    QPushButton* m_bbtSearchDDC;

    // Fetching by ISBN
    QPushButton* m_bbtFetch;
    QLabel* m_lblFetch;
    std::map<QLineEdit*, QLabel*> m_sourceLabels;  // where a fetched value came from
    std::set<QLineEdit*> m_fetchedFields;          // filled by a fetch, not typed since
    QFutureWatcher<catalogue::ServerRecords>* m_fetchWatcher;
    int m_fetchGeneration = 0;  // advanced when the form is cleared: late answers are dropped
    int m_pendingGeneration = 0;
    std::string m_pendingIsbn;
    std::vector<std::string> m_pendingServers;
    bool m_fetchUnderWay = false;  // asked and not yet answered
    bool m_isbnTyped = false;  // the ISBN was typed since it was shown or fetched
};
