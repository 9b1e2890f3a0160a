#include "store/server_sql.h"

#include <cctype>
#include <unordered_map>
#include <vector>

#include "core/text.h"
#include "store/schema.h"
#include "store/sql_dialect.h"
#include "store/text_index.h"

namespace store {

namespace {

enum class Kind { Word, Quoted, Literal, Param, Number, Symbol };

struct Token {
    Kind kind;
    std::string text;
    std::string lead;  // the white space before it
};

std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t b = i;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        std::string lead = s.substr(b, i - b);
        if (i >= s.size()) break;
        const char c = s[i];
        std::size_t start = i;
        Kind kind;
        if (c == '"' || c == '\'') {
            ++i;
            while (i < s.size()) {
                if (s[i] == c) {
                    if (i + 1 < s.size() && s[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            kind = c == '"' ? Kind::Quoted : Kind::Literal;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
            kind = Kind::Word;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
            kind = Kind::Number;
        } else if (c == '?') {
            ++i;
            kind = Kind::Param;
        } else {
            ++i;
            // Two-character operators stay one token.
            if (i < s.size() && ((c == '<' && (s[i] == '>' || s[i] == '=')) || (c == '>' && s[i] == '=') ||
                                 (c == '!' && s[i] == '=') || (c == '|' && s[i] == '|')))
                ++i;
            kind = Kind::Symbol;
        }
        out.push_back({kind, s.substr(start, i - start), lead});
    }
    return out;
}

// The program's table and field names by their upper-case form. SQLite
// reads names without regard to case; the server folds a bare name to lower
// case, so a bare name of the program is sent quoted as it is stored.
const std::unordered_map<std::string, std::string>& knownNames() {
    static const std::unordered_map<std::string, std::string> names = [] {
        std::unordered_map<std::string, std::string> m;
        for (auto file : {DatabaseFile::Workstation, DatabaseFile::Users, DatabaseFile::Library})
            for (const auto& t : tablesOf(file)) {
                m.emplace(core::asciiUpper(t.name), t.name);
                for (const auto& f : t.fields) m.emplace(core::asciiUpper(f.name), f.name);
            }
        return m;
    }();
    return names;
}

bool isWord(const Token& t, const char* w) { return t.kind == Kind::Word && core::equalsIgnoreCase(t.text, w); }

bool isComparison(Kind kind, const std::string& text) {
    return kind == Kind::Symbol &&
           (text == "=" || text == "<>" || text == "<" || text == ">" || text == "<=" || text == ">=" ||
            text == "!=");
}

// An emitted piece: one token, or an operand already made case-blind.
struct Piece {
    Kind kind;
    std::string text;
    std::string lead;
    bool caseless = false;
};

// Where the operand that ends at `end` (inclusive) starts: a parenthesised
// group with its function name, a qualified name, or a single token.
std::size_t operandStart(const std::vector<Piece>& out, std::size_t end) {
    if (out[end].kind == Kind::Symbol && out[end].text == ")") {
        int depth = 0;
        for (std::size_t i = end + 1; i-- > 0;) {
            if (out[i].kind == Kind::Symbol && out[i].text == ")") ++depth;
            if (out[i].kind == Kind::Symbol && out[i].text == "(" && --depth == 0) {
                if (i > 0 && out[i - 1].kind == Kind::Word) return i - 1;
                return i;
            }
        }
        return end;
    }
    std::size_t start = end;
    while (start >= 2 && out[start - 1].kind == Kind::Symbol && out[start - 1].text == "." &&
           (out[start - 2].kind == Kind::Quoted || out[start - 2].kind == Kind::Word))
        start -= 2;
    return start;
}

std::string joined(const std::vector<Piece>& out, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i <= to; ++i) s += (i == from ? "" : out[i].lead) + out[i].text;
    return s;
}

// Replaces the operand ending at `end` by its case-blind form; returns the
// index of the new piece.
std::size_t makeCaseless(std::vector<Piece>& out, std::size_t end) {
    if (out[end].caseless) return end;
    std::size_t start = operandStart(out, end);
    Piece p{Kind::Word, caselessOnServer(joined(out, start, end)), out[start].lead, true};
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(start), out.begin() + static_cast<std::ptrdiff_t>(end) + 1);
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(start), p);
    return start;
}

// The parts of foldedOnServer around its operand.
const std::string kFoldHead = "translate(upper(translate";
// ı and ſ (U+0131, U+017F) and the noncharacters U+FDD0 and U+FDD1.
const std::string kSetAside = "'\xC4\xB1\xC5\xBF'";
const std::string kStandIns = "'\xEF\xB7\x90\xEF\xB7\x91'";
// The result is of the "C" collation again, so that ILIKE, as the program's
// LIKE is read, folds no more than ASCII on top (under C.utf8 it would also
// lower İ onto i).
const std::string kFoldTail =
    ", " + kSetAside + ", " + kStandIns + ") COLLATE \"C.utf8\") COLLATE \"C\", " + kStandIns + ", " + kSetAside;

}  // namespace

std::string foldedOnServer(const std::string& expression) { return kFoldHead + "(" + expression + kFoldTail + ")"; }

std::string caselessOnServer(const std::string& expression) { return "lower(" + expression + " COLLATE \"C\")"; }

std::string translateForServer(const std::string& sql) {
    const std::vector<Token> in = tokenize(sql);
    std::vector<Piece> out;
    int params = 0;
    int depth = 0;
    // LIKE: the escape clause follows the pattern operand once it is complete.
    bool likePending = false;
    int likeDepth = -1;  // depth at which the pattern's parenthesised group closes
    std::vector<int> foldDepths;  // depths at which fold_case(...) groups close
    auto closeLike = [&](std::size_t next) {
        likePending = false;
        likeDepth = -1;
        if (next < in.size() && isWord(in[next], "ESCAPE")) return;
        out.push_back({Kind::Word, "ESCAPE ''", " "});
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Token& t = in[i];
        if (isWord(t, "COLLATE") && i + 1 < in.size() && isWord(in[i + 1], "NOCASE") && !out.empty()) {
            ++i;
            std::size_t at = makeCaseless(out, out.size() - 1);
            // The left side of the comparison this operand closes.
            if (at >= 2 && isComparison(out[at - 1].kind, out[at - 1].text))
                makeCaseless(out, at - 2);
            continue;
        }
        Piece p{t.kind, t.text, t.lead};
        if (t.kind == Kind::Param) p.text = "$" + std::to_string(++params);
        if (t.kind == Kind::Word && !(i > 0 && isWord(in[i - 1], "AS"))) {
            auto known = knownNames().find(core::asciiUpper(t.text));
            if (known != knownNames().end()) {
                p.kind = Kind::Quoted;
                p.text = "\"" + known->second + "\"";
            }
        }
        if (isWord(t, "LIKE")) {
            p.text = "ILIKE";
            out.push_back(p);
            likePending = true;
            continue;
        }
        if (isWord(t, kFoldFunction) && i + 1 < in.size() && in[i + 1].kind == Kind::Symbol && in[i + 1].text == "(") {
            p.kind = Kind::Word;
            p.text = kFoldHead;
            foldDepths.push_back(depth);
        }
        if (t.kind == Kind::Symbol && t.text == "(") ++depth;
        if (t.kind == Kind::Symbol && t.text == ")") {
            --depth;
            if (!foldDepths.empty() && foldDepths.back() == depth) {
                out.push_back({Kind::Word, kFoldTail, ""});
                foldDepths.pop_back();
            }
        }
        out.push_back(p);
        // The right side of a comparison whose left side is case-blind.
        if ((t.kind == Kind::Param || t.kind == Kind::Quoted) && out.size() >= 3 &&
            isComparison(out[out.size() - 2].kind, out[out.size() - 2].text) &&
            out[out.size() - 3].caseless && !(i + 1 < in.size() && in[i + 1].kind == Kind::Symbol && in[i + 1].text == "."))
            makeCaseless(out, out.size() - 1);
        if (likePending) {
            if (likeDepth >= 0) {
                if (t.kind == Kind::Symbol && t.text == ")" && depth == likeDepth) closeLike(i + 1);
            } else if (t.kind == Kind::Word && i + 1 < in.size() && in[i + 1].kind == Kind::Symbol &&
                       in[i + 1].text == "(") {
                likeDepth = depth;
            } else if (t.kind == Kind::Quoted && i + 1 < in.size() && in[i + 1].kind == Kind::Symbol &&
                       in[i + 1].text == ".") {
                // a qualified name: wait for its last part
            } else if (!(t.kind == Kind::Symbol && t.text == ".")) {
                closeLike(i + 1);
            }
        }
    }
    std::string s;
    for (std::size_t i = 0; i < out.size(); ++i) s += (i == 0 ? "" : out[i].lead) + out[i].text;
    return s;
}

}  // namespace store
