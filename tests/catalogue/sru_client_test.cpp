/*
 * Tests the SRU client against three kinds of server: pure address building, a local recorded
 * server from sru_test_server.h, and a spawned yaz-ztest process. Each search goes through
 * catalogue::sruSearchIsbn with the two ISBN forms in kForms and a timeout in seconds. The tests
 * then check the SruAnswer's outcome, records, unreadable count and message. The recorded server
 * keeps every request's parameters, so the request test can check what was sent as well as what
 * came back. The not-listening test and ZtestServer find a free loopback port by binding to port
 * 0, reading the assigned port and closing the socket again.
 */
#include "catalogue/sru_client.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "marc_samples.h"
#include "sru_test_server.h"

extern char** environ;

namespace {

using catalogue::SruAnswer;
using namespace marc_samples;
using sru_test::RecordedSruServer;

// Both forms of one ISBN; the client joins them into one query with " or ", as
// RequestAsksForBothFormsAsMarcXml checks.
const std::vector<std::string> kForms = {"9780261103344", "0261103342"};

std::string param(const httplib::Params& params, const std::string& name) {
    auto it = params.find(name);
    return it == params.end() ? "<none>" : it->second;
}

TEST(SruAddress, ParametersFollowTheServersOwn) {
    // The fixed tail every search address must end with: version, operation, the percent-encoded
    // query, the record count and the schema, in this order.
    const std::string q = "version=1.1&operation=searchRetrieve&query=bath.isbn%3D1%20or%20bath.isbn%3D2"
                          "&maximumRecords=10&recordSchema=marcxml";
    const std::string query = catalogue::sruIsbnQuery("bath.isbn", {"1", "2"});
    EXPECT_EQ(query, "bath.isbn=1 or bath.isbn=2");
    // The server's own address is trimmed of surrounding spaces and its query string is kept. A
    // bare trailing "?" or "&" is reused rather than doubled, so the SRU parameters follow with
    // exactly one separator.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://lx2.loc.gov:210/LCDB", "http://lx2.loc.gov:210/LCDB?" + q},
        {" http://host/sru?x-info-1=yes ", "http://host/sru?x-info-1=yes&" + q},
        {"http://host/sru?", "http://host/sru?" + q},
        {"http://host/sru?a=1&", "http://host/sru?a=1&" + q},
    };
    for (const auto& [server, expected] : cases) EXPECT_EQ(catalogue::sruSearchAddress(server, query, 10), expected);
}

TEST(SruClient, RecordedAnswers) {
    RecordedSruServer server;
    struct Case {
        const char* path;
        SruAnswer::Outcome outcome;
        std::vector<std::string> titles;
        // For the success cases this is "", and find("") is 0, so the message check below passes
        // whatever the message says.
        const char* message;  // part of the message, for failures
        int unreadable = 0;
    };
    // /notmarc counts its one non-MARC record as unreadable but is still NoRecords, not Failed.
    // /several is Records although the server reports 7 hits for 3 records. /noindex is Records
    // only because the client retries under another index.
    const std::vector<Case> cases = {
        {"/one", SruAnswer::Outcome::Records, {"The hobbit"}, ""},
        {"/several", SruAnswer::Outcome::Records, {"The hobbit", "The hobbit (illustrated)", "Der kleine Hobbit"}, ""},
        {"/none", SruAnswer::Outcome::NoRecords, {}, ""},
        {"/notmarc", SruAnswer::Outcome::NoRecords, {}, "", 1},
        {"/broken", SruAnswer::Outcome::Failed, {}, "is not XML"},
        {"/text", SruAnswer::Outcome::Failed, {}, "is not XML"},
        {"/empty", SruAnswer::Outcome::Failed, {}, "is empty"},
        {"/html", SruAnswer::Outcome::Failed, {}, "is not an SRU"},
        {"/status500", SruAnswer::Outcome::Failed, {}, "HTTP status 500"},
        {"/diagnostic", SruAnswer::Outcome::Failed, {}, "refused the search: Query syntax error"},
        {"/noindex", SruAnswer::Outcome::Records, {"The hobbit"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const SruAnswer a = catalogue::sruSearchIsbn(server.address(c.path), kForms, 5);
        EXPECT_EQ(a.outcome, c.outcome) << a.message;
        std::vector<std::string> titles;
        for (const auto& r : a.records) titles.push_back(r.title);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(a.unreadable, c.unreadable);
        EXPECT_NE(a.message.find(c.message), std::string::npos) << a.message;
        // Every failure message must contain the full address that was asked, path included.
        if (c.outcome == SruAnswer::Outcome::Failed)
            EXPECT_NE(a.message.find(server.address(c.path)), std::string::npos) << "names the server";
    }
    // The records keep every field: one answer looked at whole.
    const SruAnswer one = catalogue::sruSearchIsbn(server.address("/one"), kForms, 5);
    ASSERT_EQ(one.records.size(), 1u);
    EXPECT_EQ(one.records[0].author, "Tolkien, J. R. R.");
    EXPECT_EQ(one.records[0].publisher, "Allen & Unwin");
    EXPECT_EQ(one.records[0].isbns, std::vector<std::string>{"9780261103344"});
}

TEST(SruClient, RequestAsksForBothFormsAsMarcXml) {
    RecordedSruServer server;
    catalogue::sruSearchIsbn(server.address("/one"), kForms, 5);
    catalogue::sruSearchIsbn(server.address("/noindex"), kForms, 5);
    const auto sent = server.requests();
    // /one costs one request and /noindex two: the Bath query is refused, then retried under
    // dc.identifier. The order of the requests is kept, so sent[2] is the retry.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(param(sent[0], "operation"), "searchRetrieve");
    EXPECT_EQ(param(sent[0], "version"), "1.1");
    EXPECT_EQ(param(sent[0], "recordSchema"), "marcxml");
    // The request asks for 10 records although 5 is passed. The last argument of sruSearchIsbn is
    // the timeout in seconds, as the slow-server test shows.
    EXPECT_EQ(param(sent[0], "maximumRecords"), "10");
    EXPECT_EQ(param(sent[0], "query"), "bath.isbn=9780261103344 or bath.isbn=0261103342");
    EXPECT_EQ(param(sent[1], "query"), "bath.isbn=9780261103344 or bath.isbn=0261103342");
    EXPECT_EQ(param(sent[2], "query"), "dc.identifier=9780261103344 or dc.identifier=0261103342");
}

TEST(SruClient, SlowServerGivesUpWithinTheTimeout) {
    RecordedSruServer server;
    const auto start = std::chrono::steady_clock::now();
    // /slow holds its answer for up to 20 seconds. With a 2 second timeout the client must give
    // up, and the 8 second bound leaves room for connection setup without letting the server's
    // full wait pass.
    const SruAnswer a = catalogue::sruSearchIsbn(server.address("/slow"), kForms, 2);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(a.outcome, SruAnswer::Outcome::Failed);
    EXPECT_NE(a.message.find("did not answer within 2 seconds"), std::string::npos) << a.message;
    EXPECT_LT(waited, std::chrono::seconds(8));
}

TEST(SruClient, ServerNotListeningIsAMessage) {
    // A port just bound and released: nothing listens there.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    // The port read back by getsockname, converted to host order; by now nothing is bound to it.
    const std::string address = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/db";
    const SruAnswer a = catalogue::sruSearchIsbn(address, kForms, 2);
    EXPECT_EQ(a.outcome, SruAnswer::Outcome::Failed);
    EXPECT_NE(a.message.find("could not be reached"), std::string::npos) << a.message;
}

// Debian's yaz-ztest server: a real SRU implementation on the other end.
class ZtestServer {
public:
    // Finds a free port as the test above does and starts the yaz-ztest binary named by
    // TOVIRAK_YAZ_ZTEST, listening on that port. It then tries to connect every 50 ms, at most 100
    // times (about five seconds), and sets m_ready on the first accepted connection.
    ZtestServer() {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(s);
        m_port = ntohs(addr.sin_port);
        const std::string listen = "tcp:127.0.0.1:" + std::to_string(m_port);
        std::vector<std::string> args = {TOVIRAK_YAZ_ZTEST, "-l", "/dev/null", listen};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // When the spawn fails, m_pid stays 0: the readiness loop does not run, ready() is false
        // and the destructor sends no signal.
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) m_pid = 0;
        // Ready when it accepts a connection.
        for (int i = 0; i < 100 && m_pid; ++i) {
            int c = ::socket(AF_INET, SOCK_STREAM, 0);
            addr.sin_port = htons(static_cast<uint16_t>(m_port));
            const bool up = ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(c);
            if (up) {
                m_ready = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // SIGTERM stops the child and waitpid reaps it, so no zombie process outlives the test.
    ~ZtestServer() {
        if (m_pid) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }
    // The server is addressed under the database path "/Default".
    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/Default"; }

private:
    pid_t m_pid = 0;
    int m_port = 0;
    bool m_ready = false;
};

TEST(SruClient, AgainstYazZtest) {
    ZtestServer ztest;
    ASSERT_TRUE(ztest.ready()) << "yaz-ztest did not start";
    const SruAnswer a = catalogue::sruSearchIsbn(ztest.address(), kForms, 5);
    ASSERT_EQ(a.outcome, SruAnswer::Outcome::Records) << a.message;
    // The test server holds more hits than are asked for.
    EXPECT_EQ(a.records.size(), static_cast<std::size_t>(catalogue::kSruMaximumRecords));
    EXPECT_EQ(a.unreadable, 0);
    // Its sample record, read through the MARCXML reader.
    EXPECT_EQ(a.records[0].title, "How to program a computer");
    EXPECT_EQ(a.records[0].author, "Jack Collins");
    // The language comes back in capitals, as the sample record holds it.
    EXPECT_EQ(a.records[0].language, "ENG");
}

}  // namespace
