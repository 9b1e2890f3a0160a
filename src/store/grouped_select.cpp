/*
 * Turns a GroupedSelect description into one SELECT with its bound values, and selectRows sends
 * that through store::select. writeSelect builds the column list, then the source and condition
 * (from the compiled statement when one is given), then the anyOf groups, GROUP BY, ORDER BY and
 * the limit. Anything that differs between engines comes from the connection's SqlWriter. Values
 * are appended to params in the order their placeholders appear in the text: the statement's
 * values, each match's value, then the limit.
 */
#include "store/grouped_select.h"

#include "core/error.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/sql_writer.h"

namespace store {

namespace {

// A fixed text of the program's own, as an SQL literal both engines read.
std::string textLiteral(const std::string& text) {
    // Each single quote is doubled, the standard SQL escape: it's becomes 'it''s'.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

}  // namespace

SelectSql writeSelect(const Connection& connection, const GroupedSelect& select) {
    // Each engine's own forms: bound values, case-blind comparison and
    // order, the row id and the limit.
    const SqlWriter& writer = connection.writer();
    const std::string table = SqlWriter::identifier(select.table);
    auto column = [&](const std::string& field) { return SqlWriter::qualified(select.table, field); };
    auto expression = [&](const SelectColumn& c) -> std::string {
        switch (c.kind) {
            case SelectColumn::Kind::Field: return column(c.field);
            case SelectColumn::Kind::Min: return "min(" + column(c.field) + ")";
            case SelectColumn::Kind::Count: return "count(*)";
            case SelectColumn::Kind::TrimmedIs:
                // The text is inlined rather than bound, so repeating this expression in GROUP BY
                // adds no placeholder that params would lack a value for.
                return "CASE WHEN TRIM(" + column(c.field) + ") = " + textLiteral(c.text) + " THEN 1 ELSE 0 END";
        }
        return {};
    };

    SelectSql out;
    std::string list;
    for (const auto& c : select.columns) list += (list.empty() ? "" : ", ") + expression(c);
    if (list.empty()) throw core::Error("A read of " + select.table + " names no column.");

    std::string from = table;
    std::string rowId = SqlWriter::rowIdOf(select.table);
    std::string where;
    // A statement with a text-index source reads from that source and orders by the row id it
    // names; otherwise the table and its own row id are used.
    if (select.statement) {
        if (!select.statement->source.empty()) {
            from = select.statement->source;
            rowId = select.statement->rowId;
        }
        where = select.statement->where.sql;
        out.params = select.statement->where.params;
    }
    // Example: anyOf {{a=1, b=2}, {c=3}} gives (a = ? AND b = ?) OR (c = ?), which is ANDed after
    // the statement's condition when there is one, and params gains 1, 2, 3.
    if (!select.anyOf.empty()) {
        std::string any;
        for (const auto& all : select.anyOf) {
            std::string each;
            for (const auto& m : all) {
                each += (each.empty() ? "" : " AND ") +
                        (m.caseBlind ? writer.caseBlindCompare(column(m.field), "=", SqlWriter::placeholder())
                                     : column(m.field) + " = " + SqlWriter::placeholder());
                out.params.push_back(m.value);
            }
            if (each.empty()) throw core::Error("A read of " + select.table + " matches nothing by name.");
            any += (any.empty() ? "(" : " OR (") + each + ")";
        }
        where = where.empty() ? any : "(" + where + ") AND (" + any + ")";
    }

    out.sql = "SELECT " + list + " FROM " + from;
    if (!where.empty()) out.sql += " WHERE " + where;
    if (!select.groupBy.empty()) {
        std::string group;
        for (std::size_t i : select.groupBy) {
            // The group key repeats the column's full expression rather than its position, after
            // checking that the index lies inside columns.
            if (i >= select.columns.size()) throw core::Error("A read of " + select.table + " groups by no column.");
            group += (group.empty() ? "" : ", ") + expression(select.columns[i]);
        }
        out.sql += " GROUP BY " + group;
    }
    if (!select.orderBy.empty()) {
        std::string order;
        for (const auto& k : select.orderBy) {
            // An empty field orders by the row id chosen above, so a text-index source orders by
            // its own row id.
            std::string key = k.field.empty() ? rowId : column(k.field);
            if (k.caseBlind) key = writer.caseBlindKey(key);
            order += (order.empty() ? "" : ", ") + key + (k.descending ? " DESC" : "");
        }
        out.sql += " ORDER BY " + order;
    }
    if (select.limit) {
        // The limit is bound last, matching its place at the end of the text.
        out.sql += SqlWriter::limit();
        out.params.emplace_back(*select.limit);
    }
    return out;
}

Rows selectRows(const Connection& connection, const GroupedSelect& select) {
    const SelectSql s = writeSelect(connection, select);
    return store::select(connection, s.sql, s.params);
}

}  // namespace store
