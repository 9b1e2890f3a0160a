#pragma once
// A bare TCP client for requests no HTTP client library would send as they
// are: over-long lines, paths with "..", unfinished requests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace webcat_test {

class RawConnection {
public:
    explicit RawConnection(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection() {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_fd >= 0; }

    // Sends all of it; false when the server has closed meanwhile.
    bool send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Everything the server sends until it closes the connection or `limit`
    // passes; `closed` says which.
    std::string receiveAll(std::chrono::milliseconds limit, bool* closed = nullptr) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + limit;
        if (closed) *closed = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return out;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return out;
            char buf[4096];
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                if (closed) *closed = true;
                return out;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
    }

private:
    int m_fd = -1;
};

// The whole exchange of one request on a connection of its own.
inline std::string rawExchange(int port, const std::string& request, bool* closed = nullptr) {
    RawConnection c(port);
    if (!c.connected() || !c.send(request)) return {};
    return c.receiveAll(std::chrono::seconds(10), closed);
}

// The status code of a raw response, 0 when there is none.
inline int statusOf(const std::string& response) {
    if (response.compare(0, 9, "HTTP/1.1 ") != 0 || response.size() < 12) return 0;
    return std::stoi(response.substr(9, 3));
}

}  // namespace webcat_test
