/*
 * Computes SHA-256 checksums of files and text with libsodium, copies a file while hashing the
 * bytes it reads, writes files and flushes them with fsync, and runs an external program with its
 * error output captured. Every failure throws BackupFailure with a plain-words message. Write
 * errors pass through describeWriteError, so a full disk or an unwritable folder reads the same
 * wherever it happens. Reads and writes that EINTR interrupts are retried rather than treated as
 * failures.
 */
#include "backup/backup_io.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

#include "core/file_descriptor.h"
#include "store/server_link.h"

namespace backup::io {

namespace {

// Each byte becomes two lowercase digits, high half first, so 0xA5 gives "a5" and a 32-byte digest
// gives 64 characters.
std::string hex(const unsigned char* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

using core::Fd;

// Loops because write may take fewer bytes than asked; it advances by what was written until
// nothing is left, and throws on any error but EINTR.
void writeAll(int fd, const char* data, std::size_t n, const std::string& what) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            throw BackupFailure(describeWriteError(errno, what));
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace


// Reads in 64 KiB blocks, feeding each block into the running hash and adding its length to the
// size. The size is what was actually read, not what stat reports, so size and checksum always
// describe the same bytes.
std::pair<std::string, long long> hashFile(const std::string& path) {
    Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) throw BackupFailure("Cannot read \"" + path + "\": " + std::strerror(errno) + ".");
    if (sodium_init() < 0) throw BackupFailure("The checksum library cannot start.");
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<unsigned char> buffer(1 << 16);
    long long size = 0;
    for (;;) {
        ssize_t r = ::read(in.fd, buffer.data(), buffer.size());
        if (r < 0) {
            if (errno == EINTR) continue;
            throw BackupFailure("Cannot read \"" + path + "\": " + std::strerror(errno) + ".");
        }
        if (r == 0) break;
        crypto_hash_sha256_update(&state, buffer.data(), static_cast<unsigned long long>(r));
        size += r;
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return {hex(digest, sizeof digest), size};
}

// One-shot hash of the whole string, in the same lowercase hex form as hashFile.
std::string hashText(const std::string& text) {
    if (sodium_init() < 0) throw BackupFailure("The checksum library cannot start.");
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return hex(digest, sizeof digest);
}

// Each block is hashed and then written in full, so the returned checksum is that of the bytes
// that went into the copy. The target is created with mode 0640 or truncated if it exists. A full
// disk may only show at fsync, which throws like a failed write.
std::string copyFile(const std::string& from, const std::string& to) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) throw BackupFailure("Cannot read \"" + from + "\": " + std::strerror(errno) + ".");
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640));
    if (out.fd < 0) throw BackupFailure(describeWriteError(errno, "\"" + to + "\""));
    if (sodium_init() < 0) throw BackupFailure("The checksum library cannot start.");
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t r = ::read(in.fd, buffer.data(), buffer.size());
        if (r < 0) {
            if (errno == EINTR) continue;
            throw BackupFailure("Cannot read \"" + from + "\": " + std::strerror(errno) + ".");
        }
        if (r == 0) break;
        crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char*>(buffer.data()),
                                  static_cast<unsigned long long>(r));
        writeAll(out.fd, buffer.data(), static_cast<std::size_t>(r), "\"" + to + "\"");
    }
    if (::fsync(out.fd) != 0) throw BackupFailure(describeWriteError(errno, "\"" + to + "\""));
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return hex(digest, sizeof digest);
}

// The fsync means the text is on the disk before a caller renames the file into place; the
// directory entry itself is flushed separately by syncDirectory.
void writeFileDurably(const std::string& path, const std::string& text) {
    Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640));
    if (out.fd < 0) throw BackupFailure(describeWriteError(errno, "\"" + path + "\""));
    writeAll(out.fd, text.data(), text.size(), "\"" + path + "\"");
    if (::fsync(out.fd) != 0) throw BackupFailure(describeWriteError(errno, "\"" + path + "\""));
}

// Binary mode keeps the bytes unchanged; only a file that cannot be opened throws.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BackupFailure("Cannot read \"" + path + "\".");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Best effort: a directory that cannot be opened, or an fsync that fails, passes without an error.
void syncDirectory(const std::string& path) {
    Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) ::fsync(dir.fd);
}


// The pipe is close-on-exec, so in the child only the copy that dup2 puts on descriptor 2 survives
// exec. Standard input and output go to /dev/null, so the program cannot wait for terminal input.
// The argument pointers are built before fork and point into `argv`.
int runProgram(const std::vector<std::string>& argv, std::string& errors) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw BackupFailure("Cannot start " + argv[0] + ".");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw BackupFailure("Cannot start " + argv[0] + ".");
    }
    if (pid == 0) {
        ::dup2(pipeFds[1], 2);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
        }
        ::execvp(args[0], args.data());
        // This runs only when execvp failed: the message goes to descriptor 2, which is now the
        // pipe, so the parent gets it in `errors`, and exit code 127 marks a program that could
        // not be started.
        const std::string msg = "cannot run " + argv[0] + ": " + std::strerror(errno) + "\n";
        (void)!::write(2, msg.data(), msg.size());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent's write end was closed first, so read reaches end-of-file once the child and
    // anything it spawned exit. The pipe is read to the end before waitpid, so a child with a lot
    // of error output never blocks on a full pipe.
    errors.clear();
    char buffer[4096];
    for (;;) {
        ssize_t r = ::read(pipeFds[0], buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        errors.append(buffer, static_cast<std::size_t>(r));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) errors.pop_back();
    // A program killed by a signal reports 128 plus the signal number, for example 137 for SIGKILL
    // (9), so only a normal exit with 0 counts as success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Any file that readServerLink can read counts as a link file.
bool isLinkFile(const std::string& path) { return store::readServerLink(path).has_value(); }

}  // namespace backup::io
