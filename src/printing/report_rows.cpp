#include "printing/report_rows.h"

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/query.h"
#include "store/sql_dialect.h"
#include "store/table.h"

namespace printing {

TableRowReader::TableRowReader(store::Table& table, std::vector<std::string> fields)
    : m_table(table), m_fields(std::move(fields)) {
    const store::TableDef& layout = table.layout();
    m_from = store::quoteIdentifier(layout.name);
    std::string columns;
    for (const auto& name : m_fields) {
        const store::FieldDef* def = nullptr;
        for (const auto& f : layout.fields)
            if (core::equalsIgnoreCase(f.name, name)) def = &f;
        if (!def) throw core::Error("Field '" + name + "' not found in table " + layout.name);
        m_defs.push_back(*def);
        columns += ", " + store::quoteIdentifier(def->name);
    }
    const store::IndexDef* index = nullptr;
    for (const auto& idx : layout.indexes)
        if (core::equalsIgnoreCase(idx.name, table.indexName())) index = &idx;
    std::string keyColumns;
    if (index) {
        for (const auto& f : index->fields) {
            std::string e = store::quoteIdentifier(f);
            keyColumns += e + ", ";
            m_keyExprs.push_back(e + (index->caseInsensitive ? " COLLATE NOCASE" : ""));
        }
    }
    m_keyExprs.push_back("rowid");
    if (table.filtered() && !core::trim(table.filter()).empty()) {
        store::CompiledCondition c = store::compileCondition(table.filter(), layout);
        m_filterSql = c.sql;
        m_filterParams = c.params;
    }
    m_select = "SELECT " + keyColumns + "rowid" + columns + " FROM " + m_from;
    m_selectKeys = "SELECT " + keyColumns + "rowid FROM " + m_from;
}

std::optional<std::size_t> RowReader::fieldPosition(const std::string& name) const {
    const auto& names = fields();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (core::equalsIgnoreCase(names[i], name)) return i;
    return std::nullopt;
}

std::int64_t TableRowReader::count() const {
    auto rows = m_table.connection().select(
        "SELECT count(*) FROM " + m_from + (m_filterSql.empty() ? "" : " WHERE " + m_filterSql),
        m_filterParams);
    return std::get<std::int64_t>(rows.at(0).at(0));
}

// Resuming after a key walks the levels of the key the way the table object
// steps: first the rows equal on every index field with a larger row id,
// then those equal on fewer leading fields and larger on the next one. Each
// level is a plain range on the index, so every read stays an index seek.
std::vector<ReportRow> TableRowReader::read(const std::optional<RowKey>& after, std::size_t limit,
                                            bool keysOnly) const {
    std::string order;
    for (const auto& e : m_keyExprs) order += (order.empty() ? "" : ", ") + e;
    std::vector<ReportRow> out;
    const std::size_t keyCount = m_keyExprs.size();
    auto run = [&](const std::string& where, std::vector<store::Value> params) {
        std::string cond = where;
        if (!m_filterSql.empty()) {
            cond = cond.empty() ? m_filterSql : cond + " AND " + m_filterSql;
            params.insert(params.end(), m_filterParams.begin(), m_filterParams.end());
        }
        params.push_back(static_cast<std::int64_t>(limit - out.size()));
        auto rows = m_table.connection().select((keysOnly ? m_selectKeys : m_select) +
                                                    (cond.empty() ? "" : " WHERE " + cond) +
                                                    " ORDER BY " + order + " LIMIT ?",
                                                params);
        for (auto& r : rows) {
            ReportRow row;
            row.key.assign(
                std::make_move_iterator(r.begin()),
                std::make_move_iterator(r.begin() + static_cast<std::ptrdiff_t>(keyCount)));
            row.values.assign(
                std::make_move_iterator(r.begin() + static_cast<std::ptrdiff_t>(keyCount)),
                std::make_move_iterator(r.end()));
            out.push_back(std::move(row));
        }
    };
    if (limit == 0) return out;
    if (!after) {
        run("", {});
        return out;
    }
    for (std::size_t level = keyCount; level-- > 0 && out.size() < limit;) {
        std::string where;
        std::vector<store::Value> params;
        for (std::size_t i = 0; i < level; ++i) {
            where += m_keyExprs[i] + " = ? AND ";
            params.push_back(after->at(i));
        }
        where += m_keyExprs[level] + " > ?";
        params.push_back(after->at(level));
        run(where, params);
    }
    return out;
}

MemoryRowReader::MemoryRowReader(std::vector<std::string> fields,
                                 std::vector<std::vector<store::Value>> rows)
    : m_fields(std::move(fields)), m_rows(std::move(rows)) {
    for (const auto& row : m_rows)
        if (row.size() != m_fields.size())
            throw core::Error("A report row holds " + std::to_string(row.size()) + " values for " +
                              std::to_string(m_fields.size()) + " fields");
}

std::vector<ReportRow> MemoryRowReader::read(const std::optional<RowKey>& after, std::size_t limit,
                                             bool keysOnly) const {
    std::size_t next = 0;
    if (after && !after->empty())
        if (const auto* position = std::get_if<std::int64_t>(&after->front()))
            next = static_cast<std::size_t>(std::max<std::int64_t>(0, *position + 1));
    std::vector<ReportRow> out;
    for (; next < m_rows.size() && out.size() < limit; ++next) {
        ReportRow row;
        row.key = {static_cast<std::int64_t>(next)};
        if (!keysOnly) row.values = m_rows[next];
        out.push_back(std::move(row));
    }
    return out;
}

std::string reportText(const store::Value& value) {
    if (auto s = std::get_if<std::string>(&value)) return core::trim(*s);
    if (std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value))
        return store::Query::displayText({}, value);
    return {};
}

}  // namespace printing
