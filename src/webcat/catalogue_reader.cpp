#include "webcat/catalogue_reader.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "circulation/loan_rules.h"
#include "core/error.h"
#include "core/text.h"
#include "search/digital_search.h"
#include "search/search_statements.h"
#include "store/connection.h"
#include "store/grouped_select.h"
#include "store/read_only.h"
#include "store/sql_dialect.h"

namespace webcat {

namespace {

using store::Value;

std::string textOf(const Value& v) {
    if (auto s = std::get_if<std::string>(&v)) return core::trim(*s);
    if (auto n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    if (auto d = std::get_if<double>(&v)) return core::formatPlainNumber(*d);
    return {};
}

std::int64_t numberOf(const Value& v) {
    if (auto n = std::get_if<std::int64_t>(&v)) return *n;
    if (auto d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    if (auto s = std::get_if<std::string>(&v)) return core::parseInteger(*s).value_or(0);
    return 0;
}

// Dates are stored as text "yyyy-mm-dd[ hh:nn:ss]"; the pages show the date.
std::string dateOf(const Value& v) { return textOf(v).substr(0, 10); }

using store::GroupedSelect;
using store::SelectColumn;

constexpr const char* kBooks = "tBUKU";

// A copy is on loan while its trimmed status is "B" (the desks' own rule).
SelectColumn onLoan() { return SelectColumn::trimmedIs("STATUS", "B"); }

// The copies of one title: the case-blind comparison lets the title index
// find them, the exact ones keep the group as the search grouped it.
std::vector<store::FieldMatch> sameTitle(const std::string& title, const std::string& author,
                                         const std::string& publisher) {
    return {{"TITLE", title, true}, {"TITLE", title, false}, {"AUTHOR", author, false},
            {"PUBLISHER", publisher, false}};
}

}  // namespace

// One pooled connection for the length of one call. A connection on which
// the engine failed is dropped rather than handed back (the server may have
// gone away); the next call opens a fresh one.
class CatalogueReader::Lease {
public:
    explicit Lease(CatalogueReader& reader) : m_reader(reader), m_connection(reader.borrow()) {}
    ~Lease() {
        if (std::uncaught_exceptions() > m_exceptions) m_connection.reset();
        m_reader.giveBack(std::move(m_connection));
    }
    store::Connection& operator*() const { return *m_connection; }
    store::Connection* operator->() const { return m_connection.get(); }

private:
    CatalogueReader& m_reader;
    std::unique_ptr<store::Connection> m_connection;
    int m_exceptions = std::uncaught_exceptions();
};

CatalogueReader::CatalogueReader(std::string libraryFile, std::size_t connections,
                                 int titleListSeconds)
    : m_libraryFile(std::move(libraryFile)),
      m_capacity(connections == 0 ? 1 : connections),
      m_titleListAge(titleListSeconds < 0 ? 0 : titleListSeconds) {}

CatalogueReader::~CatalogueReader() = default;

void CatalogueReader::open() {
    Lease lease(*this);
    markNow();
}

std::unique_ptr<store::Connection> CatalogueReader::openReadOnly(const std::string& libraryFile) {
    auto connection = std::make_unique<store::Connection>("dbCATALOGUE");
    connection->setFileName(libraryFile);
    connection->setMultiUser(true);
    connection->open();
    // The engine itself refuses every write from here on. A search page
    // reads the rows of twenty titles spread over the whole file; a larger
    // page cache keeps the ones readers ask for again in memory instead of
    // reading them anew each time.
    store::keepFromWriting(*connection, 32768);
    return connection;
}

std::unique_ptr<store::Connection> CatalogueReader::borrow() {
    std::unique_lock lock(m_mutex);
    m_returned.wait(lock, [&] { return !m_idle.empty() || m_made < m_capacity; });
    if (!m_idle.empty()) {
        auto connection = std::move(m_idle.back());
        m_idle.pop_back();
        return connection;
    }
    ++m_made;  // a place is taken while it opens, outside the lock
    lock.unlock();
    try {
        return openReadOnly(m_libraryFile);
    } catch (...) {
        lock.lock();
        --m_made;
        m_returned.notify_one();
        throw;
    }
}

void CatalogueReader::giveBack(std::unique_ptr<store::Connection> connection) {
    {
        std::lock_guard lock(m_mutex);
        if (connection)
            m_idle.push_back(std::move(connection));
        else
            --m_made;
    }
    m_returned.notify_one();
}

CatalogueReader::TitleList CatalogueReader::findTitles(const std::string& text) {
    Lease connection(*this);
    // The desk's combined search, compiled by the store: the text index
    // narrows it, the LIKE comparisons decide.
    const store::CompiledStatement books = store::compileStatement(
        search::bookSearchStatement(search::BookSearch::Combined, text), *connection);
    GroupedSelect titlesFound;
    titlesFound.table = kBooks;
    titlesFound.statement = &books;
    titlesFound.columns = {SelectColumn::of("TITLE"), SelectColumn::of("AUTHOR"),
                           SelectColumn::of("PUBLISHER"), SelectColumn::min("KDBARANG")};
    titlesFound.groupBy = {0, 1, 2};
    titlesFound.orderBy = {{"TITLE", true}, {"TITLE"}, {"AUTHOR"}, {"PUBLISHER"}};
    auto rows = store::selectRows(*connection, titlesFound);
    TitleList titles;
    titles.reserve(rows.size());
    auto stored = [](const Value& v) {
        return std::get_if<std::string>(&v) ? std::get<std::string>(v) : std::string();
    };
    for (const auto& r : rows)
        titles.push_back({stored(r[0]), stored(r[1]), stored(r[2]), textOf(r[3])});
    return titles;
}

std::shared_ptr<const CatalogueReader::TitleList> CatalogueReader::titlesFound(
    const std::string& text) {
    if (m_titleListAge.count() == 0) return std::make_shared<const TitleList>(findTitles(text));
    const std::string key = core::asciiUpper(text);
    const auto now = std::chrono::steady_clock::now();
    std::promise<std::shared_ptr<const TitleList>> promise;
    std::unique_lock lock(m_listsMutex);
    if (auto it = m_lists.find(key);
        it != m_lists.end() && now - it->second.made < m_titleListAge) {
        auto list = it->second.list;
        lock.unlock();
        return list.get();  // waits while another request is still searching
    }
    // Lists past their age go; the rest are bounded in number.
    for (auto old = m_lists.begin(); old != m_lists.end();)
        old = now - old->second.made >= m_titleListAge ? m_lists.erase(old) : std::next(old);
    if (m_lists.size() >= kListsKept) m_lists.erase(m_lists.begin());
    m_lists[key] = {now, promise.get_future().share()};
    lock.unlock();
    try {
        auto found = std::make_shared<const TitleList>(findTitles(text));
        promise.set_value(found);
        return found;
    } catch (...) {
        promise.set_exception(std::current_exception());
        lock.lock();
        m_lists.erase(key);
        throw;
    }
}

SearchResult CatalogueReader::search(std::string_view typed, int page) {
    SearchResult result;
    result.text = core::trim(typed);
    result.page = page < 1 ? 1 : page;
    result.perPage = kTitlesPerPage;
    if (result.text.empty()) return result;

    const auto key = std::make_pair(core::asciiUpper(result.text), result.page);
    // The library's mark, asked for after this request came.
    const std::optional<std::string> now = markNow();
    std::optional<Kept<std::pair<std::string, int>, CachedPage>::Entry> kept;
    std::optional<PageRead> reading;
    {
        std::lock_guard lock(m_pagesMutex);
        kept = m_pages.find(key);
        if (auto it = m_pageReads.find(key); it != m_pageReads.end()) reading = it->second;
    }
    // A page kept from before, while it still shows the title list kept for
    // its text and the library is unchanged, goes out without a statement.
    if (kept && stillCurrent(now, kept->mark) && listStillKept(key.first, kept->answer->titles))
        return kept->answer->result;
    // A read of this page begun once the library was at the mark found now
    // shows that state or a later one: no change saved before this request
    // came is missing from it, so it answers this request too. After a desk
    // saves, readers asking at once then cost one read, not one each.
    if (now && reading && reading->mark == *now) return *reading->page.get();

    std::promise<std::shared_ptr<const SearchResult>> promise;
    std::uint64_t number = 0;
    if (now) {
        std::lock_guard lock(m_pagesMutex);
        number = ++m_pageReadsBegun;
        m_pageReads[key] = {*now, number, promise.get_future().share()};
    }
    auto finished = [&] {
        if (!now) return;
        std::lock_guard lock(m_pagesMutex);
        if (auto it = m_pageReads.find(key); it != m_pageReads.end() && it->second.number == number)
            m_pageReads.erase(it);
    };
    try {
        readSearchPage(key, result);
        promise.set_value(std::make_shared<const SearchResult>(result));
    } catch (...) {
        promise.set_exception(std::current_exception());
        finished();
        throw;
    }
    finished();
    return result;
}

void CatalogueReader::readSearchPage(const std::pair<std::string, int>& key, SearchResult& result) {
    const auto titles = titlesFound(result.text);
    Lease connection(*this);
    // Every statement of the page reads the same state of the library; its
    // mark tells whether a page kept from before still shows it.
    const std::string mark = connection->beginReadSnapshot();
    noteSnapshotMark(mark);
    {
        std::lock_guard lock(m_pagesMutex);
        const auto kept = m_pages.find(key);
        if (kept && kept->mark == mark && kept->answer->titles == titles) {
            connection->rollback();
            result = kept->answer->result;
            return;
        }
    }
    readPage(*connection, *titles, result);
    connection->rollback();
    std::lock_guard lock(m_pagesMutex);
    m_pages.keep(key, {mark, std::make_shared<const CachedPage>(CachedPage{titles, result})});
}

void CatalogueReader::readPage(store::Connection& connection, const TitleList& found, SearchResult& result) {
    const TitleList* const titles = &found;
    result.titles = static_cast<std::int64_t>(titles->size());
    // The search decides which titles are listed; what each says of its
    // copies covers all of them, so a title found through one copy's item
    // code still tells whether another copy is on the shelf.
    const std::size_t first = static_cast<std::size_t>(result.page - 1) * kTitlesPerPage;
    const std::size_t last = std::min(titles->size(), first + kTitlesPerPage);
    if (first < last) {
        // The copies of every title on the page in one statement: each title
        // is found through the title index, and its copies counted by place
        // and by whether they are lent.
        GroupedSelect copiesOfPage;
        copiesOfPage.table = kBooks;
        copiesOfPage.columns = {SelectColumn::of("TITLE"), SelectColumn::of("AUTHOR"),
                                SelectColumn::of("PUBLISHER"), SelectColumn::of("CNKLS"),
                                SelectColumn::of("CNRAK"), SelectColumn::of("CNBRS"),
                                onLoan(), SelectColumn::count(), SelectColumn::min("TGJANJI")};
        copiesOfPage.groupBy = {0, 1, 2, 3, 4, 5, 6};
        copiesOfPage.orderBy = {{"CNKLS"}, {"CNRAK"}, {"CNBRS"}};
        for (std::size_t i = first; i < last; ++i) {
            const TitleKey& key = (*titles)[i];
            copiesOfPage.anyOf.push_back(sameTitle(key.title, key.author, key.publisher));
        }
        auto copies = store::selectRows(connection, copiesOfPage);
        // The grouping keys are compared as stored (blanks kept), so each
        // row goes to exactly the title it was found for.
        auto stored = [](const Value& v) {
            return std::get_if<std::string>(&v) ? std::get<std::string>(v) : std::string();
        };
        for (std::size_t i = first; i < last; ++i) {
            const TitleKey& key = (*titles)[i];
            TitleGroup g;
            g.title = core::trim(key.title);
            g.author = core::trim(key.author);
            g.publisher = core::trim(key.publisher);
            g.itemCode = key.itemCode;
            for (const auto& c : copies) {
                if (stored(c[0]) != key.title || stored(c[1]) != key.author ||
                    stored(c[2]) != key.publisher)
                    continue;
                const std::int64_t n = numberOf(c[7]);
                g.copies += n;
                if (numberOf(c[6]) != 0) {
                    g.onLoan += n;
                    const std::string due = dateOf(c[8]);
                    if (!due.empty() && (g.earliestDue.empty() || due < g.earliestDue))
                        g.earliestDue = due;
                } else {
                    g.places.push_back({textOf(c[3]), textOf(c[4]), textOf(c[5]), n});
                }
            }
            result.groups.push_back(std::move(g));
        }
    }

    if (result.page == 1) {
        const store::CompiledStatement items = store::compileStatement(
            search::digitalSearchStatement(search::DigitalSearch::Combined, result.text),
            connection);
        GroupedSelect firstItems;
        firstItems.table = "eDIGITAL";
        firstItems.statement = &items;
        firstItems.columns = {SelectColumn::of("TITLE"),     SelectColumn::of("AUTHOR"),
                              SelectColumn::of("PUBLISHER"), SelectColumn::of("KDDIGITAL"),
                              SelectColumn::of("LI"),        SelectColumn::of("SIMPANFILE")};
        firstItems.orderBy = {store::OrderKey{}};  // row order
        firstItems.limit = static_cast<std::int64_t>(kDigitalShown);
        auto found = store::selectRows(connection, firstItems);
        for (const auto& r : found) {
            DigitalItem d{textOf(r[0]), textOf(r[1]), textOf(r[2]), textOf(r[3]), false, {}};
            if (core::asciiUpper(textOf(r[4])) == "WEB") {
                d.web = true;
                d.address = textOf(r[5]);
            }
            // A LAN item's file path stays at the desk: it is not shown.
            result.digital.push_back(std::move(d));
        }
    }
}

namespace {

// The title of the copy with item code `code` and all its copies, read in
// the transaction of `connection`.
std::optional<TitleInfo> readTitle(store::Connection& connection, const std::string& code) {
    GroupedSelect copyOfCode;
    copyOfCode.table = kBooks;
    copyOfCode.columns = {SelectColumn::of("TITLE"), SelectColumn::of("AUTHOR"),
                          SelectColumn::of("PUBLISHER")};
    copyOfCode.anyOf = {{{"KDBARANG", code, true}}};
    auto found = store::selectRows(connection, copyOfCode);
    if (found.empty()) return std::nullopt;
    const std::string title =
        std::get_if<std::string>(&found[0][0]) ? std::get<std::string>(found[0][0]) : "";
    const std::string author =
        std::get_if<std::string>(&found[0][1]) ? std::get<std::string>(found[0][1]) : "";
    const std::string publisher =
        std::get_if<std::string>(&found[0][2]) ? std::get<std::string>(found[0][2]) : "";
    TitleInfo info{core::trim(title), core::trim(author), core::trim(publisher), {}, {}};
    GroupedSelect copiesOfTitle;
    copiesOfTitle.table = kBooks;
    for (const char* field : {"KDBARANG", "CNKLS", "CNRAK", "CNBRS", "DDC", "UDC", "BAHASA", "ISBN",
                              "KELAS", "STATUS", "TGJANJI", "KEYWORD"})
        copiesOfTitle.columns.push_back(SelectColumn::of(field));
    copiesOfTitle.anyOf = {sameTitle(title, author, publisher)};
    copiesOfTitle.orderBy = {{"KDBARANG"}};
    copiesOfTitle.limit = 1000;
    auto copies = store::selectRows(connection, copiesOfTitle);
    for (const auto& r : copies) {
        CopyInfo c;
        c.itemCode = textOf(r[0]);
        c.room = textOf(r[1]);
        c.rack = textOf(r[2]);
        c.row = textOf(r[3]);
        c.ddc = textOf(r[4]);
        c.udc = textOf(r[5]);
        c.language = textOf(r[6]);
        c.isbn = textOf(r[7]);
        c.schoolClass = textOf(r[8]);
        c.onLoan = circulation::isOnLoan(textOf(r[9]));
        if (c.onLoan) c.due = dateOf(r[10]);
        if (info.keyword.empty()) info.keyword = textOf(r[11]);
        info.copies.push_back(std::move(c));
    }
    return info;
}

// The `count` newest titles, read in the transaction of `connection`.
std::vector<NewTitle> readNewest(store::Connection& connection, std::size_t count) {
    // Walks the creation-time index from its newest end; several copies of
    // one title entered together count once.
    GroupedSelect newestCopies;
    newestCopies.table = kBooks;
    newestCopies.columns = {SelectColumn::of("TITLE"), SelectColumn::of("AUTHOR"),
                            SelectColumn::of("PUBLISHER"), SelectColumn::of("KDBARANG"),
                            SelectColumn::of("TGNEW")};
    newestCopies.orderBy = {{"TGNEW", true, true}, {{}, false, true}};
    newestCopies.limit = static_cast<std::int64_t>(count * 8);
    auto rows = store::selectRows(connection, newestCopies);
    std::vector<NewTitle> titles;
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    for (const auto& r : rows) {
        NewTitle t{textOf(r[0]), textOf(r[1]), textOf(r[2]), textOf(r[3]), dateOf(r[4])};
        if (!seen.insert({t.title, t.author, t.publisher}).second) continue;
        titles.push_back(std::move(t));
        if (titles.size() == count) break;
    }
    return titles;
}

}  // namespace

template <class Key, class Answer, class Read>
Answer CatalogueReader::keptOrRead(Kept<Key, Answer>& kept, const Key& key, Read read) {
    std::optional<typename Kept<Key, Answer>::Entry> entry;
    {
        std::lock_guard lock(m_pagesMutex);
        entry = kept.find(key);
    }
    if (entry && stillCurrent(markNow(), entry->mark)) return *entry->answer;
    Lease connection(*this);
    const std::string mark = connection->beginReadSnapshot();
    noteSnapshotMark(mark);
    auto answer = std::make_shared<const Answer>(read(*connection));
    connection->rollback();
    std::lock_guard lock(m_pagesMutex);
    kept.keep(key, {mark, answer});
    return *answer;
}

std::optional<TitleInfo> CatalogueReader::titleOf(std::string_view itemCode) {
    const std::string code = core::trim(itemCode);
    if (code.empty()) return std::nullopt;
    return keptOrRead(m_titlePages, code,
                      [&](store::Connection& connection) { return readTitle(connection, code); });
}

std::vector<NewTitle> CatalogueReader::newest(std::size_t count) {
    return keptOrRead(m_newest, count,
                      [&](store::Connection& connection) { return readNewest(connection, count); });
}

template <class Key, class Answer>
std::optional<typename CatalogueReader::Kept<Key, Answer>::Entry> CatalogueReader::Kept<Key, Answer>::find(
    const Key& key) const {
    auto it = entries.find(key);
    if (it == entries.end()) return std::nullopt;
    return it->second;
}

template <class Key, class Answer>
void CatalogueReader::Kept<Key, Answer>::keep(const Key& key, Entry entry) {
    // Entries of an earlier state are replaced as they are asked for; the
    // rest are bounded in number.
    if (entries.size() >= kPagesKept && !entries.count(key)) entries.erase(entries.begin());
    entries[key] = std::move(entry);
}

// One question to the library at a time: a caller arriving while one is
// under way cannot use its answer (a desk may have saved just before the
// caller came, after the question was asked), so it waits for the next
// question, which then answers every caller waiting for it. However many
// readers ask at once, the library is asked at most twice for them.
std::optional<std::string> CatalogueReader::markNow() {
    std::unique_lock lock(m_markMutex);
    const std::uint64_t wanted = m_questionsBegun + 1;
    while (m_questionsAnswered < wanted) {
        if (m_asking) {
            m_markAnswered.wait(lock);
            continue;
        }
        m_asking = true;
        const std::uint64_t number = ++m_questionsBegun;
        lock.unlock();
        // A connection of its own, so the question never waits for one of
        // the pool's; one the engine failed on is made again next time.
        std::optional<std::string> mark;
        try {
            if (!m_markConnection) m_markConnection = openReadOnly(m_libraryFile);
            mark = m_markConnection->peekSnapshotMark();
        } catch (const std::exception&) {
            m_markConnection.reset();
            mark.reset();
        }
        lock.lock();
        m_asking = false;
        m_questionsAnswered = number;
        m_lastAnswer = std::move(mark);
        m_markAnswered.notify_all();
    }
    return m_lastAnswer;
}

bool CatalogueReader::stillCurrent(const std::optional<std::string>& now, const std::string& mark) {
    if (!now || *now != mark) return false;
    std::lock_guard lock(m_markMutex);
    return m_newestMark == mark;
}

void CatalogueReader::noteSnapshotMark(const std::string& mark) {
    std::lock_guard lock(m_markMutex);
    m_newestMark = mark;
}

bool CatalogueReader::listStillKept(const std::string& key,
                                    const std::shared_ptr<const TitleList>& titles) {
    std::lock_guard lock(m_listsMutex);
    auto it = m_lists.find(key);
    if (it == m_lists.end() || std::chrono::steady_clock::now() - it->second.made >= m_titleListAge)
        return false;
    const auto& list = it->second.list;
    if (list.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    try {
        return list.get() == titles;
    } catch (...) {
        return false;  // that search failed; it is asked again
    }
}

}  // namespace webcat
