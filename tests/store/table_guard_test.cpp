// The guard of a library file against emptying a table another workstation
// has open: the marks live on the database file itself, so no second name of
// the file, no missing or unreadable side file and no umask can hide a holder.
// These cases are about the SQLite file; a server keeps its own locks.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/connection.h"
#include "store/library_fixture.h"
#include "store/table.h"
#include "store/table_locks.h"

namespace {

namespace fs = std::filesystem;

class FileTableGuard : public store_test::LibraryTest {
protected:
    FileTableGuard() {
        for (const char* code : {"G-1", "G-2", "G-3"}) addBook({{"KDBARANG", code}});
    }

    // Another workstation: its own connection through `path`, holding tBUKU open.
    struct Desk {
        explicit Desk(const std::string& path) {
            connection.setFileName(path);
            connection.setMultiUser(true);
            connection.open();
            books.open();
        }
        store::Connection connection{"dbTOVIRAK"};
        store::Table books{connection, "tBUKU"};
    };

    // Tries to empty tBUKU through a fresh connection on `path`.
    bool emptyThrough(const std::string& path, std::string* reason = nullptr) {
        store::Connection c("dbTOVIRAK");
        c.setFileName(path);
        c.setMultiUser(true);
        c.open();
        store::Table t(c, "tBUKU");
        t.open();
        const bool emptied = t.emptyTable();
        if (reason) *reason = t.emptyFailureReason();
        return emptied;
    }
};

// Hard links and symbolic links, in the same folder or another: every name of
// the file meets the same marks, both ways round.
TEST_F(FileTableGuard, EveryNameOfTheFileMeetsTheMarks) {
    testing_support::TempDir elsewhere;
    fs::create_directory(elsewhere.path("share"));
    struct Case {
        const char* what;
        std::string path;
        std::function<void(const std::string&)> make;
    };
    const std::string original = inst.library();
    const std::vector<Case> cases = {
        {"hard link in another folder", elsewhere.path("share/LIB.ABS"),
         [&](const std::string& p) { fs::create_hard_link(original, p); }},
        {"hard link in the same folder", inst.dir() + "/SECOND.ABS",
         [&](const std::string& p) { fs::create_hard_link(original, p); }},
        {"symbolic link", elsewhere.path("ALIAS.ABS"),
         [&](const std::string& p) { fs::create_symlink(original, p); }},
        {"linked folder", elsewhere.path("folder/TOVIRAK.ABS"),
         [&](const std::string&) { fs::create_directory_symlink(inst.dir(), elsewhere.path("folder")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(c.path);
        {
            Desk holder(c.path);
            EXPECT_FALSE(emptyThrough(original));
            EXPECT_EQ(countRows("tBUKU"), 3);
        }
        {
            Desk holder(original);
            EXPECT_FALSE(emptyThrough(c.path));
            EXPECT_EQ(countRows("tBUKU"), 3);
        }
    }
    EXPECT_TRUE(emptyThrough(elsewhere.path("share/LIB.ABS")));
    EXPECT_EQ(countRows("tBUKU"), 0);
}

// Files beside the database are nobody's guard: deleting one while a desk
// holds the table, or one made under a strict umask, changes nothing.
TEST_F(FileTableGuard, FilesBesideTheDatabaseDoNotMatter) {
    Desk holder(inst.library());
    fs::remove(inst.library() + "-tables");
    const mode_t old = ::umask(077);
    EXPECT_FALSE(emptyThrough(inst.library()));
    ::umask(old);
    EXPECT_EQ(countRows("tBUKU"), 3);
    holder.books.close();
    EXPECT_TRUE(emptyThrough(inst.library()));
    EXPECT_EQ(countRows("tBUKU"), 0);
    EXPECT_FALSE(fs::exists(inst.library() + "-tables"));
}

// Another user of the library's group: a desk run by "nobody" on files it may
// use. Whatever it may or may not write beside the database, its open table
// is seen, and with nobody else holding it, it may empty it itself.
class OtherUserGuard : public FileTableGuard {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    }
};

TEST_F(OtherUserGuard, AnotherUsersDeskIsSeenWhateverItMayWriteBeside) {
    const std::string lockFile = inst.library() + "-tables";
    struct Case {
        const char* what;
        std::function<void()> prepare;  // run with full rights, before the desk opens
        bool mayEmpty;                  // whether the other user may write the folder
    };
    const std::vector<Case> cases = {
        {"side file of another user, mode 0600",
         [&] {
             int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
             ::close(fd);
             ASSERT_EQ(::chown(lockFile.c_str(), 0, 0), 0);
             ASSERT_EQ(::chmod(lockFile.c_str(), 0600), 0);
         },
         true},
        {"no side file, folder not writable",
         [&] {
             fs::remove(lockFile);
             ASSERT_EQ(::chown(inst.dir().c_str(), 0, 0), 0);
             ASSERT_EQ(::chmod(inst.dir().c_str(), 0755), 0);
         },
         false},
        {"side file made under umask 077 by another user",
         [&] {
             fs::remove(lockFile);
             const mode_t old = ::umask(077);
             store::Connection c("dbTOVIRAK");
             c.setFileName(inst.library());
             c.open();
             store::Table t(c, "tHIBAH");
             t.open();
             ::umask(old);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            testing_support::ReadOnlyFiles otherUser(inst.dir(), {});
            otherUser.unrestricted([&] { c.prepare(); });
            Desk holder(inst.library());
            otherUser.unrestricted([&] {
                EXPECT_FALSE(emptyThrough(inst.library()));
                EXPECT_EQ(countRows("tBUKU"), 3);
            });
            holder.books.close();
            if (c.mayEmpty) {
                std::string reason;
                EXPECT_TRUE(emptyThrough(inst.library(), &reason)) << reason;
                otherUser.unrestricted([&] {
                    for (const char* code : {"G-1", "G-2", "G-3"}) addBook({{"KDBARANG", code}});
                });
            }
        }
        EXPECT_EQ(countRows("tBUKU"), 3);
    }
}

// The system drops the marks of a process that dies, however it dies.
TEST_F(FileTableGuard, DeadProcessLeavesNoMark) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the guard in the child: no SQLite connection crosses a fork.
        store::FileTableLocks locks(inst.library());
        const char ok = locks.acquireShared("tBUKU") ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, '1');
    EXPECT_FALSE(emptyThrough(inst.library()));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(emptyThrough(inst.library()));
    EXPECT_EQ(countRows("tBUKU"), 0);
}

// Whether another process sees SQLite's reserved byte of `path` locked, that
// is, whether a writer's lock of this process is still in place.
bool anotherProcessSeesTheWriter(const std::string& path) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0x40000001;  // SQLite's reserved byte
        fl.l_len = 1;
        const bool reserved = fd >= 0 && ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
        ::_exit(reserved ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// SQLite's own locks are process locks, which any close of the file in this
// process would drop. Guards, and other connections opening and closing on
// the file (each open first reads whether the file is a server link), must
// leave a writer's lock in place: another process still sees it reserved.
TEST_F(FileTableGuard, GuardsComingAndGoingKeepSqliteLocks) {
    store::Transaction writing(lib);
    addBook({{"KDBARANG", "G-4"}});
    for (int i = 0; i < 3; ++i) {
        store::FileTableLocks passing(inst.library());
        ASSERT_TRUE(passing.acquireShared("tHIBAH"));
        ASSERT_TRUE(passing.acquireExclusive("tSEJARAH"));
    }
    EXPECT_TRUE(anotherProcessSeesTheWriter(inst.library())) << "the writer's lock was lost to a guard";
    for (int i = 0; i < 3; ++i) {
        store::Connection passing("dbTOVIRAK");
        passing.setFileName(inst.library());
        passing.setMultiUser(true);
        passing.open();
        passing.close();
    }
    EXPECT_TRUE(anotherProcessSeesTheWriter(inst.library())) << "the writer's lock was lost to a connection";
}

}  // namespace
