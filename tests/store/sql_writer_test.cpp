// The statement forms the store writes, run on the engine the tests run on
// (the SQLite file, and the test server in the ".pg" run) against one small
// table: every form must keep the same rows on both. The table is named
// like a keyword (USER) and has a field named like a function (COUNT).

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/text.h"
#include "store/connection.h"
#include "store/engine.h"
#include "store/engine_access.h"
#include "store/sql_dialect.h"
#include "store/sql_writer.h"
#include "store/text_index.h"
#include "store/library_fixture.h"

namespace {

using store::SqlWriter;
using store::Value;

// One fixture row: code goes to CODE, name to NAME and count to COUNT, and the random-condition
// test evaluates its terms against these same values.
struct Person {
    const char* code;
    const char* name;
    std::int64_t count;
};

// Row ids follow this order (1 to 6).
const Person kRows[] = {
    {"abc-1", "Alpha", 3},          //
    {"ABC-2", "beta", 1},           //
    {"xyz", "Gamma", 2},            //
    {"Abd", "alpha%", 5},           //
    {"ab_c", "\xC3\x84lpha x\\y", 4},  // Älpha x\y
    {"it's", "O'Brien", 6},         //
};

// Builds the USER definition that the fixture creates through the writer. The name is a keyword
// and COUNT is a function name, so every statement must quote them.
store::TableDef userTable() {
    store::TableDef t;
    t.name = "USER";
    t.fields = {{"CODE", store::FieldType::Text, 20},
                {"NAME", store::FieldType::Text, 40},
                {"COUNT", store::FieldType::Integer, 0}};
    // The third flag is unique and the fourth is case-blind. iCODE is case-blind
    // (DefinitionsAndCatalogue reads caseInsensitive back as true), and iCOUNT is unique, which
    // the distinct counts 1 to 6 in kRows satisfy.
    t.indexes = {{"iCODE", {"CODE"}, false, true}, {"iCOUNT", {"COUNT"}, true, false}};
    return t;
}

// A text index named USER_text over NAME. On SQLite it becomes an fts5 trigram table, and on the
// server a trigram index over the folded field, as PlacesAndForms checks.
const store::TextIndexDef kUserText{"USER", "USER_text", {"NAME"}};

class SqlForms : public store_test::LibraryTest {
protected:
    // Creates the table before its text index, then inserts kRows in order, so each rowid equals
    // the row's position in kRows.
    SqlForms() : w(lib.writer()) {
        for (const auto& sql : w.createTable(userTable())) store::execute(lib, sql);
        for (const auto& sql : w.createTextIndex(kUserText)) store::execute(lib, sql);
        // The values are bound through three places, never spliced into the text, so the quote in
        // "it's" and "O'Brien" needs no escaping here.
        for (const auto& p : kRows)
            store::execute(lib, "INSERT INTO " + SqlWriter::identifier("USER") + " (" + SqlWriter::identifier("CODE") + ", " +
                            SqlWriter::identifier("NAME") + ", " + SqlWriter::identifier("COUNT") + ") VALUES (" +
                            SqlWriter::placeholders(3) + ")",
                        {std::string(p.code), std::string(p.name), p.count});
    }

    // The codes of the rows a statement returns (its first column), in order.
    std::vector<std::string> codes(const std::string& sql, const std::vector<Value>& params) {
        std::vector<std::string> out;
        // The first column must hold text; std::get throws std::bad_variant_access for any other
        // alternative, such as a null.
        for (const auto& r : store::select(lib, sql, params)) out.push_back(std::get<std::string>(r.at(0)));
        return out;
    }
    std::vector<std::string> codesWhere(const std::string& condition, const std::vector<Value>& params) {
        // Ordering by rowid makes the result follow kRows order on both engines, which is the
        // order every expected list is written in.
        return codes("SELECT " + code + " FROM " + user + " WHERE " + condition + " ORDER BY rowid", params);
    }

    const SqlWriter& w;
    // Quoted once with identifier, so each statement names the table and fields the same way.
    const std::string user = SqlWriter::identifier("USER");
    const std::string code = SqlWriter::identifier("CODE");
    const std::string name = SqlWriter::identifier("NAME");
    const std::string count = SqlWriter::identifier("COUNT");
};

using Strings = std::vector<std::string>;

// One case: a name for the trace, a condition built by the writer under test, the values bound in
// order, and the codes expected in rowid order.
struct Form {
    const char* what;
    std::function<std::string(const SqlWriter&)> condition;
    std::vector<Value> params;
    Strings expected;
};

TEST_F(SqlForms, ConditionsKeepTheSameRowsOnEveryEngine) {
    const std::string CODE = code, NAME = name, COUNT = count;
    // Worked case: NAME LIKE 'ALP' || '%' keeps Alpha and alpha%, so abc-1 and Abd. It misses
    // Älpha x\y, because the LIKE in these forms folds only a to z. The prefix range 'ab' to 'ac',
    // compared lowered, keeps abc-1, ABC-2, Abd and ab_c.
    const Form forms[] = {
        {"case-blind comparison with an expression on the right",
         [&](const SqlWriter& s) { return s.caseBlindCompare(CODE, "=", "upper(?)"); },
         {std::string("abc-1")},
         {"abc-1"}},
        {"case-blind comparison with a concatenation on the right",
         [&](const SqlWriter& s) { return s.caseBlindCompare(CODE, "=", "? || '-2'"); },
         {std::string("abc")},
         {"ABC-2"}},
        {"case-blind comparison with a place",
         [&](const SqlWriter& s) { return s.caseBlindCompare(CODE, "=", "?"); },
         {std::string("ABD")},
         {"Abd"}},
        {"case-blind order comparison",
         [&](const SqlWriter& s) { return s.caseBlindCompare(CODE, ">", "?"); },
         {std::string("ABC-1")},
         {"ABC-2", "xyz", "Abd", "it's"}},
        {"case-blind IN", [&](const SqlWriter& s) { return s.caseBlindIn(CODE, {"?", "?"}); },
         {std::string("ABC-1"), std::string("XyZ")},
         {"abc-1", "xyz"}},
        {"LIKE with a pattern built by concatenation",
         [&](const SqlWriter& s) { return s.like(NAME, "? || '%'"); },
         {std::string("ALP")},
         {"abc-1", "Abd"}},
        {"LIKE with a case-blind operand",
         [&](const SqlWriter& s) { return s.like(s.caseBlindKey(NAME), "?"); },
         {std::string("ALPHA")},
         {"abc-1"}},
        {"LIKE: _ is one character, a-z only fold",
         [&](const SqlWriter& s) { return s.like(CODE, "?"); },
         {std::string("AB_C")},
         {"ab_c"}},
        {"LIKE knows no escape character",
         [&](const SqlWriter& s) { return s.like(NAME, "?"); },
         {std::string("%\\%")},
         {"ab_c"}},
        {"LIKE of a folded field",
         [&](const SqlWriter& s) { return s.like(s.fold(NAME), "?"); },
         {core::foldCase("\xC3\xA4lpha%")},
         {"ab_c"}},
        {"folded equality",
         [&](const SqlWriter& s) { return s.fold(NAME) + " = ?"; },
         {core::foldCase("o'brien")},
         {"it's"}},
        {"prefix range of a case-blind index",
         [&](const SqlWriter& s) { return s.prefixRange(CODE, "?", "?"); },
         {std::string("ab"), std::string("ac")},
         {"abc-1", "ABC-2", "Abd", "ab_c"}},
        {"a field named COUNT beside count(*)",
         [&](const SqlWriter&) {
             // The quoted COUNT is the field and count(*) is the function. The subquery yields 6,
             // and counts above 3 are 5, 4 and 6, which keeps Abd, ab_c and it's.
             return COUNT + " > ? AND (SELECT count(*) FROM " + SqlWriter::identifier("USER") + ") = ?";
         },
         {std::int64_t{3}, std::int64_t{6}},
         {"Abd", "ab_c", "it's"}},
        {"a quote in a literal and a place after it",
         [&](const SqlWriter&) { return CODE + " <> 'it''s?' AND " + NAME + " = ?"; },
         {std::string("O'Brien")},
         {"it's"}},
        {"a -- comment holding a quote and a question mark",
         [&](const SqlWriter&) { return COUNT + " = ? -- the user's count?\n AND " + CODE + " <> ?"; },
         {std::int64_t{2}, std::string("none")},
         {"xyz"}},
    };
    for (const auto& f : forms) {
        // Labels any failure with the form's name, since one test runs every form.
        SCOPED_TRACE(f.what);
        EXPECT_EQ(codesWhere(f.condition(w), f.params), f.expected);
    }
}

// Lowered, the codes sort as ab_c, abc-1, abc-2, abd, it's, xyz. The LIMIT place bound to 4 keeps
// the first four, and the descending order reverses all six.
TEST_F(SqlForms, OrderByCaseBlindKeyThenRowIdAndLimit) {
    // Lowered, "_" sorts before "c" (raised, it would sort after "C").
    EXPECT_EQ(codes("SELECT " + code + " FROM " + user + w.orderBy({{code, true}}) + SqlWriter::limit(),
                    {std::int64_t{4}}),
              (Strings{"ab_c", "abc-1", "ABC-2", "Abd"}));
    EXPECT_EQ(codes("SELECT " + code + " FROM " + user + w.orderBy({{code, true}}, true), {}),
              (Strings{"xyz", "it's", "Abd", "ABC-2", "abc-1", "ab_c"}));
    // Equal keys come in row id order: NAME compared case-blind.
    store::execute(lib, "UPDATE " + user + " SET " + name + " = ? WHERE " + code + " IN (?, ?)",
                {std::string("Same"), std::string("xyz"), std::string("abc-1")});
    store::execute(lib, "UPDATE " + user + " SET " + name + " = ? WHERE " + code + " = ?",
                {std::string("SAME"), std::string("ABC-2")});
    // After the updates, three names equal "same" case-blind. Their keys tie, so the order can
    // only come from rowid: 1, 2 and 3 give abc-1, ABC-2 and xyz.
    EXPECT_EQ(codes("SELECT " + code + " FROM " + user + " WHERE " + w.caseBlindCompare(name, "=", "?") +
                        w.orderBy({{name, true}}),
                    {std::string("same")}),
              (Strings{"abc-1", "ABC-2", "xyz"}));
}

// An alias equal to a field name: the order key written qualified is the
// table's field on both engines, whatever the alias says.
TEST_F(SqlForms, AliasEqualToAFieldDoesNotTakeOverTheOrder) {
    const std::string field = SqlWriter::qualified("USER", "CODE");
    // The first column is NAME under the alias CODE. The order key is the table's CODE field, not
    // that alias, and rowIdOf("USER") breaks ties.
    const auto rows = store::select(lib, "SELECT " + name + " AS " + code + ", " + code + " AS " + name + " FROM " + user +
                                 w.orderBy({{field, true}}, false, SqlWriter::rowIdOf("USER")));
    Strings names;
    for (const auto& r : rows) names.push_back(std::get<std::string>(r.at(0)));
    // Sorted by lowered code (ab_c, abc-1, abc-2, abd, it's, xyz), the names come out in this
    // order.
    EXPECT_EQ(names, (Strings{"\xC3\x84lpha x\\y", "Alpha", "beta", "alpha%", "O'Brien", "Gamma"}));
}

// The row lock is read inside a transaction and changes no row.
TEST_F(SqlForms, RowLockInsideATransaction) {
    store::Transaction t(lib);
    // rowLock is appended after the WHERE clause and inside the transaction, so its text must
    // stand where a statement's end is allowed.
    EXPECT_EQ(codes("SELECT " + code + " FROM " + user + " WHERE rowid = ?" + w.rowLock(), {std::int64_t{3}}),
              Strings{"xyz"});
    t.commit();
}

// The definitions read back as written, and the catalogue look-ups find
// what exists and nothing else.
TEST_F(SqlForms, DefinitionsAndCatalogue) {
    // The lookup is by "user" in lower case, yet it returns the name as stored, "USER".
    const store::TableDef* layout = lib.tableLayout("user");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->name, "USER");
    ASSERT_EQ(layout->fields.size(), 3u);
    EXPECT_EQ(layout->fields[2].name, "COUNT");
    EXPECT_EQ(layout->fields[2].type, store::FieldType::Integer);
    ASSERT_EQ(layout->indexes.size(), 2u);
    // Searched by name, because only the count of indexes is asserted, not their order.
    const auto cb = std::find_if(layout->indexes.begin(), layout->indexes.end(),
                                 [](const store::IndexDef& i) { return i.name == "iCODE"; });
    ASSERT_NE(cb, layout->indexes.end());
    EXPECT_TRUE(cb->caseInsensitive);

    // The name is bound as a value, the lower-case name finds the stored spelling, and an unknown
    // name yields no row.
    EXPECT_EQ(codes(w.tableNamed(), {std::string("user")}), Strings{"USER"});
    EXPECT_TRUE(store::select(lib, w.tableNamed(), {std::string("nosuch")}).empty());
    // Indexes are looked up as "table.index".
    EXPECT_EQ(store::select(lib, w.indexNamed(), {std::string("USER.iCODE")}).size(), 1u);
    EXPECT_TRUE(store::select(lib, w.indexNamed(), {std::string("USER.iNONE")}).empty());

    // A case-blind unique index refuses a key differing only in case.
    const store::IndexDef unique{"uNAME", {"NAME"}, true, true};
    // Creating it succeeds because the six names already differ case-blind; alpha% differs from
    // Alpha by the %. Inserting GAMMA then collides with Gamma.
    store::execute(lib, w.createIndex("USER", unique));
    EXPECT_THROW(store::execute(lib, "INSERT INTO " + user + " (" + name + ") VALUES (?)", {std::string("GAMMA")}),
                 core::Error);
}

// The text index narrows a search where the engine reads through it, and
// the planner's own index does elsewhere: the rows are the same.
TEST_F(SqlForms, TextSearchNarrowing) {
    // Names containing lph, whatever their case: Alpha, alpha% and Älpha x\y, so abc-1, Abd and
    // ab_c.
    std::string condition = w.like(w.fold(name), "?");
    std::vector<Value> params = {std::string("%LPH%")};
    if (w.narrowsByTextIndex()) {
        condition = "rowid IN (SELECT rowid FROM " + SqlWriter::identifier(kUserText.name) + " WHERE " +
                    w.textIndexMatch(kUserText) + ") AND " + condition;
        // The match's place comes first in the text, so its value must come first in the list.
        params.insert(params.begin(), std::string("\"LPH\""));
    } else {
        // Where the engine does not narrow by the text index, the writer gives no match text at
        // all.
        EXPECT_TRUE(w.textIndexMatch(kUserText).empty());
    }
    EXPECT_EQ(codesWhere(condition, params), (Strings{"abc-1", "Abd", "ab_c"}));
}

// Random conditions of the program's statement language, compiled by the
// engine's writer, keep exactly the rows a plain evaluation keeps.
TEST_F(SqlForms, RandomConditionsMatchAPlainEvaluation) {
    const store::TableDef* layout = lib.tableLayout("USER");
    ASSERT_NE(layout, nullptr);
    // The texts include the LIKE signs % and _, a backslash and a quote, so quoting and the
    // absence of an escape character are exercised.
    const char* texts[] = {"abc", "ABC-2", "a%", "%A%", "_b%", "%lpha%", "x\\%", "IT'S", "beta", "%"};
    const char* fields[] = {"CODE", "NAME"};
    // A fixed seed, so a failing round repeats with the same conditions.
    std::mt19937 random(20);
    auto pick = [&](auto& list) -> decltype(auto) { return list[random() % std::size(list)]; };

    struct Term {
        std::string text;
        std::function<bool(const Person&)> keeps;
    };
    // The reference matcher. For example, "_b%" against "ab_c": _ takes a, b matches b, and %
    // takes "_c", so the row is kept.
    auto like = [](std::string_view value, std::string_view pattern) {
        // ASCII case-blind, % any run, _ one byte of ASCII text.
        std::function<bool(std::size_t, std::size_t)> at = [&](std::size_t v, std::size_t p) -> bool {
            if (p == pattern.size()) return v == value.size();
            if (pattern[p] == '%') {
                // % tries every split, from taking nothing up to the rest of the value.
                for (std::size_t k = v; k <= value.size(); ++k)
                    if (at(k, p + 1)) return true;
                return false;
            }
            if (v == value.size()) return false;
            // Compares single bytes, so a multi-byte letter is matched, and consumed by _, one
            // byte at a time.
            if (pattern[p] != '_' && core::asciiUpper(std::string(1, value[v])) != core::asciiUpper(std::string(1, pattern[p])))
                return false;
            return at(v + 1, p + 1);
        };
        return at(0, 0);
    };
    auto field = [](const Person& p, const std::string& f) { return std::string(f == "CODE" ? p.code : p.name); };
    auto term = [&]() -> Term {
        const std::string f = pick(fields);
        const std::string t = pick(texts);
        // Four kinds of term: = and <> are exact, while the two UPPER forms are evaluated with
        // both sides folded. The compiled text must therefore ignore the case of the literal as
        // well.
        switch (random() % 4) {
            case 0:
                return {f + " = " + store::sqlLiteral(t), [=](const Person& p) { return field(p, f) == t; }};
            case 1:
                return {f + " <> " + store::sqlLiteral(t), [=](const Person& p) { return field(p, f) != t; }};
            case 2:
                return {"UPPER(" + f + ") LIKE " + store::sqlLiteral(t),
                        [=](const Person& p) { return like(core::foldCase(field(p, f)), core::foldCase(t)); }};
            default:
                return {"UPPER(" + f + ") = " + store::sqlLiteral(t),
                        [=](const Person& p) { return core::foldCase(field(p, f)) == core::foldCase(t); }};
        }
    };
    for (int round = 0; round < 150; ++round) {
        Term a = term(), b = term(), c = term();
        const bool andFirst = random() % 2;
        // The brackets fix the grouping, so that it matches how the expected rows are computed.
        const std::string text = "(" + a.text + (andFirst ? " AND " : " OR ") + b.text + ") OR " + c.text;
        const store::CompiledCondition compiled = store::compileCondition(text, *layout, w);
        Strings expected;
        for (const auto& p : kRows) {
            const bool first = andFirst ? a.keeps(p) && b.keeps(p) : a.keeps(p) || b.keeps(p);
            // Expected codes are pushed in kRows order, which is the rowid order codesWhere uses.
            if (first || c.keeps(p)) expected.push_back(p.code);
        }
        SCOPED_TRACE(text);
        EXPECT_EQ(codesWhere(compiled.sql, compiled.params), expected);
    }
}

// The writers' own texts where the engines differ: places numbered only
// outside names, literals and comments; the server's fold is the
// expression its trigram indexes are built on.
TEST(SqlWriterText, PlacesAndForms) {
    // Both writers are used as text only; no statement here is run.
    const SqlWriter& lite = store::sqliteWriter();
    const SqlWriter& server = store::serverWriter();
    // The ? marks sit inside a quoted name, a literal with a doubled quote, a line comment and a
    // block comment. Only the two real places may be numbered.
    const std::string composed = "SELECT \"a?\" FROM t WHERE x = ? AND y = '?''?' -- why?\n AND z IN (?) /* ? */";
    EXPECT_EQ(lite.finished(composed), composed);
    EXPECT_EQ(server.finished(composed),
              "SELECT \"a?\" FROM t WHERE x = $1 AND y = '?''?' -- why?\n AND z IN ($2) /* ? */");
    // The server wraps the pattern in parentheses before adding ESCAPE ''. SQLite leaves it bare.
    EXPECT_EQ(server.like("\"A\"", "? || '%'"), "\"A\" ILIKE (? || '%') ESCAPE ''");
    EXPECT_EQ(lite.like("\"A\"", "? || '%'"), "\"A\" LIKE ? || '%'");
    EXPECT_EQ(server.caseBlindCompare("\"K\"", "=", "upper(?)"), "lower(\"K\" COLLATE \"C\") = lower(upper(?) COLLATE \"C\")");
    // The parentheses matter because COLLATE binds tighter than ||; without them, only 'x' would
    // carry NOCASE.
    EXPECT_EQ(lite.caseBlindCompare("\"K\"", "=", "? || 'x'"), "\"K\" = (? || 'x') COLLATE NOCASE");
    for (const auto& sql : server.createTextIndex(kUserText))
        EXPECT_NE(sql.find(server.fold("\"NAME\"") + " gin_trgm_ops"), std::string::npos) << sql;
    EXPECT_EQ(lite.createTextIndex(kUserText).front(),
              "CREATE VIRTUAL TABLE \"USER_text\" USING fts5(\"NAME\", tokenize='trigram case_sensitive 1')");
}

}  // namespace
