/*
 * A read-only dialog showing one copy's BookDetail, with buttons that open a product search for
 * the title, author, publisher or ISBN. A cover frame sits over the left end of the shelf-location
 * row. Clicking it switches it between a narrow width and a wide one that hides the room, rack and
 * row boxes. placeCover keeps the cover on the row whenever the dialog or the row moves or
 * resizes, and when the dialog is shown.
 */
#include "search/uDetailBuku.h"

#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

namespace {

// The narrow cover spans only the blank start of the row, since the first box begins 4 pixels
// further on.
constexpr int kCoverNarrow = 50;
// The boxes sit at x = 54, 118 and 182, each 60 wide, so the last ends at 242, inside the
// 250-pixel wide cover.
constexpr int kCoverWide = 250;
constexpr int kLocationBoxWidth = 60;

}  // namespace

TfrmDetailBuku::TfrmDetailBuku(ui::AppContext& ctx, const search::BookDetail& d, QWidget* parent)
    : QDialog(parent), m_ctx(ctx) {
    setObjectName("frmDetailBuku");
    setWindowTitle("Detail Book");
    auto* layout = new QVBoxLayout(this);

    // Every box is read-only: nothing here can be edited, and nothing is
    // ever written back. The boxes stay enabled so their text reads in full
    // colour and can be selected; the keyboard passes them by.
    auto* panel = new QFrame(this);
    panel->setObjectName("pnlDetail");
    auto* form = new QFormLayout(panel);
    // The cursor is put at position 0 so that long texts show their beginning.
    auto box = [&](const char* name, const std::string& text, QWidget* owner) {
        auto* edit = new QLineEdit(ui::qs(text), owner);
        edit->setObjectName(name);
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::ClickFocus);
        edit->setCursorPosition(0);
        return edit;
    };
    m_title = box("edtTITLE", d.title, panel);
    m_author = box("edtAUTHOR", d.author, panel);
    m_publisher = box("edtPUBLISHER", d.publisher, panel);
    form->addRow("Title", m_title);
    form->addRow("Author", m_author);
    form->addRow("Publisher", m_publisher);
    form->addRow("Book/Call Code", box("edtKDBARANG", d.itemCode, panel));

    // The location row: a blank area, then the three shelf boxes at fixed places,
    // so that the widened area covers exactly them.
    m_location = new QWidget(panel);
    m_location->setObjectName("pnlLocation");
    const int labelHeight = fontMetrics().height() + 2;
    // A throwaway line edit supplies the default box height, so the fixed row matches the other
    // boxes.
    const int boxHeight = QLineEdit().sizeHint().height();
    m_location->setFixedSize(kCoverWide + 10, labelHeight + boxHeight);
    int x = kCoverNarrow + 4;
    for (auto [caption, name, text] :
         {std::tuple{"Room", "edtCNKLS", &d.room}, std::tuple{"Rack", "edtCNRAK", &d.rack},
          std::tuple{"Row", "edtCNBRS", &d.row}}) {
        auto* label = new QLabel(caption, m_location);
        label->setGeometry(x, 0, kLocationBoxWidth, labelHeight);
        auto* edit = box(name, *text, m_location);
        edit->setGeometry(x, labelHeight, kLocationBoxWidth, boxHeight);
        x += kLocationBoxWidth + 4;
    }
    // The filter lets the cover follow the row when the form layout moves or resizes it.
    m_location->installEventFilter(this);
    form->addRow(m_location);

    form->addRow("Dewey DC", box("edtDDC", d.ddc, panel));
    auto* udcRow = new QHBoxLayout;
    udcRow->addWidget(box("edtUDC", d.udc, panel));
    // The author appears a second time, narrowed, beside the UDC.
    auto* authorAgain = box("edtAUTHOR2", d.author, panel);
    authorAgain->setMaximumWidth(120);
    udcRow->addWidget(authorAgain);
    form->addRow("UDC", udcRow);
    form->addRow("Language", box("edtBAHASA", d.language, panel));
    form->addRow("Kata Kunci", box("edtKEYWORD", d.keyword, panel));
    m_isbn = box("edtISBN", d.isbn, panel);
    form->addRow("ISBN", m_isbn);
    form->addRow("Asli / Copy", box("edtOC", d.originalOrCopy, panel));
    form->addRow("Kondisi", box("edtKONDISI", d.condition, panel));
    form->addRow("Kelas", box("edtKELAS", d.schoolClass, panel));
    form->addRow("Usia", box("edtUSIA", d.age, panel));
    form->addRow("Status", box("edtSTATUS", d.status, panel));
    // The box named edtKDANGGOTA shows the borrower read from KDFANGGOTA.
    form->addRow("Peminjam", box("edtKDANGGOTA", d.borrower, panel));
    form->addRow("Tgl Pinjam", box("edtTGPINJAM", d.borrowDate, panel));
    form->addRow("Last seen", box("edtLastSeen", d.lastSeen, panel));
    layout->addWidget(panel);

    layout->addWidget(new QLabel("More info on the website by : ", this));
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption, search::ProductField field) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // Enter presses the button that has the focus (the boxes above take
        // no keyboard focus), so the look-ups are reached without a mouse.
        b->setAutoDefault(true);
        connect(b, &QPushButton::clicked, this, [this, field] { lookUp(field); });
        buttons->addWidget(b);
        return b;
    };
    button("bbtWebTitle", "TITLE", search::ProductField::Title);
    button("bbtWebAuthor", "AUTHOR", search::ProductField::Author);
    button("bbtWebPublisher", "PUBLISHER", search::ProductField::Publisher);
    m_isbnButton = button("bbtWebISBN", "ISBN", search::ProductField::Isbn);
    layout->addLayout(buttons);

    // The cover belongs to the window, not to the disabled panel, so that it
    // takes clicks; it is kept over the location row's left end.
    m_cover = new QFrame(this);
    m_cover->setObjectName("pnlCover");
    m_cover->setAutoFillBackground(true);
    m_cover->installEventFilter(this);
    // Only the size is set here; the position is set by placeCover once the layout has placed the
    // row.
    m_cover->resize(kCoverNarrow, m_location->height());
    // Raising it makes the cover paint over the location boxes it spans.
    m_cover->raise();

    adjustSize();
    // Centred on the main window, whichever window opened it.
    QWidget* anchor = parentWidget();
    while (anchor && anchor->parentWidget()) anchor = anchor->parentWidget();
    // The dialog's centre is set on the top-level ancestor's frame; with no parent, the default
    // position stays.
    if (anchor) move(anchor->frameGeometry().center() - rect().center());
    // The cover is placed after adjustSize, when the row's final position is known.
    placeCover();
}

void TfrmDetailBuku::lookUp(search::ProductField field) {
    // Any field other than title, author or publisher reads the ISBN box.
    QLineEdit* source = field == search::ProductField::Title       ? m_title
                        : field == search::ProductField::Author    ? m_author
                        : field == search::ProductField::Publisher ? m_publisher
                                                                   : m_isbn;
    const search::ProductLookup lookup = search::productLookup(field, ui::ss(source->text()));
    if (!lookup.blankMessage.empty()) {
        // For a blank box, only the message is shown and nothing is opened.
        m_ctx.dialogs.information(this, ui::qs(lookup.blankMessage));
        return;
    }
    m_ctx.opener.openUrl(ui::qs(lookup.address));
    m_isbnButton->setFocus();
}

void TfrmDetailBuku::toggleLocationCover() {
    // The cover's width is its only state: wide becomes narrow, and anything else becomes wide.
    m_cover->resize(locationCovered() ? kCoverNarrow : kCoverWide, m_cover->height());
    placeCover();
}

bool TfrmDetailBuku::locationCovered() const { return m_cover->width() == kCoverWide; }

void TfrmDetailBuku::placeCover() {
    // The cover is a child of the dialog, so the row's corner is mapped into dialog coordinates.
    const QPoint at = m_location->mapTo(this, QPoint(0, 0));
    m_cover->setGeometry(at.x(), at.y(), m_cover->width(), m_location->height());
    m_cover->raise();
}

bool TfrmDetailBuku::eventFilter(QObject* watched, QEvent* event) {
    // The click is consumed so that it goes no further.
    if (watched == m_cover && event->type() == QEvent::MouseButtonPress) {
        toggleLocationCover();
        return true;
    }
    // The event is still passed on, so the row handles its own move or resize as usual.
    if (watched == m_location && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeCover();
    return QDialog::eventFilter(watched, event);
}

void TfrmDetailBuku::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The layout may have moved the row, so the cover is placed again.
    placeCover();
}

void TfrmDetailBuku::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Positions are final only once the dialog is shown, so the cover is placed again here.
    placeCover();
}
