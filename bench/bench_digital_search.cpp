// The digital search over a collection of 200,000 items, through the shared
// query object as the search window runs it: the time until the first rows
// can be shown for the combined search and for the code search a barcode
// reader's Enter runs.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

#include "search/digital_search.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/query.h"
#include "support/fixture.h"

namespace {

constexpr int kItems = 200'000;

const char* const kTitles[] = {"Sea Songs",   "Maps of Java", "Science Videos",
                               "Poetry Hour", "Reading Club", "Numbers"};
const char* const kAuthors[] = {"Andrea Hirata", "Enid Blyton", "Tere Liye", "Roald Dahl"};

// The collection, built once per run in a temporary installation.
struct Collection {
    testing_support::TempInstallation inst;
    store::Connection db{"dbTOVIRAK"};

    Collection() {
        db.setFileName(inst.library());
        db.setMultiUser(true);
        db.open();
        db.begin();
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(store::sqliteHandle(db),
                           "INSERT INTO eDIGITAL (JENIS, KDDIGITAL, LI, SIMPANFILE, TITLE, AUTHOR,"
                           " PUBLISHER, KEYWORD) VALUES ('2', ?, ?, ?, ?, ?, 'Mizan', 'media')",
                           -1, &insert, nullptr);
        char code[20], title[60], file[60];
        for (int i = 0; i < kItems; ++i) {
            const int day = i / 1000;
            std::snprintf(code, sizeof code, "2%04d%02d%02d%04d", 2020 + day / 336,
                          day / 28 % 12 + 1, day % 28 + 1, i % 1000 + 1);
            std::snprintf(title, sizeof title, "%s %d", kTitles[i % 6], i % 89);
            std::snprintf(file, sizeof file, "digital\\%s_file%d.pdf", code, i);
            sqlite3_bind_text(insert, 1, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, i % 3 ? "LAN" : "WEB", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, file, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, title, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, kAuthors[i % 4], -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        db.commit();
    }
};

Collection& collection() {
    static std::unique_ptr<Collection> built = std::make_unique<Collection>();
    return *built;
}

const char* const kTexts[] = {
    "",               // every item
    "blyton",         // an author: one item in four
    "2202001010500",  // a whole code, as Enter runs it
    "no such item",   // nothing
};

void BM_DigitalSearchFirstRows(benchmark::State& state) {
    store::Query q(collection().db, "tqDIGITAL", "SELECT * FROM eDIGITAL");
    const std::string text = kTexts[state.range(0)];
    const std::string statement =
        search::digitalSearchStatement(search::digitalSearchOnEnter(text), text);
    for (auto _ : state) {
        q.close();
        q.setSql(statement);
        q.open();
        benchmark::DoNotOptimize(q.isEmpty());
    }
    state.SetLabel("\"" + text + "\"");
}
BENCHMARK(BM_DigitalSearchFirstRows)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
