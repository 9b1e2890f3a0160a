// The web catalogue's page rules without a library: escaping, the language
// choice, which addresses become links, and what the pages say.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "webcat/catalogue_pages.h"

namespace {

using webcat::Language;

// Each pair is an input and its exact escaped form. The "&amp;" case shows that text which already
// looks escaped is escaped again, so stored text is never taken as markup.
TEST(CataloguePages, EscapingCoversEveryMarkupCharacter) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain text", "plain text"},
        {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
        {"a & b", "a &amp; b"},
        {"\"double\" 'single'", "&quot;double&quot; &#39;single&#39;"},
        {"&amp;", "&amp;amp;"},
        {"Bahasa Indonésia", "Bahasa Indonésia"},
        {"bell\x07 and \xFF byte", "bell and \xEF\xBF\xBD byte"},  // a page holds only valid text
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(webcat::htmlEscape(in), out) << in;
    // A space becomes %20, not '+', each of the two bytes of é is encoded separately, and '~' is
    // left as it is.
    EXPECT_EQ(webcat::urlEncode("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
}

// The language with the higher q value wins, so "en;q=0.4, id;q=0.6" gives Indonesian. A q of 0
// rules a language out, and an unreadable q value, an unknown language or "*" leaves English.
TEST(CataloguePages, BrowserLanguageChosenByQuality) {
    const std::vector<std::pair<std::string, Language>> cases = {
        {"", Language::English},
        {"id", Language::Indonesian},
        {"id-ID,id;q=0.9,en-US;q=0.8,en;q=0.7", Language::Indonesian},
        {"en-US,en;q=0.9,id;q=0.8", Language::English},
        {"en;q=0.4, id;q=0.6", Language::Indonesian},
        {"in", Language::Indonesian},  // the older code for Indonesian
        {"fr-FR, de;q=0.9", Language::English},
        {"id;q=0, en;q=0.1", Language::English},
        {"id;q=garbage", Language::English},
        {"*", Language::English},
    };
    for (const auto& [header, language] : cases)
        EXPECT_EQ(webcat::languageFromAcceptLanguage(header), language) << header;
    // languageFromCode accepts "ID" in capitals and gives an empty result for any code it does not
    // know, including text that would break out of an attribute.
    EXPECT_EQ(webcat::languageFromCode("ID"), Language::Indonesian);
    EXPECT_EQ(webcat::languageFromCode("en"), Language::English);
    EXPECT_FALSE(webcat::languageFromCode("fr"));
    EXPECT_FALSE(webcat::languageFromCode("\"><x"));
}

// Only http and https addresses with a host count as links, in any letter case. Other schemes,
// bare host names, share paths, an empty host, a space or a control byte keep an address as plain
// text.
TEST(CataloguePages, OnlyWebAddressesBecomeLinks) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://library.example.org/ebook.pdf", true},
        {"HTTP://Example.org", true},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"data:text/html,<script>", false},
        {"file:///etc/passwd", false},
        {"\\\\server\\share\\book.pdf", false},
        {"www.example.org", false},
        {"http://", false},
        {"http:///path", false},
        {"https://exa mple.org", false},
        {"https://example.org/\x01", false},
    };
    for (const auto& [address, link] : cases)
        EXPECT_EQ(webcat::isWebAddress(address), link) << address;
}

// One title group of four copies with one on loan, plus three digital items, one of them with a
// script address, shown as page 2 of a search.
TEST(CataloguePages, SearchPageShowsEachTitleOnceWithItsCopies) {
    webcat::SearchResult r;
    r.text = "river";
    r.page = 2;
    r.perPage = 20;
    // 41 titles at 20 per page make 3 pages, so page 2 has both a previous and a next link.
    r.titles = 41;
    webcat::TitleGroup g;
    g.title = "Rivers";
    g.author = "Ruth";
    g.publisher = "Delta";
    g.itemCode = "1202612010001";
    g.copies = 4;
    g.onLoan = 1;
    g.earliestDue = "2026-12-17";
    // Each place holds a room, a rack, a row and the number of copies there; that number appears
    // in brackets on the Where line.
    g.places = {{"LIB", "R07", "002", 2}, {"ANNEX", "R01", "004", 1}};
    r.groups = {g};
    r.digital = {
        {"River maps", "Ruth", "Delta", "2202612010001", true, "https://maps.example.org/?a=1&b=2"},
        {"River survey", "Ruth", "Delta", "2202612010002", false, ""},
        {"Bad link", "", "", "2202612010003", true, "javascript:alert(1)"}};
    // The request target is the page's own address. The paging and language links are built from
    // it, with its '&' escaped inside the href.
    const std::string html = webcat::searchPage({Language::English, "/search?q=river&page=2"}, r);
    const std::vector<std::string> expected = {
        "<html lang=\"en\">",
        "41 titles found for &ldquo;river&rdquo;",
        "<a href=\"/title?code=1202612010001\">Rivers</a>",
        "4 copies: <span class=\"shelf\">3 on the shelf</span>, <span class=\"loan\">1 on "
        "loan</span> "
        "(first due back 2026-12-17)",
        "Where: Room LIB, Rack R07, Row 002 (2); Room ANNEX, Rack R01, Row 004 (1)",
        "<a rel=\"prev\" href=\"/search?q=river&amp;page=1\">",
        "Page 2 of 3",
        "<a rel=\"next\" href=\"/search?q=river&amp;page=3\">",
        "<a rel=\"noopener noreferrer\" href=\"https://maps.example.org/?a=1&amp;b=2\">River "
        "maps</a>",
        "River survey &middot; <em>ask at the desk</em>",
        "Bad link &middot; javascript:alert(1)",
        "href=\"/search?q=river&amp;page=2&amp;lang=id\">Bahasa Indonesia</a>",
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
        "value=\"river\"",
    };
    for (const auto& text : expected) EXPECT_NE(html.find(text), std::string::npos) << text;
    // The script address of the third digital item may appear only as text, never as an href.
    EXPECT_EQ(html.find("href=\"javascript"), std::string::npos);
    // Nothing is fetched from elsewhere.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);
}

// A title whose only copy is on loan, so the page says no copy is on the shelf and gives the due
// date in the Indonesian wording.
TEST(CataloguePages, IndonesianPagesUseIndonesianTexts) {
    webcat::TitleInfo t{"Sungai", "Ruth", "Delta", "", {}};
    webcat::CopyInfo lent;
    lent.itemCode = "1202612010001";
    lent.onLoan = true;
    lent.due = "2026-12-17";
    t.copies = {lent};
    const std::string html =
        webcat::titlePage({Language::Indonesian, "/title?code=1202612010001"}, t, "");
    for (const char* text :
         {"<html lang=\"id\">", "Katalog perpustakaan", "Pengarang",
          "dipinjam</span>, kembali 2026-12-17", "Saat ini tidak ada eksemplar di rak.",
          ">English</a>", "<th scope=\"col\">Kode Buku</th>"})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    EXPECT_EQ(html.find("<img"), std::string::npos);
    // The 404 error page also follows the chosen language.
    const std::string error = webcat::errorPage({Language::Indonesian, "/"}, 404);
    EXPECT_NE(error.find("Halaman itu tidak ada di katalog."), std::string::npos);
}

}  // namespace
