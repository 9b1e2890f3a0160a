/*
 * Checks a typed ISBN, looks for its record first among catalogue rows and then on SRU servers,
 * and turns the chosen record into form values. isbnForms produces the ISBN-13 and, when one
 * exists, the ISBN-10. findCatalogueCopy and fetchFromServers both take that result and return
 * nothing when its forms are empty. The server list is kept as one setting value joined by
 * newlines, the format that parseSruServers reads and that checkSruServers measures. formFills
 * cuts values to the copy's column widths, and languageListName maps a language code to the name
 * in the language list.
 */
#include "catalogue/isbn_fetch.h"

#include "core/error.h"
#include "core/isbn.h"
#include "core/text.h"
#include "store/key_values.h"
#include "store/query.h"
#include "store/sql_dialect.h"
#include "store/table.h"

namespace catalogue {

namespace {

// Widths of the tBUKU columns the fetched values go to.
constexpr std::size_t kTitleWidth = 100;
// Used for both author and publisher.
constexpr std::size_t kNameWidth = 100;
constexpr std::size_t kDdcWidth = 7;
constexpr std::size_t kKeywordWidth = 200;

// The characters that separate server addresses. Any of them splits the typed list.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Joins with a newline between entries and none at the end; for example {"a","b"} gives "a\nb".
// This joined form is what gets stored and measured.
std::string joinedServers(const std::vector<std::string>& servers) {
    std::string out;
    for (const auto& s : servers) out += (out.empty() ? "" : "\n") + s;
    return out;
}

// A LIKE pattern matching the ISBN however it was written: any text may
// stand between its characters (hyphens, blanks) and around it. The rows it
// keeps are compared exactly afterwards.
std::string spreadPattern(const std::string& isbn) {
    // For "123" the pattern is "%1%2%3%", which also matches "1-2 3". Because this matches
    // loosely, findCatalogueCopy compares the match keys afterwards.
    std::string p = "%";
    for (char c : isbn) {
        p += c;
        p += '%';
    }
    return p;
}

// Keywords cut to the column at the last whole term that fits.
std::string cutKeywords(const std::string& keywords) {
    // Text within the width is returned unchanged. If the cut falls exactly before a "; "
    // separator, the cut is kept whole; otherwise the partial term after the last "; " is dropped.
    // A cut with no separator keeps its partial term.
    if (core::characterCount(keywords) <= kKeywordWidth) return keywords;
    std::string cut = core::cutToWidth(keywords, kKeywordWidth);
    const std::size_t lastSeparator = cut.rfind("; ");
    if (lastSeparator != std::string::npos && keywords.compare(cut.size(), 2, "; ") != 0)
        cut.resize(lastSeparator);
    return cut;
}

}  // namespace

// ---- Servers

std::vector<std::string> parseSruServers(std::string_view text) {
    // Runs of blanks produce no empty entries; for example "a\n\nb c" gives {"a","b","c"}.
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (isBlank(c)) {
            if (!current.empty()) out.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

std::string checkSruServers(const std::vector<std::string>& servers) {
    for (const auto& s : servers) {
        const std::string lower = core::asciiLower(s);
        const bool http = core::startsWith(lower, "http://") && lower.size() > 7;
        const bool https = core::startsWith(lower, "https://") && lower.size() > 8;
        if (!http && !https)
            return "\"" + s + "\" is not a server address.\rWrite each address as http://host:port/database, one a line.";
    }
    // The limit applies to the joined text, newline separators included, because that is exactly
    // what writeSruServers stores.
    if (core::characterCount(joinedServers(servers)) > kSruServersWidth)
        return "The list of servers is too long to keep: at most " + std::to_string(kSruServersWidth) +
               " characters in all.";
    return {};
}

std::vector<std::string> readSruServers(store::Table& sistem) {
    // A missing variable gives the default server. A saved empty value parses to an empty list, so
    // clearing the setting leaves no servers at all.
    const auto value = store::readVariable(sistem, store::kSettingsLayout, kSruServersVariable);
    if (!value) return {kDefaultSruServer};
    return parseSruServers(*value);
}

void writeSruServers(store::Table& sistem, const std::vector<std::string>& servers) {
    if (std::string why = checkSruServers(servers); !why.empty()) throw core::Error(why);
    const std::string value = joinedServers(servers);
    // When writeVariable reports no existing row, the row is inserted with the value.
    if (store::writeVariable(sistem, store::kSettingsLayout, kSruServersVariable, value)) return;
    sistem.insert();
    sistem.setString("VAR", kSruServersVariable);
    sistem.setString("ISI", value);
    sistem.post();
}

// ---- ISBN

IsbnForms isbnForms(std::string_view typed) {
    IsbnForms out;
    const std::string text = core::trim(typed);
    if (text.empty()) {
        out.message = "Type or scan the ISBN first.";
        return out;
    }
    if (!core::isbnValid(text)) {
        // Decides which message fits. Normalised text of 10 or 13 characters made only of digits
        // and X means just the check digit is wrong; anything else has the wrong length or
        // characters.
        const std::string n = core::isbnNormalise(text);
        const bool digits = (n.size() == 10 || n.size() == 13) &&
                            n.find_first_not_of("0123456789X") == std::string::npos;
        out.message = "\"" + text + "\" is not a valid ISBN:\r" +
                      (digits ? std::string("its check digit does not match.")
                              : std::string("an ISBN has 10 or 13 digits (the last of 10 may be X)."));
        return out;
    }
    // The ISBN-13 form always comes first. The ISBN-10 form is added only when isbn13to10 returns
    // non-empty text.
    out.forms.push_back(core::isbn10to13(text));
    if (std::string ten = core::isbn13to10(text); !ten.empty()) out.forms.push_back(ten);
    return out;
}

// ---- Catalogue

std::optional<FoundRecord> findCatalogueCopy(store::Connection& library, const IsbnForms& isbn,
                                             std::string_view ownCode) {
    if (isbn.forms.empty()) return std::nullopt;
    // One LIKE per form, joined with OR. Each pattern is quoted through sqlLiteral before it is
    // added to the SQL.
    std::string where;
    for (const auto& form : isbn.forms)
        where += (where.empty() ? "" : " OR ") + std::string("ISBN LIKE ") + store::sqlLiteral(spreadPattern(form));
    store::Query q(library, "qIsbnCopy", "SELECT * FROM tBUKU WHERE " + where,
                   {"KDBARANG", "ISBN", "TITLE", "AUTHOR", "PUBLISHER", "DDC", "BAHASA", "KEYWORD"});
    q.open();
    // Rows are kept only when their match key equals that of the first (ISBN-13) form, which
    // filters out the loose LIKE hits.
    const std::string key = core::isbnMatchKey(isbn.forms.front());
    const std::string own = core::asciiUpper(core::trim(ownCode));
    std::optional<FoundRecord> found;
    // found is overwritten on each qualifying row, so the last row with a title wins.
    for (q.first(); !q.eof(); q.next()) {
        if (core::isbnMatchKey(core::trim(q.asString("ISBN"))) != key) continue;
        const std::string code = core::trim(q.asString("KDBARANG"));
        // The copy being edited is skipped, compared trimmed and upper-cased just as codeKey does.
        if (!own.empty() && core::asciiUpper(code) == own) continue;
        FoundRecord r;
        r.fromCatalogue = true;
        r.source = "catalogue copy " + code;
        r.fields.title = core::trim(q.asString("TITLE"));
        r.fields.author = core::trim(q.asString("AUTHOR"));
        r.fields.publisher = core::trim(q.asString("PUBLISHER"));
        r.fields.ddc = core::trim(q.asString("DDC"));
        r.fields.language = core::trim(q.asString("BAHASA"));
        r.fields.keywords = core::trim(q.asString("KEYWORD"));
        // A copy without a title says nothing worth copying.
        if (!r.fields.title.empty()) found = std::move(r);
    }
    q.close();
    return found;
}

// ---- Servers

ServerRecords fetchFromServers(const std::vector<std::string>& servers, const IsbnForms& isbn,
                               int timeoutSeconds) {
    ServerRecords out;
    if (isbn.forms.empty()) return out;
    // The first server answering with records ends the loop, and later servers are not asked.
    // Servers with no records and servers that fail are collected, and the loop goes on.
    for (const auto& server : servers) {
        SruAnswer answer = sruSearchIsbn(server, isbn.forms, timeoutSeconds);
        switch (answer.outcome) {
            case SruAnswer::Outcome::Records:
                for (auto& r : answer.records) out.records.push_back({std::move(r), server, false});
                return out;
            case SruAnswer::Outcome::NoRecords:
                out.empty.push_back(server);
                break;
            case SruAnswer::Outcome::Failed:
                out.failures.push_back(answer.message);
                break;
        }
    }
    return out;
}

std::string nothingFoundMessage(std::string_view typedIsbn, const ServerRecords& fetched,
                                const std::vector<std::string>& servers) {
    const std::string isbn = core::trim(typedIsbn);
    // With no servers set there is nothing to report beyond the catalogue miss.
    if (servers.empty())
        return "No copy of ISBN " + isbn +
               " is in the catalogue, and no catalogue server is set (Settings).\rThe form stays as typed.";
    std::string msg;
    // Each failure message ends with "\r", the line break the window's message texts use.
    for (const auto& f : fetched.failures) msg += f + "\r";
    if (!fetched.empty.empty()) {
        msg += "No record of ISBN " + isbn + " was found at ";
        // Lists the servers that found nothing, separated by commas.
        for (std::size_t i = 0; i < fetched.empty.size(); ++i) msg += (i ? ", " : "") + fetched.empty[i];
        msg += ".\r";
    }
    return msg + "The form stays as typed.";
}

std::string pickLine(const FoundRecord& record) {
    const MarcFields& f = record.fields;
    // For example "Title / Author / Publisher / 1999 / ISBN 978…": empty parts are skipped, and
    // only the first ISBN is shown.
    std::string line = f.title.empty() ? std::string("(no title)") : f.title;
    for (const std::string* part : {&f.author, &f.publisher, &f.year})
        if (!part->empty()) line += " / " + *part;
    if (!f.isbns.empty()) line += " / ISBN " + f.isbns.front();
    return line;
}

// ---- Filling

std::vector<FieldFill> formFills(const MarcFields& f) {
    std::vector<FieldFill> out;
    // Values that are empty after cutting are not returned, so those form fields keep what they
    // already hold.
    const auto add = [&](FormField field, std::string value) {
        if (!value.empty()) out.push_back({field, std::move(value)});
    };
    add(FormField::Title, core::cutToWidth(f.title, kTitleWidth));
    add(FormField::Author, core::cutToWidth(f.author, kNameWidth));
    add(FormField::Publisher, core::cutToWidth(f.publisher, kNameWidth));
    add(FormField::Ddc, core::cutToWidth(f.ddc, kDdcWidth));
    // The language code is only upper-cased and not cut; languageListName turns it into the list's
    // name.
    add(FormField::Language, core::asciiUpper(f.language));
    add(FormField::Keywords, cutKeywords(f.keywords));
    return out;
}

std::string languageListName(store::Connection& library, std::string_view code) {
    const std::string c = core::asciiUpper(core::trim(code));
    // Only a code of letters is looked for (it becomes part of a pattern).
    if (c.empty() || c.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) return c;
    store::Query q(library, "qIsbnLanguage",
                   "SELECT * FROM tBAHASA WHERE UPPER(BAHASA) LIKE " + store::sqlLiteral(c + "%"), {"BAHASA"});
    q.open();
    std::string name;
    for (q.first(); !q.eof(); q.next()) {
        const std::string candidate = core::trim(q.asString("BAHASA"));
        if (core::asciiUpper(core::leftChars(candidate, 3)) != c) continue;
        // Of "ENG" and "ENGLISH", the full name.
        if (name.empty() || core::characterCount(candidate) > core::characterCount(name)) name = candidate;
    }
    q.close();
    // Returns the upper-cased list name, or the code itself when no row matched.
    return name.empty() ? c : core::asciiUpper(name);
}

}  // namespace catalogue
