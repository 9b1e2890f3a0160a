/*
 * Builds the overdue list for a day from the open loans in tKARTU, read in due-time order and cut
 * off at the first loan not yet overdue. Each loan is priced by circulation::penaltyFor at the
 * day's last second. Class and name are then refreshed from tANGGOTA, and the notice history is
 * attached from tNOTICE. The list is sorted so that groupByClass can fold it into classes and
 * members by looking only at neighbouring loans. noticesFor and recordNotices read and append the
 * notice log; recordNotices creates the table when a library lacks it.
 */
#include "schoolyear/overdue.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "core/error.h"
#include "core/text.h"
#include "printing/report_rows.h"
#include "store/connection.h"
#include "store/data_module.h"
#include "store/schema.h"
#include "store/table.h"

namespace schoolyear {

namespace {

constexpr const char* kNoticeTable = "tNOTICE";
// Rows fetched per read; a page shorter than this is taken as the end of the table.
constexpr std::size_t kReadPage = 2000;

std::string textOf(const store::Value& v) { return printing::reportText(v); }

// Accepts a double, an integer or numeric text; any other value, or text that does not parse,
// counts as 0.
double numberOf(const store::Value& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (auto s = std::get_if<std::string>(&v)) return core::parseNumber(core::trim(*s)).value_or(0);
    return 0;
}

// Text that does not parse gives the default DateTime, which overdueLoans treats as no date
// through isZero.
core::DateTime dateOf(const store::Value& v) {
    return core::DateTime::parse(core::trim(textOf(v))).value_or(core::DateTime());
}

// A loan's name in the log: copy and member without regard to case, and the
// borrow time to the second.
using LoanKey = std::tuple<std::string, std::string, std::string>;
// Rows from tNOTICE and loans from tKARTU meet on this key even when case or surrounding spaces
// differ.
LoanKey loanKey(const std::string& item, const std::string& member, const core::DateTime& borrowed) {
    return {core::asciiUpper(core::trim(item)), core::asciiUpper(core::trim(member)),
            borrowed.toDateTimeText()};
}

// Every row of a table in the order of one of its indexes, a page at a time.
template <typename F>
void readAll(store::Connection& library, const char* table, const char* index,
             std::vector<std::string> fields, F&& each) {
    // Each page resumes after the key of the previous page's last row. A callback that returns
    // false ends the whole read at once, not just the page.
    store::Table t(library, table);
    t.setIndexName(index);
    t.open();
    printing::TableRowReader reader(t, std::move(fields));
    std::optional<printing::RowKey> after;
    for (;;) {
        const auto rows = reader.read(after, kReadPage);
        for (const auto& row : rows)
            if (!each(row.values)) return;
        if (rows.size() < kReadPage) return;
        after = rows.back().key;
    }
}

// Reads the whole log in one pass, so the list needs no per-loan query. A library without the
// table gives an empty map. Per loan, count is the highest NOTICENO and last is the latest
// TGNOTICE; the two may come from different rows.
std::map<LoanKey, NoticeHistory> noticeLog(store::Connection& library) {
    std::map<LoanKey, NoticeHistory> log;
    if (!library.tableLayout(kNoticeTable)) return log;
    readAll(library, kNoticeTable, "iKDBARANG",
            {"KDBARANG", "KDFANGGOTA", "TGPINJAM", "NOTICENO", "TGNOTICE"},
            [&](const std::vector<store::Value>& v) {
                NoticeHistory& h = log[loanKey(textOf(v[0]), textOf(v[1]), dateOf(v[2]))];
                const int number = static_cast<int>(numberOf(v[3]));
                if (number > h.count) h.count = number;
                const core::DateTime when = dateOf(v[4]);
                if (when > h.last) h.last = when;
                return true;
            });
    return log;
}

}  // namespace

core::DateTime reckoningTime(const core::DateTime& day) {
    return day.dateOnly().addDays(1).addSeconds(-1);
}

// A loan is overdue when it is due before the day's midnight. For example, a loan due at 10:00 the
// day before is listed; one due at 00:00 on the day ends the read.
std::vector<OverdueLoan> overdueLoans(store::DataModule& data, const core::DateTime& day) {
    store::Connection& library = data.dbTOVIRAK;
    const core::DateTime at = reckoningTime(day);
    const core::DateTime dayStart = day.dateOnly();

    std::vector<OverdueLoan> loans;
    readAll(library, "tKARTU", "iTGJANJI",
            {"KDFANGGOTA", "NMANGGOTA", "KELAS", "KDBARANG", "TITLE", "TGPINJAM", "TGJANJI",
             "STATUS", "DENDA"},
            [&](const std::vector<store::Value>& v) {
                const core::DateTime due = dateOf(v[6]);
                // Rows come in due order: the first one due on the day or
                // later ends the list. A loan without a due time is no
                // overdue loan (it has no day to be late from).
                if (!due.isZero() && due >= dayStart) return false;
                // Rows with no due time, or whose STATUS is not on loan, are skipped, but reading
                // goes on.
                if (due.isZero() || !circulation::isOnLoan(textOf(v[7]))) return true;
                OverdueLoan loan;
                loan.memberCode = core::trim(textOf(v[0]));
                loan.memberName = core::trim(textOf(v[1]));
                loan.memberClass = core::trim(textOf(v[2]));
                loan.itemCode = core::trim(textOf(v[3]));
                loan.title = core::trim(textOf(v[4]));
                loan.borrowed = dateOf(v[5]);
                loan.due = due;
                loan.rate = numberOf(v[8]);
                // The amount is what a return at 23:59:59 of the day would cost at the loan's own
                // daily rate.
                loan.penalty = circulation::penaltyFor(due, at, loan.rate);
                loans.push_back(std::move(loan));
                return true;
            });
    // With nothing overdue, the member table and the log are not read.
    if (loans.empty()) return loans;

    // The class a teacher hands the notice out in is the member's class now.
    std::map<std::string, std::pair<std::string, std::string>> members;  // code -> class, name
    // Keyed by the upper-cased, trimmed code. A member missing here, or an empty class or name,
    // keeps the value stored on the loan.
    readAll(library, "tANGGOTA", "iKDFANGGOTA", {"KDFANGGOTA", "KELAS", "NMANGGOTA"},
            [&](const std::vector<store::Value>& v) {
                members[core::asciiUpper(core::trim(textOf(v[0])))] = {core::trim(textOf(v[1])),
                                                                       core::trim(textOf(v[2]))};
                return true;
            });
    const auto log = noticeLog(library);
    for (OverdueLoan& loan : loans) {
        auto m = members.find(core::asciiUpper(loan.memberCode));
        if (m != members.end()) {
            if (!m->second.first.empty()) loan.memberClass = m->second.first;
            if (!m->second.second.empty()) loan.memberName = m->second.second;
        }
        auto n = log.find(loanKey(loan.itemCode, loan.memberCode, loan.borrowed));
        if (n != log.end()) loan.notices = n->second;
    }
    // Class, name and code compare without case; the item code compares with case. groupByClass
    // depends on this order putting one class, and one member within it, in a single run.
    std::stable_sort(loans.begin(), loans.end(), [](const OverdueLoan& a, const OverdueLoan& b) {
        const std::string ca = core::asciiUpper(a.memberClass), cb = core::asciiUpper(b.memberClass);
        if (ca != cb) return ca < cb;
        const std::string na = core::asciiUpper(a.memberName), nb = core::asciiUpper(b.memberName);
        if (na != nb) return na < nb;
        const std::string ma = core::asciiUpper(a.memberCode), mb = core::asciiUpper(b.memberCode);
        if (ma != mb) return ma < mb;
        if (a.due != b.due) return a.due < b.due;
        return a.itemCode < b.itemCode;
    });
    return loans;
}

double OverdueMember::total() const {
    double sum = 0;
    for (const auto& l : loans) sum += l.penalty.amount;
    return sum;
}

// Gives 0 for a member with no loans.
int OverdueMember::days() const {
    std::int64_t most = 0;
    for (const auto& l : loans) most = std::max(most, l.penalty.days);
    return static_cast<int>(most);
}

// Starts at 1, so a member with no loans still gets the first notice. Loans with counts 0 and 2
// give next notices 1 and 3, so the member's notice is 3.
int OverdueMember::noticeNumber() const {
    int n = 1;
    for (const auto& l : loans) n = std::max(n, l.nextNotice());
    return n;
}

int OverdueClass::loanCount() const {
    int n = 0;
    for (const auto& m : members) n += static_cast<int>(m.loans.size());
    return n;
}

double OverdueClass::total() const {
    double sum = 0;
    for (const auto& m : members) sum += m.total();
    return sum;
}

// Starts a new class only when the class differs from the previous loan's class, and a new member
// only when the code differs from the last member of that class. Unsorted input therefore splits
// groups. A class keeps the spelling of its first loan.
std::vector<OverdueClass> groupByClass(const std::vector<OverdueLoan>& loans) {
    std::vector<OverdueClass> classes;
    for (const OverdueLoan& loan : loans) {
        if (classes.empty() ||
            !core::equalsIgnoreCase(classes.back().name, loan.memberClass))
            classes.push_back({loan.memberClass, {}});
        auto& members = classes.back().members;
        if (members.empty() || !core::equalsIgnoreCase(members.back().code, loan.memberCode))
            members.push_back({loan.memberClass, loan.memberCode, loan.memberName, {}});
        members.back().loans.push_back(loan);
    }
    return classes;
}

// 0 and 1 share the first heading; any other number, including a negative one, falls to the
// numbered form.
std::string noticeHeading(int number) {
    switch (number) {
        case 0:
        case 1: return "OVERDUE NOTICE";
        case 2: return "SECOND NOTICE";
        case 3: return "THIRD NOTICE";
        default: return "NOTICE " + std::to_string(number);
    }
}

// An existing table is left untouched and false is returned. A schema without the layout throws
// before anything is written.
bool ensureNoticeLog(store::Connection& library) {
    if (library.tableLayout(kNoticeTable)) return false;
    const store::TableDef* def = store::findTableDef(kNoticeTable);
    if (!def) throw core::Error("The notice log has no layout");
    store::Transaction tx(library);
    library.createTable(*def);
    tx.commit();
    return true;
}

// Seeks the first row for the item code, walks forward while the trimmed code still matches
// without case, and keeps only rows whose full loan key matches. An empty item code returns no
// history.
NoticeHistory noticesFor(store::DataModule& data, const std::string& itemCode,
                         const std::string& memberCode, const core::DateTime& borrowed) {
    NoticeHistory h;
    store::Connection& library = data.dbTOVIRAK;
    const std::string code = core::asciiUpper(core::trim(itemCode));
    if (code.empty() || !library.tableLayout(kNoticeTable)) return h;
    store::Table t(library, kNoticeTable);
    t.setIndexName("iKDBARANG");
    t.open();
    const LoanKey wanted = loanKey(itemCode, memberCode, borrowed);
    if (!t.findKey({code})) return h;
    for (; !t.eof() && core::equalsIgnoreCase(core::trim(t.asString("KDBARANG")), code); t.next()) {
        if (loanKey(t.asString("KDBARANG"), t.asString("KDFANGGOTA"), t.asDateTime("TGPINJAM")) !=
            wanted)
            continue;
        h.count = std::max(h.count, static_cast<int>(t.asInteger("NOTICENO")));
        h.last = std::max(h.last, t.asDateTime("TGNOTICE"));
    }
    return h;
}

// An empty list returns before the log table is created or opened.
int recordNotices(store::DataModule& data, const std::vector<OverdueLoan>& loans,
                  const core::DateTime& when, const std::string& user) {
    if (loans.empty()) return 0;
    store::Connection& library = data.dbTOVIRAK;
    ensureNoticeLog(library);
    store::Table log(library, kNoticeTable);
    log.setIndexName("iKDBARANG");
    log.open();
    int written = 0;
    store::Transaction tx(library);
    try {
        for (const OverdueLoan& loan : loans) {
            // Read after the transaction has begun, from the log as it stands then, and one above
            // the highest number logged.
            const int number = noticesFor(data, loan.itemCode, loan.memberCode, loan.borrowed).count + 1;
            log.insert();
            log.setString("KDBARANG", loan.itemCode);
            log.setString("KDFANGGOTA", loan.memberCode);
            log.setDateTime("TGPINJAM", loan.borrowed);
            log.setInteger("NOTICENO", number);
            log.setDateTime("TGNOTICE", when);
            // Class is cut to 3 characters and user to 20 before they are stored.
            log.setString("KELAS", core::leftChars(loan.memberClass, 3));
            log.setString("KDPETUGAS", core::leftChars(user, 20));
            log.post();
            ++written;
        }
        tx.commit();
    } catch (...) {
        log.cancel();
        throw;
    }
    return written;
}

}  // namespace schoolyear
