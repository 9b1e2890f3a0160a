// The list report and the catalogue spreadsheet over 100,000 and 1,000,000
// copies: the time until page 1 can be shown (counting plus drawing page 1),
// the time to a finished PDF, the peak memory of that run, and the
// spreadsheet export of 100,000 copies.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "printing/report_catalogue.h"
#include "printing/report_export.h"
#include "printing/report_session.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

// A library of `copies` copies built in one statement inside a temporary installation.
struct Library {
    // The installation is kept as a member so its library file lasts as long as this Library,
    // which library() holds for the whole run.
    testing_support::TempInstallation inst;

    // All rows come from one INSERT over a recursive counter inside one transaction. For i = 12345
    // the copy code is '1' + '20200102' (20200101 + 12345 / 10000) + '2345', CNRAK is '5' (i % 20)
    // and CNBRS is '4' (i % 7).
    explicit Library(int copies) {
        store::Connection db("build");
        db.setFileName(inst.library());
        db.open();
        db.begin();
        store::execute(db,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO tBUKU (JENIS, KDBARANG, TITLE, AUTHOR, PUBLISHER, CNKLS, CNRAK, CNBRS, "
            "STATUS) "
            "SELECT '1', printf('1%08d%04d', 20200101 + i / 10000, i % 10000), "
            "'The Secret of the Sea volume ' || (i * 7919 % 100003), 'Andrea Hirata', 'Gramedia', "
            "'LIB', "
            "printf('%d', i % 20), printf('%d', i % 7), 'A' FROM n",
            {static_cast<std::int64_t>(copies)});
        db.commit();
        db.close();
    }
};

// Each copy count's library is built on first request and then shared. A size asked for by several
// benchmarks, such as 100,000, is built only once.
Library& library(int copies) {
    static std::map<int, std::unique_ptr<Library>> libraries;
    auto& l = libraries[copies];
    if (!l) l = std::make_unique<Library>(copies);
    return *l;
}

// Resident set high-water mark, reset before a run (Linux).
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
// VmHWM is given in kB, so a line "VmHWM: 204800 kB" yields 200 MB. If no such line is found, the
// result is 0.
double peakMemoryMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The result of findReport is dereferenced directly, so this report name must be one findReport
// knows.
const printing::ReportDefinition& titleReport() { return *printing::findReport("btnOrderTitle"); }

void BM_ReportFirstPageShown(benchmark::State& state) {
    Library& lib = library(static_cast<int>(state.range(0)));
    printing::ReportSession session(lib.inst.library(), "lbrms202");
    // 794 x 1123 pixels at 3780 dots per metre is an A4 sheet: 210 mm x 3.78 gives 794 and 297 mm
    // x 3.78 gives 1123.
    QImage page(794, 1123, QImage::Format_RGB32);
    page.setDotsPerMeterX(3780);
    page.setDotsPerMeterY(3780);
    // Every iteration begins a fresh report and finishes it again, so no laid-out pages carry over
    // between runs.
    for (auto _ : state) {
        auto report = session.begin(titleReport());
        page.fill(Qt::white);
        QPainter painter(&page);
        report->drawPage(painter, 1);
        painter.end();
        session.finish(titleReport());
        state.counters["pages"] = report->pageCount();
    }
}
BENCHMARK(BM_ReportFirstPageShown)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_ReportJumpToLastPage(benchmark::State& state) {
    // Page navigation before the background lay-out has run: a jump to the
    // last page finds every page start on the way.
    Library& lib = library(static_cast<int>(state.range(0)));
    printing::ReportSession session(lib.inst.library(), "lbrms202");
    QImage page(794, 1123, QImage::Format_RGB32);
    page.setDotsPerMeterX(3780);
    page.setDotsPerMeterY(3780);
    for (auto _ : state) {
        auto report = session.begin(titleReport());
        QPainter painter(&page);
        // The last page number is only known once pageCount() has counted through the whole
        // report.
        report->drawPage(painter, report->pageCount());
        painter.end();
        session.finish(titleReport());
    }
}
BENCHMARK(BM_ReportJumpToLastPage)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ReportToPdf(benchmark::State& state) {
    Library& lib = library(static_cast<int>(state.range(0)));
    printing::ReportSession session(lib.inst.library(), "lbrms202");
    std::string pdf = lib.inst.path("report.pdf");
    for (auto _ : state) {
        // The mark is reset inside the loop, after library() may have just built the copies, so
        // peak_MB covers only this report and its PDF.
        resetPeakMemory();
        auto report = session.begin(titleReport());
        report->writePdf(pdf);
        session.finish(titleReport());
        state.counters["peak_MB"] = peakMemoryMb();
        // This counter uses decimal megabytes (1e6 bytes), while peak_MB divides kB by 1024.
        state.counters["pdf_MB"] = static_cast<double>(std::filesystem::file_size(pdf)) / 1e6;
    }
}
BENCHMARK(BM_ReportToPdf)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The export opens its own connection and table on the iKodeBuku index and is run only at 100,000
// copies.
void BM_SpreadsheetExport(benchmark::State& state) {
    Library& lib = library(static_cast<int>(state.range(0)));
    store::Connection db("export");
    db.setFileName(lib.inst.library());
    db.open();
    store::Table books(db, "tBUKU");
    books.setIndexName("iKodeBuku");
    books.open();
    for (auto _ : state) {
        resetPeakMemory();
        printing::CatalogueExportGrid grid;
        grid.send(books, {});
        grid.saveXlsx(lib.inst.path("CADANGAN.xlsx"));
        // The peak includes the grid's contents and the xlsx writing, since the grid lives until
        // the end of the iteration.
        state.counters["peak_MB"] = peakMemoryMb();
    }
}
BENCHMARK(BM_SpreadsheetExport)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The platform must be set before QGuiApplication is constructed, because that is when the
// platform plugin is picked.
int main(int argc, char** argv) {
    // Drawing text needs a QGuiApplication.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt reads argc and argv first and removes the arguments it recognises, so the benchmark
    // library parses what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
