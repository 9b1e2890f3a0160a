#pragma once
// A virtual X display (Xvfb) for the life of the object, for tests and
// benchmarks that need a real window system rather than Qt's offscreen one:
// windows that are mapped, and the embedded browser, which does not run
// offscreen. The server picks a free display number itself (-displayfd), so
// several of these can run side by side; it ends with this object, or with
// this process if that dies first. DISPLAY is set to it on success.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace testing_support {

class VirtualDisplay {
public:
    explicit VirtualDisplay(const char* screen = "1280x1024x24") {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("virtual display: no pipe");
        m_pid = fork();
        if (m_pid < 0) throw std::runtime_error("virtual display: fork failed");
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            stop();
            throw std::runtime_error("virtual display: Xvfb did not start (is the xvfb package installed?)");
        }
        m_name = ":" + number;
        setenv("DISPLAY", m_name.c_str(), 1);
    }
    ~VirtualDisplay() { stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return m_name; }

private:
    void stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    pid_t m_pid = -1;
    std::string m_name;
};

}  // namespace testing_support
