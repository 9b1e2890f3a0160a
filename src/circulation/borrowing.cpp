/*
 * Lending desk logic over the data module's named tables: members and copies are read from the
 * library database, and loans are staged in the workstation table tbKARTUb. checkCopyForBorrow
 * decides whether a copy may be staged, and stageLoan writes it with status kLoanStaged. saveLoans
 * lends every staged row in one library transaction, then marks the lent rows kLoanOpen in a
 * second transaction on the staging table's own connection. Because the two commits are separate,
 * lendOne recognises a loan already written by an earlier save whose marking step failed. Failed
 * writes cancel the pending edits on the tables they touched before the error is passed on.
 */
#include "circulation/borrowing.h"

#include "circulation/desk_tables.h"
#include "circulation/loan_record.h"
#include "circulation/loan_rules.h"
#include "core/error.h"
#include "core/text.h"
#include "schoolyear/statistics_counts.h"
#include "store/connection.h"
#include "store/data_module.h"
#include "store/table.h"

namespace circulation {

void openDeskTables(store::DataModule& data) {
    data.ensureLibraryConnected();
    data.openTable("tbANGGOTA", "iKDFANGGOTA");
    data.openTable("tbBUKU", "iKodeBuku");
    data.openTable("tbKARTU", "iKDBARANG");
    data.openTable("tbSEJARAH", "iKDBARANG");
    data.openTable("tbKARTUb", "iKDBARANG");
    data.openTable("tbKARTUr", "iKDBARANG");
}

std::string Member::penaltyText() const { return core::formatAmount(penaltyRate); }

std::optional<Member> findMember(store::DataModule& data, const std::string& typed) {
    // Member codes are matched trimmed and upper-cased, so " ab12 " is looked up as "AB12"; text
    // that trims to nothing returns no member without touching the table.
    const std::string code = core::asciiUpper(core::trim(typed));
    if (code.empty()) return std::nullopt;
    store::Table& t = readyTable(data, "tbANGGOTA", "iKDFANGGOTA");
    if (!t.findKey({code})) return std::nullopt;
    Member m;
    // Only code, family and class are trimmed; the other strings keep their stored padding.
    m.code = core::trim(t.asString("KDFANGGOTA"));
    m.family = core::trim(t.asString("KDFKELUARGA"));
    m.name = t.asString("NMANGGOTA");
    m.address = t.asString("ALAMAT");
    m.phone = t.asString("TELP");
    m.mobile = t.asString("HP");
    m.email = t.asString("EMAIL");
    m.web = t.asString("WEB");
    m.memberClass = core::trim(t.asString("KELAS"));
    m.onLoan = t.asInteger("JLHPINJAM");
    m.maxBorrow = t.asInteger("MAXPINJAM");
    m.limitDays = t.asInteger("LAMAPINJAM");
    m.penaltyRate = t.asFloat("DENDA");
    return m;
}

std::string memberNotFoundMessage(const std::string& trimmedText) {
    return "[" + trimmedText + "] not found, please.. select from the Grid.";
}

std::optional<Copy> findCopy(store::DataModule& data, const std::string& code) {
    const std::string c = core::trim(code);
    if (c.empty()) return std::nullopt;
    store::Table& t = readyTable(data, "tbBUKU", "iKodeBuku");
    if (!t.findKey({c})) return std::nullopt;
    Copy copy;
    copy.code = core::trim(t.asString("KDBARANG"));
    copy.title = t.asString("TITLE");
    copy.author = t.asString("AUTHOR");
    copy.publisher = t.asString("PUBLISHER");
    copy.status = t.asString("STATUS");
    copy.borrower = t.asString("KDFANGGOTA");
    copy.borrowed = t.asDateTime("TGPINJAM");
    copy.due = t.asDateTime("TGJANJI");
    return copy;
}

std::string leaverMessage(store::DataModule& data, const std::string& memberCode) {
    const std::string code = core::trim(memberCode);
    // An empty code, a library without the leavers table layout, or a member not in tbALUMNI each
    // give an empty message.
    if (code.empty()) return {};
    data.ensureLibraryConnected();
    // A library from before the school-year tables has no leavers.
    if (!data.dbTOVIRAK.tableLayout(schoolyear::kLeaversTable)) return {};
    store::Table& leavers = readyTable(data, "tbALUMNI", "iKDFANGGOTA");
    if (!leavers.findKey({code})) return {};
    const std::string left = leavers.asDateTime("TGKELUAR").toDateText();
    return "This member left the school (class " + core::trim(leavers.asString("KELAS")) + ", " + left +
           ") and cannot borrow any more. Books the member still holds are taken back with RETURN.";
}

std::int64_t borrowStagingCount(store::DataModule& data) {
    return readyTable(data, "tbKARTUb", "iKDBARANG").recordCount();
}

bool isStagedForBorrow(store::DataModule& data, const std::string& code) {
    const std::string c = core::trim(code);
    // An empty trimmed code is never reported as staged, and no lookup is made for it.
    return !c.empty() && readyTable(data, "tbKARTUb", "iKDBARANG").findKey({c});
}

// Reads the member's open loans first, then inserts one row per loan inside a transaction on
// dbSETCLT. On any failure the view's pending insert is cancelled and the error rethrown before
// the commit. The count returned covers the whole view.
std::int64_t fillOpenLoanView(store::DataModule& data, const Member& member, ViewClass viewClass) {
    store::Table& view = readyTable(data, "tbKARTUb", "iKDBARANG");
    const std::vector<LoanRecord> loans = openLoansOf(data, member.code);
    store::Transaction tx(data.dbSETCLT);
    try {
        for (const LoanRecord& loan : loans) {
            LoanRecord row;
            row.written = loan.written;
            row.itemCode = loan.itemCode;
            row.title = loan.title;
            row.author = loan.author;
            row.publisher = loan.publisher;
            row.memberCode = member.code;
            row.memberName = loan.memberName;
            row.familyCode = member.family;
            // The borrow view shows the member's current class, and the return view keeps the
            // class the loan was made under: a member moved from 7A to 8A still shows 7A on an old
            // loan.
            row.memberClass =
                viewClass == ViewClass::Member ? member.memberClass : loan.memberClass;
            row.lentBy = loan.lentBy;
            row.borrowed = loan.borrowed;
            row.due = loan.due;
            row.status = loan.status;
            row.rate = loan.rate;  // kept for the return view's penalty
            row.info = loan.info;
            view.insert();
            writeLoan(view, row);
            view.post();
        }
        tx.commit();
    } catch (...) {
        cancelPending({&view});
        throw;
    }
    return view.recordCount();
}

StagingLoad loadBorrowStaging(store::DataModule& data, const Member& member) {
    StagingLoad load;
    store::Table& staging = readyTable(data, "tbKARTUb", "iKDBARANG");
    // When emptying fails, nothing is added and rows reports what is left in the table.
    const bool emptied = emptyStaging(staging);
    staging.setIndexName("iKDBARANG");
    if (!emptied) {
        load.emptied = false;
        load.rows = staging.recordCount();
        return load;
    }
    load.rows = fillOpenLoanView(data, member, ViewClass::Member);
    return load;
}

std::string copyNotFoundQuestion(const std::string& code) {
    return code + " not found. select [Cancell] button if you want to try search by TITLE ?";
}

// Example: count 3, maxBorrow 3 and a scanned copy give "... Order borrow for now: 3, Max.
// allowed: 3", then "Cancel this operation ?" and the indented note on carriage-return-separated
// lines. A title-list pick says "Amount to borrowed now:" and has no indent.
std::string limitQuestion(std::int64_t count, std::int64_t maxBorrow, CopySource source) {
    const bool scanned = source == CopySource::ItemCode;
    return std::string("This member was get the limit to borrow. ") +
           (scanned ? "Order borrow for now: " : "Amount to borrowed now: ") +
           std::to_string(count) + ", Max. allowed: " + std::to_string(maxBorrow) +
           "\rCancel this operation ?\r" + (scanned ? "               " : "") +
           "(Select [cancell] button to continue anyway)";
}

// An empty trimmed code returns check Empty with nothing set. A typed code is tested against
// staging before the catalogue, so a staged code is reported even if the copy has since gone. A
// pick is looked up first and its stored code is tested; a vanished pick returns NotFound with no
// message.
CopyOutcome checkCopyForBorrow(store::DataModule& data, const std::string& typedCode,
                               std::int64_t maxBorrow, CopySource source) {
    CopyOutcome out;
    const std::string code = core::trim(typedCode);
    if (code.empty()) return out;
    if (source == CopySource::ItemCode) {
        if (isStagedForBorrow(data, code)) {
            out.check = CopyCheck::AlreadyStaged;
            out.message = kAlreadyStagedMessage;
            return out;
        }
        out.copy = findCopy(data, code);
        if (!out.copy) {
            out.check = CopyCheck::NotFound;
            out.message = copyNotFoundQuestion(code);
            return out;
        }
    } else {
        // A picked copy that has gone in the meantime: nothing more happens.
        out.copy = findCopy(data, code);
        if (!out.copy) {
            out.check = CopyCheck::NotFound;
            return out;
        }
        if (isStagedForBorrow(data, out.copy->code)) {
            out.check = CopyCheck::AlreadyStaged;
            out.message = kAlreadyStagedMessage;
            return out;
        }
    }
    // The list leaves copies on loan out, but one may have been lent since.
    if (isOnLoan(out.copy->status)) {
        out.check = CopyCheck::OnLoan;
        out.message = onLoanMessage(core::trim(out.copy->title), core::trim(out.copy->borrower),
                                    out.copy->borrowed, out.copy->due);
        return out;
    }
    // The limit counts every staging row, open loans included. With maxBorrow 3, two rows give
    // Ready and three give OverLimit; maxBorrow 0 makes every copy OverLimit.
    const std::int64_t count = borrowStagingCount(data);
    if (count < maxBorrow) {
        out.check = CopyCheck::Ready;
    } else {
        out.check = CopyCheck::OverLimit;
        out.message = limitQuestion(count, maxBorrow, source);
    }
    return out;
}

void stageLoan(store::DataModule& data, const core::Clock& clock, const std::string& user,
               const Member& member, const Copy& copy) {
    store::Table& staging = readyTable(data, "tbKARTUb", "iKDBARANG");
    // One clock reading serves as the written time, the borrowed time and the base of the due
    // date, so loanAlreadyWritten can later match the exact borrow time.
    const core::DateTime now = clock.now();
    LoanRecord row;
    row.written = now;
    row.itemCode = copy.code;
    row.title = copy.title;
    row.author = copy.author;
    row.publisher = copy.publisher;
    row.memberCode = member.code;
    row.memberName = member.name;
    row.familyCode = member.family;
    row.memberClass = member.memberClass;
    row.lentBy = user;
    row.borrowed = now;
    row.due = dueDate(now, member.limitDays);
    row.status = kLoanStaged;
    row.rate = member.penaltyRate;
    // A failed insert or post is cancelled on the staging table before rethrowing, so no
    // half-written row stays pending.
    try {
        staging.insert();
        writeLoan(staging, row);
        staging.post();
    } catch (...) {
        cancelPending({&staging});
        throw;
    }
}

namespace {

// After a batch, Lent and AlreadyLent both mean the loan exists in tbKARTU; OnLoan carries the
// other borrower's code, and Vanished means the copy is no longer in tbBUKU.
enum class LendResult { Lent, AlreadyLent, OnLoan, Vanished };

struct Lend {
    LendResult result = LendResult::Lent;
    std::string borrower;
    schoolyear::LoanCount count;  // what a loan made adds to the monthly counts
};

// Whether tKARTU already holds this very loan: a save whose staging mark was
// lost after the library commit.
bool loanAlreadyWritten(store::Table& kartu, const LoanRecord& staged) {
    // Starts at the first tbKARTU row for the code and walks forward while the code still matches,
    // ignoring case; a row counts only if it is on loan to the same member with the same borrow
    // time.
    const std::string code = core::trim(staged.itemCode);
    if (!kartu.findKey({code})) return false;
    for (; !kartu.eof() && core::equalsIgnoreCase(core::trim(kartu.asString("KDBARANG")), code);
         kartu.next()) {
        if (isOnLoan(kartu.asString("STATUS")) &&
            core::equalsIgnoreCase(core::trim(kartu.asString("KDFANGGOTA")),
                                   core::trim(staged.memberCode)) &&
            kartu.asDateTime("TGPINJAM") == staged.borrowed)
            return true;
    }
    return false;
}

// One copy lent inside the batch's transaction on the library database.
Lend lendOne(store::DataModule& data, const LoanRecord& staged) {
    store::Table& buku = readyTable(data, "tbBUKU", "iKodeBuku");
    store::Table& kartu = readyTable(data, "tbKARTU", "iKDBARANG");
    store::Table& anggota = readyTable(data, "tbANGGOTA", "iKDFANGGOTA");
    const std::string code = core::trim(staged.itemCode);
    // The copy is read again inside the transaction. A missing copy gives Vanished; a copy on loan
    // gives AlreadyLent when this very loan is already in tbKARTU, and otherwise OnLoan with the
    // current borrower.
    if (!buku.findKey({code})) return {LendResult::Vanished, {}};
    if (isOnLoan(buku.asString("STATUS"))) {
        if (loanAlreadyWritten(kartu, staged)) return {LendResult::AlreadyLent, {}};
        return {LendResult::OnLoan, core::trim(buku.asString("KDFANGGOTA"))};
    }

    // The monthly count is taken from the staged loan's time and class and from the copy's DDC and
    // KELAS before anything is written.
    const schoolyear::LoanCount count = schoolyear::LoanCount::of(
        staged.borrowed, staged.memberClass, buku.asString("DDC"), buku.asString("KELAS"), staged.title);
    // The loan row is the staged one turned into an open loan, with its return fields cleared.
    LoanRecord loan = staged;
    loan.status = kLoanOpen;
    loan.takenBackBy.clear();
    loan.returned = core::DateTime();
    loan.daysLate = 0;
    loan.amount = 0;
    kartu.insert();
    writeLoan(kartu, loan);
    kartu.post();

    // The copy is marked as lent to the member with the borrow and due dates, and its return date
    // and returner are cleared.
    buku.edit();
    buku.setString("STATUS", kLoanOpen);
    buku.setString("KDFANGGOTA", core::trim(staged.memberCode));
    buku.setString("KDPETUGASB", core::trim(staged.lentBy));
    buku.setDateTime("TGPINJAM", staged.borrowed);
    buku.setDateTime("TGJANJI", staged.due);
    buku.setDateTime("TGKEMBALI", core::DateTime());
    buku.setString("KDPETUGASR", "");
    buku.post();

    // A member no longer in tbANGGOTA does not stop the loan; only the JLHPINJAM raise is skipped.
    if (anggota.findKey({core::asciiUpper(core::trim(staged.memberCode))})) {
        anggota.edit();
        anggota.setInteger("JLHPINJAM", anggota.asInteger("JLHPINJAM") + 1);
        anggota.post();
    }
    return {LendResult::Lent, {}, count};
}

}  // namespace

// nothingStaged takes precedence over the list. Example: two refused copies give the header, then
// "B1 Title - borrowed by: M2" and "B7 Title - not in the Book Table any more", each after a
// carriage return.
std::string SaveOutcome::message() const {
    if (nothingStaged) return kNothingStagedMessage;
    if (notSaved.empty()) return {};
    std::string text = "These books were not saved, they changed after they were entered:";
    for (const auto& line : notSaved) text += "\r" + line;
    return text;
}

SaveOutcome saveLoans(store::DataModule& data) {
    SaveOutcome out;
    store::Table& staging = readyTable(data, "tbKARTUb", "iKDBARANG");
    if (staging.recordCount() == 0) {
        out.nothingStaged = true;
        return out;
    }
    std::vector<LoanRow> rows;
    // Only rows still at kLoanStaged are lent; rows with any other status, such as the member's
    // loaded open loans, are left alone.
    for (LoanRow& row : loanRows(staging))
        if (core::trim(row.loan.status) == kLoanStaged) rows.push_back(std::move(row));

    // Every copy in one transaction on the library file: all are lent or,
    // on an engine error, none.
    std::vector<std::int64_t> written;  // staging rows now open loans
    try {
        schoolyear::ensureYearTables(data.dbTOVIRAK);
        store::Transaction tx(data.dbTOVIRAK);
        std::vector<schoolyear::LoanCount> counts;
        for (const LoanRow& row : rows) {
            const Lend lend = lendOne(data, row.loan);
            const std::string label = core::trim(row.loan.itemCode) + " " + core::trim(row.loan.title);
            switch (lend.result) {
                case LendResult::Lent:
                    ++out.saved;
                    counts.push_back(lend.count);
                    // A new loan falls through so that the staging rows of both new and already
                    // written loans get marked; only new loans raise saved and add to the counts.
                    [[fallthrough]];
                case LendResult::AlreadyLent:
                    written.push_back(row.rowId);
                    break;
                case LendResult::OnLoan:
                    out.notSaved.push_back(label + " - borrowed by: " + lend.borrower);
                    break;
                case LendResult::Vanished:
                    out.notSaved.push_back(label + " - not in the Book Table any more");
                    break;
            }
        }
        // The anonymous monthly counts, in the same transaction as the loans.
        schoolyear::addLoanCounts(data.dbTOVIRAK, counts);
        tx.commit();
    } catch (const std::exception& e) {
        cancelPending({&data.table("tbKARTU"), &data.table("tbBUKU"), &data.table("tbANGGOTA")});
        out.saved = 0;
        out.notSaved.clear();
        const bool uncertain = dynamic_cast<const store::CommitUncertain*>(&e) != nullptr;
        out.error = std::string(uncertain ? kSaveUncertainMessage : kNothingSavedMessage) + "\r" + e.what();
        return out;
    }

    // Then the saved rows become the member's open loans on the workstation,
    // in one transaction there. Should this fail, saving again finds the
    // loans already written and only marks them.
    try {
        store::Transaction tx(staging.connection());
        staging.setIndexName("iKDBARANG");
        for (std::int64_t rowId : written) {
            // A staging row that is no longer there is skipped; a failure in this step keeps saved
            // and notSaved and only sets error.
            if (!staging.gotoRowId(rowId)) continue;
            staging.edit();
            staging.setString("STATUS", kLoanOpen);
            staging.post();
        }
        tx.commit();
    } catch (const std::exception& e) {
        cancelPending({&staging});
        out.error = e.what();
    }
    return out;
}

}  // namespace circulation
