// libFuzzer target for the statement compiler and the statement builders.
//
// First input byte even: the rest is a statement of the program's dialect.
// It must compile or be refused with core::Error (never crash), and what
// compiles must be accepted by the engine.
//
// First byte odd: it picks a statement builder, and the rest is the text a
// user typed (two texts, split at the first NUL, for the rename). The typed
// text must never change the statement's shape: the compiled backend SQL and
// the number of bound values must equal those of a neutral text of the same
// build (every byte replaced by "A" except blanks, LIKE wildcards and 0xFF,
// the only bytes the compiler lets decide a form).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/installation.h"
#include "catalogue/organizers.h"
#include "circulation/returning.h"
#include "core/error.h"
#include "search/search_statements.h"
#include "store/connection.h"
#include "store/sql_dialect.h"

namespace {

store::Connection* library = nullptr;

using Builder = std::function<std::string(const std::string&, const std::string&)>;

const std::vector<Builder>& builders() {
    using search::BookSearch;
    using search::MemberSearch;
    static const std::vector<Builder> all = [] {
        std::vector<Builder> b;
        for (auto s : {BookSearch::Title, BookSearch::Author, BookSearch::Publisher,
                       BookSearch::Keyword, BookSearch::ItemCode, BookSearch::Combined})
            b.push_back([s](const std::string& t, const std::string&) {
                return search::bookSearchStatement(s, t);
            });
        for (auto s : {MemberSearch::FamilyName, MemberSearch::FamiliarName, MemberSearch::FullName,
                       MemberSearch::Address, MemberSearch::MemberCode, MemberSearch::Combined})
            b.push_back([s](const std::string& t, const std::string&) {
                return search::memberSearchStatement(s, t);
            });
        for (auto m : {search::Match::Contains, search::Match::Whole})
            b.push_back([m](const std::string& t, const std::string&) {
                return search::textSearchStatement("tBUKU", {"TITLE", "TGNEW"}, m, t);
            });
        b.push_back([](const std::string& t, const std::string&) {
            return circulation::borrowHistoryStatement(t);
        });
        b.push_back([](const std::string& t, const std::string&) {
            return circulation::returnHistoryStatement(t);
        });
        for (const auto* kind :
             {&catalogue::kTitleList, &catalogue::kAuthorList, &catalogue::kPublisherList})
            b.push_back([kind](const std::string& oldValue, const std::string& newValue) {
                return catalogue::renameStatement(*kind, oldValue, newValue);
            });
        b.push_back([](const std::string& t, const std::string&) {
            return "SELECT * FROM tBUKU WHERE TGNEW = " + store::sqlLiteral(t);
        });
        return b;
    }();
    return all;
}

std::string neutral(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u > 0x20 && c != '%' && c != '_' && u != 0xFF) c = 'A';
    }
    return out;
}

struct Shape {
    bool refused = false;
    std::string sql;
    std::size_t values = 0;
};

Shape shapeOf(const std::string& statement) {
    Shape s;
    try {
        store::CompiledStatement c = store::compileStatement(statement, *library);
        s.sql = c.where.sql + "|" + c.setField + "|" + c.orderField;
        s.values = c.where.params.size();
    } catch (const core::Error&) {
        s.refused = true;
    }
    return s;
}

[[noreturn]] void fault(const char* what, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "%s\n--- typed\n%s\n--- neutral\n%s\n", what, a.c_str(), b.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string dir =
        (std::filesystem::temp_directory_path() / "tovirak-fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    app::InstallationOptions options;
    options.hashCost = core::HashCost::Minimal;
    app::createInstallation(dir + "/lib", options);
    library = new store::Connection("dbTOVIRAK");
    library->setFileName(dir + "/lib/TOVIRAK.ABS");
    library->open();
    std::atexit([] {
        delete library;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        try {
            store::CompiledStatement c = store::compileStatement(rest, *library);
            const std::string where = c.where.sql.empty() ? "" : " WHERE " + c.where.sql;
            std::vector<store::Value> params = c.where.params;
            if (c.kind == store::CompiledStatement::Kind::Update)
                params.insert(params.begin(), c.setValue);
            const std::string sql =
                c.kind == store::CompiledStatement::Kind::Select
                    ? "EXPLAIN SELECT rowid FROM " + store::quoteIdentifier(c.table->name) + where
                    : "EXPLAIN UPDATE " + store::quoteIdentifier(c.table->name) + " SET " +
                          store::quoteIdentifier(c.setField) + " = ?" + where;
            try {
                library->select(sql, params);
            } catch (const core::Error& e) {
                fault("the engine refused a compiled statement", rest, sql + "\n" + e.what());
            }
        } catch (const core::Error&) {
            // refused: fine
        }
        return 0;
    }
    const auto& all = builders();
    const Builder& build = all[(data[0] / 2) % all.size()];
    const std::size_t split = rest.find('\0');
    const std::string first = rest.substr(0, split);
    const std::string second = split == std::string::npos ? std::string() : rest.substr(split + 1);
    const std::string typed = build(first, second);
    const std::string plain = build(neutral(first), neutral(second));
    const Shape a = shapeOf(typed), b = shapeOf(plain);
    if (a.refused != b.refused || a.sql != b.sql || a.values != b.values)
        fault("typed text changed the statement's shape", typed, plain);
    return 0;
}
