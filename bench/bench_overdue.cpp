// The overdue list of a large school library: 10,000 members, 1,000,000
// history rows, 20,000 open loans lent over 40 days (about four in five
// overdue on the day), and the notices of an earlier printing. Also the
// notice sheets of every overdue member drawn into a PDF.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "circulation/desk_workstation.h"
#include "schoolyear/overdue.h"
#include "schoolyear/overdue_print.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "support/fixture.h"

namespace {

constexpr int kMembers = 10'000;
constexpr int kHistory = 1'000'000;
constexpr int kOpenLoans = 20'000;

// Fixed-width codes: members run from M100000 to M109999, and items start at B1000000, with
// insertLoan taking the item number modulo 200,000 so that each item recurs across the history.
std::string memberCode(int i) { return "M" + std::to_string(100000 + i); }
std::string itemCode(int i) { return "B" + std::to_string(1000000 + i); }

// Built once, on first use: the rows go in through a plain connection of its own, and then a desk
// workstation opens the same files and logs an earlier round of notices.
struct BigLibrary {
    testing_support::TempInstallation inst;
    std::unique_ptr<circulation_test::Workstation> desk;
    core::DateTime day = core::DateTime::fromParts(2024, 6, 1);

    BigLibrary() {
        const auto started = std::chrono::steady_clock::now();
        store::Connection db("build");
        db.setFileName(inst.library());
        db.open();
        // All 1,030,000 inserts (members, history and open loans) share this one transaction and
        // are committed together below.
        store::Transaction tx(db);
        // The class runs from 7 to 9 and from A to D; member 5, for example, is in 9B. insertLoan
        // repeats the same formula, so a loan's class matches its member's.
        for (int i = 0; i < kMembers; ++i)
            store::execute(db, R"(INSERT INTO "tANGGOTA" ("KDFANGGOTA", "NMANGGOTA", "KELAS", "DENDA")
                          VALUES (?, ?, ?, 500))",
                       {memberCode(i), "Pupil " + std::to_string(i),
                        std::to_string(7 + i % 3) + static_cast<char>('A' + i % 4)});
        const core::DateTime start = core::DateTime::fromParts(2019, 1, 1, 9, 0, 0);
        const std::string loanInsert = R"(INSERT INTO "%s" ("TGTRAN", "KDBARANG", "TITLE",
            "KDFANGGOTA", "NMANGGOTA", "KELAS", "TGPINJAM", "TGJANJI", "TGKEMBALI", "STATUS", "DENDA")
            VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 500))";
        // A loan is due seven days after lending. Closed loans get status R and come back after
        // six days, so the history holds no late returns; open ones get B and no return date.
        // Taking the member as i % 10,000 gives each member about 100 history rows and two open
        // loans.
        auto insertLoan = [&](const char* table, int i, const core::DateTime& lent, bool open) {
            char sql[512];
            std::snprintf(sql, sizeof sql, loanInsert.c_str(), table);
            const int m = i % kMembers;
            store::execute(db, sql, {lent.toDateTimeText(), itemCode(i % 200'000), "Title " + std::to_string(i % 5000),
                             memberCode(m), "Pupil " + std::to_string(m),
                             std::to_string(7 + m % 3) + static_cast<char>('A' + m % 4),
                             lent.toDateTimeText(), lent.addDays(7).toDateTimeText(),
                             open ? std::string() : lent.addDays(6).toDateTimeText(),
                             std::string(open ? "B" : "R")});
        };
        // One history loan every 150 seconds from the start, spanning about 1,736 days in all.
        for (int i = 0; i < kHistory; ++i) insertLoan("tSEJARAH", i, start.addSeconds(i * 150LL), false);
        // Open loans lent over the 40 days before the day: the older ones overdue.
        for (int i = 0; i < kOpenLoans; ++i)
            insertLoan("tKARTU", 500'000 + i, day.addDays(-40).addSeconds(i * 172LL), true);
        // The open loans are lent every 172 seconds from 40 days back (20,000 × 172 s ≈ 39.8
        // days). With seven days to return, those from the first 33 days fall due before the day,
        // about 33/40, or four in five.
        tx.commit();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "library built in %.1f s\n", seconds);
        // Opened only after the commit, so its data module sees every row.
        desk = std::make_unique<circulation_test::Workstation>(inst.workstation(), inst.library());
        // One earlier printing of every overdue loan.
        const auto loans = schoolyear::overdueLoans(desk->data, day.addDays(-7));
        // Computed and logged as of a week before the day, so the measured list meets notices
        // already on record.
        schoolyear::recordNotices(desk->data, loans, day.addDays(-7), "bench");
        std::fprintf(stderr, "%zu notices logged\n", loans.size());
    }
};

// A function-local static: the build runs on the first call, outside any timed loop, and both
// benchmarks share it.
BigLibrary& library() {
    static BigLibrary lib;
    return lib;
}

void BM_OverdueList(benchmark::State& state) {
    BigLibrary& lib = library();
    std::size_t n = 0;
    // Only the count from the last iteration is reported.
    for (auto _ : state) n = schoolyear::overdueLoans(lib.desk->data, lib.day).size();
    state.counters["overdue_loans"] = static_cast<double>(n);
}
BENCHMARK(BM_OverdueList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NoticesToPdf(benchmark::State& state) {
    BigLibrary& lib = library();
    // Read once outside the loop, so only the grouping by class and the drawing of the PDF are
    // timed.
    const auto loans = schoolyear::overdueLoans(lib.desk->data, lib.day);
    for (auto _ : state) {
        schoolyear::NoticeSheets sheets(schoolyear::groupByClass(loans), lib.day);
        sheets.writePdf(lib.inst.path("notices.pdf"));
        state.counters["pages"] = sheets.pageCount();
        state.counters["notices"] = sheets.noticeCount();
    }
}
BENCHMARK(BM_NoticesToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// A main of its own rather than BENCHMARK_MAIN, because the offscreen platform must be set and the
// application object made before any benchmark runs.
int main(int argc, char** argv) {
    // Drawing text needs a QGuiApplication.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
