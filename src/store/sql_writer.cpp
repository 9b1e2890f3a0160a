/*
 * The engine-independent pieces of SqlWriter: placeholders, quoted names, prefix ranges and ORDER
 * BY, built on each engine's own caseBlindCompare and keyExpression.
 */
#include "store/sql_writer.h"

#include "core/text.h"

namespace store {

std::string SqlWriter::placeholders(std::size_t count) {
    std::string s;
    // For a count of 3 this gives "?, ?, ?"; a count of 0 gives an empty string.
    for (std::size_t i = 0; i < count; ++i) s += i ? ", ?" : "?";
    return s;
}

std::string SqlWriter::identifier(std::string_view name) {
    // A name such as a"b becomes "a""b", so the quote stays part of the name.
    return "\"" + core::replaceAll(std::string(name), "\"", "\"\"") + "\"";
}

std::string SqlWriter::qualified(std::string_view table, std::string_view field) {
    return identifier(table) + "." + identifier(field);
}

std::string SqlWriter::rowIdOf(std::string_view table) { return identifier(table) + "." + rowId(); }

std::string SqlWriter::prefixRange(const std::string& expression, const std::string& low,
                                   const std::string& high) const {
    return caseBlindCompare(expression, ">=", low) + " AND " + caseBlindCompare(expression, "<", high);
}

std::string SqlWriter::orderBy(const std::vector<KeyColumn>& keys, bool descending,
                               const std::string& rowIdExpression) const {
    const char* dir = descending ? " DESC" : "";
    std::string s = " ORDER BY ";
    // The row id comes last, with the same direction, so rows with equal keys still come in one
    // fixed order.
    for (const auto& key : keys) s += keyExpression(key) + dir + ", ";
    return s + rowIdExpression + dir;
}

}  // namespace store
