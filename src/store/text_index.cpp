/*
 * Builds and plans the use of the trigram text indexes. buildMissingFtsIndexes fills each missing
 * index from its table inside one engine transaction, in batches of kTextIndexBuildStep rows, and
 * reports progress against a row total counted beforehand. On the search side, LIKE terms are
 * grouped by pattern. Each pattern's literal runs of three or more characters are folded and
 * quoted as phrases, ANDed over the group's fields, and the groups are ORed. planTextIndexSearch
 * then chooses between that whole expression and a smaller one built from each pattern's rarest
 * trigrams, judged by the caller's row estimates.
 */
#include "store/text_index.h"

#include <algorithm>
#include <limits>

#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/engine.h"
#include "store/engine_access.h"
#include "store/sqlite_engine.h"
#include "store/sql_dialect.h"
#include "store/sql_writer.h"

namespace store {

namespace {

// Field names follow the index definition's order, which keeps the build's INSERT column list
// aligned with its folded value list.
std::string fieldList(const TextIndexDef& index, const std::string& prefix) {
    std::string out;
    for (const auto& f : index.fields) out += (out.empty() ? "" : ", ") + prefix + quoteIdentifier(f);
    return out;
}

// The fields, each folded as searches compare it.
std::string foldedFieldList(const TextIndexDef& index, const std::string& prefix) {
    std::string out;
    for (const auto& f : index.fields) out += (out.empty() ? "" : ", ") + foldedExpression(prefix + quoteIdentifier(f));
    return out;
}

// Turns the text into an FTS5 string: it is wrapped in double quotes and each inner quote is
// doubled, so AB"C becomes "AB""C" and reads as one phrase, not as query syntax.
std::string phrase(std::string_view text) { return "\"" + core::replaceAll(std::string(text), "\"", "\"\"") + "\""; }

}  // namespace

const std::vector<TextIndexDef>& textIndexes() {
    static const std::vector<TextIndexDef> indexes = {
        {"tBUKU", "tBUKU_text", {"TITLE", "AUTHOR", "PUBLISHER", "KDBARANG", "KEYWORD"}},
        {"eDIGITAL", "eDIGITAL_text", {"TITLE", "AUTHOR", "PUBLISHER", "KDDIGITAL", "KEYWORD"}},
    };
    return indexes;
}

const TextIndexDef* textIndexOf(std::string_view table) {
    for (const auto& index : textIndexes())
        if (core::equalsIgnoreCase(index.table, table)) return &index;
    return nullptr;
}

std::vector<std::string> textIndexStatements(const TextIndexDef& index) {
    return sqliteWriter().createTextIndex(index);
}

bool hasTextIndex(const Connection& connection, const TextIndexDef& index) {
    return store::engineOf(connection).hasTextIndex(index);
}

bool buildMissingTextIndexes(Connection& connection, const TextIndexProgress& progress) {
    return store::engineOf(connection).buildMissingTextIndexes(progress);
}

bool buildMissingFtsIndexes(Engine& engine, const std::function<void(long long, long long)>& progress) {
    // The first pass keeps only tables present in the file whose index is missing, and sums their
    // row counts into the progress total before the transaction begins.
    std::vector<const TextIndexDef*> missing;
    long long total = 0;
    for (const auto& index : textIndexes()) {
        if (!engine.readLayout(index.table) || engine.hasTextIndex(index)) continue;
        missing.push_back(&index);
        total += std::get<std::int64_t>(
            engine.select("SELECT count(*) FROM " + quoteIdentifier(index.table), {})[0][0]);
    }
    if (missing.empty()) return false;
    engine.begin();
    try {
        long long done = 0;
        if (progress) progress(done, total);
        for (const TextIndexDef* index : missing) {
            // Another workstation may have built it while this one waited for the lock.
            if (engine.hasTextIndex(*index)) continue;
            engine.createTextIndex(*index);
            const std::string cols = fieldList(*index, "");
            const std::string step = "INSERT INTO " + quoteIdentifier(index->name) + "(rowid, " + cols +
                                     ") SELECT rowid, " + foldedFieldList(*index, "") + " FROM " + quoteIdentifier(index->table) +
                                     " WHERE rowid > ? ORDER BY rowid LIMIT ?";
            // Finds the last rowid of the next batch with the same bound and limit as the INSERT,
            // so both statements cover the same rows. It is NULL when no row is left, which ends
            // the loop.
            const std::string stepEnd = "SELECT max(rowid) FROM (SELECT rowid FROM " +
                                        quoteIdentifier(index->table) + " WHERE rowid > ? ORDER BY rowid LIMIT ?)";
            // Starts below every possible rowid so the first batch includes negative ones.
            // Example: rowids 1 to 45000 with a step of 20000 give batches ending at 20000, 40000
            // and 45000, then NULL.
            std::int64_t after = std::numeric_limits<std::int64_t>::min();
            for (;;) {
                auto end = engine.select(stepEnd, {after, kTextIndexBuildStep});
                if (!std::holds_alternative<std::int64_t>(end[0][0])) break;
                done += engine.execute(step, {after, kTextIndexBuildStep});
                after = std::get<std::int64_t>(end[0][0]);
                if (progress) progress(done, total);
            }
        }
        engine.commit();
    } catch (...) {
        if (!engine.transactionEndedByEngine()) {
            try {
                engine.rollback();
            } catch (...) {
            }
        }
        throw;
    }
    return true;
}

// Empty runs are dropped, so adjacent wildcards add nothing: "%%AB_CDE%" gives AB and CDE.
std::vector<std::string> likeLiteralRuns(std::string_view pattern) {
    std::vector<std::string> runs;
    std::string run;
    for (char c : pattern) {
        if (c == '%' || c == '_') {
            if (!run.empty()) runs.push_back(std::move(run));
            run.clear();
        } else {
            run += c;
        }
    }
    if (!run.empty()) runs.push_back(std::move(run));
    return runs;
}

namespace {

// Terms with the same pattern share one look-up over all their fields.
std::vector<std::pair<std::string, std::vector<std::string>>> byPattern(const std::vector<LikeTerm>& terms) {
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const auto& term : terms) {
        auto it = groups.begin();
        while (it != groups.end() && it->first != term.pattern) ++it;
        if (it == groups.end()) {
            groups.push_back({term.pattern, {}});
            it = groups.end() - 1;
        }
        it->second.push_back(term.field);
    }
    return groups;
}

// The folded runs of a pattern the trigram index can look up.
std::vector<std::string> indexedRuns(const std::string& pattern) {
    std::vector<std::string> runs;
    // Characters, not bytes: the trigram tokenizer counts characters.
    for (const auto& run : likeLiteralRuns(pattern))
        if (core::characterCount(run) >= 3) runs.push_back(core::foldCase(run));
    return runs;
}

// The trigrams of folded text, as the tokenizer cuts it (by characters).
std::vector<std::string> trigramsOf(const std::string& text) {
    // Collects the byte offsets where a UTF-8 character starts (any byte not of the form
    // 10xxxxxx), plus the end. Each trigram spans from one start to the start three characters on.
    // Example: "ABCD" gives the trigrams ABC and BCD, and text under three characters gives none.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(text.size());
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 3 < starts.size(); ++i) out.push_back(text.substr(starts[i], starts[i + 3] - starts[i]));
    return out;
}

// Builds an FTS5 column filter, e.g. {TITLE AUTHOR}, that limits a phrase to those fields.
std::string columnFilter(const std::vector<std::string>& fields) {
    std::string columns;
    for (const auto& f : fields) columns += (columns.empty() ? "" : " ") + f;
    return "{" + columns + "}";
}

}  // namespace

std::optional<std::string> textIndexMatch(const std::vector<LikeTerm>& terms) {
    const auto groups = byPattern(terms);
    if (groups.empty()) return std::nullopt;
    std::string match;
    for (const auto& [pattern, fields] : groups) {
        std::string phrases;
        for (const auto& run : indexedRuns(pattern)) phrases += (phrases.empty() ? "" : " AND ") + phrase(run);
        // A pattern without a run of three characters could match any row of its fields, and the
        // OR across patterns cannot narrow that, so the whole search scans instead.
        if (phrases.empty()) return std::nullopt;
        match += (match.empty() ? "" : " OR ") + ("(" + columnFilter(fields) + " : (" + phrases + "))");
    }
    return match;
}

bool indexDecidesPattern(std::string_view pattern) {
    // Example: "%ABC%" and "%%ABC%" qualify. "ABC%" (anchored), "%A_C%" and "%AB%CD%" (two runs)
    // do not.
    if (pattern.size() < 2 || pattern.front() != '%' || pattern.back() != '%') return false;
    if (pattern.find('_') != std::string_view::npos) return false;
    const auto runs = likeLiteralRuns(pattern);
    return runs.size() == 1 && core::characterCount(runs.front()) >= 3;
}

std::optional<TextIndexPlan> planTextIndexSearch(const std::vector<LikeTerm>& terms,
                                                 const TextIndexEstimate& estimate) {
    auto whole = textIndexMatch(terms);
    if (!whole) return std::nullopt;
    const auto groups = byPattern(terms);
    // The decided flag travels only with the whole expression, never with the trigram pieces.
    const bool decided = std::all_of(groups.begin(), groups.end(),
                                     [](const auto& g) { return indexDecidesPattern(g.first); });
    // Each pattern's rarest trigrams, over the fields it is compared with.
    std::string pieces;
    for (const auto& [pattern, fields] : groups) {
        const std::string columns = columnFilter(fields);
        std::vector<std::pair<long long, std::string>> ranked;
        for (const auto& run : indexedRuns(pattern))
            for (const auto& trigram : trigramsOf(run)) {
                if (std::any_of(ranked.begin(), ranked.end(), [&](const auto& r) { return r.second == trigram; }))
                    continue;
                ranked.push_back({std::max(0LL, estimate(columns + " : " + phrase(trigram))), trigram});
            }
        // The sort is stable, so trigrams of equal estimate keep their order in the text. Only the
        // kTextIndexPieces rarest are kept.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        if (ranked.size() > kTextIndexPieces) ranked.resize(kTextIndexPieces);
        std::string chosen;
        for (const auto& r : ranked) chosen += (chosen.empty() ? "" : " AND ") + phrase(r.second);
        pieces += (pieces.empty() ? "" : " OR ") + ("(" + columns + " : (" + chosen + "))");
    }
    // Texts of one trigram per pattern are their own pieces.
    if (pieces == *whole) return TextIndexPlan{*whole, decided};
    // Looking up a few trigrams pays when they leave few rows to check.
    if (estimate(pieces) <= kTextIndexRecheckBudget) return TextIndexPlan{pieces, false};
    return TextIndexPlan{*whole, decided};
}

}  // namespace store
