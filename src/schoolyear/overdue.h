#pragma once
// Overdue loans on a chosen day, grouped by class and then by member, with
// the amount the return view would charge, and the log of the overdue
// notices printed for each loan (tNOTICE in the library database).

#include <cstdint>
#include <string>
#include <vector>

#include "circulation/loan_rules.h"
#include "core/date_time.h"

namespace store {
class Connection;
class DataModule;
}  // namespace store

namespace schoolyear {

// The moment a list for `day` is reckoned at: the last second of that day
// (23:59:59). A loan is overdue on the day when a return at that moment
// counts at least one whole day late, which is the same as a due time before
// the day began; its amount is what the desk charges for that return.
core::DateTime reckoningTime(const core::DateTime& day);

// The notices printed so far for one loan.
struct NoticeHistory {
    int count = 0;          // the highest notice number logged, 0 for none
    core::DateTime last;    // when the last one was printed; zero for none
};

struct OverdueLoan {
    std::string memberClass;  // the member's class now (the loan's when the member has none or is gone)
    std::string memberCode;   // KDFANGGOTA
    std::string memberName;   // NMANGGOTA
    std::string itemCode;     // KDBARANG
    std::string title;
    core::DateTime borrowed;  // TGPINJAM: with the copy and member, names the loan
    core::DateTime due;       // TGJANJI
    double rate = 0;          // DENDA of the loan, per day
    circulation::Penalty penalty;  // at reckoningTime(day), through the desk's own rule
    NoticeHistory notices;

    // The number the next notice for this loan carries.
    int nextNotice() const { return notices.count + 1; }
};

// Every open loan (tKARTU, STATUS "B") overdue on `day`, ordered by class,
// member name, member code, due time and item code. Reads the open loans in
// due-time order and stops at the first loan not yet overdue. An engine
// failure rises as core::Error.
std::vector<OverdueLoan> overdueLoans(store::DataModule& data, const core::DateTime& day);

// One member's overdue loans, as one notice prints them.
struct OverdueMember {
    std::string memberClass;
    std::string code;
    std::string name;
    std::vector<OverdueLoan> loans;
    double total() const;   // the sum of the loans' amounts
    int days() const;       // the most days late of the loans
    // The notice this printing is for the member: the highest next notice
    // number among the loans (a notice that repeats a loan is a repeat).
    int noticeNumber() const;
};

struct OverdueClass {
    std::string name;  // empty for members without a class
    std::vector<OverdueMember> members;
    int loanCount() const;
    double total() const;
};

// The list grouped: classes in order, members in the list's order.
std::vector<OverdueClass> groupByClass(const std::vector<OverdueLoan>& loans);

// The heading of a notice by its number: "OVERDUE NOTICE", "SECOND NOTICE",
// "THIRD NOTICE", then "NOTICE 4", "NOTICE 5", ...
std::string noticeHeading(int number);

// The notices logged for one loan; none when the log does not exist yet (a
// library from before it).
NoticeHistory noticesFor(store::DataModule& data, const std::string& itemCode,
                         const std::string& memberCode, const core::DateTime& borrowed);

// Logs one printing of notices: for each loan a tNOTICE row with the next
// number of that loan (read again inside the transaction, so two desks
// printing at once never log the same number twice), `when` and `user`. All
// rows go in one transaction: an engine failure logs nothing and rises as
// core::Error. A library from before the log gets its table first. Returns
// the number of rows written.
int recordNotices(store::DataModule& data, const std::vector<OverdueLoan>& loans,
                  const core::DateTime& when, const std::string& user);

// The notice log's table in the library, made when the library is from
// before it. True when it had to be made.
bool ensureNoticeLog(store::Connection& library);

}  // namespace schoolyear
