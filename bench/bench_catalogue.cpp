// The web catalogue under load: `wrk` with 100 connections against a search
// page (a rare word and a common word) and, side by side, a static page of
// the same size served by the same HTTP library, on a library of
// TOVIRAK_BENCH_COPIES copies (1,000,000 by default). Then a desk's borrow
// SAVE of ten copies, timed without load and while wrk loads the catalogue
// with the common word. The catalogue runs twice side by side: as it is
// served, and with its threads at the desks' own place; the desk's rounds
// take turns among the three. On the
// embedded file, and on the server too when TOVIRAK_BENCH_SERVER names one
// (see bench_server.h). Reports; never fails.
//
//   bench_catalogue [SECONDS]    (each wrk run; 10 by default)

#include <httplib.h>
#include <sys/socket.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_library.h"
#include "circulation/borrowing.h"
#include "circulation/returning.h"
#include "core/clock.h"
#include "store/data_module.h"
#include "webcat/catalogue_reader.h"
#include "webcat/catalogue_server.h"

namespace {

using bench_server::Engine;

constexpr int kMembers = 10'000;
constexpr int kBatch = 10;

int copiesInLibrary() {
    const char* env = std::getenv("TOVIRAK_BENCH_COPIES");
    return env && std::atoi(env) > 0 ? std::atoi(env) : 1'000'000;
}

struct WrkFigures {
    double requestsPerSecond = 0;
    std::string p50, p99;
    long errors = 0;
};

// Runs wrk and reads its latency distribution.
WrkFigures runWrk(const std::string& url, int seconds) {
    const std::string command =
        "wrk -t2 -c100 -d" + std::to_string(seconds) + "s --latency '" + url + "' 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    WrkFigures f;
    if (!out) return f;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        std::string l(line);
        char value[64];
        if (std::sscanf(line, " 50%% %63s", value) == 1) f.p50 = value;
        if (std::sscanf(line, " 99%% %63s", value) == 1) f.p99 = value;
        if (l.find("Requests/sec:") != std::string::npos)
            f.requestsPerSecond = std::atof(l.substr(l.find(':') + 1).c_str());
        if (l.find("Non-2xx") != std::string::npos || l.find("Socket errors") != std::string::npos)
            std::fprintf(stderr, "  wrk: %s", line);
    }
    ::pclose(out);
    return f;
}

struct Desk {
    store::DataModule data;
    core::FixedClock clock{core::DateTime::fromParts(2026, 3, 2, 9, 0, 0)};
    circulation::Member member;
    std::vector<std::string> codes;

    Desk(const std::string& workstation, const std::string& library, int copies) {
        data.dbSETCLT.setFileName(workstation);
        data.dbTOVIRAK.setFileName(library);
        data.dbTOVIRAK.setMultiUser(true);
        data.dbSETCLT.open();
        data.dbTOVIRAK.open();
        circulation::openDeskTables(data);
        member = circulation::findMember(data, "M04242.FAM01060").value();
        for (int i = 0; i < kBatch; ++i)
            codes.push_back(bench_library::itemCode((i * 99'991 + 17) % copies));
    }

    // Processor time of the calling thread, in milliseconds.
    static double threadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }

    // One SAVE of ten staged copies, in milliseconds (and the desk thread's
    // processor time in `cpuMs`); the copies are then taken back (not timed)
    // so the next round can lend them again.
    double saveTen(double* cpuMs = nullptr) {
        clock.advanceSeconds(60);
        circulation::loadBorrowStaging(data, member);
        for (const auto& code : codes) {
            auto c =
                circulation::checkCopyForBorrow(data, code, 99, circulation::CopySource::ItemCode);
            if (c.check != circulation::CopyCheck::Ready)
                throw std::runtime_error("copy not free: " + code);
            circulation::stageLoan(data, clock, "Librarian", member, *c.copy);
        }
        const auto started = std::chrono::steady_clock::now();
        const double cpuStarted = threadCpuMs();
        if (circulation::saveLoans(data).saved != kBatch) throw std::runtime_error("not all lent");
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        if (cpuMs) *cpuMs = threadCpuMs() - cpuStarted;
        clock.advanceSeconds(60);
        circulation::loadReturnView(data, member);
        for (const auto& code : codes)
            circulation::takeBack(data, clock, "Librarian", member, code);
        circulation::postReturns(data, clock, "Librarian", member.code);
        return ms;
    }

    // Every SAVE timed, wall and processor time, over the rounds of a run.
    struct Times {
        std::vector<double> ms, cpuMs;
        void add(double wall, double cpu) {
            ms.push_back(wall);
            cpuMs.push_back(cpu);
        }
        static double median(std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0 : v[v.size() / 2];
        }
    };

    void measure(int rounds, Times& into) {
        for (int i = 0; i < rounds; ++i) {
            double cpu = 0;
            const double wall = saveTen(&cpu);
            into.add(wall, cpu);
        }
    }
};

void benchEngine(Engine engine, int copies, int seconds) {
    const std::string library = engine == Engine::Sqlite
                                    ? bench_library::library(copies, kMembers).inst.library()
                                    : bench_library::serverLibrary(copies, kMembers).inst.library();
    const std::string dir = library.substr(0, library.size() - std::string("TOVIRAK.ABS").size());
    const std::string workstation = dir + "SETCLT.ABS";

    // The catalogue as it is served (its threads where tovirak-catalogue
    // puts them for this engine), and side by side the same pages served
    // with its threads at the desks' own place; eight reader connections each.
    webcat::CatalogueReader reader(library, 8, 60);
    reader.open();
    webcat::ServerLimits limits = webcat::limitsFor(library);
    limits.threads = 128;
    webcat::CatalogueServer catalogue(reader, dir, limits);
    const int port = catalogue.bind("127.0.0.1", 0);
    catalogue.start();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    webcat::CatalogueReader levelReader(library, 8, 60);
    levelReader.open();
    webcat::ServerLimits level = limits;
    level.niceness = 0;
    webcat::CatalogueServer levelCatalogue(levelReader, dir, level);
    const std::string levelBase =
        "http://127.0.0.1:" + std::to_string(levelCatalogue.bind("127.0.0.1", 0));
    levelCatalogue.start();

    // The same number of bytes as the common word's page, sent by the same
    // library from memory: what the HTTP side alone costs.
    httplib::Client client("127.0.0.1", port);
    auto common = client.Get("/search?q=secret");
    auto rare = client.Get("/search?q=zamrud");
    // The other catalogue's reader finds the same titles once too.
    httplib::Client levelClient("127.0.0.1", std::stoi(levelBase.substr(levelBase.rfind(':') + 1)));
    levelClient.set_read_timeout(120, 0);
    client.set_read_timeout(120, 0);
    for (const char* target : {"/search?q=secret", "/search?q=zamrud"}) levelClient.Get(target);
    const std::string staticBody(common ? common->body.size() : 10000, 'x');
    // It is served as the catalogue serves: as many requests per connection,
    // and as long a queue of connections waiting to be taken.
    httplib::Server staticServer;
    staticServer.new_task_queue = [] { return new httplib::ThreadPool(128); };
    staticServer.set_tcp_nodelay(true);
    staticServer.set_keep_alive_max_count(limits.keepAliveRequests);
    int staticSocket = -1;
    staticServer.set_socket_options([&](socket_t sock) {
        httplib::default_socket_options(sock);
        staticSocket = sock;
    });
    staticServer.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(staticBody, "text/html");
    });
    const int staticPort = staticServer.bind_to_any_port("127.0.0.1");
    if (staticSocket >= 0) ::listen(staticSocket, 1024);
    std::thread staticThread([&] { staticServer.listen_after_bind(); });

    std::printf(
        "\n== %s, %d copies: pages of %zu bytes (common word, %s), %zu bytes (rare word, %s)\n"
        "   served with its threads %d steps behind the desks\n",
        bench_server::nameOf(engine), copies, common ? common->body.size() : 0,
        common && common->body.find("titles found") != std::string::npos ? "found" : "?",
        rare ? rare->body.size() : 0,
        rare && rare->body.find("titles found") != std::string::npos ? "found" : "?",
        limits.niceness);
    std::printf("%-28s %12s %10s %10s\n", "wrk -c100", "requests/s", "median", "99th");
    const std::string staticUrl = "http://127.0.0.1:" + std::to_string(staticPort) + "/";
    const std::string titleTarget = "/title?code=" + bench_library::itemCode(4321);
    const std::vector<std::pair<std::string, std::string>> targets = {
        {"static page, same size", staticUrl},
        {"search, rare word", base + "/search?q=zamrud"},
        {"  same, threads level", levelBase + "/search?q=zamrud"},
        {"search, common word", base + "/search?q=secret"},
        {"  same, threads level", levelBase + "/search?q=secret"},
        {"title page", base + titleTarget},
        {"  same, threads level", levelBase + titleTarget},
        {"static page again", staticUrl},
    };
    for (const auto& [what, url] : targets) {
        const WrkFigures f = runWrk(url, seconds);
        std::printf("%-28s %12.0f %10s %10s\n", what.c_str(), f.requestsPerSecond, f.p50.c_str(),
                    f.p99.c_str());
        std::fflush(stdout);
    }
    staticServer.stop();
    staticThread.join();

    // The desk's SAVE in turns: without load, under the common-word load on
    // the catalogue behind the desks, and on the one at their level.
    Desk desk(workstation, library, copies);
    desk.saveTen();  // warm
    Desk::Times quiet, behind, atLevel;
    constexpr int kTurns = 3, kSavesPerTurn = 5;
    auto underLoad = [&](const std::string& url, Desk::Times& into) {
        std::thread load([&] { runWrk(url, seconds); });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        desk.measure(kSavesPerTurn, into);
        load.join();
    };
    for (int turn = 0; turn < kTurns; ++turn) {
        desk.measure(kSavesPerTurn, quiet);
        underLoad(base + "/search?q=secret", behind);
        underLoad(levelBase + "/search?q=secret", atLevel);
    }
    const double quietMs = Desk::Times::median(quiet.ms);
    std::printf("borrow SAVE of 10 copies, median of %d in %d turns (desk thread CPU):\n",
                kTurns * kSavesPerTurn, kTurns);
    std::printf("  without load                          %7.1f ms (%.1f ms CPU)\n", quietMs,
                Desk::Times::median(quiet.cpuMs));
    for (const auto& [what, times] :
         {std::pair<const char*, Desk::Times*>{"common-word load, catalogue as served  ", &behind},
          {"common-word load, threads level      ", &atLevel}})
        std::printf("  %s %7.1f ms (%.1f ms CPU)  %.2fx\n", what,
                    Desk::Times::median(times->ms), Desk::Times::median(times->cpuMs),
                    Desk::Times::median(times->ms) / quietMs);
    catalogue.stop();
    levelCatalogue.stop();
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 10;
    const int copies = copiesInLibrary();
    for (Engine e : {Engine::Sqlite, Engine::Server}) {
        if (e == Engine::Server && !bench_server::haveServer()) continue;
        try {
            benchEngine(e, copies, seconds);
        } catch (const std::exception& ex) {
            std::printf("%s: %s\n", bench_server::nameOf(e), ex.what());
        }
    }
    return 0;
}
