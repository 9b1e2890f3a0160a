// tovirak-setup against the PostgreSQL test server (TOVIRAK_TEST_SERVER): the
// real binary makes an installation on the server, or moves an existing one
// there, and a desk then opens what it made. Refusals change nothing.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "store/connection.h"
#include "store/engine_access.h"
#include "store/schema.h"
#include "store/server_link.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

struct SetupRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

SetupRun setup(const std::string& arguments) {
    SetupRun run;
    const std::string command = std::string(TOVIRAK_SETUP_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string quotedArg(const std::string& text) { return "'" + text + "'"; }

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::int64_t rowsOf(const std::string& databasePath, const std::string& table) {
    store::Connection c("count");
    c.setFileName(databasePath);
    c.open();
    store::Table t(c, table);
    t.open();
    return t.recordCount();
}

// A database of its own on the test server for each test, dropped after it.
class SetupServerTest : public ::testing::Test {
protected:
    SetupServerTest() {
        server = testing_support::testServer();
        if (server.empty()) {
            ADD_FAILURE() << "TOVIRAK_TEST_SERVER is not set: this test needs the test server";
            return;
        }
        database =
            "tovirak_setup_" + std::to_string(::getpid()) + "_" + std::to_string(++databasesMade);
        testing_support::runOnServer(server, "CREATE DATABASE " + database);
        conninfo = server + " dbname=" + database;
    }
    ~SetupServerTest() override {
        if (!database.empty())
            testing_support::runOnServer(server,
                                         "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    }

    // Every table the tool reported has as many rows on the server (read
    // through the link file, as a desk reads it) as in the file it replaced,
    // and the report names every table of both files.
    void expectSameRowsAsTheFiles(const std::string& dir, const std::string& output) {
        int tables = 0;
        for (auto file : {store::DatabaseFile::Users, store::DatabaseFile::Library}) {
            const std::string name = store::fileNameOf(file);
            const std::string link = dir + "/" + name;
            const std::string original = link + ".sqlite";
            EXPECT_EQ(firstLine(link), store::kServerLinkMagic) << name;
            EXPECT_EQ(firstLine(original).rfind("SQLite format 3", 0), 0u) << original;
            auto target = store::readServerLink(link);
            ASSERT_TRUE(target) << name;
            EXPECT_EQ(target->schema, store::serverSchemaOf(file));
            EXPECT_EQ(target->conninfo.find("password"), std::string::npos);
            store::Connection desk("desk");
            desk.setFileName(link);
            desk.open();
            EXPECT_EQ(store::backendOf(desk), store::Connection::Backend::PostgreSQL) << name;
            for (const auto& def : store::tablesOf(file)) {
                const std::string qualified = store::serverSchemaOf(file) + "." + def.name;
                EXPECT_NE(output.find(qualified), std::string::npos)
                    << qualified << " not reported";
                store::Table t(desk, def.name);
                t.open();
                EXPECT_EQ(t.recordCount(), rowsOf(original, def.name)) << qualified;
                ++tables;
            }
        }
        EXPECT_GT(tables, 10);
        EXPECT_NE(output.find("every count checked"), std::string::npos) << output;
    }

    static inline int databasesMade = 0;
    std::string server;
    std::string database;
    std::string conninfo;
    testing_support::TempDir parent;
};

TEST_F(SetupServerTest, NewInstallationOnTheServer) {
    const std::string dir = parent.path("library");
    SetupRun run = setup(dir + " --demo --server " + quotedArg(conninfo));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("First login: Admin / "), std::string::npos) << run.output;
    expectSameRowsAsTheFiles(dir, run.output);
    // The demo's copies are there, read through the link file.
    EXPECT_GT(rowsOf(dir + "/TOVIRAK.ABS", "tBUKU"), 10);
    // The workstation database stays a file on the desk.
    EXPECT_EQ(firstLine(dir + "/SETCLT.ABS").rfind("SQLite format 3", 0), 0u);
}

TEST_F(SetupServerTest, ExistingInstallationCopiedAndACopyOntoItRefused) {
    const std::string dir = parent.path("library");
    SetupRun made = setup(dir + " --demo");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const auto copies = rowsOf(dir + "/TOVIRAK.ABS", "tBUKU");

    SetupRun run = setup("--copy-library " + dir + " " + quotedArg(conninfo));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    expectSameRowsAsTheFiles(dir, run.output);
    EXPECT_EQ(rowsOf(dir + "/TOVIRAK.ABS", "tBUKU"), copies);

    // A second installation onto the same server library: refused, its files kept.
    const std::string second = parent.path("second");
    ASSERT_EQ(setup(second).exitCode, 0);
    SetupRun again = setup("--copy-library " + second + " " + quotedArg(conninfo));
    EXPECT_NE(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("Nothing was changed."), std::string::npos) << again.output;
    EXPECT_EQ(firstLine(second + "/TOVIRAK.ABS").rfind("SQLite format 3", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(second + "/TOVIRAK.ABS.sqlite"));
    // The first library is untouched by the refusal.
    EXPECT_EQ(rowsOf(dir + "/TOVIRAK.ABS", "tBUKU"), copies);
}

// The copied tables are vacuumed and their statistics gathered by the copy
// itself, before any desk searches them, without waiting for the server's
// background vacuum.
TEST_F(SetupServerTest, CopiedTablesAreSettledAtOnce) {
    const std::string dir = parent.path("library");
    ASSERT_EQ(setup(dir + " --demo").exitCode, 0);
    SetupRun run = setup("--copy-library " + dir + " " + quotedArg(conninfo));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("did not vacuum"), std::string::npos) << run.output;

    store::Connection desk("desk");
    desk.setFileName(dir + "/TOVIRAK.ABS");
    desk.open();
    for (auto file : {store::DatabaseFile::Users, store::DatabaseFile::Library}) {
        for (const auto& def : store::tablesOf(file)) {
            SCOPED_TRACE(def.name);
            auto rows = store::select(desk,
                "SELECT CASE WHEN last_vacuum IS NULL THEN 0 ELSE 1 END, "
                "CASE WHEN last_analyze IS NULL THEN 0 ELSE 1 END "
                "FROM pg_stat_user_tables WHERE schemaname = ? AND relname = ?",
                {store::serverSchemaOf(file), def.name});
            ASSERT_EQ(rows.size(), 1u);
            for (int column = 0; column < 2; ++column)
                EXPECT_EQ(rows[0][column], store::Value(std::int64_t{1})) << "column " << column;
        }
    }
}

TEST_F(SetupServerTest, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        const char* message;
        bool folderMade;  // the installation is made before the server is tried
    };
    const std::string dir = parent.path("library");
    const Case cases[] = {
        {"password in the connection string",
         dir + " --server " + quotedArg(conninfo + " password=secret"), 2, "Put it in ~/.pgpass",
         false},
        {"client key passphrase", dir + " --server " + quotedArg(conninfo + " sslpassword=secret"),
         2, "(sslpassword)", false},
        {"password in a URI", dir + " --server " + quotedArg("postgresql://desk:secret@db/library"),
         2, "(password)", false},
        {"passphrase in a URI's query", dir + " --server " +
             quotedArg("postgresql://desk@db/library?sslpassword=secret"), 2, "(sslpassword)", false},
        {"password in a connection string given as the database name",
         dir + " --server \"dbname='host=db password=secret'\"", 2, "(password)", false},
        {"copy: passphrase", "--copy-library " + dir + " " + quotedArg(conninfo + " sslpassword=x"),
         2, "(sslpassword)", false},
        {"not a connection string", dir + " --server " + quotedArg("host=/x dbname"), 2,
         "is not valid", false},
        {"no connection string", dir + " --server", 2, "needs a connection string", false},
        {"copy: too few arguments", "--copy-library " + dir, 2, "usage:", false},
        {"server not reachable", dir + " --server " + quotedArg("host=/nonexistent dbname=x"), 1,
         "--copy-library", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        SetupRun run = setup(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(std::filesystem::exists(dir), c.folderMade);
        if (c.folderMade) {
            // Made as files, ready to be moved once the server is there.
            EXPECT_EQ(firstLine(dir + "/TOVIRAK.ABS").rfind("SQLite format 3", 0), 0u);
            EXPECT_EQ(firstLine(dir + "/SETSRV.ABS").rfind("SQLite format 3", 0), 0u);
        }
    }
    // Moving an installation that is not there.
    SetupRun missing = setup("--copy-library " + parent.path("none") + " " + quotedArg(conninfo));
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
}

}  // namespace
