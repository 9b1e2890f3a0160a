// Backups as the windows offer them: the FILE Backup message, the status
// area, the day's first start, "Backup now" in the Tools window, and the
// backup settings and restore of the settings window.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/access.h"
#include "app/uSETTOV.h"
#include "app/uTOVIRAK.h"
#include "backup/backup.h"
#include "search/uTool.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/table.h"
#include "support/fixture.h"
#include "support/scripted.h"

using testing_support::ScriptedDialogs;

class BackupWindowsTest : public QObject {
    Q_OBJECT

    struct Harness {
        testing_support::TempInstallation inst{true};
        ScriptedDialogs dialogs;
        testing_support::RecordingOpener opener;
        core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
        std::unique_ptr<TfrmTOVIRAK> window;
        int ended = 0;

        void start() {
            WindowFactories f;
            window = std::make_unique<TfrmTOVIRAK>(dialogs, opener, clock, f, QString::fromStdString(inst.dir()));
            window->endProgram = [this] { ++ended; };
        }
        QLabel* status() { return window->findChild<QLabel*>("lblBackup"); }
        backup::InstallationPaths paths() const { return {inst.dir(), inst.dir()}; }
    };

private slots:
    void backupMessageKeepsItsFirstLineAndPointsToOurBackups();
    void statusAreaShowsLastBackupAndWarnings();
    void firstStartOfTheDayMakesOneBackup();
    void toolsBackupNowReportsTheOutcome();
    void settingsSaveBackupRefusesBadCounts();
    void settingsRestoreIsForAdministratorsAndEndsTheProgram();
};

void BackupWindowsTest::backupMessageKeepsItsFirstLineAndPointsToOurBackups() {
    Harness h;
    h.start();
    h.window->commandBackup();
    const QString text = h.dialogs.last();
    // section('\r', 0, 0) keeps the text before the first carriage return, which the dialogs use
    // as their line break, so only the message's opening line is compared here.
    QCOMPARE(text.section('\r', 0, 0), QString("Didn`t have Backup menu"));
    QVERIFY(text.contains("Backup now"));
    QVERIFY(text.contains("tovirak-setup --backup"));
    // With no backup made yet, the message ends with the same words the status area shows in that
    // case.
    QVERIFY(text.endsWith("No backup has been made yet."));
    // The message must not send the user to an outside backup tool; it names only this program's
    // own ways to back up.
    QVERIFY(!text.contains("Deja Dup"));
}

void BackupWindowsTest::statusAreaShowsLastBackupAndWarnings() {
    Harness h;
    h.start();
    // status() is null when no label named lblBackup exists, so this check comes before any use of
    // it.
    QVERIFY(h.status());
    QCOMPARE(h.status()->text(), QString("No backup has been made yet."));
    // "warning" is a dynamic property read back as a bool; it is set here because no backup exists
    // at all.
    QCOMPARE(h.status()->property("warning").toBool(), true);

    // The backup is made under an earlier time, then the clock returns to the start so that the
    // status reflects the age of a backup made the evening before.
    h.clock.set(core::DateTime::fromParts(2026, 12, 10, 18, 30, 0));
    QVERIFY(backup::makeBackup(h.paths(), h.clock).ok);
    h.clock.set(core::DateTime::fromParts(2026, 12, 11, 9, 0, 0));
    h.window->refreshBackupStatus();
    QCOMPARE(h.status()->text(), QString("Last backup: 2026-12-10 18:30:00"));
    QCOMPARE(h.status()->property("warning").toBool(), false);

    // The clock moves to exactly seven days after the backup; the text still starts with "7 days
    // or more", so a backup exactly seven days old already counts as overdue.
    h.clock.set(core::DateTime::fromParts(2026, 12, 17, 18, 30, 0));
    h.window->refreshBackupStatus();
    QVERIFY(h.status()->text().startsWith("No backup for 7 days or more."));
    QCOMPARE(h.status()->property("warning").toBool(), true);

    // A failure says why.
    QVERIFY(!backup::makeBackup(h.paths(), h.clock, {h.inst.path("no-such-disk"), {}, {}}).ok);
    h.window->refreshBackupStatus();
    QVERIFY(h.status()->text().startsWith("The last backup failed (2026-12-17 18:30:00): The backup folder"));
    QVERIFY(h.status()->text().contains("does not exist"));
    QCOMPARE(h.status()->property("warning").toBool(), true);
}

void BackupWindowsTest::firstStartOfTheDayMakesOneBackup() {
    Harness h;
    h.start();
    // The first call at the starting moment makes a backup in the installation's backup folder and
    // returns true.
    QVERIFY(h.window->runDailyBackup());
    QCOMPARE(backup::listBackups(h.inst.path("backup")).size(), size_t(1));
    QCOMPARE(h.status()->text(), QString("Last backup: 2026-12-11 09:00:00"));
    // One hour later on the same day, no second backup is made and the call returns false.
    h.clock.advanceSeconds(3600);
    QVERIFY(!h.window->runDailyBackup());
    // This is 25 hours after the first backup, so it falls on the next day and makes the second
    // backup.
    h.clock.advanceSeconds(24 * 3600);
    QVERIFY(h.window->runDailyBackup());
    QCOMPARE(backup::listBackups(h.inst.path("backup")).size(), size_t(2));
}

void BackupWindowsTest::toolsBackupNowReportsTheOutcome() {
    Harness h;
    h.start();
    // The tools window works only from the main window's context; ToolWindows{} is left at its
    // defaults.
    TfrmTool tools(h.window->context(), ToolWindows{});
    auto* button = tools.findChild<QPushButton*>("bbtBackup");
    QVERIFY(button);
    QCOMPARE(button->text(), QString("Backup now"));
    button->click();
    QCOMPARE(h.dialogs.shown.back().kind, QString("information"));
    // A success is shown as information and names the new folder, which is built from the clock's
    // time in the form tovirak-YYYYMMDD-HHMMSS.
    QCOMPARE(h.dialogs.last(), QString::fromStdString("Backup made: " + h.inst.path("backup/tovirak-20261211-090000")));

    // The saved settings now point to a folder that does not exist, so the next click must fail.
    backup::writeSettings(h.inst.dir(), {h.inst.path("unplugged"), {}});
    // The clock moves on a minute so that the second attempt runs at a later time than the first.
    h.clock.advanceSeconds(60);
    button->click();
    QCOMPARE(h.dialogs.shown.back().kind, QString("error"));
    QVERIFY(h.dialogs.last().startsWith("The backup failed: The backup folder"));
    // The error text also assures the user that nothing already in place was changed.
    QVERIFY(h.dialogs.last().endsWith("The library and the earlier backups are untouched."));
}

void BackupWindowsTest::settingsSaveBackupRefusesBadCounts() {
    Harness h;
    h.start();
    // The second callback is what ends the program; here both callbacks do nothing.
    TfrmSETTOV settings(h.window->context(), [] {}, [] {});
    settings.show();
    auto* daily = settings.findChild<QLineEdit*>("edtKeepDaily");
    auto* folder = settings.findChild<QLineEdit*>("edtBackupDir");
    QVERIFY(daily && folder);
    // Before anything is saved, the daily count shows 7.
    QCOMPARE(daily->text(), QString("7"));
    struct Case {
        const char* folder;
        const char* daily;
        const char* message;
    };
    // A zero or a non-number is refused for its count, even with an empty folder. A folder that
    // does not exist is refused even with a valid count.
    const Case cases[] = {
        {"", "0", "The number of backups to keep must be a whole number from 1 to 10000."},
        {"", "seven", "The number of backups to keep must be a whole number from 1 to 10000."},
        {"/no/such/usb", "7", "The backup folder \"/no/such/usb\" does not exist."},
    };
    for (const auto& c : cases) {
        folder->setText(c.folder);
        daily->setText(c.daily);
        settings.saveBackupClicked();
        QCOMPARE(h.dialogs.last(), QString(c.message));
        // After each refusal, backup.conf still does not exist, so bad input writes nothing.
        QVERIFY(!std::filesystem::exists(h.inst.path("backup.conf")));
    }
    std::filesystem::create_directories(h.inst.path("usb"));
    folder->setText(QString::fromStdString(h.inst.path("usb")));
    daily->setText("10");
    // With an existing folder and a count of 10, the save goes through and readSettings returns
    // both values.
    settings.saveBackupClicked();
    const auto saved = backup::readSettings(h.inst.dir());
    QCOMPARE(saved.destination, h.inst.path("usb"));
    QCOMPARE(saved.retention.daily, 10);
}

void BackupWindowsTest::settingsRestoreIsForAdministratorsAndEndsTheProgram() {
    Harness h;
    h.start();
    // This backup holds the history rows that the block below deletes, so a restore can be seen to
    // bring them back.
    const auto made = backup::makeBackup(h.paths(), h.clock);
    QVERIFY(made.ok);
    {
        // This connection lives only inside the block, so the deletion is done through a separate
        // handle before the settings window opens.
        store::Connection lib;
        lib.setFileName(h.inst.library());
        lib.open();
        store::execute(lib, "DELETE FROM \"tSEJARAH\"");
    }
    TfrmSETTOV settings(h.window->context(), [] {}, [&] { ++h.ended; });
    settings.show();
    // cbBackups lists the single backup made above.
    QCOMPARE(settings.findChild<QComboBox*>("cbBackups")->count(), 1);

    h.window->environment().user.name = "Librarian";
    h.window->environment().user.level = 2;
    // A level 2 user is refused with the level-one-only message, and nothing else happens.
    settings.restoreClicked();
    QCOMPARE(h.dialogs.last(), QString(app::kOnlyLevelOne));

    h.window->environment().user.name = "Admin";
    h.window->environment().user.level = 1;
    // This desk's own open tables do not stand in the way; another desk's do.
    h.window->data().openTable("tbBUKU", "iKodeBuku");
    store::Connection other("another workstation");
    other.setFileName(h.inst.library());
    other.open();
    auto held = std::make_unique<store::Table>(other, "tKARTU");
    held->open();
    h.dialogs.clear();
    settings.restoreClicked();
    // The user is asked to confirm first, and the refusal comes afterwards. The program keeps
    // running and its library connection stays open.
    QCOMPARE(h.dialogs.shown.front().kind, QString("confirm"));
    QCOMPARE(h.dialogs.shown.back().kind, QString("error"));
    QVERIFY(h.dialogs.last().startsWith("A desk has the table tKARTU of TOVIRAK.ABS open"));
    QCOMPARE(h.ended, 0);
    QVERIFY(h.window->data().dbTOVIRAK.isOpen());

    // Only the other desk's table is closed; the other connection itself stays open for the check
    // at the end.
    held.reset();
    h.dialogs.clear();
    settings.restoreClicked();
    QCOMPARE(h.dialogs.shown.back().kind, QString("information"));
    QVERIFY(h.dialogs.last().startsWith("The backup of 2026-12-11 09:00:00 has been restored and checked."));
    // A successful restore calls the end callback exactly once.
    QCOMPARE(h.ended, 1);
    // Exactly one restore-kept- entry appears in the installation folder, so the library that was
    // replaced is set aside rather than lost.
    QVERIFY(std::count_if(std::filesystem::directory_iterator(h.inst.dir()), std::filesystem::directory_iterator(),
                     [](const auto& e) { return e.path().filename().string().rfind("restore-kept-", 0) == 0; }) == 1);
    other.close();
    // The connection is reopened so that it reads the restored file; the history rows deleted
    // earlier are back.
    other.open();
    QVERIFY(std::get<std::int64_t>(store::select(other, "SELECT count(*) FROM \"tSEJARAH\"")[0][0]) > 0);
}

QTEST_MAIN(BackupWindowsTest)
#include "tst_backup_windows.moc"
