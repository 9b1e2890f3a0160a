#include "store/sql_dialect.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/date_time.h"
#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/engine.h"
#include "store/engine_access.h"
#include "store/sql_writer.h"
#include "store/text_index.h"

namespace store {

namespace {

enum class Tok { Identifier, String, Number, Symbol, End };


struct Token {
    Tok kind;
    std::string text;  // identifier as written, literal contents, digits or symbol
    std::size_t pos;
};

[[noreturn]] void refuse(const std::string& why, std::string_view statement) {
    throw core::Error("Invalid SQL statement (" + why + "):\r" + std::string(statement));
}

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    auto isIdentStart = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    auto isIdentChar = [&](char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); };
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (isIdentStart(c)) {
            std::size_t b = i;
            while (i < s.size() && isIdentChar(s[i])) ++i;
            out.push_back({Tok::Identifier, std::string(s.substr(b, i - b)), b});
        } else if (c >= '0' && c <= '9') {
            std::size_t b = i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
            if (i < s.size() && isIdentChar(s[i])) refuse("malformed number", s);
            out.push_back({Tok::Number, std::string(s.substr(b, i - b)), b});
        } else if (c == '"' || c == '\'') {
            std::size_t b = i++;
            std::string text;
            bool closed = false;
            while (i < s.size()) {
                if (s[i] == c) {
                    if (i + 1 < s.size() && s[i + 1] == c) {
                        text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                text += s[i++];
            }
            if (!closed) refuse("unterminated string literal", s);
            out.push_back({Tok::String, std::move(text), b});
        } else if (c == '<' && i + 1 < s.size() && s[i + 1] == '>') {
            out.push_back({Tok::Symbol, "<>", i});
            i += 2;
        } else if (c == '=' || c == '(' || c == ')' || c == '*' || c == ',' || c == ';') {
            out.push_back({Tok::Symbol, std::string(1, c), i});
            ++i;
        } else {
            refuse(std::string("unexpected character '") + c + "'", s);
        }
    }
    out.push_back({Tok::End, "", s.size()});
    return out;
}

// What an operand turned out to be, to decide how comparisons compile.
struct Operand {
    std::string sql;
    // Set for SUBSTRING(UPPER(field) FROM 1 FOR n): the field.
    const FieldDef* prefixOf = nullptr;
    std::size_t prefixLength = 0;  // characters the SUBSTRING takes
    // Set for UPPER(field): the field.
    const FieldDef* upperOf = nullptr;
    const FieldDef* bareField = nullptr;  // set for a plain field reference
    std::optional<std::string> literal;   // set for a string literal
};

class Parser {
public:
    static constexpr int kMaxNesting = 50;

    Parser(std::string_view text, const TableDef* table, const SqlWriter& writer)
        : m_text(text), m_tokens(tokenize(text)), m_table(table), m_w(writer) {}

    void setTable(const TableDef* table) { m_table = table; }
    std::string_view text() const { return m_text; }

    const Token& peek() const { return m_tokens[m_at]; }
    Token take() { return m_tokens[m_at++]; }

    bool isKeyword(const char* word) const {
        return peek().kind == Tok::Identifier && core::equalsIgnoreCase(peek().text, word);
    }
    bool isSymbol(const char* sym) const { return peek().kind == Tok::Symbol && peek().text == sym; }

    void expectKeyword(const char* word) {
        if (!isKeyword(word)) fail(std::string("expected ") + word);
        take();
    }
    void expectSymbol(const char* sym) {
        if (!isSymbol(sym)) fail(std::string("expected \"") + sym + "\"");
        take();
    }
    std::string expectIdentifier(const char* what) {
        if (peek().kind != Tok::Identifier) fail(std::string("expected ") + what);
        return take().text;
    }
    [[noreturn]] void fail(const std::string& why) const {
        std::string near = peek().kind == Tok::End ? "end of statement" : "\"" + peek().text + "\"";
        refuse(why + " near " + near, m_text);
    }
    void expectEnd() {
        if (isSymbol(";")) take();
        if (peek().kind != Tok::End) fail("unexpected text after the statement");
    }

    const FieldDef& field(const std::string& name) const {
        for (const auto& f : m_table->fields)
            if (core::equalsIgnoreCase(f.name, name)) return f;
        throw core::Error("Field '" + name + "' not found in table " + m_table->name);
    }

    CompiledCondition condition() {
        CompiledCondition c;
        c.sql = orExpr(c.params);
        return c;
    }

private:
    std::string orExpr(std::vector<Value>& params) {
        std::string sql = andExpr(params);
        while (isKeyword("OR")) {
            take();
            m_sawOr = true;
            sql += " OR " + andExpr(params);
        }
        return sql;
    }
    std::string andExpr(std::vector<Value>& params) {
        std::string sql = primary(params);
        while (isKeyword("AND")) {
            take();
            sql += " AND " + primary(params);
        }
        return sql;
    }
    std::string primary(std::vector<Value>& params) {
        if (isSymbol("(")) {
            // A parenthesis opens either a nested condition or nothing else:
            // operands never start with one. Nesting is limited so that a
            // hostile text cannot exhaust the stack.
            if (m_depth >= kMaxNesting)
                fail("more than " + std::to_string(kMaxNesting) + " nested parentheses");
            take();
            ++m_depth;
            std::string inner = orExpr(params);
            --m_depth;
            expectSymbol(")");
            return "(" + inner + ")";
        }
        return comparison(params);
    }
    std::string comparison(std::vector<Value>& params) {
        std::vector<Value> leftParams, rightParams;
        Operand left = operand(leftParams);
        std::string op;
        if (isSymbol("=") || isSymbol("<>")) {
            op = take().text;
        } else if (isKeyword("LIKE")) {
            take();
            op = "LIKE";
        } else {
            fail("expected =, <> or LIKE");
        }
        Operand right = operand(rightParams);
        // A date-time field compared with a date alone compares the date part.
        auto datePart = [](Operand& fieldSide, const Operand& other) {
            if (fieldSide.bareField && fieldSide.bareField->type == FieldType::DateTime &&
                other.literal && core::characterCount(*other.literal) == 10)
                fieldSide.sql = "substr(" + fieldSide.sql + ",1,10)";
        };
        datePart(left, right);
        datePart(right, left);
        // Text compared with an upper-cased field is folded as the field is.
        auto foldLiteral = [](const Operand& fieldSide, Operand& other, std::vector<Value>& otherParams) {
            if ((fieldSide.upperOf || fieldSide.prefixOf) && other.literal) {
                other.literal = core::foldCase(*other.literal);
                otherParams.back() = *other.literal;
            }
        };
        foldLiteral(left, right, rightParams);
        foldLiteral(right, left, leftParams);
        if (op == "LIKE" && left.upperOf && right.literal && isPlainText(*right.literal) &&
            core::isAscii(*right.literal)) {
            if (caseInsensitiveIndexOn(*left.upperOf)) {
                // UPPER(F) LIKE "X" without wildcards, X in ASCII, is F equal
                // to X ignoring the case of a-z (no other character folds
                // onto an ASCII one), which the case-insensitive index
                // answers (a scanned item code finds its copy at once).
                params.insert(params.end(), rightParams.begin(), rightParams.end());
                return m_w.caseBlindCompare(quoteIdentifier(left.upperOf->name), "=", SqlWriter::placeholder());
            }
        }
        if (op == "=" && left.prefixOf && right.literal && !right.literal->empty())
            return prefixRange(*left.prefixOf, left.sql, left.prefixLength, *right.literal, rightParams, params);
        if (op == "=" && right.prefixOf && left.literal && !left.literal->empty())
            return prefixRange(*right.prefixOf, right.sql, right.prefixLength, *left.literal, leftParams, params);
        params.insert(params.end(), leftParams.begin(), leftParams.end());
        params.insert(params.end(), rightParams.begin(), rightParams.end());
        if (op == "LIKE") return m_w.like(left.sql, right.sql);
        return left.sql + " " + op + " " + right.sql;
    }
    const IndexDef* caseInsensitiveIndexOn(const FieldDef& field) const {
        for (const auto& idx : m_table->indexes)
            if (idx.caseInsensitive && !idx.fields.empty() && core::equalsIgnoreCase(idx.fields[0], field.name))
                return &idx;
        return nullptr;
    }
    static bool isPlainText(const std::string& pattern) {
        return !pattern.empty() && pattern.find_first_of("%_") == std::string::npos;
    }
    // SUBSTRING(UPPER(F) FROM 1 FOR n) = "X" keeps only rows whose folded F
    // begins with the folded X. On a field with a case-insensitive index the
    // rows whose F begins with the ASCII head of X (ignoring the case of a-z:
    // no other character folds onto an ASCII one) hold all of them, so the
    // range [head, head with its last byte raised) under that collation is
    // added for the engine to walk the index; the exact condition still
    // decides. X starting with another character has no range: the index
    // is walked whole.
    std::string prefixRange(const FieldDef& field, const std::string& exactSql, std::size_t length,
                            const std::string& literal,
                            const std::vector<Value>& literalParams, std::vector<Value>& params) {
        const IndexDef* index = caseInsensitiveIndexOn(field);
        std::size_t head = 0;
        while (head < literal.size() && !(static_cast<unsigned char>(literal[head]) & 0x80)) ++head;
        std::string low = core::asciiLower(literal.substr(0, head));
        if (!index || low.empty() || static_cast<unsigned char>(low.back()) == 0x7F) {
            // The rows still come in the field's order, the index walked whole.
            if (index && m_prefixField.empty()) m_prefixField = field.name;
            params.insert(params.end(), literalParams.begin(), literalParams.end());
            return exactSql + " = ?";
        }
        std::string high = low;
        high.back() = static_cast<char>(static_cast<unsigned char>(high.back()) + 1);
        const std::string range =
            m_w.prefixRange(quoteIdentifier(field.name), SqlWriter::placeholder(), SqlWriter::placeholder());
        params.emplace_back(low);
        params.emplace_back(high);
        params.insert(params.end(), literalParams.begin(), literalParams.end());
        if (m_prefixField.empty()) m_prefixField = field.name;
        // With an ASCII literal in capitals as long as the SUBSTRING, the
        // range holds exactly the rows the comparison keeps, so the
        // comparison is left out: an engine that cannot estimate it would
        // sort the whole range instead of walking the index. (Not when the
        // raised byte is a capital: case-blind, "X@" to "XA" would also hold
        // "X[" to "X`".)
        const bool raisedIsCapital = high.back() >= 'A' && high.back() <= 'Z';
        if (!raisedIsCapital && head == literal.size() && literal == core::asciiUpper(literal) &&
            core::characterCount(literal) == length) {
            params.pop_back();
            return "(" + range + ")";
        }
        return "(" + range + " AND " + exactSql + " = ?)";
    }
    Operand operand(std::vector<Value>& params) {
        Operand o;
        if (peek().kind == Tok::String) {
            o.literal = take().text;
            params.emplace_back(*o.literal);
            o.sql = "?";
        } else if (peek().kind == Tok::Number) {
            params.emplace_back(wholeNumber(18));
            o.sql = "?";
        } else if (isKeyword("UPPER")) {
            take();
            expectSymbol("(");
            o.sql = m_w.fold(fieldRef(expectIdentifier("a field name")));
            o.upperOf = m_lastField;
            expectSymbol(")");
        } else if (isKeyword("SUBSTRING")) {
            take();
            expectSymbol("(");
            expectKeyword("UPPER");
            expectSymbol("(");
            std::string f = fieldRef(expectIdentifier("a field name"));
            expectSymbol(")");
            expectKeyword("FROM");
            std::string from = std::to_string(wholeNumber(9));
            expectKeyword("FOR");
            std::string length = std::to_string(wholeNumber(9));
            expectSymbol(")");
            o.sql = "substr(" + m_w.fold(f) + "," + from + "," + length + ")";
            if (from == "1") {
                o.prefixOf = m_lastField;
                o.prefixLength = static_cast<std::size_t>(std::stoll(length));
            }
        } else if (peek().kind == Tok::Identifier && !isReserved()) {
            const FieldDef& f = field(take().text);
            o.bareField = &f;
            o.sql = quoteIdentifier(f.name);
        } else {
            fail("expected a field, a function or a literal");
        }
        return o;
    }
    // A whole number of at most maxDigits digits (18 always fits 64 bits), so
    // that a long run of digits is refused as text of the dialect rather than
    // overflowing the conversion.
    std::int64_t wholeNumber(std::size_t maxDigits) {
        if (peek().kind != Tok::Number) fail("expected a whole number");
        std::string digits = peek().text;
        std::size_t leading = digits.find_first_not_of('0');
        digits = leading == std::string::npos ? "0" : digits.substr(leading);
        if (digits.size() > maxDigits) fail("number too large");
        take();
        return std::stoll(digits);
    }
    std::string fieldRef(const std::string& name) {
        m_lastField = &field(name);
        return quoteIdentifier(m_lastField->name);
    }
    bool isReserved() const {
        for (const char* w : {"AND", "OR", "LIKE", "SELECT", "FROM", "WHERE", "UPDATE", "SET",
                              "FOR", "NOT", "ORDER", "BY", "UNION", "DELETE", "INSERT", "DROP"})
            if (isKeyword(w)) return true;
        return false;
    }

public:
    // The field whose order the rows may follow (see prefixRange); empty when
    // there is none or the condition has an OR.
    std::string orderField() const { return m_sawOr ? std::string() : m_prefixField; }

private:
    std::string_view m_text;
    std::vector<Token> m_tokens;
    const FieldDef* m_lastField = nullptr;
    std::string m_prefixField;
    bool m_sawOr = false;
    int m_depth = 0;
    std::size_t m_at = 0;
    const TableDef* m_table;
    const SqlWriter& m_w;
};

// The value an UPDATE stores, in the field's own type, as a table object
// would store typed text: cut to a text field's width, converted for number
// and date fields (core::Error when it is no number or date, so that no row
// is left holding text its readers cannot convert).
Value storedValue(const FieldDef& f, const std::string& text, std::string_view statement) {
    switch (f.type) {
        case FieldType::Integer: return core::toInteger(text);
        case FieldType::Float: return core::toNumber(text);
        case FieldType::Date:
            return core::trim(text).empty() ? std::string() : core::DateTime::fromText(text).toDateText();
        case FieldType::DateTime:
            return core::trim(text).empty() ? std::string()
                                            : core::DateTime::fromText(text).toDateTimeText();
        case FieldType::Blob: refuse("a picture field cannot be set", statement);
        default:
            return f.width > 0 ? core::cutToWidth(text, static_cast<std::size_t>(f.width)) : text;
    }
}

// The `UPPER(F) LIKE "pattern"` comparisons of a WHERE made of such
// comparisons joined by OR (each may stand in parentheses), read from the
// statement's tokens; nothing when the condition has any other shape.
std::optional<std::vector<LikeTerm>> likeDisjunction(const std::vector<Token>& tokens, std::size_t at) {
    auto word = [&](const char* w) {
        return tokens[at].kind == Tok::Identifier && core::equalsIgnoreCase(tokens[at].text, w);
    };
    auto symbol = [&](const char* sym) { return tokens[at].kind == Tok::Symbol && tokens[at].text == sym; };
    std::vector<LikeTerm> terms;
    for (;;) {
        int open = 0;
        while (symbol("(")) ++open, ++at;
        if (!word("UPPER")) return std::nullopt;
        ++at;
        if (!symbol("(")) return std::nullopt;
        ++at;
        if (tokens[at].kind != Tok::Identifier) return std::nullopt;
        LikeTerm term{tokens[at++].text, {}};
        if (!symbol(")")) return std::nullopt;
        ++at;
        if (!word("LIKE")) return std::nullopt;
        ++at;
        if (tokens[at].kind != Tok::String) return std::nullopt;
        term.pattern = tokens[at++].text;
        for (; open > 0; --open, ++at)
            if (!symbol(")")) return std::nullopt;
        terms.push_back(std::move(term));
        if (!word("OR")) break;
        ++at;
    }
    if (symbol(";")) ++at;
    if (tokens[at].kind != Tok::End) return std::nullopt;
    return terms;
}

// Rows of the text index `match` finds, estimated from where its first
// kTextIndexRecheckBudget matches end in the row id order (the index lists
// each piece's rows in that order): exact up to that many, and past it the
// share of the row ids walked scaled to all of them. Estimates only steer
// the choice of pieces, so they are kept a while per file and expression
// (several connections of the web catalogue ask at once).
long long estimatedIndexRows(const Connection& connection, const TextIndexDef& index, const std::string& match) {
    using Clock = std::chrono::steady_clock;
    struct Kept {
        long long rows;
        Clock::time_point at;
    };
    static std::mutex mutex;
    static std::unordered_map<std::string, Kept> kept;
    constexpr auto kKeptFor = std::chrono::seconds(60);
    const std::string key = connection.fileName() + '\n' + index.name + '\n' + match;
    const auto now = Clock::now();
    {
        std::lock_guard lock(mutex);
        auto it = kept.find(key);
        if (it != kept.end() && now - it->second.at < kKeptFor) return it->second.rows;
    }
    const std::string fts = quoteIdentifier(index.name);
    const auto asNumber = [](const Value& v) {
        auto n = std::get_if<std::int64_t>(&v);
        return n ? static_cast<long long>(*n) : 0LL;
    };
    long long rows;
    const SqlWriter& w = connection.writer();
    const std::string matching = w.textIndexMatch(index);
    auto last = store::select(connection, "SELECT rowid FROM " + fts + " WHERE " + matching + " ORDER BY rowid LIMIT 1 OFFSET ?",
                                  {match, std::int64_t{kTextIndexRecheckBudget}});
    if (last.empty()) {
        rows = asNumber(store::select(connection, "SELECT count(*) FROM " + fts + " WHERE " + matching, {match})[0][0]);
    } else {
        const long long reached = std::max(1LL, asNumber(last[0][0]));
        const long long highest = asNumber(store::select(connection, "SELECT max(rowid) FROM " + quoteIdentifier(index.table))[0][0]);
        rows = (kTextIndexRecheckBudget + 1) * std::max(reached, highest) / reached;
    }
    std::lock_guard lock(mutex);
    if (kept.size() > 50000) kept.clear();
    kept[key] = {rows, now};
    return rows;
}

// Text searches over the fields of a trigram index are answered from it:
// the index picks the candidate rows and the terms, compared with the
// index's copy of the folded fields where the index alone does not decide
// them, keep each (see store/text_index.h).
void narrowByTextIndex(const TableDef& table, const Connection& connection, std::vector<LikeTerm> terms,
                       CompiledStatement& out) {
    CompiledCondition& where = out.where;
    const SqlWriter& w = connection.writer();
    if (!w.narrowsByTextIndex()) return;
    const TextIndexDef* index = textIndexOf(table.name);
    if (!index) return;
    for (auto& term : terms) {
        auto known = std::find_if(index->fields.begin(), index->fields.end(),
                                  [&](const std::string& f) { return core::equalsIgnoreCase(f, term.field); });
        if (known == index->fields.end()) return;
        term.field = *known;
    }
    if (!hasTextIndex(connection, *index)) return;
    const std::string fts = quoteIdentifier(index->name);
    const std::string tbl = quoteIdentifier(table.name);
    auto plan = planTextIndexSearch(terms, [&](const std::string& match) {
        return estimatedIndexRows(connection, *index, match);
    });
    if (!plan) return;
    // The index is walked in row id order, each candidate checked against
    // the index's own copy of the folded fields (a short row beside the
    // book's), and only the rows kept are looked up in the table, so the
    // first page is ready after the first matches, not after all. The
    // unary plus keeps the comparison out of the index's own look-up.
    std::string recheck;
    std::vector<Value> params = {Value(plan->match)};
    if (!plan->exact) {
        for (const auto& term : terms) {
            recheck += (recheck.empty() ? "" : " OR ") + w.like("+" + fts + "." + quoteIdentifier(term.field), "?");
            params.emplace_back(core::foldCase(term.pattern));
        }
    }
    out.source = fts + " CROSS JOIN " + tbl + " ON " + SqlWriter::rowIdOf(index->table) + " = " +
                 SqlWriter::rowIdOf(index->name);
    out.countSource = fts;
    out.rowId = SqlWriter::rowIdOf(index->name);
    where.sql = w.textIndexMatch(*index) + (recheck.empty() ? "" : " AND (" + recheck + ")");
    where.params = std::move(params);
}

// Rows a prefix range may hold before walking it and putting its rows in
// row id order costs more than the other ways.
constexpr long long kPrefixRangeRows = 2000;

// A search of one field for a pattern that begins with text, such as an
// item code typed from the left, reads the range of the field's
// case-insensitive index that holds every row beginning with that text
// (ignoring the case of a-z: no other character folds onto an ASCII one),
// when the range is short; the terms still decide each row. Returns whether
// it did.
bool narrowByPrefixRange(const TableDef& table, const Connection& connection, const std::vector<LikeTerm>& terms,
                         CompiledStatement& out) {
    const LikeTerm& first = terms.front();
    for (const auto& term : terms)
        if (!core::equalsIgnoreCase(term.field, first.field) || term.pattern != first.pattern) return false;
    const FieldDef* field = nullptr;
    for (const auto& f : table.fields)
        if (core::equalsIgnoreCase(f.name, first.field)) field = &f;
    const bool indexed = field && std::any_of(table.indexes.begin(), table.indexes.end(), [&](const IndexDef& idx) {
        return idx.caseInsensitive && !idx.fields.empty() && core::equalsIgnoreCase(idx.fields[0], field->name);
    });
    if (!indexed) return false;
    std::size_t head = 0;
    const std::string& pattern = first.pattern;
    while (head < pattern.size() && pattern[head] != '%' && pattern[head] != '_' &&
           !(static_cast<unsigned char>(pattern[head]) & 0x80))
        ++head;
    std::string low = core::asciiLower(pattern.substr(0, head));
    if (low.empty() || static_cast<unsigned char>(low.back()) >= 0x7F) return false;
    std::string high = low;
    high.back() = static_cast<char>(high.back() + 1);
    const std::string range = connection.writer().prefixRange(quoteIdentifier(field->name), SqlWriter::placeholder(),
                                                              SqlWriter::placeholder());
    auto rows = store::select(connection, "SELECT count(*) FROM (SELECT 1 FROM " + quoteIdentifier(table.name) + " WHERE " +
                                      range + " LIMIT ?) AS counted",
                                  {low, high, std::int64_t{kPrefixRangeRows + 1}});
    const auto* n = std::get_if<std::int64_t>(&rows[0][0]);
    if (!n || *n > kPrefixRangeRows) return false;
    out.where.sql = "(" + range + " AND (" + out.where.sql + "))";
    out.where.params.insert(out.where.params.begin(), {Value(low), Value(high)});
    return true;
}

// Searches made of `UPPER(F) LIKE "pattern"` terms joined by OR, with
// wildcards, are narrowed by an index: a short prefix range of the field's
// own index, or else the text index.
void narrowSearch(std::string_view statement, const TableDef& table, const Connection& connection,
                  CompiledStatement& out) {
    if (out.where.sql.empty()) return;
    std::vector<Token> tokens = tokenize(statement);
    std::size_t at = 0;
    while (tokens[at].kind != Tok::End &&
           !(tokens[at].kind == Tok::Identifier && core::equalsIgnoreCase(tokens[at].text, "WHERE")))
        ++at;
    if (tokens[at].kind == Tok::End) return;
    auto terms = likeDisjunction(tokens, at + 1);
    if (!terms || terms->empty()) return;
    // Patterns without wildcards are equality, answered by the field's index.
    if (std::none_of(terms->begin(), terms->end(),
                     [](const LikeTerm& t) { return t.pattern.find_first_of("%_") != std::string::npos; }))
        return;
    if (narrowByPrefixRange(table, connection, *terms, out)) return;
    narrowByTextIndex(table, connection, std::move(*terms), out);
}

const TableDef& lookupTable(const Connection& connection, const std::string& name) {
    const TableDef* t = connection.tableLayout(name);
    if (!t) throw core::Error("Table '" + name + "' does not exist in " + connection.fileName());
    return *t;
}

}  // namespace

std::string sqlLiteral(std::string_view text) {
    return "\"" + core::replaceAll(std::string(text), "\"", "\"\"") + "\"";
}

std::string foldedExpression(std::string_view expression) {
    return std::string(kFoldFunction) + "(" + std::string(expression) + ")";
}

CompiledCondition foldedEquality(const std::string& field, std::string_view text, const SqlWriter& writer) {
    const std::string f = quoteIdentifier(field);
    CompiledCondition c;
    std::size_t head = 0;
    while (head < text.size() && !(static_cast<unsigned char>(text[head]) & 0x80)) ++head;
    std::string low = core::asciiLower(text.substr(0, head));
    if (!low.empty() && static_cast<unsigned char>(low.back()) < 0x7F) {
        std::string high = low;
        high.back() = static_cast<char>(high.back() + 1);
        c.sql = writer.prefixRange(f, SqlWriter::placeholder(), SqlWriter::placeholder()) + " AND ";
        c.params.emplace_back(low);
        c.params.emplace_back(high);
    }
    c.sql += writer.fold(f) + " = ?";
    c.params.emplace_back(core::foldCase(text));
    return c;
}

std::string quoteIdentifier(std::string_view name) { return SqlWriter::identifier(name); }

CompiledStatement compileStatement(std::string_view text, const Connection& connection) {
    Parser p(text, nullptr, connection.writer());
    CompiledStatement out;
    if (p.isKeyword("SELECT")) {
        p.take();
        p.expectSymbol("*");
        p.expectKeyword("FROM");
        out.table = &lookupTable(connection, p.expectIdentifier("a table name"));
        p.setTable(out.table);
        if (p.isKeyword("WHERE")) {
            p.take();
            out.where = p.condition();
        }
        p.expectEnd();
        out.orderField = p.orderField();
        if (out.orderField.empty()) narrowSearch(text, *out.table, connection, out);
        return out;
    }
    if (p.isKeyword("UPDATE")) {
        p.take();
        out.kind = CompiledStatement::Kind::Update;
        out.table = &lookupTable(connection, p.expectIdentifier("a table name"));
        p.setTable(out.table);
        p.expectKeyword("SET");
        const FieldDef& set = p.field(p.expectIdentifier("a field name"));
        p.expectSymbol("=");
        if (p.peek().kind != Tok::String) p.fail("expected a string literal");
        std::string value = p.take().text;
        p.expectKeyword("WHERE");
        const FieldDef& where = p.field(p.expectIdentifier("a field name"));
        if (!core::equalsIgnoreCase(where.name, set.name))
            p.fail("UPDATE may only select rows by the field it sets");
        p.expectSymbol("=");
        if (p.peek().kind != Tok::String) p.fail("expected a string literal");
        std::string old = p.take().text;
        p.expectEnd();
        out.setField = set.name;
        out.setValue = storedValue(set, value, text);
        out.where.sql = quoteIdentifier(where.name) + " = ?";
        out.where.params = {old};
        return out;
    }
    p.fail("only SELECT * FROM and UPDATE statements are supported");
}

CompiledCondition compileCondition(std::string_view text, const TableDef& table, const SqlWriter& writer) {
    if (core::trim(text).empty()) return {};
    Parser p(text, &table, writer);
    CompiledCondition c = p.condition();
    p.expectEnd();
    return c;
}

}  // namespace store
