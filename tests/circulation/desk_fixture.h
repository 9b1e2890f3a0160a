#pragma once
// A demo installation with the data module of one workstation opened on it,
// a fixed clock, and helpers that read what the library file really holds.
// A second workstation (its own workstation file, its own connections to the
// same library file) can be started for races.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/clock.h"
#include "desk_workstation.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "support/fixture.h"

namespace circulation_test {

class DeskTest : public ::testing::Test {
protected:
    DeskTest() : desk(inst.workstation(), inst.library()) {
        lib.setFileName(inst.library());
        lib.setMultiUser(true);
        lib.open();
    }

    store::DataModule& data() { return desk.data; }

    // A second workstation on the same library file.
    std::unique_ptr<Workstation> otherWorkstation() {
        const std::string file = inst.path("SETCLT2.ABS");
        std::filesystem::copy_file(inst.workstation(), file,
                                   std::filesystem::copy_options::overwrite_existing);
        return std::make_unique<Workstation>(file, inst.library());
    }

    // Straight from the library file, past every table object.
    long long count(const std::string& table, const std::string& where = "1=1",
                    const std::vector<store::Value>& params = {}) {
        auto rows = store::select(lib, "SELECT count(*) FROM \"" + table + "\" WHERE " + where, params);
        return std::get<std::int64_t>(rows[0][0]);
    }
    std::string field(const std::string& table, const std::string& column, const std::string& where,
                      const std::vector<store::Value>& params = {}) {
        auto rows =
            store::select(lib, "SELECT \"" + column + "\" FROM \"" + table + "\" WHERE " + where, params);
        if (rows.empty()) return "<no row>";
        const store::Value& v = rows[0][0];
        if (auto s = std::get_if<std::string>(&v)) return *s;
        if (auto n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
        if (auto d = std::get_if<double>(&v)) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%g", *d);
            return buf;
        }
        return "<null>";
    }
    std::string copyField(const std::string& code, const std::string& column) {
        return field("tBUKU", column, R"("KDBARANG" = ?)", {code});
    }
    std::string memberField(const std::string& code, const std::string& column) {
        return field("tANGGOTA", column, R"("KDFANGGOTA" = ?)", {code});
    }
    long long loansOf(const std::string& code) {
        return count("tKARTU", R"("KDBARANG" = ?)", {code});
    }
    long long historyOf(const std::string& code) {
        return count("tSEJARAH", R"("KDBARANG" = ?)", {code});
    }

    // Makes the library refuse a write, as an engine failure in the middle of
    // a batch: before `event` ("UPDATE", "UPDATE OF \"F\"", "DELETE") on
    // `table`, each row for which `condition` holds (NEW."F" or OLD."F") is
    // refused with `message`. refuseNoMore() lifts it.
    void refuseWrites(const std::string& event, const std::string& table,
                      const std::string& condition, const std::string& message) {
        m_refusedTable = table;
        if (store::backendOf(lib) == store::Connection::Backend::SQLite) {
            store::execute(lib, "CREATE TRIGGER refuse BEFORE " + event + " ON \"" + table + "\" WHEN " +
                        condition + " BEGIN SELECT RAISE(ABORT, '" + message + "'); END");
            return;
        }
        auto doubled = [](std::string text) {
            for (std::size_t at = 0; (at = text.find('\'', at)) != std::string::npos; at += 2)
                text.insert(at, 1, '\'');
            return text;
        };
        const std::string row = event.rfind("DELETE", 0) == 0 ? "OLD" : "NEW";
        store::execute(lib, "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN IF " +
                    doubled(condition) + " THEN RAISE EXCEPTION ''" + doubled(message) +
                    "''; END IF; RETURN " + row + "; END'");
        store::execute(lib, "CREATE TRIGGER refuse BEFORE " + event + " ON \"" + table +
                    "\" FOR EACH ROW EXECUTE FUNCTION refuse()");
    }
    void refuseNoMore() {
        if (store::backendOf(lib) == store::Connection::Backend::SQLite) {
            store::execute(lib, "DROP TRIGGER refuse");
            return;
        }
        store::execute(lib, "DROP TRIGGER refuse ON \"" + m_refusedTable + "\"");
        store::execute(lib, "DROP FUNCTION refuse()");
    }

    testing_support::TempInstallation inst{true};
    Workstation desk;
    store::Connection lib{"check"};
    core::FixedClock clock{core::DateTime::fromParts(2020, 3, 1, 14, 5, 9)};

private:
    std::string m_refusedTable;
};

}  // namespace circulation_test
