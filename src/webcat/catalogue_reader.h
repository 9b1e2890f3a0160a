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
#include <cstdint>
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

    // Opens one connection, and the one that asks whether the library has
    // changed; throws core::Error with the store's message.
    void open();

    // The book search's combined search (title, author, publisher, keyword,
    // item code) over the copies, grouped by title, author and publisher in
    // title order; page `page` (from 1) of kTitlesPerPage groups. The digital
    // collection's combined search comes along on the first page. An empty
    // text finds nothing here (the home page lists the newest titles instead).
    // A page asked for again while the library is unchanged since it was made
    // (no desk has saved anything) is answered from memory, without a lock or
    // a transaction, so a desk holding the library does not delay it; any
    // change makes it be read afresh, so a copy lent shows on loan at the
    // next request. Readers asking at the same moment share one question
    // about the library's state and, after a change, one read of the page.
    SearchResult search(std::string_view typed, int page);

    // The title of the copy with this item code, with every copy of the same
    // title, author and publisher; nullopt when no copy has that code. Kept
    // and answered from memory as search pages are.
    std::optional<TitleInfo> titleOf(std::string_view itemCode);

    // The `count` most recently catalogued titles, newest first. Kept and
    // answered from memory as search pages are.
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

    // Answers kept with the mark of the library's state they were read in.
    template <class Key, class Answer>
    struct Kept {
        struct Entry {
            std::string mark;
            std::shared_ptr<const Answer> answer;
        };
        std::map<Key, Entry> entries;
        // The entry for `key`, whatever its mark; nullopt when none is kept.
        std::optional<Entry> find(const Key& key) const;
        // Replaces the entry for `key`; the rest stay bounded in number.
        void keep(const Key& key, Entry entry);
    };
    // The library's mark as one question begun after this call found it,
    // read without a lock or a transaction, or nullopt when the engine cannot
    // tell that way or the question failed (the caller then reads afresh,
    // which says what is wrong). Callers asking while a question is under
    // way wait for the next one, which answers them all.
    std::optional<std::string> markNow();
    // Whether a kept entry of `mark` may be answered when the library's mark
    // is `now`: it is still that one, and it is the newest mark read under
    // the lock (see Connection::peekSnapshotMark).
    bool stillCurrent(const std::optional<std::string>& now, const std::string& mark);
    // Page `result.page` of the search for `result.text`, read afresh in a
    // snapshot of its own (unless a page of that snapshot's state is kept)
    // and kept.
    void readSearchPage(const std::pair<std::string, int>& key, SearchResult& result);
    // Notes the mark of a snapshot just begun.
    void noteSnapshotMark(const std::string& mark);
    // The answer kept under `key` while the library is still as it was read;
    // otherwise `read(connection)` in a snapshot of its own, kept with its mark.
    template <class Key, class Answer, class Read>
    Answer keptOrRead(Kept<Key, Answer>& kept, const Key& key, Read read);
    // Whether `titles` is still the list kept for the search text `key`.
    bool listStillKept(const std::string& key, const std::shared_ptr<const TitleList>& titles);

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
    // title list they show; title pages by item code; the newest titles by
    // their number
    struct CachedPage {
        std::shared_ptr<const TitleList> titles;
        SearchResult result;
    };
    std::mutex m_pagesMutex;
    Kept<std::pair<std::string, int>, CachedPage> m_pages;
    Kept<std::string, std::optional<TitleInfo>> m_titlePages;
    Kept<std::size_t, std::vector<NewTitle>> m_newest;
    // Search pages being read, with the library's mark asked for just before:
    // a request finding the library still at that mark waits for that read
    // instead of reading the page again
    struct PageRead {
        std::string mark;
        std::uint64_t number = 0;
        std::shared_future<std::shared_ptr<const SearchResult>> page;
    };
    std::map<std::pair<std::string, int>, PageRead> m_pageReads;
    std::uint64_t m_pageReadsBegun = 0;

    // The library's mark: the connection that asks (used by the one question
    // under way only), the question under way, those begun and answered, the
    // last answer, and the mark of the snapshot begun last
    std::unique_ptr<store::Connection> m_markConnection;
    std::mutex m_markMutex;
    std::condition_variable m_markAnswered;
    bool m_asking = false;
    std::uint64_t m_questionsBegun = 0;
    std::uint64_t m_questionsAnswered = 0;
    std::optional<std::string> m_lastAnswer;
    std::string m_newestMark;
};

}  // namespace webcat
