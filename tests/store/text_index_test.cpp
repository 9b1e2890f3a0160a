// Text searches answered from the trigram index must give exactly the rows of
// a scan, in the same order, and the triggers must keep the index equal to
// the table through every kind of write.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>

#include "core/error.h"
#include "core/text.h"
#include "search/search_statements.h"
#include "store/engine_access.h"
#include "store/query.h"
#include "store/sql_dialect.h"
#include "store/sql_writer.h"
#include "store/text_index.h"
#include "store/library_fixture.h"

namespace {

using store_test::LibraryTest;

class TextIndex : public LibraryTest {
protected:
    // Row ids the query object returns, every page fetched.
    // The full count is asked for before the rows are read, as the search
    // window asks for it, so that the engine counts it.
    std::vector<std::int64_t> queryRows(const std::string& statement) {
        store::Query counted(lib, "tqCOUNT", statement);
        counted.open();
        const std::int64_t count = counted.recordCount();
        store::Query q(lib, "tqTEST", statement);
        q.open();
        while (q.canFetchMore()) q.fetchMore();
        std::vector<std::int64_t> rows;
        for (std::size_t i = 0; i < q.fetchedCount(); ++i) rows.push_back(q.rowIdAt(i));
        EXPECT_EQ(count, static_cast<std::int64_t>(rows.size())) << statement;
        return rows;
    }

    // The same search as a scan of the table, decided here: a row is kept
    // when some field, folded, matches the folded pattern ("%" any run of
    // characters, "_" one character).
    std::vector<std::int64_t> scanRows(const std::string& table, const std::vector<std::string>& fields,
                                       const std::string& pattern) {
        std::string sql = "SELECT rowid";
        for (const auto& f : fields) sql += ", \"" + f + "\"";
        const auto want = characters(core::foldCase(pattern));
        std::vector<std::int64_t> rows;
        for (const auto& r : store::select(lib, sql + " FROM \"" + table + "\" ORDER BY rowid")) {
            bool keep = false;
            for (std::size_t i = 1; i < r.size() && !keep; ++i)
                if (auto text = std::get_if<std::string>(&r[i])) keep = likeMatches(characters(core::foldCase(*text)), want);
            if (keep) rows.push_back(std::get<std::int64_t>(r[0]));
        }
        return rows;
    }

    // Text cut into its characters (a byte that starts none stands alone).
    static std::vector<std::string> characters(const std::string& text) {
        std::vector<std::string> out;
        for (unsigned char c : text) {
            if ((c & 0xC0) == 0x80 && !out.empty() && (static_cast<unsigned char>(out.back()[0]) & 0x80))
                out.back() += static_cast<char>(c);
            else
                out.emplace_back(1, static_cast<char>(c));
        }
        return out;
    }

    static bool likeMatches(const std::vector<std::string>& text, const std::vector<std::string>& pattern) {
        // matched[j]: the text read so far matches the first j pattern characters.
        std::vector<bool> matched(pattern.size() + 1, false);
        matched[0] = true;
        for (std::size_t j = 0; j < pattern.size() && pattern[j] == "%"; ++j) matched[j + 1] = true;
        for (const auto& ch : text) {
            std::vector<bool> next(pattern.size() + 1, false);
            for (std::size_t j = 0; j < pattern.size(); ++j) {
                if (pattern[j] == "%") {
                    next[j + 1] = next[j + 1] || matched[j + 1] || next[j];
                } else if (matched[j] && (pattern[j] == "_" || pattern[j] == ch)) {
                    next[j + 1] = true;
                }
            }
            matched = std::move(next);
        }
        return matched[pattern.size()];
    }

    bool answeredFromIndex(const std::string& statement) {
        return store::compileStatement(statement, lib).where.sql.find(" MATCH ") != std::string::npos;
    }

    // The engine's own check of the index against the table, and a search
    // for each given text agreeing with the scan.
    void expectIndexEqualsTable(const std::vector<std::string>& texts) {
        EXPECT_NO_THROW(store::execute(lib, "INSERT INTO \"tBUKU_text\"(\"tBUKU_text\") VALUES ('integrity-check')"));
        for (const auto& text : texts) {
            std::string statement = search::bookSearchStatement(search::BookSearch::Combined, text);
            ASSERT_TRUE(answeredFromIndex(statement)) << text;
            EXPECT_EQ(queryRows(statement),
                      scanRows("tBUKU", {"TITLE", "AUTHOR", "PUBLISHER", "KDBARANG", "KEYWORD"},
                               "%" + core::asciiUpper(text) + "%"))
                << text;
        }
    }
};

// Random catalogues and random search texts: the indexed answer is the scan's.
TEST_F(TextIndex, IndexedSearchGivesTheScansRowsInItsOrder) {
    std::mt19937 rng(20261212);
    const std::vector<std::string> pieces = {"a", "B", "c", "D", "e", "x", "Y", "z", "0", "1", "7", " ",  "-",
                                             ".", "'", "\"", "%", "_", "é", "É", "ä", "Ä", "ß", "ı", "İ", "ж", "Ж",
                                             "an", "AN", "ing", "Harry", "HARRY", "blyton", "Élan", "şi",
                                             "к", "К", "книга", "КНИГА", "ñ", "Ñ", "ü", "Ü", "í", "Í", "i", "I",
                                             "ς", "σ", "Σ", "ſ", "s", "ş", "Ş",
                                             // Georgian: capitals newer than the
                                             // trigram tokenizer's own folding.
                                             "ა", "Ა", "ბ", "Ბ", "გ", "Გ"};
    auto randomText = [&](std::size_t maxPieces) {
        std::string s;
        std::size_t n = rng() % (maxPieces + 1);
        for (std::size_t i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
        return s;
    };
    lib.begin();
    for (const char* table : {"tBUKU", "eDIGITAL"}) {
        const bool book = std::string(table) == "tBUKU";
        for (int i = 0; i < 300; ++i)
            store::execute(lib, std::string("INSERT INTO \"") + table + "\" (\"TITLE\", \"AUTHOR\", \"PUBLISHER\", \"KEYWORD\", " +
                            (book ? "\"KDBARANG\"" : "\"KDDIGITAL\"") + ") VALUES (?, ?, ?, ?, ?)",
                        {randomText(8), randomText(4), randomText(4), randomText(10),
                         std::string(book ? "1" : "2") + std::to_string(201205140000 + i * 7 + rng() % 7)});
    }
    lib.commit();
    // Texts taken from stored values (so that most find rows), cut to 1-12
    // characters, some with typed wildcards, some made up.
    auto searchText = [&] {
        std::string t = rng() % 4 ? randomText(5) : std::to_string(rng() % 100000);
        if (rng() % 3 == 0) t.insert(rng() % (t.size() + 1), rng() % 2 ? "%" : "_");
        while (t.size() > 12) t.pop_back();
        // Never a cut UTF-8 character at the end.
        while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0x80)) t.pop_back();
        return t.empty() ? std::string("ab") : t;
    };
    struct Search {
        const char* table;
        std::vector<std::string> fields;
        search::Match match;
    };
    const std::vector<Search> searches = {
        {"tBUKU", {"TITLE", "AUTHOR", "PUBLISHER", "KDBARANG", "KEYWORD"}, search::Match::Contains},
        {"tBUKU", {"TITLE"}, search::Match::Contains},
        {"tBUKU", {"KEYWORD"}, search::Match::Contains},
        {"tBUKU", {"KDBARANG"}, search::Match::Whole},
        {"eDIGITAL", {"TITLE", "AUTHOR", "PUBLISHER", "KDDIGITAL", "KEYWORD"}, search::Match::Contains},
        {"eDIGITAL", {"KDDIGITAL"}, search::Match::Whole},
    };
    int indexed = 0, withRows = 0;
    for (int round = 0; round < 400; ++round) {
        const Search& s = searches[round % searches.size()];
        const std::string typed = searchText();
        const std::string statement = search::textSearchStatement(s.table, s.fields, s.match, typed);
        if (core::trim(typed).empty()) continue;
        const std::string x = core::asciiUpper(core::trim(typed));
        auto expected = scanRows(s.table, s.fields, s.match == search::Match::Contains ? "%" + x + "%" : x);
        EXPECT_EQ(queryRows(statement), expected) << statement;
        indexed += answeredFromIndex(statement);
        withRows += !expected.empty();
    }
    // The rounds did exercise the index, with and without hits. The server's
    // planner picks its trigram index by itself; there the rows and their
    // order (its LIKE read case-blind, without an escape character) are what
    // is proven.
    if (store::backendOf(lib) == store::Connection::Backend::SQLite) EXPECT_GT(indexed, 100);
    EXPECT_GT(withRows, 50);
}

TEST_F(TextIndex, ShortTextsAndOtherConditionsScan) {
    for (const char* statement : {"SELECT * FROM tBUKU WHERE UPPER(TITLE) like \"%AB%\"",
                                  "SELECT * FROM tBUKU WHERE UPPER(TITLE) like \"%AB%CD%\"",
                                  "SELECT * FROM tBUKU WHERE UPPER(TITLE) like \"%ABC%\" or UPPER(TITLE) like \"%X%\"",
                                  "SELECT * FROM tBUKU WHERE UPPER(TITLE) like \"%ABC%\" and STATUS = \"A\"",
                                  "SELECT * FROM tBUKU WHERE UPPER(ISBN) like \"%ABC%\"",
                                  "SELECT * FROM tBUKU WHERE UPPER(TITLE) like \"ABC\""})
        EXPECT_FALSE(answeredFromIndex(statement)) << statement;
    for (const char* statement : {"SELECT * FROM tBUKU WHERE UPPER(TITLE) like \"%ABC%\"",
                                  "select * from tBUKU where (upper(title) LIKE \"A_C%ÉLAN\") OR UPPER(KEYWORD) like \"%x%yzé\";",
                                  "SELECT * FROM eDIGITAL WHERE UPPER(KDDIGITAL) like \"%220%\""})
        EXPECT_TRUE(answeredFromIndex(statement)) << statement;
}

// Every write path keeps the index equal to the table: the table object's
// insert, edit of each indexed field and delete, the dialect UPDATE the
// name organizers rename with, and emptying the table.
TEST_F(TextIndex, TriggersKeepTheIndexEqualToTheTable) {
    long long first = addBook({{"TITLE", "Harry Potter"}, {"AUTHOR", "Rowling"}, {"PUBLISHER", "Bloomsbury"},
                               {"KDBARANG", "1201205140001"}, {"KEYWORD", "wizard school"}});
    addBook({{"TITLE", "Famous Five"}, {"AUTHOR", "Blyton"}, {"PUBLISHER", "Hodder"},
             {"KDBARANG", "1201205140002"}, {"KEYWORD", "adventure"}});
    expectIndexEqualsTable({"harry", "blyton", "140001", "wizard", "bloomsbury", "nothing"});

    store::Table books(lib, "tBUKU");
    books.open();
    for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
             {"TITLE", "Goblet of Fire"}, {"AUTHOR", "J. K. Rowling"}, {"PUBLISHER", "Scholastic"},
             {"KDBARANG", "1201205149999"}, {"KEYWORD", "tournament"}}) {
        books.first();
        while (!books.eof() && books.rowId() != first) books.next();
        ASSERT_FALSE(books.eof());
        books.edit();
        books.setString(field, value);
        books.post();
        expectIndexEqualsTable({value, "harry", "wizard", "1201205140001", "bloomsbury"});
    }
    // Rename everywhere, as the organizers do it.
    store::Query rename(lib, "tqRENAME", "UPDATE tBUKU SET AUTHOR=\"Enid Mary Blyton\" WHERE AUTHOR=\"Blyton\"");
    EXPECT_EQ(rename.execute(), 1);
    expectIndexEqualsTable({"enid mary", "blyton"});
    // An edit of a field outside the index leaves the index alone and right.
    store::execute(lib, "UPDATE \"tBUKU\" SET \"STATUS\" = 'P'");
    expectIndexEqualsTable({"goblet", "enid"});

    books.first();
    books.remove();
    expectIndexEqualsTable({"goblet", "enid", "famous"});
    addBook({{"TITLE", "Matilda"}, {"AUTHOR", "Dahl"}});
    books.close();
    ASSERT_TRUE(books.emptyTable());
    EXPECT_EQ(countRows("tBUKU"), 0);
    expectIndexEqualsTable({"matilda", "famous", "goblet"});
    addBook({{"TITLE", "Matilda"}, {"AUTHOR", "Dahl"}});
    expectIndexEqualsTable({"matilda", "dahl"});
}

// A library file from before the indexes, or with an index of the earlier
// form (over the text as stored, folded by the index alone), gets them at its
// first open, in one transaction: an interrupted build leaves nothing behind
// and the next one completes.
TEST_F(TextIndex, OlderLibraryGetsItsIndexesBuiltAtFirstOpen) {
    for (const char* t : {"tBUKU", "eDIGITAL"}) {
        for (const char* trigger : {"_insert", "_delete", "_update"})
            store::execute(lib, std::string("DROP TRIGGER \"") + t + "_text" + trigger + "\"");
        store::execute(lib, std::string("DROP TABLE \"") + t + "_text\"");
    }
    store::execute(lib, R"(CREATE VIRTUAL TABLE "tBUKU_text" USING fts5("TITLE", "AUTHOR", "PUBLISHER", "KDBARANG", )"
                R"("KEYWORD", content="tBUKU", tokenize='trigram case_sensitive 0'))");
    store::execute(lib, R"(CREATE TRIGGER "tBUKU_text_insert" AFTER INSERT ON "tBUKU" BEGIN INSERT INTO "tBUKU_text")"
                R"((rowid, "TITLE", "AUTHOR", "PUBLISHER", "KDBARANG", "KEYWORD") VALUES (new.rowid, new."TITLE", )"
                R"(new."AUTHOR", new."PUBLISHER", new."KDBARANG", new."KEYWORD"); END)");
    const long long cyrillic = addBook({{"TITLE", "КНИГА О НЕБЕ"}, {"KDBARANG", "1201205139999"}});
    lib.begin();
    for (int i = 0; i < 2 * store::kTextIndexBuildStep + 5; ++i)
        store::execute(lib, "INSERT INTO tBUKU (TITLE, KDBARANG) VALUES (?, ?)",
                    {"Book " + std::to_string(i), std::to_string(1201205140000LL + i)});
    store::execute(lib, "INSERT INTO eDIGITAL (TITLE, KDDIGITAL) VALUES ('Atlas of the sky', '2201205140001')");
    lib.commit();
    const std::string statement = search::bookSearchStatement(search::BookSearch::Combined, "k 4000");
    EXPECT_FALSE(answeredFromIndex(statement));

    long long calls = 0;
    EXPECT_THROW(store::buildMissingTextIndexes(lib,
                                                [&](long long done, long long) {
                                                    if (done > 0) throw core::Error("stopped");
                                                }),
                 core::Error);
    EXPECT_FALSE(lib.inTransaction());
    for (const auto& index : store::textIndexes()) EXPECT_FALSE(store::hasTextIndex(lib, index));

    long long lastDone = -1, lastTotal = -1;
    EXPECT_TRUE(store::buildMissingTextIndexes(lib, [&](long long done, long long total) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
        ++calls;
    }));
    EXPECT_EQ(lastTotal, 2 * store::kTextIndexBuildStep + 7);
    EXPECT_EQ(lastDone, lastTotal);
    EXPECT_GE(calls, 3);
    EXPECT_TRUE(answeredFromIndex(statement));
    // "Book 4000" and "Book 40000" to "Book 40004".
    EXPECT_EQ(queryRows(statement).size(), 6u);
    EXPECT_FALSE(store::buildMissingTextIndexes(lib));
    expectIndexEqualsTable({"book 1", "atlas"});
    EXPECT_EQ(queryRows(search::textSearchStatement("eDIGITAL", {"TITLE"}, search::Match::Contains, "SKY")).size(), 1u);
    const std::string lowerCase = search::bookSearchStatement(search::BookSearch::Title, "книга о");
    EXPECT_TRUE(answeredFromIndex(lowerCase));
    EXPECT_EQ(queryRows(lowerCase), std::vector<std::int64_t>{cyrillic});
}

// How a compiled search reads its rows.
enum class Plan { Scan, WholePhrase, WholePhraseChecked, RarestPieces, PrefixRange };

// Many copies whose texts share common pieces (titles of a few words and a
// number, item codes of a few days), a few whose characters the index must
// not take for ASCII letters (the Kelvin sign, the long s, the dotted
// capital I), and searches of every kind over them: rows, their order and
// the full count are the scan's, whichever way the indexes are read.
TEST_F(TextIndex, EveryWayOfReadingTheIndexesGivesTheScansRowsAndCount) {
    const char* const first[] = {"Tales", "The Little", "Stories", "Songs", "Keys"};
    const char* const second[] = {"of Numbers", "of the Sea", "at School", "from Java"};
    lib.begin();
    int copy = 0;
    for (; copy < 2300; ++copy) {
        const std::string title =
            std::string(first[copy % 5]) + " " + second[copy / 5 % 4] + " " + std::to_string(copy % 37);
        char code[20];
        std::snprintf(code, sizeof code, "1202001%02d%04d", 10 + copy / 1000, copy % 1000 + 1);
        store::execute(lib, "INSERT INTO \"tBUKU\" (\"TITLE\", \"AUTHOR\", \"KDBARANG\", \"KEYWORD\") VALUES (?, ?, ?, ?)",
                    {title, std::string(copy % 12 ? "Enid Blyton" : "Roald Dahl"), std::string(code),
                     std::string(copy % 3 ? "fiction" : "history")});
    }
    for (const char* lookalike : {"TALE\u017F OF NUMBERS 5", "\u212AEYS AT SCHOOL", "\u0130SLAND TALES",
                                  "tales\u212Aof", "Ta_es of Numbers 50", "Stories 100% true"})
        store::execute(lib, "INSERT INTO \"tBUKU\" (\"TITLE\", \"KDBARANG\") VALUES (?, ?)",
                    {std::string(lookalike), "1202003" + std::to_string(100000 + ++copy)});
    lib.commit();

    const std::vector<std::string> all = {"TITLE", "AUTHOR", "PUBLISHER", "KDBARANG", "KEYWORD"};
    struct Case {
        std::vector<std::string> fields;
        search::Match match;
        std::string typed;
    };
    const std::vector<Case> cases = {
        // Common words and phrases: more candidates than are worth checking.
        {all, search::Match::Contains, "blyton"},
        {all, search::Match::Contains, "tales"},
        {{"TITLE"}, search::Match::Contains, "keys at school"},
        {all, search::Match::Contains, "the little of"},
        {all, search::Match::Contains, "tal%es"},
        // Phrases of common pieces that together are rare, and texts the
        // look-alike characters must not be found by.
        {all, search::Match::Contains, "tales of numbers 5"},
        {{"TITLE"}, search::Match::Contains, "songs from java 3"},
        {all, search::Match::Contains, "stories 100%"},
        {all, search::Match::Contains, "ta_es of numbers 5"},
        {{"TITLE"}, search::Match::Contains, "island"},
        {{"TITLE"}, search::Match::Contains, "skof"},
        {all, search::Match::Contains, "hist"},
        // Item-code parts, anywhere in the code and typed from the left.
        {all, search::Match::Contains, "120200111"},
        {all, search::Match::Contains, "0110042"},
        {{"KDBARANG"}, search::Match::Whole, "120200111%"},
        {{"KDBARANG"}, search::Match::Whole, "12020011_0042"},
        {{"KDBARANG"}, search::Match::Whole, "1202001%"},
        {{"KDBARANG"}, search::Match::Whole, "12%1_"},
    };
    std::map<Plan, int> taken;
    for (const auto& c : cases) {
        const std::string statement = search::textSearchStatement("tBUKU", c.fields, c.match, c.typed);
        const std::string x = core::asciiUpper(c.typed);
        const std::string pattern = c.match == search::Match::Contains ? "%" + x + "%" : x;
        EXPECT_EQ(queryRows(statement), scanRows("tBUKU", c.fields, pattern)) << statement;
        // Which way it was read.
        const store::CompiledStatement compiled = store::compileStatement(statement, lib);
        std::vector<store::LikeTerm> terms;
        for (const auto& f : c.fields) terms.push_back({f, pattern});
        Plan plan = Plan::Scan;
        if (compiled.where.sql.rfind("(" + lib.writer().caseBlindCompare("\"KDBARANG\"", ">=", "?"), 0) == 0)
            plan = Plan::PrefixRange;
        else if (compiled.where.sql.find(" MATCH ") == std::string::npos)
            plan = Plan::Scan;
        else if (std::get<std::string>(compiled.where.params.front()) != store::textIndexMatch(terms))
            plan = Plan::RarestPieces;
        else
            plan = compiled.where.sql.find(" LIKE ") == std::string::npos ? Plan::WholePhrase
                                                                          : Plan::WholePhraseChecked;
        ++taken[plan];
        // Read from the index, the count reads nothing else.
        if (plan != Plan::Scan && plan != Plan::PrefixRange) EXPECT_EQ(compiled.countSource, "\"tBUKU_text\"");
    }
    if (store::backendOf(lib) == store::Connection::Backend::SQLite) {
        for (Plan plan : {Plan::WholePhrase, Plan::WholePhraseChecked, Plan::RarestPieces, Plan::PrefixRange})
            EXPECT_GT(taken[plan], 0) << static_cast<int>(plan);
    } else {
        // The server reads its own trigram indexes; the prefix range is the store's.
        EXPECT_GT(taken[Plan::PrefixRange], 0);
    }
}

// The choice between the whole phrases and the rarest pieces, with the
// index's row counts given: (pattern, rows per trigram, rows the chosen
// pieces find together) -> what is looked up and whether it decides alone.
TEST(TextIndexPlan, RarestPiecesOnlyWhereTheyLeaveFewRowsToCheck) {
    struct Case {
        std::string pattern;
        std::map<std::string, long long> trigramRows;  // others: 100,000
        long long piecesRows;
        std::string match;  // empty: no plan
        bool exact;
    };
    const std::vector<Case> cases = {
        {"%BLYTON%", {}, 80000, R"(({TITLE} : ("BLYTON")))", true},
        {"%TALES OF NUMBERS 96%", {{" 96", 10000}, {"S 9", 20000}, {"ALE", 50000}}, 700,
         R"(({TITLE} : (" 96" AND "S 9" AND "ALE")))", false},
        {"%TALES OF NUMBERS 96%", {{" 96", 10000}, {"S 9", 20000}, {"ALE", 50000}}, 1001,
         R"(({TITLE} : ("TALES OF NUMBERS 96")))", true},
        {"%ABC%", {}, 0, R"(({TITLE} : ("ABC")))", true},
        {"%%ABC%", {}, 0, R"(({TITLE} : ("ABC")))", true},
        {"%A_CDE%", {{"CDE", 5}}, 5, R"(({TITLE} : ("CDE")))", false},
        {"%ABCD%EFG%", {{"EFG", 5}, {"BCD", 6}}, 5, R"(({TITLE} : ("EFG" AND "BCD" AND "ABC")))", false},
        {"%ABCD%EFG%", {}, 5000, R"(({TITLE} : ("ABCD" AND "EFG")))", false},
        {"ABC%", {}, 5000, R"(({TITLE} : ("ABC")))", false},
        {"%AB%", {}, 0, "", false},
    };
    for (const auto& c : cases) {
        const auto plan = store::planTextIndexSearch({{"TITLE", c.pattern}}, [&](const std::string& match) {
            // One trigram: its own rows; several: the rows they find together.
            if (std::count(match.begin(), match.end(), '"') > 2) return c.piecesRows;
            const auto quote = match.find('"');
            const auto it = c.trigramRows.find(match.substr(quote + 1, match.rfind('"') - quote - 1));
            return it == c.trigramRows.end() ? 100000LL : it->second;
        });
        ASSERT_EQ(plan.has_value(), !c.match.empty()) << c.pattern;
        if (!plan) continue;
        EXPECT_EQ(plan->match, c.match) << c.pattern << " " << c.piecesRows;
        EXPECT_EQ(plan->exact, c.exact) << c.pattern << " " << c.piecesRows;
    }
}

}  // namespace
