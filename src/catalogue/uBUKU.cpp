/*
 * Runs the book entry window: the form for one copy, its drop-down lists, organizer buttons, label
 * queue and ISBN fetch. The item code, SAVE, CANCELL and delete are ItemEntry's; wireEntry gives
 * it hooks that read the form (formValues), check it, insert or save the copy, load an existing
 * one (showForm) and clear it (clearOwnFields). A fetch looks for another copy in the catalogue
 * first, then asks the SRU servers on a worker thread; m_fetchGeneration and the pending ISBN let
 * serversAnswered drop an answer that no longer fits the form. eventFilter moves focus between
 * fields, drives the UDC and DDC lists and leads to SAVE.
 */
#include "catalogue/uBUKU.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "store/label_option.h"
#include "catalogue/item_codes.h"
#include "catalogue/uBAHASA.h"
#include "catalogue/uDDC.h"
#include "catalogue/uItemEntry.h"
#include "catalogue/uNameFields.h"
#include "catalogue/uUDC.h"
#include "core/help_files.h"
#include "core/text.h"
#include "printing/barcode_image.h"
#include "store/key_values.h"
#include "store/query.h"
#include "store/table.h"
#include "ui/desk_controls.h"
#include "ui/grid_models.h"
#include "ui/keys.h"
#include "ui/type_ahead.h"

namespace {

constexpr const char* kClassHint = "Contoh: K7=Bacaan wajib Kelas7 atau U14=baik untuk anak Usia14";

// Shown-only fields: read-only and never given focus, so Tab and Enter moves pass over them.
QLineEdit* readOnlyEdit(QWidget* parent, const char* name) {
    auto* e = ui::namedLineEdit(parent, name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// The small note beside a field saying where a fetched value came from;
// hidden while the field holds what was typed.
QLabel* sourceLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setStyleSheet("QLabel { color: #2E6B2E; }");
    l->hide();
    return l;
}

// Captions for the "Kept as typed" part of the fetch note. The empty fallback covers any value the
// cases do not name.
QString fieldCaption(catalogue::FormField field) {
    switch (field) {
        case catalogue::FormField::Title: return "Title";
        case catalogue::FormField::Author: return "Author";
        case catalogue::FormField::Publisher: return "Publisher";
        case catalogue::FormField::Ddc: return "DDC";
        case catalogue::FormField::Language: return "Language";
        case catalogue::FormField::Keywords: return "Key Word";
    }
    return {};
}

// A server's address shown by its host; the catalogue's source as it is.
QString shortSource(const catalogue::FoundRecord& record) {
    if (record.fromCatalogue) return ui::qs(record.source);
    const QString host = QUrl(ui::qs(record.source)).host();
    return host.isEmpty() ? ui::qs(record.source) : host;
}

// A hidden, boxed drop-down holding a read-only grid with one-row selection; the grid comes back
// through the reference so the caller's member is set. The frame is not put in a layout:
// placeBelow moves it over the form, and the background fill keeps the fields beneath from showing
// through.
QFrame* dropDownFrame(QWidget* parent, const char* name, const char* title, QTableView*& grid,
                      const char* gridName) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(2, 2, 2, 2);
    if (title) v->addWidget(new QLabel(title, frame));
    grid = new QTableView(frame);
    grid->setObjectName(gridName);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setStyleSheet("QTableView { background: #DFF5DF; }");
    v->addWidget(grid);
    frame->resize(360, 200);
    frame->hide();
    return frame;
}


}  // namespace

// build must come first: the focus proxy needs m_edtTITLE, and open fills models for grids that
// build created.
TfrmBUKU::TfrmBUKU(ui::AppContext& ctx, BookWindows windows, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_windows(std::move(windows)) {
    setObjectName("frmBUKU");
    setWindowTitle("BUKU");
    setProperty("helpTopic", core::kHelpEntry);
    build();
    // Focusing the window (as the main window does on opening it) focuses the title.
    setFocusProxy(m_edtTITLE);
    open();
}

TfrmBUKU::~TfrmBUKU() = default;

void TfrmBUKU::build() {
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns, 1);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    // Two columns weighted 3 to 2, above the edit panel added later.
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);

    // Makes organizer buttons 3 to 5 (UDC, DDC, language); 0 to 2 come from NameFields. The index
    // is the one the connect loops and openTableEditor use. No focus, so Tab skips them.
    auto organizerButton = [this](int i, const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus);
        m_organizers[i] = b;
        return b;
    };

    // Title, author, publisher.
    auto* names = new QGroupBox(this);
    auto* ng = new QGridLayout(names);
    // NameFields owns the title, author and publisher rows and their organizer buttons. Their
    // edits are copied into members so the rest of the window uses them directly.
    m_names = std::make_unique<NameFields>(
        m_ctx, names, ng,
        NameFields::Captions{{"Title", "Author", "Publisher"},
                             {"Title Organizer", "Author Organizer", "Publ. Organizer"}});
    m_edtTITLE = m_names->edit(NameFields::kTitle);
    m_edtAuthor = m_names->edit(NameFields::kAuthor);
    m_edtPUBLISHER = m_names->edit(NameFields::kPublisher);
    const char* sourceNames[3] = {"lblFromTITLE", "lblFromAuthor", "lblFromPUBLISHER"};
    // Each name field gets a source label in column 4 of its row. The label is keyed by its edit
    // in m_sourceLabels, so applyRecord and the textEdited handlers can find it.
    for (int i = 0; i < 3; ++i) {
        m_organizers[i] = m_names->organizerButton(i);
        m_sourceLabels[m_names->edit(i)] = sourceLabel(names, sourceNames[i]);
        ng->addWidget(m_sourceLabels[m_names->edit(i)], i, 4);
    }
    left->addWidget(names);

    // Item code.
    m_entry = new ItemEntry(m_ctx, catalogue::kBookCodes, this);
    m_edtKodeTanggal = m_entry->dateEdit();
    m_edtKodeNomer = m_entry->sequenceEdit();
    m_edtKodeBarang = m_entry->codeDisplay();
    left->addWidget(m_entry->codeBox());

    // Classes.
    auto* classes = new QGroupBox(this);
    auto* kg = new QGridLayout(classes);
    m_edtUDC = ui::namedLineEdit(classes, "edtUDC", 2);
    m_edtUDC->setToolTip(kClassHint);
    ui::upperCaseAsTyped(m_edtUDC);
    m_edtDDC = ui::namedLineEdit(classes, "edtDDC", 7);
    m_bbtSearchDDC = new QPushButton("Search DDC", classes);
    m_bbtSearchDDC->setObjectName("bbtSearchDDC");
    m_bbtSearchDDC->setToolTip("This function need internet connection.");
    m_bbtSearchDDC->setFocusPolicy(Qt::NoFocus);
    kg->addWidget(new QLabel("Classification UDC:", classes), 0, 0);
    kg->addWidget(m_edtUDC, 0, 1);
    kg->addWidget(organizerButton(3, "bbtUDCOrganizer", "UDC Organizer"), 0, 2);
    kg->addWidget(new QLabel("DDC:", classes), 1, 0);
    kg->addWidget(m_edtDDC, 1, 1);
    kg->addWidget(organizerButton(4, "bbtDDCOrganizer", "DDC Organizer"), 1, 2);
    kg->addWidget(m_bbtSearchDDC, 1, 3);
    m_sourceLabels[m_edtDDC] = sourceLabel(classes, "lblFromDDC");
    kg->addWidget(m_sourceLabels[m_edtDDC], 1, 4);
    left->addWidget(classes);

    // Call number and its barcode.
    auto* callNumber = new QGroupBox("Book Call Code ", this);
    callNumber->setObjectName("pnlCallCode");
    auto* cn = new QGridLayout(callNumber);
    cn->addWidget(new QLabel("Labelling", callNumber), 0, 0, 1, 3);
    m_edtCNKLS = ui::namedLineEdit(callNumber, "edtCNKLS", 3);
    m_edtCNKLS->setToolTip("Contoh: K12");
    m_edtCNRAK = ui::namedLineEdit(callNumber, "edtCNRAK", 3);
    m_edtCNRAK->setToolTip("R01");
    m_edtCNBRS = ui::namedLineEdit(callNumber, "edtCNBRS", 3);
    m_edtCNBRS->setToolTip("Contoh: 001");
    for (QLineEdit* e : {m_edtCNKLS, m_edtCNRAK, m_edtCNBRS}) ui::upperCaseAsTyped(e);
    auto* room = new QLabel("Room", callNumber);
    room->setToolTip("Contoh: K12R01B01 berarti buku ini disimpan di Kelas12 RakNo01 pada Baris01");
    cn->addWidget(room, 1, 0);
    cn->addWidget(new QLabel("Rack", callNumber), 1, 1);
    cn->addWidget(new QLabel("Row", callNumber), 1, 2);
    cn->addWidget(m_edtCNKLS, 2, 0);
    cn->addWidget(m_edtCNRAK, 2, 1);
    cn->addWidget(m_edtCNBRS, 2, 2);
    // Shows the barcode of the item code. showBarcode redraws it whenever the code changes.
    m_BCbook = new QLabel(callNumber);
    m_BCbook->setObjectName("BCbook");
    m_BCbook->setMinimumSize(240, 110);
    m_BCbook->setAlignment(Qt::AlignCenter);
    cn->addWidget(m_BCbook, 0, 3, 3, 1);
    left->addWidget(callNumber);

    // Details.
    auto* details = new QGroupBox(this);
    auto* dg = new QGridLayout(details);
    m_edtBAHASA = ui::namedLineEdit(details, "edtBAHASA", 14);
    m_edtBAHASA->setToolTip(kClassHint);
    ui::upperCaseAsTyped(m_edtBAHASA);
    m_edtKEYWORD = ui::namedLineEdit(details, "edtKEYWORD", 200);
    m_edtISBN = ui::namedLineEdit(details, "edtISBN", 20);
    m_rdbAsli = new QRadioButton("A= Asli", details);
    m_rdbAsli->setObjectName("rdbAsli");
    m_rdbCopy = new QRadioButton("C= Copy", details);
    m_rdbCopy->setObjectName("rdbCopy");
    // The group makes Asli and Copy exclusive. m_edtOC only shows the stored value; formValues
    // lets the radio buttons decide.
    auto* ocGroup = new QButtonGroup(details);
    ocGroup->addButton(m_rdbAsli);
    ocGroup->addButton(m_rdbCopy);
    m_edtOC = readOnlyEdit(details, "edtOC");
    m_edtOC->setEnabled(false);
    m_edtOC->setMaximumWidth(30);
    m_edtKONDISI = ui::namedLineEdit(details, "edtKONDISI", 6);
    m_lblKONDISI = new QLabel("New=100% - 0%=broken", details);
    m_lblKONDISI->setObjectName("lblKONDISI");
    // A double click on this label toggles the purchase panel (handled in eventFilter).
    m_lblKONDISI->installEventFilter(this);
    m_edtKelas = ui::namedLineEdit(details, "edtKelas", 10);
    m_edtKelas->setToolTip(kClassHint);
    ui::upperCaseAsTyped(m_edtKelas);
    m_edtUsia = ui::namedLineEdit(details, "edtUsia", 9);
    m_edtUsia->setToolTip(kClassHint);
    // r is the grid row; the r++ on a row's last widget moves on to the next row.
    int r = 0;
    dg->addWidget(new QLabel("Language", details), r, 0);
    dg->addWidget(m_edtBAHASA, r, 1);
    dg->addWidget(organizerButton(5, "bbtBahasaOrganizer", "Language Organizer"), r, 2);
    m_sourceLabels[m_edtBAHASA] = sourceLabel(details, "lblFromBAHASA");
    dg->addWidget(m_sourceLabels[m_edtBAHASA], r++, 3);
    dg->addWidget(new QLabel("Key Word", details), r, 0);
    dg->addWidget(m_edtKEYWORD, r, 1, 1, 2);
    m_sourceLabels[m_edtKEYWORD] = sourceLabel(details, "lblFromKEYWORD");
    dg->addWidget(m_sourceLabels[m_edtKEYWORD], r++, 3);
    dg->addWidget(new QLabel("ISBN", details), r, 0);
    dg->addWidget(m_edtISBN, r, 1);
    m_bbtFetch = new QPushButton("Fetch", details);
    m_bbtFetch->setObjectName("bbtFetch");
    m_bbtFetch->setFocusPolicy(Qt::NoFocus);
    m_bbtFetch->setToolTip(
        "Fills title, author, publisher, DDC, language and key words from another copy of this ISBN, "
        "or from the catalogue servers of the settings. Nothing is saved until SAVE.");
    dg->addWidget(m_bbtFetch, r++, 2);
    m_lblFetch = new QLabel(details);
    m_lblFetch->setObjectName("lblFetch");
    m_lblFetch->setWordWrap(true);
    dg->addWidget(m_lblFetch, r++, 1, 1, 3);
    dg->addWidget(new QLabel("Original / Copy", details), r, 0);
    auto* oc = new QHBoxLayout;
    oc->addWidget(m_rdbAsli);
    oc->addWidget(m_rdbCopy);
    oc->addWidget(m_edtOC);
    oc->addStretch();
    dg->addLayout(oc, r++, 1, 1, 2);
    dg->addWidget(new QLabel("Condition", details), r, 0);
    dg->addWidget(m_edtKONDISI, r, 1);
    dg->addWidget(m_lblKONDISI, r++, 2);
    dg->addWidget(new QLabel("Class", details), r, 0);
    dg->addWidget(m_edtKelas, r++, 1);
    dg->addWidget(new QLabel("Ages", details), r, 0);
    dg->addWidget(m_edtUsia, r++, 1);
    right->addWidget(details);

    // Purchase panel, shown by a double click on the condition label.
    m_pnlBeli = new QFrame(this);
    m_pnlBeli->setObjectName("pnlBeli");
    m_pnlBeli->setFrameShape(QFrame::StyledPanel);
    auto* pf = new QFormLayout(m_pnlBeli);
    m_edtSHARGA = ui::namedLineEdit(m_pnlBeli, "edtSHARGA", 15);
    m_edtNMTOKO = ui::namedLineEdit(m_pnlBeli, "edtNMTOKO", 50);
    m_edtNMDONATUR = ui::namedLineEdit(m_pnlBeli, "edtNMDONATUR", 50);
    m_edtTGBELI = ui::namedLineEdit(m_pnlBeli, "edtTGBELI", 10);
    m_edtTGBELI->setPlaceholderText("yyyy-mm-dd");
    pf->addRow("Price", m_edtSHARGA);
    pf->addRow("Shop name:", m_edtNMTOKO);
    pf->addRow("Donatur name:", m_edtNMDONATUR);
    pf->addRow("Buy date:", m_edtTGBELI);
    m_pnlBeli->hide();
    right->addWidget(m_pnlBeli);

    // Circulation, shown only.
    auto* circulation = new QGroupBox(this);
    auto* cf = new QFormLayout(circulation);
    m_edtSTATUS = readOnlyEdit(circulation, "edtSTATUS");
    m_edtKDANGGOTA = readOnlyEdit(circulation, "edtKDANGGOTA");
    m_edtTGPINJAM = readOnlyEdit(circulation, "edtTGPINJAM");
    cf->addRow("Status", m_edtSTATUS);
    cf->addRow("Borrower", m_edtKDANGGOTA);
    cf->addRow("Date Borrow", m_edtTGPINJAM);
    right->addWidget(circulation);

    // Label queue.
    auto* label = new QHBoxLayout;
    m_cbCetakLabel = new QCheckBox("Book Label", this);
    m_cbCetakLabel->setObjectName("cbCetakLabel");
    m_cbCetakLabel->setFocusPolicy(Qt::NoFocus);
    m_lblCetakLabel = new QLabel(this);
    m_lblCetakLabel->setObjectName("lblCetakLabel");
    label->addWidget(m_cbCetakLabel);
    label->addWidget(m_lblCetakLabel);
    label->addStretch();
    right->addLayout(label);
    auto* labelCaption = new QLabel(catalogue::kBookLabelCaption, this);
    labelCaption->setWordWrap(true);
    right->addWidget(labelCaption);
    right->addStretch();

    // SAVE, CANCELL and delete: shown in edit mode only.
    layout->addWidget(m_entry->editPanel());

    // Drop-down lists of the UDC and DDC fields.
    m_pnlUDC = dropDownFrame(this, "pnlUDC", "Universal Decimal Clasification", m_dbgUDC, "dbgUDC");
    m_pnlDDC = dropDownFrame(this, "pnlDDC", nullptr, m_dbgDDC, "dbgDDC");
    connect(m_dbgUDC, &QTableView::doubleClicked, this, [this] { pickUdc(); });
    connect(m_dbgDDC, &QTableView::doubleClicked, this, [this] { pickDdc(); });

    connect(m_bbtSearchDDC, &QPushButton::clicked, this, [this] { searchDdcClicked(); });
    connect(m_bbtFetch, &QPushButton::clicked, this, [this] { fetchClicked(); });
    // The watcher brings the worker's result back to this window's thread through finished.
    m_fetchWatcher = new QFutureWatcher<catalogue::ServerRecords>(this);
    connect(m_fetchWatcher, &QFutureWatcherBase::finished, this, [this] { serversAnswered(); });
    // A fetched value typed over is the librarian's own again.
    for (auto [edit, label] : m_sourceLabels)
        connect(edit, &QLineEdit::textEdited, this, [this, edit = edit, label = label] {
            m_fetchedFields.erase(edit);
            label->clear();
            label->hide();
        });
    // Only a typed ISBN arms Enter-to-fetch. setText from showForm does not emit textEdited, so
    // Enter on a loaded ISBN moves on instead.
    connect(m_edtISBN, &QLineEdit::textEdited, this, [this] { m_isbnTyped = true; });
    // Buttons 0 to 2 open the name organizers for the current m_kind; 3 to 5 open the table
    // editors.
    for (int i = 0; i < 3; ++i)
        connect(m_organizers[i], &QPushButton::clicked, this, [this, i] { m_names->openOrganizer(i, m_kind, this); });
    for (int i = 3; i < 6; ++i)
        connect(m_organizers[i], &QPushButton::clicked, this, [this, i] { openTableEditor(i); });
    // textChanged rather than textEdited, so codes set by ItemEntry also redraw the barcode.
    connect(m_edtKodeBarang, &QLineEdit::textChanged, this, [this] { showBarcode(); });

    // After the lookups: this window's filters then see the keys first.
    buildLookups();
    wireEntry();
    // activated resets m_kind to books and places the language list on ENGLISH.
    m_entry->trackActivation([this] { activated(); });
    // eventFilter handles only the widgets listed here; a field left out gets none of its key or
    // focus handling.
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_edtAuthor, m_edtUDC,    m_dbgUDC,    m_edtDDC,       m_dbgDDC,
             m_edtCNKLS,  m_edtCNRAK,  m_edtCNBRS,  m_edtBAHASA,    m_edtKEYWORD,
             m_edtISBN,   m_rdbAsli,   m_rdbCopy,   m_edtKONDISI,   m_edtKelas,
             m_edtUsia,   m_edtSHARGA, m_edtNMTOKO, m_edtNMDONATUR, m_edtTGBELI})
        w->installEventFilter(this);

    // The explicit order ends at the key words. Later fields keep Qt's default order, and Enter
    // there follows nextAfter.
    setTabOrder(m_edtTITLE, m_edtAuthor);
    setTabOrder(m_edtAuthor, m_edtPUBLISHER);
    setTabOrder(m_edtPUBLISHER, m_edtKodeTanggal);
    setTabOrder(m_edtKodeTanggal, m_edtKodeNomer);
    setTabOrder(m_edtKodeNomer, m_edtUDC);
    setTabOrder(m_edtUDC, m_edtDDC);
    setTabOrder(m_edtDDC, m_edtCNKLS);
    setTabOrder(m_edtCNKLS, m_edtCNRAK);
    setTabOrder(m_edtCNRAK, m_edtCNBRS);
    setTabOrder(m_edtCNBRS, m_edtBAHASA);
    setTabOrder(m_edtBAHASA, m_edtKEYWORD);
}

void TfrmBUKU::buildLookups() {
    // The list tables are named in capitals in these statements; table
    // names compare without regard to case.
    m_names->buildLookups(this,
                          {{"tqTitle", "tqAuthor", "tqPublisher"},
                           {"tTitle", "tAUTHOR", "tPUBLISHER"},
                           {"tbTITLE", "tbAuthor", "tbPublisher"},
                           {}},
                          m_edtKodeTanggal);
    m_titleLookup = m_names->lookup(NameFields::kTitle);
    m_authorLookup = m_names->lookup(NameFields::kAuthor);
    m_publisherLookup = m_names->lookup(NameFields::kPublisher);

    // The language field types ahead over the BAHASA column of tBAHASA. Escape does not clear what
    // was typed, and the next field is the key words.
    ui::TypeAheadField::Config language;
    language.listQuery = "tqBAHASA";
    language.listTable = "tBAHASA";
    language.listColumn = "BAHASA";
    language.escapeClears = false;
    m_languageLookup = new ui::TypeAheadField(m_ctx, m_edtBAHASA, language, this);
    m_languageLookup->setNextField(m_edtKEYWORD);
}

void TfrmBUKU::open() {
    // Each guarded block reports its own failure and open goes on, so the label option and the UDC
    // model are set up even when a table failed to open.
    m_entry->showCounter();
    ui::guarded(m_ctx, this, [&] {
        m_ctx.data.ensureLibraryConnected();
        for (auto [object, index] :
             {std::pair{"tbBUKU", "iKodeBuku"}, std::pair{"tbTITLE", "iTITLE"},
              std::pair{"tbAuthor", "iAUTHOR"}, std::pair{"tbPublisher", "iPUBLISHER"},
              std::pair{"tbUDC", "iUDC"}, std::pair{"tbDDC", "iDDC"},
              std::pair{"tbBAHASA", "iBAHASA"}, std::pair{"tbCetakLabel", "iKDBARANG"}})
            m_ctx.data.openTable(object, index);
    });
    bool ticked = false;
    // The Book Label box follows the stored label option, and stays unticked when reading the
    // option fails.
    ui::guarded(m_ctx, this, [&] { ticked = app::labelOptionTicked(m_ctx.data); });
    m_cbCetakLabel->setChecked(ticked);

    // The UDC grid's model follows the shared tqUDC query; showUdcList changes that query's SQL
    // and resets this model.
    m_udcModel = new ui::QueryModel(m_ctx.data.query("tqUDC"), m_dbgUDC);
    m_dbgUDC->setModel(m_udcModel);
    clearForm();
}

void TfrmBUKU::activated() {
    m_kind = catalogue::kBookKind;
    m_edtTITLE->setFocus();
    // The language list starts on ENGLISH.
    ui::guarded(m_ctx, this, [&] {
        store::Query& q = m_ctx.data.query("tqBAHASA");
        // The query is reopened over all of tBAHASA, and the grid's model is reset to match.
        q.close();
        q.setSql("SELECT * FROM tBAHASA");
        q.open();
        q.first();
        auto* model = qobject_cast<ui::QueryModel*>(m_languageLookup->grid()->model());
        if (model) model->reset();
        // row counts query rows in step with model rows. The model may load lazily, so it is
        // fetched forward until it holds the ENGLISH row before that row is made current. The
        // match is on the trimmed value in exact case; without an ENGLISH row nothing is made
        // current.
        for (std::size_t row = 0; !q.eof(); q.next(), ++row) {
            if (core::trim(q.asString("BAHASA")) == "ENGLISH") {
                if (model) {
                    while (static_cast<std::size_t>(model->rowCount()) <= row &&
                           model->canFetchMore({}))
                        model->fetchMore({});
                    m_languageLookup->grid()->setCurrentIndex(
                        model->index(static_cast<int>(row), 0));
                }
                break;
            }
        }
    });
}

// ---- Form values

catalogue::BookForm TfrmBUKU::formValues() const {
    // Every value is taken as shown, with no trimming here.
    catalogue::BookForm f;
    f.title = ui::ss(m_edtTITLE->text());
    f.author = ui::ss(m_edtAuthor->text());
    f.publisher = ui::ss(m_edtPUBLISHER->text());
    f.udc = ui::ss(m_edtUDC->text());
    f.ddc = ui::ss(m_edtDDC->text());
    f.language = ui::ss(m_edtBAHASA->text());
    f.keywords = ui::ss(m_edtKEYWORD->text());
    f.isbn = ui::ss(m_edtISBN->text());
    // The radio buttons decide; with neither chosen a loaded copy keeps its value.
    f.originalOrCopy = m_rdbAsli->isChecked()   ? "A"
                       : m_rdbCopy->isChecked() ? "C"
                                                : ui::ss(m_edtOC->text());
    f.condition = ui::ss(m_edtKONDISI->text());
    f.classGroup = ui::ss(m_edtKelas->text());
    f.age = ui::ss(m_edtUsia->text());
    f.room = ui::ss(m_edtCNKLS->text());
    f.rack = ui::ss(m_edtCNRAK->text());
    f.row = ui::ss(m_edtCNBRS->text());
    f.price = ui::ss(m_edtSHARGA->text());
    f.shop = ui::ss(m_edtNMTOKO->text());
    f.donor = ui::ss(m_edtNMDONATUR->text());
    f.buyDate = ui::ss(m_edtTGBELI->text());
    return f;
}

void TfrmBUKU::showForm(const catalogue::BookForm& f, const catalogue::BookCirculation& c) {
    m_edtTITLE->setText(ui::qs(f.title));
    m_edtAuthor->setText(ui::qs(f.author));
    m_edtPUBLISHER->setText(ui::qs(f.publisher));
    m_edtUDC->setText(ui::qs(f.udc));
    m_edtDDC->setText(ui::qs(f.ddc));
    m_edtBAHASA->setText(ui::qs(f.language));
    m_edtKEYWORD->setText(ui::qs(f.keywords));
    m_edtISBN->setText(ui::qs(f.isbn));
    m_edtOC->setText(ui::qs(f.originalOrCopy));
    // A value other than A or C must leave both buttons off, and an exclusive group does not let
    // setChecked(false) uncheck its checked button. So exclusivity is lifted while they are set.
    // The comparison ignores case: "a" checks Asli.
    const std::string oc = core::asciiUpper(f.originalOrCopy);
    auto* group = m_rdbAsli->group();
    group->setExclusive(false);
    m_rdbAsli->setChecked(oc == "A");
    m_rdbCopy->setChecked(oc == "C");
    group->setExclusive(true);
    m_edtKONDISI->setText(ui::qs(f.condition));
    m_edtKelas->setText(ui::qs(f.classGroup));
    m_edtUsia->setText(ui::qs(f.age));
    m_edtSTATUS->setText(ui::qs(c.status));
    m_edtKDANGGOTA->setText(ui::qs(c.borrower));
    m_edtTGPINJAM->setText(ui::qs(c.dateBorrowed));
    m_edtSHARGA->setText(ui::qs(f.price));
    m_edtNMTOKO->setText(ui::qs(f.shop));
    m_edtNMDONATUR->setText(ui::qs(f.donor));
    m_edtTGBELI->setText(ui::qs(f.buyDate));
    m_edtCNKLS->setText(ui::qs(f.room));
    m_edtCNRAK->setText(ui::qs(f.rack));
    m_edtCNBRS->setText(ui::qs(f.row));
    // A loaded copy carries no fetched values: the source labels go, and Enter in the ISBN field
    // no longer fetches.
    forgetFetchedSources();
}

bool TfrmBUKU::editMode() const { return m_entry->editMode(); }
bool TfrmBUKU::showsExistingSign() const { return m_entry->showsExistingSign(); }
QColor TfrmBUKU::existingCopyColour() { return ItemEntry::existingColour(); }

void TfrmBUKU::refreshQueueCount() {
    ui::guarded(m_ctx, this, [&] {
        store::Table& queue = m_ctx.data.openTable("tbCetakLabel", "iKDBARANG");
        // The number beside the Book Label box is the row count of the label print queue.
        m_lblCetakLabel->setText(QString::number(queue.recordCount()));
    });
}

void TfrmBUKU::clearForm() { m_entry->clearForm(); }

void TfrmBUKU::clearOwnFields() {
    // Open drop-downs are closed first, so none stays over an empty form.
    m_names->hideLists();
    m_languageLookup->hideDropDown();
    hideUdcList();
    hideDdcList();
    for (QLineEdit* e : {m_edtTITLE,  m_edtAuthor,  m_edtPUBLISHER, m_edtUDC,      m_edtDDC,
                         m_edtBAHASA, m_edtKEYWORD, m_edtISBN,      m_edtOC,       m_edtKONDISI,
                         m_edtKelas,  m_edtSTATUS,  m_edtKDANGGOTA, m_edtTGPINJAM, m_edtTGBELI,
                         m_edtSHARGA, m_edtNMTOKO,  m_edtNMDONATUR, m_edtCNRAK,    m_edtCNBRS})
        e->clear();
    // The room and age fields are not cleared but reset to their defaults, and Asli is chosen.
    m_rdbAsli->setChecked(true);
    m_edtUsia->setText(catalogue::kDefaultAge);
    m_edtCNKLS->setText(catalogue::kDefaultRoom);
    forgetFetchedSources();
    // An answer still on its way belongs to the form just cleared.
    ++m_fetchGeneration;
    m_lblFetch->clear();
    refreshQueueCount();
}

// An empty code, or one that code set C cannot render, leaves the label blank. The pixmap is
// scaled to the label's size at the time the code changes.
void TfrmBUKU::showBarcode() {
    const std::string code = core::trim(ui::ss(m_edtKodeBarang->text()));
    if (code.empty()) {
        m_BCbook->clear();
        return;
    }
    const QImage image = printing::renderBarcode(code, printing::CodeSet::C);
    if (image.isNull())
        m_BCbook->clear();
    else
        m_BCbook->setPixmap(
            QPixmap::fromImage(image).scaled(m_BCbook->size(), Qt::KeepAspectRatio));
}

void TfrmBUKU::togglePurchasePanel() { m_pnlBeli->setVisible(!m_pnlBeli->isVisible()); }

void TfrmBUKU::focusSaveIfEditing() {
    if (m_entry->editMode()) m_entry->saveButton()->setFocus();
}

void TfrmBUKU::focusProblemField(const catalogue::FormProblem& problem) {
    // Only a buy-date problem has a field of its own; the panel is shown first because it may be
    // hidden. Every other problem focuses the age field.
    if (problem.field == catalogue::FormProblem::Field::BuyDate) {
        m_pnlBeli->show();
        m_edtTGBELI->setFocus();
    } else {
        m_edtUsia->setFocus();
    }
}

// ---- Item code, SAVE, CANCELL, delete

void TfrmBUKU::proposeCode() { m_entry->proposeCode(); }
void TfrmBUKU::checkCode() { m_entry->checkCode(); }
void TfrmBUKU::saveClicked() { m_entry->saveClicked(); }
void TfrmBUKU::cancelClicked() { m_entry->cancelClicked(); }
void TfrmBUKU::deleteClicked() { m_entry->deleteClicked(); }

void TfrmBUKU::wireEntry() {
    m_entry->setNameFields({m_edtTITLE, m_edtAuthor, m_edtPUBLISHER});
    m_entry->setOrganizerButtons(
        std::vector<QWidget*>(std::begin(m_organizers), std::end(m_organizers)));

    // The form as it was when the code was checked: a refusal names its field.
    auto form = std::make_shared<catalogue::BookForm>();
    // form and problem are shared between the hooks through shared_ptr. assembled captures the
    // form, refuseNew checks that copy and keeps the problem, and refused focuses that problem's
    // field; ItemEntry decides the order of these calls.
    auto problem = std::make_shared<std::optional<catalogue::FormProblem>>();
    ItemEntry::Hooks hooks;
    // Tells ItemEntry where focus goes: the title first, and the UDC field after the code.
    hooks.firstField = [this] { return m_edtTITLE; };
    hooks.afterCode = [this] { return m_edtUDC; };
    hooks.assembled = [this, form](const std::string&) { *form = formValues(); };
    hooks.refuseNew = [form, problem]() -> std::string {
        *problem = catalogue::checkBookForm(*form);
        return *problem ? (*problem)->message : std::string();
    };
    hooks.refused = [this, problem] {
        if (*problem) focusProblemField(**problem);
    };
    // Writes the captured form rather than the fields as they are now, together with the user's
    // name and the clock's time.
    hooks.insertNew = [this, form](store::Table& books, const std::string& code) {
        catalogue::insertBook(books, *form, code, m_ctx.env.user.name, m_ctx.clock.now());
    };
    // A label is queued only when Book Label is ticked. A queue failure is shown as an error, and
    // after any queue attempt the count is refreshed.
    hooks.created = [this, form](const std::string& code) {
        if (!m_cbCetakLabel->isChecked()) return;
        std::string labelError;
        ui::guarded(m_ctx, this, [&] {
            labelError = catalogue::queueNewCopy(m_ctx.data.table("tbCetakLabel"),
                                                 m_ctx.env.databaseDirectory, code, form->title);
        });
        if (!labelError.empty()) m_ctx.dialogs.error(this, ui::qs(labelError));
        refreshQueueCount();
    };
    hooks.loadExisting = [this](const store::Table& books) {
        showForm(catalogue::readBookForm(books), catalogue::readBookCirculation(books));
    };
    hooks.clearForm = [this] { clearOwnFields(); };
    // Reads the form afresh at SAVE. There are three results: a form problem, which is told,
    // focused and Refused; not saved, with the message passed back; or Done, with any label error
    // shown on its own.
    hooks.save = [this](const std::string& code, const ItemEntry::ConfirmFn& confirm) {
        ItemEntry::Saved saved;
        const catalogue::SaveOutcome outcome =
            catalogue::saveBook(m_ctx.data.table("tbBUKU"), m_ctx.data.table("tbCetakLabel"),
                                m_ctx.env.databaseDirectory, code, formValues(),
                                m_ctx.env.user.name, m_ctx.clock.now(), confirm);
        if (outcome.problem) {
            m_ctx.dialogs.information(this, ui::qs(outcome.problem->message));
            focusProblemField(*outcome.problem);
            saved.state = ItemEntry::Saved::State::Refused;
        } else if (!outcome.saved) {
            saved.message = outcome.message;
        } else {
            if (!outcome.labelError.empty()) m_ctx.dialogs.error(this, ui::qs(outcome.labelError));
            saved.state = ItemEntry::Saved::State::Done;
        }
        return saved;
    };
    hooks.remove = [this](const std::string& code, const ItemEntry::ConfirmFn& confirm) {
        return catalogue::deleteBook(m_ctx.data.table("tbBUKU"), code, ui::ss(m_edtTITLE->text()),
                                     confirm);
    };
    m_entry->setHooks(std::move(hooks));
}

void TfrmBUKU::searchDdcClicked() {
    const QString title = m_edtTITLE->text().trimmed();
    // A title is needed first. The lookup window opens only when the opener supplied
    // m_windows.ddcLookup.
    if (title.isEmpty()) {
        m_ctx.dialogs.information(this, catalogue::kSearchDdcNeedsTitle);
        return;
    }
    if (m_windows.ddcLookup) m_windows.ddcLookup(this, title);
}

// ---- Fetching by ISBN

// Under way until the answer has been dealt with: the future finishes on the
// worker thread before its answer reaches this window.
bool TfrmBUKU::fetching() const { return m_fetchUnderWay; }

// applyRecord uses the result without a null check, so every field formFills returns needs a case
// here.
QLineEdit* TfrmBUKU::fetchTarget(catalogue::FormField field) const {
    switch (field) {
        case catalogue::FormField::Title: return m_edtTITLE;
        case catalogue::FormField::Author: return m_edtAuthor;
        case catalogue::FormField::Publisher: return m_edtPUBLISHER;
        case catalogue::FormField::Ddc: return m_edtDDC;
        case catalogue::FormField::Language: return m_edtBAHASA;
        case catalogue::FormField::Keywords: return m_edtKEYWORD;
    }
    return nullptr;
}

// Clears every fetched marking; after this, any non-empty field counts as typed and applyRecord
// keeps it.
void TfrmBUKU::forgetFetchedSources() {
    m_fetchedFields.clear();
    for (auto [edit, label] : m_sourceLabels) {
        label->clear();
        label->hide();
    }
    m_isbnTyped = false;
}

void TfrmBUKU::fetchClicked() {
    // A second click while the servers are asked is ignored. m_isbnTyped is reset so Enter does
    // not fetch the same ISBN again until it is edited.
    if (fetching()) return;
    m_isbnTyped = false;
    const std::string typed = ui::ss(m_edtISBN->text());
    const catalogue::IsbnForms isbn = catalogue::isbnForms(typed);
    // isbnForms gives the forms to search for, or none and a message saying why.
    if (isbn.forms.empty()) {
        m_ctx.dialogs.information(this, ui::qs(isbn.message));
        m_edtISBN->setFocus();
        return;
    }
    // First another copy of the book in the catalogue (not the copy shown).
    const std::string ownCode = m_entry->editMode() ? ui::ss(m_edtKodeBarang->text()) : std::string();
    std::optional<catalogue::FoundRecord> copy;
    std::vector<std::string> servers;
    // The servers are read from the settings only when no copy was found. A failure in either read
    // ends the fetch.
    if (!ui::guarded(m_ctx, this, [&] {
            copy = catalogue::findCatalogueCopy(m_ctx.data.dbTOVIRAK, isbn, ownCode);
            if (!copy) servers = catalogue::readSruServers(m_ctx.data.table("tbSISTEM"));
        }))
        return;
    if (copy) {
        applyRecord(*copy);
        return;
    }
    // With no copy and no servers, the nothing-found message comes at once and no thread is
    // started.
    if (servers.empty()) {
        m_ctx.dialogs.information(this, ui::qs(catalogue::nothingFoundMessage(typed, {}, servers)));
        return;
    }
    // Then the servers, off this thread: the window keeps answering while
    // they are asked, and each may take up to the timeout.
    m_pendingGeneration = m_fetchGeneration;
    // These are kept so serversAnswered can tell whether the answer still fits this form, and can
    // name the servers when nothing was found.
    m_pendingIsbn = typed;
    m_pendingServers = servers;
    m_bbtFetch->setEnabled(false);
    m_fetchUnderWay = true;
    m_lblFetch->setText("Asking the catalogue servers for ISBN " + ui::qs(core::trim(typed)) + " ...");
    // The lambda captures servers and isbn by value, so the worker touches nothing of the window.
    m_fetchWatcher->setFuture(
        QtConcurrent::run([servers, isbn] { return catalogue::fetchFromServers(servers, isbn); }));
}

void TfrmBUKU::serversAnswered() {
    // The button is enabled again before anything else, even when the answer is dropped.
    m_fetchUnderWay = false;
    m_bbtFetch->setEnabled(true);
    const catalogue::ServerRecords fetched = m_fetchWatcher->result();
    // The form was cleared, or another ISBN typed, while the servers were asked.
    if (m_pendingGeneration != m_fetchGeneration || ui::ss(m_edtISBN->text()) != m_pendingIsbn) {
        m_lblFetch->clear();
        return;
    }
    m_lblFetch->clear();
    if (fetched.records.empty()) {
        m_ctx.dialogs.information(this, ui::qs(catalogue::nothingFoundMessage(m_pendingIsbn, fetched, m_pendingServers)));
        return;
    }
    // One record is applied directly; several go to the librarian to choose from, and -1 (Cancel)
    // applies nothing.
    const int chosen = fetched.records.size() == 1 ? 0 : pickRecord(fetched.records);
    if (chosen >= 0) applyRecord(fetched.records[static_cast<std::size_t>(chosen)]);
}

// Returns the chosen row, or -1 when cancelled. Row 0 is preselected, so OK without a click gives
// 0, and a double click accepts.
int TfrmBUKU::pickRecord(const std::vector<catalogue::FoundRecord>& records) {
    QDialog dialog(this);
    dialog.setObjectName("dlgIsbnRecords");
    dialog.setWindowTitle("Records for ISBN " + ui::qs(core::trim(m_pendingIsbn)));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(ui::qs("The server " + records.front().source +
                                        " holds several records for this ISBN. Choose the one that fills the form."),
                                 &dialog));
    auto* list = new QListWidget(&dialog);
    list->setObjectName("lstIsbnRecords");
    for (const auto& r : records) list->addItem(ui::qs(catalogue::pickLine(r)));
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    dialog.resize(640, 320);
    if (dialog.exec() != QDialog::Accepted) return -1;
    return list->currentRow();
}

void TfrmBUKU::applyRecord(const catalogue::FoundRecord& record) {
    QStringList kept;
    int filled = 0;
    // formFills turns the record's MARC fields into form values. Example: author typed by hand,
    // title filled by an earlier fetch: the title is replaced, while the author is kept and named
    // in the note.
    for (const catalogue::FieldFill& fill : catalogue::formFills(record.fields)) {
        QLineEdit* edit = fetchTarget(fill.field);
        // What the librarian typed stays; a value an earlier fetch put there is replaced.
        if (!edit->text().trimmed().isEmpty() && !m_fetchedFields.count(edit)) {
            kept << fieldCaption(fill.field);
            continue;
        }
        std::string value = fill.value;
        // The language is written as the name the catalogue's language list uses for the fetched
        // value. If the lookup fails, the fetched value stays.
        if (fill.field == catalogue::FormField::Language)
            ui::guarded(m_ctx, this, [&] { value = catalogue::languageListName(m_ctx.data.dbTOVIRAK, fill.value); });
        edit->setText(ui::qs(value));
        // Cursor at the start, so a long value shows its beginning.
        edit->setCursorPosition(0);
        m_fetchedFields.insert(edit);
        QLabel* label = m_sourceLabels.at(edit);
        label->setText("from " + shortSource(record));
        label->setToolTip("Filled from " + ui::qs(record.source) + "; saved with SAVE.");
        label->show();
        ++filled;
    }
    // Closes the type-ahead lists of the name fields that now hold fetched values. The array is
    // indexed by the FormField value, so Title, Author and Publisher must be 0, 1 and 2.
    for (catalogue::FormField f : {catalogue::FormField::Title, catalogue::FormField::Author,
                                   catalogue::FormField::Publisher})
        if (QLineEdit* e = fetchTarget(f); m_fetchedFields.count(e)) {
            ui::TypeAheadField* lookups[3] = {m_titleLookup, m_authorLookup, m_publisherLookup};
            lookups[static_cast<int>(f)]->hideDropDown();
        }
    // Example: "3 field(s) filled from host. Kept as typed: Title, Author."
    QString note = QString::number(filled) + " field(s) filled from " + shortSource(record) + ".";
    if (!kept.isEmpty()) note += " Kept as typed: " + kept.join(", ") + ".";
    m_lblFetch->setText(note);
    // If the ISBN field still has focus, focus moves to the field nextAfter names, as Enter there
    // would do.
    if (m_edtISBN->hasFocus()) {
        if (QWidget* next = nextAfter(m_edtISBN)) next->setFocus();
    }
}

// ---- UDC and DDC lists

void TfrmBUKU::placeBelow(QWidget* popup, QWidget* field) {
    // Maps the field's bottom-left corner into this window's coordinates. The list is at least 360
    // wide and 200 high, raised over the widgets it covers.
    const QPoint below = field->mapTo(this, QPoint(0, field->height()));
    popup->move(below);
    popup->resize(std::max(field->width(), 360), 200);
    popup->raise();
}

// Runs after each key that changes the UDC text. An exact class closes the list and moves on to
// DDC. Otherwise, with text present, the list drops down and takes focus unless it is already
// shown. A failed check does nothing.
void TfrmBUKU::udcKeyReleased() {
    bool match = false;
    if (!ui::guarded(m_ctx, this, [&] {
            match = catalogue::isUdcClass(m_ctx.data.table("tbUDC"), ui::ss(m_edtUDC->text()));
        }))
        return;
    if (match) {
        hideUdcList();
        m_edtDDC->setFocus();
    } else if (!m_edtUDC->text().trimmed().isEmpty()) {
        if (!m_pnlUDC->isVisible()) showUdcList(true);
    }
}

void TfrmBUKU::showUdcList(bool takeFocus) {
    store::Query& q = m_ctx.data.query("tqUDC");
    // The model is reset before the SQL changes and again after opening, so it is not left over
    // the old result. The first row becomes current.
    q.close();
    m_udcModel->reset();
    q.setSql("SELECT * FROM tUDC");
    ui::guarded(m_ctx, this, [&] { q.open(); });
    m_udcModel->reset();
    if (m_udcModel->rowCount() > 0) m_dbgUDC->setCurrentIndex(m_udcModel->index(0, 0));
    placeBelow(m_pnlUDC, m_edtUDC);
    m_pnlUDC->show();
    if (takeFocus) m_dbgUDC->setFocus();
}

void TfrmBUKU::hideUdcList() { m_pnlUDC->hide(); }

void TfrmBUKU::pickUdc() {
    const QModelIndex current = m_dbgUDC->currentIndex();
    store::Query& q = m_ctx.data.query("tqUDC");
    // The grid row is the query row, so the query is moved there and its UDC value is taken
    // trimmed. With no current row the field is unchanged, but the list still closes and focus
    // goes to DDC.
    if (current.isValid() && q.isOpen()) {
        ui::guarded(m_ctx, this, [&] {
            q.moveTo(static_cast<std::size_t>(current.row()));
            m_edtUDC->setText(ui::qs(core::trim(q.asString("UDC"))));
        });
    }
    hideUdcList();
    m_edtDDC->setFocus();
}

void TfrmBUKU::showDdcList() {
    // The list is read afresh each time it drops down (the DDC organizer may
    // have changed it).
    if (!ui::guarded(m_ctx, this, [&] {
            // The index is set before opening so the rows come in iDDC order. The model is made
            // once and only reloaded afterwards. A failure leaves the list hidden.
            store::Table& ddc = m_ctx.data.table("tbDDC");
            ddc.setIndexName("iDDC");
            if (!ddc.isOpen()) ddc.open();
            if (m_ddcModel) {
                m_ddcModel->reload();
            } else {
                m_ddcModel = new ui::TableModel(ddc, m_dbgDDC);
                m_dbgDDC->setModel(m_ddcModel);
            }
        }))
        return;
    // The current row is kept between drop-downs; only a grid with no current row gets the first
    // one.
    if (m_ddcModel->rowCount() > 0 && !m_dbgDDC->currentIndex().isValid())
        m_dbgDDC->setCurrentIndex(m_ddcModel->index(0, 0));
    placeBelow(m_pnlDDC, m_edtDDC);
    m_pnlDDC->show();
    m_dbgDDC->setFocus();
}

void TfrmBUKU::hideDdcList() { m_pnlDDC->hide(); }

void TfrmBUKU::pickDdc() {
    const QModelIndex current = m_dbgDDC->currentIndex();
    if (m_ddcModel && current.isValid()) {
        // The DDC column is found by its header caption, in any case, so column order does not
        // matter. With no current row, picking only closes the list and moves on to the room
        // field.
        for (int c = 0; c < m_ddcModel->columnCount(); ++c)
            if (m_ddcModel->headerData(c, Qt::Horizontal, Qt::DisplayRole)
                    .toString()
                    .compare("DDC", Qt::CaseInsensitive) == 0)
                m_edtDDC->setText(m_ddcModel->index(current.row(), c).data().toString().trimmed());
    }
    hideDdcList();
    m_edtCNKLS->setFocus();
}

// ---- Organizers

void TfrmBUKU::openTableEditor(int which) {
    // 3 is UDC, 4 is DDC and anything else is the language list. Each editor runs modally after
    // its field's list is closed; the DDC list is read afresh on its next drop-down.
    if (which == 3) {
        hideUdcList();
        TfrmUDC editor(m_ctx, this);
        editor.exec();
    } else if (which == 4) {
        hideDdcList();
        TfrmDDC editor(m_ctx, this);
        editor.exec();
    } else {
        m_languageLookup->hideDropDown();
        TfrmBAHASA editor(m_ctx, this);
        editor.exec();
    }
}

// ---- Keys

QWidget* TfrmBUKU::nextAfter(QWidget* field) const {
    // Enter order through the details and purchase fields. After ISBN comes whichever radio button
    // is checked. The age field leads into the purchase panel only while it is shown. The last
    // field goes to SAVE in edit mode, or else back to the title. Fields not named give nullptr.
    QWidget* afterDetails =
        m_entry->editMode() ? static_cast<QWidget*>(m_entry->saveButton()) : m_edtTITLE;
    if (field == m_edtCNKLS) return m_edtCNRAK;
    if (field == m_edtCNRAK) return m_edtCNBRS;
    if (field == m_edtKEYWORD) return m_edtISBN;
    if (field == m_edtISBN) return m_rdbCopy->isChecked() ? m_rdbCopy : m_rdbAsli;
    if (field == m_rdbAsli || field == m_rdbCopy) return m_edtKONDISI;
    if (field == m_edtKONDISI) return m_edtKelas;
    if (field == m_edtKelas) return m_edtUsia;
    if (field == m_edtUsia) return m_pnlBeli->isVisible() ? m_edtSHARGA : afterDetails;
    if (field == m_edtSHARGA) return m_edtNMTOKO;
    if (field == m_edtNMTOKO) return m_edtNMDONATUR;
    if (field == m_edtNMDONATUR) return m_edtTGBELI;
    if (field == m_edtTGBELI) return afterDetails;
    return nullptr;
}

bool TfrmBUKU::eventFilter(QObject* watched, QEvent* event) {
    // Handles the widgets build installed it on: double clicks and focus-outs first, then UDC key
    // releases, then key presses. Returning true keeps the event from the widget.
    if (watched == m_lblKONDISI && event->type() == QEvent::MouseButtonDblClick) {
        togglePurchasePanel();
        return true;
    }
    if (watched == m_edtUsia && event->type() == QEvent::FocusOut) {
        // Leaving the age field empty puts the default back; the focus change itself goes on.
        if (m_edtUsia->text().trimmed().isEmpty()) m_edtUsia->setText(catalogue::kDefaultAge);
        return false;
    }
    // UDC matching runs on key release, after the key has changed the text. Navigation keys are
    // left to the key-press handling below, and auto-repeats are skipped so a held key does not
    // run the check on every repeat.
    if (watched == m_edtUDC && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Down:
            case Qt::Key_PageDown:
                break;
            default:
                if (!key->isAutoRepeat()) udcKeyReleased();
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);

    // Enter after typing or scanning an ISBN fetches its record; Enter on an
    // ISBN already shown moves on as in the other detail fields.
    if (watched == m_edtISBN && ui::isEnter(key) && m_isbnTyped && !m_edtISBN->text().trimmed().isEmpty()) {
        fetchClicked();
        return true;
    }
    if (watched == m_edtAuthor) {
        // Enter in the author field also closes the title's list.
        if (ui::isEnter(key)) m_titleLookup->hideDropDown();
        return false;
    }
    // In the UDC field, Enter moves to DDC, Down opens the list with focus in it, Escape closes
    // the list, and PageDown closes it and goes to SAVE. Other keys reach the field.
    if (watched == m_edtUDC) {
        if (ui::isEnter(key)) {
            hideUdcList();
            m_edtDDC->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Down) {
            showUdcList(true);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hideUdcList();
            return true;
        }
        if (key->key() == Qt::Key_PageDown) {
            hideUdcList();
            focusSaveIfEditing();
            return true;
        }
        return false;
    }
    // In either grid, Enter picks the current row. Escape clears the field, closes the list and
    // returns focus to the field.
    if (watched == m_dbgUDC || watched == m_dbgDDC) {
        const bool udc = watched == m_dbgUDC;
        if (ui::isEnter(key)) {
            udc ? pickUdc() : pickDdc();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            QLineEdit* field = udc ? m_edtUDC : m_edtDDC;
            field->clear();
            udc ? hideUdcList() : hideDdcList();
            field->setFocus();
            return true;
        }
        return false;
    }
    if (watched == m_edtDDC) {
        // Down opens the DDC list, which takes focus. Enter closes it and moves on to the room
        // field.
        if (key->key() == Qt::Key_Down) {
            showDdcList();
            return true;
        }
        if (ui::isEnter(key)) {
            hideDdcList();
            m_edtCNKLS->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hideDdcList();
            return true;
        }
        if (key->key() == Qt::Key_PageDown) {
            hideDdcList();
            focusSaveIfEditing();
            return true;
        }
        return false;
    }
    // Enter at the end of the call number goes on to the language field only in edit mode.
    // Otherwise kNotInEditMode is shown and focus returns to the title.
    if (watched == m_edtCNBRS && ui::isEnter(key)) {
        if (m_entry->editMode()) {
            m_edtBAHASA->setFocus();
        } else {
            m_ctx.dialogs.information(this, catalogue::kNotInEditMode);
            m_edtTITLE->setFocus();
        }
        return true;
    }
    // Each typed character is checked with ageCharacterAccepted. A refused key is swallowed with a
    // message, and an empty field gets the default. Keys without text, such as the arrows, and
    // Backspace pass.
    if (watched == m_edtUsia && !key->text().isEmpty() && key->key() != Qt::Key_Backspace) {
        const QString text = key->text();
        if (!catalogue::ageCharacterAccepted(text.at(0).unicode())) {
            m_ctx.dialogs.information(this, catalogue::kInvalidKey);
            if (m_edtUsia->text().isEmpty()) m_edtUsia->setText(catalogue::kDefaultAge);
            return true;
        }
    }
    // PageDown in the language, call-number and detail fields leads to SAVE.
    if (key->key() == Qt::Key_PageDown) {
        focusSaveIfEditing();
        return true;
    }
    // Any other Enter follows nextAfter. Fields it does not name keep Qt's own handling.
    if (ui::isEnter(key)) {
        if (QWidget* next = nextAfter(static_cast<QWidget*>(watched))) {
            next->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
