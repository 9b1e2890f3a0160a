#pragma once
// The same benchmark on both engines in one run: the embedded file and a
// PostgreSQL server. The server is named by the environment variable
// TOVIRAK_BENCH_SERVER (a libpq connection string, e.g. "host=/run/pg
// user=postgres dbname=postgres"); the run creates a database of its own on
// it for every installation it copies there and drops it at the end. Without
// the variable only the embedded half runs, and the run says so. With
// TOVIRAK_BENCH_SERVER_KEEP set the databases stay, to look into afterwards.
//
// An installation goes to the server as a library would move there: its
// files are copied to a second folder and that folder's shared databases are
// moved to the server by the program's own copy, which leaves link files in
// their place. Every connection opened on that folder talks to the server.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "store/pq_library.h"
#include "store/server_copy.h"
#include "support/fixture.h"

namespace bench_server {

enum class Engine { Sqlite, Server };

inline const char* nameOf(Engine e) { return e == Engine::Sqlite ? "sqlite" : "server"; }

// The server's connection string; empty when none is given (said once).
inline const std::string& serverConninfo() {
    static const std::string conninfo = [] {
        const char* env = std::getenv("TOVIRAK_BENCH_SERVER");
        if (!env || !*env) {
            std::fprintf(stderr,
                         "TOVIRAK_BENCH_SERVER is not set: only the SQLite half runs. Set it to a PostgreSQL "
                         "connection string (e.g. \"host=/tmp/pg user=postgres dbname=postgres\") for the "
                         "server half.\n");
            return std::string();
        }
        return std::string(env);
    }();
    return conninfo;
}

inline bool haveServer() { return !serverConninfo().empty(); }

// One administrative statement on the server, outside any transaction.
inline void runOnServer(const std::string& conninfo, const std::string& sql) {
    PGconn* conn = store::pq().PQconnectdb(conninfo.c_str());
    std::string failure;
    if (store::pq().PQstatus(conn) != CONNECTION_OK) {
        failure = store::pq().PQerrorMessage(conn);
    } else {
        PGresult* r = store::pq().PQexec(conn, sql.c_str());
        if (store::pq().PQresultStatus(r) != PGRES_COMMAND_OK && store::pq().PQresultStatus(r) != PGRES_TUPLES_OK)
            failure = store::pq().PQerrorMessage(conn);
        store::pq().PQclear(r);
    }
    store::pq().PQfinish(conn);
    if (!failure.empty()) throw std::runtime_error(sql + ": " + failure);
}

// A database of the run's own on the server, dropped when this ends.
class Database {
public:
    Database() {
        static int made = 0;
        m_name = "tovirak_bench_" + std::to_string(getpid()) + "_" + std::to_string(++made);
        runOnServer(serverConninfo(), "CREATE DATABASE " + m_name);
    }
    ~Database() {
        if (const char* keep = std::getenv("TOVIRAK_BENCH_SERVER_KEEP"); keep && *keep) {
            std::fprintf(stderr, "server database %s kept\n", m_name.c_str());
            return;
        }
        try {
            runOnServer(serverConninfo(), "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A later keyword wins in a connection string.
    std::string conninfo() const { return serverConninfo() + " dbname=" + m_name; }
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

// A copy of the installation in `sourceDir` whose library and user database
// live on the server. The source must have no transaction open.
class ServerInstallation {
public:
    explicit ServerInstallation(const std::string& sourceDir) {
        const auto started = std::chrono::steady_clock::now();
        std::filesystem::copy(sourceDir, m_dir.dir(), std::filesystem::copy_options::recursive |
                                                          std::filesystem::copy_options::overwrite_existing);
        const double fileSeconds = secondsSince(started);
        const auto copying = std::chrono::steady_clock::now();
        const auto report = store::copyLibraryToServer(m_dir.dir(), m_database.conninfo());
        const double copySeconds = secondsSince(copying);
        // The server's background vacuum gathers the planner's statistics
        // and marks the copied pages settled within minutes of the copy;
        // done here at once, so that the figures are those of a library
        // working day to day and do not depend on when it wakes.
        const auto analysing = std::chrono::steady_clock::now();
        runOnServer(m_database.conninfo(), "VACUUM (ANALYZE)");
        long long rows = 0;
        for (const auto& [table, count] : report.tables) rows += count;
        std::fprintf(stderr,
                     "copied to the server database %s: %zu tables, %lld rows in %.1f s (files copied first in "
                     "%.1f s, vacuum and statistics after in %.1f s)\n",
                     m_database.name().c_str(), report.tables.size(), rows, copySeconds, fileSeconds,
                     secondsSince(analysing));
    }

    const std::string& dir() const { return m_dir.dir(); }
    std::string path(const std::string& name) const { return m_dir.path(name); }
    std::string library() const { return path("TOVIRAK.ABS"); }
    std::string users() const { return path("SETSRV.ABS"); }
    std::string workstation() const { return path("SETCLT.ABS"); }

private:
    static double secondsSince(std::chrono::steady_clock::time_point since) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }
    // Declared before the folder: the folder's files go first, then the database.
    Database m_database;
    testing_support::TempDir m_dir;
};

// Registers `run` once per engine, as NAME/sqlite and NAME/server (the
// latter only with a server), each set up by `configure`.
inline void registerOnBoth(const std::string& name, const std::function<void(benchmark::State&, Engine)>& run,
                           const std::function<void(benchmark::internal::Benchmark*)>& configure = {}) {
    for (Engine e : {Engine::Sqlite, Engine::Server}) {
        if (e == Engine::Server && !haveServer()) continue;
        auto* b = benchmark::RegisterBenchmark((name + "/" + nameOf(e)).c_str(),
                                               [run, e](benchmark::State& state) { run(state, e); });
        // Wall time decides the number of runs: the server's work is not in
        // this process's CPU time.
        b->UseRealTime();
        if (configure) configure(b);
    }
}

// The program's main: the benchmarks are registered by `registerAll` once
// the command line is read, then run.
inline int runAll(int argc, char** argv, const std::function<void()>& registerAll) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    haveServer();
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_server
