// The PostgreSQL server's SQL. Text columns are of the "C" collation, so
// lower(), upper(), ILIKE and the order of text are ASCII and byte-wise, as
// in the SQLite files. Case-blind keys are lower(X COLLATE "C"), the form
// the case-blind indexes are built over; the program's LIKE is ILIKE with no
// escape character; the text indexes are trigram indexes over the folded
// fields, which the planner uses by itself.

#include "core/text.h"
#include "store/sql_writer.h"
#include "store/text_index.h"

namespace store {

namespace {

// The parts of the fold around its operand: upper() under the C.UTF-8
// collation maps each character as core::foldCase does, except that it
// would fold the dotless i and the long s onto I and S; they are set aside
// as two noncharacters first and put back after. The result is of the "C"
// collation again, so that ILIKE folds no more than ASCII on top (under
// C.utf8 it would also lower İ onto i).
const std::string kFoldHead = "translate(upper(translate";
// ı and ſ (U+0131, U+017F) and the noncharacters U+FDD0 and U+FDD1.
const std::string kSetAside = "'\xC4\xB1\xC5\xBF'";
const std::string kStandIns = "'\xEF\xB7\x90\xEF\xB7\x91'";
const std::string kFoldTail =
    ", " + kSetAside + ", " + kStandIns + ") COLLATE \"C.utf8\") COLLATE \"C\", " + kStandIns + ", " + kSetAside;

// A place, a quoted name (or a qualified one) or a call needs no
// parentheses before a COLLATE; anything else gets them.
bool isSimple(const std::string& e) {
    if (e == "?") return true;
    int depth = 0;
    bool quoted = false;
    for (char c : e) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (depth == 0 && (c == ' ' || c == '|' || c == '+' || c == '-' || c == '*' || c == '/' || c == '\''))
            return false;
    }
    return true;
}

std::string literal(const std::string& text) { return "'" + core::replaceAll(text, "'", "''") + "'"; }

std::string indexComment(const IndexDef& idx) {
    std::string s = idx.caseInsensitive ? "nocase:" : "case:";
    for (std::size_t i = 0; i < idx.fields.size(); ++i) s += (i ? "," : "") + idx.fields[i];
    return s;
}

std::string columnType(const FieldDef& f) {
    switch (f.type) {
        case FieldType::Integer: return "bigint NOT NULL DEFAULT 0";
        case FieldType::Float: return "double precision NOT NULL DEFAULT 0";
        case FieldType::Blob: return "bytea";
        default: return "text COLLATE \"C\" NOT NULL DEFAULT ''";
    }
}

class ServerWriter final : public SqlWriter {
public:
    EngineKind kind() const override { return EngineKind::PostgreSQL; }

    // Numbers the places $1, $2, ... in order, skipping quoted names,
    // string literals and comments.
    std::string finished(std::string_view s) const override {
        std::string out;
        out.reserve(s.size() + 16);
        int number = 0;
        std::size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == '"' || c == '\'') {
                std::size_t end = i + 1;
                while (end < s.size()) {
                    if (s[end] == c) {
                        if (end + 1 < s.size() && s[end + 1] == c) {
                            end += 2;
                            continue;
                        }
                        break;
                    }
                    ++end;
                }
                end = std::min(end + 1, s.size());
                out.append(s, i, end - i);
                i = end;
            } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
                std::size_t end = s.find('\n', i);
                if (end == std::string_view::npos) end = s.size();
                out.append(s, i, end - i);
                i = end;
            } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
                std::size_t end = s.find("*/", i + 2);
                end = end == std::string_view::npos ? s.size() : end + 2;
                out.append(s, i, end - i);
                i = end;
            } else if (c == '?') {
                out += "$" + std::to_string(++number);
                ++i;
            } else {
                out += c;
                ++i;
            }
        }
        return out;
    }

    std::string caseBlindKey(const std::string& expression) const override {
        return "lower(" + (isSimple(expression) ? expression : "(" + expression + ")") + " COLLATE \"C\")";
    }
    // Both sides are lowered: the server compares case-blind only what it
    // is given lowered.
    std::string caseBlindCompare(const std::string& left, std::string_view op,
                                 const std::string& right) const override {
        return caseBlindKey(left) + " " + std::string(op) + " " + caseBlindKey(right);
    }
    std::string caseBlindIn(const std::string& left, const std::vector<std::string>& items) const override {
        std::string list;
        for (const auto& item : items) list += (list.empty() ? "" : ", ") + caseBlindKey(item);
        return caseBlindKey(left) + " IN (" + list + ")";
    }
    // The escape clause closes the whole pattern, whatever it is made of.
    std::string like(const std::string& operand, const std::string& pattern) const override {
        return operand + " ILIKE " + (isSimple(pattern) ? pattern : "(" + pattern + ")") + " ESCAPE ''";
    }
    std::string fold(const std::string& expression) const override {
        return kFoldHead + "(" + expression + kFoldTail + ")";
    }
    std::string rowLock() const override { return " FOR UPDATE"; }

    bool narrowsByTextIndex() const override { return false; }
    std::string textIndexMatch(const TextIndexDef&) const override { return {}; }

    // Every table has a row id of its own, the order rows were added in;
    // the declared types of the embedded files are kept as comments, read
    // back as the table's layout.
    std::vector<std::string> createTable(const TableDef& table) const override {
        const std::string t = identifier(table.name);
        std::string sql = "CREATE TABLE " + t + " (rowid bigserial PRIMARY KEY";
        for (const auto& f : table.fields) sql += ", " + identifier(f.name) + " " + columnType(f);
        std::vector<std::string> out = {sql + ")"};
        for (const auto& f : table.fields)
            out.push_back("COMMENT ON COLUMN " + t + "." + identifier(f.name) + " IS " + literal(declaredType(f)));
        for (const auto& idx : table.indexes) {
            out.push_back(createIndex(table.name, idx));
            out.push_back("COMMENT ON INDEX " + identifier(table.name + "." + idx.name) + " IS " +
                          literal(indexComment(idx)));
        }
        return out;
    }
    // The row id ends every key that is not unique, as in the embedded
    // files, so that walking equal keys in row order is an index walk too.
    std::string createIndex(const std::string& table, const IndexDef& idx) const override {
        std::string cols;
        for (const auto& f : idx.fields)
            cols += (cols.empty() ? "" : ", ") + (idx.caseInsensitive ? caseBlindKey(identifier(f)) : identifier(f));
        if (!idx.unique) cols += ", rowid";
        return std::string("CREATE ") + (idx.unique ? "UNIQUE " : "") + "INDEX " +
               identifier(table + "." + idx.name) + " ON " + identifier(table) + " (" + cols + ")";
    }
    // One trigram index per field over the folded text searches compare.
    std::vector<std::string> createTextIndex(const TextIndexDef& index) const override {
        std::vector<std::string> out;
        for (const auto& f : index.fields)
            out.push_back("CREATE INDEX IF NOT EXISTS " + identifier(index.name + "." + f) + " ON " +
                          identifier(index.table) + " USING gin (" + fold(identifier(f)) + " gin_trgm_ops)");
        return out;
    }

    std::string tableNamed() const override {
        return "SELECT c.relname::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
               "WHERE n.nspname = current_schema() AND c.relkind = 'r' AND upper(c.relname::text) = upper(?) "
               "ORDER BY c.relname";
    }
    std::string indexNamed() const override {
        return "SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND indexname = ?";
    }
};

}  // namespace

const SqlWriter& serverWriter() {
    static const ServerWriter writer;
    return writer;
}

}  // namespace store
