// Backups of a library of 1,000,000 copies and 10,000 members on the embedded
// file: one whole checked backup (databases, manifest, rotation), and a
// desk's borrow SAVE of ten copies while another process makes backups
// without pause, next to the same SAVE with no backup running.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backup/backup.h"
#include "bench_library.h"
#include "circulation/borrowing.h"
#include "circulation/returning.h"
#include "core/clock.h"
#include "store/data_module.h"

namespace {

constexpr int kCopies = 1'000'000;
constexpr int kMembers = 10'000;
constexpr int kBatch = 10;

// The library is looked up through bench_library for these sizes; BM_Backup calls this once before
// timing so the build is not measured.
bench_library::Library& lib() { return bench_library::library(kCopies, kMembers); }

// Both installation paths given to the backup are the installation's one directory.
backup::InstallationPaths paths() { return {lib().inst.dir(), lib().inst.dir()}; }

struct Desk {
    store::DataModule data;
    // A fixed clock keeps every loan and return time under the benchmark's control; each step
    // moves it on by sixty seconds.
    core::FixedClock clock{core::DateTime::fromParts(2026, 3, 2, 9, 0, 0)};
    circulation::Member member;
    std::vector<std::string> codes;

    Desk() {
        data.dbSETCLT.setFileName(lib().inst.workstation());
        data.dbTOVIRAK.setFileName(lib().inst.library());
        data.dbTOVIRAK.setMultiUser(true);
        data.dbSETCLT.open();
        data.dbTOVIRAK.open();
        circulation::openDeskTables(data);
        member = circulation::findMember(data, "M04242.FAM01060").value();
        // Example: i = 0 gives copy 17, i = 1 gives 100008, and i = 9 gives 899936, so the ten
        // copies lie across the whole catalogue and are all below kCopies.
        for (int i = 0; i < kBatch; ++i) codes.push_back(bench_library::itemCode((i * 99'991 + 17) % kCopies));
    }
    // Throws if a copy is not ready to lend, which happens when the previous round's return did
    // not post.
    void stage() {
        clock.advanceSeconds(60);
        circulation::loadBorrowStaging(data, member);
        for (const auto& code : codes) {
            auto c = circulation::checkCopyForBorrow(data, code, 99, circulation::CopySource::ItemCode);
            if (c.check != circulation::CopyCheck::Ready) throw std::runtime_error("copy not free: " + code);
            circulation::stageLoan(data, clock, "Librarian", member, *c.copy);
        }
    }
    void save() {
        if (circulation::saveLoans(data).saved != kBatch) throw std::runtime_error("not all lent");
    }
    // Takes the ten copies back, so the next stage() finds them free again.
    void giveBack() {
        clock.advanceSeconds(60);
        circulation::loadReturnView(data, member);
        for (const auto& code : codes) circulation::takeBack(data, clock, "Librarian", member, code);
        circulation::postReturns(data, clock, "Librarian", member.code);
    }
};

// One desk is shared by every save benchmark and is opened on the first call.
Desk& desk() {
    static Desk d;
    return d;
}

void BM_Backup(benchmark::State& state) {
    testing_support::TempDir destination;
    core::FixedClock clock(core::DateTime::fromParts(2026, 3, 2, 9, 0, 0));
    lib();  // built before the timing starts
    for (auto _ : state) {
        // Each backup is dated one day after the previous one.
        clock.advanceSeconds(24 * 3600);
        auto outcome = backup::makeBackup(paths(), clock, {destination.dir(), {}, {}});
        if (!outcome.ok) state.SkipWithError(outcome.message.c_str());
    }
    state.SetLabel("1000000 copies / 10000 members, checked, with manifest");
}

// Only save() is timed; staging before it and giving back after it run with the timer paused.
void saveLoop(benchmark::State& state) {
    Desk& d = desk();
    for (auto _ : state) {
        state.PauseTiming();
        d.stage();
        state.ResumeTiming();
        d.save();
        state.PauseTiming();
        d.giveBack();
        state.ResumeTiming();
    }
}

void BM_BorrowSave10(benchmark::State& state) {
    saveLoop(state);
    state.SetLabel("no backup running");
}

void BM_BorrowSave10DuringBackup(benchmark::State& state) {
    // Opens the desk before forking, so its set-up happens before any backup runs.
    desk();
    testing_support::TempDir destination;
    const pid_t child = ::fork();
    // The child makes backups in an endless loop, ignoring each outcome, until the parent kills it
    // after the timed rounds.
    if (child == 0) {
        core::FixedClock clock(core::DateTime::fromParts(2027, 1, 1, 9, 0, 0));
        for (;;) {
            clock.advanceSeconds(24 * 3600);
            backup::makeBackup(paths(), clock, {destination.dir(), {}, {}});
        }
    }
    // Let the first copy start.
    ::usleep(200'000);
    saveLoop(state);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    state.SetLabel("another process backing up without pause");
}

}  // namespace

BENCHMARK(BM_Backup)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_BorrowSave10)->Unit(benchmark::kMillisecond)->Iterations(30);
// Twice the rounds of the quiet case, so more saves meet a backup in progress.
BENCHMARK(BM_BorrowSave10DuringBackup)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK_MAIN();
