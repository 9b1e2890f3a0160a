#pragma once
// A library schema on the PostgreSQL server held still for copying: one
// connection of its own in a repeatable-read transaction that only reads,
// whose snapshot another program (pg_dump) can take up, and the row counts of
// every table as that transaction sees them.

#include <string>
#include <utility>
#include <vector>

namespace store {

class ServerSnapshot {
public:
    // Connects to the server; throws core::Error "Cannot reach the library's
    // server: ..." with the server's reason when it cannot.
    explicit ServerSnapshot(const std::string& conninfo);
    ~ServerSnapshot();
    ServerSnapshot(const ServerSnapshot&) = delete;
    ServerSnapshot& operator=(const ServerSnapshot&) = delete;

    // Begins the transaction and returns the name of its exported snapshot.
    std::string exportSnapshot();
    // Every ordinary table of `schema` with its row count, in name order (an
    // empty list for a schema without tables). Read inside the transaction
    // when one was begun, else each count as it is now.
    std::vector<std::pair<std::string, long long>> tableCounts(const std::string& schema);
    // Ends the transaction.
    void finish();

private:
    // Runs one statement; throws core::Error "The library's server refused:
    // ..." with the server's reason.
    std::vector<std::vector<std::string>> query(const std::string& sql, const std::vector<std::string>& params = {});
    void* m_conn = nullptr;
};

}  // namespace store
