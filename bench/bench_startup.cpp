// Start-up of the program to its mapped main window, against a bare Qt
// window (startup_bare_window: an empty QMainWindow shown maximised, in a
// program that links only Qt Widgets), started in turns in the same run on a
// virtual X display. The time is taken from just before the
// process is started to the X server's notice that its first top-level
// window is mapped (no window manager, so the map is immediate). The
// program starts in a fresh demo installation whose daily backup is already
// made, as on a desk's second start of the day.
//
//   bench_startup [--rounds N] [--also PATH]...
// --also adds another build of the program (an older one, say) to the turns.
// The machine's load averages before and after the turns are printed with
// the figures: on a shared machine they say how far to trust them.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/virtual_display.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Subject {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    std::vector<double> ms;
    std::vector<double> cpuMs;  // processor time of all its threads up to then
    std::string title;  // of the window that was timed
};

std::string ownDirectory() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

pid_t start(const Subject& s, const std::string& dir) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(s.program.c_str())};
    for (const auto& a : s.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(s.program.c_str(), argv.data());
    _exit(127);
}

std::string windowTitle(xcb_connection_t* c, xcb_window_t w) {
    auto cookie = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(xcb_get_property_reply(c, cookie, nullptr), &free);
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       xcb_get_property_value_length(reply.get()));
}

// Processor time the process has had so far, in ms (all threads), from the
// scheduler's own accounting: on a busy machine it tells work from waiting.
double cpuMilliseconds(pid_t pid) {
    double ns = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        if (FILE* f = std::fopen((task.path() / "schedstat").c_str(), "r")) {
            unsigned long long run = 0;
            if (std::fscanf(f, "%llu", &run) == 1) ns += static_cast<double>(run);
            std::fclose(f);
        }
    }
    return ns / 1e6;
}

void drain(xcb_connection_t* c) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) free(e);
}

// Milliseconds from the start of the process to its first mapped top-level
// window; its processor time to then goes to `cpuMs`.
double timeToMappedWindow(xcb_connection_t* c, Subject& s, const std::string& dir, double* cpuMs = nullptr) {
    drain(c);
    const auto t0 = Clock::now();
    const pid_t pid = start(s, dir);
    double ms = -1;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (ms < 0) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (!map->override_redirect && ms < 0) {
                    ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                    s.title = windowTitle(c, map->window);
                }
            }
            free(e);
        }
        if (ms >= 0) {
            if (cpuMs) *cpuMs = cpuMilliseconds(pid);
            break;
        }
        if (xcb_connection_has_error(c)) throw std::runtime_error("lost the X connection");
        if (waitpid(pid, nullptr, WNOHANG) == pid) throw std::runtime_error(s.name + " ended before its window was mapped");
        if (Clock::now() - t0 > std::chrono::seconds(60)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            throw std::runtime_error(s.name + " mapped no window within 60 s");
        }
        poll(&fd, 1, 50);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Let the server finish tearing the client's windows down.
    usleep(100'000);
    return ms;
}

// The machine's load averages (1, 5 and 15 minutes), as /proc/loadavg gives them.
std::string loadAverage() {
    std::string text;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char buf[128] = {};
        if (std::fgets(buf, sizeof buf, f)) text = buf;
        std::fclose(f);
    }
    // The first three fields only.
    size_t end = 0;
    for (int i = 0; i < 3 && end != std::string::npos; ++i) end = text.find(' ', end + (i ? 1 : 0));
    return text.substr(0, end);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    std::vector<Subject> subjects;
    const std::string here = ownDirectory();
    subjects.push_back({"bare Qt window", here + "/startup_bare_window", {}, {}, {}});
    subjects.push_back({"tovirak", here + "/tovirak", {}, {}, {}});
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--also" && i + 1 < argc) {
            const std::string path = std::filesystem::absolute(argv[++i]).string();
            subjects.push_back({path, path, {}, {}, {}});
        } else {
            std::fprintf(stderr, "usage: bench_startup [--rounds N] [--also PATH]...\n");
            return 2;
        }
    }

    try {
        testing_support::VirtualDisplay display;
        testing_support::TempInstallation inst{true};
        const std::string backup = here + "/tovirak-setup --backup '" + inst.dir() + "' >/dev/null 2>&1";
        if (std::system(backup.c_str()) != 0) throw std::runtime_error("the installation's backup failed");

        xcb_connection_t* c = xcb_connect(display.name().c_str(), nullptr);
        if (xcb_connection_has_error(c)) throw std::runtime_error("cannot connect to " + display.name());
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);

        const std::string loadBefore = loadAverage();
        // One start of each first, uncounted: page cache and font cache.
        for (auto& s : subjects) timeToMappedWindow(c, s, inst.dir());
        for (int r = 0; r < rounds; ++r) {
            // Turns in alternating order, so neither side always goes first.
            for (size_t k = 0; k < subjects.size(); ++k) {
                Subject& s = subjects[r % 2 ? subjects.size() - 1 - k : k];
                double cpu = 0;
                s.ms.push_back(timeToMappedWindow(c, s, inst.dir(), &cpu));
                s.cpuMs.push_back(cpu);
            }
        }
        xcb_disconnect(c);
        const std::string loadAfter = loadAverage();

        std::printf("Start-up to the mapped top-level window, %d rounds on %s (ms)\n", rounds,
                    display.name().c_str());
        std::printf("%-32s %7s %7s %7s %7s %9s %7s  %s\n", "subject", "min", "median", "max", "ratio",
                    "cpu med.", "ratio", "window");
        const double bare = median(subjects.front().ms);
        const double bareCpu = median(subjects.front().cpuMs);
        for (const auto& s : subjects) {
            std::printf("%-32s %7.1f %7.1f %7.1f %6.2fx %9.1f %6.2fx  \"%s\"\n", s.name.c_str(),
                        *std::min_element(s.ms.begin(), s.ms.end()), median(s.ms),
                        *std::max_element(s.ms.begin(), s.ms.end()), median(s.ms) / bare,
                        median(s.cpuMs), median(s.cpuMs) / bareCpu, s.title.c_str());
        }
        std::printf("ratio: the subject's median over the bare window's; cpu: processor time of the\n"
                    "process (all threads) until its window was mapped\n");
        std::printf("load average (1, 5, 15 min): %s before, %s after\n", loadBefore.c_str(), loadAfter.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
    return 0;
}
