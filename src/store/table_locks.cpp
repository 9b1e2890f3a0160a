#include "store/table_locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/text.h"
#include "store/sqlite_engine.h"

namespace store {

namespace {

// SQLite locks the bytes from this offset on (its pending, reserved and
// shared bytes); the table marks stay below it.
constexpr std::uint32_t kSqliteLockBytes = 0x40000000u;
constexpr std::uint32_t kMarkBytes = 0x3fffffffu;
static_assert(kMarkBytes < kSqliteLockBytes);

// Handles on database files used for the marks, kept for the life of the
// process. Closing any descriptor of a file drops every process lock this
// process holds on it, and SQLite's own locks are such locks, held by the
// other connections of this process on the same file: a handle closed while
// one of them is inside a transaction would take its lock away. So a handle
// is never closed; when its connection lets it go it is unlocked and kept for
// the next connection on the same file (SQLite keeps its own unused
// descriptors the same way).
class HandlePool {
public:
    struct Handle {
        dev_t device = 0;
        ino_t inode = 0;
        int fd = -1;
        bool writable = false;
    };

    // A handle of its own for the file at `path`: writable when the file may
    // be written, read-only when it may only be read; fd -1 (and `error`
    // says why) when it cannot be opened at all.
    Handle take(const std::string& path, std::string& error) {
        std::lock_guard<std::mutex> guard(m_mutex);
        forgetInherited();
        struct stat st {};
        const bool known = ::stat(path.c_str(), &st) == 0;
        if (known)
            if (auto h = takeIdle(st, true)) return *h;
        Handle h = open(path, O_RDWR, error);
        if (h.fd >= 0) return h;
        const std::string writeError = error;
        if (known)
            if (auto idle = takeIdle(st, false)) {
                error = writeError;
                return *idle;
            }
        h = open(path, O_RDONLY, error);
        if (h.fd >= 0) error = writeError;
        return h;
    }

    // Takes back a handle that holds no mark any more.
    void give(const Handle& h) {
        if (h.fd < 0) return;
        std::lock_guard<std::mutex> guard(m_mutex);
        forgetInherited();
        m_idle.push_back(h);
    }

private:
    static Handle open(const std::string& path, int mode, std::string& error) {
        Handle h;
        h.fd = ::open(path.c_str(), mode | O_CLOEXEC);
        if (h.fd < 0) {
            error = std::strerror(errno);
            return h;
        }
        struct stat st {};
        if (::fstat(h.fd, &st) == 0) {
            h.device = st.st_dev;
            h.inode = st.st_ino;
        }
        h.writable = mode == O_RDWR;
        return h;
    }

    std::optional<Handle> takeIdle(const struct stat& st, bool writable) {
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it)
            if (it->device == st.st_dev && it->inode == st.st_ino && it->writable == writable) {
                Handle h = *it;
                m_idle.erase(it);
                return h;
            }
        return std::nullopt;
    }

    // A child process shares the parent's open descriptions, and with them
    // their marks: it must open handles of its own.
    void forgetInherited() {
        const pid_t self = ::getpid();
        if (m_owner != self) {
            m_idle.clear();
            m_owner = self;
        }
    }

    std::mutex m_mutex;
    pid_t m_owner = 0;
    std::vector<Handle> m_idle;
};

HandlePool& handles() {
    static HandlePool* pool = new HandlePool;  // outlives every connection
    return *pool;
}

std::string cannotBeRuledOut(const std::string& path, const std::string& what,
                             const std::string& reason) {
    return "The database file \"" + path + "\" cannot be " + what + " (" + reason +
           "), so no other workstation's use of the table can be ruled out.";
}

}  // namespace

std::optional<std::string> readFileHead(const std::string& path, std::size_t limit) {
    std::string error;
    const HandlePool::Handle h = handles().take(path, error);
    if (h.fd < 0) return std::nullopt;
    std::string head(limit, '\0');
    std::size_t got = 0;
    bool failed = false;
    while (got < limit) {
        const ssize_t n = ::pread(h.fd, head.data() + got, limit - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    handles().give(h);
    if (failed) return std::nullopt;
    head.resize(got);
    return head;
}

long long tableMarkByte(const std::string& table) {
    // A stable position for a table name (FNV-1a over the upper-cased name).
    std::uint32_t h = 2166136261u;
    for (unsigned char c : core::asciiUpper(table)) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<long long>(h & kMarkBytes);
}

FileTableLocks::FileTableLocks(const std::string& databasePath) : m_path(databasePath) {
    HandlePool::Handle h = handles().take(m_path, m_openError);
    m_fd = h.fd;
    m_writable = h.writable;
    m_device = h.device;
    m_inode = h.inode;
}

FileTableLocks::~FileTableLocks() {
    if (m_fd < 0) return;
    // Every mark of this handle goes (the whole range is this description's
    // own: SQLite's process locks are not touched by it).
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (::fcntl(m_fd, F_OFD_SETLK, &fl) != 0) return;  // kept out of the pool, never closed
    handles().give({m_device, m_inode, m_fd, m_writable});
}

bool FileTableLocks::setLock(const std::string& table, short type) {
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(tableMarkByte(table));
    fl.l_len = 1;
    fl.l_pid = 0;
    return ::fcntl(m_fd, F_OFD_SETLK, &fl) == 0;
}

bool FileTableLocks::acquireShared(const std::string& table) {
    m_failureReason.clear();
    std::string key = core::asciiUpper(table);
    auto it = m_shared.find(key);
    if (it != m_shared.end()) {
        ++it->second;
        return true;
    }
    if (m_fd < 0) {
        // Unmarked use would let another workstation empty the table under
        // this one: refused.
        m_failureReason = "The database file \"" + m_path +
                          "\" cannot be opened to mark the table " + table + " open (" +
                          m_openError + ").";
        return false;
    }
    if (!setLock(table, F_RDLCK)) {
        if (errno != EAGAIN && errno != EACCES)
            m_failureReason = "The table " + table + " cannot be marked open in \"" + m_path +
                              "\" (" + std::strerror(errno) + ").";
        return false;
    }
    m_shared[key] = 1;
    return true;
}

void FileTableLocks::releaseShared(const std::string& table) {
    auto it = m_shared.find(core::asciiUpper(table));
    if (it == m_shared.end()) return;
    if (--it->second == 0) {
        setLock(table, F_UNLCK);
        m_shared.erase(it);
    }
}

bool FileTableLocks::acquireExclusive(const std::string& table) {
    m_failureReason.clear();
    if (!m_writable) {
        m_failureReason = cannotBeRuledOut(m_path, "opened for writing", m_openError);
        return false;
    }
    if (setLock(table, F_WRLCK)) return true;
    // Held elsewhere is the usual answer; any other failure (a file system
    // without such locks) proves nothing either, and says so.
    if (errno != EAGAIN && errno != EACCES)
        m_failureReason = cannotBeRuledOut(m_path, "locked", std::strerror(errno));
    return false;
}

void FileTableLocks::releaseExclusive(const std::string& table) {
    // Go back to what this connection holds: shared while other objects of
    // this connection still have the table open, nothing otherwise.
    auto it = m_shared.find(core::asciiUpper(table));
    setLock(table, it != m_shared.end() ? F_RDLCK : F_UNLCK);
}

std::unique_ptr<TableLocks> makeFileTableLocks(const std::string& databasePath) {
    return std::make_unique<FileTableLocks>(databasePath);
}

}  // namespace store
