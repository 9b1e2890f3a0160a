// Stock take at the shelf: what each scan is told, what a session expects
// and what its lists say, on a small catalogue of two rooms.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>

#include "catalogue/catalogue_fixture.h"
#include "core/clock.h"
#include "stocktake/stock_report.h"
#include "stocktake/stock_take.h"
#include "store/engine_access.h"
#include "store/library_fixture.h"

namespace {

using stocktake::Outcome;
using stocktake::ScopeKind;

// Every later time in these tests is an offset from this start, so closedAt and lastSeen compare
// exactly.
const core::DateTime kStart = core::DateTime::fromParts(2026, 3, 2, 8, 0, 0);

// Room K12: rack R01 rows B01-B03 and rack R02 row B01, one copy lent.
// Room K13: one copy. One withdrawn copy. Classes 7A and 8B.
class StockTakeTest : public store_test::LibraryTest {
protected:
    // Shelf order in K12 is R01 B01 A1, R01 B02 A2 and L1, R01 B03 A3, then R02 B01 B1, which
    // gives the expected list "A1 A2 L1 A3 B1". X1 is the only copy in K13.
    StockTakeTest() {
        book("A1", "K12", "R01", "B01", "7A");
        book("A2", "K12", "R01", "B02", "7A");
        book("A3", "K12", "R01", "B03", "8B");
        book("B1", "K12", "R02", "B01", "8B");
        // Status "B" with borrower M001 makes L1 a lent copy.
        book("L1", "K12", "R01", "B02", "7A", "B", "M001");
        book("X1", "K13", "R01", "B01", "7A");
        // W1 exists only as a withdrawn row: it has a room and rack but no row and is absent from
        // tBUKU, so no scope ever expects it.
        addRow("tHIBAH", {{"KDBARANG", "W1"}, {"TITLE", "Title W1"}, {"CNKLS", "K12"}, {"CNRAK", "R01"}});
    }

    // Status and borrower default to empty, which the tests treat as a copy on the shelf.
    void book(const std::string& code, const std::string& room, const std::string& rack, const std::string& row,
              const std::string& klass, const std::string& status = "", const std::string& borrower = "") {
        addBook({{"KDBARANG", code}, {"TITLE", "Title " + code}, {"CNKLS", room}, {"CNRAK", rack},
                 {"CNBRS", row}, {"KELAS", klass}, {"STATUS", status}, {"KDFANGGOTA", borrower}});
    }

    // A room scope sets only from.room; every other field keeps its default.
    static stocktake::Scope room(const std::string& r) {
        stocktake::Scope s;
        s.kind = ScopeKind::Room;
        s.from.room = r;
        return s;
    }

    // Creates a session as ADMIN at the fixture clock's current time. A refusal is reported
    // together with its message.
    stocktake::SessionInfo create(const stocktake::Scope& scope, const std::string& name = "Shelf check") {
        auto made = stocktake::createSession(lib, name, scope, "ADMIN", clock);
        EXPECT_TRUE(made.session) << made.message;
        return *made.session;
    }

    // A desk is identified by its session and desk name. ResumedDeskKeepsShelfOrderAndCounts shows
    // that shelf order is kept per desk name.
    std::unique_ptr<stocktake::ScanDesk> desk(const stocktake::SessionInfo& s, const std::string& name = "DESK1") {
        return std::make_unique<stocktake::ScanDesk>(lib, s.id, "ADMIN", name, clock);
    }

    // Joins the codes with single spaces so a whole list compares as one string; an empty list
    // gives "".
    static std::string codes(const std::vector<stocktake::ListEntry>& entries) {
        std::string out;
        for (const auto& e : entries) out += (out.empty() ? "" : " ") + e.code;
        return out;
    }

    // Counts the rows of the table whose STID equals the session id. The table name is quoted into
    // the SQL, the id is bound as a parameter, and count(*) comes back as an int64 in the first
    // cell.
    long long rows(const std::string& table, const std::string& id) {
        auto r = store::select(lib, "SELECT count(*) FROM \"" + table + "\" WHERE \"STID\" = ?", {id});
        return std::get<std::int64_t>(r[0][0]);
    }

    // Shared by session creation, desks and closing; tests advance it to give events distinct
    // times.
    core::FixedClock clock{kStart};
};

// The codes to scan in order, with one expected outcome per scan.
struct SequenceCase {
    const char* name;
    std::vector<const char*> scans;
    std::vector<Outcome> outcomes;
};

// Each case gets its own K12 session, so cases never see each other's scans. Codes match
// regardless of case. A copy that comes earlier in shelf order than the last one found is
// OutOfOrder; for example, B1 at R02 B01 followed by A3 at R01 B03. Out-of-order, misplaced and
// repeated copies do not move the position: after A2, A1, the scan A3 is still Found.
TEST_F(StockTakeTest, ScanSequencesAndTheirOutcomes) {
    const std::vector<SequenceCase> cases = {
        {"in shelf order", {"A1", "A2", "A3"}, {Outcome::Found, Outcome::Found, Outcome::Found}},
        {"scanned twice", {"A1", "A1"}, {Outcome::Found, Outcome::Twice}},
        {"lower-case code is the same copy", {"A1", "a1"}, {Outcome::Found, Outcome::Twice}},
        {"misplaced from another room", {"X1"}, {Outcome::Misplaced}},
        {"on loan but on the shelf", {"L1"}, {Outcome::OnLoan}},
        {"withdrawn but on the shelf", {"W1"}, {Outcome::Withdrawn}},
        {"unknown code", {"NOSUCH"}, {Outcome::Unknown}},
        {"next rack after the last row of a rack", {"A3", "B1"}, {Outcome::Found, Outcome::Found}},
        {"back across a rack boundary", {"B1", "A3"}, {Outcome::Found, Outcome::OutOfOrder}},
        {"one copy out of order, then on", {"A2", "A1", "A3"}, {Outcome::Found, Outcome::OutOfOrder, Outcome::Found}},
        {"a misplaced copy leaves the order alone",
         {"A2", "X1", "A3"},
         {Outcome::Found, Outcome::Misplaced, Outcome::Found}},
        {"a repeat leaves the order alone", {"A3", "A3", "B1"}, {Outcome::Found, Outcome::Twice, Outcome::Found}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = create(room("K12"), c.name);
        auto d = desk(session);
        std::vector<Outcome> got;
        for (const char* code : c.scans) {
            auto r = d->scan(code);
            // Every outcome is saved, including Unknown and Twice, so there is one tSTOCKSCAN row
            // per scan.
            EXPECT_TRUE(r.saved) << r.refusal;
            got.push_back(r.outcome);
        }
        EXPECT_EQ(got, c.outcomes);
        EXPECT_EQ(rows("tSTOCKSCAN", session.id), static_cast<long long>(c.scans.size()));
    }
}

// A misplaced scan names the copy's home place, "K13 R01 B01", both in where and in its message. A
// lent copy's scan names its borrower, M001.
TEST_F(StockTakeTest, OutcomeShowsWhereACopyBelongsAndWhoHasIt) {
    auto d = desk(create(room("K12")));
    auto misplaced = d->scan("X1");
    EXPECT_EQ(misplaced.where.text(), "K13 R01 B01");
    EXPECT_NE(misplaced.message.find("K13 R01 B01"), std::string::npos) << misplaced.message;
    auto lent = d->scan("L1");
    EXPECT_EQ(lent.borrower, "M001");
    EXPECT_NE(lent.message.find("M001"), std::string::npos) << lent.message;
}

// A default Scope takes every copy in tBUKU, including X1 in K13. The rack "r01" and the class
// "8b" match regardless of case. Expected lists come in shelf order and include the lent L1, but
// L1 is never missing. A1 is scanned, and X1 is either scanned or out of scope, so neither is ever
// missing.
TEST_F(StockTakeTest, ScopesChooseTheirCopiesAndMissingStaysWithinThem) {
    struct ScopeCase {
        const char* name;
        stocktake::Scope scope;
        const char* expected;  // in shelf order
        const char* missing;   // nothing scanned but X1 and A1: lent copies are not missing
    };
    stocktake::Scope all;
    stocktake::Scope rack = room("K12");
    rack.kind = ScopeKind::RoomRack;
    rack.from.rack = "r01";
    stocktake::Scope range;
    range.kind = ScopeKind::CallRange;
    range.from = {"K12", "R01", "B02"};
    // An empty row in "to" carries the range to the end of rack R02, so B1 is included.
    range.to = {"K12", "R02", ""};
    stocktake::Scope klass;
    klass.kind = ScopeKind::Class;
    klass.klass = "8b";
    const std::vector<ScopeCase> cases = {
        {"every copy", all, "A1 A2 L1 A3 B1 X1", "A2 A3 B1"},
        {"a room", room("K12"), "A1 A2 L1 A3 B1", "A2 A3 B1"},
        {"a room and rack", rack, "A1 A2 L1 A3", "A2 A3"},
        {"a call-number range to the end of a rack", range, "A2 L1 A3 B1", "A2 A3 B1"},
        {"a class", klass, "A3 B1", "A3 B1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = create(c.scope, c.name);
        std::string expected;
        for (const auto& e : stocktake::expectedList(lib, session.id)) expected += (expected.empty() ? "" : " ") + e.code;
        EXPECT_EQ(expected, c.expected);
        auto d = desk(session);
        d->scan("X1");
        d->scan("A1");
        // The lists are built after closing, from the session read back by id.
        ASSERT_TRUE(stocktake::closeSession(lib, session.id, "ADMIN", clock).closed);
        auto lists = stocktake::buildLists(lib, *stocktake::findSession(lib, session.id));
        EXPECT_EQ(codes(lists.lists[stocktake::ListKind::Missing]), c.missing);
    }
}

// The expected list is fixed when the session is created. Scans are judged against the catalogue
// as it is when scanned: N1 is AddedLater, A2 is now OnLoan, and A3 is now Withdrawn. None of the
// three counts as found, and all three are problems. The expected list still holds 5 copies: A1,
// A2, L1, A3 and B1.
TEST_F(StockTakeTest, ExpectedListIsFrozenAtCreation) {
    const auto session = create(room("K12"));
    // After the start: a copy catalogued in the room, one lent, one withdrawn.
    book("N1", "K12", "R01", "B01", "7A");
    store::execute(lib, "UPDATE \"tBUKU\" SET \"STATUS\" = 'B', \"KDFANGGOTA\" = 'M002' WHERE \"KDBARANG\" = 'A2'");
    store::execute(lib, "DELETE FROM \"tBUKU\" WHERE \"KDBARANG\" = 'A3'");
    addRow("tHIBAH", {{"KDBARANG", "A3"}, {"TITLE", "Title A3"}});

    EXPECT_EQ(stocktake::expectedList(lib, session.id).size(), 5u);
    auto d = desk(session);
    EXPECT_EQ(d->scan("N1").outcome, Outcome::AddedLater);
    EXPECT_EQ(d->scan("A2").outcome, Outcome::OnLoan);
    EXPECT_EQ(d->scan("A3").outcome, Outcome::Withdrawn);
    auto counts = d->counts();
    EXPECT_EQ(counts.expected, 5);
    EXPECT_EQ(counts.found, 0);
    EXPECT_EQ(counts.problems(), 3);
    // Copies seen on the shelf are not missing, whatever their outcome.
    auto lists = stocktake::buildLists(lib, session);
    // A2 and A3 were scanned and L1 was lent at creation, so only A1 and B1 are missing. The
    // AddedLater N1 goes on the Misplaced list.
    EXPECT_EQ(codes(lists.lists[stocktake::ListKind::Missing]), "A1 B1");
    EXPECT_EQ(codes(lists.lists[stocktake::ListKind::Misplaced]), "N1");
}

// Refused codes: empty, blanks only, two codes, a 17-character code, a code with a control byte,
// and a code with bytes that are not plain characters. Each is refused with a reason and writes no
// row.
TEST_F(StockTakeTest, BadCodesAreRefusedAndNothingIsWritten) {
    const auto session = create(room("K12"));
    auto d = desk(session);
    for (const char* bad : {"", "   ", "A1 A2", "ABCDEFGHIJKLMNOPQ", "A\x01" "1", "\xC3\x28"}) {
        SCOPED_TRACE(bad);
        auto r = d->scan(bad);
        EXPECT_FALSE(r.saved);
        EXPECT_FALSE(r.refusal.empty());
    }
    EXPECT_EQ(rows("tSTOCKSCAN", session.id), 0);
    // A reader's carriage return and blanks around the code are no part of it.
    EXPECT_EQ(d->scan(" A1\r\n").outcome, Outcome::Found);
}

// Refused sessions: a blank name, a 61-character name, a room scope with no room, a range from K13
// back to K12, and a room with no copies. A refused create leaves no session and no tSTOCKEXPECT
// rows.
TEST_F(StockTakeTest, BadSessionsAreRefusedAndNothingIsWritten) {
    struct BadCase {
        const char* name;
        std::string sessionName;
        stocktake::Scope scope;
    };
    stocktake::Scope backwards;
    backwards.kind = ScopeKind::CallRange;
    backwards.from = {"K13", "", ""};
    backwards.to = {"K12", "", ""};
    const std::vector<BadCase> cases = {
        {"no name", "  ", room("K12")},
        {"over-long name", std::string(61, 'N'), room("K12")},
        {"room scope without a room", "x", room("")},
        {"range ending before it starts", "x", backwards},
        {"scope matching no copy", "x", room("K99")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = stocktake::createSession(lib, c.sessionName, c.scope, "ADMIN", clock);
        EXPECT_FALSE(made.session);
        EXPECT_FALSE(made.message.empty());
    }
    EXPECT_TRUE(stocktake::listSessions(lib).empty());
    auto r = store::select(lib, "SELECT count(*) FROM \"tSTOCKEXPECT\"");
    EXPECT_EQ(std::get<std::int64_t>(r[0][0]), 0);
}

// Closing works once; a second close reports false. After closing, both single scans and file
// loads are refused, and only the one scan made before closing remains. closedAt is the clock's
// time at closing, 60 seconds after kStart.
TEST_F(StockTakeTest, ClosedSessionRefusesScansAndKeepsItsLists) {
    const auto session = create(room("K12"));
    auto d = desk(session);
    d->scan("A1");
    clock.advanceSeconds(60);
    ASSERT_TRUE(stocktake::closeSession(lib, session.id, "ADMIN", clock).closed);
    EXPECT_FALSE(stocktake::closeSession(lib, session.id, "ADMIN", clock).closed);
    auto r = d->scan("A2");
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.refusal, stocktake::kClosedSessionMessage);
    EXPECT_FALSE(d->loadLines("A2\n").loaded);
    EXPECT_EQ(rows("tSTOCKSCAN", session.id), 1);
    auto kept = stocktake::findSession(lib, session.id);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->closed);
    EXPECT_EQ(kept->closedAt, kStart.addSeconds(60));
}

TEST_F(StockTakeTest, ScanFileIsLoadedWholeOrNotAtAll) {
    const auto session = create(room("K12"));
    auto d = desk(session);
    struct FileCase {
        const char* name;
        std::string content;
        const char* problemStart;
    };
    const std::vector<FileCase> bad = {
        {"a bad line is named", "A1\nA2\nA 3\nB1\n", "Line 3:"},
        {"an over-long line", "A1\r\n\r\nABCDEFGHIJKLMNOPQRS\r\n", "Line 3:"},
        {"not text", std::string("A1\n\0\x01\x02", 6), "The file is not a text file"},
        {"nothing in it", "\n \n", "The file holds no item code"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        auto r = d->loadLines(c.content);
        EXPECT_FALSE(r.loaded);
        EXPECT_EQ(r.problem.rfind(c.problemStart, 0), 0u) << r.problem;
    }
    EXPECT_EQ(rows("tSTOCKSCAN", session.id), 0);

    testing_support::TempDir dir;
    {
        std::ofstream out(dir.path("reader.txt"), std::ios::binary);
        // Six lines, one of them blank. The blank line is skipped, giving 5 outcomes and 5 rows:
        // A2 Found, A1 OutOfOrder, X1 Misplaced, A2 Twice, B1 Found.
        out << "A2\r\nA1\r\n\r\nX1\r\nA2\r\nB1\r\n";
    }
    auto r = d->loadFile(dir.path("reader.txt"));
    ASSERT_TRUE(r.loaded) << r.problem;
    std::vector<Outcome> got;
    for (const auto& s : r.results) got.push_back(s.outcome);
    EXPECT_EQ(got, (std::vector<Outcome>{Outcome::Found, Outcome::OutOfOrder, Outcome::Misplaced, Outcome::Twice,
                                         Outcome::Found}));
    EXPECT_EQ(rows("tSTOCKSCAN", session.id), 5);
}

// A separate session and desk for the file and for the single scans, so neither affects the
// other's order or repeats. Outcomes are compared by caption, together with borrower and place.
TEST_F(StockTakeTest, LongScanFileGivesTheOutcomesOfScanningOneByOne) {
    // A long file reads the catalogue at once instead of per line: the
    // outcomes must be those the same codes get scanned one at a time.
    std::vector<std::string> sequence = {"A2", "a1", "X1", "L1", "W1", "NOSUCH", "A2", "B1", "A3"};
    // Pads the 9 codes to 600 with "A1". After "a1" is first scanned, every padded line is
    // therefore a repeat of the same copy.
    sequence.resize(600, "A1");
    std::string file;
    for (const auto& code : sequence) file += code + "\r\n";
    auto byFile = desk(create(room("K12"), "file"))->loadLines(file);
    ASSERT_TRUE(byFile.loaded) << byFile.problem;
    auto scanning = desk(create(room("K12"), "scans"));
    ASSERT_EQ(byFile.results.size(), sequence.size());
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        auto one = scanning->scan(sequence[i]);
        ASSERT_EQ(stocktake::outcomeCaption(byFile.results[i].outcome), stocktake::outcomeCaption(one.outcome))
            << "line " << i + 1 << ": " << sequence[i];
        EXPECT_EQ(byFile.results[i].borrower, one.borrower);
        EXPECT_EQ(byFile.results[i].where.text(), one.where.text());
    }
}

// A new desk object with the same session and desk name carries on from the stored scans. Its last
// found position is A3, so A2 is OutOfOrder and A3 is Twice. DESK2 starts its own order, so A1 is
// Found.
TEST_F(StockTakeTest, ResumedDeskKeepsShelfOrderAndCounts) {
    const auto session = create(room("K12"));
    desk(session)->scan("A3");
    // A new desk object on the same session and desk name: the window
    // reopened after a crash.
    auto again = desk(session);
    EXPECT_EQ(again->scan("A2").outcome, Outcome::OutOfOrder);
    EXPECT_EQ(again->scan("A3").outcome, Outcome::Twice);
    // Another desk has an order of its own.
    EXPECT_EQ(desk(session, "DESK2")->scan("A1").outcome, Outcome::Found);
    // Found covers the whole session and includes out-of-order copies: A3 and A2 from DESK1 plus
    // A1 from DESK2 give 3.
    EXPECT_EQ(again->counts().found, 3);
}

// lastSeen is empty before any scan. It takes the latest scan of the code in any session, whatever
// the case of the code or its outcome there: A1 at +3600 from its second session, and A2 at +7200,
// although it was misplaced in K13.
TEST_F(StockTakeTest, LastSeenIsTheLatestScanInAnySession) {
    EXPECT_FALSE(stocktake::lastSeen(lib, "A1"));
    desk(create(room("K12"), "first"))->scan("A1");
    clock.advanceSeconds(3600);
    desk(create(room("K12"), "second"))->scan("a1");
    clock.advanceSeconds(3600);
    desk(create(room("K13"), "third"))->scan("A2");  // misplaced there, but seen
    EXPECT_EQ(stocktake::lastSeen(lib, "A1"), kStart.addSeconds(3600));
    EXPECT_EQ(stocktake::lastSeen(lib, "A2"), kStart.addSeconds(7200));
}

// The scans give one copy of each kind: B1 found in order, A1 out of order after B1, X1 misplaced,
// L1 lent, W1 withdrawn and ZZ9 unknown. A2 and A3 are left missing.
TEST_F(StockTakeTest, ListsReadBackFromThePdf) {
    const auto session = create(room("K12"));
    auto d = desk(session);
    for (const char* code : {"B1", "A1", "X1", "L1", "W1", "ZZ9"}) d->scan(code);
    ASSERT_TRUE(stocktake::closeSession(lib, session.id, "ADMIN", clock).closed);
    catalogue_test::ensureGuiApplication();
    auto report = stocktake::listsReport(session, stocktake::buildLists(lib, session));
    testing_support::TempDir dir;
    report->writePdf(dir.path("lists.pdf"));
    std::string text;
    {
        // Needs pdftotext on the PATH. With "-layout" and "-" as output, each list name stays on
        // the same text line as its codes, and the text is written to the pipe.
        const std::string command = "pdftotext -layout '" + dir.path("lists.pdf") + "' -";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
        // A zero status from pclose means pdftotext ran and exited successfully.
        ASSERT_EQ(pclose(pipe), 0);
    }
    // Each list's lines, in order: the list name and the codes on it.
    auto lineWith = [&](const std::string& code) {
        // Returns the whole text line holding the code with a blank on each side, or "<absent>".
        const auto at = text.find(" " + code + " ");
        if (at == std::string::npos) return std::string("<absent>");
        // When no newline comes before the code, rfind returns npos, and npos + 1 wraps to 0, the
        // start of the text.
        const auto start = text.rfind('\n', at) + 1;
        return text.substr(start, text.find('\n', at) - start);
    };
    EXPECT_NE(text.find("STOCK TAKE Shelf check"), std::string::npos) << text;
    for (auto [code, list] : std::vector<std::pair<std::string, std::string>>{{"A2", "MISSING"},
                                                                              {"A3", "MISSING"},
                                                                              {"X1", "MISPLACED"},
                                                                              {"A1", "OUT OF ORDER"},
                                                                              {"L1", "ON LOAN"},
                                                                              {"W1", "WITHDRAWN"},
                                                                              {"ZZ9", "UNKNOWN CODES"}})
        EXPECT_NE(lineWith(code).find(list), std::string::npos) << code << ": " << lineWith(code);
    EXPECT_EQ(lineWith("B1"), "<absent>");  // found in order: on no list
    // The misplaced copy's line also shows where it belongs.
    EXPECT_NE(lineWith("X1").find("K13 R01 B01"), std::string::npos) << lineWith("X1");
}

// Each outcome's tone is a RIFF file longer than the 44-byte WAV header. Bytes 4 to 7 hold the
// little-endian chunk size, which equals the file size minus 8. Eight distinct byte vectors in the
// set prove no two outcomes share a tone.
TEST(StockTakeTones, EachOutcomeHasASoundOfItsOwn) {
    std::set<std::vector<unsigned char>> tones;
    for (Outcome o : {Outcome::Found, Outcome::Twice, Outcome::Misplaced, Outcome::OnLoan, Outcome::Withdrawn,
                      Outcome::Unknown, Outcome::OutOfOrder, Outcome::AddedLater}) {
        auto wav = stocktake::outcomeTone(o);
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        // wav[7] is cast before the 24-bit shift because, promoted to int, a byte of 128 or more
        // would overflow when shifted.
        const unsigned riff = wav[4] | wav[5] << 8 | wav[6] << 16 | static_cast<unsigned>(wav[7]) << 24;
        EXPECT_EQ(riff + 8, wav.size());
        tones.insert(wav);
    }
    EXPECT_EQ(tones.size(), 8u);
}

}  // namespace

namespace {

// While a second multi-user connection to the same library file holds tSTOCKTAKE open, emptying
// reports one failure for that table and the session remains. Once that connection's scope ends,
// emptying reports no failures, and every stock-take table is left empty.
TEST_F(StockTakeTest, EmptyingAllDataEmptiesTheStockTakes) {
    const auto session = create(room("K12"));
    desk(session)->scan("A1");
    {
        // Another workstation looking at the sessions keeps them.
        store::Connection other("other");
        other.setFileName(inst.library());
        other.setMultiUser(true);
        other.open();
        store::Table held(other, "tSTOCKTAKE");
        held.open();
        auto failures = stocktake::emptyStockTakes(lib);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].rfind("Error u can`t empty [tSTOCKTAKE]", 0), 0u) << failures[0];
        EXPECT_EQ(stocktake::listSessions(lib).size(), 1u);
    }
    EXPECT_TRUE(stocktake::emptyStockTakes(lib).empty());
    EXPECT_TRUE(stocktake::listSessions(lib).empty());
    for (const char* table : {"tSTOCKEXPECT", "tSTOCKSCAN", "tSTOCKSEEN"}) {
        auto r = store::select(lib, std::string("SELECT count(*) FROM \"") + table + "\"");
        EXPECT_EQ(std::get<std::int64_t>(r[0][0]), 0) << table;
    }
}

}  // namespace
