/*
 * Builds the web catalogue's HTML pages as strings from plain catalogue values: the home page of
 * newest titles, search results with paging and digital items, a title with its copies, and error
 * pages. Every page body goes through page(), which adds the head, inline style, skip link,
 * language switch, search form and footer. Captions come from tr() in the frame's language, and
 * every inserted value passes through e() for escaping. Helpers here also choose the language from
 * a code or an Accept-Language header, percent-encode query values and test whether a digital
 * item's address may become a link.
 */
#include "webcat/catalogue_pages.h"

#include <algorithm>
#include <cstdlib>

#include "core/text.h"
#include "printing/report_html.h"

namespace webcat {

namespace {

// The page texts in both languages. Captions the desk also shows keep the
// program's own English wording ("Book/Call Code", "Room", "Rack", "Row",
// "Dewey DC", "Kata Kunci" stays the Indonesian one).
enum class Text {
    Catalogue,
    SkipToContent,
    SearchLabel,
    SearchButton,
    SearchHint,
    Newest,
    NothingNew,
    Found,
    NothingFound,
    Title,
    Author,
    Publisher,
    ItemCode,
    Room,
    Rack,
    Row,
    Ddc,
    Udc,
    Isbn,
    LanguageName,
    Keyword,
    SchoolClass,
    Status,
    Copies,
    OnShelf,
    OnLoan,
    DueBack,
    EarliestDue,
    WhereOnShelf,
    NoneOnShelf,
    Digital,
    AskAtDesk,
    Previous,
    Next,
    PageOf,
    Added,
    OtherLanguage,
    Home,
    CopiesCaption,
    Picture,
    Pages,
    OneCopy,
};

// One caption in both languages. Keys are matched by value, so the order of kTexts does not
// matter.
struct Entry {
    Text key;
    const char* english;
    const char* indonesian;
};

// Each Text value has exactly one row here. A key added to Text without a row makes tr() return an
// empty caption. The OtherLanguage row names the other language in that language, so the switch
// link reads "Bahasa Indonesia" on English pages.
constexpr Entry kTexts[] = {
    {Text::Catalogue, "Library catalogue", "Katalog perpustakaan"},
    {Text::SkipToContent, "Skip to the content", "Langsung ke isi"},
    {Text::SearchLabel, "Title, author, publisher, keyword or item code",
     "Judul, pengarang, penerbit, kata kunci atau kode buku"},
    {Text::SearchButton, "Search", "Cari"},
    {Text::SearchHint,
     "Type a word of the title, the author's name, a keyword or the code on the label.",
     "Ketik satu kata dari judul, nama pengarang, kata kunci atau kode pada label."},
    {Text::Newest, "Newest acquisitions", "Koleksi terbaru"},
    {Text::NothingNew, "No books have been catalogued yet.", "Belum ada buku yang dikatalogkan."},
    {Text::Found, "titles found for", "judul ditemukan untuk"},
    {Text::NothingFound, "Nothing was found for", "Tidak ada yang ditemukan untuk"},
    {Text::Title, "Title", "Judul"},
    {Text::Author, "Author", "Pengarang"},
    {Text::Publisher, "Publisher", "Penerbit"},
    {Text::ItemCode, "Book/Call Code", "Kode Buku"},
    {Text::Room, "Room", "Ruang"},
    {Text::Rack, "Rack", "Rak"},
    {Text::Row, "Row", "Baris"},
    {Text::Ddc, "Dewey DC", "Dewey DC"},
    {Text::Udc, "UDC", "UDC"},
    {Text::Isbn, "ISBN", "ISBN"},
    {Text::LanguageName, "Language", "Bahasa"},
    {Text::Keyword, "Keyword", "Kata Kunci"},
    {Text::SchoolClass, "Class", "Kelas"},
    {Text::Status, "Status", "Status"},
    {Text::Copies, "copies", "eksemplar"},
    {Text::OnShelf, "on the shelf", "ada di rak"},
    {Text::OnLoan, "on loan", "dipinjam"},
    {Text::DueBack, "due back", "kembali"},
    {Text::EarliestDue, "first due back", "paling cepat kembali"},
    {Text::WhereOnShelf, "Where", "Letak"},
    {Text::NoneOnShelf, "No copy is on the shelf just now.",
     "Saat ini tidak ada eksemplar di rak."},
    {Text::Digital, "Digital collection", "Koleksi digital"},
    {Text::AskAtDesk, "ask at the desk", "tanyakan di meja layanan"},
    {Text::Previous, "Previous page", "Halaman sebelumnya"},
    {Text::Next, "Next page", "Halaman berikutnya"},
    {Text::PageOf, "Page %1 of %2", "Halaman %1 dari %2"},
    {Text::Added, "added", "masuk"},
    {Text::OtherLanguage, "Bahasa Indonesia", "English"},
    {Text::Home, "Catalogue home", "Beranda katalog"},
    {Text::CopiesCaption, "Copies of this title", "Eksemplar judul ini"},
    {Text::Picture, "Picture of the book", "Gambar buku"},
    {Text::Pages, "Pages of the result", "Halaman hasil"},
    {Text::OneCopy, "copy", "eksemplar"},
};

// A linear scan of kTexts. The table is small, and this runs a few dozen times per page.
std::string tr(Text key, Language language) {
    for (const auto& e : kTexts)
        if (e.key == key) return language == Language::English ? e.english : e.indonesian;
    return {};
}

// A short name because nearly every value inserted into markup is wrapped in it.
std::string e(std::string_view text) { return htmlEscape(text); }

// Inlined into every page's head, so a page needs no second request for its style. The skip link
// sits off screen until it gets keyboard focus. Focused links, inputs and buttons get a thick
// outline.
constexpr const char* kStyle =
    "*{box-sizing:border-box}"
    "body{margin:0;font:16px/1.5 system-ui,sans-serif;color:#1a1a1a;background:#fafaf7}"
    "a{color:#0b4f8a}a:focus,input:focus,button:focus{outline:3px solid #f0a000;outline-offset:2px}"
    ".skip{position:absolute;left:-999px}.skip:focus{left:8px;top:8px;background:#fff;padding:4px}"
    "header,main,footer{max-width:56rem;margin:0 auto;padding:0 1rem}"
    "header{display:flex;flex-wrap:wrap;justify-content:space-between;align-items:baseline;gap:."
    "5rem}"
    "header p{margin:.75rem 0}.brand{font-weight:bold;font-size:1.25rem}"
    "form{display:flex;flex-wrap:wrap;gap:.5rem;margin:1rem 0}form label,form "
    "small{flex-basis:100%}"
    "form label{font-weight:bold}"
    "input[type=search]{flex:1 1 12rem;min-width:0;font-size:1rem;padding:.5rem;border:1px solid "
    "#666;border-radius:4px}"
    "button{font-size:1rem;padding:.5rem "
    "1rem;border:0;border-radius:4px;background:#0b4f8a;color:#fff}"
    "ul.list{list-style:none;padding:0}ul.list>li{background:#fff;border:1px solid "
    "#ddd;border-radius:6px;"
    "padding:.75rem 1rem;margin:.75rem 0}ul.list p{margin:.2rem 0}"
    "h1{font-size:1.5rem;overflow-wrap:anywhere}h2{font-size:1.15rem;margin:0;overflow-wrap:"
    "anywhere}"
    ".meta{color:#444;margin:.25rem "
    "0}.shelf{color:#14692c;font-weight:bold}.loan{color:#8a2a0b;font-weight:bold}"
    ".scroll{overflow-x:auto}table{border-collapse:collapse;width:100%;background:#fff}"
    "th,td{border:1px solid #ccc;padding:.35rem .5rem;text-align:left;vertical-align:top}"
    "nav.pages{display:flex;gap:1rem;flex-wrap:wrap;margin:1rem "
    "0}dl{display:grid;grid-template-columns:auto 1fr;"
    "gap:.25rem 1rem}dt{font-weight:bold}dd{margin:0;overflow-wrap:anywhere}"
    "img{max-width:100%;height:auto}footer{color:#555;font-size:.9rem;padding-bottom:2rem}";

// The form sends a GET to /search with the text as q. The field is refilled with the current
// search text, escaped for the attribute, and its length is capped by the header's
// kMaxSearchCharacters.
std::string searchForm(const PageFrame& frame, std::string_view text) {
    const Language l = frame.language;
    return "<form role=\"search\" method=\"get\" action=\"/search\">"
           "<label for=\"q\">" +
           e(tr(Text::SearchLabel, l)) +
           "</label>"
           "<input type=\"search\" id=\"q\" name=\"q\" maxlength=\"" +
           std::to_string(kMaxSearchCharacters) + "\" value=\"" + e(text) +
           "\" aria-describedby=\"q-hint\" autocomplete=\"off\">"
           "<button type=\"submit\">" +
           e(tr(Text::SearchButton, l)) + "</button><small id=\"q-hint\">" +
           e(tr(Text::SearchHint, l)) + "</small></form>";
}

// Wraps a body in a full document. The heading is escaped here for the title element, but the body
// is inserted as it is, so callers must pass markup they have already escaped. searchText refills
// the search form and is empty except on result pages.
std::string page(const PageFrame& frame, std::string_view heading, const std::string& body,
                 std::string_view searchText = {}) {
    const Language l = frame.language;
    const Language other = l == Language::English ? Language::Indonesian : Language::English;
    return "<!DOCTYPE html>\n<html lang=\"" + languageCode(l) +
           "\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           e(heading) + " - " + e(tr(Text::Catalogue, l)) + "</title><style>" + kStyle +
           "</style></head><body>"
           "<a class=\"skip\" href=\"#content\">" +
           e(tr(Text::SkipToContent, l)) + "</a><header><p class=\"brand\"><a href=\"/\">" +
           e(tr(Text::Catalogue, l)) + "</a></p><p><a id=\"language\" hreflang=\"" +
           languageCode(other) + "\" lang=\"" + languageCode(other) + "\" href=\"" +
           e(switchLanguageAddress(frame)) + "\">" + e(tr(Text::OtherLanguage, l)) +
           "</a></p></header><main id=\"content\">" + searchForm(frame, searchText) + body +
           "</main><footer><p><a href=\"/\">" + e(tr(Text::Home, l)) +
           "</a></p></footer></body></html>\n";
}

// Only the item code is percent-encoded. Callers still HTML-escape the whole address before
// placing it in href, for example "A 1/2" gives "/title?code=A%201%2F2".
std::string titleAddress(const std::string& itemCode) {
    return "/title?code=" + urlEncode(itemCode);
}

// The separator appears only when both parts are present: author "Ani" with an empty publisher
// gives just "Ani", and two empty parts give an empty line.
std::string byLine(const std::string& author, const std::string& publisher) {
    std::string line = e(author);
    if (!author.empty() && !publisher.empty()) line += " &middot; ";
    return line + e(publisher);
}

// Gives for example "Room 2, Rack B, Row 3" with captions in the page language. Empty parts still
// keep their caption.
std::string place(const PageFrame& frame, const std::string& room, const std::string& rack,
                  const std::string& row) {
    const Language l = frame.language;
    return e(tr(Text::Room, l)) + " " + e(room) + ", " + e(tr(Text::Rack, l)) + " " + e(rack) +
           ", " + e(tr(Text::Row, l)) + " " + e(row);
}

// "%1" is replaced before "%2". For "Page %1 of %2" with 2 and 5 this gives "Page 2 of 5".
std::string replaceNumbered(std::string text, const std::string& one, const std::string& two) {
    text = core::replaceAll(text, "%1", one);
    return core::replaceAll(text, "%2", two);
}

}  // namespace

// Any value other than English maps to "id".
std::string languageCode(Language language) { return language == Language::English ? "en" : "id"; }

// Case-insensitive: "EN" and "en" both give English. Anything else, including an empty code, gives
// no language, so the caller can fall back.
std::optional<Language> languageFromCode(std::string_view code) {
    const std::string c = core::asciiLower(code);
    if (c == "en") return Language::English;
    if (c == "id") return Language::Indonesian;
    return std::nullopt;
}

// Picks the listed English or Indonesian tag with the highest q value. On a tie the earlier one is
// kept, and English is the answer when neither appears. For example "fr, id;q=0.7, en;q=0.5" gives
// Indonesian, and "fr, de" gives English.
Language languageFromAcceptLanguage(std::string_view header) {
    std::optional<Language> best;
    double bestQuality = 0.0;
    for (const std::string& item : core::split(header, ',')) {
        const auto parts = core::split(item, ';');
        const std::string tag = core::asciiLower(core::trim(parts.empty() ? "" : parts[0]));
        // The primary subtag is the text before the first hyphen: "en-GB" gives "en", and a tag
        // with no hyphen is used whole.
        const std::string primary = tag.substr(0, tag.find('-'));
        std::optional<Language> language;
        if (primary == "en") language = Language::English;
        // "in" is the older code for Indonesian, and some clients still send it.
        if (primary == "id" || primary == "in") language = Language::Indonesian;
        if (!language) continue;
        double quality = 1.0;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const std::string p = core::trim(parts[i]);
            // A parameter needs at least one character after "q=". A bare "q=" is ignored and the
            // quality stays 1.0. When q is given more than once, the last one counts.
            if (p.size() > 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
                auto q = core::parseNumber(p.substr(2));
                // A q value that is unparsable or outside 0..1 becomes 0. Since bestQuality starts
                // at 0 and must be strictly beaten, such a tag, like "id;q=0", can never be
                // chosen.
                quality = q && *q >= 0.0 && *q <= 1.0 ? *q : 0.0;
            }
        }
        if (quality > bestQuality) {
            best = language;
            bestQuality = quality;
        }
    }
    return best.value_or(Language::English);
}

std::string htmlEscape(std::string_view text) {
    // The same escaping as every page the program writes, on text made valid
    // for a page first (no control characters, no bytes that are not UTF-8).
    return printing::escapeHtml(core::xmlSafeText(text));
}

// Keeps only ASCII letters, digits and "-._~". Every other byte becomes %XX with uppercase hex, a
// space becomes "%20" rather than "+", and a two-byte UTF-8 character becomes two escapes.
std::string urlEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble first, then low: byte 0x2F gives "%2F".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool isWebAddress(std::string_view address) {
    const std::string lower = core::asciiLower(address);
    std::size_t rest = 0;
    if (core::startsWith(lower, "http://"))
        rest = 7;
    else if (core::startsWith(lower, "https://"))
        rest = 8;
    else
        return false;
    if (address.size() <= rest || address[rest] == '/') return false;
    return std::none_of(address.begin(), address.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

// Points back at the current address with lang set to the other language. "?" or "&" is chosen by
// whether the address already has a query, so "/search?q=x" on an English page gives
// "/search?q=x&lang=id". An empty address falls back to "/".
std::string switchLanguageAddress(const PageFrame& frame) {
    const Language other =
        frame.language == Language::English ? Language::Indonesian : Language::English;
    const std::string& here = frame.here.empty() ? std::string("/") : frame.here;
    return here + (here.find('?') == std::string::npos ? "?" : "&") + "lang=" + languageCode(other);
}

// Each new title links to its title page through its item code. An empty list shows a single
// sentence instead of an empty list.
std::string homePage(const PageFrame& frame, const std::vector<NewTitle>& newest) {
    const Language l = frame.language;
    std::string body = "<h1>" + e(tr(Text::Newest, l)) + "</h1>";
    if (newest.empty()) {
        body += "<p>" + e(tr(Text::NothingNew, l)) + "</p>";
    } else {
        body += "<ul class=\"list\" id=\"newest\">";
        for (const auto& t : newest)
            body += "<li><h2><a href=\"" + e(titleAddress(t.itemCode)) + "\">" + e(t.title) +
                    "</a></h2><p class=\"meta\">" + byLine(t.author, t.publisher) +
                    "</p><p class=\"meta\">" + e(tr(Text::Added, l)) + " " + e(t.added) +
                    "</p></li>";
        body += "</ul>";
    }
    return page(frame, tr(Text::Newest, l), body);
}

// The heading is built unescaped because page() escapes it for the title element. The h1 uses the
// escaped, typographically quoted text instead.
std::string searchPage(const PageFrame& frame, const SearchResult& result) {
    const Language l = frame.language;
    const std::string quoted = "&ldquo;" + e(result.text) + "&rdquo;";
    std::string body;
    std::string heading;
    // "Nothing was found" appears only when there are no titles and no digital items. With digital
    // items alone, the heading reads "0 titles found".
    if (result.titles == 0 && result.digital.empty()) {
        heading = tr(Text::NothingFound, l) + " \"" + result.text + "\"";
        body += "<h1 id=\"summary\">" + e(tr(Text::NothingFound, l)) + " " + quoted + "</h1>";
    } else {
        heading =
            std::to_string(result.titles) + " " + tr(Text::Found, l) + " \"" + result.text + "\"";
        body += "<h1 id=\"summary\">" + std::to_string(result.titles) + " " +
                e(tr(Text::Found, l)) + " " + quoted + "</h1>";
    }
    if (!result.groups.empty()) {
        body += "<ul class=\"list\" id=\"results\">";
        for (const auto& g : result.groups) {
            body += "<li class=\"title\"><h2><a href=\"" + e(titleAddress(g.itemCode)) + "\">" +
                    e(g.title) + "</a></h2><p class=\"meta\">" + byLine(g.author, g.publisher) +
                    "</p><p class=\"availability\">" + std::to_string(g.copies) + " " +
                    e(tr(g.copies == 1 ? Text::OneCopy : Text::Copies, l)) +
                    ": <span class=\"shelf\">" + std::to_string(g.onShelf()) + " " +
                    e(tr(Text::OnShelf, l)) + "</span>";
            // Loan details and the earliest due date appear only when at least one copy is out.
            // onShelf() is copies minus onLoan.
            if (g.onLoan > 0) {
                body += ", <span class=\"loan\">" + std::to_string(g.onLoan) + " " +
                        e(tr(Text::OnLoan, l)) + "</span>";
                if (!g.earliestDue.empty())
                    body += " (" + e(tr(Text::EarliestDue, l)) + " " + e(g.earliestDue) + ")";
            }
            body += "</p>";
            if (!g.places.empty()) {
                body += "<p class=\"meta\">" + e(tr(Text::WhereOnShelf, l)) + ": ";
                for (std::size_t i = 0; i < g.places.size(); ++i) {
                    const auto& p = g.places[i];
                    body += (i ? "; " : "") + place(frame, p.room, p.rack, p.row);
                    // Per-place counts are shown only when the copies stand in more than one
                    // place. With a single place, the shelf count above already says how many.
                    if (g.places.size() > 1) body += " (" + std::to_string(p.copies) + ")";
                }
                body += "</p>";
            }
            body += "</li>";
        }
        body += "</ul>";
    }
    // Clamped to at least 1 so the division below cannot divide by zero.
    const std::int64_t perPage = result.perPage < 1 ? 1 : result.perPage;
    // Ceiling division: 41 titles at 20 per page gives 3 pages, and 0 titles gives 0 pages.
    const std::int64_t pages = (result.titles + perPage - 1) / perPage;
    if (pages > 1) {
        // The search text is percent-encoded for the query, and the whole address is HTML-escaped
        // where it is used, which turns "&page=" into "&amp;page=" inside href.
        const std::string base = "/search?q=" + urlEncode(result.text) + "&page=";
        body += "<nav class=\"pages\" aria-label=\"" + e(tr(Text::Pages, l)) + "\">";
        // Previous appears only after page 1, and Next only before the last page. A page number
        // beyond the last still shows "Page 7 of 3" with only a Previous link.
        if (result.page > 1)
            body += "<a rel=\"prev\" href=\"" + e(base + std::to_string(result.page - 1)) + "\">" +
                    e(tr(Text::Previous, l)) + "</a>";
        body += "<span>" +
                e(replaceNumbered(tr(Text::PageOf, l), std::to_string(result.page),
                                  std::to_string(pages))) +
                "</span>";
        if (result.page < pages)
            body += "<a rel=\"next\" href=\"" + e(base + std::to_string(result.page + 1)) + "\">" +
                    e(tr(Text::Next, l)) + "</a>";
        body += "</nav>";
    }
    if (!result.digital.empty()) {
        body += "<h2 id=\"digital-heading\">" + e(tr(Text::Digital, l)) +
                "</h2><ul class=\"list\" id=\"digital\" aria-labelledby=\"digital-heading\">";
        for (const auto& d : result.digital) {
            body += "<li><p>";
            // Only a web item whose address passes isWebAddress becomes a link. A web item with
            // any other address shows that address as plain text, and a network file tells the
            // reader to ask at the desk.
            if (d.web && isWebAddress(d.address))
                body += "<a rel=\"noopener noreferrer\" href=\"" + e(d.address) + "\">" +
                        e(d.title) + "</a>";
            else if (d.web)
                body += e(d.title) + " &middot; " + e(d.address);
            else
                body += e(d.title) + " &middot; <em>" + e(tr(Text::AskAtDesk, l)) + "</em>";
            body += "</p><p class=\"meta\">" + byLine(d.author, d.publisher) + "</p></li>";
        }
        body += "</ul>";
    }
    // The search text is passed on so the form on the results page keeps what was typed.
    return page(frame, heading, body, result.text);
}

std::string titlePage(const PageFrame& frame, const TitleInfo& title,
                      const std::string& pictureAddress) {
    const Language l = frame.language;
    std::string body = "<h1>" + e(title.title) + "</h1>";
    // The picture is shown only when an address is supplied. Its alt text is a fixed caption, not
    // the title.
    if (!pictureAddress.empty())
        body += "<p><img src=\"" + e(pictureAddress) + "\" alt=\"" + e(tr(Text::Picture, l)) +
                "\"></p>";
    body += "<dl><dt>" + e(tr(Text::Author, l)) + "</dt><dd>" + e(title.author) + "</dd><dt>" +
            e(tr(Text::Publisher, l)) + "</dt><dd>" + e(title.publisher) + "</dd>";
    // The keyword row is left out when the keyword is empty. Author and publisher rows always
    // appear, even when empty.
    if (!title.keyword.empty())
        body += "<dt>" + e(tr(Text::Keyword, l)) + "</dt><dd>" + e(title.keyword) + "</dd>";
    body += "</dl>";
    // When no copy is off loan the warning is shown, and that includes a title with no copies at
    // all.
    const auto onShelf = std::count_if(title.copies.begin(), title.copies.end(),
                                       [](const CopyInfo& c) { return !c.onLoan; });
    if (onShelf == 0) body += "<p class=\"loan\">" + e(tr(Text::NoneOnShelf, l)) + "</p>";
    body += "<div class=\"scroll\"><table id=\"copies\"><caption>" + e(tr(Text::CopiesCaption, l)) +
            "</caption><tr>";
    // Ten headers for ten cells per row: the item code and status cells come first, then the eight
    // values listed in the loop below, in the same order as these headers.
    for (Text h : {Text::ItemCode, Text::Status, Text::Room, Text::Rack, Text::Row, Text::Ddc,
                   Text::Udc, Text::Isbn, Text::LanguageName, Text::SchoolClass})
        body += "<th scope=\"col\">" + e(tr(h, l)) + "</th>";
    body += "</tr>";
    for (const auto& c : title.copies) {
        body += "<tr><td>" + e(c.itemCode) + "</td><td>";
        if (c.onLoan) {
            body += "<span class=\"loan\">" + e(tr(Text::OnLoan, l)) + "</span>";
            // The due date is added only when it is known.
            if (!c.due.empty()) body += ", " + e(tr(Text::DueBack, l)) + " " + e(c.due);
        } else {
            body += "<span class=\"shelf\">" + e(tr(Text::OnShelf, l)) + "</span>";
        }
        body += "</td>";
        for (const std::string* v :
             {&c.room, &c.rack, &c.row, &c.ddc, &c.udc, &c.isbn, &c.language, &c.schoolClass})
            body += "<td>" + e(*v) + "</td>";
        body += "</tr>";
    }
    body += "</table></div>";
    return page(frame, title.title, body);
}

// Maps an HTTP status to one sentence in the page language. The sentences are kept here instead of
// in kTexts. 413, 414 and 431 share the "too long" sentence, and any other status, such as 500,
// gets the general sentence that points to the desk. The heading and the page title are the bare
// status number.
std::string errorPage(const PageFrame& frame, int status) {
    const bool english = frame.language == Language::English;
    std::string sentence;
    switch (status) {
        case 400:
            sentence = english ? "The request could not be understood."
                               : "Permintaan tidak dapat dipahami.";
            break;
        case 404:
            sentence = english ? "There is no such page in the catalogue."
                               : "Halaman itu tidak ada di katalog.";
            break;
        case 405:
            sentence = english ? "The catalogue can only be read." : "Katalog hanya dapat dibaca.";
            break;
        case 408:
            sentence = english ? "The request took too long." : "Permintaan terlalu lama.";
            break;
        case 413:
        case 414:
        case 431:
            sentence = english ? "The request is too long." : "Permintaan terlalu panjang.";
            break;
        default:
            sentence = english ? "The catalogue cannot answer just now. Please ask at the desk."
                               : "Katalog belum dapat menjawab. Silakan tanyakan di meja layanan.";
    }
    return page(frame, std::to_string(status),
                "<h1>" + std::to_string(status) + "</h1><p id=\"error\">" + e(sentence) + "</p>");
}

}  // namespace webcat
