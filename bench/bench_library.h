#pragma once
// A large library for the benchmarks, built once per size in a temporary
// installation. The copies go in as into a library file made before the
// search index existed, and the index is then built as the first open of
// such a file builds it, so its build time is reported too.
//
// Building a million copies takes minutes. With TOVIRAK_BENCH_LIBRARY_DIR
// set to a folder, each size's finished library file is kept there
// (TOVIRAK-<copies>-<members>.ABS) and later runs start from a copy of it.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench_server.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/sql_dialect.h"
#include "store/text_index.h"
#include "support/fixture.h"

namespace bench_library {

inline const char* const kWords1[] = {"The Secret", "A Journey", "Stories", "The Little",
                                      "Adventures", "The Book",  "Tales",   "The Last",
                                      "Letters",    "Songs",     "Laskar",  "Negeri"};
inline const char* const kWords2[] = {
    "of the Sea",    "to the Mountains", "from Java",    "of the Forest",     "in the Library",
    "of Stars",      "under the Rain",   "of the River", "for Young Readers", "of Numbers",
    "of the Island", "at School",        "Pelangi",      "Lima Menara"};
inline const char* const kAuthors[] = {"Andrea Hirata",    "Ahmad Tohari",      "Dee Lestari",
                                       "Enid Blyton",      "Roald Dahl",        "Pramoedya A. Toer",
                                       "Leila S. Chudori", "J. K. Rowling",     "Tere Liye",
                                       "Astrid Lindgren",  "Sapardi D. Damono", "C. S. Lewis"};
inline const char* const kPublishers[] = {"Gramedia", "Bentang Pustaka", "Mizan",   "Balai Pustaka",
                                          "Penguin",  "Erlangga",        "Kanisius"};
inline const char* const kKeywords[] = {"fiction children", "reading school", "history",
                                        "science nature", "poetry"};

// Copy i's item code: 1,000 copies entered per day from 2020-01-01 on.
inline std::string itemCode(int i) {
    char code[20];
    const int day = i / 1000, month = day / 28 % 12 + 1, year = 2020 + day / 336;
    std::snprintf(code, sizeof code, "1%04d%02d%02d%04d", year, month, day % 28 + 1, i % 1000 + 1);
    return code;
}

struct Library {
    testing_support::TempInstallation inst;
    store::Connection db{"dbTOVIRAK"};
    int copies;
    int members;

    Library(int copies, int members) : copies(copies), members(members) {
        const std::string kept = keptFile(copies, members);
        if (!kept.empty() && std::filesystem::exists(kept)) {
            std::filesystem::copy_file(kept, inst.library(), std::filesystem::copy_options::overwrite_existing);
            db.setFileName(inst.library());
            db.setMultiUser(true);
            db.open();
            std::fprintf(stderr, "library of %d copies and %d members taken from %s\n", copies, members,
                         kept.c_str());
            // A file kept by an earlier program gets its indexes in today's form once.
            const auto indexing = std::chrono::steady_clock::now();
            if (store::buildMissingTextIndexes(db)) {
                std::fprintf(stderr, "search index rebuilt in %.1f s\n", seconds(indexing));
                keep(kept);
            }
            return;
        }
        build();
        if (!kept.empty()) keep(kept);
    }

    void keep(const std::string& kept) {
        db.close();
        std::filesystem::copy_file(inst.library(), kept + ".part", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(kept + ".part", kept);
        db.open();
    }

    // The kept file of a size, or nothing when no folder is named.
    static std::string keptFile(int copies, int members) {
        const char* dir = std::getenv("TOVIRAK_BENCH_LIBRARY_DIR");
        if (!dir || !*dir) return {};
        std::filesystem::create_directories(dir);
        return std::string(dir) + "/TOVIRAK-" + std::to_string(copies) + "-" + std::to_string(members) + ".ABS";
    }

    void build() {
        db.setFileName(inst.library());
        db.setMultiUser(true);
        db.open();
        const auto started = std::chrono::steady_clock::now();
        db.begin();
        // As a file from before the search index: no index, no triggers.
        for (const auto& index : store::textIndexes()) {
            for (const char* trigger : {"_insert", "_delete", "_update"})
                store::execute(db, "DROP TRIGGER " + store::quoteIdentifier(index.name + trigger));
            store::execute(db, "DROP TABLE " + store::quoteIdentifier(index.name));
        }
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(
            store::sqliteHandle(db),
            "INSERT INTO tBUKU (JENIS, KDBARANG, TITLE, AUTHOR, PUBLISHER, KEYWORD, CNKLS, CNRAK,"
            " CNBRS, DDC, BAHASA, STATUS, USIA) VALUES ('1', ?, ?, ?, ?, ?, 'LIB', ?, ?, ?, ?, "
            "'A', ?)",
            -1, &insert, nullptr);
        char title[80], rack[4], row[4], ddc[8];
        for (int i = 0; i < copies; ++i) {
            // One copy in 100,000 has a rare word in its title.
            if (i % 100'000 == 4321)
                std::snprintf(title, sizeof title, "Zamrud Khatulistiwa %d", i / 100'000);
            else
                std::snprintf(title, sizeof title, "%s %s %d", kWords1[i % 12], kWords2[(i / 12) % 14], i % 97);
            std::snprintf(rack, sizeof rack, "R%02d", i % 40);
            std::snprintf(row, sizeof row, "%03d", i % 7);
            std::snprintf(ddc, sizeof ddc, "%03d", i % 1000);
            const std::string code = itemCode(i);
            sqlite3_bind_text(insert, 1, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, title, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, kAuthors[i % 12], -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, kPublishers[i % 7], -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, kKeywords[i % 5], -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 6, rack, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 7, row, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 8, ddc, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 9, i % 3 ? "IND" : "ENG", -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 10, 6 + i % 12);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        for (int m = 0; m < members; ++m) {
            char code[40], family[16];
            std::snprintf(family, sizeof family, "FAM%05d", m / 4);
            std::snprintf(code, sizeof code, "M%05d.%s", m, family);
            store::execute(db, "INSERT INTO tANGGOTA (KDFANGGOTA, KDFKELUARGA, NMANGGOTA, KELAS, DENDA, MAXPINJAM, "
                       "LAMAPINJAM) VALUES (?, ?, ?, '5A', 500, 99, 7)",
                       {std::string(code), std::string(family), "Member " + std::to_string(m)});
        }
        db.commit();
        const double rowsSeconds = seconds(started);
        const auto indexing = std::chrono::steady_clock::now();
        store::buildMissingTextIndexes(db);
        std::fprintf(stderr, "library of %d copies and %d members built in %.1f s, search index in %.1f s\n",
                     copies, members, rowsSeconds, seconds(indexing));
    }

    static double seconds(std::chrono::steady_clock::time_point since) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }
};

// One library per size for the whole run.
inline Library& library(int copies, int members = 0) {
    static std::map<int, std::unique_ptr<Library>> built;
    auto& slot = built[copies];
    if (!slot) slot = std::make_unique<Library>(copies, members);
    return *slot;
}

// The same library moved to the server (once per size), with a connection
// to it as the program would open one on the link file.
struct ServerLibrary {
    bench_server::ServerInstallation inst;
    store::Connection db{"dbTOVIRAK"};

    explicit ServerLibrary(const Library& source) : inst(source.inst.dir()) {
        db.setFileName(inst.library());
        db.setMultiUser(true);
        db.open();
    }
};

inline ServerLibrary& serverLibrary(int copies, int members = 0) {
    Library& source = library(copies, members);
    static std::map<int, std::unique_ptr<ServerLibrary>> copied;
    auto& slot = copied[copies];
    if (!slot) slot = std::make_unique<ServerLibrary>(source);
    return *slot;
}

// The library's connection on either engine.
inline store::Connection& libraryDb(bench_server::Engine engine, int copies, int members = 0) {
    return engine == bench_server::Engine::Sqlite ? library(copies, members).db : serverLibrary(copies, members).db;
}

}  // namespace bench_library
