// The book search through the shared query object as the search window runs
// it, at 100,000 and 1,000,000 copies: the time until the first rows can be
// shown (opening the statement reads the first page), the time until the
// full count is known, and the cost of each further page as the grid
// scrolls. Text searches are answered from the trigram index; the same
// condition run as a plain scan of the table is measured in the same run,
// for the ratio. Each search runs on the embedded file and on the same
// library moved to a database server (see bench_server.h); the server's
// planner answers text searches from its own trigram indexes, so the scan
// variants run on the file only.

#include <benchmark/benchmark.h>

#include <string>

#include "bench_library.h"
#include "core/text.h"
#include "store/engine_access.h"
#include "store/text_index.h"
#include "search/search_statements.h"
#include "store/connection.h"
#include "store/query.h"
#include "store/sql_dialect.h"

namespace {

using bench_library::library;
using bench_server::Engine;

const int kSizes[] = {100'000, 1'000'000};

// What the librarian types, from every copy to a single one.
const char* const kTexts[] = {
    "",              // the box was empty: every copy
    "blyton",        // a common word (an author): one copy in twelve
    "zamrud",        // a rare word: one copy in 100,000
    "120200115012",  // part of the item codes of ten copies entered one day
    "no such book",  // nothing at all
    // Texts made of pieces found in a large share of the copies.
    "tales",                // a common word with an S in it: one copy in twelve
    "tales of numbers 96",  // common words, together in 61 copies
    "the little the",       // common pieces, together in none
    "s of the s",           // short common pieces, in thousands of copies
};
constexpr int kTextCount = sizeof kTexts / sizeof kTexts[0];

store::Connection& libraryOf(benchmark::State& state, Engine engine) {
    return bench_library::libraryDb(engine, kSizes[state.range(0)]);
}

std::string statementOf(benchmark::State& state) {
    return search::bookSearchStatement(search::BookSearch::Combined, kTexts[state.range(1)]);
}

void describe(benchmark::State& state, std::int64_t matches) {
    state.SetLabel(std::to_string(kSizes[state.range(0)]) + " copies, \"" + kTexts[state.range(1)] + "\"");
    state.counters["matches"] = static_cast<double>(matches);
}

// What every search does to the shared query: close it, set the statement
// and open it. The grid can show its first rows when this returns.
void runStatement(store::Query& q, const std::string& statement) {
    q.close();
    q.setSql(statement);
    q.open();
}

void combinedSearch(benchmark::State& state, Engine engine, bool fullCount) {
    store::Query q(libraryOf(state, engine), "tqBUKU", "SELECT * FROM tBUKU");
    const std::string statement = statementOf(state);
    for (auto _ : state) {
        runStatement(q, statement);
        benchmark::DoNotOptimize(fullCount ? q.recordCount() : q.fetchedCount());
    }
    describe(state, q.recordCount());
}

// The same condition as a scan of every row: what the query object ran
// before the index, statement for statement (first page by row id, count).
void combinedScan(benchmark::State& state, bool fullCount) {
    store::Connection& db = libraryOf(state, Engine::Sqlite);
    const std::string statement = statementOf(state);
    const std::string where = statement.find(" WHERE ") == std::string::npos
                                  ? std::string()
                                  : statement.substr(statement.find(" WHERE ") + 7);
    const store::CompiledCondition c = store::compileCondition(where, *db.tableLayout("tBUKU"), db.writer());
    const std::string select = "SELECT rowid, * FROM tBUKU" + (c.sql.empty() ? "" : " WHERE " + c.sql);
    std::vector<store::Value> page = c.params;
    page.emplace_back(std::int64_t{store::Query::kPageSize});
    std::int64_t matches = 0;
    for (auto _ : state) {
        if (fullCount) {
            matches = std::get<std::int64_t>(store::select(db, "SELECT count(*) FROM (" + select + ")", c.params)[0][0]);
            benchmark::DoNotOptimize(matches);
        } else {
            benchmark::DoNotOptimize(store::select(db, select + " ORDER BY rowid LIMIT ?", page).size());
        }
    }
    if (!fullCount) matches = std::get<std::int64_t>(store::select(db, "SELECT count(*) FROM (" + select + ")", c.params)[0][0]);
    describe(state, matches);
}

// The plan the text index was read with before: every run of the text
// looked up as its whole phrase, and each candidate checked against the
// book's own row, folded afresh. Run in the same process as the plans of
// today, for the ratio.
void combinedEarlierPlan(benchmark::State& state, bool fullCount) {
    store::Connection& db = libraryOf(state, Engine::Sqlite);
    const std::string typed = kTexts[state.range(1)];
    if (core::trim(typed).size() < 3) {
        state.SkipWithError("no text the index answers");
        return;
    }
    const std::vector<std::string> fields = {"TITLE", "AUTHOR", "PUBLISHER", "KDBARANG", "KEYWORD"};
    const std::string pattern = "%" + core::asciiUpper(typed) + "%";
    std::vector<store::LikeTerm> terms;
    std::string check;
    std::vector<store::Value> params = {*store::textIndexMatch({{"TITLE", pattern}, {"AUTHOR", pattern},
                                                                 {"PUBLISHER", pattern}, {"KDBARANG", pattern},
                                                                 {"KEYWORD", pattern}})};
    for (const auto& f : fields) {
        check += (check.empty() ? "" : " OR ") + store::foldedExpression("\"tBUKU\".\"" + f + "\"") + " LIKE ?";
        params.emplace_back(core::foldCase(pattern));
    }
    const std::string select = "SELECT \"tBUKU\".rowid, \"tBUKU\".* FROM \"tBUKU_text\" CROSS JOIN \"tBUKU\" ON "
                               "\"tBUKU\".rowid = \"tBUKU_text\".rowid WHERE \"tBUKU_text\" MATCH ? AND (" + check + ")";
    std::vector<store::Value> page = params;
    page.emplace_back(std::int64_t{store::Query::kPageSize});
    std::int64_t matches = 0;
    for (auto _ : state) {
        if (fullCount) {
            matches = std::get<std::int64_t>(store::select(db, "SELECT count(*) FROM (" + select + ")", params)[0][0]);
            benchmark::DoNotOptimize(matches);
        } else {
            benchmark::DoNotOptimize(store::select(db, select + " ORDER BY \"tBUKU_text\".rowid LIMIT ?", page).size());
        }
    }
    if (!fullCount) matches = std::get<std::int64_t>(store::select(db, "SELECT count(*) FROM (" + select + ")", params)[0][0]);
    describe(state, matches);
}

void BM_CombinedSearchFirstRows(benchmark::State& state, Engine e) { combinedSearch(state, e, false); }
void BM_CombinedEarlierPlanFirstRows(benchmark::State& state) { combinedEarlierPlan(state, false); }
void BM_CombinedEarlierPlanFullCount(benchmark::State& state) { combinedEarlierPlan(state, true); }
void BM_CombinedSearchFullCount(benchmark::State& state, Engine e) { combinedSearch(state, e, true); }
void BM_CombinedScanFirstRows(benchmark::State& state) { combinedScan(state, false); }
void BM_CombinedScanFullCount(benchmark::State& state) { combinedScan(state, true); }

// Enter on a scanned barcode: the item-code search for one whole code.
void BM_ItemCodeSearchOnEnter(benchmark::State& state, Engine engine) {
    store::Query q(bench_library::libraryDb(engine, 1'000'000), "tqBUKU", "SELECT * FROM tBUKU");
    const std::string typed = "1202001150123";
    const std::string statement = search::bookSearchStatement(search::bookSearchOnEnter(typed), typed);
    for (auto _ : state) {
        runStatement(q, statement);
        benchmark::DoNotOptimize(q.fetchedCount());
    }
    state.SetLabel("1000000 copies, \"" + typed + "\"");
    state.counters["matches"] = static_cast<double>(q.recordCount());
}

// One more page (256 rows) as the grid scrolls down, at growing depth.
void BM_CombinedSearchNextPage(benchmark::State& state, Engine engine) {
    store::Query q(libraryOf(state, engine), "tqBUKU", "SELECT * FROM tBUKU");
    q.setSql(statementOf(state));
    q.open();
    for (auto _ : state) {
        if (!q.canFetchMore() || q.fetchedCount() >= 60'000) {
            state.PauseTiming();
            q.open();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(q.fetchMore());
    }
    state.counters["rows_at_end"] = static_cast<double>(q.fetchedCount());
    describe(state, q.recordCount());
}

void searches(benchmark::internal::Benchmark* b) {
    for (int size = 0; size < 2; ++size)
        for (int text = 0; text < kTextCount; ++text) b->Args({size, text});
    b->Unit(benchmark::kMillisecond);
}

// The same searches, each text's plans one after the other (today's, the
// earlier one, the scan), so that a load on the machine meets them alike.
void interleaved() {
    for (int size = 0; size < 2; ++size)
        for (int text = 0; text < kTextCount; ++text)
            for (bool fullCount : {false, true}) {
                const std::string kind = fullCount ? "FullCount" : "FirstRows";
                const auto args = [&](benchmark::internal::Benchmark* b) {
                    b->Args({size, text})->Unit(benchmark::kMillisecond);
                };
                bench_server::registerOnBoth("BM_Interleaved" + kind + "/search",
                                             fullCount ? BM_CombinedSearchFullCount : BM_CombinedSearchFirstRows, args);
                benchmark::RegisterBenchmark(("BM_Interleaved" + kind + "/earlier_plan/sqlite").c_str(),
                                             fullCount ? BM_CombinedEarlierPlanFullCount : BM_CombinedEarlierPlanFirstRows)
                    ->Args({size, text})
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("BM_Interleaved" + kind + "/scan/sqlite").c_str(),
                                             fullCount ? BM_CombinedScanFullCount : BM_CombinedScanFirstRows)
                    ->Args({size, text})
                    ->Unit(benchmark::kMillisecond);
            }
}

}  // namespace

int main(int argc, char** argv) {
    return bench_server::runAll(argc, argv, [] {
        bench_server::registerOnBoth("BM_CombinedSearchFirstRows", BM_CombinedSearchFirstRows, searches);
        benchmark::RegisterBenchmark("BM_CombinedScanFirstRows/sqlite", BM_CombinedScanFirstRows)->Apply(searches);
        bench_server::registerOnBoth("BM_CombinedSearchFullCount", BM_CombinedSearchFullCount, searches);
        benchmark::RegisterBenchmark("BM_CombinedScanFullCount/sqlite", BM_CombinedScanFullCount)->Apply(searches);
        bench_server::registerOnBoth("BM_ItemCodeSearchOnEnter", BM_ItemCodeSearchOnEnter,
                                     [](auto* b) { b->Unit(benchmark::kMillisecond); });
        bench_server::registerOnBoth("BM_CombinedSearchNextPage", BM_CombinedSearchNextPage,
                                     [](auto* b) { b->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond); });
        interleaved();
    });
}
