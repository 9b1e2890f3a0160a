// The keyset scan over a created installation: walks in pages after a key,
// both directions, duplicate and case-blind keys, conditions, key prefixes,
// and the answers for nothing found and for a refused statement. Each walk
// is compared with the order worked out here from the rows put in.

#include "store/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <optional>
#include <tuple>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "store/connection.h"
#include "store/library_fixture.h"
#include "store/sql_dialect.h"

namespace {

// One copy as put in: its shelf place (the ilOPNAME keys) and its kind.
struct Copy {
    std::string room, rack, row, kind;
    long long rowId = 0;
};

class KeysetScan : public store_test::LibraryTest {
protected:
    // Shelf places with equal keys (row ids break the tie), keys equal but
    // for case, and an empty key; two kinds to filter on.
    void addCopies() {
        const std::vector<std::tuple<const char*, const char*, const char*, const char*>> places = {
            {"b", "R1", "1", "1"}, {"A", "r1", "2", "2"}, {"a", "R1", "1", "1"}, {"A", "R2", "1", "1"},
            {"a", "r1", "1", "2"}, {"", "R1", "1", "1"},  {"B", "r1", "1", "2"}, {"a", "R1", "2", "1"},
            {"A", "R1", "1", "1"}, {"b", "R0", "9", "2"}, {"a", "r2", "1", "1"}, {"A", "r1", "1", "1"}};
        int n = 0;
        for (const auto& [room, rack, row, kind] : places) {
            Copy c{room, rack, row, kind};
            c.rowId = addBook({{"KDBARANG", "C" + std::to_string(++n)},
                               {"CNKLS", room},
                               {"CNRAK", rack},
                               {"CNBRS", row},
                               {"JENIS", kind}});
            copies.push_back(c);
        }
    }

    // The row ids in shelf order: keys compared case-blind (ASCII) or byte
    // by byte, then the row id.
    std::vector<long long> expectedOrder(bool caseBlind, const std::string& kind = {}) const {
        auto key = [caseBlind](const Copy& c) {
            auto k = [caseBlind](const std::string& s) { return caseBlind ? core::asciiUpper(s) : s; };
            return std::tuple(k(c.room), k(c.rack), k(c.row), c.rowId);
        };
        std::vector<Copy> sorted;
        for (const auto& c : copies)
            if (kind.empty() || c.kind == kind) sorted.push_back(c);
        std::sort(sorted.begin(), sorted.end(), [&](const Copy& a, const Copy& b) { return key(a) < key(b); });
        std::vector<long long> ids;
        for (const auto& c : sorted) ids.push_back(c.rowId);
        return ids;
    }

    store::ScanRequest shelfScan() const {
        store::ScanRequest request;
        request.table = "tBUKU";
        request.index = "ilOPNAME";
        request.fields = {"KDBARANG", "CNKLS"};
        return request;
    }

    // Every row of the request, read `page` rows at a time, each page after the
    // key of the last row of the one before.
    std::vector<long long> walk(store::ScanRequest request, std::size_t page) {
        std::vector<long long> ids;
        request.limit = page;
        for (int guard = 0; guard < 1000; ++guard) {
            auto rows = store::scan(lib, request);
            for (const auto& r : rows) ids.push_back(r.key.rowId);
            if (rows.size() < page) return ids;
            request.after = rows.back().key;
        }
        ADD_FAILURE() << "the walk does not end";
        return ids;
    }

    std::vector<Copy> copies;
};

TEST_F(KeysetScan, WalksInPagesFollowTheOrderInBothDirections) {
    addCopies();
    struct Case {
        const char* what;
        const char* index;
        std::optional<store::ScanOrder> order;
        store::ScanDirection direction;
        const char* kind;  // the condition JENIS = kind, when not empty
        bool caseBlind;
    };
    const auto forward = store::ScanDirection::Forward;
    const auto backward = store::ScanDirection::Backward;
    const store::ScanOrder bytewise{{"CNKLS", "CNRAK", "CNBRS"}, false};
    const std::vector<Case> cases = {
        {"case-blind index, duplicates", "ilOPNAME", std::nullopt, forward, "", true},
        {"case-blind index, backward", "ilOPNAME", std::nullopt, backward, "", true},
        {"index name in another case", "ILOPNAME", std::nullopt, forward, "", true},
        {"with a condition", "ilOPNAME", std::nullopt, forward, "2", true},
        {"with a condition, backward", "ilOPNAME", std::nullopt, backward, "1", true},
        {"byte-wise order", "", bytewise, forward, "", false},
        {"byte-wise order, backward", "", bytewise, backward, "", false},
    };
    for (const Case& c : cases) {
        std::vector<long long> expected = expectedOrder(c.caseBlind, c.kind);
        if (c.direction == backward) std::reverse(expected.begin(), expected.end());
        for (std::size_t page : {1u, 2u, 3u, 5u, 100u}) {
            SCOPED_TRACE(std::string(c.what) + ", pages of " + std::to_string(page));
            store::ScanRequest request = shelfScan();
            request.index = c.index;
            request.order = c.order;
            request.direction = c.direction;
            if (*c.kind)
                request.condition = store::compileCondition(std::string("JENIS = \"") + c.kind + "\"", *lib.tableLayout("tBUKU"), lib.writer());
            EXPECT_EQ(walk(request, page), expected);
            EXPECT_EQ(store::countRows(lib, request), static_cast<std::int64_t>(expected.size()));
        }
    }
}

TEST_F(KeysetScan, RowIdOrderWithoutAnIndex) {
    addCopies();
    std::vector<long long> ids;
    for (const auto& c : copies) ids.push_back(c.rowId);
    store::ScanRequest request = shelfScan();
    request.index.clear();
    EXPECT_EQ(walk(request, 4), ids);
    request.direction = store::ScanDirection::Backward;
    std::reverse(ids.begin(), ids.end());
    EXPECT_EQ(walk(request, 5), ids);
}

// A row's key and values come back as stored; the keys alone when no field
// is asked for.
TEST_F(KeysetScan, RowsCarryTheirKeyAndTheFieldsAsked) {
    addCopies();
    store::ScanRequest request = shelfScan();
    request.limit = 1;
    auto first = store::scan(lib, request);
    ASSERT_EQ(first.size(), 1u);
    const long long id = expectedOrder(true).front();
    EXPECT_EQ(first[0].key.rowId, id);
    EXPECT_EQ(first[0].key.keys, (std::vector<store::Value>{std::string(), std::string("R1"), std::string("1")}));
    EXPECT_EQ(first[0].values, (std::vector<store::Value>{std::string("C6"), std::string()}));
    request.fields.clear();
    auto keysOnly = store::scan(lib, request);
    ASSERT_EQ(keysOnly.size(), 1u);
    EXPECT_TRUE(keysOnly[0].values.empty());
    EXPECT_EQ(keysOnly[0].key, first[0].key);
}

// Positions at and beyond the ends, and positions no row holds.
TEST_F(KeysetScan, PositionsAtTheEndsAndBetweenRows) {
    addCopies();
    const auto order = expectedOrder(true);
    store::ScanRequest request = shelfScan();
    request.limit = 100;
    auto all = store::scan(lib, request);
    ASSERT_EQ(all.size(), order.size());

    struct Case {
        const char* what;
        store::ScanKey after;
        store::ScanDirection direction;
        std::size_t expectedCount;
    };
    using V = std::vector<store::Value>;
    const auto s = [](const char* t) { return store::Value(std::string(t)); };
    const std::vector<Case> cases = {
        {"after the last row", all.back().key, store::ScanDirection::Forward, 0},
        {"before the first row, backward", all.front().key, store::ScanDirection::Backward, 0},
        {"beyond every key", {V{s("ZZZ"), s(""), s("")}, 0}, store::ScanDirection::Forward, 0},
        // No copy stands at room "a", rack "R1" row "15": the rows from row 2 on follow.
        {"between two keys", {V{s("a"), s("R1"), s("15")}, 0}, store::ScanDirection::Forward, 7},
        // Equal keys in another case are the same place: a row id larger than
        // every row's lets the next place follow.
        {"equal keys in another case", {V{s("A"), s("r1"), s("1")}, 1'000'000'000}, store::ScanDirection::Forward, 7},
        {"before every key, backward", {V{s(""), s(""), s("")}, 0}, store::ScanDirection::Backward, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        request.after = c.after;
        request.direction = c.direction;
        auto rows = store::scan(lib, request);
        EXPECT_EQ(rows.size(), c.expectedCount);
        if (c.direction == store::ScanDirection::Forward && !rows.empty()) {
            std::vector<long long> got;
            for (const auto& r : rows) got.push_back(r.key.rowId);
            EXPECT_EQ(got, std::vector<long long>(order.end() - static_cast<long>(c.expectedCount), order.end()));
        }
    }
}

// Leading keys equal to the values given, as the order compares them.
TEST_F(KeysetScan, KeyPrefixComparesAsTheOrderDoes) {
    addCopies();
    using V = std::vector<store::Value>;
    struct Case {
        V prefix;
        std::size_t rows;
    };
    for (const Case& c : {Case{V{std::string("a")}, 8}, Case{V{std::string("A"), std::string("R1")}, 6},
                          Case{V{std::string("B"), std::string("r1"), std::string("1")}, 2},
                          Case{V{std::string("nowhere")}, 0}}) {
        store::ScanRequest request = shelfScan();
        request.keyPrefix = c.prefix;
        EXPECT_EQ(walk(request, 3).size(), c.rows);
        EXPECT_EQ(store::countRows(lib, request), static_cast<std::int64_t>(c.rows));
    }
}

TEST_F(KeysetScan, EmptyTableFindsNothing) {
    store::ScanRequest request;
    request.table = "tAuthor";
    request.index = "iAUTHOR";
    request.fields = {"AUTHOR"};
    request.limit = 10;
    EXPECT_TRUE(store::scan(lib, request).empty());
    request.direction = store::ScanDirection::Backward;
    request.after = store::ScanKey{{std::string("M")}, 5};
    EXPECT_TRUE(store::scan(lib, request).empty());
    EXPECT_EQ(store::countRows(lib, request), 0);
}

// What cannot be read is an error, never an empty page.
TEST_F(KeysetScan, RefusalsAreErrors) {
    addCopies();
    struct Case {
        const char* what;
        void (*change)(store::ScanRequest&);
    };
    const std::vector<Case> cases = {
        {"unknown table", [](store::ScanRequest& s) { s.table = "tNOSUCH"; }},
        {"unknown index", [](store::ScanRequest& s) { s.index = "iNOSUCH"; }},
        {"unknown field", [](store::ScanRequest& s) { s.fields = {"NOSUCH"}; }},
        {"prefix longer than the key", [](store::ScanRequest& s) { s.keyPrefix.assign(4, std::string("a")); }},
        {"position of another order", [](store::ScanRequest& s) { s.after = store::ScanKey{{std::string("a")}, 1}; }},
        // The engine itself refuses the statement.
        {"engine refuses", [](store::ScanRequest& s) { s.condition = {"no_such_function(1) = 1", {}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store::ScanRequest request = shelfScan();
        request.limit = 5;
        c.change(request);
        EXPECT_THROW(store::scan(lib, request), core::Error);
    }
    lib.close();
    EXPECT_THROW(store::scan(lib, shelfScan()), core::Error);
}

}  // namespace
