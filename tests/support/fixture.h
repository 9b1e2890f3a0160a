#pragma once
// A fresh installation in a temporary directory, made by the installation
// creator, removed when the fixture ends.
//
// With TOVIRAK_TEST_SERVER set to a PostgreSQL connection string (the test
// cluster), the installation's two shared databases are moved to a database
// of their own on that server, made for this fixture and dropped with it; the
// folder then holds link files where the SQLite files were, as a library set
// up for several desks does.

#include <string>
#include <vector>

namespace testing_support {

// The passwords every test installation is made with (stored as hashes).
inline constexpr const char* kAdminPassword = "admin";
inline constexpr const char* kMaintenancePassword = "Test-Maintenance-Key";

class TempInstallation {
public:
    explicit TempInstallation(bool demo = false);
    ~TempInstallation();
    TempInstallation(const TempInstallation&) = delete;
    TempInstallation& operator=(const TempInstallation&) = delete;

    const std::string& dir() const { return m_dir; }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    std::string library() const { return path("TOVIRAK.ABS"); }
    std::string users() const { return path("SETSRV.ABS"); }
    std::string workstation() const { return path("SETCLT.ABS"); }
    // The database on the test server; empty when the installation is all SQLite.
    const std::string& serverDatabase() const { return m_db; }

private:
    void dropServerDatabase();
    std::string m_dir;
    std::string m_db;
};

// The test server's connection string from TOVIRAK_TEST_SERVER; empty when
// the tests run on SQLite files.
std::string testServer();
// Runs one statement on the server that needs no transaction (CREATE or DROP
// DATABASE). Throws std::runtime_error with the server's message.
void runOnServer(const std::string& conninfo, const std::string& statement);

// An empty temporary directory, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& dir() const { return m_dir; }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }

private:
    std::string m_dir;
};

// While it lives, this process cannot write the named files of `dir`, as a
// workstation without write permission on them. Under root, whom file
// permissions do not stop, the folder is handed to the unprivileged user
// "nobody" except those files, and the process takes that user's identity
// (effective id only); unrestricted() runs code with full rights meanwhile,
// as another workstation that may write.
class ReadOnlyFiles {
public:
    ReadOnlyFiles(const std::string& dir, std::vector<std::string> names);
    ~ReadOnlyFiles();
    ReadOnlyFiles(const ReadOnlyFiles&) = delete;
    ReadOnlyFiles& operator=(const ReadOnlyFiles&) = delete;
    template <typename F>
    void unrestricted(F f) {
        lift();
        try {
            f();
        } catch (...) {
            restrict();
            throw;
        }
        restrict();
    }

private:
    void restrict();
    void lift();
    std::string m_dir;
    std::vector<std::string> m_names;
    bool m_root;
};

}  // namespace testing_support
