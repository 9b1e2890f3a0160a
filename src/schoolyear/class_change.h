#pragma once
// The year-end class change: each class either moves to a new class ("7A"
// to "8A") or leaves the school ("9A"). The preview counts, per class, the
// members who move and names the leavers who still hold copies, with the
// fine each copy would cost if returned that day (the return view's rule).
// Applying writes every member's new class, marks the leavers (tALUMNI; the
// member stays, with the class left from, so the history keeps its owner)
// and logs every change (tNAIKKELAS) in one transaction. The latest change
// can be undone once from its log.
//
// Members already marked as leavers are never moved again. Classes compare
// trimmed and without regard to the case of a-z.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"

namespace store {
class Connection;
}

namespace schoolyear {

struct ClassMove {
    std::string from;
    std::string to;       // the new class; ignored when leaving
    bool leaves = false;
};

// "8A" for "7A", "10" for "9", "K2B" stays "K2B" (no leading number): a
// proposal the librarian edits.
std::string suggestedNextClass(const std::string& cls);

// The classes of the current members (leavers left out), with their sizes,
// in order of name.
std::vector<std::pair<std::string, std::int64_t>> currentClasses(store::Connection& library);

// Why the moves cannot be applied, or nothing when they can: a class given
// twice, an empty class, a new class longer than a class may be, a move to
// the same class, or no move at all.
std::optional<std::string> checkMoves(const std::vector<ClassMove>& moves);

struct LeaverLoan {
    std::string itemCode;
    std::string title;
    core::DateTime due;
    std::int64_t daysLate = 0;
    double fine = 0;
    std::string fineText;  // "3,000.00", as the return view shows it
};

struct Leaver {
    std::string memberCode;
    std::string name;
    std::vector<LeaverLoan> loans;
    double fineTotal = 0;
};

struct ClassPreview {
    ClassMove move;
    std::int64_t members = 0;            // who move, or leave
    std::vector<Leaver> leaversWithLoans; // leaving classes only, by member code
};

struct ClassChangePreview {
    std::optional<std::string> refused;  // checkMoves' message
    std::vector<ClassPreview> classes;   // in the order of the moves
    std::int64_t moving() const;
    std::int64_t leaving() const;
};

// What applying would do, read from the library now; `today` prices the
// leavers' late copies.
ClassChangePreview previewClassChange(store::Connection& library, const std::vector<ClassMove>& moves,
                                      const core::DateTime& today);

struct ClassChangeOutcome {
    bool done = false;
    std::string message;          // why not, or what was done
    std::int64_t changeNumber = 0;
    std::int64_t moved = 0;
    std::int64_t left = 0;
};

// Applies the moves in one transaction: all members or none. Refused, with
// nothing written, while another connection (another desk) has the member
// table open, or when the moves are not valid. Engine failures roll back
// and come back as a message.
ClassChangeOutcome applyClassChange(store::Connection& library, const std::vector<ClassMove>& moves,
                                    const core::DateTime& now, const std::string& user);

// The latest change, when it has not been undone: its number and size.
struct UndoableChange {
    std::int64_t number = 0;
    core::DateTime when;
    std::string user;
    std::int64_t members = 0;
};
std::optional<UndoableChange> lastUndoableChange(store::Connection& library);

// Puts every member of the latest change back in the class logged before it
// and lifts its leaver marks, in one transaction; the change is then marked
// undone and cannot be undone again. Refused as applying is.
ClassChangeOutcome undoLastClassChange(store::Connection& library);

inline constexpr const char* kMemberTableInUseMessage =
    "The member table is open at another desk. Close the member and circulation windows there, "
    "then try again. Nothing was changed.";
inline constexpr const char* kNothingToUndoMessage = "There is no class change to undo.";

}  // namespace schoolyear
