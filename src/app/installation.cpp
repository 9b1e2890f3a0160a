/*
 * Builds a new installation in one directory. It resolves the directory, refuses it if any of the
 * three database files is already there, works out the passwords and creates the three databases
 * with their tables and text indexes. It then fills the workstation settings, the Admin account
 * and counters, and the reference lists read from the shipped tab-separated files. After that come
 * the working folders, placeholder pictures, templates, report pieces and help. The optional demo
 * library follows, and the file permissions are set last, so they also cover whatever the demo
 * wrote.
 */
#include "app/installation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/access.h"
#include "app/word_templates.h"
#include "circulation/receipts.h"
#include "core/bitmap.h"
#include "core/error.h"
#include "core/password.h"
#include "core/paths.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/table.h"
#include "store/text_index.h"

namespace fs = std::filesystem;

namespace app {

namespace {

// Blank or whitespace-only lines are skipped, but kept lines are not trimmed; a file that cannot
// be opened raises core::Error.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream f(path);
    if (!f) throw core::Error("Cannot read the shipped file \"" + path + "\"");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(f, line))
        if (!core::trim(line).empty()) lines.push_back(line);
    return lines;
}

void createDatabase(const std::string& path, store::DatabaseFile file) {
    // The empty file is made first; the tables are then created in one transaction.
    store::Connection::createFile(path);
    store::Connection c("setup");
    c.setFileName(path);
    c.open();
    c.begin();
    for (const auto& table : store::tablesOf(file)) c.createTable(table);
    // The text indexes start empty and keep up with the rows as they arrive.
    for (const auto& index : store::textIndexes())
        if (c.tableLayout(index.table)) c.createTextIndex(index);
    c.commit();
}

// Fields are set as text in the order given, then the row is posted.
void insertRow(store::Table& t, const std::vector<std::pair<const char*, std::string>>& values) {
    t.insert();
    for (const auto& [field, value] : values) t.setString(field, value);
    t.post();
}

// A grey head-and-shoulders placeholder, 120 x 150 pixels.
bool writePlaceholderPhoto(const std::string& path) {
    core::Raster r(120, 150, 0xE6E6E6);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 120; ++x) {
            int dx = x - 60, dy = y - 55;
            // Head: a circle of radius 26 around (60, 55). Shoulders: an ellipse centred on the
            // bottom edge, drawn below row 95.
            bool head = dx * dx + dy * dy <= 26 * 26;
            int sy = y - 150, sx = x - 60;
            bool shoulders = y > 95 && sx * sx * 100 / (55 * 55) + sy * sy * 100 / (60 * 60) <= 100;
            if (head || shoulders) r.set(x, y, 0xA0A0A0);
        }
    return core::writeBitmap(path, r);
}

// A plain white strip with a thin frame, printed when a member has no barcode.
bool writeNoBarcode(const std::string& path) {
    core::Raster r(200, 60, 0xFFFFFF);
    // One-pixel grey frame: top and bottom rows here, left and right columns below.
    for (int x = 0; x < 200; ++x) {
        r.set(x, 0, 0x808080);
        r.set(x, 59, 0x808080);
    }
    for (int y = 0; y < 60; ++y) {
        r.set(0, y, 0x808080);
        r.set(199, y, 0x808080);
    }
    return core::writeBitmap(path, r);
}

void copyFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // An existing target is overwritten; any failure becomes a core::Error naming both paths.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) throw core::Error("Cannot copy \"" + from.string() + "\" to \"" + to.string() + "\": " + ec.message());
}

void makeDirectory(const fs::path& dir) {
    std::error_code ec;
    // An existing folder is not an error; parent folders are made as needed.
    fs::create_directories(dir, ec);
    if (ec) throw core::Error("Cannot create the folder \"" + dir.string() + "\": " + ec.message());
}

// A library shares a group, not the world: the database files are readable
// and writable by owner and group only.
void restrictToGroup(const std::string& dirText) {
    for (auto file : {store::DatabaseFile::Workstation, store::DatabaseFile::Users,
                      store::DatabaseFile::Library}) {
        const std::string p = dirText + "/" + store::fileNameOf(file);
        // The mode given to open only applies when the file is created and is reduced by the
        // umask, so fchmod sets 0660 on existing files too.
        int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
        if (fd < 0 || ::fchmod(fd, 0660) != 0) {
            // The descriptor is closed before throwing when fchmod fails.
            if (fd >= 0) ::close(fd);
            throw core::Error("Cannot set the permissions of \"" + p + "\"");
        }
        ::close(fd);
    }
}

}  // namespace

InstallationPasswords createInstallation(const std::string& directory,
                                         const InstallationOptions& options) {
    // Made absolute and normalised, and a trailing slash is dropped from the text form, so
    // "/srv/lib/" becomes "/srv/lib" before file names are appended.
    fs::path dir = fs::absolute(directory).lexically_normal();
    std::string dirText = dir.string();
    if (!dirText.empty() && dirText.back() == '/') dirText.pop_back();
    makeDirectory(dir);
    // All three files are checked before anything is written, so a refused directory is left
    // untouched.
    for (auto file : {store::DatabaseFile::Workstation, store::DatabaseFile::Users, store::DatabaseFile::Library})
        if (fs::exists(dir / store::fileNameOf(file)))
            throw core::Error("\"" + dirText + "\" already holds an installation (" +
                              store::fileNameOf(file) + ")");
    fs::path data = options.dataDirectory.empty() ? fs::path(TOVIRAK_DATA_DIR) : fs::path(options.dataDirectory);

    const std::string libraryPath = dirText + "/" + store::fileNameOf(store::DatabaseFile::Library);
    InstallationPasswords passwords;
    // The login trims what is typed, so a given password is kept trimmed.
    const std::string givenAdmin = core::trim(options.adminPassword);
    const std::string givenMaintenance = core::trim(options.maintenancePassword);
    // Admin: the given password, else the demo password for a demo, else a random one.
    // Maintenance: the given password, else a random one.
    passwords.admin = !givenAdmin.empty() ? givenAdmin
                      : options.demo      ? std::string(kDemoAdminPassword)
                                          : core::randomPassword();
    passwords.maintenance = !givenMaintenance.empty() ? givenMaintenance : core::randomPassword(20);
    createDatabase(dirText + "/SETCLT.ABS", store::DatabaseFile::Workstation);
    createDatabase(dirText + "/SETSRV.ABS", store::DatabaseFile::Users);
    createDatabase(libraryPath, store::DatabaseFile::Library);

    {
        store::Connection c("dbSETCLT");
        c.setFileName(dirText + "/SETCLT.ABS");
        c.open();
        store::Table sistem(c, "SISTEM");
        sistem.open();
        // readWorkstationSettings in startup reads SYSDBF, SYSDIR, LANG and VB back into the
        // environment.
        insertRow(sistem, {{"VAR", "SYSDBF"}, {"ISI", libraryPath}});
        insertRow(sistem, {{"VAR", "SYSDIR"}, {"ISI", dirText}});
        insertRow(sistem, {{"VAR", "LANG"}, {"ISI", "INA"}});
        insertRow(sistem, {{"VAR", "VB"}, {"ISI", ""}});
        insertRow(sistem, {{"VAR", "CBBOOK"}, {"ISI", ""}});
        for (const auto& [name, value] : circulation::slipSettingRows())
            insertRow(sistem, {{"VAR", name.c_str()}, {"ISI", value}});
        // The maintenance password is stored only as its hash.
        insertRow(sistem, {{"VAR", kMaintenanceVariable},
                           {"ISI", core::hashPassword(passwords.maintenance, options.hashCost)}});
    }
    {
        store::Connection c("dbSETSRV");
        c.setFileName(dirText + "/SETSRV.ABS");
        c.open();
        store::Table user(c, "USER");
        user.open();
        // The delivered Admin account is level 1.
        insertRow(user, {{"USERNAME", kDeliveredAdminName},
                         {"USERPSWD", core::hashPassword(passwords.admin, options.hashCost)},
                         {"USERLEVEL", "1"},
                         {"USERID", "ADMIN-01"}});
        store::Table umum(c, "umum");
        umum.open();
        // Starting counter values; the demo later replaces LastRec with its last copy's code.
        insertRow(umum, {{"KASUS", "LastRec"}, {"KATA", "1201205140001"}});
        insertRow(umum, {{"KASUS", "LastRecDig"}, {"KATA", "2201205140001"}});
    }
    {
        store::Connection c("dbTOVIRAK");
        c.setFileName(libraryPath);
        c.open();
        // All three reference lists are loaded in one transaction.
        c.begin();
        store::Table udc(c, "tUDC");
        udc.open();
        for (const auto& line : readLines((data / "udc.txt").string())) {
            auto parts = core::split(line, '\t');
            // Each line needs a tab: parts.at throws std::out_of_range on a line without one.
            insertRow(udc, {{"UDC", parts.at(0)}, {"Keterangan", parts.at(1)}});
        }
        store::Table ddc(c, "tDDC");
        ddc.open();
        for (const auto& line : readLines((data / "ddc.txt").string())) {
            auto parts = core::split(line, '\t');
            insertRow(ddc, {{"DDC", parts.at(0)}, {"Keterangan", parts.at(1)}});
        }
        store::Table bahasa(c, "tBAHASA");
        bahasa.open();
        for (const auto& line : readLines((data / "languages.txt").string()))
            insertRow(bahasa, {{"BAHASA", core::trim(line)}});
        c.commit();
    }

    // Pictures, folders, help and templates.
    for (const char* folder : {"imgbook", "imgmember", "imgbcbook", "imgbcmember", "digital", "dot", "doc", "laporan/htm"})
        makeDirectory(dir / folder);
    // Each placeholder is written twice: once at the top and once in the folder named for it.
    if (!writePlaceholderPhoto((dir / "NoPhoto.bmp").string()) ||
        !writePlaceholderPhoto((dir / "imgmember" / "NoPhoto.bmp").string()) ||
        !writeNoBarcode((dir / "NoBarcode.bmp").string()) ||
        !writeNoBarcode((dir / "imgbcmember" / "NoBarcode.bmp").string()))
        throw core::Error("Cannot write the placeholder pictures in \"" + dirText + "\"");
    writeStartingTemplates((dir / "dot").string());
    for (const char* name : {"header.txt", "isi.txt", "footer.txt"})
        copyFile(data / "laporan" / "htm" / name, dir / "laporan" / "htm" / name);
    const fs::path help = options.helpDirectory.empty() ? data / "help" : fs::path(options.helpDirectory);
    for (const char* name : {"HELP_EN.DOC", "HELP_ID.DOC", "HELPTOV_EN.HLP", "HELPTOV_ID.HLP"})
        copyFile(help / name, dir / name);
    // The English help is also copied as the unsuffixed default files.
    copyFile(help / "HELP_EN.DOC", dir / "HELP.DOC");
    copyFile(help / "HELPTOV_EN.HLP", dir / "HELPTOV.HLP");
    // The pictures the topic pages show, beside the topic files.
    if (std::error_code ec; fs::is_directory(help / "helppic", ec)) {
        makeDirectory(dir / "helppic");
        for (const auto& entry : fs::directory_iterator(help / "helppic"))
            if (entry.is_regular_file()) copyFile(entry.path(), dir / "helppic" / entry.path().filename());
    }

    // The demo runs after the tables, lists and folders it needs exist.
    if (options.demo) addDemoData(dirText, options.hashCost);
    restrictToGroup(dirText);
    return passwords;
}

}  // namespace app
