// tovirak-setup on an installation that already exists, run as the real
// binary: the maintenance password is set (printed once, stored as a hash)
// and nothing else changes; other creation options are refused there.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "core/password.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "support/fixture.h"

namespace {

struct SetupRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Runs the real setup binary through the shell with stderr merged into stdout and reads all output
// in 4096-byte chunks until fread returns 0. Because the shell parses the arguments, quoting
// inside them, such as ' Spaced-Key-9 ', is removed before the binary sees it. exitCode stays -1
// if popen fails.
SetupRun setup(const std::string& arguments) {
    SetupRun run;
    const std::string command = std::string(TOVIRAK_SETUP_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // WEXITSTATUS means something only for a normal exit, so a run ended by a signal is also
    // reported as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The password printed after "TovirakMaintainer / ", up to the line's end.
std::string printedMaintenancePassword(const std::string& output) {
    const std::string mark = "TovirakMaintainer / ";
    const auto at = output.find(mark);
    if (at == std::string::npos) return {};
    const auto start = at + mark.size();
    // If no newline follows, find returns npos and the length npos - start is larger than what is
    // left, so substr takes everything to the end. For example, "TovirakMaintainer / abc" gives
    // "abc".
    return output.substr(start, output.find('\n', start) - start);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The next search starts one character after the last match, so overlapping matches are
    // counted: "aa" occurs twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stored values of the maintenance row(s), and how many settings rows there are.
struct Settings {
    std::vector<std::string> maintenance;
    std::int64_t rows = 0;
};

// Opens a new connection on each call, so every check reads what the last run of the binary
// stored. ISI is read as text and count(*) as a 64-bit integer.
Settings settingsOf(const std::string& workstation) {
    store::Connection c("check");
    c.setFileName(workstation);
    c.open();
    Settings s;
    for (const auto& row : store::select(c, "SELECT ISI FROM SISTEM WHERE VAR = 'MAINTPSWD'"))
        s.maintenance.push_back(std::get<std::string>(row[0]));
    s.rows = std::get<std::int64_t>(store::select(c, "SELECT count(*) FROM SISTEM")[0][0]);
    return s;
}

TEST(SetupExistingInstallation, MaintenancePasswordSetPrintedOnceAndStoredHashed) {
    testing_support::TempDir parent;
    const std::string dir = parent.path("library");
    ASSERT_EQ(setup(dir).exitCode, 0);
    const std::string workstation = dir + "/SETCLT.ABS";
    // As an installation made before hashed passwords: no maintenance row.
    {
        store::Connection c("old");
        c.setFileName(workstation);
        c.open();
        // Deleting the row mimics an older installation, so the first case below adds the row
        // instead of replacing it.
        store::execute(c, "DELETE FROM SISTEM WHERE VAR = 'MAINTPSWD'");
    }
    const Settings before = settingsOf(workstation);
    ASSERT_TRUE(before.maintenance.empty());
    // These bytes are compared after all cases to show that the library file was never written.
    const std::string library = fileBytes(dir + "/TOVIRAK.ABS");

    struct Case {
        const char* name;
        std::string option;
        std::string expected;  // empty: made at random
        const char* verb;
    };
    // The cases depend on each other and must stay in this order. The first adds the row and the
    // others replace it, and previous carries the last password so each replacement must no longer
    // match it. Each option ends in a space so that dir, appended next, stays a separate argument.
    // An empty value after = asks for a random password.
    const Case cases[] = {
        {"added where none was", "--maintenance-password=Fresh-Key-7 ", "Fresh-Key-7", "was set"},
        {"replaced, made at random", "--maintenance-password= ", "", "was replaced"},
        {"replaced, given after a space", "--maintenance-password ' Spaced-Key-9 ' ",
         "Spaced-Key-9", "was replaced"},
    };
    std::string previous;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SetupRun run = setup(c.option + dir);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.verb), std::string::npos) << run.output;
        const std::string password = printedMaintenancePassword(run.output);
        if (!c.expected.empty())
            EXPECT_EQ(password, c.expected);
        else
            EXPECT_GE(password.size(), 12u) << run.output;
        // The new password must appear in the output exactly once.
        EXPECT_EQ(occurrences(run.output, password), 1u) << run.output;

        const Settings after = settingsOf(workstation);
        ASSERT_EQ(after.maintenance.size(), 1u);
        // The count is one above before because the first case restored the deleted row. Later
        // replacements must not add more rows.
        EXPECT_EQ(after.rows, before.rows + 1);
        EXPECT_TRUE(core::isPasswordHash(after.maintenance[0])) << after.maintenance[0];
        EXPECT_TRUE(core::passwordMatches(after.maintenance[0], password));
        if (!previous.empty()) EXPECT_FALSE(core::passwordMatches(after.maintenance[0], previous));
        // Searches the raw file for the plain password, so it fails if the value is stored
        // readable instead of only as its hash.
        EXPECT_EQ(fileBytes(workstation).find(password), std::string::npos) << "stored readable";
        previous = password;
    }
    // Nothing but the workstation setting was touched.
    EXPECT_EQ(fileBytes(dir + "/TOVIRAK.ABS"), library);
}

TEST(SetupExistingInstallation, CreationOptionsOnAnExistingInstallationChangeNothing) {
    testing_support::TempDir parent;
    const std::string dir = parent.path("library");
    ASSERT_EQ(setup(dir + " --maintenance-password=First-Key-1").exitCode, 0);
    const std::string workstation = dir + "/SETCLT.ABS";
    const Settings before = settingsOf(workstation);
    ASSERT_EQ(before.maintenance.size(), 1u);
    ASSERT_TRUE(core::passwordMatches(before.maintenance[0], "First-Key-1"));
    // Each argument list, including the bare folder, must be refused with exit code 1 and leave
    // the stored hash and row count as they were.
    for (const std::string& arguments :
         {dir + " --demo --maintenance-password=Other-Key-2",
          dir + " --admin-password=Admin-Key-3 --maintenance-password=Other-Key-2", dir}) {
        SCOPED_TRACE(arguments);
        const SetupRun run = setup(arguments);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("already holds an installation"), std::string::npos) << run.output;
        const Settings after = settingsOf(workstation);
        EXPECT_EQ(after.maintenance, before.maintenance);
        EXPECT_EQ(after.rows, before.rows);
    }
    // A folder with no installation gets a new one, as before.
    const SetupRun fresh = setup(parent.path("second") + " --maintenance-password=New-Key-4");
    ASSERT_EQ(fresh.exitCode, 0) << fresh.output;
    EXPECT_NE(fresh.output.find("Installation created"), std::string::npos);
    // at(0) throws when no maintenance row was stored, so the test fails instead of reading past
    // an empty vector.
    EXPECT_TRUE(core::passwordMatches(settingsOf(parent.path("second") + "/SETCLT.ABS").maintenance.at(0),
                                      "New-Key-4"));
}

}  // namespace
