/*
 * Checks ISBN lookup for the book form. isbnForms turns typed text into its 13- and 10-digit forms
 * or a reason. The SRU server list is kept in tbSISTEM and refused whole when it cannot be held.
 * findCatalogueCopy fills the form from an earlier copy with either form. formFills cuts the
 * fetched fields to the copy's columns, and fetchFromServers asks servers in order until one has
 * records. A recorded local SRU server answers by path, so each path gives a fixed reply.
 */
#include "catalogue/isbn_fetch.h"

#include <gtest/gtest.h>

#include "catalogue/book_entry.h"
#include "catalogue_fixture.h"
#include "core/error.h"
#include "store/key_values.h"
#include "sru_test_server.h"

namespace {

using catalogue::FormField;
using catalogue::IsbnForms;

// Spaces and hyphens are dropped and a lower-case x becomes X. A 978 number gives both forms and a
// 979 number only the 13-digit one; wrong check digits, wrong lengths and surrounding text are
// refused.
TEST(IsbnTyped, GivesBothFormsOrSaysWhy) {
    struct Case {
        const char* typed;
        std::vector<std::string> forms;
        const char* message;  // part of the message when refused
    };
    const std::vector<Case> cases = {
        {"978-0-261-10334-4", {"9780261103344", "0261103342"}, ""},
        {" 0 261 10334 2 ", {"9780261103344", "0261103342"}, ""},
        {"080442957x", {"9780804429573", "080442957X"}, ""},
        // 979 books have no ten-digit form.
        {"979-10-90636-07-1", {"9791090636071"}, ""},
        {"9780261103345", {}, "check digit does not match"},
        {"0261103343", {}, "check digit does not match"},
        {"12345", {}, "10 or 13 digits"},
        {"ISBN 0261103342 (pbk)", {}, "10 or 13 digits"},
        {"", {}, "Type or scan the ISBN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const IsbnForms f = catalogue::isbnForms(c.typed);
        EXPECT_EQ(f.forms, c.forms);
        // find("") is 0 for any message, so accepted cases pass here; the next line then requires
        // their message to be empty.
        EXPECT_NE(f.message.find(c.message), std::string::npos) << f.message;
        EXPECT_EQ(f.forms.empty(), !f.message.empty());
    }
}

// The default holds only until a list is saved, and a list saved empty stays empty. Lists without
// an http(s) scheme, or too long to store, are refused whole and the saved list is kept.
TEST(SruServerSetting, DefaultUntilSavedThenTheSavedList) {
    catalogue_test::ensureGuiApplication();
    testing_support::TempInstallation inst{true};
    core::Environment env;
    store::DataModule data;
    ASSERT_TRUE(app::startUp(env, data, inst.dir()).messages.empty());
    store::Table& sistem = data.table("tbSISTEM");

    EXPECT_EQ(catalogue::readSruServers(sistem), std::vector<std::string>{catalogue::kDefaultSruServer});
    const std::vector<std::string> two = {"http://lx2.loc.gov:210/LCDB", "https://sru.example.org/cat?x-a=1"};
    catalogue::writeSruServers(sistem, two);
    EXPECT_EQ(catalogue::readSruServers(sistem), two);
    catalogue::writeSruServers(sistem, {});
    EXPECT_TRUE(catalogue::readSruServers(sistem).empty()) << "a list saved empty stays empty";

    // A list the setting cannot hold whole is refused, and the saved one kept.
    catalogue::writeSruServers(sistem, two);
    const std::vector<std::vector<std::string>> refused = {
        {"lx2.loc.gov:210/LCDB"},
        {"http://a.example/x", "ftp://b.example/y"},
        std::vector<std::string>(10, "http://a-rather-long-server-name.example.org:210/database"),
    };
    for (const auto& list : refused) {
        EXPECT_FALSE(catalogue::checkSruServers(list).empty());
        EXPECT_THROW(catalogue::writeSruServers(sistem, list), core::Error);
        EXPECT_EQ(catalogue::readSruServers(sistem), two);
    }
    // Each line is trimmed, blank lines are dropped, and \r\n ends a line as well as \n.
    EXPECT_EQ(catalogue::parseSruServers(" http://a/x \n\n\thttp://b/y\r\nhttp://c/z"),
              (std::vector<std::string>{"http://a/x", "http://b/y", "http://c/z"}));
}

class IsbnCatalogueTest : public catalogue_test::CatalogueTest {
protected:
    // Every copy shares author, publisher, DDC, keywords and one creation time; "ENGLISH" is
    // stored as "ENG".
    void addCopy(const std::string& code, const std::string& isbn, const std::string& title) {
        catalogue::BookForm f;
        f.title = title;
        f.author = "Tolkien, J. R. R.";
        f.publisher = "Allen & Unwin";
        f.ddc = "823.912";
        f.language = "ENGLISH";
        f.keywords = "Dragons; Middle Earth";
        f.isbn = isbn;
        catalogue::insertBook(books(), f, code, "Librarian", core::DateTime::fromParts(2026, 12, 1, 9, 0, 0));
    }
};

TEST_F(IsbnCatalogueTest, AnotherCopyOfTheSameBookInEitherForm) {
    addCopy("1202612010001", "0-261-10334-2", "The hobbit");
    // Look-alikes: another check digit, one digit more.
    addCopy("1202612010002", "9780261103351", "Not the hobbit");
    addCopy("1202612010003", "97802611033441", "Not the hobbit either");

    for (const char* typed : {"9780261103344", "978-0-261-10334-4", "0261103342"}) {
        SCOPED_TRACE(typed);
        const auto found = catalogue::findCatalogueCopy(data.dbTOVIRAK, catalogue::isbnForms(typed));
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->fromCatalogue);
        EXPECT_EQ(found->source, "catalogue copy 1202612010001");
        EXPECT_EQ(found->fields.title, "The hobbit");
        EXPECT_EQ(found->fields.author, "Tolkien, J. R. R.");
        EXPECT_EQ(found->fields.publisher, "Allen & Unwin");
        EXPECT_EQ(found->fields.ddc, "823.912");
        EXPECT_EQ(found->fields.language, "ENG");
        EXPECT_EQ(found->fields.keywords, "Dragons; Middle Earth");
    }
    // The copy being edited is not its own source.
    EXPECT_FALSE(catalogue::findCatalogueCopy(data.dbTOVIRAK, catalogue::isbnForms("9780261103344"), "1202612010001"));
    EXPECT_FALSE(catalogue::findCatalogueCopy(data.dbTOVIRAK, catalogue::isbnForms("9780306406157")));
    // A check letter written in lower case.
    addCopy("1202612010005", "0-8044-2957-x", "Dune");
    const auto x = catalogue::findCatalogueCopy(data.dbTOVIRAK, catalogue::isbnForms("9780804429573"));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->fields.title, "Dune");
    // Of two copies the one catalogued last gives the fields.
    addCopy("1202612010004", "9780261103344", "The hobbit, revised");
    const auto last = catalogue::findCatalogueCopy(data.dbTOVIRAK, catalogue::isbnForms("0261103342"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->fields.title, "The hobbit, revised");
}

// Codes match regardless of case, and an unknown code comes back unchanged; "E%" does not reach
// ENGLISH, so % is not a wildcard.
TEST_F(IsbnCatalogueTest, LanguageCodeShowsAsTheListsName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ENG", "ENGLISH"}, {"ind", "INDONESIA"}, {"FRE", "FRENCH"}, {"JPN", "JPN"}, {"", ""}, {"E%", "E%"}};
    for (const auto& [code, name] : cases) EXPECT_EQ(catalogue::languageListName(data.dbTOVIRAK, code), name) << code;
}

// The title is cut from 120 to 100 characters and "641.59598" to "641.595". The 30 nine-character
// terms joined by "; " make 328 characters. k terms take 11k-2 characters, so 18 terms make 196
// and the cut falls after keywordB7.
TEST(IsbnFill, ValuesAreCutToTheCopysColumns) {
    catalogue::MarcFields f;
    f.title = std::string(120, 'T');
    f.ddc = "641.59598";
    f.language = "eng";
    // Thirty terms of nine characters: the cut falls between whole terms.
    for (int i = 0; i < 30; ++i) f.keywords += (i ? "; " : "") + std::string("keyword") + char('A' + i / 10) + char('0' + i % 10);
    const auto fills = catalogue::formFills(f);
    // Author, publisher and any other empty values produce no fill, which leaves four.
    ASSERT_EQ(fills.size(), 4u) << "empty values fill nothing";
    EXPECT_EQ(fills[0].field, FormField::Title);
    EXPECT_EQ(fills[0].value, std::string(100, 'T'));
    EXPECT_EQ(fills[1].field, FormField::Ddc);
    EXPECT_EQ(fills[1].value, "641.595");
    EXPECT_EQ(fills[2].value, "ENG");
    EXPECT_EQ(fills[3].field, FormField::Keywords);
    EXPECT_LE(fills[3].value.size(), 200u);
    EXPECT_EQ(fills[3].value.substr(fills[3].value.size() - 9), "keywordB7");
}

// /broken fails and is kept in failures, /none has no record and is listed in empty, and /several
// answers with three records. /one is never asked, which makes three requests.
TEST(IsbnFetchFromServers, FirstServerWithRecordsAnswersFailuresAreKept) {
    sru_test::RecordedSruServer server;
    const IsbnForms isbn = catalogue::isbnForms("9780261103344");
    const auto fetched = catalogue::fetchFromServers(
        {server.address("/broken"), server.address("/none"), server.address("/several"), server.address("/one")},
        isbn, 5);
    ASSERT_EQ(fetched.records.size(), 3u);
    EXPECT_EQ(fetched.records[0].source, server.address("/several"));
    EXPECT_FALSE(fetched.records[0].fromCatalogue);
    EXPECT_EQ(fetched.failures.size(), 1u);
    EXPECT_EQ(fetched.empty, std::vector<std::string>{server.address("/none")});
    EXPECT_EQ(server.requests().size(), 3u) << "the last server is not asked";

    const auto nothing = catalogue::fetchFromServers({server.address("/empty"), server.address("/none")}, isbn, 5);
    EXPECT_TRUE(nothing.records.empty());
    // The message names the ISBN as typed, hyphens included, and each server that had nothing.
    const std::string msg = catalogue::nothingFoundMessage("978-0-261-10334-4", nothing,
                                                           {server.address("/empty"), server.address("/none")});
    EXPECT_NE(msg.find("is empty"), std::string::npos) << msg;
    EXPECT_NE(msg.find("No record of ISBN 978-0-261-10334-4 was found at " + server.address("/none")),
              std::string::npos)
        << msg;
    EXPECT_NE(msg.find("The form stays as typed."), std::string::npos) << msg;
}

}  // namespace
