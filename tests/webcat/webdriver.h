/*
 * Drives a headless browser through a chromedriver child process. The constructor picks a free
 * loopback port, forks and execs the driver on it, polls its status for up to 20 seconds, then
 * opens a session whose id prefixes every later command. Each command goes through session() to
 * call(), which throws when the driver gives no answer or any status but 200; jsonStringAfter then
 * pulls the one string value out of the answer. The destructor ends the session, stops and reaps
 * the driver, and removes the temporary profile directory.
 */
#pragma once
// A small WebDriver client: Debian's chromedriver started on a free loopback
// port, driving Debian's chromium headless. Only the commands the catalogue
// tests use; answers are read for the one value each command returns.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace webcat_test {

// Fixed paths of the driver and of the browser binary; the browser path is passed in the session's
// capabilities.
inline constexpr const char* kChromedriver = "/usr/bin/chromedriver";
inline constexpr const char* kChromium = "/usr/bin/chromium";

// JSON text of a string.
inline std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// The JSON string that follows `"key":` in `json`; nullopt-like empty flag
// through `found`.
inline std::string jsonStringAfter(const std::string& json, const std::string& key,
                                   bool* found = nullptr) {
    if (found) *found = false;
    // The key is searched for with its quotes; key.size()+2 then steps past both quotes to look
    // for the colon.
    auto at = json.find("\"" + key + "\"");
    if (at == std::string::npos) return {};
    at = json.find(':', at + key.size() + 2);
    if (at == std::string::npos) return {};
    ++at;
    while (at < json.size() && (json[at] == ' ' || json[at] == '\n')) ++at;
    // Only a string value is read. A missing key, a missing colon, or a value such as null or an
    // object returns empty and leaves found false.
    if (at >= json.size() || json[at] != '"') return {};
    std::string out;
    // Copies up to the first unescaped quote. An escaped character is handled below, and the
    // loop's ++at then moves past it.
    for (++at; at < json.size() && json[at] != '"'; ++at) {
        if (json[at] != '\\') {
            out += json[at];
            continue;
        }
        const char c = json[++at];
        switch (c) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                unsigned code =
                    static_cast<unsigned>(std::stoul(json.substr(at + 1, 4), nullptr, 16));
                at += 4;
                if (code >= 0xD800 && code <= 0xDBFF && json.compare(at + 1, 2, "\\u") == 0) {
                    const unsigned low =
                        static_cast<unsigned>(std::stoul(json.substr(at + 3, 4), nullptr, 16));
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    at += 6;
                }
                // One to four UTF-8 bytes, chosen by the size of the code point: below 0x80, below
                // 0x800, below 0x10000, or above.
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else if (code < 0x10000) {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xF0 | (code >> 18));
                    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            // An escaped quote, backslash or slash stands for itself.
            default:
                out += c;
        }
    }
    // found is true once a string value was read, even an empty one; element() relies on this to
    // tell a missing element from an empty id.
    if (found) *found = true;
    return out;
}

// Owns one driver process, one HTTP client to it and one browser session. Every command method
// throws std::runtime_error when the driver rejects the command.
class Browser {
public:
    // A desk's window, or a phone's screen (touch, the page's viewport).
    enum class Screen { Desk, Phone };

    // A headless chromium with a screen of this size.
    Browser(int width, int height, Screen screen = Screen::Desk) {
        // The port is chosen before the fork so that the child's --port argument and the parent's
        // client use the same one.
        m_port = freePort();
        // The profile directory is named by process id and port, so browsers open at the same time
        // do not share one.
        m_profile =
            std::filesystem::temp_directory_path() /
            ("webcat-chromium-" + std::to_string(::getpid()) + "-" + std::to_string(m_port));
        m_driver = ::fork();
        // In the child, the process is replaced by the driver. _exit(127) when exec fails keeps
        // the child from running on into the test's own code.
        if (m_driver == 0) {
            const std::string portArg = "--port=" + std::to_string(m_port);
            ::execl(kChromedriver, kChromedriver, portArg.c_str(), "--silent",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The long read timeout leaves time for slow commands such as starting the browser.
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
        m_client->set_read_timeout(60, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls /status every 50 ms until the driver answers at all, giving up after 20 seconds.
        while (!m_client->Get("/status")) {
            if (std::chrono::steady_clock::now() > until)
                throw std::runtime_error("chromedriver did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const std::string size = std::to_string(width) + "," + std::to_string(height);
        // New-session capabilities hold the browser binary, the headless arguments, the window
        // size as "width,height" and the profile directory. A phone screen also gets device
        // metrics with touch and a pixel ratio of 2.
        const std::string body =
            "{\"capabilities\":{\"alwaysMatch\":{\"browserName\":\"chrome\",\"goog:chromeOptions\":"
            "{\"binary\":" +
            jsonString(kChromium) +
            ",\"args\":[\"--headless=new\",\"--no-sandbox\",\"--disable-gpu\",\"--disable-dev-shm-"
            "usage\","
            "\"--no-first-run\",\"--disable-extensions\",\"--lang=en-US\",\"--window-size=" +
            size + "\",\"--user-data-dir=" + m_profile.string() + "\"]" +
            (screen == Screen::Phone
                 ? ",\"mobileEmulation\":{\"deviceMetrics\":{\"width\":" + std::to_string(width) +
                       ",\"height\":" + std::to_string(height) +
                       ",\"pixelRatio\":2.0,\"touch\":true}}"
                 : "") +
            "}}}}";
        // The session id is read from the answer; without one, the driver's whole answer goes into
        // the exception.
        const std::string answer = call("POST", "/session", body);
        m_session = jsonStringAfter(answer, "sessionId");
        if (m_session.empty()) throw std::runtime_error("no browser session: " + answer);
    }

    // Ending the session may fail, but a destructor must not throw, so any error is dropped.
    ~Browser() {
        if (!m_session.empty()) {
            try {
                call("DELETE", "/session/" + m_session, "");
            } catch (...) {
            }
        }
        // The client is dropped before the driver is stopped, and waitpid reaps the child so it
        // does not linger as a zombie.
        m_client.reset();
        if (m_driver > 0) {
            ::kill(m_driver, SIGTERM);
            ::waitpid(m_driver, nullptr, 0);
        }
        // The error_code overload keeps remove_all from throwing, for example when the directory
        // was never created.
        std::error_code ec;
        std::filesystem::remove_all(m_profile, ec);
    }

    // Returns once the driver answers; the answer itself is not examined.
    void go(const std::string& url) {
        session("POST", "/url", "{\"url\":" + jsonString(url) + "}");
    }

    // Runs a script that returns a string (or a value turned into one).
    std::string run(const std::string& script) {
        // The script is wrapped in return String(...), so the value always comes back as a JSON
        // string that jsonStringAfter can read: run("1+1") gives "2".
        const std::string answer = session(
            "POST", "/execute/sync",
            "{\"script\":" + jsonString("return String(" + script + ");") + ",\"args\":[]}");
        return jsonStringAfter(answer, "value");
    }

    // The element of a CSS selector; throws when there is none.
    std::string element(const std::string& css) {
        const std::string answer = session(
            "POST", "/element", "{\"using\":\"css selector\",\"value\":" + jsonString(css) + "}");
        bool found = false;
        // The found flag decides, not an empty result: a missing element gives an error answer
        // with no string under this key.
        std::string id = jsonStringAfter(answer, "element-6066-11e4-a52e-4f735466cecf", &found);
        if (!found) throw std::runtime_error("no element " + css + ": " + answer);
        return id;
    }
    // type, click and text each look the element up again, so they act on whatever matches the
    // selector at that moment.
    void type(const std::string& css, const std::string& text) {
        session("POST", "/element/" + element(css) + "/value",
                "{\"text\":" + jsonString(text) + "}");
    }
    void click(const std::string& css) {
        session("POST", "/element/" + element(css) + "/click", "{}");
    }
    std::string text(const std::string& css) {
        return jsonStringAfter(session("GET", "/element/" + element(css) + "/text", ""), "value");
    }
    void refresh() { session("POST", "/refresh", "{}"); }
    // A PNG of the screen.
    std::string screenshot() {
        // The driver sends the PNG as base64. Each digit adds six bits, and a byte is taken from
        // the top once eight have gathered. For "QQ==", Q is 16, two digits give 12 bits, the top
        // eight are 0x41, and each '=' is skipped.
        const std::string text = jsonStringAfter(session("GET", "/screenshot", ""), "value");
        static const std::string digits =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        unsigned bits = 0;
        int count = 0;
        for (char c : text) {
            const auto at = digits.find(c);
            if (at == std::string::npos) continue;  // padding
            // bits keeps shifting left, but only its low count+6 bits are ever read, so the high
            // bits lost to unsigned wrap do not matter.
            bits = (bits << 6) | static_cast<unsigned>(at);
            count += 6;
            if (count >= 8) {
                count -= 8;
                out += static_cast<char>((bits >> count) & 0xFF);
            }
        }
        return out;
    }

private:
    // Binding to port 0 lets the kernel pick an unused loopback port, which getsockname reads
    // back; the socket is closed before the driver binds that port.
    static int freePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

    // Prefixes a command with the session path, so it is usable only after the constructor has set
    // m_session.
    std::string session(const std::string& method, const std::string& path,
                        const std::string& body) {
        return call(method, "/session/" + m_session + path, body);
    }

    // GET and DELETE are sent without a body; any other method is sent as a POST with a JSON body.
    std::string call(const std::string& method, const std::string& path, const std::string& body) {
        httplib::Result r = method == "GET" ? m_client->Get(path.c_str())
                            : method == "DELETE"
                                ? m_client->Delete(path.c_str())
                                : m_client->Post(path.c_str(), body, "application/json");
        if (!r) throw std::runtime_error("chromedriver did not answer " + method + " " + path);
        // A non-200 status carries the driver's error answer, which goes into the exception.
        if (r->status != 200) throw std::runtime_error(method + " " + path + ": " + r->body);
        return r->body;
    }

    int m_port = 0;
    // Stays -1 unless forked; the destructor signals only a positive pid.
    pid_t m_driver = -1;
    std::filesystem::path m_profile;
    std::unique_ptr<httplib::Client> m_client;
    std::string m_session;
};

}  // namespace webcat_test
