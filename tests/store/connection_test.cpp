// Opening connections and tables that cannot be opened.

#include "store/connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "core/error.h"
#include "store/engine_access.h"
#include "store/library_fixture.h"
#include "store/schema.h"
#include "store/table.h"
#include "store/text_index.h"
#include "support/fixture.h"

namespace {

// The message of the core::Error that `open` throws, or "<no error>".
template <typename Open>
std::string openFailure(Open open) {
    try {
        open();
    } catch (const core::Error& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(ConnectionOpen, FailuresNameTheFile) {
    testing_support::TempDir dir;
    {
        std::ofstream text(dir.path("NOTADB.ABS"));
        text << "This is a shopping list, not a database.\n"
                "Eggs, flour, sugar and a great deal more text than a header needs.\n";
    }
    std::ofstream(dir.path("EMPTY.ABS")).close();
    struct Case {
        const char* name;
        std::string path;
    };
    for (const Case& c :
         {Case{"missing file", dir.path("MISSING.ABS")}, Case{"text file", dir.path("NOTADB.ABS")},
          Case{"directory", dir.dir()}, Case{"empty file", dir.path("EMPTY.ABS")}}) {
        SCOPED_TRACE(c.name);
        store::Connection connection("dbTOVIRAK");
        connection.setFileName(c.path);
        std::string message = openFailure([&] { connection.open(); });
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        EXPECT_FALSE(connection.isOpen());
    }
    store::Connection unnamed("dbTOVIRAK");
    EXPECT_THROW(unnamed.open(), core::Error);
}

TEST(ConnectionOpen, TableTheFileLacksIsAnError) {
    testing_support::TempDir dir;
    store::Connection::createFile(dir.path("BARE.ABS"));
    store::Connection connection("dbTOVIRAK");
    connection.setFileName(dir.path("BARE.ABS"));
    connection.open();
    store::Table books(connection, "tBUKU");
    std::string message = openFailure([&] { books.open(); });
    EXPECT_NE(message.find("tBUKU"), std::string::npos) << message;
    EXPECT_FALSE(books.isOpen());
}

TEST(ConnectionOpen, TablesOfAClosedConnectionAreClosed) {
    testing_support::TempInstallation inst;
    store::Connection lib("dbTOVIRAK");
    lib.setFileName(inst.library());
    store::Table books(lib, "tBUKU");
    EXPECT_THROW(books.open(), core::Error);
    EXPECT_THROW(books.recordCount(), core::Error);

    lib.open();
    books.open();
    EXPECT_TRUE(books.isOpen());
    lib.close();
    EXPECT_FALSE(books.isOpen());
    EXPECT_THROW(books.first(), core::Error);
    lib.open();
    EXPECT_FALSE(books.isOpen());  // a window reopens it after the connection
    books.open();
    EXPECT_EQ(books.recordCount(), 0);
}

using ReadSnapshotMark = store_test::LibraryTest;

// A mark read without a transaction is the one a read snapshot begun right
// after returns while nothing changes, and another once a commit lands. On
// the server the mark covers every database of the cluster, so a test
// running beside this one may change it in between; equal marks are
// therefore looked for over a few tries.
TEST_F(ReadSnapshotMark, PeekedMarkIsTheSnapshotsUntilACommit) {
    store::Connection reader("reader");
    reader.setFileName(inst.library());
    reader.setMultiUser(true);
    reader.open();
    auto peekThenSnapshot = [&] {
        std::optional<std::string> peeked;
        std::string mark;
        for (int tries = 0; tries < 50; ++tries) {
            peeked = reader.peekSnapshotMark();
            if (!peeked) break;
            mark = reader.beginReadSnapshot();
            reader.rollback();
            if (*peeked == mark) break;
        }
        EXPECT_TRUE(peeked);
        EXPECT_EQ(peeked.value_or("<none>"), mark);
        return mark;
    };
    const std::string before = peekThenSnapshot();
    addBook({{"KDBARANG", "1202612019999"}, {"TITLE", "Marked"}});
    EXPECT_NE(reader.peekSnapshotMark().value_or(before), before);
    EXPECT_NE(peekThenSnapshot(), before);
    // Inside a transaction there is nothing to peek at.
    reader.beginReadSnapshot();
    EXPECT_THROW(reader.peekSnapshotMark(), core::Error);
    reader.rollback();
}

// On a file the mark is read past every lock: a writer holding the file
// exclusively does not delay it, and its commit changes it.
TEST_F(ReadSnapshotMark, FileMarkIsReadWhileAWriterHoldsTheFile) {
    if (store::backendOf(lib) != store::Connection::Backend::SQLite) return;
    store::Connection reader("reader");
    reader.setFileName(inst.library());
    reader.setMultiUser(true);
    reader.open();
    const std::string mark = reader.beginReadSnapshot();
    reader.rollback();
    store::execute(lib, "BEGIN EXCLUSIVE");
    store::execute(lib, R"(INSERT INTO "tBUKU" ("KDBARANG", "TITLE") VALUES ('1202612019998', 'Held'))");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.peekSnapshotMark(), std::optional<std::string>(mark));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    store::execute(lib, "COMMIT");
    EXPECT_NE(reader.peekSnapshotMark(), std::optional<std::string>(mark));
}

// Tables and text indexes the connection creates are made whole or, when the
// engine refuses any of their statements, not at all; the caller's
// transaction goes on and keeps its own work.
class ConnectionCreates : public store_test::LibraryTest {};

TEST_F(ConnectionCreates, ARefusedStatementLeavesNothingOfTheTable) {
    const store::FieldDef code{"CODE", store::FieldType::Text, 10};
    const struct {
        const char* what;
        store::TableDef table;
    } cases[] = {
        {"two indexes of one name", {"tHALF", {code}, {{"iCODE", {"CODE"}}, {"iCODE", {"CODE"}, true}}}},
        {"a table there already", *store::findTableDef("tBUKU")},
    };
    addBook({{"KDBARANG", "1202612010001"}, {"TITLE", "Before"}});
    const auto tables = tableNamesInFile();
    long long books = 1;
    for (const auto& c : cases) {
        for (const bool inTransaction : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (inTransaction ? ", in a transaction" : ""));
            if (inTransaction) {
                lib.begin();
                addBook({{"KDBARANG", "12026120100" + std::to_string(10 + books)}, {"TITLE", "Kept"}});
                ++books;
            }
            EXPECT_THROW(lib.createTable(c.table), core::Error);
            if (inTransaction) EXPECT_NO_THROW(lib.commit());
            EXPECT_FALSE(lib.inTransaction());
            EXPECT_EQ(lib.tableLayout("tHALF"), nullptr);
            EXPECT_EQ(tableNamesInFile(), tables);
            EXPECT_EQ(countRows("tBUKU"), books);
        }
    }
    lib.createTable({"tWHOLE", {code}, {{"iCODE", {"CODE"}}}});
    const store::TableDef* made = lib.tableLayout("tWHOLE");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->indexes.size(), 1u);
}

TEST_F(ConnectionCreates, ATextIndexOfAMissingTableLeavesNothing) {
    const store::TextIndexDef index{"tGONE", "tGONE_text", {"TITLE", "AUTHOR"}};
    EXPECT_THROW(lib.createTextIndex(index), core::Error);
    EXPECT_FALSE(lib.inTransaction());
    EXPECT_EQ(lib.tableLayout("tGONE_text"), nullptr);
}

}  // namespace
