// Stock-take desks in real processes: two scanning one session at once, and
// one killed with SIGKILL while scanning, then opened again. Runs on the
// SQLite file, or on the test server when TOVIRAK_TEST_SERVER is set.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "stocktake/stock_take.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

constexpr int kCopies = 1000;

std::string codeOf(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "C%05d", i);
    return buf;
}

void openLibrary(store::Connection& lib, const testing_support::TempInstallation& inst) {
    lib.setFileName(inst.library());
    lib.setMultiUser(true);
    lib.open();
}

// kCopies copies whose codes follow shelf order: ten rows to a rack.
std::string makeSession(const testing_support::TempInstallation& inst) {
    store::Connection lib;
    openLibrary(lib, inst);
    {
        store::Transaction tx(lib);
        store::Table books(lib, "tBUKU");
        books.open();
        for (int i = 0; i < kCopies; ++i) {
            char rack[4], row[4];
            std::snprintf(rack, sizeof rack, "R%02d", i / 100);
            std::snprintf(row, sizeof row, "B%02d", (i / 10) % 10);
            books.insert();
            books.setString("KDBARANG", codeOf(i));
            books.setString("TITLE", "Title " + codeOf(i));
            books.setString("CNKLS", "K01");
            books.setString("CNRAK", rack);
            books.setString("CNBRS", row);
            books.post();
        }
        tx.commit();
    }
    core::SystemClock clock;
    auto made = stocktake::createSession(lib, "Race", stocktake::Scope{}, "ADMIN", clock);
    if (!made.session) throw std::runtime_error(made.message);
    return made.session->id;
}

long long countRows(store::Connection& lib, const char* table, const std::string& id) {
    auto r = store::select(lib, std::string("SELECT count(*) FROM \"") + table + "\" WHERE \"STID\" = ?", {id});
    return std::get<std::int64_t>(r[0][0]);
}

std::set<std::string> seenCodes(store::Connection& lib, const std::string& id) {
    std::set<std::string> out;
    for (const auto& row : store::select(lib, "SELECT \"KDBARANG\" FROM \"tSTOCKSEEN\" WHERE \"STID\" = ?", {id}))
        out.insert(std::get<std::string>(row[0]));
    return out;
}

// Runs `body` in a child process; the child never returns into the test
// (nor runs the parent's destructors) and reports through its exit status.
template <typename F>
pid_t inChild(F body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        int status = 1;
        try {
            status = body() ? 0 : 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
        }
        std::fflush(nullptr);
        _exit(status);
    }
    return pid;
}

int exitStatus(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(StockTakeDesks, TwoProcessesScanOneSessionAtOnce) {
    testing_support::TempInstallation inst;
    const std::string id = makeSession(inst);
    // Both desks scan every copy, one from each end: each copy is first
    // found by one desk and then scanned twice by the other. A scan the desk
    // could not save (the file kept busy by the other desk past the wait) is
    // reported as an error and scanned again, as the librarian would; it must
    // have left nothing behind.
    std::vector<pid_t> desks;
    for (int d = 0; d < 2; ++d)
        desks.push_back(inChild([&inst, &id, d] {
            store::Connection lib;
            openLibrary(lib, inst);
            core::SystemClock clock;
            stocktake::ScanDesk desk(lib, id, "ADMIN", "DESK" + std::to_string(d), clock);
            int refused = 0;
            for (int i = 0; i < kCopies; ++i) {
                for (int attempt = 0;; ++attempt) {
                    if (attempt == 20) return false;
                    try {
                        if (!desk.scan(codeOf(d == 0 ? i : kCopies - 1 - i)).saved) return false;
                        break;
                    } catch (const core::Error& e) {
                        ++refused;
                    }
                }
            }
            std::printf("desk %d: %d scans saved, %d refused and scanned again\n", d, kCopies, refused);
            return true;
        }));
    for (pid_t pid : desks) EXPECT_EQ(exitStatus(pid), 0);

    store::Connection lib;
    openLibrary(lib, inst);
    EXPECT_EQ(countRows(lib, "tSTOCKSCAN", id), 2 * kCopies);
    EXPECT_EQ(countRows(lib, "tSTOCKSEEN", id), kCopies);
    auto session = stocktake::findSession(lib, id);
    ASSERT_TRUE(session);
    const auto counts = stocktake::sessionCounts(lib, *session);
    std::printf("two desks: %lld scans, %lld found, %lld twice\n", static_cast<long long>(counts.scans),
                static_cast<long long>(counts.found),
                static_cast<long long>(counts.byOutcome.count(stocktake::Outcome::Twice)
                                           ? counts.byOutcome.at(stocktake::Outcome::Twice)
                                           : 0));
    EXPECT_EQ(counts.found, kCopies);
    EXPECT_EQ(counts.byOutcome.at(stocktake::Outcome::Twice), kCopies);
    EXPECT_TRUE(stocktake::buildLists(lib, *session).lists[stocktake::ListKind::Missing].empty());
}

TEST(StockTakeDesks, KilledDeskLosesAtMostTheScanInFlight) {
    testing_support::TempInstallation inst;
    const std::string id = makeSession(inst);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The desk reports each code once its scan has returned (saved).
    const pid_t child = inChild([&] {
        close(pipeFds[0]);
        store::Connection lib;
        openLibrary(lib, inst);
        core::SystemClock clock;
        stocktake::ScanDesk desk(lib, id, "ADMIN", "DESK1", clock);
        for (int i = 0; i < kCopies; ++i) {
            if (!desk.scan(codeOf(i)).saved) return false;
            const std::string line = codeOf(i) + "\n";
            if (write(pipeFds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
        }
        return true;
    });
    close(pipeFds[1]);
    FILE* reports = fdopen(pipeFds[0], "r");
    ASSERT_TRUE(reports);
    std::set<std::string> reported;
    char line[64];
    while (reported.size() < 300 && std::fgets(line, sizeof line, reports))
        reported.insert(std::string(line, 6));
    kill(child, SIGKILL);
    EXPECT_EQ(exitStatus(child), 128 + SIGKILL);
    while (std::fgets(line, sizeof line, reports))
        if (std::string(line).size() == 7) reported.insert(std::string(line, 6));
    std::fclose(reports);
    ASSERT_GE(reported.size(), 300u);
    ASSERT_LT(reported.size(), static_cast<std::size_t>(kCopies)) << "the desk finished before it was killed";

    store::Connection lib;
    openLibrary(lib, inst);
    const auto saved = seenCodes(lib, id);
    for (const auto& code : reported) EXPECT_TRUE(saved.count(code)) << code << " was reported saved and is lost";
    EXPECT_LE(saved.size(), reported.size() + 1) << "more than the scan in flight was saved unreported";
    EXPECT_EQ(countRows(lib, "tSTOCKSCAN", id), static_cast<long long>(saved.size())) << "a scan was doubled";
    std::printf("killed desk: %zu reported, %zu saved\n", reported.size(), saved.size());

    // Reopened on the same desk: it goes on in shelf order where it stopped.
    core::SystemClock clock;
    stocktake::ScanDesk desk(lib, id, "ADMIN", "DESK1", clock);
    for (int i = 0; i < kCopies; ++i) {
        if (saved.count(codeOf(i))) continue;
        auto r = desk.scan(codeOf(i));
        ASSERT_TRUE(r.saved) << r.refusal;
        EXPECT_EQ(r.outcome, stocktake::Outcome::Found) << codeOf(i);
    }
    EXPECT_EQ(countRows(lib, "tSTOCKSCAN", id), kCopies);
    EXPECT_EQ(desk.counts().found, kCopies);
}

}  // namespace
