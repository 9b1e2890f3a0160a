/*
 * Loads libpq on demand and resolves every function the program uses into a PqLibrary table.
 * loadPqLibrary fills one table from the candidate files through core::SharedLibrary. pq() keeps a
 * single process-wide table behind an atomic pointer with double-checked locking, so threads
 * racing on the first call load it only once.
 */
#include "store/pq_library.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "core/shared_library.h"

namespace store {

std::vector<std::string> pqLibraryCandidates() { return core::sharedLibraryCandidates("TOVIRAK_LIBPQ", "libpq.so.5"); }

PqLibrary loadPqLibrary(const std::vector<std::string>& candidates) {
    const core::SharedLibrary lib("the PostgreSQL client library", candidates);
    PqLibrary t;
// The macro uses each name both as the symbol text and as the member to fill, so a member and its
// symbol cannot differ.
#define TOVIRAK_RESOLVE(name) lib.resolve(#name, t.name)
    TOVIRAK_RESOLVE(PQclear);
    TOVIRAK_RESOLVE(PQcmdTuples);
    TOVIRAK_RESOLVE(PQconnectdb);
    TOVIRAK_RESOLVE(PQconnectdbParams);
    TOVIRAK_RESOLVE(PQconninfoFree);
    TOVIRAK_RESOLVE(PQconninfoParse);
    TOVIRAK_RESOLVE(PQconsumeInput);
    TOVIRAK_RESOLVE(PQerrorMessage);
    TOVIRAK_RESOLVE(PQexec);
    TOVIRAK_RESOLVE(PQexecParams);
    TOVIRAK_RESOLVE(PQfinish);
    TOVIRAK_RESOLVE(PQfreemem);
    TOVIRAK_RESOLVE(PQftype);
    TOVIRAK_RESOLVE(PQgetResult);
    TOVIRAK_RESOLVE(PQgetisnull);
    TOVIRAK_RESOLVE(PQgetlength);
    TOVIRAK_RESOLVE(PQgetvalue);
    TOVIRAK_RESOLVE(PQisBusy);
    TOVIRAK_RESOLVE(PQnfields);
    TOVIRAK_RESOLVE(PQntuples);
    TOVIRAK_RESOLVE(PQresultErrorField);
    TOVIRAK_RESOLVE(PQresultErrorMessage);
    TOVIRAK_RESOLVE(PQresultStatus);
    TOVIRAK_RESOLVE(PQsendPrepare);
    TOVIRAK_RESOLVE(PQsendQuery);
    TOVIRAK_RESOLVE(PQsendQueryParams);
    TOVIRAK_RESOLVE(PQsendQueryPrepared);
    TOVIRAK_RESOLVE(PQsetNoticeProcessor);
    TOVIRAK_RESOLVE(PQsocket);
    TOVIRAK_RESOLVE(PQstatus);
    TOVIRAK_RESOLVE(PQtransactionStatus);
    TOVIRAK_RESOLVE(PQunescapeBytea);
#undef TOVIRAK_RESOLVE
    return t;
}

namespace {
std::atomic<const PqLibrary*> g_loaded{nullptr};
std::mutex g_loading;
}  // namespace

const PqLibrary& pq() {
    // Every call to the server passes here: once loaded, one atomic read.
    if (const PqLibrary* loaded = g_loaded.load(std::memory_order_acquire)) return *loaded;
    std::lock_guard lock(g_loading);
    // This is checked again under the lock because another thread may have stored the table while
    // this one waited.
    if (const PqLibrary* loaded = g_loaded.load(std::memory_order_relaxed)) return *loaded;
    // Kept to the end of the process, as the library itself.
    auto* table = new PqLibrary(loadPqLibrary(pqLibraryCandidates()));
    // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
    // every filled member.
    g_loaded.store(table, std::memory_order_release);
    return *table;
}

bool pqLoaded() { return g_loaded.load(std::memory_order_acquire) != nullptr; }

}  // namespace store
