/*
 * Reads and writes the slip settings as name/value rows of the SISTEM table, and builds the loan
 * or return slip of a batch. The caller takes the staged rows with loansAboutToSave or
 * returnsAboutToPost before the batch runs, then passes them to loanSlipAfterSave or
 * returnSlipAfterPost, which keep only the rows found written in tKARTU or tSEJARAH. These lookups
 * move the shared tables' current rows.
 */
#include "circulation/receipts.h"

#include "circulation/desk_tables.h"
#include "core/text.h"
#include "store/data_module.h"
#include "store/key_values.h"
#include "store/table.h"

namespace circulation {

namespace {

std::string variable(store::Table& sistem, const char* name, const std::string& fallback) {
    auto v = store::readVariable(sistem, store::kSettingsLayout, name);
    // A missing row gives the fallback; a present row gives its trimmed value, even when blank.
    return v ? core::trim(*v) : fallback;
}

// Updates the row, or adds it to a workstation file made before the setting existed.
void putVariable(store::Table& sistem, const char* name, const std::string& value) {
    if (store::writeVariable(sistem, store::kSettingsLayout, name, value)) return;
    sistem.insert();
    sistem.setString("VAR", name);
    sistem.setString("ISI", value);
    sistem.post();
}

bool sameText(const std::string& a, const std::string& b) {
    return core::equalsIgnoreCase(core::trim(a), core::trim(b));
}

printing::SlipContent headed(printing::SlipKind kind, const SlipHeader& h) {
    printing::SlipContent slip;
    slip.kind = kind;
    slip.libraryName = h.libraryName;
    slip.printedAt = h.printedAt;
    // The library name and time are copied as given; the member and librarian texts are trimmed.
    slip.memberName = core::trim(h.memberName);
    slip.memberCode = core::trim(h.memberCode);
    slip.librarian = core::trim(h.librarian);
    return slip;
}

printing::SlipLine lineOf(const LoanRecord& r) {
    return {core::trim(r.itemCode), core::trim(r.title), r.due, r.daysLate, r.amount};
}

// Whether the loan table (on iKDBARANG) holds a row of this copy and member
// lent at the record's time (and, for the history, taken back at its time).
bool holdsRow(store::Table& table, const LoanRecord& r, bool returned) {
    const std::string code = core::trim(r.itemCode);
    // The table must be on iKDBARANG; the code is trimmed but not upper-cased, and the walk stops
    // at the first row of another copy.
    if (code.empty() || !table.findKey({code})) return false;
    for (; !table.eof() && sameText(table.asString("KDBARANG"), code); table.next()) {
        // Borrow and return times must match exactly, so a row written with a different time is
        // not counted.
        if (sameText(table.asString("KDFANGGOTA"), r.memberCode) &&
            table.asDateTime("TGPINJAM") == r.borrowed &&
            (!returned || table.asDateTime("TGKEMBALI") == r.returned))
            return true;
    }
    return false;
}

}  // namespace

SlipSettings readSlipSettings(store::DataModule& data) {
    store::Table& sistem = data.table("tbSISTEM");
    SlipSettings s;
    const std::string name = variable(sistem, kLibraryNameVariable, s.libraryName);
    // A blank stored name keeps the default, matching slipSettingRows, which writes a blank name
    // as the default.
    if (!name.empty()) s.libraryName = name;
    // Any value but "A6" (in any case), or no row at all, gives the 80 mm roll.
    s.paper = core::equalsIgnoreCase(variable(sistem, kSlipPaperVariable, ""), "A6")
                  ? printing::SlipPaper::A6
                  : printing::SlipPaper::Roll80;
    s.printerName = variable(sistem, kSlipPrinterVariable, "");
    // Any nonblank stored value turns preview or off on, not only "Y".
    s.preview = !variable(sistem, kSlipPreviewVariable, "").empty();
    s.off = !variable(sistem, kSlipOffVariable, "").empty();
    return s;
}

std::vector<std::pair<std::string, std::string>> slipSettingRows(const SlipSettings& s) {
    const std::string name = core::trim(s.libraryName);
    return {{kLibraryNameVariable, name.empty() ? SlipSettings{}.libraryName : name},
            {kSlipPaperVariable, s.paper == printing::SlipPaper::A6 ? "A6" : "80MM"},
            {kSlipPrinterVariable, core::trim(s.printerName)},
            {kSlipPreviewVariable, s.preview ? "Y" : ""},
            {kSlipOffVariable, s.off ? "Y" : ""}};
}

void writeSlipSettings(store::DataModule& data, const SlipSettings& s) {
    store::Table& sistem = data.table("tbSISTEM");
    // Each row is written and posted on its own, with no transaction around them.
    for (const auto& [name, value] : slipSettingRows(s)) putVariable(sistem, name.c_str(), value);
}

void rememberSlipPrinter(store::DataModule& data, const std::string& printerName) {
    putVariable(data.table("tbSISTEM"), kSlipPrinterVariable, core::trim(printerName));
}

// Only rows whose trimmed STATUS equals kLoanStaged are slip candidates; other rows of the view
// are left out.
std::vector<LoanRecord> loansAboutToSave(store::DataModule& data) {
    std::vector<LoanRecord> out;
    for (LoanRow& row : loanRows(readyTable(data, "tbKARTUb", "iKDBARANG")))
        if (core::trim(row.loan.status) == kLoanStaged) out.push_back(std::move(row.loan));
    return out;
}

std::vector<LoanRecord> returnsAboutToPost(store::DataModule& data) {
    std::vector<LoanRecord> out;
    for (LoanRow& row : loanRows(readyTable(data, "tbKARTUr", "iKDBARANG")))
        out.push_back(std::move(row.loan));
    return out;
}

std::optional<printing::SlipContent> loanSlipAfterSave(store::DataModule& data,
                                                       const SlipHeader& header,
                                                       const std::vector<LoanRecord>& staged) {
    printing::SlipContent slip = headed(printing::SlipKind::Loan, header);
    // Readied on the item-code index because holdsRow looks loans up by copy.
    store::Table& kartu = readyTable(data, "tbKARTU", "iKDBARANG");
    for (const LoanRecord& loan : staged)
        // Lent by this SAVE: the open loan of this copy to this member at the staged time.
        if (holdsRow(kartu, loan, false)) slip.lines.push_back(lineOf(loan));
    // No slip when no staged row was found written, as after a rolled-back batch or an empty
    // snapshot.
    if (slip.lines.empty()) return std::nullopt;
    return slip;
}

std::optional<printing::SlipContent> returnSlipAfterPost(store::DataModule& data,
                                                         const SlipHeader& header,
                                                         const std::vector<LoanRecord>& staged) {
    printing::SlipContent slip = headed(printing::SlipKind::Return, header);
    // Here the return time must match as well as the copy, member and borrow time.
    store::Table& sejarah = readyTable(data, "tbSEJARAH", "iKDBARANG");
    for (const LoanRecord& ret : staged)
        // Posted: the history holds this very return.
        if (holdsRow(sejarah, ret, true)) slip.lines.push_back(lineOf(ret));
    if (slip.lines.empty()) return std::nullopt;
    return slip;
}

}  // namespace circulation
