/*
 * Runs the return desk in two stages. Taking back moves a loan from the open-loan view tKARTUb to
 * the staged returns tKARTUr with its penalty, and putting back reverses that; both commit on the
 * workstation connection. Posting closes each staged return in the library database (tKARTU row
 * marked returned then removed, a tSEJARAH row added, the tBUKU copy made available, the member's
 * count rewritten) in one transaction, and only afterwards deletes the staged rows in a second
 * one.
 */
#include "circulation/returning.h"

#include "circulation/desk_tables.h"
#include "circulation/loan_record.h"
#include "circulation/loan_rules.h"
#include "core/text.h"
#include "schoolyear/overdue.h"
#include "store/connection.h"
#include "store/data_module.h"
#include "store/sql_dialect.h"
#include "store/table.h"

namespace circulation {

namespace {

// A row of the open-loan view: on loan, not returned, no lateness.
void addOpenLoanRow(store::Table& open, LoanRecord row) {
    row.status = kLoanOpen;
    row.takenBackBy.clear();
    row.returned = core::DateTime();
    row.daysLate = 0;
    row.amount = 0;
    open.insert();
    writeLoan(open, row);
    open.post();
}

// The open loan of this copy for this member in tKARTU becomes current;
// false when there is none.
bool findOpenLoan(store::Table& kartu, const std::string& itemCode, const std::string& memberCode) {
    // Upper-cased for the key lookup; rows are then compared ignoring case, and the walk stops at
    // the first row of another copy.
    const std::string code = core::asciiUpper(core::trim(itemCode));
    if (code.empty() || !kartu.findKey({code})) return false;
    for (; !kartu.eof() && core::equalsIgnoreCase(core::trim(kartu.asString("KDBARANG")), code);
         kartu.next()) {
        // Returns at the first matching row, leaving it current for the caller to read or edit.
        if (isOnLoan(kartu.asString("STATUS")) &&
            core::equalsIgnoreCase(core::trim(kartu.asString("KDFANGGOTA")),
                                   core::trim(memberCode)))
            return true;
    }
    return false;
}

}  // namespace

StagingLoad loadReturnView(store::DataModule& data, const Member& member) {
    StagingLoad load;
    store::Table& open = readyTable(data, "tbKARTUb", "iKDBARANG");
    store::Table& staged = readyTable(data, "tbKARTUr", "iKDBARANG");
    // Both tables are emptied before either result is checked, and the index is set again because
    // emptying reopens them.
    const bool openEmptied = emptyStaging(open);
    const bool stagedEmptied = emptyStaging(staged);
    open.setIndexName("iKDBARANG");
    staged.setIndexName("iKDBARANG");
    if (!openEmptied || !stagedEmptied) {
        load.emptied = false;
        // On failure the old rows stay, and rows reports how many the open view still holds.
        load.rows = open.recordCount();
        return load;
    }
    load.rows = fillOpenLoanView(data, member, ViewClass::Loan);
    return load;
}

std::int64_t openLoanCount(store::DataModule& data) {
    return readyTable(data, "tbKARTUb", "iKDBARANG").recordCount();
}

std::int64_t stagedReturnCount(store::DataModule& data) {
    return readyTable(data, "tbKARTUr", "iKDBARANG").recordCount();
}

std::string notBorrowedMessage(const std::string& memberBox, const std::string& code) {
    return memberBox + " seem not borrow\r" + code +
           "\rplease double check!\rPerhaps allready in the temporary to return.";
}

TakeBackOutcome takeBack(store::DataModule& data, const core::Clock& clock, const std::string& user,
                         const Member& member, const std::string& typedCode) {
    TakeBackOutcome out;
    const std::string code = core::trim(typedCode);
    // An empty code stages nothing and shows no message.
    if (code.empty()) return out;
    store::Table& open = readyTable(data, "tbKARTUb", "iKDBARANG");
    store::Table& staged = readyTable(data, "tbKARTUr", "iKDBARANG");
    // The code is trimmed but not upper-cased here; a copy not in the open view, or already staged
    // and so removed from it, gets the not-borrowed message.
    if (!open.findKey({code})) {
        out.message = notBorrowedMessage(member.code, code);
        return out;
    }
    // The open row is found again by this id before removal, after the staged insert.
    const long long openRow = open.rowId();
    const LoanRecord loan = readLoan(open);
    const core::DateTime now = clock.now();
    // Example: due at 10:00 on day 1, taken back at 12:00 on day 3, rate 1500, gives 2 days and
    // 3,000.00.
    out.penalty = penaltyFor(loan.due, now, loan.rate);

    LoanRecord row = loan;
    row.written = now;
    row.itemCode = core::trim(loan.itemCode);
    row.takenBackBy = user;
    row.memberClass = member.memberClass;
    row.returned = now;
    row.status = kLoanReturned;
    row.daysLate = out.penalty.days;
    // An on-time return stores rate 0 here, which is why putBack reads the loan's rate again from
    // tKARTU.
    row.rate = out.penalty.rate;
    row.amount = out.penalty.amount;

    // The staged insert and the open delete commit together on the workstation; on an error the
    // pending edits are cancelled and the error is rethrown without a commit.
    store::Transaction tx(data.dbSETCLT);
    try {
        staged.insert();
        writeLoan(staged, row);
        staged.post();
        if (open.gotoRowId(openRow)) open.remove();
        tx.commit();
    } catch (...) {
        cancelPending({&open, &staged});
        throw;
    }
    out.staged = true;
    return out;
}

// Builds one line over the open-view rows that have notices, such as "Overdue notices: A1: 2, last
// <date>; B7: 1, last <date>"; empty when none has any.
std::string openLoanNoticeLine(store::DataModule& data) {
    // A table object of its own: the view's grid keeps its current row.
    store::Table open(data.dbSETCLT, "tKARTUb");
    open.setIndexName("iKDBARANG");
    open.open();
    std::string line;
    for (open.first(); !open.eof(); open.next()) {
        const LoanRecord loan = readLoan(open);
        const auto notices =
            schoolyear::noticesFor(data, loan.itemCode, loan.memberCode, loan.borrowed);
        if (notices.count == 0) continue;
        line += (line.empty() ? "Overdue notices: " : "; ") + core::trim(loan.itemCode) + ": " +
                std::to_string(notices.count) + ", last " + notices.last.toDateText();
    }
    return line;
}

bool putBack(store::DataModule& data, const core::Clock& clock, long long stagedRowId) {
    store::Table& open = readyTable(data, "tbKARTUb", "iKDBARANG");
    store::Table& staged = readyTable(data, "tbKARTUr", "iKDBARANG");
    // False when the staged row no longer exists; nothing changes.
    if (!staged.gotoRowId(stagedRowId)) return false;
    const LoanRecord r = readLoan(staged);

    // A return staged on time carries no rate; the loan still has its own.
    double rate = 0;
    store::Table& kartu = readyTable(data, "tbKARTU", "iKDBARANG");
    // Rate 0 when tKARTU holds no open loan of this copy for the member.
    if (findOpenLoan(kartu, r.itemCode, r.memberCode)) rate = kartu.asFloat("DENDA");

    LoanRecord row = r;
    row.written = clock.now();
    row.rate = rate;
    store::Transaction tx(data.dbSETCLT);
    try {
        addOpenLoanRow(open, row);
        if (staged.gotoRowId(stagedRowId)) staged.remove();
        tx.commit();
    } catch (...) {
        cancelPending({&open, &staged});
        throw;
    }
    return true;
}

void putBackAll(store::DataModule& data, const core::Clock& clock) {
    store::Table& staged = readyTable(data, "tbKARTUr", "iKDBARANG");
    // Row ids are taken first, then each is put back in its own transaction, so an error stops the
    // rest but keeps those already moved; a false result is ignored.
    for (const LoanRow& row : loanRows(staged)) putBack(data, clock, row.rowId);
}

// Sums the stored amounts, which penaltyFor already rounded to the shown cents.
double stagedPenaltyTotal(store::DataModule& data) {
    double total = 0;
    for (const LoanRow& row : loanRows(readyTable(data, "tbKARTUr", "iKDBARANG")))
        total += row.loan.amount;
    return total;
}

namespace {

// Posted closed a loan; AlreadyPosted found only the history row, so just the staged row is left
// to delete; Dropped found neither.
enum class ReturnResult { Posted, AlreadyPosted, Dropped };

// Whether tSEJARAH already holds this very return (same copy, member, borrow
// and return time): a posting whose staging delete was lost after the
// library commit.
bool returnAlreadyPosted(store::Table& sejarah, const LoanRecord& staged) {
    const std::string code = core::asciiUpper(core::trim(staged.itemCode));
    sejarah.setIndexName("iKDBARANG");
    if (code.empty() || !sejarah.findKey({code})) return false;
    for (; !sejarah.eof() && core::equalsIgnoreCase(core::trim(sejarah.asString("KDBARANG")), code);
         sejarah.next()) {
        // Times are compared exactly against the staged record.
        if (core::equalsIgnoreCase(core::trim(sejarah.asString("KDFANGGOTA")), core::trim(staged.memberCode)) &&
            sejarah.asDateTime("TGPINJAM") == staged.borrowed && sejarah.asDateTime("TGKEMBALI") == staged.returned)
            return true;
    }
    return false;
}

// One return closed inside the batch's transaction on the library database.
ReturnResult returnOne(store::DataModule& data, const core::Clock& clock, const std::string& user,
                       const LoanRecord& staged) {
    store::Table& kartu = readyTable(data, "tbKARTU", "iKDBARANG");
    store::Table& sejarah = readyTable(data, "tbSEJARAH", "iKDBARANG");
    store::Table& buku = readyTable(data, "tbBUKU", "iKodeBuku");
    // No open loan left: either an earlier post got this far, or the loan is no longer open to
    // this member.
    if (!findOpenLoan(kartu, staged.itemCode, staged.memberCode))
        return returnAlreadyPosted(sejarah, staged) ? ReturnResult::AlreadyPosted : ReturnResult::Dropped;
    // The history takes now as its written time and tKARTU's TGKEMBALI is set to now, while
    // tBUKU's TGKEMBALI takes the staged return time.
    const core::DateTime now = clock.now();
    const std::string code = core::asciiUpper(core::trim(staged.itemCode));

    kartu.edit();
    kartu.setString("STATUS", kLoanReturned);
    kartu.setString("KDPETUGASR", user);
    kartu.setDateTime("TGKEMBALI", now);
    kartu.setInteger("DENDAHARI", staged.daysLate);
    kartu.setFloat("DENDA", staged.rate);
    kartu.setFloat("DENDAPAID", staged.amount);
    kartu.setString("INFO", staged.info);
    kartu.post();
    const long long loanRow = kartu.rowId();

    // The history row is the staged record with only the written time and status changed.
    LoanRecord history = staged;
    history.written = now;
    history.status = kLoanReturned;
    sejarah.insert();
    writeLoan(sejarah, history);
    sejarah.post();

    // A copy missing from tBUKU is skipped without an error.
    if (buku.findKey({code})) {
        buku.edit();
        buku.setString("STATUS", kCopyAvailable);
        buku.setDateTime("TGKEMBALI", staged.returned);
        buku.setString("KDPETUGASR", core::trim(staged.takenBackBy));
        buku.post();
    }

    kartu.setIndexName("iKDBARANG");
    // The closed loan leaves tKARTU; its record lives on in tSEJARAH.
    if (kartu.gotoRowId(loanRow)) kartu.remove();
    return ReturnResult::Posted;
}

// The member's JLHPINJAM rewritten as the loans still open in tKARTU.
void recountLoans(store::DataModule& data, const std::string& memberCode) {
    store::Table& anggota = readyTable(data, "tbANGGOTA", "iKDFANGGOTA");
    const std::string member = core::asciiUpper(core::trim(memberCode));
    std::int64_t stillOpen = 0;
    // Only rows whose STATUS reads on loan are counted.
    for (const LoanRecord& loan : openLoansOf(data, member))
        if (isOnLoan(loan.status)) ++stillOpen;
    // A member missing from tANGGOTA leaves nothing to update.
    if (anggota.findKey({member})) {
        anggota.edit();
        anggota.setInteger("JLHPINJAM", stillOpen);
        anggota.post();
    }
}

}  // namespace

std::string PostOutcome::message() const {
    if (dropped.empty()) return {};
    std::string text =
        "These books were not taken back, they are no longer on loan to this member:";
    for (const auto& line : dropped) text += "\r" + line;
    return text;
}

PostOutcome postReturns(store::DataModule& data, const core::Clock& clock, const std::string& user,
                        const std::string& memberCode) {
    PostOutcome out;
    store::Table& staged = readyTable(data, "tbKARTUr", "iKDBARANG");
    const std::vector<LoanRow> rows = loanRows(staged);
    // Nothing staged: no transaction, zero counts, no error.
    if (rows.empty()) return out;

    // Every return in one transaction on the library file: all are posted
    // or, on an engine error, none.
    try {
        store::Transaction tx(data.dbTOVIRAK);
        for (const LoanRow& row : rows) {
            switch (returnOne(data, clock, user, row.loan)) {
                case ReturnResult::Posted: ++out.posted; break;
                case ReturnResult::AlreadyPosted: break;
                case ReturnResult::Dropped:
                    out.dropped.push_back(core::trim(row.loan.itemCode) + " " + core::trim(row.loan.title));
                    break;
            }
        }
        // Recounted only when at least one loan was closed.
        if (out.posted > 0) recountLoans(data, memberCode);
        tx.commit();
    } catch (const std::exception& e) {
        // On any error the library tables' pending edits are cancelled and the counts cleared; the
        // staged rows are kept, so posting can be run again.
        cancelPending({&data.table("tbKARTU"), &data.table("tbSEJARAH"), &data.table("tbBUKU"),
                       &data.table("tbANGGOTA")});
        out.posted = 0;
        out.dropped.clear();
        // A store::CommitUncertain error gets the uncertain message, any other the nothing-posted
        // one, each followed by the engine's text.
        const bool uncertain = dynamic_cast<const store::CommitUncertain*>(&e) != nullptr;
        out.error = std::string(uncertain ? kPostUncertainMessage : kNothingPostedMessage) + "\r" + e.what();
        return out;
    }

    // Then the staged rows go, in one transaction on the workstation. Should
    // this fail, posting again finds each return already in the history and
    // only removes its row.
    try {
        store::Transaction tx(staged.connection());
        // Rows are found by the ids taken before posting; ones already gone are skipped.
        staged.setIndexName("iKDBARANG");
        for (const LoanRow& row : rows)
            if (staged.gotoRowId(row.rowId)) staged.remove();
        tx.commit();
    } catch (const std::exception& e) {
        cancelPending({&staged});
        // The library changes stand and posted keeps its count; only the error text is set.
        out.error = e.what();
    }
    return out;
}

std::string borrowHistoryStatement(const std::string& memberBox) {
    // Trimmed only, then quoted as an SQL literal.
    return "SELECT * FROM tSEJARAH WHERE KDFANGGOTA = " + store::sqlLiteral(core::trim(memberBox));
}

std::string returnHistoryStatement(const std::string& memberBox) {
    // Trimmed and upper-cased before quoting, unlike borrowHistoryStatement.
    return "SELECT * FROM tSEJARAH WHERE KDFANGGOTA=" +
           store::sqlLiteral(core::asciiUpper(core::trim(memberBox)));
}

bool deleteHistoryRow(store::DataModule& data, long long rowId) {
    store::Table& sejarah = readyTable(data, "tbSEJARAH", "iKDBARANG");
    if (!sejarah.gotoRowId(rowId)) return false;
    sejarah.remove();
    return true;
}

}  // namespace circulation
