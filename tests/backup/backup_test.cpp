// Backups: made while desks work, checked, rotated, restored; and what a
// missing, read-only or full destination, a killed backup and a damaged
// backup do.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "backup/backup.h"
#include "backup/backup_io.h"
#include "circulation/borrowing.h"
#include "circulation/desk_tables.h"
#include "circulation/returning.h"
#include "circulation/desk_workstation.h"
#include "core/clock.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/schema.h"
#include "store/table.h"
#include "support/fixture.h"

namespace fs = std::filesystem;
using core::DateTime;

namespace {

// Both installation paths point at the one temporary directory, so backups, settings and status
// all land under it; with no destination given, backups go to its `backup` folder, as the first
// making test expects.
backup::InstallationPaths pathsOf(const testing_support::TempInstallation& inst) { return {inst.dir(), inst.dir()}; }

// Parent folders are made first so a nested path such as `imgbook/x.bmp` works in a fresh
// installation; `trunc` replaces any earlier content, which is how the tests make a file change
// between backups.
void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Reads the whole file as bytes; a file that is missing or cannot be opened gives an empty string,
// not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Turns one value into text for snapshot comparison: strings are quoted so an empty string differs
// from NULL, a double gets `std::to_string`'s six decimals (1.5 gives "1.500000"), and a blob
// shows only its length, so two blobs of equal size render alike.
std::string render(const store::Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return "NULL";
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) return std::to_string(*d);
    if (auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
    return "<blob " + std::to_string(std::get<store::Blob>(v).bytes.size()) + ">";
}

// Every row of every delivered table of a database, as one text.
std::string snapshot(const std::string& file, store::DatabaseFile which) {
    // A fresh connection per call, so a snapshot never reuses the connection of the code under
    // test and always reads what is on disk.
    store::Connection c;
    c.setFileName(file);
    c.open();
    std::ostringstream out;
    for (const auto& table : store::tablesOf(which)) {
        out << "[" << table.name << "]\n";
        std::string fields;
        // Builds a quoted column list, e.g. fields A and B give `"A", "B"`, so names that need
        // quoting still select.
        for (const auto& f : table.fields) fields += (fields.empty() ? "\"" : ", \"") + f.name + "\"";
        // Ordering by rowid makes two databases with the same rows in the same rowid order give
        // the same text; the same rows under other rowids count as a difference.
        for (const auto& row : store::select(c, "SELECT " + fields + " FROM \"" + table.name + "\" ORDER BY rowid")) {
            for (const auto& v : row) out << render(v) << "|";
            out << "\n";
        }
    }
    return out.str();
}

// Joins the three databases in a fixed order into one text, so a single equality check covers
// workstation, users and library together.
std::string snapshotAll(const testing_support::TempInstallation& inst) {
    return snapshot(inst.workstation(), store::DatabaseFile::Workstation) +
           snapshot(inst.users(), store::DatabaseFile::Users) + snapshot(inst.library(), store::DatabaseFile::Library);
}

// Returns the first column of the first row; the query must yield at least one row whose first
// value is an integer, otherwise `std::get` throws.
long long count(const std::string& file, const std::string& sql) {
    store::Connection c;
    c.setFileName(file);
    c.open();
    return std::get<std::int64_t>(store::select(c, sql)[0][0]);
}

// A small tmpfs mounted for a test (we run as root), unmounted at the end.
class SmallDisk {
public:
    // The mount result is only recorded; without root it fails, `mounted()` reports false, and the
    // tests stop on that check instead of writing to a plain folder.
    SmallDisk(const std::string& dir, const std::string& options) : m_dir(dir) {
        fs::create_directories(dir);
        m_mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        // A detached unmount still succeeds when something under the folder is busy, so the
        // destructor does not leave the mount behind.
        if (m_mounted) ::umount2(m_dir.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    void remountReadOnly() {
        // Remounting replaces `m_mounted` with the outcome of this call; the 64 MB size is given
        // again alongside the read-only flag.
        m_mounted = ::mount("tmpfs", m_dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64m") == 0;
    }

private:
    std::string m_dir;
    bool m_mounted = false;
};

// The default hour of 8 matches the fixture clock, which is why backup names in these tests end in
// `080000`.
DateTime at(int year, int month, int day, int hour = 8) { return DateTime::fromParts(year, month, day, hour); }

}  // namespace

// ---- The rules, without files ---------------------------------------------------

TEST(BackupManifest, RoundTripAndEveryDamageIsSeen) {
    backup::Manifest m;
    m.created = at(2026, 3, 9, 7);
    m.programVersion = "2.02";
    m.databases.push_back({"TOVIRAK.ABS", "sqlite", "TOVIRAK.ABS", std::string(64, 'a'), 4096, "", {{"tBUKU", 12}}});
    m.folders = {"imgbook"};
    m.files.push_back({"imgbook/a picture.bmp", std::string(64, 'b'), 10, 1700000000});
    // Rendering the parsed manifest must give back the very same text, which shows rendering is
    // deterministic and parsing loses nothing, including a path with a space.
    const std::string text = backup::renderManifest(m);
    auto back = backup::parseManifest(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(backup::renderManifest(*back), text);
    EXPECT_EQ(back->files[0].path, "imgbook/a picture.bmp");

    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    std::string altered = text;
    // Swaps the 8-character table count "tBUKU 12" for "tBUKU 13"; this relies on the rendered
    // text holding that exact pair, otherwise `find` gives npos and `replace` throws.
    altered.replace(altered.find("tBUKU 12"), 8, "tBUKU 13");
    const Case cases[] = {
        {"another program's file", "hello\n", "it is not a TOVIRAK backup"},
        {"cut short", text.substr(0, text.size() / 2), "its manifest is cut short"},
        {"a count changed", altered, "its manifest does not match its checksum"},
    };
    for (const auto& c : cases) {
        std::string why;
        // Each damaged text must be refused and must fill `why` with its own reason, so the three
        // kinds of damage are told apart.
        EXPECT_FALSE(backup::parseManifest(c.text, &why)) << c.what;
        EXPECT_EQ(why, c.reason) << c.what;
    }
}

// Row counts read from a database file's pages agree with SQLite's own
// count for every kind of tree the library's files hold: small and empty
// tables, tables deep enough for inner pages, rows spilling onto overflow
// pages, tables without row ids (whose inner pages hold rows too) and the
// text index's tables; a file whose pages are damaged is refused.
TEST(BackupRowCounts, PagesCountedAsSqliteCountsThem) {
    testing_support::TempDir dir;
    const std::string path = dir.dir() + "/counted.ABS";
    {
        backup::io::SqliteFile db(path, true);
        // The page size is set before any table exists, so the file really gets 1 KB pages; small
        // pages push 20000 rows onto inner pages and make each 5000-byte blob spill onto overflow
        // pages.
        db.exec("PRAGMA page_size = 1024");
        db.exec("CREATE TABLE empty (a)");
        db.exec("CREATE TABLE one (a)");
        db.exec("INSERT INTO one VALUES ('only')");
        db.exec("CREATE TABLE deep (a, b)");
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                "INSERT INTO deep SELECT i, printf('row %06d of a table deeper than one page', i) FROM n");
        db.exec("CREATE TABLE spilling (a)");
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                "INSERT INTO spilling SELECT randomblob(5000) FROM n");
        // Without a rowid the table is stored as an index-shaped tree, whose inner pages hold rows
        // as well as the leaves do.
        db.exec("CREATE TABLE keyed (k TEXT PRIMARY KEY, v) WITHOUT ROWID");
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 15000) "
                "INSERT INTO keyed SELECT printf('key %06d with some length to it', i), i FROM n");
        // The fts5 table keeps its data in shadow tables such as `words_data` and `words_idx`,
        // which the count must find by name.
        db.exec("CREATE VIRTUAL TABLE words USING fts5(t, tokenize = 'trigram')");
        db.exec("INSERT INTO words SELECT b FROM deep");
        // Deleting every 7th row leaves 20000 - 2857 = 17143 rows with gaps in the row ids, so a
        // count read from the pages cannot be taken from the highest row id.
        db.exec("DELETE FROM deep WHERE a % 7 = 0");
    }
    std::vector<std::pair<std::string, long long>> expected;
    {
        backup::io::SqliteFile db(path, false);
        // SQLite's own per-table counts are the expectation; comparing whole vectors also requires
        // the same names in the same order.
        expected = db.tableCounts();
    }
    const auto counted = backup::io::countRowsInFile(path);
    EXPECT_EQ(counted, expected);
    std::set<std::string> names;
    for (const auto& [name, rows] : counted) names.insert(name);
    for (const char* name : {"empty", "one", "deep", "spilling", "keyed", "words_data", "words_idx"})
        EXPECT_TRUE(names.count(name)) << name;

    // The first page of the deep table made into something no tree holds.
    long long root = 0;
    {
        backup::io::SqliteFile db(path, false);
        sqlite3_stmt* st = nullptr;
        // The deep table's root page number is read from the schema so the damage below lands on a
        // page of that tree.
        sqlite3_prepare_v2(db.handle(), "SELECT rootpage FROM sqlite_master WHERE name = 'deep'", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) root = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    // Page 1 holds the 100-byte file header before its tree header, so the offset arithmetic below
    // is only right for a root above 1.
    ASSERT_GT(root, 1);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // Pages are numbered from 1, so page `root` starts at byte (root - 1) * 1024; root 3 would
        // start at byte 2048.
        f.seekp((root - 1) * 1024);
        // Overwrites the first byte of the root page, which in the SQLite format is the byte that
        // says what kind of tree page it is.
        f.put(static_cast<char>(0x42));
    }
    EXPECT_THROW(backup::io::countRowsInFile(path), backup::io::BackupFailure);
}

// A year of daily backups (some days twice, some days none): what rotation
// keeps at the end is the newest of each of the last 7 days, 4 weeks and 12
// months, and never the newest backup itself goes.
TEST(BackupRotation, AYearOfDailyBackups) {
    std::vector<backup::BackupEntry> kept;
    backup::RetentionPolicy policy;
    DateTime day = at(2025, 1, 1);
    // 400 days from 2025-01-01; every 10th day counted from i = 3 is skipped, and every 7th from i
    // = 0 gets a second backup an hour after the 08:00 one.
    for (int i = 0; i < 400; ++i, day = day.addDays(1)) {
        if (i % 10 == 3) continue;  // the library was closed
        const int runs = i % 7 == 0 ? 2 : 1;
        for (int r = 0; r < runs; ++r) {
            const DateTime t = day.addSeconds(r * 3600);
            kept.push_back({"b" + t.toDateTimeText(), "", t});
            // Rotation runs after every single addition, the same way it follows each completed
            // backup, so the kept list is the result of 400-odd successive prunings.
            auto gone = backup::backupsToDelete(kept, policy);
            // The backup just added must never be among those deleted, whatever the policy keeps.
            ASSERT_EQ(std::count(gone.begin(), gone.end(), kept.back().name), 0);
            // Only the names rotation returned are removed, so the next round starts from exactly
            // what a real destination would still hold.
            std::erase_if(kept, [&](const backup::BackupEntry& b) {
                return std::find(gone.begin(), gone.end(), b.name) != gone.end();
            });
        }
    }
    std::ostringstream shown;
    for (const auto& b : kept) shown << b.created.toDateTimeText() << "\n";
    // The last day is 2026-02-04, a Wednesday; a day with two backups keeps
    // its 09:00 one; days with i % 10 == 3 (2025-10-31, 2025-11-30,
    // 2026-01-29, ...) have none. Worked out by hand and by a second model.
    EXPECT_EQ(shown.str(),
              "2025-03-31 08:00:00\n2025-04-30 09:00:00\n2025-05-31 08:00:00\n2025-06-30 08:00:00\n"
              "2025-07-31 08:00:00\n2025-08-31 08:00:00\n2025-09-30 08:00:00\n2025-10-30 08:00:00\n"
              "2025-11-29 08:00:00\n2025-12-31 09:00:00\n2026-01-18 08:00:00\n2026-01-25 08:00:00\n"
              "2026-01-28 09:00:00\n2026-01-30 08:00:00\n2026-01-31 08:00:00\n2026-02-01 08:00:00\n"
              "2026-02-02 08:00:00\n2026-02-03 08:00:00\n2026-02-04 09:00:00\n");
}

TEST(BackupStatusLine, WarnsAfterSevenDaysAndAfterAFailure) {
    // At 10:00 on 20 May, a good backup at 11:00 on 13 May is 6 days 23 hours old and does not
    // warn, while one at 10:00 that day is exactly 7 days old and does.
    const DateTime now = at(2026, 5, 20, 10);
    struct Case {
        std::optional<DateTime> good;
        std::optional<DateTime> failed;
        const char* reason;
        const char* text;
        bool warning;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "", "No backup has been made yet.", true},
        {at(2026, 5, 20, 8), std::nullopt, "", "Last backup: 2026-05-20 08:00:00", false},
        {at(2026, 5, 13, 11), std::nullopt, "", "Last backup: 2026-05-13 11:00:00", false},
        {at(2026, 5, 13, 10), std::nullopt, "", "No backup for 7 days or more. Last backup: 2026-05-13 10:00:00", true},
        {at(2026, 5, 19), at(2026, 5, 20, 8), "The backup disk is full (writing x).",
         "The last backup failed (2026-05-20 08:00:00): The backup disk is full (writing x). Last good backup: "
         "2026-05-19 08:00:00.",
         true},
    };
    for (const auto& c : cases) {
        backup::BackupStatus s;
        s.lastGood = c.good;
        s.lastFailure = c.failed;
        s.failureReason = c.reason;
        auto line = backup::statusLine(s, now);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.warning, c.warning) << c.text;
    }
    backup::BackupStatus s;
    // With no good backup recorded, a daily backup is due.
    EXPECT_TRUE(backup::dailyBackupDue(s, now));
    // A backup at midnight of the same day counts for today, so none is due.
    s.lastGood = at(2026, 5, 20, 0);
    EXPECT_FALSE(backup::dailyBackupDue(s, now));
    // A backup at 23:00 the day before is only 11 hours old yet leaves one due: what decides is
    // the calendar day, not 24 elapsed hours.
    s.lastGood = at(2026, 5, 19, 23);
    EXPECT_TRUE(backup::dailyBackupDue(s, now));
}

TEST(BackupSettingsFile, DefaultsStoredValuesAndRefusals) {
    testing_support::TempDir dir;
    // With no settings file yet, the defaults apply: destination `backup` inside the installation
    // and retention 7 daily, 4 weekly, 12 monthly.
    auto s = backup::readSettings(dir.dir());
    EXPECT_EQ(backup::destinationOf(s, dir.dir()), dir.path("backup"));
    EXPECT_EQ(s.retention.daily, 7);
    EXPECT_EQ(s.retention.weekly, 4);
    EXPECT_EQ(s.retention.monthly, 12);
    s.destination = "/mnt/usb/library";
    // Retention is given in the order daily, weekly, monthly, as the checks after the round trip
    // show.
    s.retention = {10, 5, 24};
    backup::writeSettings(dir.dir(), s);
    auto back = backup::readSettings(dir.dir());
    EXPECT_EQ(back.destination, "/mnt/usb/library");
    EXPECT_EQ(back.retention.daily, 10);
    EXPECT_EQ(back.retention.monthly, 24);
    s.retention.weekly = 0;
    // A weekly count of 0 is refused with an error, and the settings file keeps its earlier weekly
    // value of 5.
    EXPECT_THROW(backup::writeSettings(dir.dir(), s), core::Error);
    EXPECT_EQ(backup::readSettings(dir.dir()).retention.weekly, 5);
}

// ---- Making backups ---------------------------------------------------------------

class BackupTest : public ::testing::Test {
protected:
    // Every test gets one file in each of three folders, so each backup has pictures and a digital
    // item besides the databases.
    BackupTest() : inst(true) {
        writeFile(inst.path("imgbook/1202611020001.bmp"), std::string(3000, 'x'));
        writeFile(inst.path("imgmember/ANI.RIVERSIDE.bmp"), "member photo");
        writeFile(inst.path("digital/1202611020099_notes.pdf"), "%PDF digital item");
    }
    testing_support::TempInstallation inst;
    // The fixed clock names the first backup `tovirak-20260520-080000` and is moved forward by
    // hand between backups.
    core::FixedClock clock{at(2026, 5, 20, 8)};
};

TEST_F(BackupTest, BackupIsCheckedAndUnchangedFilesAreNotCopiedAgain) {
    auto first = backup::makeBackup(pathsOf(inst), clock);
    ASSERT_TRUE(first.ok) << first.message;
    EXPECT_EQ(first.path, inst.path("backup/tovirak-20260520-080000"));
    // `verifyBackup` returns an empty string for a backup that checks out, and a reason otherwise.
    EXPECT_EQ(backup::verifyBackup(first.path), "");
    EXPECT_EQ(readFile(first.path + "/files/digital/1202611020099_notes.pdf"), "%PDF digital item");

    // Only the member photo changes before the second backup a day later; the book picture stays
    // as it was.
    writeFile(inst.path("imgmember/ANI.RIVERSIDE.bmp"), "new member photo");
    clock.advanceSeconds(24 * 3600);
    auto second = backup::makeBackup(pathsOf(inst), clock);
    ASSERT_TRUE(second.ok) << second.message;
    struct stat a{}, b{};
    ::stat((first.path + "/files/imgbook/1202611020001.bmp").c_str(), &a);
    ::stat((second.path + "/files/imgbook/1202611020001.bmp").c_str(), &b);
    // Equal inode numbers mean the second backup's picture is a hard link to the first backup's
    // file.
    EXPECT_EQ(a.st_ino, b.st_ino) << "an unchanged picture is linked, not copied";
    EXPECT_EQ(readFile(second.path + "/files/imgmember/ANI.RIVERSIDE.bmp"), "new member photo");
    EXPECT_EQ(backup::verifyBackup(second.path), "");

    auto status = backup::readStatus(inst.dir());
    // The status records the second backup's time, the clock's current value, as the last good
    // one.
    EXPECT_EQ(status.lastGood, clock.now());
    EXPECT_FALSE(status.lastFailure);
}

// A destination that is missing, read-only or too small: a clear message, the
// library untouched, the earlier backup intact and still listed, and the
// failure recorded for the status area.
TEST_F(BackupTest, BadDestinationsChangeNothing) {
    testing_support::TempDir area;
    const std::string disk = area.path("disk");
    // The first backup goes to a 64 MB tmpfs so that read-only remounting can be tested on that
    // same disk.
    SmallDisk small(disk, "size=64m");
    ASSERT_TRUE(small.mounted()) << "mounting a tmpfs needs root";
    // The third argument names the destination; the first backup there must succeed and is the one
    // every failure case below must leave intact.
    auto earlier = backup::makeBackup(pathsOf(inst), clock, {disk, {}, {}});
    ASSERT_TRUE(earlier.ok) << earlier.message;
    const std::string before = snapshotAll(inst);

    struct Case {
        const char* what;
        std::function<std::string()> prepare;  // the destination
        const char* message;
    };
    // A 48 KB tmpfs is too small to hold a backup, so writing to it runs out of space part-way.
    SmallDisk tiny(area.path("tiny"), "size=48k");
    ASSERT_TRUE(tiny.mounted());
    const Case cases[] = {
        {"missing", [&] { return area.path("unplugged/usb"); }, "does not exist"},
        {"read-only",
         [&] {
             // The remount stays in force for the rest of the test; the listing checks that follow
             // still read the now read-only disk.
             small.remountReadOnly();
             return disk;
         },
         "is not writable"},
        {"full", [&] { return area.path("tiny"); }, "The backup disk is full"},
    };
    for (const auto& c : cases) {
        // A minute between attempts gives each failed attempt a timestamp of its own.
        clock.advanceSeconds(60);
        const std::string destination = c.prepare();
        auto outcome = backup::makeBackup(pathsOf(inst), clock, {destination, {}, {}});
        EXPECT_FALSE(outcome.ok) << c.what;
        EXPECT_NE(outcome.message.find(c.message), std::string::npos) << c.what << ": " << outcome.message;
        EXPECT_EQ(snapshotAll(inst), before) << c.what;
        // The earlier backup must still be the one and only backup listed on the 64 MB disk after
        // each failure.
        auto listed = backup::listBackups(disk);
        ASSERT_EQ(listed.size(), 1u) << c.what;
        EXPECT_EQ(backup::verifyBackup(listed[0].path), "") << c.what;
        auto status = backup::readStatus(inst.dir());
        ASSERT_TRUE(status.lastFailure) << c.what;
        // The reason stored for the status area is exactly the message the failed call returned.
        EXPECT_EQ(status.failureReason, outcome.message);
        EXPECT_TRUE(backup::statusLine(status, clock.now()).warning);
        std::vector<std::string> leftovers;
        std::error_code ec;
        // The error-code form keeps a missing destination from throwing; a folder whose name
        // starts with `.partial-` would be a half-written backup left behind.
        for (const auto& e : fs::directory_iterator(destination, ec))
            if (e.path().filename().string().rfind(".partial-", 0) == 0) leftovers.push_back(e.path());
        EXPECT_TRUE(leftovers.empty()) << c.what;
    }
}

// Rotation runs only once a new backup is complete: a month of daily backups
// with the fake clock keeps 7 daily ones plus the newest of older weeks.
TEST_F(BackupTest, RotationOnRealBackups) {
    // An empty destination falls back to the installation's `backup` folder; retention here is 3
    // daily, 2 weekly, 2 monthly.
    backup::writeSettings(inst.dir(), {"", {3, 2, 2}});
    std::vector<std::string> made;
    // Twenty daily backups at 08:00, from 2026-05-20 to 2026-06-08.
    for (int day = 0; day < 20; ++day) {
        auto outcome = backup::makeBackup(pathsOf(inst), clock);
        ASSERT_TRUE(outcome.ok) << outcome.message;
        made.push_back(fs::path(outcome.path).filename());
        clock.advanceSeconds(24 * 3600);
    }
    std::vector<std::string> listed;
    for (const auto& b : backup::listBackups(inst.path("backup"))) listed.push_back(b.name);
    // 2026-05-20 is a Wednesday; the last backup 2026-06-08 a Monday.
    EXPECT_EQ(listed, (std::vector<std::string>{"tovirak-20260531-080000", "tovirak-20260606-080000",
                                                "tovirak-20260607-080000", "tovirak-20260608-080000"}));
    // A failing backup deletes nothing.
    auto failed = backup::makeBackup(pathsOf(inst), clock, {inst.path("nowhere"), {}, {}});
    // The folder `nowhere` does not exist, so this backup fails, and the four backups listed
    // before must all remain.
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(backup::listBackups(inst.path("backup")).size(), 4u);
}

// A backup killed (-9) at random points: the earlier backups stay intact and
// listed, and no partial one is ever listed. TOVIRAK_BACKUP_KILL_ROUNDS sets
// the number of rounds (the suite runs a few dozen).
TEST_F(BackupTest, KilledBackupsLeaveEarlierOnesIntact) {
    int rounds = 30;
    // The environment variable overrides the 30 rounds; text that is not a number gives 0 rounds,
    // which then fails the check that some kill landed inside a backup.
    if (const char* n = std::getenv("TOVIRAK_BACKUP_KILL_ROUNDS")) rounds = std::atoi(n);
    // 10000 daily keeps and one day per round mean rotation removes nothing here, so every
    // complete backup must stay listed.
    backup::writeSettings(inst.dir(), {"", {10000, 1, 1}});
    const std::string destination = inst.path("backup");
    // How long one backup takes, to aim the kills inside it.
    ASSERT_TRUE(backup::makeBackup(pathsOf(inst), clock).ok);
    clock.advanceSeconds(3600);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(backup::makeBackup(pathsOf(inst), clock).ok);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    // A fixed seed gives the same kill delays on every run.
    std::mt19937 random(20260520);
    std::set<std::string> good;
    for (const auto& b : backup::listBackups(destination)) good.insert(b.name);
    int killedInside = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Each round's backup is a day later than the last, so no two rounds share a backup name.
        const DateTime when = clock.now().addDays(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            core::FixedClock childClock(when);
            // The child backs up with its own clock set to the round's day and leaves with
            // `_exit`, so none of the parent's exit handlers run in it.
            auto outcome = backup::makeBackup(pathsOf(inst), childClock);
            ::_exit(outcome.ok ? 0 : 1);
        }
        // Up to three times as long: most rounds are killed part-way, some finish.
        std::uniform_int_distribution<long> delay(0, took.count() * 3);
        // The wait is drawn from zero to three times the measured backup time, so a kill may land
        // before, during or after the backup.
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child only counts as killed inside a backup when the signal ended it; one that had
        // already finished exited normally.
        if (WIFSIGNALED(status)) ++killedInside;

        // Every earlier backup is still listed with its manifest; a new one
        // is listed only when it is whole.
        std::set<std::string> listed;
        for (const auto& b : backup::listBackups(destination)) {
            listed.insert(b.name);
            // A name not seen before must be a whole, verified backup; a partial one must never
            // show up in the listing.
            if (!good.count(b.name)) ASSERT_EQ(backup::verifyBackup(b.path), "") << "round " << round << ": " << b.name;
        }
        // Every backup complete before this round must still be listed.
        for (const auto& name : good) ASSERT_TRUE(listed.count(name)) << "round " << round << " lost " << name;
        // Backups completed in this round join the set that later rounds must keep.
        good = listed;
    }
    for (const auto& b : backup::listBackups(destination)) EXPECT_EQ(backup::verifyBackup(b.path), "") << b.name;
    std::printf("  %d rounds, %d killed inside a backup (one takes %lld ms), %zu backups complete\n", rounds, killedInside,
                static_cast<long long>(took.count() / 1000), good.size());
    EXPECT_GT(killedInside, 0);
    // The next backup clears what the killed ones left.
    clock.set(clock.now().addDays(rounds + 1));
    // A backup after all the kills must succeed, and the loop after it checks that no `.partial-`
    // folder remains.
    ASSERT_TRUE(backup::makeBackup(pathsOf(inst), clock).ok);
    for (const auto& e : fs::directory_iterator(destination))
        EXPECT_NE(e.path().filename().string().rfind(".partial-", 0), 0u) << e.path();
}

// ---- Restoring ----------------------------------------------------------------------

TEST_F(BackupTest, RestoreRoundTrip) {
    // Taken before the backup, so a correct restore must give back exactly this text.
    const std::string before = snapshotAll(inst);
    auto made = backup::makeBackup(pathsOf(inst), clock);
    ASSERT_TRUE(made.ok) << made.message;

    // A wrong emptying and a lost picture after the backup.
    {
        store::Connection lib;
        lib.setFileName(inst.library());
        lib.open();
        // Emptying the book and loan tables after the backup gives the restore something visible
        // to undo.
        store::execute(lib, "DELETE FROM \"tBUKU\"");
        store::execute(lib, "DELETE FROM \"tKARTU\"");
    }
    fs::remove(inst.path("imgbook/1202611020001.bmp"));
    // The digital item is overwritten rather than deleted, so there is a replaced file to keep
    // aside.
    writeFile(inst.path("digital/1202611020099_notes.pdf"), "overwritten");
    ASSERT_NE(snapshotAll(inst), before);

    clock.advanceSeconds(600);
    auto restored = backup::restoreBackup(made.path, pathsOf(inst), clock);
    ASSERT_TRUE(restored.ok) << restored.message;
    EXPECT_EQ(snapshotAll(inst), before);
    EXPECT_EQ(readFile(inst.path("imgbook/1202611020001.bmp")), std::string(3000, 'x'));
    EXPECT_EQ(readFile(inst.path("digital/1202611020099_notes.pdf")), "%PDF digital item");
    // What it replaced is kept aside.
    EXPECT_EQ(readFile(restored.keptAside + "/digital/1202611020099_notes.pdf"), "overwritten");
    // The picture had already been deleted, so there was nothing to keep aside for it.
    EXPECT_FALSE(fs::exists(restored.keptAside + "/imgbook/1202611020001.bmp"));
    // The restored pictures keep their times: the next backup links them.
    clock.advanceSeconds(24 * 3600);
    auto next = backup::makeBackup(pathsOf(inst), clock);
    ASSERT_TRUE(next.ok) << next.message;
    struct stat a{}, b{};
    ::stat((made.path + "/files/imgbook/1202611020001.bmp").c_str(), &a);
    ::stat((next.path + "/files/imgbook/1202611020001.bmp").c_str(), &b);
    // The same inode in both backups means the restored picture counted as unchanged for the next
    // backup.
    EXPECT_EQ(a.st_ino, b.st_ino);
}

// Restore refuses, says why and changes nothing when the backup is not ours,
// does not match its manifest or is cut short, or while a desk has a table open.
TEST_F(BackupTest, RestoreRefusals) {
    auto made = backup::makeBackup(pathsOf(inst), clock);
    ASSERT_TRUE(made.ok) << made.message;
    // On a server the library is backed up as a dump file, so the truncation case below must cut
    // the file that actually exists.
    const bool onServer = !inst.serverDatabase().empty();
    const std::string libraryCopy = made.path + "/databases/" + (onServer ? "TOVIRAK.ABS.dump" : "TOVIRAK.ABS");
    {
        store::Connection lib;
        lib.setFileName(inst.library());
        lib.open();
        // History is emptied after the backup, so a restore that wrongly went ahead would change
        // the snapshot and fail the check in the loop.
        store::execute(lib, "DELETE FROM \"tSEJARAH\"");
    }
    const std::string before = snapshotAll(inst);

    testing_support::TempDir scratch;
    struct Case {
        const char* what;
        std::function<std::string()> prepare;  // the backup folder to restore
        const char* message;
    };
    // The desk and its table outlive the case lambdas, so the table is still open when that case's
    // restore runs and can be released after the loop.
    std::unique_ptr<circulation_test::Workstation> desk;
    std::unique_ptr<store::Table> openTable;
    const Case cases[] = {
        {"a folder of holiday photos",
         [&] {
             writeFile(scratch.path("photos/beach.jpg"), "jpeg");
             return scratch.path("photos");
         },
         "is not a TOVIRAK backup"},
        {"a manifest edited by hand",
         [&] {
             fs::copy(made.path, scratch.path("edited"), fs::copy_options::recursive);
             std::string m = readFile(scratch.path("edited/MANIFEST"));
             // Replaces the 12 characters "version=2.02" in the copy's manifest, which must then
             // fail its checksum.
             m.replace(m.find("version=2.02"), 12, "version=2.01");
             writeFile(scratch.path("edited/MANIFEST"), m);
             return scratch.path("edited");
         },
         "does not match its checksum"},
        {"a truncated library copy",
         [&] {
             fs::copy(made.path, scratch.path("cut"), fs::copy_options::recursive);
             const std::string f = scratch.path("cut/databases/") + fs::path(libraryCopy).filename().string();
             // The library copy is cut to half its size.
             fs::resize_file(f, fs::file_size(f) / 2);
             return scratch.path("cut");
         },
         "is truncated"},
        {"a changed picture",
         [&] {
             fs::copy(made.path, scratch.path("picture"), fs::copy_options::recursive);
             const std::string f = scratch.path("picture/files/imgmember/ANI.RIVERSIDE.bmp");
             fs::remove(f);  // a hard link: change a copy of its own
             // The new text is as long as the old, so only the content, not the size, can show the
             // change.
             writeFile(f, "member phot0");
             return scratch.path("picture");
         },
         "does not match its manifest"},
        {"a desk with the book table open",
         [&] {
             desk = std::make_unique<circulation_test::Workstation>(inst.workstation(), inst.library());
             openTable = std::make_unique<store::Table>(desk->data.dbTOVIRAK, "tBUKU");
             // Opening `tBUKU` through a desk's connection is the situation that must block a
             // restore; this case runs last, after the others have been refused.
             openTable->open();
             return made.path;
         },
         "A desk has the table tBUKU of TOVIRAK.ABS open"},
    };
    for (const auto& c : cases) {
        // Each case prepares its folder only when its turn comes, so the earlier cases run without
        // the desk's open table.
        auto outcome = backup::restoreBackup(c.prepare(), pathsOf(inst), clock);
        EXPECT_FALSE(outcome.ok) << c.what;
        EXPECT_NE(outcome.message.find(c.message), std::string::npos) << c.what << ": " << outcome.message;
        EXPECT_EQ(snapshotAll(inst), before) << c.what;
    }
    // With the table closed and the desk gone, the same backup restores.
    openTable.reset();
    desk.reset();
    auto outcome = backup::restoreBackup(made.path, pathsOf(inst), clock);
    EXPECT_TRUE(outcome.ok) << outcome.message;
}

// A restore killed at any step leaves the kept files, and a failure after the
// databases were put back puts the earlier library back.
TEST_F(BackupTest, RestoreFailingPartWayPutsTheLibraryBack) {
    auto made = backup::makeBackup(pathsOf(inst), clock);
    ASSERT_TRUE(made.ok) << made.message;
    {
        store::Connection lib;
        lib.setFileName(inst.library());
        lib.open();
        store::execute(lib, "DELETE FROM \"tSEJARAH\"");
    }
    // A picture added after the backup must survive the failed restore, showing the earlier files
    // were brought back too, not only the databases.
    writeFile(inst.path("imgbook/new.bmp"), "added after the backup");
    const std::string before = snapshotAll(inst);
    backup::RestoreOptions options;
    // Throwing when the restore reaches the `imgmember` folder step makes it fail part-way, which
    // must undo what was already put back.
    options.stepHook = [](const std::string& step) {
        if (step == "folder:imgmember") throw core::Error("the disk went away");
    };
    auto outcome = backup::restoreBackup(made.path, pathsOf(inst), clock, options);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("The library was put back as it was."), std::string::npos) << outcome.message;
    EXPECT_EQ(snapshotAll(inst), before);
    EXPECT_EQ(readFile(inst.path("imgbook/new.bmp")), "added after the backup");
    // No `imgbook.restoring` folder may remain after the failed restore.
    EXPECT_FALSE(fs::exists(inst.path("imgbook.restoring")));
}

// Two desks in their own processes lend and return without pause while the
// backup runs. The backup is one moment of the library: every copy marked
// on loan has exactly its one open loan. Restoring it gives back exactly what
// the backup holds, table by table.
TEST_F(BackupTest, BackupWhileDesksLendThenRestore) {
    using circulation_test::freeCopy;
    const char* members[2] = {circulation_test::kAni, circulation_test::kEldest};
    std::vector<pid_t> desks;
    for (int d = 0; d < 2; ++d) {
        // Each desk process gets its own copy of the workstation database.
        const std::string ws = inst.path("SETCLT" + std::to_string(d) + ".ABS");
        fs::copy_file(inst.workstation(), ws);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child lends and returns in an endless loop; it only ends when the parent kills it,
        // and any error just ends the loop.
        if (pid == 0) {
            try {
                circulation_test::Workstation desk(ws, inst.library());
                circulation::openDeskTables(desk.data);
                core::FixedClock deskClock(at(2026, 5, 20, 8));
                for (int round = 0;; ++round) {
                    // Desk 0 cycles copies 2 to 5 and desk 1 copies 6 to 9, so the two desks never
                    // ask for the same copy; desk 1 in round 5 takes 2 + 4 + 1 = 7.
                    const std::string code = freeCopy(2 + d * 4 + round % 4);
                    deskClock.advanceSeconds(60);
                    auto member = circulation::findMember(desk.data, members[d]);
                    circulation::loadBorrowStaging(desk.data, *member);
                    auto check = circulation::checkCopyForBorrow(desk.data, code, 99, circulation::CopySource::ItemCode);
                    if (check.check == circulation::CopyCheck::Ready) {
                        circulation::stageLoan(desk.data, deskClock, "Desk", *member, *check.copy);
                        circulation::saveLoans(desk.data);
                    }
                    circulation::loadReturnView(desk.data, *member);
                    // The same copy is returned right after being lent, so each round writes to
                    // the loan and history tables.
                    if (circulation::takeBack(desk.data, deskClock, "Desk", *member, code).staged)
                        circulation::postReturns(desk.data, deskClock, "Desk", members[d]);
                }
            } catch (...) {
            }
            ::_exit(1);
        }
        desks.push_back(pid);
    }
    // The desks get 300 ms to start working before the backup begins, and keep working 200 ms
    // after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long long historyBefore = count(inst.library(), "SELECT count(*) FROM \"tSEJARAH\"");
    auto made = backup::makeBackup(pathsOf(inst), clock);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (pid_t pid : desks) ::kill(pid, SIGKILL);
    for (pid_t pid : desks) ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(made.ok) << made.message;
    // More history rows than before the backup shows the desks were writing while it ran.
    EXPECT_GT(count(inst.library(), "SELECT count(*) FROM \"tSEJARAH\""), historyBefore) << "the desks were working";

    auto restored = backup::restoreBackup(made.path, pathsOf(inst), clock);
    ASSERT_TRUE(restored.ok) << restored.message;
    store::Connection lib;
    lib.setFileName(inst.library());
    lib.open();
    auto codes = [&lib](const std::string& sql) {
        std::string out;
        for (const auto& row : store::select(lib, sql)) out += render(row[0]) + " ";
        return out;
    };
    // Each copy whose status is 'B' in the book table must have a loan with that status in the
    // loan table, showing the backup caught one consistent moment.
    EXPECT_EQ(codes("SELECT trim(\"KDBARANG\") FROM \"tBUKU\" WHERE \"STATUS\" = 'B' ORDER BY 1"),
              codes("SELECT trim(\"KDBARANG\") FROM \"tKARTU\" WHERE \"STATUS\" = 'B' ORDER BY 1"));
    // Only a file library's backup holds a database file that can be opened and snapshotted
    // directly.
    if (inst.serverDatabase().empty()) {
        // The backup's own copy is the snapshot of that moment.
        const std::string copy = made.path + "/databases/TOVIRAK.ABS";
        EXPECT_EQ(snapshot(inst.library(), store::DatabaseFile::Library),
                  snapshot(copy, store::DatabaseFile::Library));
    }
}
