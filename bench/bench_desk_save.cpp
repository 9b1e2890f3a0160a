// Saving at the desk in a library of 1,000,000 copies and 10,000 members:
// borrow SAVE of ten staged copies and return POST of ten staged returns,
// each as the transaction window runs it. Only the save or the post is
// timed; staging before and undoing after are not. For the ratio, the same
// ten copies saved (posted) one at a time: two durable commits per copy, as
// the desk wrote before a batch became one transaction per file. Each runs
// on the embedded file and on the same library moved to a database server
// (see bench_server.h); the desk's own workstation file stays local.

#include <benchmark/benchmark.h>

#include "bench_library.h"
#include "circulation/borrowing.h"
#include "circulation/returning.h"
#include "core/clock.h"
#include "store/data_module.h"

namespace {

using bench_server::Engine;

constexpr int kCopies = 1'000'000;
constexpr int kMembers = 10'000;
constexpr int kBatch = 10;

struct Desk {
    store::DataModule data;
    core::FixedClock clock{core::DateTime::fromParts(2026, 3, 2, 9, 0, 0)};
    circulation::Member member;
    std::vector<std::string> codes;

    explicit Desk(Engine engine) {
        if (engine == Engine::Sqlite) {
            const auto& inst = bench_library::library(kCopies, kMembers).inst;
            data.dbSETCLT.setFileName(inst.workstation());
            data.dbTOVIRAK.setFileName(inst.library());
        } else {
            const auto& inst = bench_library::serverLibrary(kCopies, kMembers).inst;
            data.dbSETCLT.setFileName(inst.workstation());
            data.dbTOVIRAK.setFileName(inst.library());
        }
        data.dbTOVIRAK.setMultiUser(true);
        data.dbSETCLT.open();
        data.dbTOVIRAK.open();
        circulation::openDeskTables(data);
        member = circulation::findMember(data, "M04242.FAM01060").value();
        // Copies spread over the whole catalogue.
        for (int i = 0; i < kBatch; ++i) codes.push_back(bench_library::itemCode((i * 99'991 + 17) % kCopies));
    }

    void stageLoans(std::size_t first = 0, std::size_t count = kBatch) {
        clock.advanceSeconds(60);
        if (first == 0) circulation::loadBorrowStaging(data, member);
        for (std::size_t i = first; i < first + count; ++i) {
            const std::string& code = codes[i];
            auto c = circulation::checkCopyForBorrow(data, code, 99, circulation::CopySource::ItemCode);
            if (c.check != circulation::CopyCheck::Ready) throw std::runtime_error("copy not free: " + code);
            circulation::stageLoan(data, clock, "Librarian", member, *c.copy);
        }
    }
    void stageReturns(std::size_t first = 0, std::size_t count = kBatch) {
        clock.advanceSeconds(60);
        if (first == 0) circulation::loadReturnView(data, member);
        for (std::size_t i = first; i < first + count; ++i)
            if (const std::string& code = codes[i]; !circulation::takeBack(data, clock, "Librarian", member, code).staged)
                throw std::runtime_error("not on loan: " + code);
    }
    void save(int expected = kBatch) {
        if (circulation::saveLoans(data).saved != expected) throw std::runtime_error("not all lent");
    }
    void post(int expected = kBatch) {
        if (circulation::postReturns(data, clock, "Librarian", member.code).posted != expected)
            throw std::runtime_error("not all taken back");
    }
};

Desk& desk(Engine engine) {
    if (engine == Engine::Sqlite) {
        static Desk onFile(Engine::Sqlite);
        return onFile;
    }
    static Desk onServer(Engine::Server);
    return onServer;
}

void BM_BorrowSave10(benchmark::State& state, Engine engine) {
    Desk& d = desk(engine);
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

void BM_ReturnPost10(benchmark::State& state, Engine engine) {
    Desk& d = desk(engine);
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

void BM_BorrowSave10OneByOne(benchmark::State& state, Engine engine) {
    Desk& d = desk(engine);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBatch; ++i) {
            state.PauseTiming();
            d.stageLoans(i, 1);
            state.ResumeTiming();
            d.save(1);
        }
        state.PauseTiming();
        d.stageReturns();
        d.post();
        state.ResumeTiming();
    }
    state.SetLabel("10 copies, 1000000 copies / 10000 members");
}

void BM_ReturnPost10OneByOne(benchmark::State& state, Engine engine) {
    Desk& d = desk(engine);
    for (auto _ : state) {
        state.PauseTiming();
        d.stageLoans();
        d.save();
        state.ResumeTiming();
        for (std::size_t i = 0; i < kBatch; ++i) {
            state.PauseTiming();
            d.stageReturns(i, 1);
            state.ResumeTiming();
            d.post(1);
        }
    }
    state.SetLabel("10 copies, 1000000 copies / 10000 members");
}

}  // namespace

int main(int argc, char** argv) {
    return bench_server::runAll(argc, argv, [] {
        const auto times = [](int n) {
            return [n](auto* b) { b->Unit(benchmark::kMillisecond)->Iterations(n); };
        };
        bench_server::registerOnBoth("BM_BorrowSave10OneByOne", BM_BorrowSave10OneByOne, times(10));
        bench_server::registerOnBoth("BM_ReturnPost10OneByOne", BM_ReturnPost10OneByOne, times(10));
        bench_server::registerOnBoth("BM_BorrowSave10", BM_BorrowSave10, times(30));
        bench_server::registerOnBoth("BM_ReturnPost10", BM_ReturnPost10, times(30));
    });
}
