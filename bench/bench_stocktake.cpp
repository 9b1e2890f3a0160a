// Stock take at the shelf in a library of 100,000 copies, all in the room
// the session covers: creating the session (the expected list frozen), one
// scan as the desk saves it (with the 50th and 99th percentile over 2,000
// scans in shelf order), closing with every list worked out and laid out as
// a report, and loading a 10,000-line scan file. Each runs on the embedded
// file and on the same library moved to a database server (bench_server.h).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "bench_library.h"
#include "core/clock.h"
#include "stocktake/stock_report.h"
#include "stocktake/stock_take.h"

namespace {

using bench_server::Engine;

constexpr int kCopies = 100'000;

stocktake::Scope roomLib() {
    stocktake::Scope s;
    s.kind = stocktake::ScopeKind::Room;
    s.from.room = "LIB";
    return s;
}

core::FixedClock& clock() {
    static core::FixedClock c{core::DateTime::fromParts(2026, 3, 2, 8, 0, 0)};
    return c;
}

std::string newSession(store::Connection& db) {
    clock().advanceSeconds(60);
    auto made = stocktake::createSession(db, "Bench", roomLib(), "ADMIN", clock());
    if (!made.session) throw std::runtime_error(made.message);
    if (made.session->expected != kCopies) throw std::runtime_error("not every copy is expected");
    return made.session->id;
}

// Codes in shelf order (rack, then row), the way a librarian walks.
std::vector<std::string> shelfOrder(store::Connection& db, const std::string& id) {
    std::vector<std::string> codes;
    for (const auto& c : stocktake::expectedList(db, id)) codes.push_back(c.code);
    return codes;
}

void BM_CreateSession(benchmark::State& state, Engine engine) {
    store::Connection& db = bench_library::libraryDb(engine, kCopies);
    for (auto _ : state) newSession(db);
    state.SetLabel("100000 copies in scope");
}

void BM_ScanOne(benchmark::State& state, Engine engine) {
    store::Connection& db = bench_library::libraryDb(engine, kCopies);
    const std::string id = newSession(db);
    const auto codes = shelfOrder(db, id);
    stocktake::ScanDesk desk(db, id, "ADMIN", "BENCH", clock());
    std::vector<double> ms;
    std::size_t next = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto r = desk.scan(codes[next++ % codes.size()]);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        if (!r.saved) throw std::runtime_error(r.refusal);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.SetLabel("one scan saved, 100000 expected");
}

void BM_CloseWithLists(benchmark::State& state, Engine engine) {
    store::Connection& db = bench_library::libraryDb(engine, kCopies);
    for (auto _ : state) {
        state.PauseTiming();
        // Half the room scanned: 50,000 found, 50,000 missing.
        const std::string id = newSession(db);
        const auto codes = shelfOrder(db, id);
        {
            stocktake::ScanDesk desk(db, id, "ADMIN", "BENCH", clock());
            std::string file;
            for (std::size_t i = 0; i < codes.size(); i += 2) file += codes[i] + "\n";
            desk.loadLines(file);
        }
        state.ResumeTiming();
        stocktake::closeSession(db, id, "ADMIN", clock());
        auto session = stocktake::findSession(db, id);
        auto lists = stocktake::buildLists(db, *session);
        auto report = stocktake::listsReport(*session, lists);
        benchmark::DoNotOptimize(report->pageCount());
    }
    state.SetLabel("50000 found, 50000 missing, report laid out");
}

void BM_LoadScanFile10k(benchmark::State& state, Engine engine) {
    store::Connection& db = bench_library::libraryDb(engine, kCopies);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string id = newSession(db);
        const auto codes = shelfOrder(db, id);
        testing_support::TempDir dir;
        {
            std::ofstream out(dir.path("reader.txt"));
            for (int i = 0; i < 10'000; ++i) out << codes[static_cast<std::size_t>(i) * 7 % codes.size()] << "\r\n";
        }
        stocktake::ScanDesk desk(db, id, "ADMIN", "BENCH", clock());
        state.ResumeTiming();
        auto r = desk.loadFile(dir.path("reader.txt"));
        if (!r.loaded) throw std::runtime_error(r.problem);
    }
    state.SetLabel("10000 lines, 100000 expected");
}

}  // namespace

int main(int argc, char** argv) {
    return bench_server::runAll(argc, argv, [] {
        const auto times = [](int n) {
            return [n](auto* b) { b->Unit(benchmark::kMillisecond)->Iterations(n); };
        };
        bench_server::registerOnBoth("BM_CreateSession", BM_CreateSession, times(3));
        bench_server::registerOnBoth("BM_ScanOne", BM_ScanOne, times(2000));
        bench_server::registerOnBoth("BM_CloseWithLists", BM_CloseWithLists, times(2));
        bench_server::registerOnBoth("BM_LoadScanFile10k", BM_LoadScanFile10k, times(2));
    });
}
