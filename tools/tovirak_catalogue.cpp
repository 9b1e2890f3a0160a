// tovirak-catalogue: the read-only web catalogue for readers.
//
//   tovirak-catalogue DIR [--listen ADDRESS:PORT]
//
// Serves the library of the installation folder DIR (its TOVIRAK.ABS, a
// database file or a server link file) at ADDRESS:PORT, 127.0.0.1:8080 by
// default, until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "core/error.h"
#include "core/text.h"
#include "webcat/catalogue_reader.h"
#include "webcat/catalogue_server.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: tovirak-catalogue DIR [--listen ADDRESS:PORT]\n");
    return 2;
}

// "host:port", "[v6]:port" or ":port" (every address).
bool parseListen(const std::string& text, std::string& host, int& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty()) host = "0.0.0.0";
    auto n = core::parseInteger(text.substr(colon + 1));
    if (!n || *n < 1 || *n > 65535) return false;
    port = static_cast<int>(*n);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir, host = "127.0.0.1";
    int port = 8080;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--listen" && i + 1 < argc) {
            if (!parseListen(argv[++i], host, port)) {
                std::fprintf(stderr, "tovirak-catalogue: \"%s\" is no ADDRESS:PORT\n", argv[i]);
                return 2;
            }
        } else if (arg.empty() || arg[0] == '-' || !dir.empty()) {
            return usage();
        } else {
            dir = arg;
        }
    }
    if (dir.empty()) return usage();

    // The signals are taken by one thread that stops the server; every other
    // thread (started below) inherits them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        const std::string library = (std::filesystem::path(dir) / "TOVIRAK.ABS").string();
        webcat::CatalogueReader reader(library, 8, 60);
        reader.open();
        webcat::CatalogueServer server(reader, dir, webcat::limitsFor(library));
        const int bound = server.bind(host, port);
        std::thread stopper([&] {
            int received = 0;
            sigwait(&signals, &received);
            server.stop();
        });
        stopper.detach();
        std::printf("tovirak-catalogue: serving %s at http://%s:%d/\n", library.c_str(),
                    host.find(':') != std::string::npos ? ("[" + host + "]").c_str() : host.c_str(),
                    bound);
        std::fflush(stdout);
        server.run();
        std::printf("tovirak-catalogue: stopped\n");
        return 0;
    } catch (const core::Error& e) {
        std::fprintf(stderr, "tovirak-catalogue: %s\n", e.what());
        return 1;
    }
}
