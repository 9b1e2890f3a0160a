// tovirak-setup DIR [--demo] [--server CONNINFO] [--admin-password=P]
//               [--maintenance-password=P]:
//   creates a new installation in DIR (the system directory and the database
//   directory at once). Passwords not given are made at random; both are
//   printed once here, and only their hashes are stored. With --server the
//   two shared databases (library and users) are then moved to that
//   PostgreSQL server, for a library with several desks.
// tovirak-setup --copy-library DIR CONNINFO:
//   moves the two shared databases of an existing installation to the server.
// tovirak-setup --maintenance-password=P DIR, DIR an existing installation:
//   sets the maintenance password of that workstation (made at random when P
//   is empty), printed once here and stored only as its hash.
// tovirak-setup --backup DIR [DEST]:
//   makes a checked backup of the installation in DIR (into DEST, or the
//   destination of its backup settings), for a scheduled job.
// tovirak-setup --restore BACKUP DIR:
//   puts a backup back into the installation in DIR.
// tovirak-setup --import copies|members DIR FILE [--mapping NAME] [--dry-run]:
//   imports copies, or families and members, from a CSV or .xlsx file into
//   the library of the installation in DIR, with the same checks as the
//   Tools window; prints the counts and writes the refused rows beside FILE.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/access.h"
#include "app/installation.h"
#include "backup/backup.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/password.h"
#include "core/text.h"
#include "moving/import.h"
#include "moving/sheet_reader.h"
#include "store/connection.h"
#include "store/key_values.h"
#include "store/pq_library.h"
#include "store/schema.h"
#include "store/server_copy.h"
#include "store/table.h"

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

constexpr const char* kUsage =
    "usage: tovirak-setup DIR [--demo] [--server CONNINFO] [--admin-password=P] "
    "[--maintenance-password=P]\n"
    "       tovirak-setup --copy-library DIR CONNINFO\n"
    "       tovirak-setup --maintenance-password=P DIR   (DIR an existing installation)\n"
    "       tovirak-setup --backup DIR [DEST]\n"
    "       tovirak-setup --restore BACKUP DIR\n"
    "       tovirak-setup --import copies|members DIR FILE [--mapping NAME] [--dry-run]\n"
    "CONNINFO names the PostgreSQL server and database, e.g. \"host=db.school.lan "
    "dbname=library user=desk\";\n"
    "the password belongs in ~/.pgpass (or use peer or certificate authentication).\n";

// Whether a connection keyword carries a secret: the password, the client
// key's passphrase, and any later keyword named for a password or a secret.
bool secretKeyword(const std::string& keyword) {
    return keyword.find("password") != std::string::npos || keyword.find("secret") != std::string::npos;
}

// A database name that is itself a connection string (key=value or URI), as
// a connection may expand it.
bool looksLikeConnectionString(const std::string& text) {
    return text.find('=') != std::string::npos || text.rfind("postgresql://", 0) == 0 ||
           text.rfind("postgres://", 0) == 0;
}

// Why the connection string cannot be used, or empty. It is written into the
// link files every desk reads, so it must carry no secret, in either form
// (key=value or URI, where a password may stand after the user name and any
// key may stand in the query part).
std::string connectionStringProblem(const std::string& conninfo, int depth = 0) {
    char* error = nullptr;
    PQconninfoOption* options = store::pq().PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        // A database name that only looks like a connection string is a name.
        if (depth > 0) {
            store::pq().PQfreemem(error);
            return {};
        }
        std::string why = error ? error : "out of memory";
        store::pq().PQfreemem(error);
        while (!why.empty() && why.back() == '\n') why.pop_back();
        return "the connection string \"" + conninfo + "\" is not valid: " + why;
    }
    std::string problem;
    for (PQconninfoOption* o = options; o->keyword && problem.empty(); ++o) {
        if (!o->val || !*o->val) continue;
        const std::string keyword = o->keyword;
        if (secretKeyword(keyword))
            problem = "the connection string holds a secret (" + keyword +
                      "); it would be written into the link files every desk reads. Leave it "
                      "out here: Put it in ~/.pgpass of each desk's user for a password, use a "
                      "client key without a passphrase readable by that user only, or use peer "
                      "or certificate authentication.";
        else if (keyword == "dbname" && depth == 0 && looksLikeConnectionString(o->val))
            problem = connectionStringProblem(o->val, depth + 1);
    }
    store::pq().PQconninfoFree(options);
    return problem;
}

// Moves the two shared databases of `dir` to the server and prints what was
// copied. Returns the exit code.
int copyToServer(const std::string& dir, const std::string& conninfo, bool fresh) {
    store::ServerCopyReport report;
    try {
        report = store::copyLibraryToServer(dir, conninfo, [](const std::string& table) {
            std::printf("  copying %s\n", table.c_str());
            std::fflush(stdout);
        });
    } catch (const core::Error& e) {
        std::fprintf(stderr, "tovirak-setup: %s\n", e.what());
        if (fresh)
            std::fprintf(stderr,
                         "The installation in %s was made with its databases as files; once the "
                         "server is ready, move them with:\n  tovirak-setup --copy-library %s "
                         "\"%s\"\n",
                         dir.c_str(), dir.c_str(), conninfo.c_str());
        else
            std::fprintf(stderr, "Nothing was changed.\n");
        return 1;
    }
    long long rows = 0;
    std::printf("Rows copied to the server:\n");
    for (const auto& [table, count] : report.tables) {
        std::printf("  %-40s %lld\n", table.c_str(), count);
        rows += count;
    }
    std::printf("%zu tables, %lld rows, every count checked.\n", report.tables.size(), rows);
    if (!report.settledLater.empty())
        std::printf(
            "The server did not vacuum the copied tables now (%s); its background vacuum will, "
            "and searches may be slower until then.\n",
            report.settledLater.c_str());
    std::printf(
        "The library and the user database of %s now live on the server; SETSRV.ABS and "
        "TOVIRAK.ABS are link files to it (the files they replaced are kept beside them as "
        "SETSRV.ABS.sqlite and TOVIRAK.ABS.sqlite).\n",
        dir.c_str());
    return 0;
}

// Whether `dir` already holds an installation: its workstation database,
// where the maintenance password's hash is kept.
bool holdsInstallation(const std::string& dir) {
    std::error_code ec;
    return std::filesystem::exists(
        std::filesystem::path(dir) / store::fileNameOf(store::DatabaseFile::Workstation), ec);
}

// Sets the maintenance password of the installation in `dir`: its hash
// replaces the settings row, or becomes a new one where an installation made
// before hashed passwords has none. Returns the exit code.
int setMaintenancePassword(const std::string& dir, const std::string& given) {
    // The login trims what is typed, so the password is kept trimmed.
    const std::string password = core::trim(given).empty() ? core::randomPassword(20) : core::trim(given);
    const std::string path =
        (std::filesystem::path(dir) / store::fileNameOf(store::DatabaseFile::Workstation)).string();
    bool replaced = false;
    try {
        const std::string hash = core::hashPassword(password);
        store::Connection c("dbSETCLT");
        c.setFileName(path);
        c.open();
        store::Table sistem(c, "SISTEM");
        sistem.setIndexName("iVAR");
        sistem.open();
        store::Transaction tx(c);
        replaced = store::writeVariable(sistem, store::kSettingsLayout, app::kMaintenanceVariable, hash);
        if (!replaced) {
            sistem.insert();
            sistem.setString("VAR", app::kMaintenanceVariable);
            sistem.setString("ISI", hash);
            sistem.post();
        }
        tx.commit();
    } catch (const core::Error& e) {
        std::fprintf(stderr, "tovirak-setup: %s\nNothing was changed.\n", e.what());
        return 1;
    }
    std::printf("The maintenance password of %s was %s.\n", dir.c_str(), replaced ? "replaced" : "set");
    std::printf("Maintenance account: %s / %s\n", app::kMaintenanceName, password.c_str());
    std::printf("Write it down now: it is not stored readable and is not shown again.\n");
    return 0;
}

// --import: reads FILE, maps its columns (a named mapping, or the header row
// naming the table's fields), checks every row and, unless a dry run, writes
// the good ones. Returns the exit code: 0 when every row was imported, 1 when
// rows were refused or the import failed, 2 for a wrong command line.
int importFile(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string mappingName;
    bool dryRun = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dry-run") == 0)
            dryRun = true;
        else if (optionValue(argc, argv, i, "--mapping", mappingName))
            continue;
        else if (argv[i][0] != '-')
            positional.push_back(argv[i]);
        else {
            std::fprintf(stderr, "tovirak-setup: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    const auto kind = positional.empty() ? std::nullopt : moving::parseImportKind(positional[0]);
    if (positional.size() != 3 || !kind) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string dir = positional[1], file = positional[2];
    if (!holdsInstallation(dir)) {
        std::fprintf(stderr, "tovirak-setup: %s holds no installation.\n", dir.c_str());
        return 1;
    }
    // Read as the rows come: a large file is never held whole.
    const auto sheet = moving::SheetRows::open(file);
    if (!sheet->error().empty()) {
        std::fprintf(stderr, "tovirak-setup: %s\nNothing was imported.\n", sheet->error().c_str());
        return 1;
    }
    if (!sheet->isWorkbook())
        std::printf("%s: %s, %s-separated\n", file.c_str(), moving::encodingName(sheet->encoding()).c_str(),
                    moving::delimiterName(sheet->delimiter()).c_str());
    const auto& header = sheet->header();
    moving::Mapping mapping;
    if (!mappingName.empty()) {
        const auto named = moving::loadMapping(dir, *kind, mappingName);
        if (!named) {
            std::fprintf(stderr, "tovirak-setup: there is no %s mapping named \"%s\".\nNothing was imported.\n",
                         moving::kindName(*kind).c_str(), mappingName.c_str());
            return 1;
        }
        mapping = moving::applyMapping(*named, header);
    } else {
        mapping = moving::mappingFromHeader(*kind, header);
    }
    moving::ImportOptions options;
    options.write = !dryRun;
    options.keepResults = false;
    options.user = "IMPORT";
    options.databaseDirectory = dir;
    core::SystemClock clock;
    options.now = clock.now();
    moving::ImportReport report;
    try {
        store::Connection library("dbTOVIRAK"), users("dbSETSRV");
        for (auto [connection, file] : {std::pair{&library, store::DatabaseFile::Library},
                                        std::pair{&users, store::DatabaseFile::Users}}) {
            connection->setFileName((std::filesystem::path(dir) / store::fileNameOf(file)).string());
            connection->setMultiUser(true);
            connection->open();
        }
        report = moving::runImport({&library, &users, nullptr}, *kind, *sheet, mapping, options);
    } catch (const core::Error& e) {
        std::fprintf(stderr, "tovirak-setup: %s\nNothing was imported.\n", e.what());
        return 1;
    }
    if (report.counts.rows == 0 && !report.failure.empty()) {
        std::fprintf(stderr, "tovirak-setup: %s\nNothing was imported.\n", report.failure.c_str());
        return 1;
    }
    std::printf("%s", moving::countsText(*kind, report.counts, !dryRun).c_str());
    if (dryRun) std::printf("Dry run: nothing was written.\n");
    if (!report.failure.empty())
        std::fprintf(stderr, "tovirak-setup: %s\n", core::replaceAll(report.failure, "\r", "\n").c_str());
    for (const auto& w : report.warnings) std::fprintf(stderr, "tovirak-setup: %s\n", w.c_str());
    try {
        const std::string refused = moving::writeRefusedRows(file, header, report);
        if (!refused.empty()) std::printf("Refused rows written to %s\n", refused.c_str());
    } catch (const core::Error& e) {
        std::fprintf(stderr, "tovirak-setup: %s\n", e.what());
        return 1;
    }
    return report.failure.empty() && report.refused.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--import") == 0) return importFile(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--backup") == 0) {
        if (argc != 3 && argc != 4) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        core::SystemClock clock;
        backup::BackupOptions options;
        if (argc == 4) options.destination = argv[3];
        const auto outcome = backup::makeBackup(backup::installationAt(argv[2]), clock, options);
        if (!outcome.ok) {
            std::fprintf(stderr, "tovirak-setup: the backup failed: %s\nThe library and the earlier backups are "
                         "untouched.\n", outcome.message.c_str());
            return 1;
        }
        std::printf("%s\n", outcome.message.c_str());
        for (const auto& gone : outcome.rotatedAway) std::printf("  removed the old backup %s\n", gone.c_str());
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--restore") == 0) {
        if (argc != 4) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        core::SystemClock clock;
        backup::RestoreOptions options;
        options.progress = [](const std::string& what) {
            std::printf("  %s\n", what.c_str());
            std::fflush(stdout);
        };
        const auto outcome = backup::restoreBackup(argv[2], backup::installationAt(argv[3]), clock, options);
        if (!outcome.ok) {
            std::fprintf(stderr, "tovirak-setup: %s\n", outcome.message.c_str());
            return 1;
        }
        std::printf("%s\n", outcome.message.c_str());
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--copy-library") == 0) {
        if (argc != 4) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        const std::string dir = argv[2], conninfo = argv[3];
        if (std::string problem = connectionStringProblem(conninfo); !problem.empty()) {
            std::fprintf(stderr, "tovirak-setup: %s\n", problem.c_str());
            return 2;
        }
        std::printf("Copying the library of %s to the server\n", dir.c_str());
        return copyToServer(dir, conninfo, false);
    }

    std::string dir;
    std::string server;
    bool toServer = false;
    bool maintenanceGiven = false;
    app::InstallationOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--demo") == 0)
            options.demo = true;
        else if (std::strncmp(argv[i], "--data=", 7) == 0)
            options.dataDirectory = argv[i] + 7;
        else if (optionValue(argc, argv, i, "--admin-password", options.adminPassword))
            continue;
        else if (optionValue(argc, argv, i, "--maintenance-password", options.maintenancePassword))
            maintenanceGiven = true;
        else if (optionValue(argc, argv, i, "--server", server) ||
                 std::strcmp(argv[i], "--server") == 0)
            toServer = true;
        else if (dir.empty() && argv[i][0] != '-')
            dir = argv[i];
        else {
            std::fprintf(stderr, "tovirak-setup: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (dir.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Only the maintenance password given for an installation that exists:
    // that password is set there, nothing else is touched.
    if (maintenanceGiven && holdsInstallation(dir) && !options.demo && !toServer &&
        options.adminPassword.empty() && options.dataDirectory.empty())
        return setMaintenancePassword(dir, options.maintenancePassword);
    if (toServer) {
        // Checked before anything is made, so a refused string leaves no folder behind.
        if (std::string problem = server.empty() ? "--server needs a connection string"
                                                 : connectionStringProblem(server);
            !problem.empty()) {
            std::fprintf(stderr, "tovirak-setup: %s\n", problem.c_str());
            return 2;
        }
    }
#ifdef TOVIRAK_MANUAL_HELP_DIR
    // The manual made by this build (`make manual`) is delivered when it is
    // there; otherwise the help of the data directory.
    if (options.helpDirectory.empty() && options.dataDirectory.empty()) {
        std::error_code ec;
        const std::filesystem::path made(TOVIRAK_MANUAL_HELP_DIR);
        bool complete = true;
        for (const char* name : {"HELP_EN.DOC", "HELP_ID.DOC", "HELPTOV_EN.HLP", "HELPTOV_ID.HLP"})
            complete = complete && std::filesystem::is_regular_file(made / name, ec);
        if (complete) options.helpDirectory = made.string();
    }
#endif
    app::InstallationPasswords passwords;
    try {
        passwords = app::createInstallation(dir, options);
    } catch (const core::Error& e) {
        std::fprintf(stderr, "tovirak-setup: %s\n", e.what());
        return 1;
    }
    std::printf("Installation created in %s%s\n", dir.c_str(),
                options.demo ? " with demo data" : "");
    std::printf("First login: %s / %s (change the password in FILE, Set)\n",
                app::kDeliveredAdminName, passwords.admin.c_str());
    std::printf("Maintenance account: %s / %s\n", app::kMaintenanceName,
                passwords.maintenance.c_str());
    std::printf("Write these down now: they are not stored readable and are not shown again.\n");
    if (options.demo)
        std::printf(
            "Demo accounts: Librarian / librarian (level 2), Assistant / assistant (level 3)\n");
    // The passwords are out first: they are needed whether or not the move succeeds.
    if (toServer) return copyToServer(dir, server, true);
    return 0;
}
