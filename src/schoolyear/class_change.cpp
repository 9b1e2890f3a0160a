/*
 * Moves school members from class to class at a year change, records leavers, and can undo the
 * latest change. Class names and member codes are compared through classKey, and members already
 * listed in kLeaversTable are left out of every count and move. checkMoves validates a move list.
 * previewClassChange counts the members of each move and lists the open loans and fines of
 * leavers. applyClassChange and undoLastClassChange rewrite tANGGOTA, kLeaversTable and the change
 * log inside one transaction, while MemberTableGuard holds tANGGOTA exclusively. Every log row of
 * one change carries the same change number, with status "A" until the undo sets it to "U".
 */
#include "schoolyear/class_change.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <unordered_set>

#include "circulation/loan_rules.h"
#include "core/error.h"
#include "core/text.h"
#include "schoolyear/statistics_counts.h"
#include "store/connection.h"
#include "store/query.h"
#include "store/table.h"
#include "store/table_locks.h"

namespace schoolyear {

namespace {

// checkMoves refuses a new class whose key is longer than this.
constexpr std::size_t kClassWidth = 3;

// Trims and upper-cases ASCII, so " 7a " becomes "7A". It is used for member codes as well as
// class names, so keys match whatever their case or padding.
std::string classKey(const std::string& cls) { return core::asciiUpper(core::trim(cls)); }

// The codes of every member already recorded as a leaver, in classKey form.
std::unordered_set<std::string> leaverCodes(store::Connection& library) {
    std::unordered_set<std::string> codes;
    store::Query q(library, "classLeavers", std::string("SELECT * FROM ") + kLeaversTable, {"KDFANGGOTA"});
    q.open();
    for (q.first(); !q.eof(); q.next()) codes.insert(classKey(q.asString("KDFANGGOTA")));
    return codes;
}

// rowId lets applyClassChange go back to this exact row on the guard's member table.
struct MemberRow {
    std::int64_t rowId;
    std::string code;
    std::string name;
    std::string cls;  // as stored
};

// The members a change touches: those in a class that has a move, leavers
// left out, grouped by the index of their move.
std::map<std::size_t, std::vector<MemberRow>> membersByMove(store::Connection& library,
                                                            const std::vector<ClassMove>& moves) {
    std::map<std::string, std::size_t> moveOf;
    // checkMoves allows each class as a source only once, so each key maps to a single move index.
    for (std::size_t i = 0; i < moves.size(); ++i) moveOf[classKey(moves[i].from)] = i;
    const auto leavers = leaverCodes(library);
    std::map<std::size_t, std::vector<MemberRow>> out;
    store::Query q(library, "classMembers", "SELECT * FROM tANGGOTA", {"KDFANGGOTA", "NMANGGOTA", "KELAS"});
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        auto it = moveOf.find(classKey(q.asString("KELAS")));
        if (it == moveOf.end()) continue;
        const std::string code = q.asString("KDFANGGOTA");
        // Leaver codes are compared in key form, so a stored code that differs only in case or
        // padding still matches.
        if (leavers.count(classKey(code))) continue;
        out[it->second].push_back({q.rowIdAt(q.recNo()), code, q.asString("NMANGGOTA"), q.asString("KELAS")});
    }
    return out;
}

// Exclusive use of the member table for the length of a change: refused
// while another connection has it open. The table object is opened first,
// so this connection's own mark is raised and later lowered, never dropped.
class MemberTableGuard {
public:
    explicit MemberTableGuard(store::Connection& library) : m_library(library), m_members(library, "tANGGOTA") {
        m_members.setIndexName("iKDFANGGOTA");
        m_members.open();
        m_held = library.locks().acquireExclusive("tANGGOTA");
        // The failure reason is read only when the exclusive lock is refused, and refusal()
        // appends it.
        if (!m_held) m_reason = library.locks().failureReason();
    }
    ~MemberTableGuard() {
        if (m_held) m_library.locks().releaseExclusive("tANGGOTA");
    }
    bool held() const { return m_held; }
    std::string refusal() const {
        // Without a reason the refusal is the fixed message alone. Otherwise the reason follows on
        // a new line after "\r".
        return m_reason.empty() ? std::string(kMemberTableInUseMessage) : std::string(kMemberTableInUseMessage) + "\r" + m_reason;
    }
    store::Table& members() { return m_members; }

private:
    store::Connection& m_library;
    store::Table m_members;
    bool m_held = false;
    std::string m_reason;
};

// Returns the highest NOMOR on the iNOMOR index plus one; an empty log starts at 1.
std::int64_t nextChangeNumber(store::Connection& library) {
    store::Table log(library, kClassChangeLogTable);
    log.setIndexName("iNOMOR");
    log.open();
    log.last();
    return log.hasRecord() ? log.asInteger("NOMOR") + 1 : 1;
}

// Runs `write` in one transaction. On any failure the pending edit of every
// table given is dropped, nothing is kept, and the outcome says `notDone`
// followed by the reason.
ClassChangeOutcome inOneTransaction(store::Connection& library,
                                    std::initializer_list<store::Table*> tables,
                                    const char* notDone,
                                    const std::function<void(ClassChangeOutcome&)>& write) {
    ClassChangeOutcome out;
    try {
        store::Transaction tx(library);
        write(out);
        tx.commit();
    } catch (const std::exception& e) {
        // A table that the throw left in the middle of an edit or insert has its pending row
        // dropped.
        for (store::Table* t : tables)
            if (t->state() == store::Table::State::Edit ||
                t->state() == store::Table::State::Insert)
                t->cancel();
        // The result is reset, so counts and the change number from the failed write are not
        // reported.
        out = {};
        out.message = std::string(notDone) + "\r" + e.what();
        return out;
    }
    out.done = true;
    return out;
}

}  // namespace

// Adds one to the leading digits and keeps the rest: "7A" gives "8A", "007A" gives "8A", and "12
// IPA" gives "13 IPA". A name with no leading digits, such as "A7", or with more than six, is
// returned trimmed and unchanged, so stoll never gets an oversized number.
std::string suggestedNextClass(const std::string& cls) {
    const std::string t = core::trim(cls);
    std::size_t digits = 0;
    while (digits < t.size() && std::isdigit(static_cast<unsigned char>(t[digits]))) ++digits;
    if (digits == 0 || digits > 6) return t;
    return std::to_string(std::stoll(t.substr(0, digits)) + 1) + t.substr(digits);
}

// Counts the members who are not leavers in each class key, in std::map key order. Members with a
// blank class are counted under the empty key.
std::vector<std::pair<std::string, std::int64_t>> currentClasses(store::Connection& library) {
    ensureYearTables(library);
    const auto leavers = leaverCodes(library);
    std::map<std::string, std::int64_t> sizes;
    store::Query q(library, "classSizes", "SELECT * FROM tANGGOTA", {"KDFANGGOTA", "KELAS"});
    q.open();
    for (q.first(); !q.eof(); q.next())
        if (!leavers.count(classKey(q.asString("KDFANGGOTA")))) ++sizes[classKey(q.asString("KELAS"))];
    return {sizes.begin(), sizes.end()};
}

// Returns the first problem found, in move order, or nullopt when every move passes. A leaving
// class needs no target class.
std::optional<std::string> checkMoves(const std::vector<ClassMove>& moves) {
    if (moves.empty()) return std::string("No class has a move.");
    std::unordered_set<std::string> seen;
    for (const auto& m : moves) {
        const std::string from = classKey(m.from);
        if (from.empty()) return std::string("A class to move from is empty.");
        if (!seen.insert(from).second) return "Class " + from + " is given two moves.";
        if (m.leaves) continue;
        const std::string to = classKey(m.to);
        if (to.empty()) return "Class " + from + " has no new class: type one, or mark the class as leaving.";
        if (core::characterCount(to) > kClassWidth)
            return "The new class " + to + " is longer than " + std::to_string(kClassWidth) + " characters.";
        if (to == from) return "Class " + from + " moves to itself.";
    }
    return std::nullopt;
}

// moving() and leaving() split the counted members by the leaves flag of each move.
std::int64_t ClassChangePreview::moving() const {
    std::int64_t n = 0;
    for (const auto& c : classes)
        if (!c.move.leaves) n += c.members;
    return n;
}

std::int64_t ClassChangePreview::leaving() const {
    std::int64_t n = 0;
    for (const auto& c : classes)
        if (c.move.leaves) n += c.members;
    return n;
}

ClassChangePreview previewClassChange(store::Connection& library, const std::vector<ClassMove>& moves,
                                      const core::DateTime& today) {
    ClassChangePreview preview;
    preview.refused = checkMoves(moves);
    // A refused list returns before any table is touched.
    if (preview.refused) return preview;
    ensureYearTables(library);
    auto members = membersByMove(library, moves);
    store::Table loans(library, "tKARTU");
    loans.setIndexName("iKDFANGGOTA");
    loans.open();
    for (std::size_t i = 0; i < moves.size(); ++i) {
        ClassPreview c;
        c.move = moves[i];
        c.move.from = classKey(moves[i].from);
        c.move.to = moves[i].leaves ? std::string() : classKey(moves[i].to);
        // operator[] gives a move with no members an empty list, so its count is 0.
        auto& list = members[i];
        c.members = static_cast<std::int64_t>(list.size());
        if (c.move.leaves) {
            // Leavers are listed in code order.
            std::sort(list.begin(), list.end(), [](const MemberRow& a, const MemberRow& b) { return a.code < b.code; });
            for (const auto& m : list) {
                Leaver leaver{core::trim(m.code), core::trim(m.name), {}, 0};
                const std::string code = classKey(m.code);
                // findKey lands on the first loan for the code on iKDFANGGOTA, and the loop walks
                // on while the key still matches.
                if (loans.findKey({code}))
                    for (; !loans.eof() && classKey(loans.asString("KDFANGGOTA")) == code; loans.next()) {
                        const circulation::Penalty p = circulation::penaltyFor(
                            loans.asDateTime("TGJANJI"), today, loans.asFloat("DENDA"));
                        leaver.loans.push_back({core::trim(loans.asString("KDBARANG")),
                                                core::trim(loans.asString("TITLE")), loans.asDateTime("TGJANJI"),
                                                p.days, p.amount, p.amountText});
                        leaver.fineTotal += p.amount;
                    }
                // Only leavers with at least one open loan are listed.
                if (!leaver.loans.empty()) c.leaversWithLoans.push_back(std::move(leaver));
            }
        }
        preview.classes.push_back(std::move(c));
    }
    return preview;
}

ClassChangeOutcome applyClassChange(store::Connection& library, const std::vector<ClassMove>& moves,
                                    const core::DateTime& now, const std::string& user) {
    ClassChangeOutcome out;
    // The list is validated again, because applying does not depend on a preview having been made.
    if (auto why = checkMoves(moves)) {
        out.message = *why;
        return out;
    }
    ensureYearTables(library);
    // The lock is taken before the transaction. A refusal returns with nothing written.
    MemberTableGuard guard(library);
    if (!guard.held()) {
        out.message = guard.refusal();
        return out;
    }
    store::Table& members = guard.members();
    store::Table log(library, kClassChangeLogTable);
    store::Table alumni(library, kLeaversTable);
    out = inOneTransaction(library, {&members, &log, &alumni},
                           "The class change was not applied; no member was changed.",
                           [&](ClassChangeOutcome& result) {
                               log.open();
                               alumni.open();
                               // Members are read again inside the transaction, so the counts
                               // reflect the table as it is at apply time.
                               const auto byMove = membersByMove(library, moves);
                               // One number is taken for the whole change, and every log and
                               // leaver row gets it.
                               result.changeNumber = nextChangeNumber(library);
                               for (const auto& [i, list] : byMove) {
                                   const ClassMove& move = moves[i];
                                   const std::string to =
                                       move.leaves ? std::string() : classKey(move.to);
                                   for (const auto& m : list) {
                                       // A member row that can no longer be found is skipped and
                                       // gets no log row.
                                       if (!members.gotoRowId(m.rowId)) continue;
                                       if (!move.leaves) {
                                           members.edit();
                                           members.setString("KELAS", to);
                                           members.post();
                                           ++result.moved;
                                       } else {
                                           alumni.insert();
                                           alumni.setString("KDFANGGOTA", m.code);
                                           alumni.setString("KELAS", m.cls);
                                           alumni.setDateTime("TGKELUAR", now);
                                           alumni.setInteger("NOMOR", result.changeNumber);
                                           alumni.post();
                                           ++result.left;
                                       }
                                       log.insert();
                                       log.setInteger("NOMOR", result.changeNumber);
                                       log.setString("KDFANGGOTA", m.code);
                                       log.setString("KELASLAMA", m.cls);
                                       log.setString("KELASBARU", to);
                                       log.setString("KELUAR", move.leaves ? "Y" : "");
                                       // Status "A" is what lastUndoableChange looks for.
                                       log.setString("STATUS", "A");
                                       log.setDateTime("TGTRAN", now);
                                       log.setString("PETUGAS", user);
                                       log.post();
                                   }
                               }
                           });
    if (!out.done) return out;
    out.message = std::to_string(out.moved) + " members moved to their new class, " + std::to_string(out.left) +
                  " marked as leavers.";
    return out;
}

// Only the newest change number can be undone, and only while its last log row still has status
// "A". Once it is "U", nothing earlier can be reached. The member count walks back while NOMOR
// matches: with log numbers 3, 3, 4, 4, 4 this gives change 4 with 3 members.
std::optional<UndoableChange> lastUndoableChange(store::Connection& library) {
    ensureYearTables(library);
    store::Table log(library, kClassChangeLogTable);
    log.setIndexName("iNOMOR");
    log.open();
    log.last();
    if (!log.hasRecord() || core::trim(log.asString("STATUS")) != "A") return std::nullopt;
    UndoableChange change{log.asInteger("NOMOR"), log.asDateTime("TGTRAN"), core::trim(log.asString("PETUGAS")), 0};
    for (; !log.bof() && log.hasRecord() && log.asInteger("NOMOR") == change.number; log.prior()) ++change.members;
    return change;
}

ClassChangeOutcome undoLastClassChange(store::Connection& library) {
    ClassChangeOutcome out;
    const auto change = lastUndoableChange(library);
    if (!change) {
        out.message = kNothingToUndoMessage;
        return out;
    }
    MemberTableGuard guard(library);
    if (!guard.held()) {
        out.message = guard.refusal();
        return out;
    }
    store::Table& members = guard.members();
    store::Table log(library, kClassChangeLogTable);
    store::Table alumni(library, kLeaversTable);
    out = inOneTransaction(
        library, {&members, &log, &alumni},
        "The class change was not undone; no member was changed.", [&](ClassChangeOutcome& result) {
            log.setIndexName("iNOMOR");
            log.open();
            alumni.setIndexName("iKDFANGGOTA");
            alumni.open();
            result.changeNumber = change->number;
            // The log is searched on iNOMOR with the number as text and read forward while NOMOR
            // matches.
            for (bool found = log.findKey({std::to_string(change->number)});
                 found && !log.eof() && log.asInteger("NOMOR") == change->number; log.next()) {
                const std::string code = log.asString("KDFANGGOTA");
                if (log.asString("KELUAR") == "Y") {
                    // The leaver row is removed only when it carries this change's number, so a
                    // leaver row for the same code from another change stays. The leaver is
                    // counted either way.
                    if (alumni.findKey({code}) && alumni.asInteger("NOMOR") == change->number)
                        alumni.remove();
                    ++result.left;
                } else {
                    // The member is found by code key and put back in its stored old class. It is
                    // counted even when no row is found.
                    if (members.findKey({classKey(code)})) {
                        members.edit();
                        members.setString("KELAS", log.asString("KELASLAMA"));
                        members.post();
                    }
                    ++result.moved;
                }
                // Each log row is set to "U", so lastUndoableChange no longer offers this change.
                log.edit();
                log.setString("STATUS", "U");
                log.post();
            }
        });
    if (!out.done) return out;
    out.message = "The class change was undone: " + std::to_string(out.moved) + " members are back in their class, " +
                  std::to_string(out.left) + " leavers are members again.";
    return out;
}

}  // namespace schoolyear
