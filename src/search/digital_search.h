#pragma once
// The digital search and detail: the statements over eDIGITAL, what the
// detail window shows of an item, and what "Open" and "Alternative Open" do
// with it.

#include <functional>
#include <string>
#include <string_view>

namespace store {
class Query;
}

namespace search {

// One value per button of the digital search window.
enum class DigitalSearch {
    Title,        // "TITLE"
    Author,       // "AUTHOR"
    Publisher,    // "PUBLISHER"
    Keyword,      // "KEYWORD"
    DigitalCode,  // "Search by DIGITAL CODE": the whole code
    Combined,     // "Title+Author+Publisher+Keyword": also matches the code
};
std::string digitalSearchStatement(DigitalSearch search, std::string_view typed);

// Enter in the search box: the code search when the trimmed text begins with
// "2" (the kind digit of digital items), otherwise the combined search.
DigitalSearch digitalSearchOnEnter(std::string_view typed);

// The fields of the query's current row, trimmed; all empty when the query
// is closed or its result empty.
struct DigitalDetail {
    std::string title, author, publisher, code;
    std::string li;            // "LAN" or "WEB"
    std::string age;           // USIA as a whole number
    std::string fileLocation;  // SIMPANFILE
    std::string keyword;
};
DigitalDetail digitalDetailOf(const store::Query& query);

enum class OpenButton { Open, AlternativeOpen };

struct OpenAction {
    enum class Kind {
        Nothing,        // LI neither LAN nor WEB
        Document,       // `target`: a file to open with its application
        Missing,        // `message`: the file is not there
        Outside,        // `message`: the reference leads out of the digital folder
        BrowserWindow,  // `target`: an address for the program's own browser window
        SystemBrowser,  // `target`: an address for the user's browser
    };
    Kind kind = Kind::Nothing;
    std::string target;
    std::string message;
};

// What a button does with an item: a LAN item's reference becomes a path
// under the database directory, opened when `fileExists` finds it, else the
// "Sorry, ... not found." message; a reference that leads out of the
// digital folder is refused before any file is looked at; a WEB item's
// address goes to the
// program's browser window ("Open") or the user's browser ("Alternative
// Open").
OpenAction openAction(const DigitalDetail& item, OpenButton button,
                      const std::string& databaseDirectory,
                      const std::function<bool(const std::string&)>& fileExists);

std::string fileNotFoundMessage(std::string_view path);

// "Open" handed a file to the desktop, which has no program for its type.
std::string noProgramMessage(std::string_view path);

}  // namespace search
