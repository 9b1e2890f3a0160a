#include "webcat/catalogue_server.h"

#include <httplib.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/error.h"
#include "core/text.h"
#include "store/server_link.h"
#include "webcat/catalogue_pages.h"
#include "webcat/catalogue_reader.h"

namespace webcat {

namespace {

namespace fs = std::filesystem;

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr std::uintmax_t kLargestPicture = 8u << 20;
constexpr int kLastPage = 100000;
// Connections the kernel holds for the server until it accepts them. The
// HTTP library listens with a queue of five; a class of pupils opening the
// catalogue at once (or a browser's parallel connections) overflows that,
// and every connection dropped there waits a second for its retry.
constexpr int kListenQueue = 1024;

// The language of a request: a lang value in the address (kept in a cookie
// so the switch holds on the next pages), else the cookie, else the
// browser's preference.
Language languageOf(const httplib::Request& req) {
    if (auto chosen = languageFromCode(req.get_param_value("lang"))) return *chosen;
    for (const std::string& cookie : core::split(req.get_header_value("Cookie"), ';')) {
        const std::string c = core::trim(cookie);
        if (core::startsWith(c, "lang="))
            if (auto chosen = languageFromCode(c.substr(5))) return *chosen;
    }
    return languageFromAcceptLanguage(req.get_header_value("Accept-Language"));
}

// The current address without its lang value, rebuilt from the parameters
// the pages know (nothing else from the request is echoed back).
PageFrame frameOf(const httplib::Request& req) {
    PageFrame frame;
    frame.language = languageOf(req);
    frame.here = req.path.empty() || req.path[0] != '/' ? "/" : req.path;
    char separator = '?';
    for (const char* key : {"q", "page", "code"}) {
        if (!req.has_param(key)) continue;
        frame.here += separator + std::string(key) + "=" + urlEncode(req.get_param_value(key));
        separator = '&';
    }
    return frame;
}

void sendPage(httplib::Response& res, const std::string& html, int status = 200) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(html, kHtml);
}

// A picture name as the book picture folder holds them: letters, digits,
// "-", "_" and ".", no leading dot, a picture extension. Anything else (a
// separator, "..", an encoded byte) is no name of that folder.
std::optional<std::string> pictureType(const std::string& name) {
    if (name.empty() || name.size() > 100 || name[0] == '.') return std::nullopt;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.'))
            return std::nullopt;
    if (name.find("..") != std::string::npos) return std::nullopt;
    const std::string lower = core::asciiLower(name);
    const auto dot = lower.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string ext = lower.substr(dot + 1);
    if (ext == "bmp") return "image/bmp";
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    return std::nullopt;
}

// The niceness the server's threads take: `steps` below the calling thread's,
// at most the kernel's lowest; 0 when they keep the caller's place.
int nicenessBelowCaller(int steps) {
    if (steps <= 0) return 0;
    errno = 0;
    int own = getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    if (own == -1 && errno != 0) own = 0;
    return std::min(19, own + std::max(0, steps));
}

// Names the calling thread as the server's and, unless `niceness` is 0, puts
// it behind the desks: the batch class (it never preempts a thread that
// wakes up to work) at `niceness`. Both apply to this thread alone. A kernel
// that refuses leaves the thread as it was: the pages are still served, only
// without giving way.
void yieldToDesks(int niceness) {
    pthread_setname_np(pthread_self(), kServerThreadName);
    if (niceness <= 0) return;
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
    setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness);
}

// The library's pool of workers, each of which first gives way to the desks.
class YieldingThreadPool : public httplib::TaskQueue {
public:
    YieldingThreadPool(std::size_t threads, int niceness) : m_pool(threads), m_niceness(niceness) {}

    void enqueue(std::function<void()> fn) override {
        m_pool.enqueue([niceness = m_niceness, fn = std::move(fn)] {
            thread_local bool yielded = false;
            if (!yielded) {
                yieldToDesks(niceness);
                yielded = true;
            }
            fn();
        });
    }
    void shutdown() override { m_pool.shutdown(); }

private:
    httplib::ThreadPool m_pool;
    int m_niceness;
};

}  // namespace

struct CatalogueServer::Impl {
    CatalogueReader& reader;
    fs::path pictures;
    ServerLimits limits;
    httplib::Server server;
    bool bound = false;
    std::atomic<bool> finished{false};
    // The listening socket, as the library created it (for its queue length)
    int listening = -1;

    // The niceness of the server's threads, fixed when it is made.
    int niceness;

    Impl(CatalogueReader& r, const std::string& dir, ServerLimits l)
        : reader(r),
          pictures(fs::path(dir) / kPictureFolder),
          limits(l),
          niceness(nicenessBelowCaller(l.niceness)) {}

    // The picture of one of the copies, when the picture folder has one
    // named by its item code.
    std::string pictureAddressOf(const TitleInfo& title) const {
        std::error_code ec;
        for (const auto& copy : title.copies)
            for (const char* ext : {".jpg", ".png", ".bmp"}) {
                const std::string name = copy.itemCode + ext;
                if (pictureType(name) && fs::is_regular_file(pictures / name, ec))
                    return "/" + std::string(kPictureFolder) + "/" + name;
            }
        return {};
    }

    void servePicture(const httplib::Request& req, httplib::Response& res) const {
        const std::string name = req.matches.size() > 1 ? std::string(req.matches[1]) : "";
        const auto type = pictureType(name);
        std::error_code ec;
        const fs::path folder = fs::canonical(pictures, ec);
        if (!type || ec) {
            res.status = 404;
            return;
        }
        // The file itself, links followed, must still be in the folder.
        const fs::path file = fs::canonical(folder / name, ec);
        if (ec || file.parent_path() != folder || !fs::is_regular_file(file, ec) ||
            fs::file_size(file, ec) > kLargestPicture) {
            res.status = 404;
            return;
        }
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            res.status = 404;
            return;
        }
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(bytes, type->c_str());
    }

    void setUp() {
        server.new_task_queue = [n = limits.threads, nice = niceness] {
            return new YieldingThreadPool(n, nice);
        };
        server.set_read_timeout(limits.readTimeoutSeconds, 0);
        server.set_write_timeout(limits.writeTimeoutSeconds, 0);
        server.set_keep_alive_timeout(limits.keepAliveSeconds);
        server.set_keep_alive_max_count(limits.keepAliveRequests);
        server.set_payload_max_length(8192);
        // The library calls this for the socket it will listen on, before
        // binding it; its own options (address reuse) are kept.
        server.set_socket_options([this](socket_t sock) {
            httplib::default_socket_options(sock);
            listening = sock;
        });
        // Pages go out at once, not held back for more bytes to come.
        server.set_tcp_nodelay(true);
        server.set_default_headers({
            {"X-Content-Type-Options", "nosniff"},
            {"Content-Security-Policy",
             "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; form-action 'self'; "
             "base-uri 'none'; frame-ancestors 'none'"},
            {"Referrer-Policy", "no-referrer"},
            {"X-Frame-Options", "DENY"},
        });

        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (req.method != "GET" && req.method != "HEAD") {
                res.status = 405;
                res.set_header("Allow", "GET, HEAD");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (req.headers.size() > limits.maxHeaders) {
                res.status = 431;
                return httplib::Server::HandlerResponse::Handled;
            }
            if (core::characterCount(req.get_param_value("q")) > kMaxSearchCharacters) {
                res.status = 414;
                return httplib::Server::HandlerResponse::Handled;
            }
            if (auto chosen = languageFromCode(req.get_param_value("lang")))
                res.set_header("Set-Cookie", "lang=" + languageCode(*chosen) +
                                                 "; Path=/; Max-Age=31536000; SameSite=Lax");
            return httplib::Server::HandlerResponse::Unhandled;
        });

        server.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
            sendPage(res, homePage(frameOf(req), reader.newest(10)));
        });
        server.Get("/search", [this](const httplib::Request& req, httplib::Response& res) {
            const PageFrame frame = frameOf(req);
            const std::string text = core::trim(req.get_param_value("q"));
            int page = 1;
            if (req.has_param("page")) {
                auto n = core::parseInteger(req.get_param_value("page"));
                if (!n || *n < 1 || *n > kLastPage) {
                    res.status = 400;
                    return;
                }
                page = static_cast<int>(*n);
            }
            if (text.empty()) {
                sendPage(res, homePage(frame, reader.newest(10)));
                return;
            }
            sendPage(res, searchPage(frame, reader.search(text, page)));
        });
        server.Get("/title", [this](const httplib::Request& req, httplib::Response& res) {
            const PageFrame frame = frameOf(req);
            const std::string code = req.get_param_value("code");
            auto title = code.size() > 64 ? std::nullopt : reader.titleOf(code);
            if (!title) {
                sendPage(res, errorPage(frame, 404), 404);
                return;
            }
            sendPage(res, titlePage(frame, *title, pictureAddressOf(*title)));
        });
        server.Get(std::string("/") + kPictureFolder + "/([^/]+)",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       servePicture(req, res);
                   });

        // Every refusal gets the plain page of its status.
        server.set_error_handler(httplib::Server::HandlerWithResponse(
            [](const httplib::Request& req, httplib::Response& res) {
                if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
                res.set_header("Cache-Control", "no-store");
                res.set_content(errorPage(frameOf(req), res.status), kHtml);
                return httplib::Server::HandlerResponse::Handled;
            }));
        server.set_exception_handler(
            [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
                try {
                    if (ep) std::rethrow_exception(ep);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "tovirak-catalogue: %s %s failed: %s\n",
                                 req.method.c_str(), req.path.c_str(), e.what());
                } catch (...) {
                    std::fprintf(stderr, "tovirak-catalogue: %s %s failed\n", req.method.c_str(),
                                 req.path.c_str());
                }
                res.status = 500;
                res.set_header("Cache-Control", "no-store");
                res.set_content(errorPage(frameOf(req), 500), kHtml);
            });
    }
};

ServerLimits limitsFor(const std::string& libraryFile) {
    ServerLimits limits;
    if (!store::readServerLink(libraryFile)) limits.niceness = 0;
    return limits;
}

CatalogueServer::CatalogueServer(CatalogueReader& reader, std::string installationDir,
                                 ServerLimits limits)
    : m_impl(std::make_unique<Impl>(reader, installationDir, limits)) {
    m_impl->setUp();
}

CatalogueServer::~CatalogueServer() { stop(); }

int CatalogueServer::bind(const std::string& host, int port) {
    int bound = port;
    if (port == 0)
        bound = m_impl->server.bind_to_any_port(host);
    else if (!m_impl->server.bind_to_port(host, port))
        bound = -1;
    if (bound <= 0)
        throw core::Error("Cannot listen on " + host + ":" + std::to_string(port) +
                          " (the address is in use or not this machine's)");
    // Listening again on a listening socket only sets its queue length.
    if (m_impl->listening >= 0) ::listen(m_impl->listening, kListenQueue);
    m_impl->bound = true;
    return bound;
}

void CatalogueServer::run() {
    if (!m_impl->bound) return;
    yieldToDesks(m_impl->niceness);
    m_impl->server.listen_after_bind();
}

void CatalogueServer::start() {
    m_impl->finished = false;
    m_thread = std::thread([this] {
        run();
        m_impl->finished = true;
    });
}

void CatalogueServer::stop() {
    if (m_thread.joinable()) {
        // The library only stops a server that is already listening.
        while (!m_impl->server.is_running() && !m_impl->finished)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_impl->server.stop();
        m_thread.join();
    } else {
        m_impl->server.stop();
    }
}

}  // namespace webcat
