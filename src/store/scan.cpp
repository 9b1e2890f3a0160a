#include "store/scan.h"

#include <iterator>
#include <string_view>

#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/sql_writer.h"

namespace store {

namespace {

// The order, fields and source of a request, resolved against the stored layout.
struct Plan {
    const SqlWriter* writer = nullptr;
    const TableDef* layout = nullptr;
    std::vector<KeyColumn> keys;         // as selected, compared and ordered
    std::vector<std::string> keyFields;  // stored names
    bool caseBlind = false;
    std::string rowId;
    std::string select;  // SELECT keys, row id, fields FROM source
    std::string from;    // the source
};

const FieldDef& fieldOf(const TableDef& layout, const std::string& name) {
    for (const auto& f : layout.fields)
        if (core::equalsIgnoreCase(f.name, name)) return f;
    throw core::Error("Field '" + name + "' not found in table " + layout.name);
}

Plan planOf(const Connection& connection, const ScanRequest& request) {
    Plan p;
    p.writer = &connection.writer();
    p.layout = connection.tableLayout(request.table);
    if (!p.layout) throw core::Error("Table '" + request.table + "' does not exist in " + connection.fileName());
    const TableDef& layout = *p.layout;
    std::vector<std::string> orderFields;
    if (request.order) {
        orderFields = request.order->fields;
        p.caseBlind = request.order->caseBlind;
    } else if (!request.index.empty()) {
        const IndexDef* index = nullptr;
        for (const auto& idx : layout.indexes)
            if (core::equalsIgnoreCase(idx.name, request.index)) index = &idx;
        if (!index) throw core::Error("Index '" + request.index + "' not found in table " + layout.name);
        orderFields = index->fields;
        p.caseBlind = index->caseInsensitive;
    }
    const bool joined = !request.source.empty();
    if (joined && !orderFields.empty())
        throw core::Error("A scan of " + layout.name + " through another source follows the row id only");
    auto column = [&](const std::string& field) {
        return joined ? SqlWriter::qualified(layout.name, field) : SqlWriter::identifier(field);
    };
    p.from = joined ? request.source : SqlWriter::identifier(layout.name);
    p.rowId = joined ? (request.rowIdExpression.empty() ? SqlWriter::rowIdOf(layout.name) : request.rowIdExpression)
                     : SqlWriter::rowId();
    std::string columns;
    for (const auto& name : orderFields) {
        const FieldDef& f = fieldOf(layout, name);
        p.keyFields.push_back(f.name);
        p.keys.push_back({column(f.name), p.caseBlind});
        columns += p.keys.back().expression + ", ";
    }
    columns += p.rowId;
    for (const auto& name : request.fields) columns += ", " + column(fieldOf(layout, name).name);
    p.select = "SELECT " + columns + " FROM " + p.from;
    return p;
}

// `key` op a bound value, compared as the order compares the key.
std::string keyComparison(const Plan& p, const KeyColumn& key, std::string_view op) {
    if (key.caseBlind) return p.writer->caseBlindCompare(key.expression, op, SqlWriter::placeholder());
    return key.expression + " " + std::string(op) + " " + SqlWriter::placeholder();
}

// A condition text and its values, built part by part in the same order.
struct Where {
    std::string sql;
    std::vector<Value> params;
    void add(const std::string& part, std::vector<Value> values) {
        sql += (sql.empty() ? "(" : " AND (") + part + ")";
        params.insert(params.end(), std::make_move_iterator(values.begin()),
                      std::make_move_iterator(values.end()));
    }
};

// The key prefix and the request's condition: what every statement of a scan keeps.
Where baseCondition(const Plan& p, const ScanRequest& request) {
    if (request.keyPrefix.size() > p.keys.size())
        throw core::Error("More key values (" + std::to_string(request.keyPrefix.size()) + ") than key fields (" +
                          std::to_string(p.keys.size()) + ") in the order of " + p.layout->name);
    Where w;
    for (std::size_t i = 0; i < request.keyPrefix.size(); ++i) {
        // Text beyond ASCII compares folded, as every search does; the
        // case-blind order covers ASCII only.
        const auto* text = std::get_if<std::string>(&request.keyPrefix[i]);
        if (p.caseBlind && text && !core::isAscii(*text)) {
            CompiledCondition folded = foldedEquality(p.keyFields[i], *text, *p.writer);
            w.add(folded.sql, folded.params);
        } else {
            w.add(keyComparison(p, p.keys[i], "="), {request.keyPrefix[i]});
        }
    }
    if (!request.condition.sql.empty()) w.add(request.condition.sql, request.condition.params);
    return w;
}

}  // namespace

// After a position the rows come level by level, the way an index is walked:
// first those equal on every key with a greater (smaller) row id, then those
// equal on fewer leading keys and greater (smaller) on the next one. Each
// level is one range of the index in order, so every statement is a seek
// and a short read however deep the position lies.
std::vector<ScanRow> scan(const Connection& connection, const ScanRequest& request) {
    const Plan p = planOf(connection, request);
    const Where base = baseCondition(p, request);
    std::vector<ScanRow> out;
    if (request.limit == 0) return out;
    const bool backward = request.direction == ScanDirection::Backward;
    const char* beyond = backward ? "<" : ">";
    const std::string order = p.writer->orderBy(p.keys, backward, p.rowId);
    const std::string lock = request.lockRows ? p.writer->rowLock() : std::string();
    const std::size_t keyCount = p.keys.size();

    auto run = [&](const Where& where) {
        std::vector<Value> params = where.params;
        params.emplace_back(static_cast<std::int64_t>(request.limit - out.size()));
        auto rows = store::select(connection, p.select + (where.sql.empty() ? "" : " WHERE " + where.sql) +
                                          order + SqlWriter::limit() + lock,
                                      params);
        for (auto& r : rows) {
            ScanRow row;
            row.key.keys.assign(std::make_move_iterator(r.begin()),
                                std::make_move_iterator(r.begin() + static_cast<std::ptrdiff_t>(keyCount)));
            const Value& id = r.at(keyCount);
            if (const auto* n = std::get_if<std::int64_t>(&id)) row.key.rowId = *n;
            else throw core::Error("A row of " + p.layout->name + " came without its row id");
            // The row's own vector becomes its values: no copy, and room
            // left at its front for a caller that puts the row id there.
            r.erase(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(keyCount + 1));
            row.values = std::move(r);
            out.push_back(std::move(row));
        }
    };

    if (!request.after) {
        run(base);
        return out;
    }
    const ScanKey& after = *request.after;
    if (after.keys.size() != keyCount)
        throw core::Error("A position in " + p.layout->name + " holds " + std::to_string(after.keys.size()) +
                          " key values for an order of " + std::to_string(keyCount));
    for (std::size_t level = keyCount + 1; level-- > 0 && out.size() < request.limit;) {
        Where w = base;
        for (std::size_t i = 0; i < level && i < keyCount; ++i) w.add(keyComparison(p, p.keys[i], "="), {after.keys[i]});
        if (level == keyCount)
            w.add(keyComparison(p, {p.rowId, false}, beyond), {after.rowId});
        else
            w.add(keyComparison(p, p.keys[level], beyond), {after.keys[level]});
        run(w);
    }
    return out;
}

std::int64_t countRows(const Connection& connection, const ScanRequest& request) {
    const Plan p = planOf(connection, request);
    const Where base = baseCondition(p, request);
    auto rows = store::select(connection, "SELECT count(*) FROM " + p.from + (base.sql.empty() ? "" : " WHERE " + base.sql),
                                  base.params);
    return std::get<std::int64_t>(rows.at(0).at(0));
}

}  // namespace store
