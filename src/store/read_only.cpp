/*
 * Makes the engine itself refuse writes on an open connection. On SQLite it sets query_only and
 * sizes the page cache in KiB, with a negative size clamped to zero; other backends make session
 * transactions read-only.
 */
#include "store/read_only.h"

#include <string>

#include "store/connection.h"
#include "store/engine_access.h"

namespace store {

void keepFromWriting(Connection& connection, int cacheKiB) {
    if (store::backendOf(connection) == Connection::Backend::SQLite) {
        store::execute(connection, "PRAGMA query_only = 1");
        // A negative size counts kibibytes rather than pages.
        store::select(connection, "PRAGMA cache_size = -" + std::to_string(cacheKiB < 0 ? 0 : cacheKiB));
    } else {
        store::execute(connection, "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    }
}

}  // namespace store
