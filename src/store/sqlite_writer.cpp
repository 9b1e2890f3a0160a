// The SQLite file's SQL: `?` places, the NOCASE collation for case-blind
// keys, LIKE as SQLite has it (ASCII case-blind, no escape character), and
// the FTS5 text indexes with the triggers that keep them in step.

#include "store/sql_writer.h"
#include "store/sql_dialect.h"
#include "store/text_index.h"

namespace store {

namespace {

// A single place or name needs no parentheses before a COLLATE.
bool isSimple(const std::string& expression) {
    if (expression == "?") return true;
    if (expression.size() >= 2 && expression.front() == '"' && expression.back() == '"' &&
        expression.find('"', 1) == expression.size() - 1)
        return true;
    return false;
}

std::string fieldList(const TextIndexDef& index, const std::string& prefix, bool folded) {
    std::string s;
    for (const auto& f : index.fields) {
        const std::string column = prefix + SqlWriter::identifier(f);
        s += (s.empty() ? "" : ", ") + (folded ? foldedExpression(column) : column);
    }
    return s;
}

class SqliteWriter final : public SqlWriter {
public:
    EngineKind kind() const override { return EngineKind::SQLite; }

    std::string finished(std::string_view composed) const override { return std::string(composed); }

    std::string caseBlindKey(const std::string& expression) const override {
        return (isSimple(expression) ? expression : "(" + expression + ")") + " COLLATE NOCASE";
    }
    // The collation on the right side decides the comparison (the left side
    // carries none), and leaves a field on the left free for its index.
    std::string caseBlindCompare(const std::string& left, std::string_view op,
                                 const std::string& right) const override {
        return left + " " + std::string(op) + " " + caseBlindKey(right);
    }
    // IN compares with the collation of its left side.
    std::string caseBlindIn(const std::string& left, const std::vector<std::string>& items) const override {
        std::string list;
        for (const auto& item : items) list += (list.empty() ? "" : ", ") + item;
        return caseBlindKey(left) + " IN (" + list + ")";
    }
    // SQLite's LIKE is already ASCII case-blind and knows no escape
    // character unless one is given; a collation on the operand changes
    // nothing.
    std::string like(const std::string& operand, const std::string& pattern) const override {
        return operand + " LIKE " + pattern;
    }
    std::string fold(const std::string& expression) const override { return foldedExpression(expression); }
    std::string rowLock() const override { return {}; }

    bool narrowsByTextIndex() const override { return true; }
    std::string textIndexMatch(const TextIndexDef& index) const override {
        return identifier(index.name) + " MATCH ?";
    }

    std::vector<std::string> createTable(const TableDef& table) const override {
        std::string sql = "CREATE TABLE " + identifier(table.name) + " (";
        for (std::size_t i = 0; i < table.fields.size(); ++i) {
            const FieldDef& f = table.fields[i];
            if (i) sql += ", ";
            sql += identifier(f.name) + " " + declaredType(f);
            switch (f.type) {
                case FieldType::Integer:
                case FieldType::Float: sql += " NOT NULL DEFAULT 0"; break;
                case FieldType::Blob: break;
                default: sql += " NOT NULL DEFAULT ''"; break;
            }
        }
        std::vector<std::string> out = {sql + ")"};
        for (const IndexDef& idx : table.indexes) out.push_back(createIndex(table.name, idx));
        return out;
    }
    std::string createIndex(const std::string& table, const IndexDef& idx) const override {
        std::string s = std::string("CREATE ") + (idx.unique ? "UNIQUE " : "") + "INDEX " +
                        identifier(table + "." + idx.name) + " ON " + identifier(table) + " (";
        for (std::size_t i = 0; i < idx.fields.size(); ++i) {
            if (i) s += ", ";
            s += identifier(idx.fields[i]);
            if (idx.caseInsensitive) s += " COLLATE NOCASE";
        }
        return s + ")";
    }
    // The index keeps its own copy of the folded text: searches compare
    // folded text, and a row leaves the index by its row id alone, whatever
    // the text was folded to when it went in. The tokenizer keeps the case
    // of the folded text (folding is done once, by the fold function).
    std::vector<std::string> createTextIndex(const TextIndexDef& index) const override {
        const std::string fts = identifier(index.name);
        const std::string table = identifier(index.table);
        const std::string cols = fieldList(index, "", false);
        std::vector<std::string> out = {"CREATE VIRTUAL TABLE " + fts + " USING fts5(" + cols +
                                        ", tokenize='trigram case_sensitive 1')"};
        const std::string add = "INSERT INTO " + fts + "(rowid, " + cols + ") VALUES (new.rowid, " +
                                fieldList(index, "new.", true) + ");";
        const std::string remove = "DELETE FROM " + fts + " WHERE rowid = old.rowid;";
        out.push_back("CREATE TRIGGER " + identifier(index.name + "_insert") + " AFTER INSERT ON " + table +
                      " BEGIN " + add + " END");
        out.push_back("CREATE TRIGGER " + identifier(index.name + "_delete") + " AFTER DELETE ON " + table +
                      " BEGIN " + remove + " END");
        // Only edits of an indexed field touch the index (a loan changes STATUS).
        out.push_back("CREATE TRIGGER " + identifier(index.name + "_update") + " AFTER UPDATE OF " + cols + " ON " +
                      table + " BEGIN " + remove + " " + add + " END");
        return out;
    }

    std::string tableNamed() const override {
        return "SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE";
    }
    std::string indexNamed() const override { return "SELECT 1 FROM sqlite_master WHERE type='index' AND name=?"; }
};

}  // namespace

const SqlWriter& sqliteWriter() {
    static const SqliteWriter writer;
    return writer;
}

}  // namespace store
