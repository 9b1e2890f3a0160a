#pragma once
// The installation creator: what a new installation ships. It makes the
// workstation, user and library database files with every table and index,
// the settings rows and counters the program updates but never inserts, the
// delivered accounts and lists, the placeholder pictures, help files and the
// template folders. With the demo option it adds a small library to try the
// program with.

#include <string>

#include "core/password.h"

namespace app {

struct InstallationOptions {
    bool demo = false;
    // Where the shipped files (lists, help, templates) are read from.
    std::string dataDirectory;
    // Where the help documents, topic files and the topic pictures (helppic/)
    // are read from; empty: the help folder of the data directory.
    std::string helpDirectory;
    // The Admin and maintenance passwords; empty: a random one is made. The
    // demo's Admin password is the documented kDemoAdminPassword unless one
    // is given.
    std::string adminPassword;
    std::string maintenancePassword;
    // Cost of the stored hashes (Minimal only for test fixtures).
    core::HashCost hashCost = core::HashCost::Interactive;
};

// The passwords the installation was made with, to be shown once: only their
// hashes are stored.
struct InstallationPasswords {
    std::string admin;
    std::string maintenance;
};

// The delivered administrator account; the demo library's documented password.
inline constexpr const char* kDeliveredAdminName = "Admin";
inline constexpr const char* kDemoAdminPassword = "admin";

// Creates the installation in `directory` (system and database directory at
// once): the database and lock files readable and writable by owner and group
// only. Refuses (core::Error) when the directory already holds one.
InstallationPasswords createInstallation(const std::string& directory,
                                         const InstallationOptions& options);

// Adds demo families, members, copies and loans, and the demo accounts
// Librarian/librarian and Assistant/assistant, to an installation.
void addDemoData(const std::string& directory,
                 core::HashCost hashCost = core::HashCost::Interactive);

}  // namespace app
