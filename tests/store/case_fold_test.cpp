// Typed text and stored text are folded the same way (core::foldCase) in
// every search, type-ahead and code look-up, on the embedded file and on the
// server alike: lower-case Cyrillic or accented letters find their capitals.

#include <gtest/gtest.h>

#include <set>

#include "core/text.h"
#include "search/search_statements.h"
#include "store/engine_access.h"
#include "store/library_fixture.h"
#include "store/query.h"
#include "store/sql_dialect.h"
#include "store/table.h"
#include "store/text_index.h"

namespace {

using store_test::LibraryTest;

TEST(FoldCase, EachCharacterFoldsToOneCharacter) {
    struct Case {
        const char* text;
        const char* folded;
    };
    const Case cases[] = {
        {"harry potter 7", "HARRY POTTER 7"},
        {"книга", "КНИГА"},
        {"КНИГА", "КНИГА"},
        {"üñí àéîõ çø", "ÜÑÍ ÀÉÎÕ ÇØ"},
        {"ÿ", "Ÿ"},
        {"ςσΣ", "ΣΣΣ"},
        {"ß", "ß"},
        // Turkish: i and I are one letter; İ and ı each stay themselves, and
        // no character outside ASCII folds onto an ASCII letter.
        {"iI", "II"},
        {"İ", "İ"},
        {"ı", "ı"},
        {"ſ", "ſ"},
        {"\u212A", "\u212A"},  // Kelvin sign
        // The server's stand-ins for ı and ſ fold to them.
        {"\uFDD0\uFDD1", "ıſ"},
        // Bytes that are not UTF-8 are kept, the rest still folds.
        {"a\xFF" "b\xC3", "A\xFF" "B\xC3"},
        {"\xE0\x80\x80x", "\xE0\x80\x80X"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::foldCase(c.text), c.folded) << c.text;
        EXPECT_EQ(core::characterCount(core::foldCase(c.text)), core::characterCount(c.text)) << c.text;
    }
}

class CaseFold : public LibraryTest {
protected:
    void SetUp() override {
        for (const char* title : kTitles) {
            addBook({{"TITLE", title}, {"KDBARANG", "1202612" + std::to_string(100000 + titles.size())}});
            addRow("tTitle", {{"JENIS", "1"}, {"TITLE", title}});
            titles.push_back(title);
        }
    }

    std::set<std::string> titlesOf(const std::string& table, const std::string& statement) {
        store::Query q(lib, "tqTEST", statement, {"TITLE"});
        q.open();
        std::set<std::string> out;
        for (q.first(); !q.eof(); q.next()) {
            out.insert(q.asString("TITLE"));
            if (q.recNo() + 1 == q.fetchedCount() && !q.canFetchMore()) break;
        }
        EXPECT_EQ(q.recordCount(), static_cast<std::int64_t>(out.size())) << table << ": " << statement;
        return out;
    }

    static constexpr const char* kTitles[] = {"КНИГА ПЕРВАЯ", "книга вторая", "ÜÑÍCODE FÜR ALLE", "üñícode",
                                              "ISTANBUL", "İSTANBUL", "ıSTANBUL", "IŞIK", "ışık",
                                              "ΟΔΟΣ", "Plain Title"};
    std::vector<std::string> titles;
};

// What the typed text finds: the titles containing it, beginning with it (the
// type-ahead over the title list) and equal to it (the list's exact look-up).
TEST_F(CaseFold, TypedTextFindsTheTitlesItFoldsTo) {
    struct Case {
        const char* typed;
        std::set<std::string> contains;
    };
    const Case cases[] = {
        {"книг", {"КНИГА ПЕРВАЯ", "книга вторая"}},
        {"КНИГ", {"КНИГА ПЕРВАЯ", "книга вторая"}},
        {"üñí", {"ÜÑÍCODE FÜR ALLE", "üñícode"}},
        {"für", {"ÜÑÍCODE FÜR ALLE"}},
        {"istanbul", {"ISTANBUL"}},
        {"İstanbul", {"İSTANBUL"}},
        {"ıstanbul", {"ıSTANBUL"}},
        {"ışık", {"ışık"}},
        {"IŞIK", {"IŞIK"}},
        {"οδοσ", {"ΟΔΟΣ"}},
        {"οδος", {"ΟΔΟΣ"}},
        {"plain", {"Plain Title"}},
    };
    for (const Case& c : cases) {
        const std::string typed = core::asciiUpper(c.typed);
        // The title search, as the search window builds it.
        EXPECT_EQ(titlesOf("tBUKU", search::bookSearchStatement(search::BookSearch::Title, c.typed)), c.contains)
            << c.typed;
        // The type-ahead prefix statement over the title list.
        std::set<std::string> prefixed;
        for (const auto& t : titles)
            if (core::leftChars(core::foldCase(t), core::characterCount(typed)) == core::foldCase(typed))
                prefixed.insert(t);
        EXPECT_EQ(titlesOf("tTitle", "SELECT * FROM tTitle WHERE SUBSTRING(UPPER(TITLE) FROM 1 FOR " +
                                         std::to_string(core::characterCount(typed)) + ")=" + store::sqlLiteral(typed)),
                  prefixed)
            << c.typed;
    }
}

TEST_F(CaseFold, CodeLookUpsCompareFolded) {
    struct Case {
        const char* key;
        const char* found;  // nullptr: no row
    };
    const Case cases[] = {{"книга вторая", "книга вторая"}, {"КНИГА ВТОРАЯ", "книга вторая"},
                          {"книга первая", "КНИГА ПЕРВАЯ"}, {"üñícode", "üñícode"},
                          {"ÜÑÍCODE", "üñícode"},           {"İstanbul", "İSTANBUL"},
                          {"istanbul", "ISTANBUL"},         {"ıstanbul", "ıSTANBUL"},
                          {"plain title", "Plain Title"},   {"книга", nullptr},
                          {"istanbu", nullptr}};
    store::Table list(lib, "tTitle");
    list.setIndexName("iTITLE");
    list.open();
    store::Table books(lib, "tBUKU");
    books.setIndexName("iTitle");
    books.open();
    for (const Case& c : cases)
        for (store::Table* t : {&list, &books}) {
            const bool found = t->findKey({c.key});
            EXPECT_EQ(found, c.found != nullptr) << c.key;
            if (found && c.found) {
                EXPECT_EQ(t->asString("TITLE"), c.found) << c.key;
            }
        }
    // The whole-code search ("Search only in BARCODE") of a member code.
    addRow("tANGGOTA", {{"KDFANGGOTA", "ИВАН.СЕМЬЯ"}, {"KDFKELUARGA", "СЕМЬЯ"}});
    store::Table members(lib, "tANGGOTA");
    members.setIndexName("iKDFANGGOTA");
    members.open();
    EXPECT_TRUE(members.findKey({"иван.семья"}));
    store::Query q(lib, "tqTEST", search::memberSearchStatement(search::MemberSearch::MemberCode, "иван.семья"));
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
}

// A library whose search index was built over the text as stored (before
// the fold) counts as lacking it and gets it rebuilt, on either engine.
TEST_F(CaseFold, SearchIndexOfTheEarlierFormIsRebuilt) {
    const store::TextIndexDef& books = *store::textIndexOf("tBUKU");
    if (store::backendOf(lib) == store::Connection::Backend::PostgreSQL) {
        store::execute(lib, "DROP INDEX \"tBUKU_text.TITLE\"");
        store::execute(lib, "CREATE INDEX \"tBUKU_text.TITLE\" ON \"tBUKU\" USING gin (upper(\"TITLE\") gin_trgm_ops)");
    } else {
        for (const char* trigger : {"_insert", "_delete", "_update"})
            store::execute(lib, std::string("DROP TRIGGER \"tBUKU_text") + trigger + "\"");
        store::execute(lib, "DROP TABLE \"tBUKU_text\"");
        store::execute(lib, R"(CREATE VIRTUAL TABLE "tBUKU_text" USING fts5("TITLE", "AUTHOR", "PUBLISHER", "KDBARANG", )"
                    R"("KEYWORD", content="tBUKU", tokenize='trigram case_sensitive 0'))");
    }
    EXPECT_FALSE(store::hasTextIndex(lib, books));
    EXPECT_TRUE(store::buildMissingTextIndexes(lib));
    EXPECT_TRUE(store::hasTextIndex(lib, books));
    EXPECT_FALSE(store::buildMissingTextIndexes(lib));
    EXPECT_EQ(titlesOf("tBUKU", search::bookSearchStatement(search::BookSearch::Title, "книга в")),
              std::set<std::string>{"книга вторая"});
    EXPECT_EQ(titlesOf("tBUKU", search::bookSearchStatement(search::BookSearch::Title, "üñícode f")),
              std::set<std::string>{"ÜÑÍCODE FÜR ALLE"});
}

}  // namespace
