#pragma once
// An open file descriptor that is closed when it goes out of scope, so that
// every path out of a file copy or check closes what it opened.

#include <unistd.h>

namespace core {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

}  // namespace core
