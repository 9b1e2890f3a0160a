/*
 * Moves copies out of the collection in two steps. stageWithdrawal copies a catalogue row from
 * tbBUKU into the staging table tbHIBAHt, and postWithdrawals then writes each staged copy into
 * tbHIBAH and removes it from tbBUKU. The posting step first records the staged rows' ids, then
 * withdraws them one by one with withdrawOne inside a single library transaction. Only after that
 * commits does it delete the finished staged rows in a second transaction on the staging table's
 * own connection. copyCarried fills both the staged rows and the withdrawn rows from the kCarried
 * field list.
 */
#include "circulation/withdrawal.h"

#include "circulation/desk_tables.h"
#include "circulation/loan_rules.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/data_module.h"
#include "store/table.h"

namespace circulation {

namespace {

// The catalogue fields a staged and a withdrawn row carry (not the picture,
// KDANGGOTA, CNTG or CNNUM).
const char* const kCarried[] = {
    "KDBARANG",   "TITLE",   "AUTHOR",    "PUBLISHER",  "OC",         "CNKLS",
    "CNRAK",      "CNBRS",   "UDC",       "KELAS",      "USIA",       "ISBN",
    "STATUS",     "KONDISI", "TGBELI",    "SHARGA",     "NMTOKO",     "NMDONATUR",
    "KDFANGGOTA", "PTGSNEW", "KEYWORD",   "DDC",        "BAHASA",     "SIMPANFILE",
    "TGNEW",      "TGEDIT",  "PTGSEDIT",  "KDPETUGASB", "KDPETUGASR", "KDPETUGASH",
    "TGPINJAM",   "TGJANJI", "TGKEMBALI", "TGHAPUS",    "JENIS",      "IO"};

// Matching is case-insensitive; a name absent from the layout counts as not a date, so it is
// copied as text.
bool isDateField(const store::Table& t, const std::string& name) {
    for (const auto& f : t.layout().fields)
        if (core::equalsIgnoreCase(f.name, name))
            return f.type == store::FieldType::Date || f.type == store::FieldType::DateTime;
    return false;
}

// Copies the carried fields of the current record of `from` into `to` (in
// insert state). Dates travel through their text; an empty one becomes the
// zero date.
void copyCarried(const store::Table& from, store::Table& to) {
    for (const char* field : kCarried) {
        // The target's layout decides how a field travels, whatever type the source holds; the
        // source is always read as text.
        if (isDateField(to, field)) {
            const std::string text = core::trim(from.asString(field));
            to.setDateTime(field, text.empty() ? core::DateTime() : core::DateTime::fromText(text));
        } else if (std::string(field) == "USIA") {
            to.setInteger(field, from.asInteger(field));
        } else {
            to.setString(field, from.asString(field));
        }
    }
}

// Only Withdrawn changes the catalogue; postWithdrawals keeps the staged row for OnLoan and
// StagedRowGone and deletes it for the other three.
enum class WithdrawResult { Withdrawn, OnLoan, Vanished, AlreadyWithdrawn, StagedRowGone };

// One staged copy withdrawn inside the batch's transaction on the library database.
WithdrawResult withdrawOne(store::DataModule& data, const core::Clock& clock, const std::string& user,
                           store::Table& staging, long long stagedRow) {
    store::Table& buku = readyTable(data, "tbBUKU", "iKodeBuku");
    store::Table& hibah = readyTable(data, "tbHIBAH", "iKodeBuku");
    // Set before gotoRowId, so the staged row is sought under the same index that postWithdrawals
    // also sets before its deletes.
    staging.setIndexName("iKodeBuku");
    if (!staging.gotoRowId(stagedRow)) return WithdrawResult::StagedRowGone;
    const std::string code = core::trim(staging.asString("KDBARANG"));
    // An empty code, or a code in neither tbBUKU nor tbHIBAH, is Vanished; a code missing from
    // tbBUKU but present in tbHIBAH is AlreadyWithdrawn. For example, "B12" found only in tbHIBAH
    // gives AlreadyWithdrawn.
    if (code.empty() || !buku.findKey({code}))
        return !code.empty() && hibah.findKey({code}) ? WithdrawResult::AlreadyWithdrawn
                                                      : WithdrawResult::Vanished;
    // The status is read from the catalogue row, not the staged copy, because the copy may have
    // been lent after it was staged.
    if (isOnLoan(buku.asString("STATUS"))) return WithdrawResult::OnLoan;

    // The tbHIBAH row is posted before the catalogue row is removed; both run inside the caller's
    // transaction, so a failure in either rolls back the pair.
    hibah.insert();
    copyCarried(staging, hibah);
    hibah.setString("KDPETUGASH", user);
    hibah.setDateTime("TGHAPUS", clock.now());
    hibah.post();
    buku.remove();
    return WithdrawResult::Withdrawn;
}

}  // namespace

void openWithdrawalTables(store::DataModule& data) {
    // The library connection must be up before tables on it are opened.
    data.ensureLibraryConnected();
    data.openTable("tbBUKU", "iKodeBuku");
    data.openTable("tbHIBAHt", "iKodeBuku");
    data.openTable("tbHIBAH", "iKodeBuku");
}

WithdrawalCounts withdrawalCounts(store::DataModule& data) {
    WithdrawalCounts c;
    c.catalogue = data.openTable("tbBUKU", "iKodeBuku").recordCount();
    c.staged = data.openTable("tbHIBAHt", "iKodeBuku").recordCount();
    c.withdrawn = data.openTable("tbHIBAH", "iKodeBuku").recordCount();
    return c;
}

WithdrawalStageOutcome stageWithdrawal(store::DataModule& data, const std::string& boxText) {
    WithdrawalStageOutcome out;
    const std::string code = core::trim(boxText);
    // An empty or all-blank box returns the default outcome, Nothing, with no message.
    if (code.empty()) return out;
    store::Table& staging = readyTable(data, "tbHIBAHt", "iKodeBuku");
    // The staging table is checked first, so a staged copy is reported as AlreadyStaged even if it
    // has since left the catalogue or been lent.
    if (staging.findKey({code})) {
        out.result = WithdrawalStage::AlreadyStaged;
        out.message =
            boxText + " is in the Temporary file, and\rready to sent to the hibah container";
        return out;
    }
    store::Table& buku = readyTable(data, "tbBUKU", "iKodeBuku");
    if (!buku.findKey({code})) {
        out.result = WithdrawalStage::NotFound;
        out.message = boxText + " not found.";
        return out;
    }
    if (isOnLoan(buku.asString("STATUS"))) {
        out.result = WithdrawalStage::OnLoan;
        out.message = onLoanMessage(code, core::trim(buku.asString("KDFANGGOTA")),
                                    buku.asDateTime("TGPINJAM"), buku.asDateTime("TGJANJI"));
        return out;
    }
    try {
        staging.insert();
        copyCarried(buku, staging);
        staging.post();
    } catch (...) {
        cancelPending({&staging});
        throw;
    }
    out.result = WithdrawalStage::Staged;
    return out;
}

std::vector<std::string> WithdrawalPost::messages() const {
    std::vector<std::string> out;
    // Messages come in a fixed order: vanished copies, then the leftover notice, then the failure
    // to empty, with the reason added only when one was given.
    if (!vanished.empty()) {
        std::string text =
            "These books are not in the Book Table any more,\rthey were taken out of the Temporary "
            "file:";
        for (const auto& line : vanished) text += "\r" + line;
        out.push_back(text);
    }
    if (leftover) out.push_back(kLeftoverMessage);
    if (leftoverKept)
        out.push_back(leftoverReason.empty()
                          ? std::string(kCannotEmptyMessage)
                          : std::string(kCannotEmptyMessage) + "\r" + leftoverReason);
    return out;
}

WithdrawalPost postWithdrawals(store::DataModule& data, const core::Clock& clock,
                               const std::string& user) {
    WithdrawalPost out;
    store::Table& staging = readyTable(data, "tbHIBAHt", "iKodeBuku");
    struct Staged {
        long long rowId;
        std::string label;
    };
    std::vector<Staged> batch;
    // Ids and labels are collected before any withdrawal, because withdrawOne moves the staging
    // cursor with gotoRowId and would disturb a walk in progress. A label is the trimmed code and
    // title, such as "B12 Some Title".
    for (staging.first(); !staging.eof(); staging.next())
        batch.push_back({staging.rowId(), core::trim(staging.asString("KDBARANG")) + " " +
                                              core::trim(staging.asString("TITLE"))});

    // Every copy in one transaction on the library file: all are withdrawn
    // or, on an engine error, none.
    std::vector<long long> done;  // staged rows to delete
    try {
        store::Transaction tx(data.dbTOVIRAK);
        for (const Staged& s : batch) {
            const WithdrawResult r = withdrawOne(data, clock, user, staging, s.rowId);
            // Skipped rows stay in the staging table; AlreadyWithdrawn falls through and is marked
            // done without being counted or named.
            if (r == WithdrawResult::OnLoan || r == WithdrawResult::StagedRowGone) continue;
            if (r == WithdrawResult::Withdrawn) ++out.withdrawn;
            if (r == WithdrawResult::Vanished) out.vanished.push_back(s.label);
            done.push_back(s.rowId);
        }
        tx.commit();
    } catch (const std::exception& e) {
        cancelPending({&data.table("tbHIBAH"), &data.table("tbBUKU")});
        out.withdrawn = 0;
        out.vanished.clear();
        // A CommitUncertain error selects the uncertain message; any other error says nothing was
        // withdrawn. Both add the engine's text.
        const bool uncertain = dynamic_cast<const store::CommitUncertain*>(&e) != nullptr;
        out.error =
            std::string(uncertain ? kWithdrawUncertainMessage : kNothingWithdrawnMessage) + "\r" + e.what();
        return out;
    }
    // Then their staged rows go, in one transaction on the workstation. Should
    // this fail, posting again finds each copy already in tHIBAH and only
    // removes its row.
    try {
        store::Transaction tx(staging.connection());
        staging.setIndexName("iKodeBuku");
        // A row that can no longer be found is skipped rather than failing the batch.
        for (long long rowId : done)
            if (staging.gotoRowId(rowId)) staging.remove();
        tx.commit();
    } catch (const std::exception& e) {
        cancelPending({&staging});
        // Here the catalogue changes are already committed, so withdrawn and vanished are kept and
        // only the error text is returned.
        out.error = e.what();
        return out;
    }
    staging.setIndexName("iKodeBuku");
    // Rows still present, such as copies on loan, trigger the empty attempt. If it fails, the
    // table's own failure reason is recorded.
    if (staging.recordCount() > 0) {
        out.leftover = true;
        out.leftoverKept = !emptyStaging(staging);
        if (out.leftoverKept) out.leftoverReason = staging.emptyFailureReason();
    }
    return out;
}

bool cancelWithdrawals(store::DataModule& data) {
    store::Table& staging = readyTable(data, "tbHIBAHt", "iKodeBuku");
    // An already empty table succeeds without calling emptyStaging.
    if (staging.recordCount() == 0) return true;
    return emptyStaging(staging);
}

std::optional<Detail> stagedDetail(store::DataModule& data, const std::string& itemCode) {
    const std::string code = core::trim(itemCode);
    store::Table& staging = readyTable(data, "tbHIBAHt", "iKodeBuku");
    if (code.empty() || !staging.findKey({code})) return std::nullopt;
    // Both lambdas read the staging cursor that findKey has just positioned.
    auto text = [&](const char* f) { return staging.asString(f); };
    auto when = [&](const char* f) {
        const std::string t = core::trim(staging.asString(f));
        // A blank date shows as the zero date's text rather than as an empty string.
        return (t.empty() ? core::DateTime() : core::DateTime::fromText(t)).toDateTimeText();
    };
    return Detail{{"Book/Call Code", text("KDBARANG")},
                  {"Title", text("TITLE")},
                  {"Author", text("AUTHOR")},
                  {"Publisher", text("PUBLISHER")},
                  {"UDC", text("UDC")},
                  {"DDC", text("DDC")},
                  {"Language", text("BAHASA")},
                  {"Kata Kunci", text("KEYWORD")},
                  {"ISBN", text("ISBN")},
                  {"Asli / Copy", text("OC")},
                  {"Kondisi", text("KONDISI")},
                  {"Kelas", text("KELAS")},
                  {"Usia", text("USIA")},
                  {"Status", text("STATUS")},
                  {"Peminjam", text("KDFANGGOTA")},
                  {"Tgl Pinjam", when("TGPINJAM")},
                  {"Room", text("CNKLS")},
                  {"Rack", text("CNRAK")},
                  {"Row", text("CNBRS")}};
}

}  // namespace circulation
