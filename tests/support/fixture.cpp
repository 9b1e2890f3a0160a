/*
 * Builds the test fixtures the header declares. Temporary directories come from mkdtemp and are
 * removed with remove_all when their object ends. TempInstallation creates an installation in one
 * and, when TOVIRAK_TEST_SERVER is set, copies it into a newly created server database that
 * dropServerDatabase later drops. ReadOnlyFiles blocks writes either by switching the effective
 * user id under root or by changing file modes otherwise, and restrict and lift must alternate so
 * that rights are restored at the end.
 */
#include "support/fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/installation.h"
#include "store/pq_library.h"
#include "store/server_copy.h"

namespace testing_support {

namespace {
std::string makeTempDir() {
    // mkdtemp rewrites the trailing XXXXXX in the buffer itself, so the string must be mutable; on
    // failure an empty path is returned instead of an exception.
    std::string pattern = (std::filesystem::temp_directory_path() / "tovirak-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

// Database names unique on the server: tests run in parallel processes, and a
// process may make several installations.
std::string freshDatabaseName() {
    // Process id plus a per-process counter: process 4711 gets tovirak_test_4711_1, then
    // tovirak_test_4711_2.
    static int made = 0;
    return "tovirak_test_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
}
}  // namespace

std::string testServer() {
    const char* server = std::getenv("TOVIRAK_TEST_SERVER");
    return server ? std::string(server) : std::string();
}

void runOnServer(const std::string& conninfo, const std::string& statement) {
    PGconn* connection = store::pq().PQconnectdb(conninfo.c_str());
    std::string error;
    if (store::pq().PQstatus(connection) != CONNECTION_OK) {
        error = "cannot reach the test server (" + conninfo + "): " + store::pq().PQerrorMessage(connection);
    } else {
        PGresult* result = store::pq().PQexec(connection, statement.c_str());
        if (store::pq().PQresultStatus(result) != PGRES_COMMAND_OK)
            error = statement + ": " + store::pq().PQresultErrorMessage(result);
        store::pq().PQclear(result);
    }
    // The connection is closed on both paths before any throw, so a failed statement leaves no
    // session open.
    store::pq().PQfinish(connection);
    if (!error.empty()) throw std::runtime_error(error);
}

TempInstallation::TempInstallation(bool demo) : m_dir(makeTempDir()) {
    app::InstallationOptions options;
    options.demo = demo;
    options.adminPassword = kAdminPassword;
    options.maintenancePassword = kMaintenancePassword;
    options.hashCost = core::HashCost::Minimal;
    app::createInstallation(m_dir, options);
    const std::string server = testServer();
    if (server.empty()) return;
    const std::string name = freshDatabaseName();
    runOnServer(server, "CREATE DATABASE " + name);
    // Set only once the database exists, so the catch below drops exactly what was created.
    m_db = name;
    try {
        // A later dbname in a connection string replaces the earlier one.
        store::copyLibraryToServer(m_dir, server + " dbname=" + name);
    } catch (...) {
        dropServerDatabase();
        throw;
    }
}

TempInstallation::~TempInstallation() {
    dropServerDatabase();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

void TempInstallation::dropServerDatabase() {
    if (m_db.empty()) return;
    try {
        // FORCE: connections a test left open (or a killed desk's) go too.
        runOnServer(testServer(), "DROP DATABASE IF EXISTS " + m_db + " WITH (FORCE)");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "test database %s left on the server: %s\n", m_db.c_str(), e.what());
    }
    // Cleared even when the drop failed, so later calls do nothing.
    m_db.clear();
}

TempDir::TempDir() : m_dir(makeTempDir()) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

namespace {
constexpr uid_t kNobody = 65534;
}

ReadOnlyFiles::ReadOnlyFiles(const std::string& dir, std::vector<std::string> names)
    : m_dir(dir), m_names(std::move(names)), m_root(::geteuid() == 0) {
    if (m_root) {
        // Everything to nobody, the named files stay root's and readable.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir))
            (void)::chown(entry.path().c_str(), kNobody, kNobody);
        (void)::chown(m_dir.c_str(), kNobody, kNobody);
        for (const auto& name : m_names) {
            const std::string path = m_dir + "/" + name;
            // Append mode creates a missing file without truncating an existing one.
            std::ofstream(path, std::ios::app).close();
            (void)::chown(path.c_str(), 0, 0);
            (void)::chmod(path.c_str(), 0644);
        }
    }
    restrict();
}

ReadOnlyFiles::~ReadOnlyFiles() { lift(); }

void ReadOnlyFiles::restrict() {
    if (m_root) {
        (void)::seteuid(kNobody);
        return;
    }
    for (const auto& name : m_names) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::app).close();
        (void)::chmod(path.c_str(), 0444);
    }
}

void ReadOnlyFiles::lift() {
    if (m_root) {
        (void)::seteuid(0);
        return;
    }
    // Sets 0660 rather than whatever mode each file had before restrict.
    for (const auto& name : m_names) (void)::chmod((m_dir + "/" + name).c_str(), 0660);
}

}  // namespace testing_support
