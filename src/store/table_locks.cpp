#include "store/table_locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/text.h"
#include "store/sqlite_engine.h"

namespace store {

namespace {
// A stable byte position for a table name (FNV-1a over the upper-cased name).
off_t lockByteOf(const std::string& table) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : core::asciiUpper(table)) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<off_t>(h & 0x3fffffff);
}
}  // namespace

std::string TableLocks::lockFileOf(const std::string& databasePath) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(databasePath, ec);
    return (ec ? databasePath : real.string()) + "-tables";
}

FileTableLocks::FileTableLocks(const std::string& databasePath) : m_path(lockFileOf(databasePath)) {
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (m_fd >= 0) {
        m_writable = true;
        return;
    }
    m_openError = std::strerror(errno);
    // Shared marks need only reading: other workstations still see this one.
    m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
}

FileTableLocks::~FileTableLocks() {
    if (m_fd >= 0) ::close(m_fd);
}

bool FileTableLocks::setLock(const std::string& table, short type) {
    // Without a lock file nobody can be proven absent: shared use goes on
    // unmarked, exclusive use is refused.
    if (m_fd < 0) return type != F_WRLCK;
    if (type == F_WRLCK && !m_writable) return false;
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = lockByteOf(table);
    fl.l_len = 1;
    fl.l_pid = 0;
    return ::fcntl(m_fd, F_OFD_SETLK, &fl) == 0;
}

bool FileTableLocks::acquireShared(const std::string& table) {
    std::string key = core::asciiUpper(table);
    int& count = m_shared[key];
    if (count == 0 && !setLock(table, F_RDLCK)) {
        m_shared.erase(key);
        return false;
    }
    ++count;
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
        m_failureReason = "The lock file \"" + m_path + "\" cannot be opened for writing (" +
                          m_openError +
                          "), so no other workstation's use of the table can be ruled out.";
        return false;
    }
    if (setLock(table, F_WRLCK)) return true;
    // Held elsewhere is the usual answer; any other failure (a file system
    // without such locks) proves nothing either, and says so.
    if (errno != EAGAIN && errno != EACCES)
        m_failureReason = "The lock file \"" + m_path + "\" cannot be locked (" +
                          std::strerror(errno) +
                          "), so no other workstation's use of the table can be ruled out.";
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
