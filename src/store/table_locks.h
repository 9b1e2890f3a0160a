#pragma once
// Which tables of a database file are open, visible to every connection on
// the file, in this process or at another workstation. SQLite has no notion of
// a table being open, so each connection marks the tables it has open with a
// shared lock on one byte of the database file itself; emptying a table needs
// the exclusive lock of that byte, which fails while any other connection
// holds the shared one.
//
// The marks are open-file-description locks (F_OFD_SETLK): two connections
// inside one process exclude each other as well, every path and link that
// reaches the file meets the same marks, and the system drops them when a
// process dies. They lie below the first gigabyte of the file, away from the
// bytes SQLite locks (which start at 0x40000000), and SQLite's own locks are
// process locks on other bytes, so neither disturbs the other.

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace store {

// Which tables of a database are open, visible to every connection on it.
// The file guard below serves SQLite files; a server uses its own advisory
// locks (released by the server when a workstation dies).
class TableLocks {
public:
    virtual ~TableLocks() = default;

    // Marks the table open for this connection (counted). Returns false when
    // another connection holds the table exclusively, or when the mark cannot
    // be set (failureReason() then says why): a table nobody else can see
    // open could be emptied under the holder.
    virtual bool acquireShared(const std::string& table) = 0;
    virtual void releaseShared(const std::string& table) = 0;

    // Takes exclusive use; false while any other connection has it open, or
    // when that cannot be proven; failureReason() then says why.
    virtual bool acquireExclusive(const std::string& table) = 0;
    virtual void releaseExclusive(const std::string& table) = 0;
    // Why the last acquisition failed; empty when another connection holds
    // the table (the usual case, which callers word themselves).
    const std::string& failureReason() const { return m_failureReason; }

protected:
    std::string m_failureReason;
};

// Up to `limit` bytes from the start of the file at `path`, read through a
// handle that is kept for the life of the process, never closed: closing any
// descriptor of a database file drops the engine's locks that other
// connections of this process hold on it. nullopt when the file cannot be
// opened or read.
std::optional<std::string> readFileHead(const std::string& path, std::size_t limit);

// The byte of the database file that marks a table (the same for every
// spelling of its name's case); always below SQLite's lock bytes.
long long tableMarkByte(const std::string& table);

class FileTableLocks final : public TableLocks {
public:
    explicit FileTableLocks(const std::string& databasePath);
    ~FileTableLocks() override;
    FileTableLocks(const FileTableLocks&) = delete;
    FileTableLocks& operator=(const FileTableLocks&) = delete;

    bool acquireShared(const std::string& table) override;
    void releaseShared(const std::string& table) override;
    bool acquireExclusive(const std::string& table) override;
    void releaseExclusive(const std::string& table) override;

private:
    bool setLock(const std::string& table, short type);
    std::string m_path;
    int m_fd = -1;
    bool m_writable = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::string m_openError;   // why the file could not be opened (for writing)
    std::map<std::string, int> m_shared;  // upper-cased table name -> open count
};

}  // namespace store
