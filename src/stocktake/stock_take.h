#pragma once
// Stock take at the shelf: sessions with a scope and an expected list frozen
// when the session is created, scans saved one by one with their outcome,
// several desks scanning one session at once, and the lists of a closed
// session (missing within the scope, misplaced, out of order, on loan or
// withdrawn but on the shelf, unknown codes).
//
// Everything here works on the library connection through table and query
// objects, on the SQLite file and on the server alike. Engine failures travel
// as core::Error; bad input and refusals are outcomes carrying their message.
// Nothing in the catalogue is ever changed.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/clock.h"
#include "core/date_time.h"

namespace store {
class Connection;
class Table;
}  // namespace store

namespace stocktake {

// ---- Call numbers and scope

// Room, rack and row (CNKLS, CNRAK, CNBRS), trimmed and upper-cased.
struct CallNumber {
    std::string room;
    std::string rack;
    std::string row;

    static CallNumber of(std::string_view room, std::string_view rack, std::string_view row);
    std::string text() const;  // "K12 R01 B01", parts left out when empty
    bool operator==(const CallNumber&) const = default;
};

// Shelf order: room, then rack, then row, each compared as text.
int compareCallNumbers(const CallNumber& a, const CallNumber& b);

enum class ScopeKind { All, Room, RoomRack, CallRange, Class };

// What a session covers. Room uses from.room; RoomRack from.room and
// from.rack; CallRange runs from `from` to `to` inclusive, where a bound
// compares only as many leading parts as it gives (a bound of room "K12" and
// rack "R03" takes in every row of that rack); Class compares KELAS.
struct Scope {
    ScopeKind kind = ScopeKind::All;
    CallNumber from;
    CallNumber to;
    std::string klass;

    std::string describe() const;
};

// Whether a copy with this call number and class lies within the scope.
bool inScope(const Scope& scope, const CallNumber& where, std::string_view klass);

// The scope's own mistakes (a room scope without a room, a range whose end
// sorts before its start, ...): the message, or nothing when it is sound.
std::optional<std::string> scopeProblem(const Scope& scope);

// ---- Item codes

inline constexpr std::size_t kMaxCodeLength = 16;  // KDBARANG's width

// The code as scanned or typed: surrounding blanks (a reader's carriage
// return) dropped, letters upper-cased. `problem` says why it cannot be a
// code (empty, longer than an item code, spaces or control characters
// inside, not UTF-8); `code` is then empty.
struct CheckedCode {
    std::string code;
    std::string problem;
};
CheckedCode checkCode(std::string_view raw);

// ---- Outcomes

enum class Outcome {
    Found,       // expected here, first scan
    Twice,       // already scanned in this session
    Misplaced,   // a catalogued copy outside the scope
    OnLoan,      // the catalogue says it is lent, yet it is on the shelf
    Withdrawn,   // withdrawn from the catalogue, yet on the shelf
    Unknown,     // no copy has this code
    OutOfOrder,  // expected here, but its call number sorts before the previous scan's
    AddedLater,  // catalogued within the scope after the session began
};

std::string outcomeCode(Outcome outcome);                  // stored form, one letter
std::optional<Outcome> outcomeFromCode(std::string_view code);
std::string outcomeCaption(Outcome outcome);               // "FOUND", "SCANNED TWICE", ...
// Whether the copy counts as found (it was expected and is on the shelf).
bool countsAsFound(Outcome outcome);

// ---- Sessions

struct SessionInfo {
    std::string id;
    std::string name;
    Scope scope;
    std::string openedBy;
    core::DateTime openedAt;
    std::int64_t expected = 0;
    bool closed = false;
    std::string closedBy;
    core::DateTime closedAt;
};

// A copy of the expected list, as it stood when the session was created.
struct ExpectedCopy {
    std::string code;
    std::string title;
    CallNumber where;
    bool onLoan = false;
};

// Makes the stock-take tables of a library file from before they existed.
// Harmless when they are there.
void ensureTables(store::Connection& library);

inline constexpr std::size_t kMaxNameLength = 60;

struct CreateResult {
    std::optional<SessionInfo> session;
    std::string message;  // why nothing was created
};
// Creates a session: the copies of the catalogue within the scope, with
// their call numbers and whether they are lent, become its expected list in
// one transaction. An empty or over-long name, an unsound scope or a scope
// that matches no copy: the message, and nothing is written.
CreateResult createSession(store::Connection& library, std::string_view name, const Scope& scope,
                           const std::string& user, const core::Clock& clock);

// Every session, newest first; one session by id.
std::vector<SessionInfo> listSessions(store::Connection& library);
std::optional<SessionInfo> findSession(store::Connection& library, const std::string& id);

// The frozen expected list of a session, in shelf order.
std::vector<ExpectedCopy> expectedList(store::Connection& library, const std::string& id);

// Running counts of a session, as saved by every desk.
struct Counts {
    std::int64_t expected = 0;
    std::int64_t found = 0;
    std::map<Outcome, std::int64_t> byOutcome;  // first scans of each code
    std::int64_t scans = 0;                     // every scan, twice included
    std::int64_t problems() const;
};
Counts sessionCounts(store::Connection& library, const SessionInfo& session);

// ---- Scanning

struct ScanResult {
    bool saved = false;
    std::string refusal;  // why nothing was saved (bad code, closed session)
    Outcome outcome = Outcome::Found;
    std::string code;
    std::string title;
    CallNumber where;      // where the copy belongs, as the catalogue says
    std::string borrower;  // for OnLoan
    std::string message;   // the line the window shows under the outcome
};

struct FileLoadResult {
    bool loaded = false;
    std::string problem;  // the bad line ("Line 12: ...") or why the file cannot be read
    std::vector<ScanResult> results;
};

// One desk scanning one session. It holds the session's expected list and
// the call number of this desk's previous scan; every scan is saved in its
// own transaction before its outcome is returned, so a desk that stops at
// any moment loses at most the scan being written, and a desk opened again
// on the session goes on where it stopped. Shelf order is each desk's own:
// a scan is out of order when its call number sorts before that of the
// desk's previous scan of an expected copy (two desks walk two aisles).
class ScanDesk {
public:
    // Throws core::Error when the session does not exist.
    ScanDesk(store::Connection& library, const std::string& sessionId, std::string user,
             std::string desk, const core::Clock& clock);
    ~ScanDesk();
    ScanDesk(const ScanDesk&) = delete;
    ScanDesk& operator=(const ScanDesk&) = delete;

    const SessionInfo& session() const { return m_session; }

    // Saves one scan and returns its outcome; a bad code or a closed session
    // is refused with nothing saved.
    ScanResult scan(std::string_view raw);

    // The codes of a portable reader's memory, one per line (blank lines
    // skipped). Every line is checked first: a file that is not text or a bad
    // line is named and nothing is saved. Then all lines are saved in one
    // transaction, each with the outcome a scan would have had.
    FileLoadResult loadLines(std::string_view content);
    FileLoadResult loadFile(const std::string& path);

    Counts counts() const { return sessionCounts(m_library, m_session); }

private:
    // Reads the session row inside the open transaction (holding it until the
    // commit); false when the session is closed.
    bool lockOpenSession();
    // What a scan reads of the catalogue copy with its code.
    struct CatalogueCopy {
        std::string title;
        CallNumber where;
        std::string klass;
        std::string status;
        std::string borrower;
    };
    // The session's scanned codes and the whole catalogue, read at once for
    // a long scan file.
    struct Lookups {
        std::unordered_set<std::string> seen;
        std::unordered_map<std::string, CatalogueCopy> books;
    };
    Lookups readLookups();
    // Works out the outcome of one checked code and writes it, inside the
    // open transaction; `lookups` (kept up to date) instead of a look-up
    // per code when given.
    ScanResult record(const std::string& code, Lookups* lookups = nullptr);

    // Constant after construction
    store::Connection& m_library;
    SessionInfo m_session;
    std::string m_user;
    std::string m_desk;
    const core::Clock& m_clock;
    std::unordered_map<std::string, ExpectedCopy> m_expected;
    std::unique_ptr<store::Table> m_sessions;
    std::unique_ptr<store::Table> m_books;
    std::unique_ptr<store::Table> m_withdrawn;
    std::unique_ptr<store::Table> m_seen;
    std::unique_ptr<store::Table> m_scans;

    // The call number of this desk's previous scan of an expected copy.
    std::optional<CallNumber> m_previous;
};

// ---- Closing and the lists

inline constexpr const char* kClosedSessionMessage =
    "This stock take is closed: it can be read, but no more scans are taken.";

// Closes the session: read-only from then on. False with the message when it
// is closed already or does not exist.
struct CloseResult {
    bool closed = false;
    std::string message;
};
CloseResult closeSession(store::Connection& library, const std::string& id, const std::string& user,
                         const core::Clock& clock);

enum class ListKind { Missing, Misplaced, OutOfOrder, OnLoan, Withdrawn, Unknown };
std::string listCaption(ListKind kind);

struct ListEntry {
    std::string code;
    std::string title;
    CallNumber where;
    std::string note;  // who holds a lent copy, when and where it was scanned, ...
};

// The lists of a session, each in shelf order (unknown codes by code).
// Missing is the expected list less every copy scanned, within the scope
// only; a copy lent when the session began, or lent now, is out with its
// borrower and not missing.
struct StockLists {
    std::map<ListKind, std::vector<ListEntry>> lists;
};
StockLists buildLists(store::Connection& library, const SessionInfo& session);

// "Emptying ALL Data": empties the four stock-take tables of the library
// (making them first in a file from before they existed). Returns a failure
// text per table another workstation holds or the engine refuses to empty.
std::vector<std::string> emptyStockTakes(store::Connection& library);

// When the copy was last scanned in any session, if ever.
std::optional<core::DateTime> lastSeen(store::Connection& library, const std::string& code);

}  // namespace stocktake
