// Importing 100,000 copies into a library that already holds 1,000,000, and
// the preview of the first 100 rows of that file. The file mixes old-system
// barcodes (most rows) with rows whose codes the item-code rules give, some
// rows with several copies, some with a bad ISBN; memory is reported as the
// growth of the peak resident size over the run.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench_library.h"
#include "moving/import.h"
#include "moving/sheet_reader.h"
#include "store/connection.h"

namespace {

constexpr int kLibraryCopies = 1'000'000;
constexpr int kImportCopies = 100'000;

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Processor time of the whole process (user and system), in seconds: on a
// shared machine it says more than the time on the wall.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The file to import: 100,000 copies in about 98,500 rows; one row in 500
// has a bad ISBN check digit and is refused.
std::string importFile(const std::string& dir) {
    const std::string path = dir + "/import-100k.csv";
    std::ofstream out(path, std::ios::binary);
    out << "Title;Author;Publisher;ISBN;DDC;Room;Rack;Row;Price;Copies;Item code\r\n";
    int copies = 0;
    for (int r = 0; copies < kImportCopies; ++r) {
        // 1 row in 20 gets its codes from the rules, one in ten of those for
        // 4 copies: about 5,900 codes, within the 9,999 of one day.
        const bool generated = r % 20 == 0;
        const int n = generated && r % 200 == 0 ? 4 : 1;
        const int count = std::min(n, kImportCopies - copies);
        out << bench_library::kWords1[r % 12] << ' ' << bench_library::kWords2[(r / 12) % 14] << " vol. "
            << r % 211 << ';' << bench_library::kAuthors[r % 12] << ';'
            << bench_library::kPublishers[r % 7] << ';' << (r % 500 == 7 ? "9780306406158" : "9780306406157")
            << ';' << r % 1000 << ";LIB;R" << r % 40 << ';' << r % 7 << ";\"12,500\";" << count << ';';
        if (!generated) out << "OLD" << r;
        out << "\r\n";
        copies += count;
    }
    return path;
}

store::Connection& usersOf(bench_library::Library& lib) {
    static store::Connection users("dbSETSRV");
    if (!users.isOpen()) {
        users.setFileName(lib.inst.users());
        users.open();
    }
    return users;
}

void BM_PreviewFirst100Rows(benchmark::State& state) {
    auto& lib = bench_library::library(kLibraryCopies);
    const std::string path = importFile(lib.inst.dir());
    for (auto _ : state) {
        const double cpuBefore = processorSeconds();
        const auto sheet = moving::readSheet(path, {}, 100);
        moving::ImportOptions options;
        options.now = core::DateTime::fromParts(2026, 12, 13, 9, 0);
        const auto report = moving::runImport(
            {&lib.db, &usersOf(lib), nullptr}, moving::ImportKind::Copies, sheet,
            moving::mappingFromHeader(moving::ImportKind::Copies, sheet.rows.front().cells), options);
        benchmark::DoNotOptimize(report.results.size());
        state.counters["rows"] = static_cast<double>(report.results.size());
        state.counters["process_cpu_ms"] = (processorSeconds() - cpuBefore) * 1000;
    }
}

void BM_Import100kCopies(benchmark::State& state) {
    auto& lib = bench_library::library(kLibraryCopies);
    const std::string path = importFile(lib.inst.dir());
    for (auto _ : state) {
        const long before = peakKilobytes();
        const double cpuBefore = processorSeconds();
        // As the window and the command line import: the rows read as they come.
        const auto sheet = moving::SheetRows::open(path);
        moving::ImportOptions options;
        options.write = true;
        options.keepResults = false;
        options.now = core::DateTime::fromParts(2026, 12, 13, 9, 0);
        const auto report = moving::runImport({&lib.db, &usersOf(lib), nullptr}, moving::ImportKind::Copies,
                                              *sheet,
                                              moving::mappingFromHeader(moving::ImportKind::Copies, sheet->header()),
                                              options);
        state.counters["copies"] = report.counts.copies;
        state.counters["refused"] = report.counts.refused();
        state.counters["peak_growth_MB"] = (peakKilobytes() - before) / 1024.0;
        state.counters["process_cpu_s"] = processorSeconds() - cpuBefore;
        if (!report.failure.empty()) state.SkipWithError(report.failure.c_str());
    }
}

}  // namespace

BENCHMARK(BM_PreviewFirst100Rows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import100kCopies)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_MAIN();
