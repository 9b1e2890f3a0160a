#pragma once
// What the web catalogue shows, as plain values: titles grouped from their
// copies, a title with its copies, the newest acquisitions and the digital
// items a search finds. Nothing here says who borrowed a copy: the reader
// never reads the borrower fields, so no page can show them.

#include <cstdint>
#include <string>
#include <vector>

namespace webcat {

// Where copies of a title stand on the shelf, and how many stand there.
struct ShelfPlace {
    std::string room, rack, row;  // CNKLS, CNRAK, CNBRS
    std::int64_t copies = 0;
};

// One title (same title, author and publisher) with its copies counted.
struct TitleGroup {
    std::string title, author, publisher;
    std::string itemCode;  // one of its copies: the title page is found through it
    std::int64_t copies = 0;
    std::int64_t onLoan = 0;
    std::string earliestDue;         // yyyy-mm-dd of the copies on loan; empty when none is
    std::vector<ShelfPlace> places;  // of the copies on the shelf
    std::int64_t onShelf() const { return copies - onLoan; }
};

// A digital item: a web address shown as a link, or a file on the
// library's network that only the desk can open.
struct DigitalItem {
    std::string title, author, publisher, code;
    bool web = false;
    std::string address;  // WEB items only
};

struct SearchResult {
    std::string text;                // the search text, trimmed
    int page = 1;                    // 1-based
    int perPage = 20;                // groups on a full page
    std::int64_t titles = 0;         // groups in all, on every page
    std::vector<TitleGroup> groups;  // this page's
    std::vector<DigitalItem> digital;
};

// One copy of a title, as the title page lists it.
struct CopyInfo {
    std::string itemCode;
    std::string room, rack, row;
    std::string ddc, udc, language, isbn, schoolClass;
    bool onLoan = false;
    std::string due;  // yyyy-mm-dd while on loan
};

struct TitleInfo {
    std::string title, author, publisher;
    std::string keyword;
    std::vector<CopyInfo> copies;  // in item-code order
};

// A newly catalogued title: its newest copy's date.
struct NewTitle {
    std::string title, author, publisher, itemCode;
    std::string added;  // yyyy-mm-dd
};

}  // namespace webcat
