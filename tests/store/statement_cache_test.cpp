// Both engines keep the statements a desk repeats compiled (SQLite) or
// prepared (the server) by their text. A kept statement must answer exactly
// as a freshly compiled one would: after its table was rebuilt with other
// columns or emptied, by this connection or another, after a statement that
// failed, and after the connection was made again.

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "store/engine_access.h"
#include "store/library_fixture.h"
#include "store/schema.h"

namespace {

using store_test::LibraryTest;

class StatementCache : public LibraryTest {
protected:
    static constexpr const char* kTable = "tCacheProbe";
    static constexpr const char* kSelectAll = "SELECT * FROM \"tCacheProbe\" ORDER BY \"NAME\"";

    // The probe table with these text fields, NAME first and unique.
    static void makeTable(store::Connection& c, const std::vector<std::string>& fields) {
        store::TableDef def;
        def.name = kTable;
        for (const auto& f : fields) def.fields.push_back({f, store::FieldType::Text, 20});
        def.indexes.push_back({"iNAME", {"NAME"}, true, false});
        c.createTable(def);
    }
    static void rebuild(store::Connection& c, const std::vector<std::string>& fields) {
        store::execute(c, "DROP TABLE \"tCacheProbe\"");
        makeTable(c, fields);
    }
    static void insert(store::Connection& c, const std::string& name, const std::string& other) {
        store::execute(c, "INSERT INTO \"tCacheProbe\" (\"NAME\", \"OTHER\") VALUES (?, ?)", {name, other});
    }
    static void insert3(store::Connection& c, const std::string& name, const std::string& other,
                        const std::string& third) {
        store::execute(c, "INSERT INTO \"tCacheProbe\" (\"NAME\", \"OTHER\", \"THIRD\") VALUES (?, ?, ?)",
                  {name, other, third});
    }

    // Every row as "v1|v2|...;" with the server's own row id left out, so
    // that both engines render the same text.
    static std::string rendered(store::Connection& c) {
        const bool server = store::backendOf(c) == store::Connection::Backend::PostgreSQL;
        std::string out;
        for (const auto& row : store::select(c, kSelectAll)) {
            for (std::size_t i = server ? 1 : 0; i < row.size(); ++i) {
                const auto* s = std::get_if<std::string>(&row[i]);
                out += (s ? *s : std::string("?")) + (i + 1 < row.size() ? "|" : "");
            }
            out += ";";
        }
        return out;
    }

    store::Connection& second() {
        if (!m_second.isOpen()) {
            m_second.setFileName(inst.library());
            m_second.setMultiUser(true);
            m_second.open();
        }
        return m_second;
    }

    void SetUp() override {
        makeTable(lib, {"NAME", "OTHER"});
        insert(lib, "a", "1");
    }

    store::Connection m_second{"dbTOVIRAK"};
};

// The statement read the table once with its old columns; it reads the new
// columns and rows after each kind of change.
TEST_F(StatementCache, ReadsTheTableAsItIsAfterItChanged) {
    struct Case {
        const char* what;
        void (*change)(store::Connection& self, store::Connection& other);
        const char* expected;
    };
    const Case cases[] = {
        {"rebuilt with another column by this connection",
         [](store::Connection& self, store::Connection&) {
             rebuild(self, {"NAME", "OTHER", "THIRD"});
             insert3(self, "b", "2", "x");
         },
         "b|2|x;"},
        {"rebuilt with a column fewer by this connection",
         [](store::Connection& self, store::Connection&) {
             rebuild(self, {"NAME"});
             store::execute(self, "INSERT INTO \"tCacheProbe\" (\"NAME\") VALUES (?)", {std::string("c")});
         },
         "c;"},
        {"rebuilt inside a transaction of this connection",
         [](store::Connection& self, store::Connection&) {
             store::Transaction tx(self);
             rebuild(self, {"NAME", "OTHER", "THIRD"});
             insert3(self, "d", "4", "y");
             EXPECT_EQ(rendered(self), "d|4|y;");
             tx.commit();
         },
         "d|4|y;"},
        {"rebuilt by another connection",
         [](store::Connection&, store::Connection& other) {
             rebuild(other, {"NAME", "OTHER", "THIRD"});
             insert3(other, "e", "5", "z");
         },
         "e|5|z;"},
        {"emptied by this connection",
         [](store::Connection& self, store::Connection&) {
             store::execute(self, "DELETE FROM \"tCacheProbe\"");
         },
         ""},
        {"emptied and refilled by another connection",
         [](store::Connection&, store::Connection& other) {
             store::execute(other, "DELETE FROM \"tCacheProbe\"");
             insert(other, "f", "6");
         },
         "f|6;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rebuild(lib, {"NAME", "OTHER"});
        insert(lib, "a", "1");
        // Used twice, so that it is kept whichever use keeps it.
        ASSERT_EQ(rendered(lib), "a|1;");
        ASSERT_EQ(rendered(lib), "a|1;");
        c.change(lib, second());
        EXPECT_EQ(rendered(lib), c.expected);
        EXPECT_EQ(rendered(lib), c.expected);
    }
}

// A statement the engine refused leaves nothing behind: the next use of the
// same text binds its own values, in and out of a transaction.
TEST_F(StatementCache, RefusedStatementLeavesNothingBehind) {
    EXPECT_THROW(insert(lib, "a", "kept from the refused one"), core::Error);
    insert(lib, "b", "2");
    EXPECT_EQ(rendered(lib), "a|1;b|2;");

    {
        store::Transaction tx(lib);
        insert(lib, "c", "3");
        tx.commit();
    }
    {
        // A refusal inside a transaction rolls it back; the statement then
        // works in the next one.
        store::Transaction tx(lib);
        EXPECT_THROW(insert(lib, "c", "refused"), core::Error);
    }
    {
        store::Transaction tx(lib);
        insert(lib, "d", "4");
        tx.commit();
    }
    EXPECT_EQ(rendered(lib), "a|1;b|2;c|3;d|4;");

    // A statement whose table is gone fails, and works again once the table
    // is back.
    store::execute(lib, "DROP TABLE \"tCacheProbe\"");
    EXPECT_THROW(rendered(lib), core::Error);
    makeTable(lib, {"NAME", "OTHER"});
    insert(lib, "e", "5");
    EXPECT_EQ(rendered(lib), "e|5;");
}

// Kept statements go with the connection: closed and opened again (on the
// server also when the session is cut under it), the same texts work.
TEST_F(StatementCache, ConnectionMadeAgainPreparesAnew) {
    ASSERT_EQ(rendered(lib), "a|1;");
    insert(lib, "b", "2");
    lib.close();
    lib.open();
    EXPECT_EQ(rendered(lib), "a|1;b|2;");
    insert(lib, "c", "3");
    EXPECT_EQ(rendered(lib), "a|1;b|2;c|3;");

    if (store::backendOf(lib) != store::Connection::Backend::PostgreSQL) return;
    const auto pid = store::select(lib, "SELECT pg_backend_pid()");
    ASSERT_EQ(pid.size(), 1u);
    store::select(second(), "SELECT pg_terminate_backend(?::int, 5000)", {pid[0][0]});
    // A reading statement is sent again on a new session.
    EXPECT_EQ(rendered(lib), "a|1;b|2;c|3;");
    EXPECT_NE(store::select(lib, "SELECT pg_backend_pid()")[0][0], pid[0][0]);
    insert(lib, "d", "4");
    EXPECT_EQ(rendered(lib), "a|1;b|2;c|3;d|4;");
}

}  // namespace
