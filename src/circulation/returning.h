#pragma once
// Taking copies back: the member's open loans held in the workstation's
// tKARTUb (the open-loan view), the returns staged in tKARTUr with their
// lateness and penalty, posting them into the library database, and the
// member's loan history.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "circulation/borrowing.h"
#include "circulation/loan_rules.h"
#include "core/clock.h"

namespace store {
class DataModule;
}

namespace circulation {

// "RETURN": both staging tables emptied, then the member's open loans copied
// into the open-loan view (class and penalty rate from each loan). `emptied`
// false: a table could not be emptied (kCannotEmptyMessage) and nothing was
// added.
StagingLoad loadReturnView(store::DataModule& data, const Member& member);

// Rows of the open-loan view and of the return staging table.
std::int64_t openLoanCount(store::DataModule& data);
std::int64_t stagedReturnCount(store::DataModule& data);

// Taking a copy back (Enter in the item code box, or a double-click on an open
// loan). With C the trimmed code: when C is not among the open-loan view's
// rows, `message` is the " seem not borrow" text and nothing is staged.
// Otherwise the return is staged in tKARTUr (STATUS "R", returned now, days
// late and penalty worked out from the loan's due time and rate, the current
// user as the one taking it back, the member panel's class) and the loan
// leaves the open-loan view, both in one step.
struct TakeBackOutcome {
    bool staged = false;
    std::string message;
    Penalty penalty;  // when staged
};
TakeBackOutcome takeBack(store::DataModule& data, const core::Clock& clock, const std::string& user,
                         const Member& member, const std::string& typedCode);

// C " seem not borrow" message, with the member box text first.
std::string notBorrowedMessage(const std::string& memberBox, const std::string& code);

// A staged return put back among the open loans (STATUS "B", no return time,
// no lateness), in one step; the loan's penalty rate comes back from its
// open loan. False when the staged row is gone.
bool putBack(store::DataModule& data, const core::Clock& clock, long long stagedRowId);
// "CANCELL ALL": every staged return put back.
void putBackAll(store::DataModule& data, const core::Clock& clock);

// The overdue notices printed for the loans of the open-loan view, for the
// line under it: "Overdue notices: " and per loan with notices its item code,
// the number of notices and the date of the last ("1202611020002: 2, last
// 2020-03-15"), joined by "; ". Empty when no loan of the view has one.
std::string openLoanNoticeLine(store::DataModule& data);

// Sum of the staged amounts (DENDAPAID), for "Total Penalty".
double stagedPenaltyTotal(store::DataModule& data);

// "POST selected": every staged return, in item-code order, closed on the
// library database: the open loan marked returned and then removed from
// tKARTU, a history row in tSEJARAH, the copy "A" in tBUKU, and the member's
// JLHPINJAM rewritten as the number of loans the member still has open. All
// returns are written in one transaction: an engine error rolls the whole
// batch back, nothing is posted, the staged rows stay and `error` says so.
// A connection to the server lost during the commit is made again to find
// out whether the batch landed, and it is reported as it is; only when the
// server cannot be asked does `error` say that is not known
// (kPostUncertainMessage).
// Then the staged rows are deleted, in one transaction on the workstation. A
// staged return whose loan is no longer open for its member is dropped,
// never posted twice: silently when the history already holds this very
// return (a posting whose staging delete was lost), otherwise named in
// `dropped` (returned elsewhere, or the copy lent again).
struct PostOutcome {
    int posted = 0;
    std::vector<std::string> dropped;
    std::optional<std::string> error;
    std::string message() const;  // empty when there is nothing to tell
};
PostOutcome postReturns(store::DataModule& data, const core::Clock& clock, const std::string& user,
                        const std::string& memberCode);

inline constexpr const char* kNothingPostedMessage =
    "Nothing was posted; the books are still in the temporary table to return.";
// When the connection to the database server was lost while the returns were
// being posted and the server could not be asked since whether it saved them.
inline constexpr const char* kPostUncertainMessage =
    "It is not known whether the returns were posted: the connection to the database server was "
    "lost while posting. The books are still in the temporary table to return; press POST again "
    "once the server answers (returns already posted are found, never posted twice).";

// The history statements of the borrow view (member box trimmed, blanks
// around "=") and of the return view (trimmed and upper-cased).
std::string borrowHistoryStatement(const std::string& memberBox);
std::string returnHistoryStatement(const std::string& memberBox);

// Deletes one history row by its row id; false when it is already gone.
bool deleteHistoryRow(store::DataModule& data, long long rowId);

}  // namespace circulation
