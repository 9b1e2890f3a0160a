// Several desks in real processes on one library, racing and dying:
//
//   lend     two desks lend the same free copy at the same moment, then both
//            post its return: never two loans of one copy, exactly one return
//   kill     a desk killed (-9) in the middle of a borrow SAVE and of a return
//            POST; the library stays whole and doing it again writes nothing
//            twice
//   codes    two desks take the next item code at the same moment: every copy
//            created gets a code of its own
//   empty    emptying a table another desk's process holds open is refused,
//            and allowed once that process has been killed
//   batch    as kill, with five copies lent and returned in each SAVE and
//            POST: a killed batch is whole or absent, never partly written
//   restart  (server only) the database server stopped at once and started
//            again in the middle of a five-copy SAVE or POST: the desk says
//            "saved" exactly when the batch landed, and nothing is partial.
//            Runs its own server in the folder given by --cluster, with
//            commits made durable, since it stops that server.
//
// After every part the whole library is checked with plain SQL: each copy
// "B" has exactly one open loan and each open loan a copy "B", each member's
// count equals the member's open loans, and the history holds no return twice.
//
// The library is a demo installation, on SQLite or (TOVIRAK_TEST_SERVER set)
// on the PostgreSQL server, as the test fixture makes it. Prints the counts;
// exits non-zero when any round broke a rule.
//
//   stress_desks [--rounds N] [--kills N] [--batches N] [--restarts N]
//                [--cluster DIR] [--only lend|kill|codes|empty|batch|restart]

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/book_entry.h"
#include "catalogue/item_codes.h"
#include "circulation/borrowing.h"
#include "circulation/desk_tables.h"
#include "circulation/returning.h"
#include "core/clock.h"
#include "core/error.h"
#include "desk_workstation.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

using circulation_test::freeCopy;
using circulation_test::kAni;
using circulation_test::kEldest;
using circulation_test::Workstation;
using core::DateTime;

// ---- Talking to a desk process ----------------------------------------------
// Each desk process has one end of a socket pair; the parent sends a command,
// the desk does it and answers. Fixed-size messages keep it simple.

enum class Op { Stage, Save, TakeBack, Post, NextCode, Quit };

struct Command {
    Op op = Op::Quit;
    int round = 0;
    char member[32] = {};
};

struct Reply {
    int count = 0;       // staged, saved, posted, attempts
    int refused = 0;     // copies not saved, returns dropped, codes found taken
    int errors = 0;      // engine errors reported to the librarian
    int uncertain = 0;   // the librarian was told it is not known whether it was saved
    char text[64] = {};  // the code created, or the first error
};

bool sendAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool receiveAll(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void copyText(char* to, std::size_t size, const std::string& from) {
    std::snprintf(to, size, "%s", from.c_str());
}

// A child process running `body` on its end of a socket pair. The child never
// returns: it leaves with _exit, so nothing the parent opened is closed or
// flushed twice.
struct Desk {
    pid_t pid = -1;
    int fd = -1;

    Reply ask(const Command& command) const {
        Reply reply;
        if (!sendAll(fd, &command, sizeof command) || !receiveAll(fd, &reply, sizeof reply)) {
            reply.errors = 1;
            copyText(reply.text, sizeof reply.text, "desk process gone");
        }
        return reply;
    }
    void send(const Command& command) const { sendAll(fd, &command, sizeof command); }
    Reply receive() const {
        Reply reply;
        if (!receiveAll(fd, &reply, sizeof reply)) {
            reply.errors = 1;
            copyText(reply.text, sizeof reply.text, "desk process gone");
        }
        return reply;
    }
    void finish() {
        Command quit;
        sendAll(fd, &quit, sizeof quit);
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    void kill() {
        ::kill(pid, SIGKILL);
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
};

Desk startDesk(const std::function<void(int fd)>& body) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        std::perror("socketpair");
        std::exit(2);
    }
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        ::close(fds[0]);
        int code = 0;
        try {
            body(fds[1]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "desk process: %s\n", e.what());
            code = 3;
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(fds[1]);
    return Desk{pid, fds[0]};
}

// Answers commands with `handle` until Quit; an engine error becomes a reply.
void serve(int fd, const std::function<Reply(const Command&)>& handle) {
    Command command;
    while (receiveAll(fd, &command, sizeof command) && command.op != Op::Quit) {
        Reply reply;
        try {
            reply = handle(command);
        } catch (const std::exception& e) {
            reply.errors = 1;
            copyText(reply.text, sizeof reply.text, e.what());
        }
        if (!sendAll(fd, &reply, sizeof reply)) break;
    }
}

// ---- Reading the library ----------------------------------------------------

// Rows of `table` matching a condition of the program's dialect.
long long countWhere(store::Connection& lib, const std::string& table, const std::string& filter) {
    store::Table t(lib, table);
    t.setFilter(filter);
    t.setFiltered(true);
    t.open();
    return t.recordCount();
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

struct CopyState {
    std::string status;
    std::string borrower;
    long long loans = 0;
};

CopyState copyState(store::Connection& lib, const std::string& code) {
    CopyState s;
    store::Table books(lib, "tBUKU");
    books.setIndexName("iKodeBuku");
    books.open();
    if (books.findKey({code})) {
        s.status = books.asString("STATUS");
        s.borrower = books.asString("KDFANGGOTA");
    }
    s.loans = countWhere(lib, "tKARTU", "KDBARANG = " + quoted(code));
    return s;
}

std::int64_t onLoanCount(store::Connection& lib, const std::string& member) {
    store::Table members(lib, "tANGGOTA");
    members.setIndexName("iKDFANGGOTA");
    members.open();
    if (!members.findKey({member})) return -1;
    return members.asInteger("JLHPINJAM");
}

// Copies whose status and open loans disagree ("B" without an open loan, an
// open loan of a copy not "B", two open loans of one copy), and members whose
// count of loans differs from their open loans.
int brokenRows(store::Connection& lib, const std::vector<std::string>& copies,
               const std::vector<std::string>& members) {
    int broken = 0;
    for (const auto& code : copies) {
        CopyState s = copyState(lib, code);
        const bool lent = s.status == "B";
        if (s.loans > 1 || lent != (s.loans == 1)) ++broken;
    }
    for (const auto& member : members)
        if (onLoanCount(lib, member) != countWhere(lib, "tKARTU", "KDFANGGOTA = " + quoted(member)))
            ++broken;
    return broken;
}

// The whole library's rules, each as the number of rows that break it, read
// with plain SQL (the same text on both engines).
struct LibraryRule {
    const char* rule;
    const char* sql;
};
const LibraryRule kLibraryRules[] = {
    {"copies \"B\" without exactly one open loan",
     "SELECT count(*) FROM \"tBUKU\" b WHERE b.\"STATUS\" = 'B' AND (SELECT count(*) FROM \"tKARTU\" k "
     "WHERE k.\"KDBARANG\" = b.\"KDBARANG\" AND k.\"STATUS\" = 'B') <> 1"},
    {"open loans of a copy that is not \"B\"",
     "SELECT count(*) FROM \"tKARTU\" k WHERE k.\"STATUS\" = 'B' AND NOT EXISTS (SELECT 1 FROM \"tBUKU\" b "
     "WHERE b.\"KDBARANG\" = k.\"KDBARANG\" AND b.\"STATUS\" = 'B')"},
    {"members whose count differs from their open loans",
     "SELECT count(*) FROM \"tANGGOTA\" a WHERE a.\"JLHPINJAM\" <> (SELECT count(*) FROM \"tKARTU\" k "
     "WHERE k.\"KDFANGGOTA\" = a.\"KDFANGGOTA\" AND k.\"STATUS\" = 'B')"},
    {"returns in the history twice",
     "SELECT count(*) FROM (SELECT h.\"KDBARANG\", h.\"KDFANGGOTA\", h.\"TGPINJAM\", h.\"TGKEMBALI\" "
     "FROM \"tSEJARAH\" h GROUP BY h.\"KDBARANG\", h.\"KDFANGGOTA\", h.\"TGPINJAM\", h.\"TGKEMBALI\" "
     "HAVING count(*) > 1) twice"},
};

// Prints each broken rule; returns how many are broken.
int brokenLibraryRules(const std::string& library, const char* part) {
    store::Connection lib("rules");
    lib.setFileName(library);
    lib.open();
    int broken = 0;
    for (const auto& r : kLibraryRules) {
        const auto rows = store::select(lib, r.sql);
        const std::int64_t n = std::get<std::int64_t>(rows.at(0).at(0));
        if (n != 0) {
            ++broken;
            std::fprintf(stderr, "  %s: the library has %lld %s\n", part, static_cast<long long>(n), r.rule);
        }
    }
    return broken;
}

// ---- The desk's steps, as the transaction window runs them -------------------

// Every round lends at its own time, so a round's loan is never mistaken for
// an earlier one's.
DateTime roundTime(int round, int step) {
    return DateTime::fromParts(2021, 1, 4, 9, 0, 0).addSeconds(round * 600LL + step * 60LL);
}

Reply stageFor(store::DataModule& data, int round, const std::string& memberCode,
               const std::vector<std::string>& codes) {
    Reply r;
    core::FixedClock clock(roundTime(round, 0));
    auto member = circulation::findMember(data, memberCode);
    if (!member) throw core::Error("member " + memberCode + " not found");
    circulation::loadBorrowStaging(data, *member);
    for (const auto& code : codes) {
        auto check = circulation::checkCopyForBorrow(data, code, 99, circulation::CopySource::ItemCode);
        if (check.check == circulation::CopyCheck::Ready) {
            circulation::stageLoan(data, clock, "Desk", *member, *check.copy);
            ++r.count;
        }
    }
    return r;
}

Reply save(store::DataModule& data) {
    Reply r;
    auto out = circulation::saveLoans(data);
    r.count = out.saved;
    r.refused = static_cast<int>(out.notSaved.size());
    if (out.error) {
        r.errors = 1;
        r.uncertain = out.error->rfind(circulation::kSaveUncertainMessage, 0) == 0;
        copyText(r.text, sizeof r.text, *out.error);
    }
    return r;
}

Reply takeBackFor(store::DataModule& data, int round, const std::string& memberCode,
                  const std::vector<std::string>& codes) {
    Reply r;
    core::FixedClock clock(roundTime(round, 1));
    auto member = circulation::findMember(data, memberCode);
    if (!member) throw core::Error("member " + memberCode + " not found");
    circulation::loadReturnView(data, *member);
    for (const auto& code : codes)
        r.count += circulation::takeBack(data, clock, "Desk", *member, code).staged ? 1 : 0;
    return r;
}

Reply post(store::DataModule& data, int round, const std::string& memberCode) {
    Reply r;
    core::FixedClock clock(roundTime(round, 2));
    auto out = circulation::postReturns(data, clock, "Desk", memberCode);
    r.count = out.posted;
    r.refused = static_cast<int>(out.dropped.size());
    if (out.error) {
        r.errors = 1;
        r.uncertain = out.error->rfind(circulation::kPostUncertainMessage, 0) == 0;
        copyText(r.text, sizeof r.text, *out.error);
    }
    return r;
}

std::string workstationCopy(const testing_support::TempInstallation& inst,
                            const std::string& name) {
    const std::string file = inst.path(name);
    std::filesystem::copy_file(inst.workstation(), file,
                               std::filesystem::copy_options::overwrite_existing);
    return file;
}

struct Totals {
    int failures = 0;
    void fail(const char* what, int round, const std::string& detail = {}) {
        if (++failures <= 10)
            std::fprintf(stderr, "  round %d: %s%s%s\n", round, what, detail.empty() ? "" : ": ",
                         detail.c_str());
    }
};

// ---- lend: two desks, one copy -----------------------------------------------

int lendRace(int rounds) {
    testing_support::TempInstallation inst(true);
    const std::string code = freeCopy(5);
    const char* members[2] = {kAni, kEldest};
    std::vector<Desk> desks;
    for (int i = 0; i < 2; ++i) {
        const std::string file = workstationCopy(inst, "SETCLT" + std::to_string(i) + ".ABS");
        desks.push_back(startDesk([&, file](int fd) {
            Workstation ws(file, inst.library());
            circulation::openDeskTables(ws.data);
            serve(fd, [&](const Command& c) -> Reply {
                switch (c.op) {
                    case Op::Stage:
                        return stageFor(ws.data, c.round, c.member, {code});
                    case Op::Save:
                        return save(ws.data);
                    case Op::TakeBack:
                        return takeBackFor(ws.data, c.round, c.member, {code});
                    case Op::Post:
                        return post(ws.data, c.round, c.member);
                    default:
                        return Reply{};
                }
            });
        }));
    }
    store::Connection lib("check");
    lib.setFileName(inst.library());
    lib.setMultiUser(true);
    lib.open();

    Totals t;
    int doubleLoans = 0, noLoan = 0, saveErrors = 0, doublePosts = 0, noPost = 0, postErrors = 0;
    long long history = countWhere(lib, "tSEJARAH", "KDBARANG = " + quoted(code));
    // Both desks are told, then both answers are read: the two SAVEs (and the
    // two POSTs) run at the same time.
    auto both = [&](Op op, int round, const char* m0, const char* m1, Reply out[2]) {
        Command c[2];
        const char* ms[2] = {m0, m1};
        for (int i = 0; i < 2; ++i) {
            c[i].op = op;
            c[i].round = round;
            copyText(c[i].member, sizeof c[i].member, ms[i]);
            desks[i].send(c[i]);
        }
        for (int i = 0; i < 2; ++i) out[i] = desks[i].receive();
    };
    for (int round = 0; round < rounds; ++round) {
        Reply staged[2], saved[2];
        both(Op::Stage, round, members[0], members[1], staged);
        if (staged[0].count + staged[1].count != 2) {
            t.fail("a desk could not stage the free copy", round,
                   std::string(staged[0].text) + staged[1].text);
            break;
        }
        both(Op::Save, round, "", "", saved);
        saveErrors += saved[0].errors + saved[1].errors;
        CopyState s = copyState(lib, code);
        const int savedTotal = saved[0].count + saved[1].count;
        if (s.loans > 1 || savedTotal > 1) {
            ++doubleLoans;
            t.fail("double loan", round);
        }
        if (s.loans == 0) {
            // Both desks refused (each told the librarian nothing was saved):
            // a SAVE that always refused would never lend twice either.
            ++noLoan;
            t.fail("neither desk lent the free copy", round,
                   std::string(saved[0].text) + " / " + saved[1].text);
            continue;
        }
        if (s.status != "B" || savedTotal != 1) t.fail("copy and loan disagree", round, s.status);

        // Both desks take the copy back for its borrower and post at once.
        Reply taken[2], posted[2];
        both(Op::TakeBack, round, s.borrower.c_str(), s.borrower.c_str(), taken);
        if (taken[0].count + taken[1].count != 2) {
            t.fail("a desk could not stage the return", round);
            break;
        }
        both(Op::Post, round, s.borrower.c_str(), s.borrower.c_str(), posted);
        postErrors += posted[0].errors + posted[1].errors;
        const int postedTotal = posted[0].count + posted[1].count;
        const long long nowHistory = countWhere(lib, "tSEJARAH", "KDBARANG = " + quoted(code));
        if (postedTotal > 1 || nowHistory > history + 1) {
            ++doublePosts;
            t.fail("return posted twice", round);
        }
        if (postedTotal == 0) {
            ++noPost;
            t.fail("neither desk posted the return", round,
                   std::string(posted[0].text) + " / " + posted[1].text);
        }
        history = nowHistory;
        CopyState after = copyState(lib, code);
        if (postedTotal == 1 && (after.loans != 0 || after.status != "A"))
            t.fail("return posted but the copy is not free", round, after.status);
        if (postedTotal == 0) {
            // Neither desk posted (each told the librarian so): one posts it now,
            // so the next round starts with the copy free.
            Command again{Op::Post, round, {}};
            copyText(again.member, sizeof again.member, s.borrower);
            if (desks[0].ask(again).count != 1) {
                t.fail("the return could not be posted again", round);
                break;
            }
            history = countWhere(lib, "tSEJARAH", "KDBARANG = " + quoted(code));
        }
    }
    for (auto& d : desks) d.finish();
    const int broken = brokenRows(lib, {code}, {kAni, kEldest});
    std::printf(
        "lend: %d rounds, two desks lending one copy: %d double loans, %d rounds where both "
        "desks refused (%d engine errors); same return posted by two desks: %d posted twice, "
        "%d rounds where neither posted (%d engine errors); %d broken rows\n",
        rounds, doubleLoans, noLoan, saveErrors, doublePosts, noPost, postErrors, broken);
    return t.failures + broken + brokenLibraryRules(inst.library(), "lend");
}

// ---- kill: a desk dies in the middle of SAVE or POST --------------------------

// Runs one step in a fresh desk process; with `killAfter` set, kills it that
// long after the step began. Returns true when the step finished before the
// kill (or ran unkilled).
bool runDying(const std::function<void(store::DataModule&)>& prepare,
              const std::function<void(store::DataModule&)>& step, const std::string& workstation,
              const std::string& library, std::optional<std::chrono::microseconds> killAfter,
              std::chrono::microseconds* took = nullptr) {
    Desk d = startDesk([&](int fd) {
        Workstation ws(workstation, library);
        circulation::openDeskTables(ws.data);
        prepare(ws.data);
        char go = 1;
        sendAll(fd, &go, 1);
        const auto start = std::chrono::steady_clock::now();
        step(ws.data);
        const long long us = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        sendAll(fd, &us, sizeof us);
        // Wait for the parent's word (or the kill) before leaving.
        receiveAll(fd, &go, 1);
    });
    char ready = 0;
    if (!receiveAll(d.fd, &ready, 1)) {
        d.kill();
        throw core::Error("desk process died while preparing");
    }
    if (killAfter) {
        std::this_thread::sleep_for(*killAfter);
        ::kill(d.pid, SIGKILL);
    }
    long long us = 0;
    const bool finished = receiveAll(d.fd, &us, sizeof us);
    if (took) *took = std::chrono::microseconds(us);
    if (!killAfter) {
        char done = 1;
        sendAll(d.fd, &done, 1);
    }
    ::close(d.fd);
    int status = 0;
    ::waitpid(d.pid, &status, 0);
    return finished;
}

// The copies a part lends: one, or a batch of five.
std::vector<std::string> copiesToLend(int count) {
    std::vector<std::string> codes;
    for (int n = 7; n < 7 + count; ++n) codes.push_back(freeCopy(n));
    return codes;
}

// How many of `codes` have status `status`.
int withStatus(store::Connection& lib, const std::vector<std::string>& codes, const char* status) {
    int n = 0;
    for (const auto& code : codes)
        if (copyState(lib, code).status == status) ++n;
    return n;
}

int killRounds(int rounds, int batch) {
    const char* part = batch == 1 ? "kill" : "batch";
    testing_support::TempInstallation inst(true);
    const std::vector<std::string> codes = copiesToLend(batch);
    const int all = static_cast<int>(codes.size());
    const std::string workstation = workstationCopy(inst, "SETCLTK.ABS");
    const std::string library = inst.library();
    store::Connection lib("check");
    lib.setFileName(library);
    lib.setMultiUser(true);
    lib.open();

    auto stage = [&](int round) {
        return [&, round](store::DataModule& data) { stageFor(data, round, kAni, codes); };
    };
    auto stageReturn = [&](int round) {
        return [&, round](store::DataModule& data) { takeBackFor(data, round, kAni, codes); };
    };
    auto saveStep = [](store::DataModule& data) { circulation::saveLoans(data); };
    auto postStep = [](int round) {
        return [round](store::DataModule& data) { post(data, round, kAni); };
    };
    auto nothing = [](store::DataModule&) {};

    // How long one SAVE and one POST take here: the kills land within that.
    std::chrono::microseconds saveTook{0}, postTook{0}, took{0};
    const int calibration = 5;
    for (int round = 0; round < calibration; ++round) {
        runDying(stage(round), saveStep, workstation, library, std::nullopt, &took);
        saveTook += took;
        runDying(stageReturn(round), postStep(round), workstation, library, std::nullopt, &took);
        postTook += took;
    }
    saveTook /= calibration;
    postTook /= calibration;

    std::mt19937 random(20210104);
    Totals t;
    int saveBroken = 0, postBroken = 0, saveTwice = 0, postTwice = 0, partial = 0;
    int saveDone = 0, postDone = 0;
    auto historyOf = [&] {
        long long n = 0;
        for (const auto& code : codes) n += countWhere(lib, "tSEJARAH", "KDBARANG = " + quoted(code));
        return n;
    };
    long long history = historyOf();
    auto pick = [&](std::chrono::microseconds span) {
        std::uniform_int_distribution<long long> d(0, span.count() * 3 / 2);
        return std::chrono::microseconds(d(random));
    };
    for (int round = calibration; round < calibration + rounds; ++round) {
        // Borrow SAVE, killed part way; then SAVE again on the same desk.
        if (runDying(stage(round), saveStep, workstation, library, pick(saveTook))) ++saveDone;
        if (brokenRows(lib, codes, {kAni}) != 0) {
            ++saveBroken;
            t.fail("broken rows after a killed SAVE", round);
        }
        if (const int lent = withStatus(lib, codes, "B"); lent != 0 && lent != all) {
            ++partial;
            t.fail("part of a batch lent after a killed SAVE", round, std::to_string(lent));
        }
        runDying(nothing, saveStep, workstation, library, std::nullopt);
        for (const auto& code : codes) {
            CopyState s = copyState(lib, code);
            if (s.loans != 1 || s.status != "B") {
                ++saveTwice;
                t.fail("SAVE again after the kill", round,
                       code + ": " + std::to_string(s.loans) + " loans, status " + s.status);
            }
        }
        if (brokenRows(lib, codes, {kAni}) != 0) {
            ++saveTwice;
            t.fail("broken rows after SAVE again", round);
        }

        // Return POST, killed part way; then POST again on the same desk.
        if (runDying(stageReturn(round), postStep(round), workstation, library, pick(postTook)))
            ++postDone;
        if (brokenRows(lib, codes, {kAni}) != 0) {
            ++postBroken;
            t.fail("broken rows after a killed POST", round);
        }
        if (const int back = withStatus(lib, codes, "A"); back != 0 && back != all) {
            ++partial;
            t.fail("part of a batch returned after a killed POST", round, std::to_string(back));
        }
        runDying(nothing, postStep(round), workstation, library, std::nullopt);
        const long long nowHistory = historyOf();
        const int back = withStatus(lib, codes, "A");
        if (back != all || nowHistory != history + all || brokenRows(lib, codes, {kAni}) != 0) {
            ++postTwice;
            t.fail("POST again after the kill", round,
                   std::to_string(back) + " copies back, " + std::to_string(nowHistory - history) +
                       " history rows");
        }
        history = nowHistory;
    }
    std::printf(
        "%s: %d rounds each of %d cop%s (kill within %lld us of a SAVE, %lld us of a POST): SAVE "
        "killed %d times before it finished, %d broken rows after, %d rounds where SAVE again "
        "wrote wrong; POST killed %d times before it finished, %d broken rows after, %d rounds "
        "where POST again wrote wrong; %d batches partly written\n",
        part, rounds, all, all == 1 ? "y" : "ies", static_cast<long long>(saveTook.count() * 3 / 2),
        static_cast<long long>(postTook.count() * 3 / 2), rounds - saveDone, saveBroken, saveTwice,
        rounds - postDone, postBroken, postTwice, partial);
    return t.failures + brokenLibraryRules(library, part);
}

// ---- codes: two desks, the next item code ------------------------------------

// The book entry window's steps for a new copy: propose from the shared
// counter, accept, check and create. A code another desk created meanwhile is
// reported taken (the counter moves on) and the librarian asks again; so does
// an engine error shown to the librarian.
Reply createCopy(store::DataModule& data, int round) {
    Reply r;
    core::FixedClock clock(DateTime::fromParts(2021, 1, 4, 10, 0, 0));
    catalogue::BookForm form;
    form.title = "Race " + std::to_string(round);
    catalogue::CodeCheckSteps steps;
    steps.confirm = [](const std::string&) { return true; };
    steps.refuseNew = [] { return std::string(); };
    store::Table& books = data.table(catalogue::kBookCodes.itemTable);
    steps.insertNew = [&](const std::string& code) {
        catalogue::insertBook(books, form, code, "Desk", clock.now());
    };
    std::mt19937 random(static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(round));
    for (int attempt = 0; attempt < 20; ++attempt) {
        // A librarian asks again only after reading the message.
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ++r.count;
        try {
            store::Table& counters = data.openTable("tbUMUM", "iKasus");
            auto proposal = catalogue::proposeCode(counters, catalogue::kBookCodes, clock.now());
            auto parts = catalogue::chooseProposal(proposal, catalogue::ProposalAnswer::Yes);
            auto code = catalogue::assembleCode(catalogue::kBookCodes, parts->datePart,
                                                parts->sequencePart);
            auto check =
                catalogue::checkCode(books, counters, catalogue::kBookCodes, code.code, steps);
            if (check.outcome == catalogue::CodeOutcome::Created) {
                copyText(r.text, sizeof r.text, code.code);
                return r;
            }
            ++r.refused;
        } catch (const core::Error& e) {
            if (r.errors++ == 0) std::fprintf(stderr, "createCopy: %s\n", e.what());
            if (books.state() == store::Table::State::Insert) books.cancel();
        }
    }
    return r;
}

int codeRace(int rounds) {
    testing_support::TempInstallation inst(true);
    std::vector<Desk> desks;
    for (int i = 0; i < 2; ++i) {
        const std::string file = workstationCopy(inst, "SETCLT" + std::to_string(i) + ".ABS");
        desks.push_back(startDesk([&, file](int fd) {
            Workstation ws(file, inst.library(), inst.users());
            serve(fd, [&](const Command& c) { return createCopy(ws.data, c.round); });
        }));
    }
    store::Connection lib("check");
    lib.setFileName(inst.library());
    lib.setMultiUser(true);
    lib.open();

    Totals t;
    int same = 0, taken = 0, errors = 0, notCreated = 0, duplicates = 0;
    for (int round = 0; round < rounds; ++round) {
        Command c{Op::NextCode, round, {}};
        for (auto& d : desks) d.send(c);
        Reply r[2] = {desks[0].receive(), desks[1].receive()};
        taken += r[0].refused + r[1].refused;
        errors += r[0].errors + r[1].errors;
        if (r[0].refused + r[1].refused + r[0].errors + r[1].errors > 0) ++same;
        for (const auto& reply : r)
            if (reply.text[0] == '\0' || std::strlen(reply.text) != 13) {
                ++notCreated;
                t.fail("no copy created", round, reply.text);
            }
        if ((r[0].text[0] != '\0' && std::strcmp(r[0].text, r[1].text) == 0) ||
            countWhere(lib, "tBUKU", "KDBARANG = " + quoted(r[0].text)) > 1 ||
            countWhere(lib, "tBUKU", "KDBARANG = " + quoted(r[1].text)) > 1) {
            ++duplicates;
            t.fail("two copies with one code", round, r[0].text);
        }
    }
    for (auto& d : desks) d.finish();
    std::printf(
        "codes: %d rounds, two desks creating a copy at once: %d codes given twice, %d copies "
        "not created; %d rounds where both desks were first offered the same code (%d found "
        "taken, %d engine errors, then asked again)\n",
        rounds, duplicates, notCreated, same, taken, errors);
    return t.failures + brokenLibraryRules(inst.library(), "codes");
}

// ---- empty: a table held by another process ----------------------------------

int emptyingRounds(int rounds) {
    testing_support::TempInstallation inst(true);
    store::Connection lib("mine");
    lib.setFileName(inst.library());
    lib.setMultiUser(true);
    lib.open();
    Totals t;
    int wronglyEmptied = 0, stillRefused = 0;
    long long longestWait = 0;
    for (int round = 0; round < rounds; ++round) {
        Desk holder = startDesk([&](int fd) {
            store::Connection other("other");
            other.setFileName(inst.library());
            other.setMultiUser(true);
            other.open();
            store::Table held(other, "tSEJARAH");
            held.open();
            char ready = 1;
            sendAll(fd, &ready, 1);
            ::pause();
        });
        char ready = 0;
        if (!receiveAll(holder.fd, &ready, 1)) {
            t.fail("the holding process died", round);
            holder.kill();
            continue;
        }
        store::Table mine(lib, "tSEJARAH");
        mine.open();
        if (mine.emptyTable()) {
            ++wronglyEmptied;
            t.fail("emptied a table another process holds", round);
        }
        holder.kill();
        // A server lets go of a dead desk's marks once it notices the
        // connection is gone, a moment after the kill; the file's marks go
        // with the process. Asked again as a librarian would, for 5 seconds.
        const auto killed = std::chrono::steady_clock::now();
        bool emptied = mine.emptyTable();
        while (!emptied && std::chrono::steady_clock::now() - killed < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            emptied = mine.emptyTable();
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - killed)
                                .count();
        if (waited > longestWait) longestWait = waited;
        if (!emptied) {
            ++stillRefused;
            t.fail("still refused 5 s after the holder was killed", round,
                   mine.emptyFailureReason());
        }
    }
    std::printf(
        "empty: %d rounds: %d times emptied while another process held the table, %d times "
        "refused after that process was killed (allowed at most %lld ms after the kill)\n",
        rounds, wronglyEmptied, stillRefused, static_cast<long long>(longestWait));
    return t.failures;
}

// ---- restart: the server stopped and started again mid-batch ------------------

// Runs the test cluster script on `cluster`; true when it succeeded.
bool clusterScript(const std::string& action, const std::string& cluster) {
    const std::string command =
        std::string(TOVIRAK_PG_CLUSTER_SCRIPT) + " " + action + " '" + cluster + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

// What a desk told the librarian after a SAVE or POST.
enum class Told { Saved, NotSaved, NotKnown };
Told toldBy(const Reply& r) {
    return r.errors == 0 ? Told::Saved : r.uncertain ? Told::NotKnown : Told::NotSaved;
}

int restartRounds(int rounds, const std::string& cluster) {
    if (cluster.empty()) {
        std::fprintf(stderr, "restart: --cluster DIR is needed (a server of its own to stop)\n");
        return 1;
    }
    if (!clusterScript("start", cluster)) {
        std::fprintf(stderr, "restart: the server in %s could not be started\n", cluster.c_str());
        return 1;
    }
    // This server is stopped as a crash would stop it: a commit the desk was
    // told of must survive that, so commits wait until they are written.
    const std::string server = "host=" + cluster + " dbname=postgres user=postgres";
    testing_support::runOnServer(server, "ALTER ROLE postgres SET synchronous_commit = on");
    ::setenv("TOVIRAK_TEST_SERVER", server.c_str(), 1);

    Totals t;
    int partial = 0, untrue = 0, interrupted = 0, notKnown = 0, restarts = 0;
    {
        testing_support::TempInstallation inst(true);
        const std::vector<std::string> codes = copiesToLend(5);
        const int all = static_cast<int>(codes.size());
        const std::string file = workstationCopy(inst, "SETCLTR.ABS");
        Desk desk = startDesk([&](int fd) {
            Workstation ws(file, inst.library());
            circulation::openDeskTables(ws.data);
            serve(fd, [&](const Command& c) -> Reply {
                switch (c.op) {
                    case Op::Stage: return stageFor(ws.data, c.round, kAni, codes);
                    case Op::Save: return save(ws.data);
                    case Op::TakeBack: return takeBackFor(ws.data, c.round, kAni, codes);
                    case Op::Post: return post(ws.data, c.round, kAni);
                    default: return Reply{};
                }
            });
        });
        // A failure below must not leave the desk process waiting.
        struct DeskGuard {
            Desk& desk;
            bool finished = false;
            ~DeskGuard() {
                if (!finished) desk.kill();
            }
        } guard{desk};
        store::Connection lib("check");
        lib.setFileName(inst.library());
        lib.setMultiUser(true);
        lib.open();

        auto ask = [&](Op op, int round) {
            Command c{op, round, {}};
            return desk.ask(c);
        };
        // Asks until the desk does it without an engine error, as a librarian
        // would once the server is back.
        auto again = [&](Op op, int round) {
            Reply r;
            for (int attempt = 0; attempt < 5; ++attempt) {
                r = ask(op, round);
                if (r.errors == 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            return r;
        };
        // Sends the step, stops and starts the server `after` it was sent,
        // and returns what the desk said.
        auto interruptedStep = [&](Op op, int round, std::chrono::microseconds after) {
            Command c{op, round, {}};
            desk.send(c);
            std::this_thread::sleep_for(after);
            if (!clusterScript("restart", cluster)) throw core::Error("the server could not be started again");
            ++restarts;
            return desk.receive();
        };

        // How long a batch takes here: the stops land within that.
        std::chrono::microseconds saveTook{0}, postTook{0};
        const int calibration = 3;
        for (int round = 0; round < calibration; ++round) {
            ask(Op::Stage, round);
            auto start = std::chrono::steady_clock::now();
            ask(Op::Save, round);
            saveTook += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
            ask(Op::TakeBack, round);
            start = std::chrono::steady_clock::now();
            ask(Op::Post, round);
            postTook += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        }
        saveTook /= calibration;
        postTook /= calibration;
        std::mt19937 random(20210105);
        auto pick = [&](std::chrono::microseconds span) {
            std::uniform_int_distribution<long long> d(0, span.count() * 3 / 2);
            return std::chrono::microseconds(d(random));
        };

        // Compares what the desk said with the library: `done` copies of the
        // batch show the step done.
        auto judge = [&](const char* step, int round, const Reply& said, int done) {
            const Told told = toldBy(said);
            if (told != Told::Saved) ++interrupted;
            if (told == Told::NotKnown) ++notKnown;
            if (done != 0 && done != all) {
                ++partial;
                t.fail("part of a batch written", round, std::string(step) + ": " + std::to_string(done));
            }
            if ((told == Told::Saved && done != all) || (told == Told::NotSaved && done != 0)) {
                ++untrue;
                t.fail("the desk's word differs from the library", round,
                       std::string(step) + ": " + std::to_string(done) + " of " + std::to_string(all) +
                           " done, desk said: " + (said.errors ? said.text : "saved"));
            }
        };

        for (int round = calibration; round < calibration + rounds; ++round) {
            if (ask(Op::Stage, round).count != all) {
                t.fail("the batch could not be staged", round);
                break;
            }
            const Reply saved = interruptedStep(Op::Save, round, pick(saveTook));
            judge("SAVE", round, saved, withStatus(lib, codes, "B"));
            if (Reply r = again(Op::Save, round); r.errors || withStatus(lib, codes, "B") != all) {
                t.fail("SAVE again did not lend the batch", round, r.text);
                break;
            }
            if (brokenRows(lib, codes, {kAni}) != 0) t.fail("broken rows after SAVE", round);

            if (ask(Op::TakeBack, round).count != all) {
                t.fail("the returns could not be staged", round);
                break;
            }
            const Reply posted = interruptedStep(Op::Post, round, pick(postTook));
            judge("POST", round, posted, withStatus(lib, codes, "A"));
            if (Reply r = again(Op::Post, round); r.errors || withStatus(lib, codes, "A") != all) {
                t.fail("POST again did not return the batch", round, r.text);
                break;
            }
            if (brokenRows(lib, codes, {kAni}) != 0) t.fail("broken rows after POST", round);
        }
        desk.finish();
        guard.finished = true;
        std::printf(
            "restart: %d rounds of a %d-copy SAVE and POST, the server stopped at once and started "
            "again within %lld us of a SAVE, %lld us of a POST (%d restarts): %d batches the desk "
            "reported not saved or not known (%d not known), %d where the desk's word differed "
            "from the library, %d batches partly written\n",
            rounds, all, static_cast<long long>(saveTook.count() * 3 / 2),
            static_cast<long long>(postTook.count() * 3 / 2), restarts, interrupted, notKnown, untrue,
            partial);
        t.failures += brokenLibraryRules(inst.library(), "restart");
    }
    clusterScript("stop", cluster);
    return t.failures;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 1000, kills = 200, batches = 50, restarts = 20;
    std::string only, cluster;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--kills") == 0 && i + 1 < argc)
            kills = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--batches") == 0 && i + 1 < argc)
            batches = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--restarts") == 0 && i + 1 < argc)
            restarts = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--cluster") == 0 && i + 1 < argc)
            cluster = argv[++i];
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: stress_desks [--rounds N] [--kills N] [--batches N] [--restarts N] "
                         "[--cluster DIR] [--only lend|kill|codes|empty|batch|restart]\n");
            return 2;
        }
    }
    const char* server = std::getenv("TOVIRAK_TEST_SERVER");
    std::printf("Library on %s\n", server && *server ? "the PostgreSQL server" : "SQLite");
    std::fflush(stdout);
    int failures = 0;
    try {
        const auto run = [&](const char* name, const std::function<int()>& part) {
            if (!only.empty() && only != name) return;
            const auto start = std::chrono::steady_clock::now();
            failures += part();
            std::printf(
                "  (%s took %.1f s)\n", name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            std::fflush(stdout);
        };
        run("lend", [&] { return lendRace(rounds); });
        run("kill", [&] { return killRounds(kills, 1); });
        run("codes", [&] { return codeRace(rounds); });
        run("empty", [&] { return emptyingRounds(20); });
        run("batch", [&] { return killRounds(batches, 5); });
        // Only asked for by name: it needs a server of its own to stop.
        if (only == "restart") run("restart", [&] { return restartRounds(restarts, cluster); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stress_desks: %s\n", e.what());
        return 1;
    }
    std::printf(failures == 0 ? "All rules held.\n" : "%d rounds broke a rule.\n", failures);
    return failures == 0 ? 0 : 1;
}
