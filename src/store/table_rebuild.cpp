#include "store/table_rebuild.h"

#include <memory>

#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/engine.h"
#include "store/engine_access.h"
#include "store/sql_writer.h"

namespace store {

void rebuildTable(Connection& connection, const TableDef& layout) {
    // Read from the file itself: a layout this connection read before may
    // be one an earlier rebuild replaced.
    const std::unique_ptr<TableDef> stored = store::engineOf(connection).readLayout(layout.name);
    if (!stored)
        throw core::Error("The database \"" + connection.fileName() + "\" has no table " + layout.name + ".");
    // The fields both layouts have: read under their stored names, written
    // under the new layout's.
    std::string kept, restored;
    for (const auto& field : layout.fields)
        for (const auto& old : stored->fields)
            if (core::equalsIgnoreCase(field.name, old.name)) {
                kept += ", " + SqlWriter::identifier(old.name) + " AS " + SqlWriter::identifier(field.name);
                restored += (restored.empty() ? "" : ", ") + SqlWriter::identifier(field.name);
                break;
            }
    // The rows wait in a temporary table of this connection, numbered in
    // their row order so they come back in it. Both engines read these
    // statements alike (names quoted as each writes them); the new table
    // itself is made by the engine.
    const std::string holding = SqlWriter::identifier(layout.name + "_KEPT");
    Transaction transaction(connection);
    store::execute(connection, "CREATE TEMP TABLE " + holding + " AS SELECT " + std::string(SqlWriter::rowId()) + " AS " + SqlWriter::identifier("KEPT_ORDER") +
                       kept + " FROM " + SqlWriter::identifier(stored->name));
    store::execute(connection, "DROP TABLE " + SqlWriter::identifier(stored->name));
    connection.createTable(layout);
    if (!restored.empty())
        store::execute(connection, "INSERT INTO " + SqlWriter::identifier(layout.name) + " (" + restored + ") SELECT " + restored +
                           " FROM " + holding + " ORDER BY " + SqlWriter::identifier("KEPT_ORDER"));
    store::execute(connection, "DROP TABLE " + holding);
    transaction.commit();
}

}  // namespace store
