/*
 * Keeps the anonymous monthly loan counts. Each LoanCount is normalised by LoanCount::of, turned
 * into a five-part key and merged into a sorted map, so equal keys are written as one row holding
 * their sum. writeCounts then adds to the row holding that exact key or inserts a new one.
 * ensureYearTables creates whichever of the three year tables are missing. A counts table made
 * there is filled in the same transaction, rebuilt from the open loans and the history, with each
 * copy's DDC and class tag looked up by item code.
 */
#include "schoolyear/statistics_counts.h"

#include <cstdio>
#include <map>
#include <tuple>
#include <unordered_map>

#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/query.h"
#include "store/schema.h"
#include "store/table.h"

namespace schoolyear {

std::string monthOf(const core::DateTime& when) {
    char text[16];
    // Year in four digits, a dash, then the month zero-padded, so month 3 becomes "03" and months
    // sort correctly as text.
    std::snprintf(text, sizeof text, "%04d-%02d", when.year(), when.month());
    return text;
}

std::string deweyHundred(std::string_view ddc) {
    const std::string t = core::trim(ddc);
    // Only the first character after trimming counts: " 612.3" gives "600", while "R 823" or an
    // empty string gives empty.
    if (t.empty() || t[0] < '0' || t[0] > '9') return {};
    return std::string(1, t[0]) + "00";
}

LoanCount LoanCount::of(const core::DateTime& borrowed, std::string_view memberClass,
                        std::string_view ddc, std::string_view bookClass, std::string_view title) {
    LoanCount c;
    c.month = monthOf(borrowed);
    // Widths 3, 10 and 100 are those of the counts table's columns; loans keeps its default of
    // one.
    c.memberClass = core::cutToWidth(core::trim(memberClass), 3);
    c.dewey = deweyHundred(ddc);
    c.bookClass = core::cutToWidth(core::trim(bookClass), 10);
    c.title = core::cutToWidth(core::trim(title), 100);
    return c;
}

namespace {

using CountKey = std::tuple<std::string, std::string, std::string, std::string, std::string>;

// The tuple's field order is the sort order of the count maps: month first, then class, Dewey
// hundred, class tag and title.
CountKey keyOf(const LoanCount& c) {
    return {c.month, c.memberClass, c.dewey, c.bookClass, c.title};
}

// Adds the counts to their rows, making the rows that are missing; into a
// table just made (`fresh`) every row is new and nothing is looked up.
void writeCounts(store::Connection& library, const std::map<CountKey, std::int64_t>& counts, bool fresh = false) {
    store::Table t(library, kCountsTable);
    t.setIndexName("iKUNCI");
    t.open();
    for (const auto& [key, loans] : counts) {
        const auto& [month, memberClass, dewey, bookClass, title] = key;
        // findKey alone does not decide. The row it lands on is edited only when all five stored
        // fields equal the key; otherwise a new row is inserted.
        if (!fresh && t.findKey({month, memberClass, dewey, bookClass, title}) &&
            t.asString("PERIODE") == month && t.asString("KELAS") == memberClass &&
            t.asString("DDC") == dewey && t.asString("KELASBUKU") == bookClass &&
            t.asString("TITLE") == title) {
            t.edit();
            t.setInteger("JUMLAH", t.asInteger("JUMLAH") + loans);
        } else {
            t.insert();
            t.setString("PERIODE", month);
            t.setString("KELAS", memberClass);
            t.setString("DDC", dewey);
            t.setString("KELASBUKU", bookClass);
            t.setString("TITLE", title);
            t.setInteger("JUMLAH", loans);
        }
        t.post();
    }
}

struct CopyTags {
    std::string ddc;
    std::string bookClass;
};

// Item code (upper case) -> DDC and class tag, from the catalogue and the
// withdrawn copies (a withdrawn copy's loans stay in the history).
std::unordered_map<std::string, CopyTags> copyTags(store::Connection& library) {
    std::unordered_map<std::string, CopyTags> tags;
    // A code present in both tables keeps the tags read last, from tBUKU.
    for (const char* table : {"tHIBAH", "tBUKU"}) {
        store::Query q(library, "yearCopies", std::string("SELECT * FROM ") + table,
                       {"KDBARANG", "DDC", "KELAS"});
        q.open();
        for (q.first(); !q.eof(); q.next())
            tags[core::asciiUpper(core::trim(q.asString("KDBARANG")))] = {q.asString("DDC"),
                                                                          q.asString("KELAS")};
    }
    return tags;
}

// The counts of every loan in the open loans and the history.
std::map<CountKey, std::int64_t> countsFromLoans(store::Connection& library) {
    const auto tags = copyTags(library);
    std::map<CountKey, std::int64_t> counts;
    for (const char* table : {"tKARTU", "tSEJARAH"}) {
        store::Query q(library, "yearLoans", std::string("SELECT * FROM ") + table,
                       {"KDBARANG", "TITLE", "KELAS", "TGPINJAM"});
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const core::DateTime borrowed = q.asDateTime("TGPINJAM");
            if (borrowed.isZero()) continue;  // not a loan that was ever posted
            CopyTags copy;
            auto it = tags.find(core::asciiUpper(core::trim(q.asString("KDBARANG"))));
            // A loan whose copy is not found is still counted, with an empty Dewey hundred and an
            // empty class tag.
            if (it != tags.end()) copy = it->second;
            ++counts[keyOf(LoanCount::of(borrowed, q.asString("KELAS"), copy.ddc, copy.bookClass,
                                         q.asString("TITLE")))];
        }
    }
    return counts;
}

bool createMissing(store::Connection& library) {
    bool created = false;
    store::Transaction tx(library);
    for (const char* name : {kCountsTable, kClassChangeLogTable, kLeaversTable}) {
        if (library.tableLayout(name)) continue;
        library.createTable(*store::findTableDef(name));
        created = true;
        // Only the counts table is filled, and with fresh set, since the table just created has no
        // rows to add to.
        if (std::string(name) == kCountsTable) writeCounts(library, countsFromLoans(library), true);
    }
    // One commit covers the new tables and the filled counts together.
    tx.commit();
    return created;
}

}  // namespace

void addLoanCounts(store::Connection& library, const std::vector<LoanCount>& counts) {
    if (counts.empty()) return;
    std::map<CountKey, std::int64_t> merged;
    // Loans sharing a key are summed first, so two LoanCounts of one each for the same month,
    // class, hundred, tag and title become a single row update of 2.
    for (const auto& c : counts) merged[keyOf(c)] += c.loans;
    writeCounts(library, merged);
}

bool ensureYearTables(store::Connection& library) {
    bool missing = false;
    for (const char* name : {kCountsTable, kClassChangeLogTable, kLeaversTable})
        missing = missing || !library.tableLayout(name);
    // When all three tables exist, nothing is created and false is returned.
    if (!missing) return false;
    try {
        return createMissing(library);
    } catch (const core::Error&) {
        // Another workstation may have made them first; only then is this no failure.
        for (const char* name : {kCountsTable, kClassChangeLogTable, kLeaversTable})
            if (!library.tableLayout(name)) throw;
        return false;
    }
}

}  // namespace schoolyear
