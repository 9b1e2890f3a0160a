// Paging a grid over a million copies: the first page against page 10,000
// (rows 999,901 to 1,000,000 in pages of 100), both read as the table grid
// reads its pages, by key after the last row shown. The two are timed in
// turn within each iteration, so a slower moment of the machine falls on
// both alike. For comparison, the same deep page read by counting an offset,
// as the grid read its pages before.
//
// TOVIRAK_BENCH_LIBRARY_DIR: see bench_library.h (the million-copy library is
// built once and kept there).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench_library.h"
#include "store/engine_access.h"
#include "store/scan.h"
#include "store/table.h"
#include "ui/grid_models.h"

namespace {

constexpr int kCopies = 1'000'000;
constexpr std::size_t kPageRows = 100;
constexpr std::int64_t kDeepPage = 10'000;

bench_library::Library& library() {
    static bench_library::Library lib(kCopies, 0);
    return lib;
}

double millisecondsSince(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

// A page of the grid over tBUKU in the order of `index`: every field, after
// `after` (none: the first page), as the grid model asks for it.
std::size_t gridPage(const store::Connection& db, const char* index, const std::optional<store::ScanKey>& after) {
    static const std::vector<std::string> fields = [&db] {
        std::vector<std::string> names;
        for (const auto& f : db.tableLayout("tBUKU")->fields) names.push_back(f.name);
        return names;
    }();
    store::ScanRequest request;
    request.table = "tBUKU";
    request.index = index;
    request.fields = fields;
    request.after = after;
    request.limit = kPageRows;
    return store::scan(db, request).size();
}

// Where page 10,000 starts: the key of the row before it, found once.
store::ScanKey keyBeforeDeepPage(const store::Connection& db, const char* field) {
    const std::int64_t offset = (kDeepPage - 1) * static_cast<std::int64_t>(kPageRows) - 1;
    auto rows = store::select(db, std::string("SELECT \"") + field + "\", rowid FROM tBUKU ORDER BY \"" + field +
                              "\" COLLATE NOCASE, rowid LIMIT 1 OFFSET ?",
                          {offset});
    return store::ScanKey{{rows.at(0).at(0)}, std::get<std::int64_t>(rows.at(0).at(1))};
}

// Page 1 and page 10,000 in turn; each iteration's time is the pair, and
// the counters give the median of each page alone.
void pageOneAgainstPageTenThousand(benchmark::State& state, const char* index, const char* field) {
    const store::Connection& db = library().db;
    const store::ScanKey deep = keyBeforeDeepPage(db, field);
    std::vector<double> first, last;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(gridPage(db, index, std::nullopt));
        first.push_back(millisecondsSince(started));
        started = std::chrono::steady_clock::now();
        const std::size_t rows = gridPage(db, index, deep);
        last.push_back(millisecondsSince(started));
        if (rows != kPageRows) state.SkipWithError("page 10,000 is not a full page");
    }
    auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    state.counters["page1_ms"] = median(first);
    state.counters["page10000_ms"] = median(last);
}

void BM_GridPageByKey_Title(benchmark::State& state) { pageOneAgainstPageTenThousand(state, "iTitle", "TITLE"); }
void BM_GridPageByKey_ItemCode(benchmark::State& state) {
    pageOneAgainstPageTenThousand(state, "iKodeBuku", "KDBARANG");
}

// The grid model itself: reading its first page (a reload) and the next one.
void BM_GridModel_FirstTwoPages(benchmark::State& state) {
    store::Table books(library().db, "tBUKU");
    books.setIndexName("iTitle");
    books.open();
    ui::TableModel model(books);
    for (auto _ : state) {
        model.reload();
        model.fetchMore({});
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// The same deep page counted by an offset, for comparison.
void BM_GridPageByOffset_Title(benchmark::State& state) {
    const store::Connection& db = library().db;
    std::string columns = "rowid";
    for (const auto& f : db.tableLayout("tBUKU")->fields) columns += ", \"" + f.name + "\"";
    const std::int64_t offset = (kDeepPage - 1) * static_cast<std::int64_t>(kPageRows);
    for (auto _ : state) {
        auto rows = store::select(db, "SELECT " + columns + " FROM tBUKU ORDER BY TITLE COLLATE NOCASE, rowid LIMIT ? OFFSET ?",
                              {static_cast<std::int64_t>(kPageRows), offset});
        benchmark::DoNotOptimize(rows.size());
    }
}

}  // namespace

BENCHMARK(BM_GridPageByKey_Title)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GridPageByKey_ItemCode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GridModel_FirstTwoPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridPageByOffset_Title)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
