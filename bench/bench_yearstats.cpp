// The school year's statistics and class change on the embedded file.
//
// Statistics: a library of 10,000 members in 40 classes and 5,000 titles
// whose history holds 100,000 or 1,000,000 loans. The statistics of the
// school year 2024 (50,000 loans in either library) are timed; the rest of
// the history lies in the years before. The loan figures read the monthly
// counts of the period's months and the active readers the period's loans
// through the index on the time lent, so both libraries should take about
// the same time: the figure to compare is the two rows' times. The one-time
// fill of the counts from the history (a library from before the counts) is
// reported once per size.
//
// Class change: the 10,000 members moved (four classes leaving), then the
// change undone, each timed as one call.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "schoolyear/class_change.h"
#include "schoolyear/statistics.h"
#include "schoolyear/statistics_counts.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "support/fixture.h"

namespace {

constexpr int kMembers = 10'000;
constexpr int kClasses = 40;
constexpr int kTitles = 5'000;
constexpr int kLoansInYear = 50'000;

std::string className(int c) { return std::to_string(1 + c / 4) + static_cast<char>('A' + c % 4); }

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct YearLibrary {
    testing_support::TempInstallation inst;
    store::Connection db{"dbTOVIRAK"};

    explicit YearLibrary(int historyRows) {
        db.setFileName(inst.library());
        db.setMultiUser(true);
        db.open();
        const auto started = std::chrono::steady_clock::now();
        db.begin();
        // A library from before the counts: the table comes at first use.
        store::execute(db, "DROP TABLE \"tSTATPINJAM\"");
        sqlite3* h = store::sqliteHandle(db);
        sqlite3_stmt* book = nullptr;
        sqlite3_prepare_v2(h, "INSERT INTO tBUKU (JENIS, KDBARANG, TITLE, DDC, KELAS, STATUS) VALUES ('1', ?, ?, ?, ?, 'A')",
                           -1, &book, nullptr);
        char code[20], title[40], ddc[8], tag[8];
        for (int t = 0; t < kTitles; ++t) {
            std::snprintf(code, sizeof code, "B%07d", t);
            std::snprintf(title, sizeof title, "Title number %d", t);
            std::snprintf(ddc, sizeof ddc, "%03d.%d", (t * 7) % 1000, t % 10);
            std::snprintf(tag, sizeof tag, "K%d", 1 + t % 12);
            sqlite3_bind_text(book, 1, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(book, 2, title, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(book, 3, ddc, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(book, 4, tag, -1, SQLITE_TRANSIENT);
            sqlite3_step(book);
            sqlite3_reset(book);
        }
        sqlite3_finalize(book);
        sqlite3_stmt* member = nullptr;
        sqlite3_prepare_v2(h, "INSERT INTO tANGGOTA (KDFANGGOTA, NMANGGOTA, KELAS, DENDA) VALUES (?, ?, ?, 500)", -1,
                           &member, nullptr);
        for (int m = 0; m < kMembers; ++m) {
            std::snprintf(code, sizeof code, "M%05d.F", m);
            const std::string cls = className(m % kClasses);
            sqlite3_bind_text(member, 1, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(member, 2, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(member, 3, cls.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(member);
            sqlite3_reset(member);
        }
        sqlite3_finalize(member);
        sqlite3_stmt* loan = nullptr;
        sqlite3_prepare_v2(h,
                           "INSERT INTO tSEJARAH (KDBARANG, TITLE, KDFANGGOTA, KELAS, TGPINJAM, TGJANJI, TGKEMBALI, "
                           "STATUS) VALUES (?, ?, ?, ?, ?, ?, ?, 'R')",
                           -1, &loan, nullptr);
        char when[24];
        for (int i = 0; i < historyRows; ++i) {
            // The last 50,000 loans in 2024, the others spread over the years before.
            const bool inYear = i >= historyRows - kLoansInYear;
            const int day = inYear ? (i % 360) : (i % 3600);
            const int year = inYear ? 2024 : 2014 + day / 360;
            std::snprintf(when, sizeof when, "%04d-%02d-%02d 10:00:00", year, day % 360 / 30 + 1, day % 28 + 1);
            const int t = (i * 31) % kTitles, m = (i * 17) % kMembers;
            std::snprintf(code, sizeof code, "B%07d", t);
            std::snprintf(title, sizeof title, "Title number %d", t);
            char who[20];
            std::snprintf(who, sizeof who, "M%05d.F", m);
            const std::string cls = className(m % kClasses);
            sqlite3_bind_text(loan, 1, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(loan, 2, title, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(loan, 3, who, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(loan, 4, cls.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(loan, 5, when, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(loan, 6, when, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(loan, 7, when, -1, SQLITE_TRANSIENT);
            sqlite3_step(loan);
            sqlite3_reset(loan);
        }
        sqlite3_finalize(loan);
        db.commit();
        const double built = secondsSince(started);
        const auto filling = std::chrono::steady_clock::now();
        schoolyear::ensureYearTables(db);
        const auto rows = store::select(db, "SELECT count(*), sum(JUMLAH) FROM tSTATPINJAM");
        std::fprintf(stderr,
                     "library with %d history rows built in %.1f s; counts filled once in %.1f s "
                     "(%lld count rows for %lld loans)\n",
                     historyRows, built, secondsSince(filling), static_cast<long long>(std::get<std::int64_t>(rows[0][0])),
                     static_cast<long long>(std::get<std::int64_t>(rows[0][1])));
    }
};

YearLibrary& library(int historyRows) {
    static std::map<int, std::unique_ptr<YearLibrary>> built;
    auto& slot = built[historyRows];
    if (!slot) slot = std::make_unique<YearLibrary>(historyRows);
    return *slot;
}

void BM_StatisticsOfASchoolYear(benchmark::State& state) {
    auto& lib = library(static_cast<int>(state.range(0)));
    std::int64_t loans = 0;
    for (auto _ : state) {
        const auto s = schoolyear::computeStatistics(lib.db, {"2024-01", "2024-12"});
        loans = 0;
        for (const auto& row : s.loansPerMonth.rows) loans += std::stoll(row[1]);
        benchmark::DoNotOptimize(s);
    }
    state.counters["loans_in_period"] = static_cast<double>(loans);
}
BENCHMARK(BM_StatisticsOfASchoolYear)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClassChangeOfAllMembers(benchmark::State& state) {
    auto& lib = library(100'000);
    std::vector<schoolyear::ClassMove> moves;
    for (int c = 0; c < kClasses; ++c) {
        const std::string from = className(c);
        if (c >= kClasses - 4)
            moves.push_back({from, "", true});
        else
            moves.push_back({from, schoolyear::suggestedNextClass(from), false});
    }
    const bool undo = state.range(0) == 1;
    for (auto _ : state) {
        if (undo) {
            state.PauseTiming();
            auto applied = schoolyear::applyClassChange(lib.db, moves, core::DateTime::fromParts(2024, 6, 30), "bench");
            if (!applied.done) state.SkipWithError(applied.message.c_str());
            state.ResumeTiming();
            auto undone = schoolyear::undoLastClassChange(lib.db);
            if (!undone.done) state.SkipWithError(undone.message.c_str());
        } else {
            auto applied = schoolyear::applyClassChange(lib.db, moves, core::DateTime::fromParts(2024, 6, 30), "bench");
            if (!applied.done) state.SkipWithError(applied.message.c_str());
            state.counters["members"] = static_cast<double>(applied.moved + applied.left);
            state.PauseTiming();
            schoolyear::undoLastClassChange(lib.db);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ClassChangeOfAllMembers)->ArgName("undo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
