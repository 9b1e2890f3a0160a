// Saving at the desk in a library of 1,000,000 copies and 10,000 members:
// borrow SAVE of ten staged copies and return POST of ten staged returns,
// each as the transaction window runs it. Only the save or the post is
// timed; staging before and undoing after are not.

#include <benchmark/benchmark.h>

#include "app/data_module.h"
#include "bench_library.h"
#include "circulation/borrowing.h"
#include "circulation/returning.h"
#include "core/clock.h"

namespace {

constexpr int kCopies = 1'000'000;
constexpr int kMembers = 10'000;
constexpr int kBatch = 10;

struct Desk {
    bench_library::Library& lib = bench_library::library(kCopies, kMembers);
    app::DataModule data;
    core::FixedClock clock{core::DateTime::fromParts(2026, 3, 2, 9, 0, 0)};
    circulation::Member member;
    std::vector<std::string> codes;

    Desk() {
        data.dbSETCLT.setFileName(lib.inst.workstation());
        data.dbTOVIRAK.setFileName(lib.inst.library());
        data.dbTOVIRAK.setMultiUser(true);
        data.dbSETCLT.open();
        data.dbTOVIRAK.open();
        circulation::openDeskTables(data);
        member = circulation::findMember(data, "M04242.FAM01060").value();
        // Copies spread over the whole catalogue.
        for (int i = 0; i < kBatch; ++i) codes.push_back(bench_library::itemCode((i * 99'991 + 17) % kCopies));
    }

    void stageLoans() {
        clock.advanceSeconds(60);
        circulation::loadBorrowStaging(data, member);
        for (const auto& code : codes) {
            auto c = circulation::checkCopyForBorrow(data, code, 99, circulation::CopySource::ItemCode);
            if (c.check != circulation::CopyCheck::Ready) throw std::runtime_error("copy not free: " + code);
            circulation::stageLoan(data, clock, "Librarian", member, *c.copy);
        }
    }
    void stageReturns() {
        clock.advanceSeconds(60);
        circulation::loadReturnView(data, member);
        for (const auto& code : codes)
            if (!circulation::takeBack(data, clock, "Librarian", member, code).staged)
                throw std::runtime_error("not on loan: " + code);
    }
    void save() {
        if (circulation::saveLoans(data).saved != kBatch) throw std::runtime_error("not all lent");
    }
    void post() {
        if (circulation::postReturns(data, clock, "Librarian", member.code).posted != kBatch)
            throw std::runtime_error("not all taken back");
    }
};

Desk& desk() {
    static Desk d;
    return d;
}

void BM_BorrowSave10(benchmark::State& state) {
    Desk& d = desk();
    for (auto _ : state) {
        state.PauseTiming();
        d.stageLoans();
        state.ResumeTiming();
        d.save();
        state.PauseTiming();
        d.stageReturns();
        d.post();
        state.ResumeTiming();
    }
    state.SetLabel("10 copies, 1000000 copies / 10000 members");
}

void BM_ReturnPost10(benchmark::State& state) {
    Desk& d = desk();
    for (auto _ : state) {
        state.PauseTiming();
        d.stageLoans();
        d.save();
        d.stageReturns();
        state.ResumeTiming();
        d.post();
    }
    state.SetLabel("10 copies, 1000000 copies / 10000 members");
}

}  // namespace

BENCHMARK(BM_BorrowSave10)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ReturnPost10)->Unit(benchmark::kMillisecond)->Iterations(30);

BENCHMARK_MAIN();
