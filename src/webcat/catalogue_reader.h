#pragma once
// The web catalogue's read-only access to the library database (the SQLite
// file or, through its link file, the PostgreSQL server). It keeps a small
// pool of its own connections, each switched to read-only by the engine
// itself right after it opens, so no statement sent through them can write.
// Searches are the book search's own statements (through the text index);
// their rows are grouped by title here. Safe to call from many threads: each
// call borrows one connection for its duration.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webcat/catalogue_data.h"

namespace store {
class Connection;
}

namespace webcat {

class CatalogueReader {
public:
    static constexpr int kTitlesPerPage = 20;
    static constexpr std::size_t kDigitalShown = 20;
    // Title lists kept for searches asked again.
    static constexpr std::size_t kListsKept = 64;
    // Search pages kept for readers asking the same while the library stays
    // unchanged.
    static constexpr std::size_t kPagesKept = 256;

    // `libraryFile`: TOVIRAK.ABS (a database file or a link file). Nothing is
    // opened yet; open() checks the file once so the program can refuse to
    // start with a clear message. `titleListSeconds`: how long the list of
    // titles one search text finds is used again for the same text (0:
    // never); what each listed title says of its copies (how many, on loan,
    // where) is always read afresh, so only a title catalogued meanwhile
    // waits that long to be found.
    CatalogueReader(std::string libraryFile, std::size_t connections, int titleListSeconds = 0);
    ~CatalogueReader();
    CatalogueReader(const CatalogueReader&) = delete;
    CatalogueReader& operator=(const CatalogueReader&) = delete;

    // Opens one connection; throws core::Error with the store's message.
    void open();

    // The book search's combined search (title, author, publisher, keyword,
    // item code) over the copies, grouped by title, author and publisher in
    // title order; page `page` (from 1) of kTitlesPerPage groups. The digital
    // collection's combined search comes along on the first page. An empty
    // text finds nothing here (the home page lists the newest titles instead).
    // A page asked for again while the library is unchanged since it was made
    // (no desk has saved anything) is answered from memory; any change makes
    // it be read afresh, so a copy lent shows on loan at the next request.
    SearchResult search(std::string_view typed, int page);

    // The title of the copy with this item code, with every copy of the same
    // title, author and publisher; nullopt when no copy has that code.
    std::optional<TitleInfo> titleOf(std::string_view itemCode);

    // The `count` most recently catalogued titles, newest first.
    std::vector<NewTitle> newest(std::size_t count);

    // A multi-user connection to the library that the engine keeps from
    // writing: every statement that would change something fails with
    // core::Error. Throws core::Error when the library cannot be opened.
    static std::unique_ptr<store::Connection> openReadOnly(const std::string& libraryFile);

private:
    class Lease;
    // A title as stored (blanks kept), and one of its copies.
    struct TitleKey {
        std::string title, author, publisher, itemCode;
    };
    using TitleList = std::vector<TitleKey>;
    struct CachedList {
        std::chrono::steady_clock::time_point made;
        std::shared_future<std::shared_ptr<const TitleList>> list;
    };
    // Every title the combined search finds for the text, in title order;
    // one search runs for many readers asking the same at once.
    std::shared_ptr<const TitleList> titlesFound(const std::string& text);
    TitleList findTitles(const std::string& text);
    // Page `result.page` of the titles listed, read in the transaction of
    // `connection` (already begun).
    void readPage(store::Connection& connection, const TitleList& titles, SearchResult& result);

    std::unique_ptr<store::Connection> borrow();
    void giveBack(std::unique_ptr<store::Connection> connection);

    // Constant after construction
    std::string m_libraryFile;
    std::size_t m_capacity;
    std::chrono::seconds m_titleListAge;

    // The pool
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<store::Connection>> m_idle;
    std::size_t m_made = 0;

    // Title lists by search text (trimmed, upper case)
    std::mutex m_listsMutex;
    std::map<std::string, CachedList> m_lists;

    // Search pages by text (trimmed, upper case) and page number, with the
    // mark of the library's state they were read in and the title list they
    // show
    struct CachedPage {
        std::string mark;
        std::shared_ptr<const TitleList> titles;
        std::shared_ptr<const SearchResult> result;
    };
    std::mutex m_pagesMutex;
    std::map<std::pair<std::string, int>, CachedPage> m_pages;
};

}  // namespace webcat
