/*
 * Computes the reading statistics for a range of months as seven tables. Loan figures come from
 * one query per month on the counts table. They are summed into maps by month, title, book class
 * tag, DDC and member class. Because the maps are ordered, rows come out sorted by key. Active
 * readers are worked out separately: members minus leavers give each member code's class, and the
 * borrower codes seen in the open-loan and history tables for each month are mapped onto those
 * classes.
 */
#include "schoolyear/statistics.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/text.h"
#include "schoolyear/statistics_counts.h"
#include "store/connection.h"
#include "store/query.h"
#include "store/sql_dialect.h"

namespace schoolyear {

namespace {

// Accepts exactly "yyyy-mm" in digits. "1999-07" gives 1999 and 7, "1999-7" fails on length, and
// "1999-13" parses but is rejected. Years before 1900 are also rejected.
bool parseMonth(const std::string& text, int& year, int& month) {
    if (text.size() != 7 || text[4] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6})
        if (text[i] < '0' || text[i] > '9') return false;
    year = std::stoi(text.substr(0, 4));
    month = std::stoi(text.substr(5, 2));
    return year >= 1900 && month >= 1 && month <= 12;
}

// Empty text becomes kNoValue, so blank classes or tags group under one visible label.
std::string orNone(const std::string& text) { return text.empty() ? kNoValue : text; }

std::string number(std::int64_t n) { return std::to_string(n); }

// A month's rows of a table, read through the table's index on `field`.
std::string monthStatement(const char* table, const char* field, const std::string& month) {
    // Compares the first seven characters of the field's text with the month, which is quoted by
    // sqlLiteral. Month "2020-03" thus selects every row whose text starts "2020-03".
    return std::string("SELECT * FROM ") + table + " WHERE SUBSTRING(UPPER(" + field +
           ") FROM 1 FOR 7) = " + store::sqlLiteral(month);
}

// One row of the counts table, tagged with the month it was queried for.
struct CountRow {
    std::string month, memberClass, dewey, bookClass, title;
    std::int64_t loans;
};

// One query per month, in the order of months, so the cost follows the period, not the size of the
// table.
std::vector<CountRow> readCounts(store::Connection& library, const std::vector<std::string>& months) {
    std::vector<CountRow> rows;
    for (const auto& month : months) {
        store::Query q(library, "yearCounts",
                       std::string("SELECT * FROM ") + kCountsTable + " WHERE PERIODE = " + store::sqlLiteral(month));
        q.open();
        for (q.first(); !q.eof(); q.next())
            rows.push_back({month, q.asString("KELAS"), q.asString("DDC"), q.asString("KELASBUKU"),
                            q.asString("TITLE"), q.asInteger("JUMLAH")});
    }
    return rows;
}

// The `count` largest entries, most loans first, then by name.
std::vector<std::pair<std::string, std::int64_t>> top(const std::map<std::string, std::int64_t>& totals,
                                                      int count) {
    std::vector<std::pair<std::string, std::int64_t>> list(totals.begin(), totals.end());
    // The sort is by loans only. Since the map hands entries over in name order, the stable sort
    // leaves ties ordered by name.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // With 12 titles and a count of 10, the first 10 stay; a count of zero or below leaves an
    // empty list.
    if (static_cast<int>(list.size()) > count) list.resize(static_cast<std::size_t>(std::max(count, 0)));
    return list;
}

StatTable activeReaders(store::Connection& library, const std::vector<std::string>& months) {
    // Current members and their classes; leavers are in no class any more.
    std::unordered_set<std::string> leavers;
    {
        store::Query q(library, "yearLeavers", std::string("SELECT * FROM ") + kLeaversTable, {"KDFANGGOTA"});
        q.open();
        // Codes are trimmed and upper-cased here and below, so matching ignores case and
        // surrounding spaces.
        for (q.first(); !q.eof(); q.next()) leavers.insert(core::asciiUpper(core::trim(q.asString("KDFANGGOTA"))));
    }
    std::unordered_map<std::string, std::string> classOf;
    std::map<std::string, std::int64_t> members;
    {
        store::Query q(library, "yearMembers", "SELECT * FROM tANGGOTA", {"KDFANGGOTA", "KELAS"});
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const std::string code = core::asciiUpper(core::trim(q.asString("KDFANGGOTA")));
            if (leavers.count(code)) continue;
            const std::string cls = core::trim(q.asString("KELAS"));
            // The class is trimmed but keeps its case. Members with an empty class are counted
            // too, under the empty key.
            classOf[code] = cls;
            ++members[cls];
        }
    }
    std::unordered_set<std::string> readers;
    // A set, so a member who borrowed many times in the period counts once.
    for (const char* table : {"tKARTU", "tSEJARAH"})
        for (const auto& month : months) {
            store::Query q(library, "yearReaders", monthStatement(table, "TGPINJAM", month), {"KDFANGGOTA"});
            q.open();
            for (q.first(); !q.eof(); q.next())
                readers.insert(core::asciiUpper(core::trim(q.asString("KDFANGGOTA"))));
        }
    std::map<std::string, std::int64_t> active;
    for (const auto& code : readers) {
        auto it = classOf.find(code);
        // Borrowers who are not current members, such as leavers or unknown codes, are dropped.
        if (it != classOf.end()) ++active[it->second];
    }
    StatTable t{"Active readers per class", {"Class", "Members", "Active readers", "Share %"}, {}, 3};
    // One row per class in sorted order. active[cls] yields 0 for a class with no readers.
    for (const auto& [cls, total] : members) {
        const std::int64_t n = active[cls];
        // Whole per cent, rounded half up.
        const std::int64_t share = total ? (n * 200 + total) / (2 * total) : 0;
        t.rows.push_back({orNone(cls), number(total), number(n), number(share)});
    }
    return t;
}

}  // namespace

std::vector<std::string> Period::months() const {
    int y1, m1, y2, m2;
    if (!parseMonth(firstMonth, y1, m1) || !parseMonth(lastMonth, y2, m2)) return {};
    std::vector<std::string> out;
    // Months are compared as y × 12 + m. "2019-11" to "2020-02" gives 2019-11, 2019-12, 2020-01
    // and 2020-02; a last month before the first gives nothing.
    for (int y = y1, m = m1; y * 12 + m <= y2 * 12 + m2;) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d", y, m);
        out.push_back(text);
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    return out;
}

std::string StatTable::render() const {
    std::string out;
    auto line = [&](const std::vector<std::string>& cells) {
        // Cells are joined by tabs and each row ends with a newline; the header comes first.
        for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "\t" : "") + cells[i];
        out += "\n";
    };
    line(header);
    for (const auto& r : rows) line(r);
    return out;
}

std::vector<const StatTable*> Statistics::all() const {
    // The seven tables, in a fixed order.
    return {&loansPerMonth, &loansPerClassPerMonth, &topTitles, &topTitlesPerClass,
            &byBookClass,   &byDewey,               &activeReaders};
}

Statistics computeStatistics(store::Connection& library, const Period& period, int topCount) {
    ensureYearTables(library);
    const std::vector<std::string> months = period.months();
    const std::vector<CountRow> counts = readCounts(library, months);

    std::map<std::string, std::int64_t> perMonth, perTitle, perBookClass, perDewey;
    std::map<std::string, std::map<std::string, std::int64_t>> perClassMonth;  // class -> month -> loans
    std::map<std::string, std::map<std::string, std::int64_t>> perClassTitle;  // class -> title -> loans
    for (const auto& c : counts) {
        perMonth[c.month] += c.loans;
        perTitle[c.title] += c.loans;
        // Empty book class tags and member classes are grouped under kNoValue; empty titles and
        // DDC values keep their empty key.
        perBookClass[orNone(c.bookClass)] += c.loans;
        perDewey[c.dewey] += c.loans;
        perClassMonth[orNone(c.memberClass)][c.month] += c.loans;
        perClassTitle[orNone(c.memberClass)][c.title] += c.loans;
    }

    Statistics s;
    s.loansPerMonth = {"Loans per month", {"Month", "Loans"}, {}, 1};
    // Every month of the period gets a row; perMonth[m] yields 0 for a month without counts.
    for (const auto& m : months) s.loansPerMonth.rows.push_back({m, number(perMonth[m])});

    s.loansPerClassPerMonth = {"Loans per class per month", {"Month"}, {}, 0};
    // One column per member class, in sorted order. Setting valueColumns to the class count leaves
    // Month as the single label column.
    for (const auto& [cls, _] : perClassMonth) s.loansPerClassPerMonth.header.push_back(cls);
    s.loansPerClassPerMonth.valueColumns = static_cast<int>(perClassMonth.size());
    for (const auto& m : months) {
        std::vector<std::string> row = {m};
        // byMonth[m] gives 0 for a month in which a class borrowed nothing.
        for (auto& [cls, byMonth] : perClassMonth) row.push_back(number(byMonth[m]));
        s.loansPerClassPerMonth.rows.push_back(row);
    }

    s.topTitles = {"Top titles", {"Rank", "Title", "Loans"}, {}, 1};
    int rank = 0;
    for (const auto& [title, n] : top(perTitle, topCount))
        s.topTitles.rows.push_back({number(++rank), title, number(n)});

    s.topTitlesPerClass = {"Top titles per class", {"Class", "Rank", "Title", "Loans"}, {}, 1};
    for (const auto& [cls, titles] : perClassTitle) {
        // Ranks restart at 1 for each class.
        rank = 0;
        for (const auto& [title, n] : top(titles, topCount))
            s.topTitlesPerClass.rows.push_back({cls, number(++rank), title, number(n)});
    }

    s.byBookClass = {"Loans by the book's class tag", {"Class tag", "Loans"}, {}, 1};
    for (const auto& [tag, n] : perBookClass) s.byBookClass.rows.push_back({tag, number(n)});

    s.byDewey = {"Loans by DDC hundreds", {"DDC", "Loans"}, {}, 1};
    // Always ten rows, "000" to "900". A row counts only loans whose DDC value equals that text
    // exactly.
    for (char d = '0'; d <= '9'; ++d) {
        const std::string hundred = std::string(1, d) + "00";
        s.byDewey.rows.push_back({hundred, number(perDewey[hundred])});
    }
    // The empty DDC gets a final row only when such loans exist.
    if (perDewey.count("")) s.byDewey.rows.push_back({kNoValue, number(perDewey[""])});

    s.activeReaders = activeReaders(library, months);
    return s;
}

}  // namespace schoolyear
