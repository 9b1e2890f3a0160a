/*
 * Opens SQLite connections that throw SqliteFileFailure, turns errno values and SQLite result
 * codes into plain messages, copies a database two ways and counts rows straight from the file's
 * pages. copyDatabase hands the copy to SQLite's online backup interface. copyDatabaseFile reads
 * through the connection's own sqlite3_file in two passes: an unlocked pass, a flush to disk, then
 * a pass inside a read transaction that rewrites only the blocks that differ. countRowsInFile
 * first lists table names and root pages through a connection, closes it, then maps the file and
 * walks each table's b-tree with entriesOfTree.
 */
#include "store/sqlite_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/file_descriptor.h"

namespace store {

using core::Fd;

// The ordinary tables of a database (not the virtual ones, nor SQLite's
// own) by name, with their first pages.
constexpr const char* kOrdinaryTables =
    "SELECT name, rootpage FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
    "ESCAPE '\\' AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY name";

// Several errno values share one wording, for example EDQUOT reads like ENOSPC; any value not
// listed falls back to strerror.
std::string describeWriteError(int error, const std::string& what) {
    switch (error) {
        case ENOSPC:
        case EDQUOT: return "The backup disk is full (writing " + what + ").";
        case EFBIG: return "The backup disk refuses a file this large (writing " + what + ").";
        case EROFS:
        case EACCES:
        case EPERM: return "The backup folder is not writable (writing " + what + ").";
        case ENOENT:
        case ENOTDIR: return "The backup folder does not exist (writing " + what + ").";
        default: return "Cannot write " + what + ": " + std::strerror(error) + ".";
    }
}

// The mask keeps the primary result code, so an extended code such as SQLITE_IOERR_SHORT_READ
// (522) is handled as SQLITE_IOERR (10). Known codes reuse describeWriteError through a
// representative errno.
std::string describeSqliteError(sqlite3* db, int code, const std::string& what) {
    switch (code & 0xff) {
        case SQLITE_FULL: return describeWriteError(ENOSPC, what);
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM: return describeWriteError(EACCES, what);
        case SQLITE_IOERR:
            // The operating system's reason tells a full disk from a broken one.
            if (int e = db ? sqlite3_system_errno(db) : 0; e != 0) return describeWriteError(e, what);
            break;
        default: break;
    }
    // The connection's own message is more specific; without a handle, only the generic text for
    // the code is available.
    return "Cannot copy " + what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)) + ".";
}

// NOMUTEX means SQLite does no locking of its own for this connection, so it must not be used from
// two threads at once.
SqliteFile::SqliteFile(const std::string& path, bool create) : m_path(path) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The message is built before sqlite3_close because describeSqliteError reads the handle's
        // errno and message. sqlite3_open_v2 can return a handle even when it fails, and that
        // handle must still be closed.
        std::string why = describeSqliteError(m_db, rc, "\"" + path + "\"");
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteFileFailure(why);
    }
    // Desks hold their write locks only for one save: wait for it.
    sqlite3_busy_timeout(m_db, 30000);
}

SqliteFile::~SqliteFile() {
    if (m_db) sqlite3_close(m_db);
}

// The message comes from SQLite's allocator, so it is copied into `why` and freed with
// sqlite3_free before the throw.
void SqliteFile::exec(const std::string& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string why = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteFileFailure("\"" + m_path + "\": " + why);
    }
}

// All names are read, and the listing statement finalized, before any count query is prepared on
// the same connection. The loop only ends with SQLITE_DONE when every row was read. A failed
// prepare leaves a different code, which throws.
std::vector<std::pair<std::string, long long>> SqliteFile::tableCounts() {
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, kOrdinaryTables, -1, &st, nullptr);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw SqliteFileFailure("Cannot read the tables of \"" + m_path + "\": " + sqlite3_errmsg(m_db));
    std::vector<std::pair<std::string, long long>> counts;
    for (const auto& name : names) {
        // Embedded double quotes are doubled, so a name a"b becomes "a""b" and stays one
        // identifier.
        std::string quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        rc = sqlite3_prepare_v2(m_db, ("SELECT count(*) FROM " + quoted).c_str(), -1, &st, nullptr);
        // A failed prepare leaves `st` null, and finalizing null does nothing.
        if (rc == SQLITE_OK) rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) {
            std::string why = sqlite3_errmsg(m_db);
            sqlite3_finalize(st);
            throw SqliteFileFailure("Cannot count the rows of " + name + " in \"" + m_path + "\": " + why);
        }
        counts.emplace_back(name, sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    return counts;
}

std::string SqliteFile::integrity() {
    sqlite3_stmt* st = nullptr;
    // The argument 1 limits the check to its first problem. When the prepare or step fails, the
    // error message is returned in place of a result, so any answer other than "ok" means trouble.
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA integrity_check(1)", -1, &st, nullptr);
    std::string result;
    if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    else
        result = sqlite3_errmsg(m_db);
    sqlite3_finalize(st);
    return result;
}

void copyDatabase(SqliteFile& from, SqliteFile& to, const std::string& what) {
    // With -1, one backup step copies every page. BUSY and LOCKED are retried every 20 ms until a
    // step returns any other code.
    sqlite3_backup* b = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!b) throw SqliteFileFailure(describeSqliteError(to.handle(), sqlite3_errcode(to.handle()), what));
    int rc;
    // A desk writing at this moment holds its lock for one save only.
    while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        // The backup records its failure on the destination handle. When that handle shows no
        // error, the step's own code is used.
        const int code = sqlite3_errcode(to.handle()) != SQLITE_OK ? sqlite3_errcode(to.handle()) : rc;
        throw SqliteFileFailure(describeSqliteError(to.handle(), code, what));
    }
}

namespace {

// A file's bytes mapped for reading; empty when the file cannot be mapped.
class MappedFile {
public:
    MappedFile(int fd, long long size) {
        // When the size is zero or the mapping fails, m_data stays null, so at() returns null for
        // every request.
        if (size <= 0) return;
        void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) return;
        m_data = static_cast<const unsigned char*>(p);
        m_size = size;
    }
    ~MappedFile() {
        if (m_data) ::munmap(const_cast<unsigned char*>(m_data), static_cast<std::size_t>(m_size));
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    // The n bytes at `offset`, or null when they lie beyond the mapping.
    const unsigned char* at(long long offset, std::size_t n) const {
        // Example: with m_size 4096, at(4000, 100) asks for bytes up to 4100 and returns null.
        return m_data && offset >= 0 && offset + static_cast<long long>(n) <= m_size ? m_data + offset : nullptr;
    }

private:
    const unsigned char* m_data = nullptr;
    long long m_size = 0;
};

// SQLite stores its integers big-endian.
unsigned get16(const unsigned char* p) { return (unsigned{p[0]} << 8) | p[1]; }
std::uint32_t get32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The entries of the b-tree whose first page is `root` in a database file
// image: the rows of a table, or of a table without row ids (kept as an
// index b-tree, whose inner pages hold entries too). Nullopt when the pages
// do not form a sound tree.
std::optional<long long> entriesOfTree(const MappedFile& file, std::size_t pageSize, std::uint32_t pages,
                                       std::uint32_t root) {
    // Pages are walked depth-first from an explicit stack. Page numbers count from 1, so page p
    // starts at (p-1)*pageSize.
    long long entries = 0;
    std::uint32_t visited = 0;
    std::vector<std::uint32_t> pending{root};
    while (!pending.empty()) {
        const std::uint32_t page = pending.back();
        pending.pop_back();
        // A tree has no more pages than the file; more means a loop.
        if (page == 0 || page > pages || ++visited > pages) return std::nullopt;
        const long long offset = static_cast<long long>(page - 1) * static_cast<long long>(pageSize);
        const unsigned char* data = file.at(offset, pageSize);
        if (!data) return std::nullopt;
        // Page 1 begins with the 100-byte file header, so its b-tree header starts at offset 100.
        // The type byte is at the header's start and the cell count at header+3.
        const std::size_t header = page == 1 ? 100 : 0;
        const unsigned type = data[header];
        const unsigned cells = get16(data + header + 3);
        switch (type) {
            case 13:  // table leaf: one row per cell
            case 10:  // index leaf: one entry per cell
                entries += cells;
                break;
            case 5:  // table interior: child pointers only
            case 2:  // index interior: each cell is an entry and a child
                // Interior headers are 12 bytes and are followed by one 2-byte cell offset per
                // cell. Example: page 1 with 4096-byte pages keeps that array from 112 to
                // 112+2*cells, which must end inside the page.
                if (header + 12 + 2 * static_cast<std::size_t>(cells) > pageSize) return std::nullopt;
                if (type == 2) entries += cells;
                for (unsigned i = 0; i < cells; ++i) {
                    const std::size_t cell = get16(data + header + 12 + 2 * i);
                    // Each interior cell starts with the 4-byte page number of its left child.
                    if (cell + 4 > pageSize) return std::nullopt;
                    pending.push_back(get32(data + cell));
                }
                // The right-most child is stored at header+8, not in any cell.
                pending.push_back(get32(data + header + 8));
                break;
            default: return std::nullopt;
        }
    }
    return entries;
}

}  // namespace

// The sqlite3_file is taken from the connection and read with its xRead. The target is truncated
// on open and created with mode 0640 if missing.
void copyDatabaseFile(SqliteFile& from, const std::string& to, const std::string& what) {
    sqlite3_file* source = nullptr;
    if (sqlite3_file_control(from.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &source) != SQLITE_OK || !source ||
        !source->pMethods)
        throw SqliteFileFailure("Cannot read " + what + ".");
    Fd out(::open(to.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0640));
    if (out.fd < 0) throw SqliteFileFailure(describeWriteError(errno, what));
    constexpr std::size_t kBlock = 1 << 20;
    std::vector<char> block(kBlock), copied(kBlock);
    auto sizeOf = [&] {
        sqlite3_int64 size = 0;
        if (source->pMethods->xFileSize(source, &size) != SQLITE_OK) throw SqliteFileFailure("Cannot read " + what + ".");
        return static_cast<long long>(size);
    };
    auto readSource = [&](long long at, std::size_t n) {
        const int rc = source->pMethods->xRead(source, block.data(), static_cast<int>(n), at);
        // A short read is accepted because SQLite's xRead zero-fills the part of the buffer past
        // the end of the file.
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) throw SqliteFileFailure("Cannot read " + what + ".");
    };
    auto writeAt = [&](long long at, std::size_t n) {
        std::size_t done = 0;
        while (done < n) {
            // The write loop resumes partial writes and retries on EINTR.
            ssize_t w = ::pwrite(out.fd, block.data() + done, n - done, at + static_cast<long long>(done));
            if (w < 0) {
                if (errno == EINTR) continue;
                throw SqliteFileFailure(describeWriteError(errno, what));
            }
            done += static_cast<std::size_t>(w);
        }
    };
    // First pass: no lock, desks work on; what they change meanwhile is
    // caught by the second pass.
    const long long firstSize = sizeOf();
    // Example: with firstSize 2.5 MiB, the blocks are 1 MiB, 1 MiB and 0.5 MiB.
    for (long long at = 0; at < firstSize; at += kBlock) {
        const std::size_t n = static_cast<std::size_t>(std::min<long long>(kBlock, firstSize - at));
        readSource(at, n);
        writeAt(at, n);
    }
    // Desks cannot commit while the second pass holds its read transaction,
    // so the copy goes to the disk now rather than compete with them then.
    if (::fdatasync(out.fd) != 0) throw SqliteFileFailure(describeWriteError(errno, what));
    // Second pass, inside a read transaction: the file cannot change now.
    from.exec("BEGIN");
    try {
        // A read transaction takes its lock at its first read.
        from.exec("SELECT count(*) FROM sqlite_master");
        const long long size = sizeOf();
        for (long long at = 0; at < size; at += kBlock) {
            const std::size_t n = static_cast<std::size_t>(std::min<long long>(kBlock, size - at));
            readSource(at, n);
            // Blocks past the first pass's size were never written, so they are always written
            // now. A short pread also counts as changed.
            const ssize_t have = at < firstSize ? ::pread(out.fd, copied.data(), n, at) : 0;
            if (have != static_cast<ssize_t>(n) || std::memcmp(block.data(), copied.data(), n) != 0) writeAt(at, n);
        }
        // If the file shrank since the first pass, this cuts off the stale tail of the copy.
        if (::ftruncate(out.fd, size) != 0) throw SqliteFileFailure(describeWriteError(errno, what));
        from.exec("COMMIT");
    } catch (...) {
        try {
            from.exec("ROLLBACK");
        } catch (const SqliteFileFailure&) {
        }
        throw;
    }
    // The final flush comes after COMMIT, so desks no longer wait on it.
    if (::fsync(out.fd) != 0) throw SqliteFileFailure(describeWriteError(errno, what));
}

std::vector<std::pair<std::string, long long>> countRowsInFile(const std::string& path) {
    std::vector<std::pair<std::string, std::uint32_t>> roots;
    {
        // The connection lives only in this block, so it is closed before the file is opened
        // again. With create false, a missing file throws instead of being created.
        SqliteFile db(path, false);
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db.handle(), kOrdinaryTables, -1, &st, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                roots.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                   static_cast<std::uint32_t>(sqlite3_column_int64(st, 1)));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw SqliteFileFailure("Cannot read the tables of \"" + path + "\": " + sqlite3_errmsg(db.handle()));
    }
    Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (in.fd < 0 || ::fstat(in.fd, &status) != 0)
        throw SqliteFileFailure("Cannot read \"" + path + "\": " + std::strerror(errno) + ".");
    const MappedFile file(in.fd, status.st_size);
    const unsigned char* head = file.at(0, 100);
    if (!head) throw SqliteFileFailure("\"" + path + "\" is not a database.");
    const unsigned sizeField = get16(head + 16);
    // The page size sits at offset 16 of the header, and the value 1 means 65536. A power of two
    // passes the test because, for example, 4096 & 4095 is 0.
    const std::size_t pageSize = sizeField == 1 ? 65536 : sizeField;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        throw SqliteFileFailure("\"" + path + "\" is not a database.");
    // A partial page at the end of the file is not counted, so a root pointing to it is rejected
    // by entriesOfTree.
    const auto pages = static_cast<std::uint32_t>(status.st_size / static_cast<long long>(pageSize));
    std::vector<std::pair<std::string, long long>> counts;
    for (const auto& [name, root] : roots) {
        const auto entries = entriesOfTree(file, pageSize, pages, root);
        if (!entries)
            throw SqliteFileFailure("The rows of " + name + " in \"" + path + "\" cannot be counted: its pages are damaged.");
        counts.emplace_back(name, *entries);
    }
    return counts;
}

}  // namespace store
