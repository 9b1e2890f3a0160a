// The web catalogue against a real library (SQLite file, or the test server
// in the ".pg" run): what the reader finds and groups, that it never writes,
// and what the HTTP server answers to browsers and to hostile requests.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "raw_http.h"
#include "search/search_statements.h"
#include "store/engine_access.h"
#include "store/query.h"
#include "store/sql_dialect.h"
#include "webcat_fixture.h"

namespace {

using namespace webcat_test;
using namespace std::chrono_literals;

const webcat::TitleGroup* groupOf(const webcat::SearchResult& r, const std::string& publisher) {
    for (const auto& g : r.groups)
        if (g.title == kAtlas && g.publisher == publisher) return &g;
    return nullptr;
}

using CatalogueReading = CatalogueTest;

TEST_F(CatalogueReading, SearchGroupsCopiesByTitleWithShelvesAndLoans) {
    lend("1202612010003");  // the annex copy
    webcat::CatalogueReader r(inst.library(), 2);
    // Title, author, publisher, keyword and item code all find the title.
    for (const char* typed :
         {"zyxwq", "mbeki", "delta press", "HYDRO", "1202612010002", "  Atlas of  "}) {
        SCOPED_TRACE(typed);
        const auto result = r.search(typed, 1);
        const auto* delta = groupOf(result, "Delta Press");
        ASSERT_NE(delta, nullptr);
        EXPECT_EQ(delta->copies, 3);
        EXPECT_EQ(delta->onLoan, 1);
        EXPECT_EQ(delta->onShelf(), 2);
        EXPECT_EQ(delta->earliestDue, "2026-12-17");  // lent on the 10th for the member's 7 days
        // Only the shelf copies are placed; the lent annex copy is not.
        ASSERT_EQ(delta->places.size(), 1u);
        EXPECT_EQ(delta->places[0].room, "LIB");
        EXPECT_EQ(delta->places[0].rack, "R07");
        EXPECT_EQ(delta->places[0].row, "002");
        EXPECT_EQ(delta->places[0].copies, 2);
    }
    // The other publisher's copy is a title of its own.
    const auto result = r.search("zyxwq", 1);
    const auto* other = groupOf(result, "Other House");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->copies, 1);
    EXPECT_EQ(other->onLoan, 0);
    EXPECT_EQ(other->earliestDue, "");
}

// The titles listed are exactly those of the copies the desk's combined
// search finds, wildcards typed by the reader included; each counts all its
// copies, found or not.
TEST_F(CatalogueReading, TitlesAreThoseOfTheDesksSearch) {
    webcat::CatalogueReader r(inst.library(), 1);
    using Key = std::tuple<std::string, std::string, std::string>;
    for (const char* typed : {"a", "river", "r%s", "a_l", "zyxwq", "1202611", "1202612010004",
                              "no such thing", "'\"; --"}) {
        SCOPED_TRACE(typed);
        store::Query desks(desk, "tqBUKU",
                           search::bookSearchStatement(search::BookSearch::Combined, typed));
        desks.open();
        std::set<Key> expected;
        for (desks.first(); !desks.eof(); desks.next())
            expected.insert({core::trim(desks.asString("TITLE")),
                             core::trim(desks.asString("AUTHOR")),
                             core::trim(desks.asString("PUBLISHER"))});
        std::set<Key> listed;
        std::int64_t titles = -1;
        for (int page = 1;; ++page) {
            const auto result = r.search(typed, page);
            if (titles < 0) titles = result.titles;
            EXPECT_EQ(result.titles, titles);
            for (const auto& g : result.groups) {
                EXPECT_TRUE(listed.insert({g.title, g.author, g.publisher}).second) << g.title;
                store::Query all(desk, "tqBUKU",
                                 "SELECT * FROM tBUKU WHERE TITLE = " + store::sqlLiteral(g.title));
                all.open();
                std::int64_t copies = 0;
                for (all.first(); !all.eof(); all.next())
                    copies += core::trim(all.asString("AUTHOR")) == g.author &&
                              core::trim(all.asString("PUBLISHER")) == g.publisher;
                EXPECT_EQ(g.copies, copies) << g.title;
            }
            if (result.groups.size() < static_cast<std::size_t>(result.perPage)) break;
        }
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(titles, static_cast<std::int64_t>(expected.size()));
    }
}

// A search asked again uses the list of titles it found a moment ago, but
// what each title says of its copies is read at every load.
TEST_F(CatalogueReading, KeptTitleListsStillShowLoansAtOnce) {
    webcat::CatalogueReader r(inst.library(), 2, 1);
    auto before = r.search("zyxwq", 1);
    ASSERT_NE(groupOf(before, "Delta Press"), nullptr);
    EXPECT_EQ(groupOf(before, "Delta Press")->onLoan, 0);
    lend("1202612010001");
    addCopy("1202612010006", kAtlas, "Ruth Mbeki", "Delta Press", "LIB", "R07", "003",
            "2026-12-03 10:00:00");
    addCopy("1202612010007", "Zyxwq Streams", "Ruth Mbeki", "Delta Press", "LIB", "R07", "004",
            "2026-12-03 10:00:00");
    auto after = r.search("ZYXWQ ", 1);
    EXPECT_EQ(after.titles, 2);  // the new title waits for the list to age
    ASSERT_NE(groupOf(after, "Delta Press"), nullptr);
    EXPECT_EQ(groupOf(after, "Delta Press")->onLoan, 1);
    EXPECT_EQ(groupOf(after, "Delta Press")->copies, 4);
    std::this_thread::sleep_for(1100ms);
    EXPECT_EQ(r.search("zyxwq", 1).titles, 3);
}

// A page asked for again while the library is unchanged comes from memory;
// any change saved meanwhile, whether or not it touches the titles found,
// shows at the very next request.
TEST_F(CatalogueReading, PagesAskedAgainShowEveryChangeAtOnce) {
    webcat::CatalogueReader r(inst.library(), 2, 60);
    auto rackOf = [](const webcat::TitleGroup& g) {
        std::string racks;
        for (const auto& p : g.places) racks += p.rack + "x" + std::to_string(p.copies) + " ";
        return racks;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void(const webcat::TitleGroup&)> check;
    };
    const Case cases[] = {
        {"a copy moved to another rack",
         [&] { store::execute(desk, "UPDATE \"tBUKU\" SET \"CNRAK\" = 'R11' WHERE \"KDBARANG\" = '1202612010002'"); },
         [&](const webcat::TitleGroup& g) { EXPECT_EQ(rackOf(g), "R01x1 R07x1 R11x1 "); }},
        {"a copy lent at a desk", [&] { lend("1202612010003"); },
         [&](const webcat::TitleGroup& g) {
             EXPECT_EQ(g.onLoan, 1);
             EXPECT_EQ(rackOf(g), "R07x1 R11x1 ");
         }},
        {"a copy withdrawn",
         [&] { store::execute(desk, "DELETE FROM \"tBUKU\" WHERE \"KDBARANG\" = '1202612010002'"); },
         [&](const webcat::TitleGroup& g) {
             EXPECT_EQ(g.copies, 2);
             EXPECT_EQ(rackOf(g), "R07x1 ");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto first = r.search("zyxwq", 1);
        const auto again = r.search("ZYXWQ", 1);
        ASSERT_NE(groupOf(first, "Delta Press"), nullptr);
        ASSERT_NE(groupOf(again, "Delta Press"), nullptr);
        EXPECT_EQ(rackOf(*groupOf(again, "Delta Press")), rackOf(*groupOf(first, "Delta Press")));
        c.change();
        const auto after = r.search("zyxwq", 1);
        ASSERT_NE(groupOf(after, "Delta Press"), nullptr);
        c.check(*groupOf(after, "Delta Press"));
    }
}

// Pages kept from before (a search, a title, the newest titles) are answered
// from memory while the library is unchanged, without waiting for a desk
// holding it: on a file, another connection's exclusive lock (a SAVE being
// written) delays none of them, and what that desk has not committed yet
// does not show. Once it commits its change (a copy lent), the next request
// shows the copy on loan.
TEST_F(CatalogueReading, KeptPagesDoNotWaitForADeskHoldingTheLibrary) {
    webcat::CatalogueReader r(inst.library(), 2, 60);
    r.open();
    auto loansOf = [](const webcat::SearchResult& found) {
        const auto* delta = groupOf(found, "Delta Press");
        return delta ? delta->onLoan : -1;
    };
    auto firstCopyLent = [&] {
        const auto title = r.titleOf("1202612010002");
        return title && !title->copies.empty() && title->copies[0].onLoan;
    };
    for (int asked = 0; asked < 2; ++asked) {
        EXPECT_EQ(loansOf(r.search("zyxwq", 1)), 0);
        EXPECT_FALSE(firstCopyLent());
        EXPECT_EQ(r.newest(3).size(), 3u);
    }

    const bool file = store::backendOf(desk) == store::Connection::Backend::SQLite;
    store::Connection holder("holder");
    holder.setFileName(inst.library());
    holder.setMultiUser(true);
    holder.open();
    if (file)
        store::execute(holder, "BEGIN EXCLUSIVE");
    else
        holder.begin();
    store::execute(holder, 
        "UPDATE \"tBUKU\" SET \"STATUS\" = 'B', \"TGJANJI\" = '2026-12-17 00:00:00' "
        "WHERE \"KDBARANG\" = '1202612010001'");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(loansOf(r.search("ZYXWQ ", 1)), 0);
    EXPECT_FALSE(firstCopyLent());
    EXPECT_EQ(r.newest(3).size(), 3u);
    if (file) EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);

    if (file)
        store::execute(holder, "COMMIT");
    else
        holder.commit();
    EXPECT_EQ(loansOf(r.search("zyxwq", 1)), 1);
    EXPECT_TRUE(firstCopyLent());
    EXPECT_EQ(r.titleOf("1202612010001")->copies[0].due, "2026-12-17");
}

// Readers asking for one page at the same moment right after a desk saved
// share reads of it; every one of them sees what was saved before it asked.
TEST_F(CatalogueReading, ReadersAskingTogetherAllSeeTheLastSave) {
    webcat::CatalogueReader r(inst.library(), 4, 60);
    r.search("zyxwq", 1);
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        const bool lent = round % 2 == 1;
        store::execute(desk, std::string("UPDATE \"tBUKU\" SET \"STATUS\" = '") + (lent ? "B" : "A") +
                     "' WHERE \"KDBARANG\" = '1202612010001'");
        std::vector<std::int64_t> seen(12, -1);
        std::vector<std::thread> readers;
        for (std::size_t i = 0; i < seen.size(); ++i)
            readers.emplace_back([&, i] {
                const auto* delta = groupOf(r.search("zyxwq", 1), "Delta Press");
                seen[i] = delta ? delta->onLoan : -1;
            });
        for (auto& t : readers) t.join();
        EXPECT_EQ(seen, std::vector<std::int64_t>(seen.size(), lent ? 1 : 0));
    }
}

TEST_F(CatalogueReading, TitlePageListsEveryCopyWithItsPlaceAndNoBorrower) {
    lend("1202612010001");
    webcat::CatalogueReader r(inst.library(), 1);
    auto title = r.titleOf(" 1202612010002 ");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->title, kAtlas);
    EXPECT_EQ(title->keyword, "hydrology");
    ASSERT_EQ(title->copies.size(), 3u);
    EXPECT_EQ(title->copies[0].itemCode, "1202612010001");
    EXPECT_TRUE(title->copies[0].onLoan);
    EXPECT_EQ(title->copies[0].due, "2026-12-17");
    EXPECT_FALSE(title->copies[1].onLoan);
    EXPECT_EQ(title->copies[2].room, "ANNEX");
    EXPECT_EQ(title->copies[2].ddc, "551");
    EXPECT_FALSE(r.titleOf("1999999999999"));
    EXPECT_FALSE(r.titleOf(""));
}

TEST_F(CatalogueReading, NewestTitlesComeFirstOncePerTitle) {
    webcat::CatalogueReader r(inst.library(), 1);
    const auto newest = r.newest(3);
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_EQ(newest[0].title, kHostile);
    EXPECT_EQ(newest[0].added, "2026-12-02");
    EXPECT_EQ(newest[1].publisher, "Other House");
    EXPECT_EQ(newest[2].publisher, "Delta Press");  // its three copies count once
    EXPECT_EQ(newest[2].itemCode, "1202612010003");
}

TEST_F(CatalogueReading, DigitalItemsComeWithTheFirstPage) {
    webcat::CatalogueReader r(inst.library(), 1);
    const auto result = r.search("zyxwq river", 1);
    ASSERT_EQ(result.digital.size(), 2u);
    EXPECT_TRUE(result.digital[0].web);
    EXPECT_EQ(result.digital[0].address, "https://maps.example.org/rivers?a=1&b=2");
    EXPECT_FALSE(result.digital[1].web);
    EXPECT_EQ(result.digital[1].address, "");  // the share path stays at the desk
    EXPECT_TRUE(r.search("zyxwq river", 2).digital.empty());
}

TEST_F(CatalogueReading, ItsConnectionsCannotWrite) {
    auto c = webcat::CatalogueReader::openReadOnly(inst.library());
    EXPECT_THROW(store::execute(*c, "UPDATE \"tBUKU\" SET \"TITLE\" = 'x'"), core::Error);
    EXPECT_THROW(store::execute(*c, "DELETE FROM \"tANGGOTA\""), core::Error);
    EXPECT_THROW(store::execute(*c, "INSERT INTO \"tBAHASA\" (\"BAHASA\") VALUES ('X')"), core::Error);
    EXPECT_EQ(store::select(*c, "SELECT count(*) FROM \"tBUKU\" WHERE \"TITLE\" = 'x'").size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(
                  store::select(desk, "SELECT count(*) FROM \"tBUKU\" WHERE \"TITLE\" = 'x'")[0][0]),
              0);
}

// The catalogue needs no write access at all: it serves a library file this
// process may not write (as the unit file's read-only folder has it).
TEST_F(CatalogueReading, ServesALibraryItMayNotWrite) {
    testing_support::ReadOnlyFiles readOnly(inst.dir(), {"TOVIRAK.ABS"});
    webcat::CatalogueReader r(inst.library(), 1);
    r.open();
    EXPECT_EQ(r.search("zyxwq", 1).titles, 2);
    EXPECT_TRUE(r.titleOf("1202612010005"));
    EXPECT_EQ(r.newest(1).size(), 1u);
}

TEST_F(CatalogueReading, MissingLibraryIsRefusedAtOpen) {
    webcat::CatalogueReader r(inst.path("NOWHERE/TOVIRAK.ABS"), 1);
    EXPECT_THROW(r.open(), core::Error);
}

using CatalogueHttp = CatalogueTest;

TEST_F(CatalogueHttp, PagesShowTheLibraryAndNoMemberData) {
    lend("1202612010002");
    serve();
    auto home = get("/");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->status, 200);
    EXPECT_EQ(home->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(home->body.find("Newest acquisitions"), std::string::npos);
    EXPECT_NE(home->body.find("/title?code=1202612010005"), std::string::npos);

    auto found = get("/search?q=zyxwq");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->status, 200);
    EXPECT_NE(found->body.find("2 titles found for"), std::string::npos);
    EXPECT_NE(found->body.find("1 on loan"), std::string::npos);
    EXPECT_NE(found->body.find("ask at the desk"), std::string::npos);
    EXPECT_NE(found->body.find("href=\"https://maps.example.org/rivers?a=1&amp;b=2\""),
              std::string::npos);
    EXPECT_EQ(found->body.find("href=\"javascript"), std::string::npos);

    auto title = get("/title?code=1202612010002");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->status, 200);
    EXPECT_NE(title->body.find("on loan</span>, due back 2026-12-17"), std::string::npos);
    // Who borrowed it is nowhere, on any page.
    for (const auto* page : {&home, &found, &title}) {
        EXPECT_EQ((*page)->body.find("ANI"), std::string::npos);
        EXPECT_EQ((*page)->body.find("RIVERSIDE"), std::string::npos);
        EXPECT_EQ((*page)->body.find("Librarian"), std::string::npos);
    }
}

TEST_F(CatalogueHttp, HostileTitleArrivesAsText) {
    serve();
    for (const char* target : {"/search?q=qwzyx", "/title?code=1202612010005", "/"}) {
        SCOPED_TRACE(target);
        auto page = get(target);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->body.find("<script"), std::string::npos);
        EXPECT_EQ(page->body.find("<b>bold"), std::string::npos);
        EXPECT_EQ(page->body.find("<i>Author"), std::string::npos);
        EXPECT_NE(page->body.find("&lt;script&gt;document.title=&#39;owned&#39;&lt;/script&gt; "
                                  "&amp; &quot;Tom&#39;s&quot;"),
                  std::string::npos);
    }
    // The search text is echoed escaped too.
    auto echoed = get("/search?q=%22%3E%3Cscript%3Ex%3C%2Fscript%3E");
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->body.find("<script"), std::string::npos);
    EXPECT_NE(echoed->body.find("value=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\""),
              std::string::npos);
}

TEST_F(CatalogueHttp, OnlyGetAndHeadAreAnswered) {
    serve();
    for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
        SCOPED_TRACE(method);
        const std::string response =
            rawExchange(port, std::string(method) +
                                  " /search?q=a HTTP/1.1\r\nHost: x\r\nContent-Length: "
                                  "0\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(statusOf(response), 405);
        EXPECT_NE(response.find("Allow: GET, HEAD"), std::string::npos);
        EXPECT_NE(response.find("The catalogue can only be read."), std::string::npos);
    }
    const std::string head =
        rawExchange(port, "HEAD /search?q=zyxwq HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusOf(head), 200);
    EXPECT_EQ(head.find("<html"), std::string::npos);
}

TEST_F(CatalogueHttp, OverLongRequestsAreRefused) {
    serve();
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    std::string manyHeaders;
    for (int i = 0; i < 100; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": y\r\n";
    const std::vector<Case> cases = {
        {"request line",
         "GET /search?q=" + std::string(9000, 'a') +
             " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         414},
        {"search text",
         "GET /search?q=" + std::string(201, 'a') +
             " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         414},
        {"header count",
         "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + manyHeaders + "\r\n", 431},
        {"header line",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(9000, 'b') + "\r\n\r\n", 400},
        {"page number",
         "GET /search?q=zyxwq&page=99999999999 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool closed = false;
        const std::string response = rawExchange(port, c.request, &closed);
        EXPECT_EQ(statusOf(response), c.status);
        EXPECT_NE(response.find("<!DOCTYPE html>"), std::string::npos);
        EXPECT_TRUE(closed);
    }
    // A search text of the longest length is still answered.
    auto longest = get("/search?q=" + std::string(200, 'a'));
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->status, 200);
}

TEST_F(CatalogueHttp, NothingOutsideTheBookPictureFolderIsServed) {
    namespace fs = std::filesystem;
    std::ofstream(inst.path("imgbook/1202612010001.bmp"), std::ios::binary) << "BMpicture";
    std::ofstream(inst.path("imgbook/.hidden.bmp"), std::ios::binary) << "BMhidden";
    std::ofstream(inst.path("imgmember/NoPhoto.jpg"), std::ios::binary) << "member photo";
    fs::create_symlink(inst.users(), inst.path("imgbook/users.bmp"));
    serve();
    for (const char* target :
         {"/../SETSRV.ABS", "/SETSRV.ABS", "/TOVIRAK.ABS", "/imgbook/../SETSRV.ABS",
          "/imgbook/..%2fSETSRV.ABS", "/imgbook/%2e%2e%2fSETSRV.ABS", "/imgbook/%2e%2e/SETSRV.ABS",
          "/imgbook/..%5cSETSRV.ABS", "/imgbook/../../../../etc/passwd", "/imgbook/.hidden.bmp",
          "/imgbook/users.bmp", "/imgmember/NoPhoto.jpg", "/imgbook/../imgmember/NoPhoto.jpg",
          "/imgbook/", "/imgbook/SETSRV.ABS", "//etc/passwd", "/imgbook/%00.bmp"}) {
        SCOPED_TRACE(target);
        const std::string response =
            rawExchange(port, std::string("GET ") + target +
                                  " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const int status = statusOf(response);
        EXPECT_TRUE(status == 404 || status == 400) << status;
        EXPECT_EQ(response.find("SQLite format"), std::string::npos);
        EXPECT_EQ(response.find("TOVIRAK SERVER LINK"), std::string::npos);
        EXPECT_EQ(response.find("root:"), std::string::npos);
        EXPECT_EQ(response.find("member photo"), std::string::npos);
        EXPECT_EQ(response.find("BMhidden"), std::string::npos);
    }
    // The book's own picture is served, and its title page shows it.
    auto picture = get("/imgbook/1202612010001.bmp");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/bmp");
    EXPECT_EQ(picture->body, "BMpicture");
    auto title = get("/title?code=1202612010003");
    ASSERT_TRUE(title);
    EXPECT_NE(title->body.find("<img src=\"/imgbook/1202612010001.bmp\""), std::string::npos);
}

TEST_F(CatalogueHttp, SlowAndIdleClientsAreDropped) {
    webcat::ServerLimits limits;
    limits.readTimeoutSeconds = 1;
    limits.keepAliveSeconds = 1;
    serve(limits);
    struct Case {
        const char* what;
        std::string sent;
    };
    for (const Case& c : {Case{"nothing sent", ""}, Case{"half a request line", "GET /sea"},
                          Case{"headers never ended", "GET / HTTP/1.1\r\nHost: x\r\n"}}) {
        SCOPED_TRACE(c.what);
        RawConnection conn(port);
        ASSERT_TRUE(conn.connected());
        if (!c.sent.empty()) {
            ASSERT_TRUE(conn.send(c.sent));
        }
        const auto start = std::chrono::steady_clock::now();
        bool closed = false;
        const std::string response = conn.receiveAll(8s, &closed);
        EXPECT_TRUE(closed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
        EXPECT_NE(statusOf(response), 200);
    }
    // A finished request is answered, and the idle connection closed after.
    RawConnection conn(port);
    ASSERT_TRUE(conn.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    bool closed = false;
    const std::string response = conn.receiveAll(8s, &closed);
    EXPECT_EQ(statusOf(response), 200);
    EXPECT_TRUE(closed);
}

// Many readers connecting in the same moment (a class opening the
// catalogue) wait in the kernel's queue until the server takes them; none is
// dropped to try again a second later. The server is bound but not yet
// serving, so every connection has to wait in that queue.
TEST_F(CatalogueHttp, ConnectionsArrivingTogetherAllWaitTheirTurn) {
    reader = std::make_unique<webcat::CatalogueReader>(inst.library(), 4);
    reader->open();
    server = std::make_unique<webcat::CatalogueServer>(*reader, inst.dir());
    port = server->bind("127.0.0.1", 0);
    constexpr int kTogether = 64;
    std::vector<int> fds;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < kTogether; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ASSERT_TRUE(rc == 0 || errno == EINPROGRESS);
    }
    // On the loopback a queued connection is made at once; a dropped one
    // would only try again after a second.
    int made = 0;
    const auto end = std::chrono::steady_clock::now() + 500ms;
    std::vector<bool> done(kTogether, false);
    while (made < kTogether && std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < kTogether; ++i) {
            if (done[i]) continue;
            pollfd p{fds[i], POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            if (::poll(&p, 1, 0) == 1 && ::getsockopt(fds[i], SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
                error == 0) {
                done[i] = true;
                ++made;
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(made, kTogether);

    // Once serving, each of them gets its page.
    server->start();
    int answered = 0;
    for (int fd : fds) {
        const std::string request = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        pollfd out{fd, POLLOUT, 0};
        if (::poll(&out, 1, 5000) != 1 || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) <= 0)
            continue;
        std::string response;
        for (;;) {
            pollfd in{fd, POLLIN, 0};
            if (::poll(&in, 1, 10000) != 1) break;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            response.append(buf, static_cast<std::size_t>(n));
        }
        if (statusOf(response) == 200) ++answered;
    }
    for (int fd : fds) ::close(fd);
    EXPECT_EQ(answered, kTogether);
}

// The catalogue's threads run behind the desks on a shared machine: every
// thread of the server (the one taking connections and the workers that
// answered) is in the batch class, the steps of niceness asked for below the
// program that started it, never past the lowest (19); asked for no steps
// they keep the program's place, never ahead of it. The program's own
// threads keep their place.
TEST_F(CatalogueHttp, ServerThreadsGiveWayToTheDesks) {
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    ASSERT_EQ(errno, 0);
    struct Case {
        int steps, expected, policy;
    };
    for (const Case& c : {Case{19, std::min(19, own + 19), SCHED_BATCH},
                          Case{2, std::min(19, own + 2), SCHED_BATCH}, Case{40, 19, SCHED_BATCH},
                          Case{0, own, SCHED_OTHER}, Case{-5, own, SCHED_OTHER}}) {
        SCOPED_TRACE("steps " + std::to_string(c.steps));
        webcat::ServerLimits limits;
        limits.niceness = c.steps;
        serve(limits);
        // Parallel connections, so more than one worker answers.
        std::vector<std::thread> readers;
        for (int i = 0; i < 4; ++i)
            readers.emplace_back([&] { EXPECT_EQ(get("/search?q=Zyxwq").value().status, 200); });
        for (auto& t : readers) t.join();

        int serverThreads = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name != webcat::kServerThreadName) continue;
            ++serverThreads;
            const pid_t tid = std::stoi(task.path().filename().string());
            EXPECT_EQ(::sched_getscheduler(tid), c.policy) << "thread " << tid;
            errno = 0;
            EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(tid)), c.expected) << "thread " << tid;
        }
        // The thread taking connections and at least one worker.
        EXPECT_GE(serverThreads, 2);
        EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
        EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), own);
        server.reset();
        reader.reset();
    }
}

TEST_F(CatalogueHttp, FailuresShowPlainPages) {
    serve();
    auto missing = get("/title?code=1999999999999");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_NE(missing->body.find("There is no such page in the catalogue."), std::string::npos);
    auto unknown = get("/admin");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_NE(unknown->body.find("There is no such page in the catalogue."), std::string::npos);
    // The engine fails under the catalogue: the reader sees a plain page,
    // not the statement or the engine's words.
    store::execute(desk, "DROP TABLE \"eDIGITAL\"");
    auto broken = get("/search?q=zyxwq");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 500);
    EXPECT_NE(broken->body.find("The catalogue cannot answer just now."), std::string::npos);
    for (const char* secret : {"eDIGITAL", "SELECT", "exist", "relation", "LIKE"})
        EXPECT_EQ(broken->body.find(secret), std::string::npos) << secret;
    // The rest of the catalogue still answers.
    auto title = get("/title?code=1202612010001");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->status, 200);
}

TEST_F(CatalogueHttp, LanguageFollowsTheBrowserAndTheSwitch) {
    serve();
    struct Case {
        httplib::Headers headers;
        const char* target;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{}, "/", "<html lang=\"en\">"},
        {{{"Accept-Language", "id-ID,id;q=0.9,en;q=0.8"}}, "/", "<html lang=\"id\">"},
        {{{"Accept-Language", "en;q=0.5, id;q=0.7"}}, "/", "<html lang=\"id\">"},
        {{{"Accept-Language", "fr, en-GB;q=0.3"}}, "/", "<html lang=\"en\">"},
        {{{"Accept-Language", "id"}}, "/?lang=en", "<html lang=\"en\">"},
        {{{"Accept-Language", "en"}, {"Cookie", "theme=x; lang=id"}}, "/", "<html lang=\"id\">"},
    };
    for (const auto& c : cases) {
        auto page = get(c.target, c.headers);
        ASSERT_TRUE(page);
        EXPECT_NE(page->body.find(c.expected), std::string::npos) << c.target << " " << c.expected;
    }
    auto switched = get("/search?q=zyxwq&lang=id");
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->get_header_value("Set-Cookie"),
              "lang=id; Path=/; Max-Age=31536000; SameSite=Lax");
    EXPECT_NE(switched->body.find("judul ditemukan untuk"), std::string::npos);
    EXPECT_NE(switched->body.find("href=\"/search?q=zyxwq&amp;lang=en\""), std::string::npos);
}

// Desks lend while readers load pages: every save goes through, and the
// next page load shows the copy on loan.
TEST_F(CatalogueHttp, DesksLendWhileReadersSearch) {
    serve();
    std::atomic<bool> done{false};
    std::atomic<int> answered{0}, failed{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            while (!done) {
                auto r = client.Get("/search?q=a");
                (r && r->status == 200 ? answered : failed)++;
            }
        });
    std::this_thread::sleep_for(200ms);
    lend("1202612010004");
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_GT(answered, 0);
    EXPECT_EQ(failed, 0);
    auto title = get("/title?code=1202612010004");
    ASSERT_TRUE(title);
    EXPECT_NE(title->body.find("No copy is on the shelf just now."), std::string::npos);
    EXPECT_NE(title->body.find("on loan</span>, due back 2026-12-17"), std::string::npos);
}

}  // namespace
