#pragma once
// The web catalogue's HTTP server: the pages of webcat/catalogue_pages.h over
// the reader of webcat/catalogue_reader.h, on cpp-httplib.
//
// It answers GET and HEAD only (405 otherwise). A request line longer than
// the library's limit (8 KiB) is refused with 414 and a header line longer
// than 8 KiB with 400; more than `maxHeaders` headers (431), or a search
// text longer than kMaxSearchCharacters (414), is refused with a plain page.
// A connection that sends nothing for `readTimeoutSeconds` (in the middle of
// a request) or `keepAliveSeconds` (between requests) is closed. Files are
// served from the installation's book picture folder alone, by plain file
// names. Any failure inside shows a plain error page; the engine's message
// goes to the log, never to the browser.
//
// The catalogue gives way to the desks: its threads (the one running run()
// and every worker) run in the kernel's batch class at the niceness in
// ServerLimits, so on a machine a desk shares with it the desk's
// SAVE gets the processor first and the catalogue takes what is left.

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace webcat {

class CatalogueReader;

struct ServerLimits {
    std::size_t maxHeaders = 64;
    int readTimeoutSeconds = 5;
    int writeTimeoutSeconds = 5;
    int keepAliveSeconds = 5;
    std::size_t keepAliveRequests = 100;
    // Connections served at once; more wait in the queue.
    std::size_t threads = 64;
    // How many steps of niceness the server's threads take below the thread
    // that constructs the server, in the batch class; they never go past the
    // kernel's lowest (19). 0 or less: the threads keep the caller's place
    // (class and niceness), so the server never runs ahead of the program
    // that started it.
    int niceness = 10;
};

// The limits tovirak-catalogue serves the library `libraryFile` with: the
// defaults, and on a server its threads ten steps behind the desks. On a
// database file they stay level with the desks: there every reader holds the
// file's shared lock while it reads and a desk's SAVE waits for it, so a
// reader put behind everything else on the machine keeps the desk waiting
// longer than the processor time it leaves it (measured on a busy machine:
// the SAVE under load was slower with the readers behind than level in most
// runs).
ServerLimits limitsFor(const std::string& libraryFile);

// The name the server's threads carry (in /proc and in top).
inline constexpr const char* kServerThreadName = "tovirak-webcat";

// The folder of book pictures in the installation, the only one served.
inline constexpr const char* kPictureFolder = "imgbook";

class CatalogueServer {
public:
    // `installationDir`: the library's folder (for its picture folder).
    CatalogueServer(CatalogueReader& reader, std::string installationDir, ServerLimits limits = {});
    ~CatalogueServer();
    CatalogueServer(const CatalogueServer&) = delete;
    CatalogueServer& operator=(const CatalogueServer&) = delete;

    // Binds the address (port 0: any free port) and returns the port bound;
    // throws core::Error when the address cannot be bound.
    int bind(const std::string& host, int port);
    // Serves until stop(); returns at once when not bound. The calling
    // thread takes the server threads' place behind the desks.
    void run();
    // run() on a thread of its own (tests); stop() or the destructor ends it.
    void start();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::thread m_thread;
};

}  // namespace webcat
