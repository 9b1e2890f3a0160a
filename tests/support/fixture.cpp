#include "support/fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/installation.h"

namespace testing_support {

namespace {
std::string makeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovirak-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}
}  // namespace

TempInstallation::TempInstallation(bool demo) : m_dir(makeTempDir()) {
    app::InstallationOptions options;
    options.demo = demo;
    options.adminPassword = kAdminPassword;
    options.maintenancePassword = kMaintenancePassword;
    options.hashCost = core::HashCost::Minimal;
    app::createInstallation(m_dir, options);
}

TempInstallation::~TempInstallation() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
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
    for (const auto& name : m_names) (void)::chmod((m_dir + "/" + name).c_str(), 0660);
}

}  // namespace testing_support
