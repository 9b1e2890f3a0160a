/*
 * Runs a library stock take from start to close. createSession checks a scope, snapshots every
 * catalogue copy inside it, and stores that expected list in tab-separated blob blocks beside one
 * session row. ScanDesk reloads that list and, for each scanned code, locks the session row in a
 * transaction, classifies the code against the snapshot, the live catalogue and the withdrawn
 * table, and saves it: first scans of a code to the seen table, every scan to the scan table.
 * sessionCounts and buildLists read those tables back into totals and shelf-ordered problem lists,
 * and closeSession marks the session closed so later scans are refused.
 */
#include "stocktake/stock_take.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "circulation/loan_rules.h"
#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/query.h"
#include "store/schema.h"
#include "store/sql_dialect.h"
#include "store/table.h"

namespace stocktake {

namespace {

// The four stock-take tables: session rows, expected-list blocks, every scan, and the first scan
// of each code.
constexpr const char* kSessions = "tSTOCKTAKE";
constexpr const char* kExpected = "tSTOCKEXPECT";
constexpr const char* kScans = "tSTOCKSCAN";
constexpr const char* kSeen = "tSTOCKSEEN";
// createSession splits the expected list into rows of at most this many copies: 2345 copies become
// blocks 0, 1 and 2 holding 1000, 1000 and 345.
constexpr std::size_t kCopiesPerBlock = 1000;
// STATUS letters; readers compare through upperTrim, so a stored " c" also counts as closed.
constexpr const char* kOpen = "O";
constexpr const char* kClosed = "C";
// From this many codes up, loadLines reads the seen codes and the catalogue in one pass each
// instead of one lookup per line.
constexpr std::size_t kLinesReadAtOnce = 500;

// Codes and call-number parts go through this everywhere, so " ab12 " and "AB12" match.
std::string upperTrim(std::string_view text) { return core::asciiUpper(core::trim(text)); }

// Text kept in a tab-separated block line: tabs and line ends become blanks.
std::string blockSafe(std::string text) {
    // Needed because packBlock separates fields with tabs and copies with line ends; a tab left in
    // a title would shift every later field when unpacked.
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// Stored form of the scope kind; scopeKindOf reads it back, and any unrecognised text becomes All.
std::string scopeKindText(ScopeKind kind) {
    switch (kind) {
        case ScopeKind::All: return "ALL";
        case ScopeKind::Room: return "ROOM";
        case ScopeKind::RoomRack: return "RACK";
        case ScopeKind::CallRange: return "RANGE";
        case ScopeKind::Class: return "CLASS";
    }
    return "ALL";
}

ScopeKind scopeKindOf(std::string_view text) {
    const std::string t = upperTrim(text);
    if (t == "ROOM") return ScopeKind::Room;
    if (t == "RACK") return ScopeKind::RoomRack;
    if (t == "RANGE") return ScopeKind::CallRange;
    if (t == "CLASS") return ScopeKind::Class;
    return ScopeKind::All;
}

// Compares the leading parts of `where` that `bound` gives.
int compareToBound(const CallNumber& where, const CallNumber& bound) {
    // Worked case: bound "A 3" with an empty row and where "A 3 7": room and rack are equal, the
    // row bound is empty with nothing after it, so the result is 0 and every row of rack 3 meets
    // the bound.
    const std::string* w[] = {&where.room, &where.rack, &where.row};
    const std::string* b[] = {&bound.room, &bound.rack, &bound.row};
    for (int i = 0; i < 3; ++i) {
        if (b[i]->empty()) {
            // Only the parts before the first empty one count.
            bool restEmpty = true;
            for (int j = i; j < 3; ++j) restEmpty = restEmpty && b[j]->empty();
            if (restEmpty) return 0;
        }
        // Plain byte-wise string order, so "10" sorts before "9".
        const int c = w[i]->compare(*b[i]);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool validUtf8(std::string_view s) {
    // Walks one encoded character at a time; ASCII bytes advance by one.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            // A stray continuation byte or a lead of 0xF8 and above ends the check.
            return false;
        }
        // The last continuation byte sits at i + n, so it must be below size: a two-byte lead as
        // the final byte fails here.
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Smallest code point each length may encode: C0 80 decodes to 0, below 0x80, so it is
        // rejected as overlong.
        static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

std::string newSessionId(const core::Clock& clock) {
    // Seeded once per process; the four random hex digits keep two sessions opened in the same
    // second from sharing an id.
    static std::mt19937 random{std::random_device{}()};
    const core::DateTime now = clock.now();
    char tail[8];
    std::snprintf(tail, sizeof tail, "%04x", static_cast<unsigned>(random() & 0xFFFF));
    // The id is the compact date, the date-time text from its twelfth character with colons
    // removed, a dash and the random tail.
    return now.toCompactDate() + core::replaceAll(now.toDateTimeText().substr(11), ":", "") + "-" + tail;
}

// Takes any callable from field name to text, so a table cursor and query rows share one parser;
// unreadable dates become a default DateTime and an unreadable EXPECTED becomes 0.
template <typename Row>
SessionInfo sessionFrom(const Row& t) {
    SessionInfo s;
    s.id = core::trim(t("STID"));
    s.name = core::trim(t("NAME"));
    s.scope.kind = scopeKindOf(t("SCOPE"));
    s.scope.from = CallNumber::of(t("FROMKLS"), t("FROMRAK"), t("FROMBRS"));
    s.scope.to = CallNumber::of(t("TOKLS"), t("TORAK"), t("TOBRS"));
    s.scope.klass = upperTrim(t("KELAS"));
    s.openedBy = core::trim(t("OPENEDBY"));
    s.openedAt = core::DateTime::parse(core::trim(t("TGOPEN"))).value_or(core::DateTime());
    s.expected = core::parseInteger(core::trim(t("EXPECTED"))).value_or(0);
    // Closed only for "C" after trimming and upper-casing; any other value, empty included, reads
    // as open.
    s.closed = upperTrim(t("STATUS")) == kClosed;
    s.closedBy = core::trim(t("CLOSEDBY"));
    s.closedAt = core::DateTime::parse(core::trim(t("TGCLOSE"))).value_or(core::DateTime());
    return s;
}

SessionInfo sessionOfTable(const store::Table& t) {
    return sessionFrom([&t](const char* f) { return t.asString(f); });
}

// A table object of the library opened under an index.
std::unique_ptr<store::Table> openOn(store::Connection& library, const char* table, const char* index) {
    // The table name is passed for both name arguments.
    auto t = std::make_unique<store::Table>(library, table, table);
    t->setIndexName(index);
    t->open();
    return t;
}

// Every row of a statement, read whole (the lists and counts of a session).
struct ReadRows {
    store::Query query;
    ReadRows(store::Connection& library, const std::string& sql, std::vector<std::string> fields)
        : query(library, "qStockTake", sql, std::move(fields)) {
        query.open();
        while (query.canFetchMore()) query.fetchMore(4096);
    }
    std::size_t size() const { return query.fetchedCount(); }
    std::string text(std::size_t row, const std::string& field) const {
        // text and value dereference columnOf's result directly, so the field must be one the
        // query returns.
        return store::Query::displayText(query.fields()[*query.columnOf(field)],
                                         query.valueAt(row, *query.columnOf(field)));
    }
    const store::Value& value(std::size_t row, const std::string& field) const {
        return query.valueAt(row, *query.columnOf(field));
    }
};

// One line per copy in [from, to): code, title, room, rack, row and 1 or 0 for on loan,
// tab-separated.
std::vector<unsigned char> packBlock(const std::vector<ExpectedCopy>& copies, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        const ExpectedCopy& c = copies[i];
        out += blockSafe(c.code) + '\t' + blockSafe(c.title) + '\t' + blockSafe(c.where.room) + '\t' +
               blockSafe(c.where.rack) + '\t' + blockSafe(c.where.row) + '\t' + (c.onLoan ? "1" : "0") + '\n';
    }
    return {out.begin(), out.end()};
}

// Takes a blob or a string; any other value yields no text and adds nothing.
void unpackBlock(const store::Value& value, std::vector<ExpectedCopy>& out) {
    std::string text;
    if (auto b = std::get_if<store::Blob>(&value)) text.assign(b->bytes.begin(), b->bytes.end());
    else if (auto s = std::get_if<std::string>(&value)) text = *s;
    for (const auto& line : core::split(text, '\n')) {
        if (line.empty()) continue;
        auto parts = core::split(line, '\t');
        // Fewer than six fields aborts the read with an error; fields beyond six are ignored.
        if (parts.size() < 6) throw core::Error("A stock take's expected list is damaged: \"" + line + "\"");
        ExpectedCopy c;
        c.code = parts[0];
        c.title = parts[1];
        c.where = {parts[2], parts[3], parts[4]};
        // Only exactly "1" marks the copy as lent.
        c.onLoan = parts[5] == "1";
        out.push_back(std::move(c));
    }
}

// Shelf order: call number first, code as tie-break, so copies at one place still list in a fixed
// order.
bool shelfOrder(const ListEntry& a, const ListEntry& b) {
    const int c = compareCallNumbers(a.where, b.where);
    return c != 0 ? c < 0 : a.code < b.code;
}

}  // namespace

// ---- Call numbers and scope

CallNumber CallNumber::of(std::string_view room, std::string_view rack, std::string_view row) {
    // Each part is trimmed and upper-cased, so call numbers from the catalogue, the scope and
    // stored rows compare alike.
    return {upperTrim(room), upperTrim(rack), upperTrim(row)};
}

// Non-empty parts joined by single spaces: {"A", "", "7"} gives "A 7"; all empty gives "".
std::string CallNumber::text() const {
    std::string out;
    for (const std::string* p : {&room, &rack, &row}) {
        if (p->empty()) continue;
        if (!out.empty()) out += ' ';
        out += *p;
    }
    return out;
}

// Unlike compareToBound every part counts, and an empty part is just an empty string: "A" sorts
// before "A 3".
int compareCallNumbers(const CallNumber& a, const CallNumber& b) {
    for (auto [x, y] : {std::pair{&a.room, &b.room}, {&a.rack, &b.rack}, {&a.row, &b.row}}) {
        const int c = x->compare(*y);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

// Room and RoomRack describe only the from end; the to end is used by CallRange alone.
std::string Scope::describe() const {
    switch (kind) {
        case ScopeKind::All: return "every copy";
        case ScopeKind::Room: return "room " + from.room;
        case ScopeKind::RoomRack: return "room " + from.room + ", rack " + from.rack;
        case ScopeKind::CallRange: return "call numbers " + from.text() + " to " + to.text();
        case ScopeKind::Class: return "class " + klass;
    }
    return {};
}

// CallRange is inclusive at both ends through compareToBound: from "A 1" to "A 3" takes "A 2 9",
// since rack 2 is above 1 and below 3.
bool inScope(const Scope& scope, const CallNumber& where, std::string_view klass) {
    switch (scope.kind) {
        case ScopeKind::All: return true;
        case ScopeKind::Room: return where.room == scope.from.room;
        case ScopeKind::RoomRack: return where.room == scope.from.room && where.rack == scope.from.rack;
        case ScopeKind::CallRange:
            return compareToBound(where, scope.from) >= 0 && compareToBound(where, scope.to) <= 0;
        // scope.klass is already upper-trimmed by createSession; only the copy's class is
        // normalised here.
        case ScopeKind::Class: return upperTrim(klass) == scope.klass;
    }
    return false;
}

std::optional<std::string> scopeProblem(const Scope& scope) {
    switch (scope.kind) {
        case ScopeKind::All: return std::nullopt;
        case ScopeKind::Room:
            if (scope.from.room.empty()) return "Enter the room of the stock take.";
            return std::nullopt;
        case ScopeKind::RoomRack:
            if (scope.from.room.empty() || scope.from.rack.empty())
                return "Enter the room and the rack of the stock take.";
            return std::nullopt;
        case ScopeKind::CallRange:
            if (scope.from.room.empty() || scope.to.room.empty())
                return "Enter at least the room of both ends of the call-number range.";
            // Refuses only when the end sorts before the start and the start lies past the end's
            // prefix: from "A 3 5" to "A 3" passes, since compareToBound gives 0 for the start.
            if (compareCallNumbers(scope.to, scope.from) < 0 && compareToBound(scope.from, scope.to) > 0)
                return "The end of the call-number range sorts before its start.";
            return std::nullopt;
        case ScopeKind::Class:
            if (scope.klass.empty()) return "Enter the class of the stock take.";
            return std::nullopt;
    }
    return std::nullopt;
}

// ---- Item codes

CheckedCode checkCode(std::string_view raw) {
    // A reader ends its code with a carriage return or a line feed; blanks
    // around the code are no part of it.
    std::string_view s = raw;
    // Blanks are trimmed only at the ends; a space or tab inside the code is refused below.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    if (s.empty()) return {{}, "The item code is empty."};
    if (!validUtf8(s)) return {{}, "The item code is not readable text."};
    for (char c : s) {
        if (c == ' ' || c == '\t') return {{}, "An item code has no spaces: \"" + std::string(s) + "\"."};
        // A line end inside the code falls here, being below 0x20.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return {{}, "The item code holds a control character."};
    }
    // The limit is measured with core::characterCount, not with the byte size of s.
    if (core::characterCount(s) > kMaxCodeLength)
        return {{}, "The item code \"" + std::string(s) + "\" is longer than " + std::to_string(kMaxCodeLength) +
                        " characters."};
    // Upper-cased, so later lookups see one spelling of each code.
    return {core::asciiUpper(s), {}};
}

// ---- Outcomes

std::string outcomeCode(Outcome outcome) {
    // Single letters stored in the OUTCOME columns; the ScanDesk filter and lastSeen filter on
    // "F", "O" and "U".
    switch (outcome) {
        case Outcome::Found: return "F";
        case Outcome::Twice: return "T";
        case Outcome::Misplaced: return "M";
        case Outcome::OnLoan: return "L";
        case Outcome::Withdrawn: return "W";
        case Outcome::Unknown: return "U";
        case Outcome::OutOfOrder: return "O";
        case Outcome::AddedLater: return "N";
    }
    return "U";
}

// Inverse of outcomeCode, tolerant of case and blanks; an unknown letter gives nullopt, which
// sessionCounts and buildLists skip.
std::optional<Outcome> outcomeFromCode(std::string_view code) {
    for (Outcome o : {Outcome::Found, Outcome::Twice, Outcome::Misplaced, Outcome::OnLoan, Outcome::Withdrawn,
                      Outcome::Unknown, Outcome::OutOfOrder, Outcome::AddedLater})
        if (outcomeCode(o) == upperTrim(code)) return o;
    return std::nullopt;
}

std::string outcomeCaption(Outcome outcome) {
    switch (outcome) {
        case Outcome::Found: return "FOUND";
        case Outcome::Twice: return "SCANNED TWICE";
        case Outcome::Misplaced: return "MISPLACED";
        case Outcome::OnLoan: return "ON LOAN BUT ON THE SHELF";
        case Outcome::Withdrawn: return "WITHDRAWN BUT ON THE SHELF";
        case Outcome::Unknown: return "UNKNOWN CODE";
        case Outcome::OutOfOrder: return "OUT OF ORDER";
        case Outcome::AddedLater: return "NOT ON THIS LIST";
    }
    return {};
}

bool countsAsFound(Outcome outcome) {
    // An out-of-order copy is still on the shelf, so it adds to the found total.
    return outcome == Outcome::Found || outcome == Outcome::OutOfOrder;
}

// Everything except Found counts, so OutOfOrder and Twice are problems here even though OutOfOrder
// also counts as found.
std::int64_t Counts::problems() const {
    std::int64_t n = 0;
    for (const auto& [o, count] : byOutcome)
        if (o != Outcome::Found) n += count;
    return n;
}

// ---- Sessions

void ensureTables(store::Connection& library) {
    // Each missing table is created in its own transaction, so one failure leaves the others made.
    for (const char* name : {kSessions, kExpected, kScans, kSeen}) {
        if (library.tableLayout(name)) continue;
        try {
            store::Transaction tx(library);
            library.createTable(*store::findTableDef(name));
            tx.commit();
        } catch (const core::Error&) {
            // Another desk may have made it meanwhile; only its absence is a failure.
            if (!library.tableLayout(name)) throw;
        }
    }
}

CreateResult createSession(store::Connection& library, std::string_view name, const Scope& scopeIn,
                           const std::string& user, const core::Clock& clock) {
    // The name is trimmed before the empty and length checks, so a blank-only name is refused.
    const std::string trimmedName = core::trim(name);
    if (trimmedName.empty()) return {std::nullopt, "Enter a name for the stock take."};
    if (core::characterCount(trimmedName) > kMaxNameLength)
        return {std::nullopt, "The name of a stock take is at most " + std::to_string(kMaxNameLength) + " characters."};
    // Parts are normalised before scopeProblem runs, so a room of blanks counts as empty.
    Scope scope = scopeIn;
    scope.from = CallNumber::of(scope.from.room, scope.from.rack, scope.from.row);
    scope.to = CallNumber::of(scope.to.room, scope.to.rack, scope.to.row);
    scope.klass = upperTrim(scope.klass);
    if (auto problem = scopeProblem(scope)) return {std::nullopt, *problem};
    ensureTables(library);

    SessionInfo s;
    s.id = newSessionId(clock);
    s.name = trimmedName;
    s.scope = scope;
    s.openedBy = user;
    s.openedAt = clock.now();

    store::Transaction tx(library);
    // Read inside the transaction: the list is the catalogue as it stands now.
    std::vector<ExpectedCopy> copies;
    {
        ReadRows books(library, "SELECT * FROM tBUKU",
                       {"KDBARANG", "TITLE", "CNKLS", "CNRAK", "CNBRS", "KELAS", "STATUS"});
        for (std::size_t r = 0; r < books.size(); ++r) {
            // The code is upper-trimmed like checkCode's output, so scans find their snapshot
            // entry.
            CallNumber where = CallNumber::of(books.text(r, "CNKLS"), books.text(r, "CNRAK"), books.text(r, "CNBRS"));
            if (!inScope(scope, where, books.text(r, "KELAS"))) continue;
            ExpectedCopy c;
            c.code = upperTrim(books.text(r, "KDBARANG"));
            c.title = core::trim(books.text(r, "TITLE"));
            c.where = std::move(where);
            c.onLoan = circulation::isOnLoan(books.text(r, "STATUS"));
            copies.push_back(std::move(c));
        }
    }
    // Nothing is written when the scope matches no copy.
    if (copies.empty())
        return {std::nullopt, "No copy of the catalogue lies within " + scope.describe() + ": nothing was created."};
    // Stored on the session row, so counts need not reread the blocks.
    s.expected = static_cast<std::int64_t>(copies.size());

    auto sessions = openOn(library, kSessions, "iSTID");
    sessions->insert();
    sessions->setString("STID", s.id);
    sessions->setString("NAME", s.name);
    sessions->setString("SCOPE", scopeKindText(scope.kind));
    sessions->setString("FROMKLS", scope.from.room);
    sessions->setString("FROMRAK", scope.from.rack);
    sessions->setString("FROMBRS", scope.from.row);
    sessions->setString("TOKLS", scope.to.room);
    sessions->setString("TORAK", scope.to.rack);
    sessions->setString("TOBRS", scope.to.row);
    sessions->setString("KELAS", scope.klass);
    sessions->setString("OPENEDBY", user);
    sessions->setDateTime("TGOPEN", s.openedAt);
    sessions->setInteger("EXPECTED", s.expected);
    sessions->setString("STATUS", kOpen);
    sessions->post();

    auto blocks = openOn(library, kExpected, "iSTIDBLOCK");
    // block numbers run 0, 1, 2…; expectedList sorts by them to rebuild the list.
    for (std::size_t from = 0, block = 0; from < copies.size(); from += kCopiesPerBlock, ++block) {
        const std::size_t to = std::min(copies.size(), from + kCopiesPerBlock);
        blocks->insert();
        blocks->setString("STID", s.id);
        blocks->setInteger("BLOCKNO", static_cast<std::int64_t>(block));
        blocks->setInteger("COPIES", static_cast<std::int64_t>(to - from));
        blocks->setValue("ITEMS", store::Blob{packBlock(copies, from, to)});
        blocks->post();
    }
    tx.commit();
    return {s, {}};
}

// Integer values are turned into decimal text so sessionFrom's parseInteger reads EXPECTED; the
// list is sorted newest first, equal times keeping query order.
std::vector<SessionInfo> listSessions(store::Connection& library) {
    ensureTables(library);
    std::vector<SessionInfo> out;
    {
        ReadRows rows(library, "SELECT * FROM tSTOCKTAKE", {});
        for (std::size_t r = 0; r < rows.size(); ++r)
            out.push_back(sessionFrom([&](const char* f) {
                const auto& v = rows.value(r, f);
                if (auto n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
                return rows.text(r, f);
            }));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const SessionInfo& a, const SessionInfo& b) { return a.openedAt > b.openedAt; });
    return out;
}

std::optional<SessionInfo> findSession(store::Connection& library, const std::string& id) {
    ensureTables(library);
    auto sessions = openOn(library, kSessions, "iSTID");
    if (!sessions->findKey({id})) return std::nullopt;
    return sessionOfTable(*sessions);
}

std::vector<ExpectedCopy> expectedList(store::Connection& library, const std::string& id) {
    ReadRows blocks(library, "SELECT * FROM tSTOCKEXPECT WHERE STID = " + store::sqlLiteral(id),
                    {"BLOCKNO", "ITEMS"});
    std::vector<std::pair<std::int64_t, std::size_t>> order;
    for (std::size_t r = 0; r < blocks.size(); ++r)
        order.push_back({std::get<std::int64_t>(blocks.value(r, "BLOCKNO")), r});
    std::sort(order.begin(), order.end());
    std::vector<ExpectedCopy> out;
    for (const auto& [block, r] : order) unpackBlock(blocks.value(r, "ITEMS"), out);
    // The same order as shelfOrder, applied to the snapshot, so the blocks' order does not matter.
    std::stable_sort(out.begin(), out.end(), [](const ExpectedCopy& a, const ExpectedCopy& b) {
        const int c = compareCallNumbers(a.where, b.where);
        return c != 0 ? c < 0 : a.code < b.code;
    });
    return out;
}

// found counts only seen rows whose outcome counts as found; scans counts every scan row.
Counts sessionCounts(store::Connection& library, const SessionInfo& session) {
    Counts c;
    c.expected = session.expected;
    ReadRows seen(library, "SELECT * FROM tSTOCKSEEN WHERE STID = " + store::sqlLiteral(session.id), {"OUTCOME"});
    for (std::size_t r = 0; r < seen.size(); ++r)
        if (auto o = outcomeFromCode(seen.text(r, "OUTCOME"))) {
            ++c.byOutcome[*o];
            if (countsAsFound(*o)) ++c.found;
        }
    store::Query scans(library, "qStockTakeScans", "SELECT * FROM tSTOCKSCAN WHERE STID = " + store::sqlLiteral(session.id),
                       {"KDBARANG"});
    scans.open();
    c.scans = scans.recordCount();
    // A scanned-twice code is in the first-scan table once; every repeat is a scan of its own.
    c.byOutcome[Outcome::Twice] = c.scans - static_cast<std::int64_t>(seen.size());
    // Dropped when zero, so byOutcome holds only outcomes that occurred.
    if (c.byOutcome[Outcome::Twice] == 0) c.byOutcome.erase(Outcome::Twice);
    return c;
}

// ---- Scanning

ScanDesk::ScanDesk(store::Connection& library, const std::string& sessionId, std::string user, std::string desk,
                   const core::Clock& clock)
    : m_library(library), m_user(std::move(user)), m_desk(std::move(desk)), m_clock(clock) {
    // Throws when the session does not exist; the expected snapshot is then keyed by code for
    // record.
    auto s = findSession(library, sessionId);
    if (!s) throw core::Error("There is no stock take \"" + sessionId + "\".");
    m_session = *s;
    for (auto& c : expectedList(library, sessionId)) {
        // The key is copied before c is moved, so the map key never comes from a moved-from
        // string.
        std::string code = c.code;
        m_expected.emplace(std::move(code), std::move(c));
    }
    // Opened once and reused by every scan of this desk.
    m_sessions = openOn(library, kSessions, "iSTID");
    m_books = openOn(library, "tBUKU", "iKodeBuku");
    m_withdrawn = openOn(library, "tHIBAH", "iKodeBuku");
    m_seen = openOn(library, kSeen, "iSTIDCODE");
    m_scans = openOn(library, kScans, "iSTIDDESK");

    // Going on where this desk stopped: its latest scan of an expected copy
    // is the one the next scan's shelf order is compared with.
    m_scans->setFilter("STID = " + store::sqlLiteral(m_session.id) + " AND DESK = " + store::sqlLiteral(m_desk) +
                       " AND (OUTCOME = \"F\" OR OUTCOME = \"O\")");
    m_scans->setFiltered(true);
    m_scans->last();
    if (m_scans->hasRecord())
        m_previous = CallNumber::of(m_scans->asString("CNKLS"), m_scans->asString("CNRAK"), m_scans->asString("CNBRS"));
    // Unfiltered again, so record's inserts and lookups see the whole scan table.
    m_scans->setFiltered(false);
}

ScanDesk::~ScanDesk() = default;

// Rereads STATUS every time; a vanished session row throws rather than being treated as closed.
bool ScanDesk::lockOpenSession() {
    // Inside the transaction the session row stays as read until the commit
    // (the server locks it; the file's writer lock covers the rest), so a
    // close and the scans of other desks wait for this one.
    if (!m_sessions->findKey({m_session.id})) throw core::Error("The stock take \"" + m_session.id + "\" is gone.");
    m_session.closed = upperTrim(m_sessions->asString("STATUS")) == kClosed;
    return !m_session.closed;
}

// Collects the session's scanned codes and the whole catalogue, both keyed by upper-trimmed code.
ScanDesk::Lookups ScanDesk::readLookups() {
    Lookups out;
    {
        ReadRows seen(m_library, "SELECT * FROM tSTOCKSEEN WHERE STID = " + store::sqlLiteral(m_session.id),
                      {"KDBARANG"});
        for (std::size_t r = 0; r < seen.size(); ++r) out.seen.insert(upperTrim(seen.text(r, "KDBARANG")));
    }
    ReadRows books(m_library, "SELECT * FROM tBUKU",
                   {"KDBARANG", "TITLE", "CNKLS", "CNRAK", "CNBRS", "KELAS", "STATUS", "KDFANGGOTA"});
    for (std::size_t r = 0; r < books.size(); ++r) {
        CatalogueCopy c;
        c.title = core::trim(books.text(r, "TITLE"));
        c.where = CallNumber::of(books.text(r, "CNKLS"), books.text(r, "CNRAK"), books.text(r, "CNBRS"));
        c.klass = books.text(r, "KELAS");
        c.status = books.text(r, "STATUS");
        c.borrower = core::trim(books.text(r, "KDFANGGOTA"));
        out.books.emplace(upperTrim(books.text(r, "KDBARANG")), std::move(c));
    }
    return out;
}

// Expects to run inside a transaction after lockOpenSession, as scan and loadLines call it.
ScanResult ScanDesk::record(const std::string& code, Lookups* lookups) {
    ScanResult r;
    r.code = code;
    // Read one by one for a scan; from what was read once for a whole file.
    bool repeat;
    std::optional<CatalogueCopy> copy;
    if (lookups) {
        // With lookups the insert also marks the code, so a second occurrence later in the same
        // file is a repeat.
        repeat = !lookups->seen.insert(code).second;
        if (auto it = lookups->books.find(code); it != lookups->books.end()) copy = it->second;
    } else {
        // Without lookups a repeat is any code that already has a seen row for this session.
        repeat = m_seen->findKey({m_session.id, code});
        if (m_books->findKey({code})) {
            copy.emplace();
            copy->title = core::trim(m_books->asString("TITLE"));
            copy->where =
                CallNumber::of(m_books->asString("CNKLS"), m_books->asString("CNRAK"), m_books->asString("CNBRS"));
            copy->klass = m_books->asString("KELAS");
            copy->status = m_books->asString("STATUS");
            copy->borrower = core::trim(m_books->asString("KDFANGGOTA"));
        }
    }
    const bool inCatalogue = copy.has_value();
    const auto expected = m_expected.find(code);
    // Title and place come from the live catalogue first, else from the snapshot.
    if (inCatalogue) {
        r.title = copy->title;
        r.where = copy->where;
    } else if (expected != m_expected.end()) {
        r.title = expected->second.title;
        r.where = expected->second.where;
    }
    bool withdrawn = false;
    // Checked only when the code is no longer in the catalogue; the withdrawn table's place is
    // used only for codes not in the snapshot.
    if (!inCatalogue && m_withdrawn->findKey({code})) {
        withdrawn = true;
        if (r.title.empty()) r.title = core::trim(m_withdrawn->asString("TITLE"));
        if (expected == m_expected.end())
            r.where = CallNumber::of(m_withdrawn->asString("CNKLS"), m_withdrawn->asString("CNRAK"),
                                     m_withdrawn->asString("CNBRS"));
    }
    const bool lent = inCatalogue && circulation::isOnLoan(copy->status);
    if (lent) r.borrower = copy->borrower;

    std::optional<CallNumber> shelf;  // the call number this scan sets for the next
    // Order of decisions: repeat; then snapshot copies (withdrawn, lent, out of order, found);
    // then catalogue-only copies (lent, in scope now, elsewhere); then withdrawn; else unknown.
    if (repeat) {
        r.outcome = Outcome::Twice;
        r.message = code + " was scanned before in this stock take: counted once.";
    } else if (expected != m_expected.end()) {
        shelf = expected->second.where;
        if (withdrawn) {
            r.outcome = Outcome::Withdrawn;
            r.message = code + " was withdrawn from the catalogue after this stock take began.";
        } else if (lent) {
            r.outcome = Outcome::OnLoan;
            r.message = code + " is on loan to " + r.borrower + ".";
        } else if (m_previous && compareCallNumbers(expected->second.where, *m_previous) < 0) {
            r.outcome = Outcome::OutOfOrder;
            r.message = code + " (" + expected->second.where.text() + ") stands after " + m_previous->text() +
                        " on the shelf.";
        } else {
            r.outcome = Outcome::Found;
            r.message = code;
        }
    } else if (inCatalogue) {
        if (lent) {
            r.outcome = Outcome::OnLoan;
            r.message = code + " is on loan to " + r.borrower + "; it belongs at " + r.where.text() + ".";
        } else if (inScope(m_session.scope, r.where, copy->klass)) {
            r.outcome = Outcome::AddedLater;
            r.message = code + " came to " + r.where.text() + " after this stock take began.";
        } else {
            r.outcome = Outcome::Misplaced;
            r.message = code + " belongs at " + (r.where.text().empty() ? std::string("no location") : r.where.text()) + ".";
        }
    } else if (withdrawn) {
        r.outcome = Outcome::Withdrawn;
        r.message = code + " was withdrawn from the catalogue.";
    } else {
        r.outcome = Outcome::Unknown;
        r.message = "No copy has the code " + code + ".";
    }

    const core::DateTime now = m_clock.now();
    // Snapshot copies are logged at their snapshot place, others at their catalogue or withdrawn
    // place.
    const CallNumber& at = shelf ? *shelf : r.where;
    // The seen table gets only a code's first scan while the scan table gets every one;
    // sessionCounts derives repeats from that difference.
    if (!repeat) {
        m_seen->insert();
        m_seen->setString("STID", m_session.id);
        m_seen->setString("KDBARANG", code);
        m_seen->setString("OUTCOME", outcomeCode(r.outcome));
        // buildLists uses this flag to mark snapshot copies as present, whatever their outcome.
        m_seen->setInteger("EXPECTED", expected != m_expected.end() ? 1 : 0);
        m_seen->setDateTime("TGSCAN", now);
        m_seen->setString("PETUGAS", m_user);
        m_seen->setString("DESK", m_desk);
        m_seen->setString("TITLE", r.title);
        m_seen->setString("CNKLS", at.room);
        m_seen->setString("CNRAK", at.rack);
        m_seen->setString("CNBRS", at.row);
        m_seen->setString("INFO", r.borrower);
        m_seen->post();
    }
    m_scans->insert();
    m_scans->setString("STID", m_session.id);
    m_scans->setString("KDBARANG", code);
    m_scans->setString("OUTCOME", outcomeCode(r.outcome));
    m_scans->setDateTime("TGSCAN", now);
    m_scans->setString("PETUGAS", m_user);
    m_scans->setString("DESK", m_desk);
    m_scans->setString("CNKLS", at.room);
    m_scans->setString("CNRAK", at.rack);
    m_scans->setString("CNBRS", at.row);
    m_scans->post();

    // Only found or out-of-order snapshot copies move the shelf position; lent or withdrawn ones
    // leave it.
    if (shelf && countsAsFound(r.outcome)) m_previous = *shelf;
    r.saved = true;
    return r;
}

// A refused code returns without touching the tables; m_previous is saved so a thrown error
// restores it to match the rolled-back rows.
ScanResult ScanDesk::scan(std::string_view raw) {
    CheckedCode checked = checkCode(raw);
    if (!checked.problem.empty()) {
        ScanResult r;
        r.refusal = checked.problem;
        return r;
    }
    const auto previous = m_previous;
    try {
        store::Transaction tx(m_library);
        // A closed session refuses the code; returning leaves the transaction uncommitted.
        if (!lockOpenSession()) {
            ScanResult r;
            r.code = checked.code;
            r.refusal = kClosedSessionMessage;
            return r;
        }
        ScanResult r = record(checked.code);
        tx.commit();
        return r;
    } catch (...) {
        m_previous = previous;
        throw;
    }
}

FileLoadResult ScanDesk::loadLines(std::string_view content) {
    FileLoadResult out;
    // The whole file is refused on a NUL byte or bad UTF-8 before any line is read.
    if (content.find('\0') != std::string_view::npos || !validUtf8(content)) {
        out.problem = "The file is not a text file of item codes: nothing was loaded.";
        return out;
    }
    std::vector<std::string> codes;
    std::size_t lineNo = 0;
    for (const auto& line : core::split(content, '\n')) {
        ++lineNo;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        CheckedCode checked = checkCode(line);
        if (!checked.problem.empty()) {
            out.problem = "Line " + std::to_string(lineNo) + ": " + checked.problem + " Nothing was loaded.";
            return out;
        }
        codes.push_back(std::move(checked.code));
    }
    if (codes.empty()) {
        out.problem = "The file holds no item code: nothing was loaded.";
        return out;
    }
    const auto previous = m_previous;
    try {
        store::Transaction tx(m_library);
        if (!lockOpenSession()) {
            out.problem = kClosedSessionMessage;
            return out;
        }
        // A long file reads the session's scanned codes and the catalogue
        // once rather than asking for every line (the session row held
        // meanwhile keeps other desks' scans out until the commit).
        std::optional<Lookups> lookups;
        // From 500 codes the lookups are read once; shorter files use record's indexed lookups per
        // code.
        if (codes.size() >= kLinesReadAtOnce) lookups = readLookups();
        // Every code is recorded in one transaction: one failure throws, restores m_previous and
        // commits nothing.
        for (const auto& code : codes) out.results.push_back(record(code, lookups ? &*lookups : nullptr));
        tx.commit();
    } catch (...) {
        m_previous = previous;
        throw;
    }
    // Set only after the commit.
    out.loaded = true;
    return out;
}

FileLoadResult ScanDesk::loadFile(const std::string& path) {
    // Binary mode passes the bytes to loadLines unchanged; a trailing carriage return on a line is
    // trimmed by checkCode.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        FileLoadResult out;
        out.problem = "The file \"" + path + "\" cannot be read: nothing was loaded.";
        return out;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return loadLines(content.str());
}

// ---- Closing and the lists

CloseResult closeSession(store::Connection& library, const std::string& id, const std::string& user,
                         const core::Clock& clock) {
    // Refuses a missing or already closed session; after the commit, lockOpenSession finds "C" and
    // later scans are refused.
    ensureTables(library);
    store::Transaction tx(library);
    auto sessions = openOn(library, kSessions, "iSTID");
    if (!sessions->findKey({id})) return {false, "There is no stock take \"" + id + "\"."};
    if (upperTrim(sessions->asString("STATUS")) == kClosed) return {false, "This stock take is closed already."};
    sessions->edit();
    sessions->setString("STATUS", kClosed);
    sessions->setString("CLOSEDBY", user);
    sessions->setDateTime("TGCLOSE", clock.now());
    sessions->post();
    tx.commit();
    return {true, {}};
}

std::string listCaption(ListKind kind) {
    switch (kind) {
        case ListKind::Missing: return "MISSING";
        case ListKind::Misplaced: return "MISPLACED";
        case ListKind::OutOfOrder: return "OUT OF ORDER";
        case ListKind::OnLoan: return "ON LOAN BUT ON THE SHELF";
        case ListKind::Withdrawn: return "WITHDRAWN BUT ON THE SHELF";
        case ListKind::Unknown: return "UNKNOWN CODES";
    }
    return {};
}

StockLists buildLists(store::Connection& library, const SessionInfo& session) {
    StockLists out;
    for (ListKind k : {ListKind::Missing, ListKind::Misplaced, ListKind::OutOfOrder, ListKind::OnLoan,
                       ListKind::Withdrawn, ListKind::Unknown})
        out.lists[k];
    ReadRows seen(library, "SELECT * FROM tSTOCKSEEN WHERE STID = " + store::sqlLiteral(session.id),
                  {"KDBARANG", "OUTCOME", "EXPECTED", "TGSCAN", "DESK", "TITLE", "CNKLS", "CNRAK", "CNBRS", "INFO"});
    std::set<std::string> present;
    for (std::size_t r = 0; r < seen.size(); ++r) {
        const std::string code = upperTrim(seen.text(r, "KDBARANG"));
        const auto outcome = outcomeFromCode(seen.text(r, "OUTCOME"));
        // An expected copy scanned in any way is on the shelf: not missing.
        if (std::get<std::int64_t>(seen.value(r, "EXPECTED")) != 0) present.insert(code);
        if (!outcome) continue;
        ListEntry e;
        e.code = code;
        e.title = core::trim(seen.text(r, "TITLE"));
        e.where = CallNumber::of(seen.text(r, "CNKLS"), seen.text(r, "CNRAK"), seen.text(r, "CNBRS"));
        const std::string scanned = "scanned " + seen.text(r, "TGSCAN") + " at " + core::trim(seen.text(r, "DESK"));
        switch (*outcome) {
            case Outcome::Misplaced:
                e.note = "belongs at " + e.where.text() + ", " + scanned;
                out.lists[ListKind::Misplaced].push_back(e);
                break;
            case Outcome::AddedLater:
                // AddedLater copies share the misplaced list, told apart by their note.
                e.note = "came here after the start, " + scanned;
                out.lists[ListKind::Misplaced].push_back(e);
                break;
            case Outcome::OutOfOrder:
                e.note = scanned;
                out.lists[ListKind::OutOfOrder].push_back(e);
                break;
            case Outcome::OnLoan:
                e.note = "lent to " + core::trim(seen.text(r, "INFO")) + ", " + scanned;
                out.lists[ListKind::OnLoan].push_back(e);
                break;
            case Outcome::Withdrawn:
                e.note = scanned;
                out.lists[ListKind::Withdrawn].push_back(e);
                break;
            case Outcome::Unknown:
                e.note = scanned;
                out.lists[ListKind::Unknown].push_back(e);
                break;
            case Outcome::Found:
            // These make no list entry; Twice never reaches the seen table, as record writes no
            // seen row for a repeat.
            case Outcome::Twice: break;
        }
    }
    // A copy out with a borrower is not missing from the shelf: neither one
    // lent when the session began nor one the catalogue says is lent now.
    std::set<std::string> lentNow;
    {
        ReadRows books(library, "SELECT * FROM tBUKU", {"KDBARANG", "STATUS"});
        for (std::size_t r = 0; r < books.size(); ++r)
            if (circulation::isOnLoan(books.text(r, "STATUS"))) lentNow.insert(upperTrim(books.text(r, "KDBARANG")));
    }
    for (auto& c : expectedList(library, session.id))
        if (!present.count(c.code) && !c.onLoan && !lentNow.count(c.code))
            out.lists[ListKind::Missing].push_back({c.code, c.title, c.where, ""});
    for (auto& [kind, entries] : out.lists) {
        // Unknown codes have no catalogue place, so they sort by code; every other list sorts in
        // shelf order.
        if (kind == ListKind::Unknown)
            std::sort(entries.begin(), entries.end(), [](const ListEntry& a, const ListEntry& b) { return a.code < b.code; });
        else
            std::stable_sort(entries.begin(), entries.end(), shelfOrder);
    }
    return out;
}

// Tries to empty each stock-take table and returns one message per table that could not be
// emptied, with the table's reason after a carriage return.
std::vector<std::string> emptyStockTakes(store::Connection& library) {
    ensureTables(library);
    std::vector<std::string> failures;
    for (const char* name : {kSessions, kExpected, kScans, kSeen}) {
        store::Table t(library, name, name);
        if (t.emptyTable()) continue;
        std::string failure = std::string("Error u can`t empty [") + name + "] table or any user use the table....";
        if (!t.emptyFailureReason().empty()) failure += "\r" + t.emptyFailureReason();
        failures.push_back(failure);
    }
    return failures;
}

std::optional<core::DateTime> lastSeen(store::Connection& library, const std::string& code) {
    // No scan table yet means no scan at all.
    if (!library.tableLayout(kScans)) return std::nullopt;
    auto scans = openOn(library, kScans, "iKDBARANG");
    // Unknown-code scans are left out, so only scans of a known copy count; the time is that of
    // the record last() reaches under the iKDBARANG index.
    scans->setFilter("KDBARANG = " + store::sqlLiteral(upperTrim(code)) + " AND OUTCOME <> \"U\"");
    scans->setFiltered(true);
    scans->last();
    if (!scans->hasRecord()) return std::nullopt;
    return scans->asDateTime("TGSCAN");
}

}  // namespace stocktake
