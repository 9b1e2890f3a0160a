// The connection to the database server when the network or the server
// fails: a server that never answers is reported in time, a dropped
// connection is made again by the next action with its table marks, and a
// commit whose answer was lost is reported as it really ended.
//
// A small relay on 127.0.0.1 stands between the desk and the test server
// (which listens on a Unix socket only): it passes everything on, and cuts
// the connection when told, or just before or just after it passes a COMMIT.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "circulation/borrowing.h"
#include "circulation/returning.h"
#include "circulation/withdrawal.h"
#include "core/clock.h"
#include "core/error.h"
#include "store/connection.h"
#include "store/data_module.h"
#include "store/engine_access.h"
#include "store/pq_library.h"
#include "store/server_link.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// A listening TCP socket on 127.0.0.1 with a port of its own.
int listenLocal(int& port) {
    // Binds with the port left at zero so the kernel picks any free loopback port; getsockname
    // then reads the chosen port back into `port` for the caller.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port = ntohs(a.sin_port);
    return fd;
}

// Repeats write until every byte is out, since one write may take only part of the buffer; returns
// false as soon as a write fails or writes nothing, leaving the rest unsent.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The relay. One thread passes bytes both ways for every connection.
class Relay {
public:
    // CutBeforeCommit drops the bytes that carry the COMMIT and closes the pair, so the server
    // never sees it. CutAfterCommit passes it on and lets the server answer, then closes the pair
    // before the answer reaches the desk.
    enum class Fault { None, CutBeforeCommit, CutAfterCommit };

    // The listener exists before the thread starts, so loop() can poll it from its first pass.
    explicit Relay(std::string serverSocket) : m_serverSocket(std::move(serverSocket)) {
        m_listener = listenLocal(m_port);
        m_thread = std::thread([this] { loop(); });
    }
    // The thread is joined before m_pairs is touched, so only one thread ever works on the pairs.
    ~Relay() {
        m_stop = true;
        m_thread.join();
        for (auto& p : m_pairs) closePair(p);
        ::close(m_listener);
    }

    int port() const { return m_port; }
    // The next COMMIT a desk sends meets this fault.
    void arm(Fault fault) { m_fault = fault; }
    // Counts fired faults, so a test can check that an armed fault was used exactly once: before
    // it reads faultsDone() + 1.
    int faultsDone() const { return m_faultsDone; }
    // Cuts every connection now, as a network or a server restart would.
    void cutAll() {
        // Only the relay thread may close pairs, so this raises a flag and waits until loop()
        // clears it. When cutAll returns, every connection open at the call is closed. The 20 ms
        // poll timeout keeps the wait short.
        m_cut = true;
        while (m_cut) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // While set, new connections are closed as soon as they come.
    void setRefusing(bool on) { m_refusing = on; }

private:
    struct Pair {
        int desk = -1;
        int server = -1;
    };

    // Sets both descriptors to -1 after closing, so a second call does nothing and loop() can tell
    // a closed pair by desk < 0.
    static void closePair(Pair& p) {
        if (p.desk >= 0) ::close(p.desk);
        if (p.server >= 0) ::close(p.server);
        p.desk = p.server = -1;
    }

    // Opens a fresh connection to the server's Unix socket for each accepted desk. It returns -1
    // when the socket or the connect fails, and the caller then closes the desk side.
    int connectServer() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", m_serverSocket.c_str());
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }

    // Bytes from the desk: passed on, unless they carry the COMMIT a fault
    // waits for.
    void fromDesk(Pair& p, const char* data, std::size_t size) {
        // The fault is read once, so the test and the action that follows agree even if arm() runs
        // meanwhile.
        const Fault fault = m_fault;
        // While a fault is armed, any chunk read from the desk that contains the text COMMIT
        // counts as the commit. This needs the desk's traffic in plain text.
        const bool commit = fault != Fault::None && std::string_view(data, size).find("COMMIT") != std::string_view::npos;
        if (!commit) {
            if (!writeAll(p.server, data, size)) closePair(p);
            return;
        }
        // Disarmed before acting, so only one COMMIT meets the fault and a retry of the same
        // action passes through untouched.
        m_fault = Fault::None;
        if (fault == Fault::CutAfterCommit && writeAll(p.server, data, size)) {
            // The server's answer comes, and is never passed on.
            pollfd w{p.server, POLLIN, 0};
            char answer[256];
            if (::poll(&w, 1, 5000) > 0) (void)!::read(p.server, answer, sizeof answer);
        }
        closePair(p);
        // Counted in both fault kinds, whether or not the COMMIT was written.
        ++m_faultsDone;
    }

    void loop() {
        char buffer[65536];
        while (!m_stop) {
            // Cuts are done here, on the relay thread, and m_cut is cleared afterwards, which
            // releases cutAll().
            if (m_cut) {
                for (auto& p : m_pairs) closePair(p);
                m_pairs.clear();
                m_cut = false;
            }
            // Slot 0 is the listener; pair i takes slots 1 + 2i (desk) and 2 + 2i (server). Closed
            // pairs stay in m_pairs until the erase at the end of the pass, so these slots stay
            // aligned with the pairs they were built from.
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            for (const auto& p : m_pairs) {
                fds.push_back({p.desk, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            // A timeout or an error just starts the next pass, which also rechecks m_stop and
            // m_cut.
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int desk = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                // While refusing, the desk is accepted and closed at once, so the client sees its
                // connection end as a server that cannot be reached.
                const int server = desk >= 0 && !m_refusing ? connectServer() : -1;
                if (server >= 0)
                    m_pairs.push_back({desk, server});
                else if (desk >= 0)
                    ::close(desk);
            }
            for (std::size_t i = 0; i < m_pairs.size(); ++i) {
                Pair& p = m_pairs[i];
                const pollfd& d = fds[1 + 2 * i];
                const pollfd& s = fds[2 + 2 * i];
                // POLLHUP and POLLERR also lead to a read, which then returns zero or less and
                // closes the pair.
                if (p.desk >= 0 && (d.revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::read(p.desk, buffer, sizeof buffer);
                    if (n <= 0)
                        closePair(p);
                    else
                        fromDesk(p, buffer, static_cast<std::size_t>(n));
                }
                // Bytes from the server go back to the desk unchanged; a failed read or write
                // closes both sides.
                if (p.server >= 0 && (s.revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::read(p.server, buffer, sizeof buffer);
                    if (n <= 0 || !writeAll(p.desk, buffer, static_cast<std::size_t>(n))) closePair(p);
                }
            }
            // Pairs closed in this pass are dropped only now, after the index walk over fds is
            // done.
            std::erase_if(m_pairs, [](const Pair& p) { return p.desk < 0; });
        }
    }

    std::string m_serverSocket;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    // Read and changed only by the relay thread once it runs, and by the destructor after the
    // join; the other threads talk to it through the atomics below.
    std::vector<Pair> m_pairs;  // the relay thread's own
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_refusing{false};
    std::atomic<Fault> m_fault{Fault::None};
    std::atomic<int> m_faultsDone{0};
};

// The Unix socket of the test server named by TOVIRAK_TEST_SERVER.
std::string testServerSocket() {
    // Parses the test server's conninfo string with libpq and keeps its host value. That value is
    // the socket directory, and .s.PGSQL.5432 is the PostgreSQL socket file name for port 5432.
    // With no host keyword the result is just "/.s.PGSQL.5432".
    const std::string server = testing_support::testServer();
    PQconninfoOption* options = store::pq().PQconninfoParse(server.c_str(), nullptr);
    std::string host;
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, "host") == 0 && o->val) host = o->val;
    store::pq().PQconninfoFree(options);
    return host + "/.s.PGSQL.5432";
}

// A demo library on the test server, and a link to it through the relay.
class ThroughRelay : public ::testing::Test {
protected:
    // The relay member is built before this body runs, so it exists even when the test server is
    // missing and the body returns early.
    ThroughRelay() : relay(testServerSocket()) {
        if (testing_support::testServer().empty()) {
            ADD_FAILURE() << "TOVIRAK_TEST_SERVER is not set: this test needs the test server";
            return;
        }
        auto link = store::readServerLink(inst.library());
        if (!link) {
            ADD_FAILURE() << "the test library is not on the server";
            return;
        }
        // libpq takes the last value of a repeated keyword, so these replace the link's own host
        // and port and send the desk through the relay. Encryption is turned off so the relay can
        // find COMMIT in the bytes.
        link->conninfo += " host=127.0.0.1 port=" + std::to_string(relay.port()) +
                          " sslmode=disable gssencmode=disable";
        // The relayed link is written into its own folder, while `direct` keeps the original link
        // and reaches the server without the relay.
        std::filesystem::create_directories(inst.path("relay"));
        relayedLibrary = inst.path("relay/TOVIRAK.ABS");
        store::writeServerLink(relayedLibrary, *link);
        direct.setFileName(inst.library());
        direct.open();
    }

    // A desk reaching the library through the relay.
    std::unique_ptr<store::DataModule> desk() {
        // Each call opens a new workstation and library connection through the relay, in
        // multi-user mode.
        auto data = std::make_unique<store::DataModule>();
        data->dbSETCLT.setFileName(inst.workstation());
        data->dbTOVIRAK.setFileName(relayedLibrary);
        data->dbTOVIRAK.setMultiUser(true);
        data->dbSETCLT.open();
        data->dbTOVIRAK.open();
        return data;
    }

    // One field of one copy, read past the relay.
    std::string copyField(const std::string& code, const char* field) {
        // Reads through `direct`, so the result shows what the server holds no matter what the
        // relay did. A missing row gives "(gone)", which the withdrawal cases expect.
        auto rows = store::select(direct, std::string("SELECT \"") + field + "\" FROM \"tBUKU\" WHERE \"KDBARANG\" = ?", {code});
        return rows.empty() ? std::string("(gone)") : std::get<std::string>(rows[0][0]);
    }
    std::int64_t count(const std::string& sql, const std::vector<store::Value>& params = {}) {
        // Takes the first column of the first row as an integer; at() throws if the query returned
        // nothing.
        return std::get<std::int64_t>(store::select(direct, sql, params).at(0).at(0));
    }

    // Members are destroyed in reverse order: `direct` closes first, then the relay stops, then
    // the installation goes.
    testing_support::TempInstallation inst{true};
    Relay relay;
    std::string relayedLibrary;
    store::Connection direct{"direct"};
};

// ---- A server that never answers ---------------------------------------------

TEST(ServerReach, SilentOrAbsentServerIsReportedWithinTenSeconds) {
    // In the listening case the server accepts and never answers; in the other, the port is closed
    // again, so nothing listens on it.
    struct Case {
        const char* name;
        bool listening;  // accepts connections (and says nothing)
    };
    for (const Case c : {Case{"accepts and never answers", true}, Case{"nothing listens", false}}) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        int port = 0;
        int listener = listenLocal(port);
        if (!c.listening) {
            ::close(listener);
            listener = -1;
        }
        std::vector<int> accepted;
        std::atomic<bool> stop{false};
        // Holds each accepted socket open without writing, so the desk's handshake waits for an
        // answer that never comes. With no listener the thread ends at once.
        std::thread acceptor([&] {
            while (listener >= 0 && !stop) {
                pollfd p{listener, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) accepted.push_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
            }
        });
        const std::string link = dir.path("TOVIRAK.ABS");
        store::writeServerLink(link, {"host=127.0.0.1 port=" + std::to_string(port) + " dbname=library user=desk",
                                      "tovirak_library"});
        // The promise is shared with the desk thread, so it stays alive however long that thread
        // takes.
        auto opened = std::make_shared<std::promise<std::string>>();
        auto answer = opened->get_future();
        std::thread desk([opened, link] {
            store::Connection c("dbTOVIRAK");
            c.setFileName(link);
            try {
                c.open();
                opened->set_value("opened");
            } catch (const core::Error& e) {
                opened->set_value(e.what());
            }
        });
        const auto start = Clock::now();
        // 20 s is only the test's own limit; the timing check below demands far less.
        const bool answered = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        // Whatever happened, the desk thread gets its answer: the silent
        // server's connections close.
        stop = true;
        acceptor.join();
        // Closing the accepted sockets ends any handshake still waiting, so desk.join() cannot
        // hang.
        for (int fd : accepted) ::close(fd);
        if (listener >= 0) ::close(listener);
        desk.join();
        ASSERT_TRUE(answered) << "still waiting after 20 s";
        const std::string message = answer.get();
        EXPECT_NE(message.find("cannot be reached"), std::string::npos) << message;
        EXPECT_NE(message.find(link), std::string::npos) << message;
        // The 10 s limit plus 1 s of margin.
        EXPECT_LE(took.count(), 11000) << message;
    }
}

// ---- A dropped connection ----------------------------------------------------

TEST_F(ThroughRelay, NextActionMakesTheConnectionAgainOnceWithItsTableMarks) {
    // The row count taken before any cut is the value each reconnect must reproduce.
    auto data = desk();
    store::Connection& lib = data->dbTOVIRAK;
    store::Table history(lib, "tSEJARAH");
    history.open();
    const std::int64_t rows = history.recordCount();

    // Dropped while idle: the next reading action makes it again by itself.
    relay.cutAll();
    // The first read after an idle cut must reconnect by itself and give the same count.
    EXPECT_EQ(history.recordCount(), rows);
    // The desk still holds the table: another workstation may not empty it.
    {
        // A second connection that cannot empty the table shows that the desk took its table mark
        // again on reconnect.
        store::Table other(direct, "tSEJARAH");
        other.open();
        EXPECT_FALSE(other.emptyTable());
    }

    // Dropped inside a transaction: what it did is not saved, and it says so.
    lib.begin();
    // This update reaches the server inside the transaction that the next cut destroys.
    store::execute(lib, "UPDATE \"tBUKU\" SET \"TITLE\" = 'HALF WRITTEN' WHERE \"KDBARANG\" = ?", {"1202611020002"});
    relay.cutAll();
    try {
        store::execute(lib, "UPDATE \"tBUKU\" SET \"TITLE\" = 'HALF WRITTEN' WHERE \"KDBARANG\" = ?", {"1202611020003"});
        ADD_FAILURE() << "a statement went through in a lost transaction";
    } catch (const core::Error& e) {
        // rfind with position 0 checks that the message starts with that text.
        EXPECT_EQ(std::string(e.what()).rfind("Nothing was saved", 0), 0u) << e.what();
    }
    EXPECT_THROW(lib.commit(), core::Error);
    lib.rollback();
    EXPECT_FALSE(lib.inTransaction());
    // Counted through `direct`: the update made before the cut must not be on the server.
    EXPECT_EQ(count("SELECT count(*) FROM \"tBUKU\" WHERE \"TITLE\" = 'HALF WRITTEN'"), 0);

    // The server gone for good: the next action tries once, then says so.
    relay.cutAll();
    relay.setRefusing(true);
    const auto start = Clock::now();
    try {
        history.recordCount();
        ADD_FAILURE() << "read with no server";
    } catch (const core::Error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be reached"), std::string::npos) << e.what();
    }
    // The failing read must give up within the same 10 s limit as a silent server, plus margin.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(11));
    // Back again: the next action goes through.
    relay.setRefusing(false);
    EXPECT_EQ(history.recordCount(), rows);
    lib.begin();
    // A full write and commit after the server comes back proves the connection works again, not
    // only reads.
    store::execute(lib, "UPDATE \"tBUKU\" SET \"TITLE\" = 'WRITTEN' WHERE \"KDBARANG\" = ?", {"1202611020004"});
    lib.commit();
    EXPECT_EQ(copyField("1202611020004", "TITLE"), "WRITTEN");
}

// ---- A commit whose answer was lost -------------------------------------------

TEST_F(ThroughRelay, CommitCutOffIsReportedAsItEnded) {
    enum class Step { Save, Post, Withdraw };
    struct Case {
        const char* name;
        Step step;
        Relay::Fault fault;
    };
    const Case cases[] = {
        {"SAVE, commit landed", Step::Save, Relay::Fault::CutAfterCommit},
        {"SAVE, commit never reached the server", Step::Save, Relay::Fault::CutBeforeCommit},
        {"POST, commit landed", Step::Post, Relay::Fault::CutAfterCommit},
        {"POST, commit never reached the server", Step::Post, Relay::Fault::CutBeforeCommit},
        {"withdrawal, commit landed", Step::Withdraw, Relay::Fault::CutAfterCommit},
        {"withdrawal, commit never reached the server", Step::Withdraw, Relay::Fault::CutBeforeCommit},
    };
    // A fixed clock, so the loan and return dates do not depend on when the test runs.
    core::FixedClock clock(core::DateTime::fromParts(2026, 12, 12, 9, 0, 0));
    auto data = desk();
    circulation::openDeskTables(*data);
    circulation::openWithdrawalTables(*data);
    // The cases run in order and share state: SAVE uses copies 2–3, then 4–5. POST returns 5, then
    // 4. Withdrawal uses 6, then 7.
    int nextFree = 2;               // the demo's free copies
    std::vector<std::string> lent;  // copies the SAVE cases lent
    auto freeCopy = [](int n) {
        char code[20];
        // Four-digit zero padding after the fixed prefix; n = 2 gives "1202611020002".
        std::snprintf(code, sizeof code, "120261102%04d", n);
        return std::string(code);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a cut after the commit lets it land on the server.
        const bool landed = c.fault == Relay::Fault::CutAfterCommit;
        // Taken before the action, so the check below shows this action fired exactly one fault.
        const int faults = relay.faultsDone();
        auto ani = circulation::findMember(*data, "ANI.RIVERSIDE");
        ASSERT_TRUE(ani);
        switch (c.step) {
            case Step::Save: {
                // Two copies lent in one batch.
                const std::string codes[] = {freeCopy(nextFree), freeCopy(nextFree + 1)};
                nextFree += 2;
                circulation::loadBorrowStaging(*data, *ani);
                for (const auto& code : codes) {
                    auto check = circulation::checkCopyForBorrow(*data, code, 99, circulation::CopySource::ItemCode);
                    ASSERT_EQ(check.check, circulation::CopyCheck::Ready) << code << " " << check.message;
                    circulation::stageLoan(*data, clock, "Desk", *ani, *check.copy);
                }
                // The status before saving is what an unsaved commit must leave behind.
                const std::string before = copyField(codes[0], "STATUS");
                relay.arm(c.fault);
                auto out = circulation::saveLoans(*data);
                EXPECT_EQ(relay.faultsDone(), faults + 1);
                // Checked on the server: both copies are lent, or neither is.
                for (const auto& code : codes) EXPECT_EQ(copyField(code, "STATUS"), landed ? "B" : before) << code;
                if (landed) {
                    EXPECT_FALSE(out.error) << *out.error;
                    EXPECT_EQ(out.saved, 2);
                } else {
                    ASSERT_TRUE(out.error);
                    EXPECT_EQ(out.error->rfind(circulation::kNothingSavedMessage, 0), 0u) << *out.error;
                    // Saved again once the connection is back: each copy lent once.
                    out = circulation::saveLoans(*data);
                    EXPECT_FALSE(out.error) << *out.error;
                    EXPECT_EQ(out.saved, 2);
                }
                for (const auto& code : codes) {
                    lent.push_back(code);
                    EXPECT_EQ(copyField(code, "STATUS"), "B") << code;
                    // One loan row per copy shows that the retry did not lend a copy twice.
                    EXPECT_EQ(count("SELECT count(*) FROM \"tKARTU\" WHERE \"KDBARANG\" = ?", {code}), 1) << code;
                }
                break;
            }
            case Step::Post: {
                // A loan of the SAVE cases comes back.
                ASSERT_FALSE(lent.empty());
                // Taken from the back, so the first POST case returns the last copy lent.
                const std::string code = lent.back();
                lent.pop_back();
                const auto historyBefore = count("SELECT count(*) FROM \"tSEJARAH\" WHERE \"KDBARANG\" = ?", {code});
                circulation::loadReturnView(*data, *ani);
                ASSERT_TRUE(circulation::takeBack(*data, clock, "Desk", *ani, code).staged) << code;
                relay.arm(c.fault);
                auto out = circulation::postReturns(*data, clock, "Desk", ani->code);
                EXPECT_EQ(relay.faultsDone(), faults + 1);
                // "A" after a landed return, and still "B" when the commit never arrived.
                EXPECT_EQ(copyField(code, "STATUS"), landed ? "A" : "B");
                if (landed) {
                    EXPECT_FALSE(out.error) << *out.error;
                    EXPECT_EQ(out.posted, 1);
                } else {
                    ASSERT_TRUE(out.error);
                    EXPECT_EQ(out.error->rfind(circulation::kNothingPostedMessage, 0), 0u) << *out.error;
                    out = circulation::postReturns(*data, clock, "Desk", ani->code);
                    EXPECT_FALSE(out.error) << *out.error;
                    EXPECT_EQ(out.posted, 1);
                }
                EXPECT_EQ(copyField(code, "STATUS"), "A");
                // Exactly one new history row, whichever way the first attempt ended.
                EXPECT_EQ(count("SELECT count(*) FROM \"tSEJARAH\" WHERE \"KDBARANG\" = ?", {code}), historyBefore + 1);
                break;
            }
            case Step::Withdraw: {
                const std::string code = freeCopy(nextFree++);
                ASSERT_EQ(circulation::stageWithdrawal(*data, code).result, circulation::WithdrawalStage::Staged);
                const std::string before = copyField(code, "STATUS");
                relay.arm(c.fault);
                auto out = circulation::postWithdrawals(*data, clock, "Desk");
                EXPECT_EQ(relay.faultsDone(), faults + 1);
                // A landed withdrawal removes the copy's row, which copyField reports as "(gone)".
                EXPECT_EQ(copyField(code, "STATUS"), landed ? "(gone)" : before);
                if (landed) {
                    EXPECT_FALSE(out.error) << *out.error;
                    EXPECT_EQ(out.withdrawn, 1);
                } else {
                    ASSERT_TRUE(out.error);
                    EXPECT_EQ(out.error->rfind(circulation::kNothingWithdrawnMessage, 0), 0u) << *out.error;
                    out = circulation::postWithdrawals(*data, clock, "Desk");
                    EXPECT_FALSE(out.error) << *out.error;
                    EXPECT_EQ(out.withdrawn, 1);
                }
                EXPECT_EQ(copyField(code, "STATUS"), "(gone)");
                // One row in tHIBAH shows that the withdrawal was recorded once, even after a
                // retry.
                EXPECT_EQ(count("SELECT count(*) FROM \"tHIBAH\" WHERE \"KDBARANG\" = ?", {code}), 1);
                break;
            }
        }
    }
}

}  // namespace
