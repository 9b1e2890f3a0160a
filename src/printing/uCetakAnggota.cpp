/*
 * Member card window built on QueuePrintWindow. cardConfig gives the base window its names, texts,
 * queue table, member query and detail captions, and the overrides supply members to it. A code
 * typed in, or a row picked in tqANGGOTA, becomes m_member and is shown; queueDetail queues that
 * m_member, and print prints the queue in the chosen orientation. "Insert all member" queues every
 * member in one call and reports each problem afterwards.
 */
#include "printing/uCetakAnggota.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/help_files.h"
#include "core/text.h"
#include "store/query.h"

namespace {

// There are three detail captions, matching the three values showMember passes: code, name and
// family.
QueuePrintWindow::Config cardConfig() {
    return {"frmCetakAnggota",
            "Member Card Printing",
            {"You may input Member ID list to print.      Search one by one, or insert all member for quick input.",
             "Deleting data in this temporary table did not causing delete in the main table."},
            "Enter member familiar(call name:)",
            "edtKDFANGGOTA",
            printing::CodeSet::A,
            "tbCetakAnggota",
            "dbgCetakAnggota",
            "tqANGGOTA",
            "dbgANGGOTA",
            {"KDFANGGOTA", "KDFKELUARGA", "NMANGGOTA", "ALAMAT", "TELP", "HP", "EMAIL", "GAMBAR", "KELAS", "WEB",
             "DENDA", "MAXPINJAM", "LAMAPINJAM", "JLHPINJAM"},
            {"Call Name", "Full Name", "Family Name"},
            "Do you want to sent this MemberID to the Listing?",
            core::kHelpPrinting};
}

}  // namespace

TfrmCetakAnggota::TfrmCetakAnggota(ui::AppContext& ctx, QWidget* parent)
    : QueuePrintWindow(ctx, cardConfig(), parent) {
    // build() runs before the code box and the bottom row are used below.
    build();
    // Member codes: typed letters become upper case, at most 20 characters.
    m_edtCode->setMaxLength(20);
    // textEdited fires only on the user's own edits, not on the setText below, so this handler
    // does not trigger itself. The cursor is put back where it was: typing "ab" gives "AB" with
    // the cursor still after the B.
    connect(m_edtCode, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = ui::qs(core::asciiUpper(ui::ss(text)));
        if (upper == text) return;
        const int at = m_edtCode->cursorPosition();
        m_edtCode->setText(upper);
        m_edtCode->setCursorPosition(at);
    });

    auto* insertAll = new QPushButton("Insert all member", this);
    insertAll->setObjectName("btnInsertAll");
    insertAll->setAutoDefault(false);
    connect(insertAll, &QPushButton::clicked, this, [this] { insertAllClicked(); });
    m_bottom->addWidget(insertAll);

    auto* orientation = new QGroupBox("Select the orientation", this);
    orientation->setObjectName("rgOrientation");
    auto* row = new QHBoxLayout(orientation);
    m_rbLandscape = new QRadioButton("Landscape", orientation);
    m_rbLandscape->setObjectName("rbLandscape");
    m_rbPortrait = new QRadioButton("Portrait", orientation);
    m_rbPortrait->setObjectName("rbPortrait");
    // Landscape is preselected.
    m_rbLandscape->setChecked(true);
    row->addWidget(m_rbLandscape);
    row->addWidget(m_rbPortrait);
    m_bottom->addWidget(orientation);
    m_bottom->addStretch();
}

bool TfrmCetakAnggota::landscape() const { return m_rbLandscape->isChecked(); }

void TfrmCetakAnggota::openTables() { printing::openCardTables(m_ctx.data); }

void TfrmCetakAnggota::showMember(const printing::CardDetail& m) {
    // m_member keeps the shown member; queueDetail queues this one, not whatever the code box now
    // holds.
    m_member = m;
    showDetail({m.code, m.name, m.family});
}

bool TfrmCetakAnggota::findDetail(const std::string& code) {
    const auto member = printing::findMember(m_ctx.data, code);
    // When no member has the code, the shown member stays as it was.
    if (!member) return false;
    showMember(*member);
    return true;
}

std::string TfrmCetakAnggota::detailOfPickedRow() {
    showMember(printing::memberOfQueryRow(m_ctx.data.query("tqANGGOTA")));
    return m_member.code;
}

printing::QueueOutcome TfrmCetakAnggota::queueDetail() {
    return printing::queueCard(m_ctx.data, m_ctx.env.databaseDirectory, m_member);
}

void TfrmCetakAnggota::insertAllClicked() {
    m_pnlDetail->show();
    printing::InsertAllOutcome out;
    ui::guarded(m_ctx, this, [&] {
        // Messages from the callback appear while the call runs; the problems it returns are shown
        // afterwards, one error dialog each.
        out = printing::queueAllMembers(m_ctx.data, m_ctx.env.databaseDirectory,
                                        [this](const std::string& message) {
                                            m_ctx.dialogs.information(this, ui::qs(message));
                                        });
    });
    for (const auto& problem : out.problems) m_ctx.dialogs.error(this, ui::qs(problem));
    // The queue is reloaded and the code box reset after the problems have been shown.
    reloadQueue();
    resetCodeBox();
}

printing::PrintOutcome TfrmCetakAnggota::print() {
    // The orientation radio buttons decide which card template printCards uses.
    return printing::printCards(m_ctx.data, m_ctx.env.systemDirectory, m_ctx.env.databaseDirectory, landscape());
}
