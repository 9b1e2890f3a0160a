#include "store/read_only.h"

#include <string>

#include "store/connection.h"

namespace store {

void keepFromWriting(Connection& connection, int cacheKiB) {
    if (connection.backend() == Connection::Backend::SQLite) {
        connection.execute("PRAGMA query_only = 1");
        // A negative size counts kibibytes rather than pages.
        connection.select("PRAGMA cache_size = -" + std::to_string(cacheKiB < 0 ? 0 : cacheKiB));
    } else {
        connection.execute("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    }
}

}  // namespace store
