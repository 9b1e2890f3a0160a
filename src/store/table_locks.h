#pragma once
// Which tables of a database file are open, visible to every connection on
// the file, in this process or another workstation. SQLite has no notion of a
// table being open, so each connection marks the tables it has open with a
// shared lock on one byte of a lock file beside the database; emptying a table
// needs the exclusive lock of that byte, which fails while any other
// connection holds the shared one. Open-file-description locks are used, so
// two connections inside one process exclude each other as well.
//
// The lock file is named after the database file's real path (links
// resolved), so every workstation meets the same lock file however it reaches
// the database. Where the lock file cannot be written, shared marks are still
// held through a read-only handle, and exclusive use is refused: without the
// lock no other workstation's use of the table can be ruled out.

#include <map>
#include <string>

namespace store {

// Which tables of a database are open, visible to every connection on it.
// The file guard below serves SQLite files; a server uses its own advisory
// locks (released by the server when a workstation dies).
class TableLocks {
public:
    virtual ~TableLocks() = default;

    // The lock file of a database file: its real path followed by "-tables".
    static std::string lockFileOf(const std::string& databasePath);

    // Marks the table open for this connection (counted). Returns false when
    // another connection holds the table exclusively.
    virtual bool acquireShared(const std::string& table) = 0;
    virtual void releaseShared(const std::string& table) = 0;

    // Takes exclusive use; false while any other connection has it open, or
    // when that cannot be proven; failureReason() then says why.
    virtual bool acquireExclusive(const std::string& table) = 0;
    virtual void releaseExclusive(const std::string& table) = 0;
    // Why the last acquireExclusive failed; empty when another connection
    // holds the table (the usual case, which callers word themselves).
    const std::string& failureReason() const { return m_failureReason; }

protected:
    std::string m_failureReason;
};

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
    std::string m_openError;
    std::map<std::string, int> m_shared;  // upper-cased table name -> open count
};

}  // namespace store
