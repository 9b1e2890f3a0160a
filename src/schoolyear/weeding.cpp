/*
 * Builds the weeding list by reading tBUKU in pages through the ilOPNAME index. Copies on loan are
 * dropped, as are copies whose own last borrow date is after the cutoff. Each remaining copy's
 * rows in tSEJARAH can raise that date, so the cutoff is applied a second time. The copies left
 * get an age in years and are sorted into shelf order. weedingReport turns such a list into a
 * banded report read from memory, two printed lines per copy.
 */
#include "schoolyear/weeding.h"

#include <algorithm>
#include <tuple>

#include "circulation/loan_rules.h"
#include "core/text.h"
#include "printing/report_layout.h"
#include "printing/report_renderer.h"
#include "printing/report_rows.h"
#include "store/data_module.h"
#include "store/table.h"

namespace schoolyear {

namespace {

// Rows read per call; a page shorter than this is taken as the last one.
constexpr std::size_t kReadPage = 2000;

// Every field goes through the report's text form and is trimmed, so padded values compare and
// print without their spaces.
std::string textOf(const store::Value& v) { return core::trim(printing::reportText(v)); }

// Empty or unparseable text gives the zero date, which the list treats as "never lent".
core::DateTime dateOf(const store::Value& v) {
    return core::DateTime::parse(textOf(v)).value_or(core::DateTime());
}

// The latest borrow time of a copy in the history; zero when none.
core::DateTime lastInHistory(store::Table& history, const std::string& code) {
    core::DateTime last;
    const std::string key = core::asciiUpper(code);
    // Rows are walked from the first one found for the code for as long as KDBARANG, trimmed,
    // still equals it without regard to case; the latest TGPINJAM among them wins.
    if (key.empty() || !history.findKey({key})) return last;
    for (; !history.eof() && core::equalsIgnoreCase(core::trim(history.asString("KDBARANG")), key);
         history.next())
        last = std::max(last, history.asDateTime("TGPINJAM"));
    return last;
}

}  // namespace

// Present parts are joined with single spaces and empty ones skipped: room "LIB", rack "", row
// "001" gives "LIB 001".
std::string WeedingCopy::callNumber() const {
    std::string out;
    for (const std::string* part : {&room, &rack, &row})
        if (!part->empty()) out += (out.empty() ? "" : " ") + *part;
    return out;
}

std::vector<WeedingCopy> weedingList(store::DataModule& data, const WeedingCriteria& criteria) {
    store::Connection& library = data.dbTOVIRAK;
    // Only the day of the cutoff counts, so a time of day on it does not shift the comparison.
    const core::DateTime since = criteria.notLentSince.dateOnly();
    // A never-lent copy is always listed. Otherwise it needs a cutoff and a strictly earlier date:
    // with the cutoff 2020-01-01, a copy last lent 2019-12-31 is listed and one lent 2020-01-01 is
    // not.
    auto listed = [&](const core::DateTime& last) {
        return last.isZero() || (!since.isZero() && last < since);
    };

    store::Table books(library, "tBUKU");
    books.setIndexName("ilOPNAME");
    books.open();
    printing::TableRowReader reader(
        books, {"KDBARANG", "TITLE", "AUTHOR", "DDC", "CNKLS", "CNRAK", "CNBRS", "KONDISI", "TGNEW",
                "TGPINJAM", "STATUS"});
    std::vector<WeedingCopy> out;
    std::optional<printing::RowKey> after;
    for (;;) {
        const auto rows = reader.read(after, kReadPage);
        for (const auto& r : rows) {
            const auto& v = r.values;
            // STATUS is checked first, so a copy out on loan is skipped whatever its dates.
            if (circulation::isOnLoan(textOf(v[10]))) continue;
            WeedingCopy c;
            c.lastLent = dateOf(v[9]);
            // Filtering here spares a history look-up for copies already lent after the cutoff;
            // the history can only raise the date, so such a copy could never come back.
            if (!listed(c.lastLent)) continue;
            c.itemCode = textOf(v[0]);
            c.title = textOf(v[1]);
            c.author = textOf(v[2]);
            c.ddc = textOf(v[3]);
            c.room = textOf(v[4]);
            c.rack = textOf(v[5]);
            c.row = textOf(v[6]);
            c.condition = textOf(v[7]);
            c.added = dateOf(v[8]);
            out.push_back(std::move(c));
        }
        // A full page leads to one more read that starts after its last key; that read may come
        // back empty.
        if (rows.size() < kReadPage) break;
        after = rows.back().key;
    }

    // The copy's own last borrow date is written by every lending; the
    // history may know a later one (a copy record edited or restored since).
    store::Table history(library, "tSEJARAH");
    history.setIndexName("iKDBARANG");
    history.open();
    std::vector<WeedingCopy> kept;
    for (WeedingCopy& c : out) {
        // The later of the two dates is kept, so this second check can only remove copies, never
        // add them.
        c.lastLent = std::max(c.lastLent, lastInHistory(history, c.itemCode));
        if (!listed(c.lastLent)) continue;
        // The age is computed only when both dates are known and the copy was added no later than
        // `today`; otherwise it stays -1.
        if (!c.added.isZero() && !criteria.today.isZero() && c.added <= criteria.today)
            c.ageYears = core::ageInYears(c.added, criteria.today);
        kept.push_back(std::move(c));
    }

    auto shelfKey = [](const WeedingCopy& c) {
        return std::make_tuple(core::asciiUpper(c.room), core::asciiUpper(c.rack),
                               core::asciiUpper(c.row), core::asciiUpper(c.ddc),
                               core::asciiUpper(c.author), core::asciiUpper(c.title),
                               core::asciiUpper(c.itemCode));
    };
    // The stable sort keeps scan order among copies whose keys are equal. The upper-cased key is
    // built again for every comparison.
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const WeedingCopy& a, const WeedingCopy& b) { return shelfKey(a) < shelfKey(b); });
    return kept;
}

std::unique_ptr<printing::BandedReport> weedingReport(const std::vector<WeedingCopy>& copies,
                                                      const WeedingCriteria& criteria) {
    const std::string title = criteria.notLentSince.isZero()
                                  ? std::string("WEEDING LIST: copies never lent")
                                  : "WEEDING LIST: copies not lent since " +
                                        criteria.notLentSince.toDateText();
    printing::ListLayoutBuilder b(title, true, 10);
    b.column("CALL NUMBER", "CALLNO", 30)
        .column("DDC", "DDC", 16)
        .column("BOOK ID#", "KDBARANG", 32)
        .column("CONDITION", "KONDISI", 20)
        .column("ADDED", "TGNEW", 22)
        .column("YEARS", "AGE", 13)
        .column("LAST LENT", "TGPINJAM", 22)
        .nextLine()
        .column("TITLE", "TITLE", 110)
        .column("AUTHOR", "AUTHOR", 70);
    // Each row holds its values in the order the columns were declared: the seven on the first
    // line, then TITLE and AUTHOR. CALLNO and AGE are computed here, not read from a table.
    std::vector<std::vector<store::Value>> rows;
    for (const WeedingCopy& c : copies)
        rows.push_back({c.callNumber(), c.ddc, c.itemCode, c.condition,
                        c.added.isZero() ? std::string() : c.added.toDateText(),
                        c.ageYears < 0 ? std::string() : std::to_string(c.ageYears),
                        c.lastLent.isZero() ? std::string("never") : c.lastLent.toDateText(),
                        c.title, c.author});
    printing::ListLayout layout = b.build();
    // The field list is taken from the layout before the next line moves the layout into the
    // report.
    auto reader = std::make_unique<printing::MemoryRowReader>(layout.fields(), std::move(rows));
    return std::make_unique<printing::BandedReport>(std::move(reader), std::move(layout));
}

}  // namespace schoolyear
