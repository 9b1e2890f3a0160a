// Word-processor documents as the printing windows write them: the
// stock-opname list of 10,000 and 100,000 copies and a label document of
// 1,000 labels with their barcode pictures. Reports the time of a run and
// the peak memory the process reached during it (the kernel's high-water
// mark is reset before each run), so growth with the row count shows.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "printing/document_prints.h"
#include "store/connection.h"
#include "store/data_module.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

// Peak resident memory in MiB since the last reset.
double peakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Library {
    testing_support::TempInstallation inst;
    store::DataModule data;

    explicit Library(int copies) {
        data.dbSETCLT.setFileName(inst.workstation());
        data.dbTOVIRAK.setFileName(inst.library());
        data.dbTOVIRAK.setMultiUser(true);
        data.dbSETCLT.open();
        data.dbTOVIRAK.open();
        data.dbTOVIRAK.begin();
        store::Table& books = data.openTable("tbBUKU", "iKodeBuku");
        char code[20], rack[4], row[4], title[64];
        for (int i = 0; i < copies; ++i) {
            std::snprintf(code, sizeof code, "12026%08d", i);
            std::snprintf(rack, sizeof rack, "R%02d", i % 40);
            std::snprintf(row, sizeof row, "%03d", i % 7);
            std::snprintf(title, sizeof title, "Stories of the River, volume %d", i);
            books.insert();
            books.setString("JENIS", "1");
            books.setString("KDBARANG", code);
            books.setString("TITLE", title);
            books.setString("AUTHOR", "Andrea Hirata");
            books.setString("CNKLS", i % 3 ? "LIB" : "REF");
            books.setString("CNRAK", rack);
            books.setString("CNBRS", row);
            books.setString("UDC", "8");
            books.setString("DDC", "813");
            books.post();
        }
        data.dbTOVIRAK.commit();
    }
};

// One library per size for the whole run.
Library& library(int copies) {
    static std::map<int, std::unique_ptr<Library>> built;
    auto& l = built[copies];
    if (!l) l = std::make_unique<Library>(copies);
    return *l;
}

void BM_StockOpname(benchmark::State& state) {
    Library& lib = library(static_cast<int>(state.range(0)));
    double peak = 0;
    for (auto _ : state) {
        resetPeak();
        const auto out = printing::writeStockOpname(lib.data, lib.inst.dir());
        if (!out.saved) state.SkipWithError(out.message.c_str());
        peak = std::max(peak, peakMiB());
    }
    state.counters["peak_MiB"] = peak;
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StockOpname)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Labels(benchmark::State& state) {
    Library& lib = library(static_cast<int>(state.range(0)));
    printing::openLabelTables(lib.data);
    if (lib.data.table("tbCetakLabel").recordCount() == 0) {
        store::Table& books = lib.data.table("tbBUKU");
        books.setIndexName("iKodeBuku");
        std::vector<std::string> codes;
        for (books.first(); !books.eof(); books.next()) codes.push_back(books.asString("KDBARANG"));
        for (const auto& code : codes)
            printing::queueLabel(lib.data, lib.inst.dir() + "/", *printing::findCopy(lib.data, code));
    }
    double peak = 0;
    for (auto _ : state) {
        resetPeak();
        const auto out = printing::printLabels(lib.data, lib.inst.dir(), lib.inst.dir() + "/");
        if (!out.saved) state.SkipWithError(out.message.c_str());
        peak = std::max(peak, peakMiB());
    }
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_Labels)->Arg(1'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Barcode pictures draw their text: an application object on the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
