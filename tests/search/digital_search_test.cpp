// The digital search statements, the Enter rule, and what "Open" and
// "Alternative Open" do with an item.

#include "search/digital_search.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/connection.h"
#include "store/engine_access.h"
#include "store/query.h"
#include "support/fixture.h"

namespace {

using search::DigitalSearch;
using search::OpenAction;
using search::OpenButton;

// For the four text buttons, each builds UPPER(field) like "%TEXT%" from the trimmed, upper-cased
// text. Combined joins five such tests with "or". The code search has no wildcards, so the whole
// code must match. Text made only of blanks gives the unfiltered select for every button.
TEST(DigitalSearchStatement, EachButtonBuildsItsStatement) {
    const std::vector<std::pair<DigitalSearch, std::string>> cases = {
        {DigitalSearch::Title, R"(SELECT * FROM eDIGITAL WHERE UPPER(TITLE) like "%SEA%")"},
        {DigitalSearch::Author, R"(SELECT * FROM eDIGITAL WHERE UPPER(AUTHOR) like "%SEA%")"},
        {DigitalSearch::Publisher, R"(SELECT * FROM eDIGITAL WHERE UPPER(PUBLISHER) like "%SEA%")"},
        {DigitalSearch::Keyword, R"(SELECT * FROM eDIGITAL WHERE UPPER(KEYWORD) like "%SEA%")"},
        {DigitalSearch::DigitalCode, R"(SELECT * FROM eDIGITAL WHERE UPPER(KDDIGITAL) like "SEA")"},
        {DigitalSearch::Combined,
         R"(SELECT * FROM eDIGITAL WHERE UPPER(TITLE) like "%SEA%" or UPPER(AUTHOR) like "%SEA%")"
         R"( or UPPER(PUBLISHER) like "%SEA%" or UPPER(KDDIGITAL) like "%SEA%")"
         R"( or UPPER(KEYWORD) like "%SEA%")"},
    };
    for (const auto& [button, expected] : cases) {
        EXPECT_EQ(search::digitalSearchStatement(button, " sea "), expected);
        EXPECT_EQ(search::digitalSearchStatement(button, "  "), "SELECT * FROM eDIGITAL");
    }
    // A quote typed in the text stays inside the literal.
    EXPECT_EQ(search::digitalSearchStatement(DigitalSearch::Title, "say \"hi\""),
              R"(SELECT * FROM eDIGITAL WHERE UPPER(TITLE) like "%SAY ""HI""%")");
}

// Enter chooses the code search only when the text, after leading blanks, starts with "2". A code
// starting with "1", a word, or empty text goes to the combined search.
TEST(DigitalSearchStatement, EnterSearchesTheCodeForTextsBeginningWithTwo) {
    EXPECT_EQ(search::digitalSearchOnEnter(" 2201205140001"), DigitalSearch::DigitalCode);
    EXPECT_EQ(search::digitalSearchOnEnter("1201205140001"), DigitalSearch::Combined);
    EXPECT_EQ(search::digitalSearchOnEnter("report"), DigitalSearch::Combined);
    EXPECT_EQ(search::digitalSearchOnEnter(""), DigitalSearch::Combined);
}

// Against a real library, the third code is the first code with one more digit appended. Only the
// first code is found by the code search, which shows the match is exact.
TEST(DigitalSearchStatement, StatementsRunAgainstTheLibrary) {
    testing_support::TempInstallation inst;
    store::Connection lib("lib");
    lib.setFileName(inst.library());
    lib.open();
    store::execute(lib,
        "INSERT INTO eDIGITAL (KDDIGITAL, LI, TITLE, AUTHOR, KEYWORD) VALUES "
        "('2201205140001', 'LAN', 'Sea Songs', 'Ann', 'music'),"
        "('2201205140002', 'WEB', 'Maps', 'Bob', 'sea charts'),"
        "('22012051400011', 'WEB', 'Other', 'Cy', '')");
    // Runs the statement that the button builds for the text and collects the codes found, as a
    // set so that order does not matter.
    auto codes = [&](DigitalSearch s, const std::string& text) {
        store::Query q(lib, "q", search::digitalSearchStatement(s, text));
        q.open();
        std::set<std::string> out;
        for (q.first(); !q.eof(); q.next()) out.insert(q.asString("KDDIGITAL"));
        return out;
    };
    // "sea" matches the title of the first item and the keyword of the second. The third item has
    // neither.
    EXPECT_EQ(codes(DigitalSearch::Combined, "sea"),
              (std::set<std::string>{"2201205140001", "2201205140002"}));
    // The whole code must match.
    EXPECT_EQ(codes(DigitalSearch::DigitalCode, "2201205140001"),
              (std::set<std::string>{"2201205140001"}));
    // The keyword is stored in lower case but still matches "MUSIC", because the column is
    // upper-cased before the comparison.
    EXPECT_EQ(codes(DigitalSearch::Keyword, "MUSIC"), (std::set<std::string>{"2201205140001"}));
}

// openAction joins the installation directory with the file location, with backslashes turned into
// slashes. The exists callback then decides between Document and Missing. WEB items open in the
// browser window on Open and in the system browser on Alternative Open. An empty or unknown LI
// does nothing. Blanks around LI and the location are trimmed.
TEST(DigitalOpen, EachKindOfItemOpensItsWay) {
    const std::string dir = "/srv/lib/";
    const std::set<std::string> present = {
        "/srv/lib/digital/a.pdf", "/srv/lib/digital/2201205140001_Ü \"x\".pdf",
        "/srv/lib/TOVIRAK.ABS", "/srv/lib/digital/../TOVIRAK.ABS", "/etc/passwd"};
    // exists answers true only for the paths listed in present, so each case's outcome follows
    // from that set alone.
    auto exists = [&](const std::string& p) { return present.count(p) > 0; };
    struct Case {
        const char* li;
        const char* location;
        OpenButton button;
        OpenAction::Kind kind;
        std::string target;
        std::string message;
    };
    using K = OpenAction::Kind;
    // The Outside cases show the refusal comes from the form of the location, a parent step or an
    // absolute path, and not from the file being absent: each of those paths is in present. The
    // message lines are separated by \r.
    const Case cases[] = {
        {"LAN", "digital\\a.pdf", OpenButton::Open, K::Document, "/srv/lib/digital/a.pdf", ""},
        {" LAN ", " digital\\a.pdf ", OpenButton::AlternativeOpen, K::Document,
         "/srv/lib/digital/a.pdf", ""},
        {"LAN", "digital\\2201205140001_Ü \"x\".pdf", OpenButton::Open, K::Document,
         "/srv/lib/digital/2201205140001_Ü \"x\".pdf", ""},
        {"LAN", "digital\\gone.pdf", OpenButton::Open, K::Missing, "",
         "Sorry, /srv/lib/digital/gone.pdf not found."},
        {"WEB", " https://example.org/x ", OpenButton::Open, K::BrowserWindow,
         "https://example.org/x", ""},
        {"WEB", "https://example.org/x", OpenButton::AlternativeOpen, K::SystemBrowser,
         "https://example.org/x", ""},
        {"", "digital\\a.pdf", OpenButton::Open, K::Nothing, "", ""},
        {"", "https://example.org/x", OpenButton::AlternativeOpen, K::Nothing, "", ""},
        {"FTP", "x", OpenButton::Open, K::Nothing, "", ""},
        // A reference leading out of the digital folder is refused, even
        // where a file is there.
        {"LAN", "..\\TOVIRAK.ABS", OpenButton::Open, K::Outside, "",
         "\"..\\TOVIRAK.ABS\" is not a file of the digital directory.\rA File Location of a LAN "
         "item is digital\\ followed by the file name.\rIt is not opened."},
        {"LAN", "digital\\..\\TOVIRAK.ABS", OpenButton::AlternativeOpen, K::Outside, "",
         "\"digital\\..\\TOVIRAK.ABS\" is not a file of the digital directory.\rA File Location "
         "of a LAN item is digital\\ followed by the file name.\rIt is not opened."},
        {"LAN", "/etc/passwd", OpenButton::Open, K::Outside, "",
         "\"/etc/passwd\" is not a file of the digital directory.\rA File Location of a LAN item "
         "is digital\\ followed by the file name.\rIt is not opened."},
    };
    // Only li and fileLocation are set on each item, so nothing else in DigitalDetail affects the
    // result.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.li) + " " + c.location);
        search::DigitalDetail item;
        item.li = c.li;
        item.fileLocation = c.location;
        const OpenAction a = search::openAction(item, c.button, dir, exists);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.target, c.target);
        EXPECT_EQ(a.message, c.message);
    }
}

}  // namespace
