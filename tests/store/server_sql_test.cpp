// The store's SQL as the server reads it: placeholders numbered, SQLite's
// case-blind comparisons and LIKE kept in meaning, names kept as stored.

#include <gtest/gtest.h>

#include <string>

#include "store/server_sql.h"

namespace {

struct Case {
    const char* sqlite;
    const char* server;
};

TEST(ServerSql, TranslatesTheStoresForms) {
    const Case cases[] = {
        // Placeholders in order; literals and quoted names untouched.
        {"SELECT rowid FROM \"tBUKU\" WHERE rowid > ? AND \"TITLE\" = '?' LIMIT ?",
         "SELECT rowid FROM \"tBUKU\" WHERE rowid > $1 AND \"TITLE\" = '?' LIMIT $2"},
        // A case-blind key: both sides of the comparison, and the order.
        {"SELECT rowid FROM \"tBUKU\" WHERE \"KDBARANG\" COLLATE NOCASE = ? ORDER BY \"KDBARANG\" COLLATE NOCASE, rowid",
         "SELECT rowid FROM \"tBUKU\" WHERE lower(\"KDBARANG\" COLLATE \"C\") = lower($1 COLLATE \"C\") ORDER BY "
         "lower(\"KDBARANG\" COLLATE \"C\"), rowid"},
        // The collation written on the value side only still applies to both.
        {"\"TITLE\" >= ? COLLATE NOCASE AND \"TITLE\" < ? COLLATE NOCASE",
         "lower(\"TITLE\" COLLATE \"C\") >= lower($1 COLLATE \"C\") AND lower(\"TITLE\" COLLATE \"C\") < lower($2 COLLATE \"C\")"},
        // Both sides written case-blind are wrapped once.
        {"\"A\" COLLATE NOCASE = ? COLLATE NOCASE", "lower(\"A\" COLLATE \"C\") = lower($1 COLLATE \"C\")"},
        // LIKE: case-blind, no escape character, also after a function operand.
        {"upper(\"TITLE\") LIKE ? OR upper(\"AUTHOR\") LIKE ?",
         "upper(\"TITLE\") ILIKE $1 ESCAPE '' OR upper(\"AUTHOR\") ILIKE $2 ESCAPE ''"},
        {"\"A\" LIKE upper(\"B\") AND rowid > ?", "\"A\" ILIKE upper(\"B\") ESCAPE '' AND rowid > $1"},
        {"\"A\" NOT LIKE '%x' ESCAPE '\\'", "\"A\" NOT ILIKE '%x' ESCAPE '\\'"},
        // Bare program names are sent as stored; other words and aliases are not.
        {"SELECT count(*) FROM tbuku WHERE kdbarang = ?", "SELECT count(*) FROM \"tBUKU\" WHERE \"KDBARANG\" = $1"},
        {"SELECT count(*) FROM (SELECT rowid FROM tKARTU) AS counted",
         "SELECT count(*) FROM (SELECT rowid FROM \"tKARTU\") AS counted"},
    };
    for (const auto& c : cases) EXPECT_EQ(store::translateForServer(c.sqlite), c.server) << c.sqlite;
}

// The comparison fold becomes the server's own expression, the one its
// trigram indexes are built on, wherever it stands.
TEST(ServerSql, FoldBecomesTheIndexedExpression) {
    const std::string title = store::foldedOnServer("\"TITLE\"");
    EXPECT_EQ(store::translateForServer("fold_case(\"TITLE\") LIKE ?"), title + " ILIKE $1 ESCAPE ''");
    EXPECT_EQ(store::translateForServer("substr(fold_case(\"tBUKU\".\"TITLE\"),1,3) = ? AND rowid > ?"),
              "substr(" + store::foldedOnServer("\"tBUKU\".\"TITLE\"") + ",1,3) = $1 AND rowid > $2");
    EXPECT_EQ(store::translateForServer("(FOLD_CASE(title) LIKE ? OR fold_case(author) LIKE ?)"),
              "(" + title + " ILIKE $1 ESCAPE '' OR " + store::foldedOnServer("\"AUTHOR\"") + " ILIKE $2 ESCAPE '')");
}

}  // namespace
