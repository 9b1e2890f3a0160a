/*
 * Book label window built on QueuePrintWindow. labelConfig names its queue table tbCetakLabel, the
 * copy query tqBUKU and ten detail captions. The overrides find a copy by code or from the picked
 * query row, keep it in m_copy and show it; queueDetail queues m_copy, and print prints the whole
 * label queue.
 */
#include "printing/uCetakLabel.h"

#include "core/help_files.h"
#include "store/query.h"

namespace {

// The ten detail captions match, in order, the ten values showCopy passes to showDetail.
QueuePrintWindow::Config labelConfig() {
    return {"frmCetakLabel",
            "Book Label Printing",
            {"This table will be automatically fill went you input a book, other wise if you prefer to do manually, "
             "you may delete all and input manually by entering book ID.",
             "Deleting data in this temporary table did not causing delete in the main table."},
            "Enter books ID:",
            "edtKDBARANG",
            printing::CodeSet::C,
            "tbCetakLabel",
            "dbgCetakLabel",
            "tqBUKU",
            "dbgBUKU",
            {"JENIS", "TITLE", "AUTHOR", "PUBLISHER", "OC", "CNKLS", "CNRAK", "CNBRS", "CNTG", "CNNUM",
             "UDC", "KELAS", "USIA", "ISBN", "GAMBAR", "STATUS", "KONDISI", "KDANGGOTA", "PTGSNEW", "TGPINJAM",
             "IO", "KEYWORD", "KDBARANG", "DDC", "BAHASA", "SIMPANFILE", "TGNEW", "TGEDIT", "PTGSEDIT"},
            {"Book/Call Code", "TITLE", "Author", "Publisher", "Room", "Rak", "Row", "UDC", "DDC", "AUT"},
            "Do you want to sent this book to the Listing?",
            core::kHelpPrinting};
}

}  // namespace

TfrmCetakLabel::TfrmCetakLabel(ui::AppContext& ctx, QWidget* parent)
    : QueuePrintWindow(ctx, labelConfig(), parent) {
    build();
}

void TfrmCetakLabel::openTables() { printing::openLabelTables(m_ctx.data); }

void TfrmCetakLabel::showCopy(const printing::LabelDetail& c) {
    m_copy = c;
    showDetail({c.code, c.title, c.author, c.publisher, c.room, c.rack, c.row, c.udc, c.ddc, c.aut});
}

bool TfrmCetakLabel::findDetail(const std::string& code) {
    const auto copy = printing::findCopy(m_ctx.data, code);
    // An unknown code leaves m_copy and the panel as they were.
    if (!copy) return false;
    showCopy(*copy);
    return true;
}

std::string TfrmCetakLabel::detailOfPickedRow() {
    // The copy is read from the query's current row, and its code goes back to the base window.
    showCopy(printing::copyOfQueryRow(m_ctx.data.query("tqBUKU")));
    return m_copy.code;
}

printing::QueueOutcome TfrmCetakLabel::queueDetail() {
    // The copy the detail panel shows, by its stored code.
    return printing::queueLabel(m_ctx.data, m_ctx.env.databaseDirectory, m_copy);
}

printing::PrintOutcome TfrmCetakLabel::print() {
    return printing::printLabels(m_ctx.data, m_ctx.env.systemDirectory, m_ctx.env.databaseDirectory);
}
