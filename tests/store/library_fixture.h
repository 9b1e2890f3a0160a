#pragma once
// A fresh installation with its library database open, and small helpers to
// put copies into tBUKU and read what the file really holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "store/connection.h"
#include "store/engine_access.h"
#include "store/server_link.h"
#include "store/table.h"
#include "support/fixture.h"

namespace store_test {

using FieldValues = std::vector<std::pair<std::string, std::string>>;

class LibraryTest : public ::testing::Test {
protected:
    LibraryTest() {
        lib.setFileName(inst.library());
        lib.setMultiUser(true);
        lib.open();
    }

    // Inserts one row through a table object of its own and returns its row id.
    long long addRow(const std::string& table, const FieldValues& values) {
        store::Table t(lib, table);
        t.open();
        t.insert();
        for (const auto& [field, value] : values) t.setString(field, value);
        t.post();
        return t.rowId();
    }

    long long addBook(const FieldValues& values) { return addRow("tBUKU", values); }

    // Row count as the file holds it, bypassing the table objects.
    long long countRows(const std::string& table) {
        auto rows = store::select(lib, "SELECT count(*) FROM \"" + table + "\"");
        return std::get<std::int64_t>(rows[0][0]);
    }

    // The text of one field of the row with this row id, read straight from the file.
    std::string storedText(const std::string& table, const std::string& field, long long rowId) {
        auto rows = store::select(lib, "SELECT \"" + field + "\" FROM \"" + table + "\" WHERE rowid = ?",
                               {static_cast<std::int64_t>(rowId)});
        if (rows.empty()) return "<no row>";
        if (auto s = std::get_if<std::string>(&rows[0][0])) return *s;
        return "<not text>";
    }

    // The tables the database really holds, from the engine's own catalogue.
    std::vector<std::string> tableNamesInFile() { return tableNamesIn(lib); }
    static std::vector<std::string> tableNamesIn(const store::Connection& c) {
        const bool server = store::backendOf(c) == store::Connection::Backend::PostgreSQL;
        std::vector<std::string> names;
        for (const auto& r :
             store::select(c, server ? "SELECT table_name::text FROM information_schema.tables WHERE "
                               "table_schema = current_schema() AND table_type = 'BASE TABLE'"
                             : "SELECT name FROM sqlite_master WHERE type = 'table'")) {
            const auto name = std::get<std::string>(r[0]);
            // The search indexes' tables are not tables of the program, nor
            // is the server engine's own.
            if (name.find("_text") == std::string::npos && name != store::kCommitMarksTable)
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testing_support::TempInstallation inst;
    store::Connection lib{"dbTOVIRAK"};
};

}  // namespace store_test
