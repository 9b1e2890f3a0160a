// tovirak-setup DIR [--demo] [--admin-password=P] [--maintenance-password=P]:
// creates a new installation in DIR (the system directory and the database
// directory at once). Passwords not given are made at random; both are
// printed once here, and only their hashes are stored.

#include <cstdio>
#include <cstring>
#include <string>

#include "app/access.h"
#include "app/installation.h"
#include "core/error.h"

namespace {

// "--name=value" or "--name value"; true when argv[i] is the option.
bool optionValue(int argc, char** argv, int& i, const char* name, std::string& value) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(argv[i], name, n) != 0) return false;
    if (argv[i][n] == '=') {
        value = argv[i] + n + 1;
        return true;
    }
    if (argv[i][n] == '\0' && i + 1 < argc) {
        value = argv[++i];
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    app::InstallationOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--demo") == 0)
            options.demo = true;
        else if (std::strncmp(argv[i], "--data=", 7) == 0)
            options.dataDirectory = argv[i] + 7;
        else if (optionValue(argc, argv, i, "--admin-password", options.adminPassword) ||
                 optionValue(argc, argv, i, "--maintenance-password", options.maintenancePassword))
            continue;
        else if (dir.empty() && argv[i][0] != '-')
            dir = argv[i];
        else {
            std::fprintf(stderr, "tovirak-setup: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (dir.empty()) {
        std::fprintf(
            stderr,
            "usage: tovirak-setup DIR [--demo] [--admin-password=P] [--maintenance-password=P]\n");
        return 2;
    }
    app::InstallationPasswords passwords;
    try {
        passwords = app::createInstallation(dir, options);
    } catch (const core::Error& e) {
        std::fprintf(stderr, "tovirak-setup: %s\n", e.what());
        return 1;
    }
    std::printf("Installation created in %s%s\n", dir.c_str(), options.demo ? " with demo data" : "");
    std::printf("First login: %s / %s (change the password in FILE, Set)\n",
                app::kDeliveredAdminName, passwords.admin.c_str());
    std::printf("Maintenance account: %s / %s\n", app::kMaintenanceName,
                passwords.maintenance.c_str());
    std::printf("Write these down now: they are not stored readable and are not shown again.\n");
    if (options.demo)
        std::printf(
            "Demo accounts: Librarian / librarian (level 2), Assistant / assistant (level 3)\n");
    return 0;
}
