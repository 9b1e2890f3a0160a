/*
 * Builds the digital search statements over eDIGITAL and chooses which search Enter runs. Also
 * reads an item's fields from the query's current row. openAction turns an item and the pressed
 * button into an action: a file path, an address, or a message. The check for existing files comes
 * from the caller.
 */
#include "search/digital_search.h"

#include "core/text.h"
#include "digital/file_store.h"
#include "search/search_statements.h"
#include "store/query.h"

namespace search {

std::string digitalSearchStatement(DigitalSearch search, std::string_view typed) {
    // Every search except the code search looks for the text inside the field.
    auto contains = [&](std::vector<std::string> fields) {
        return textSearchStatement("eDIGITAL", fields, Match::Contains, typed);
    };
    switch (search) {
        case DigitalSearch::Title:
            return contains({"TITLE"});
        case DigitalSearch::Author:
            return contains({"AUTHOR"});
        case DigitalSearch::Publisher:
            return contains({"PUBLISHER"});
        case DigitalSearch::Keyword:
            return contains({"KEYWORD"});
        case DigitalSearch::DigitalCode:
            // The code search matches the whole KDDIGITAL value instead of a part of it.
            return textSearchStatement("eDIGITAL", {"KDDIGITAL"}, Match::Whole, typed);
        case DigitalSearch::Combined:
            return contains({"TITLE", "AUTHOR", "PUBLISHER", "KDDIGITAL", "KEYWORD"});
    }
    // Reached only by a value outside the enum; it yields an empty statement.
    return {};
}

DigitalSearch digitalSearchOnEnter(std::string_view typed) {
    // " 2015" trims to "2015" and runs the code search; "Algebra" runs the combined one.
    return core::startsWith(core::trim(typed), "2") ? DigitalSearch::DigitalCode
                                                    : DigitalSearch::Combined;
}

DigitalDetail digitalDetailOf(const store::Query& query) {
    DigitalDetail d;
    if (!query.isOpen() || query.isEmpty()) return d;
    auto text = [&](const char* field) { return core::trim(query.asString(field)); };
    d.title = text("TITLE");
    d.author = text("AUTHOR");
    d.publisher = text("PUBLISHER");
    d.code = text("KDDIGITAL");
    d.li = text("LI");
    d.age = text("USIA");
    d.fileLocation = text("SIMPANFILE");
    d.keyword = text("KEYWORD");
    return d;
}

std::string fileNotFoundMessage(std::string_view path) {
    return "Sorry, " + std::string(path) + " not found.";
}

std::string noProgramMessage(std::string_view path) {
    return "There is no program on this computer to open " + std::string(path) +
           ".\rInstall one for this kind of file, or ask the administrator.";
}

OpenAction openAction(const DigitalDetail& item, OpenButton button,
                      const std::string& databaseDirectory,
                      const std::function<bool(const std::string&)>& fileExists) {
    OpenAction out;
    // The kind is compared exactly after trimming, so "lan" or "Web" gives Kind::Nothing.
    const std::string li = core::trim(item.li);
    if (li == "LAN") {
        // The folder check comes before the path is built or `fileExists` is called, so a refused
        // reference touches no file.
        if (!digital::insideDigitalFolder(item.fileLocation)) {
            out.kind = OpenAction::Kind::Outside;
            out.message =
                digital::outsideDigitalFolderMessage(item.fileLocation) + "\rIt is not opened.";
            return out;
        }
        const std::string path = digital::referencePath(databaseDirectory, item.fileLocation);
        if (fileExists(path)) {
            out.kind = OpenAction::Kind::Document;
            out.target = path;
        } else {
            out.kind = OpenAction::Kind::Missing;
            out.message = fileNotFoundMessage(path);
        }
    } else if (li == "WEB") {
        // The button matters only for WEB items; a LAN item opens the same way from either button.
        out.kind = button == OpenButton::Open ? OpenAction::Kind::BrowserWindow
                                              : OpenAction::Kind::SystemBrowser;
        out.target = core::trim(item.fileLocation);
    }
    return out;
}

}  // namespace search
