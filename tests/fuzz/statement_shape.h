#pragma once
// The shape check of the statement builders, shared by the libFuzzer target
// and the ordinary tests that pin its cases: the text a user typed must never
// change a statement's shape. The compiled backend SQL and the number of
// bound values must equal those of a neutral text of the same build, in
// which every character becomes one "A" (one "Ä" beyond ASCII) except blanks, LIKE wildcards and
// 0xFF, the only bytes the compiler lets decide a form. Characters, not
// bytes: the compiler counts characters (a search text of three or more uses
// the text index), so "é" stands for one "A", never two.

#include <unistd.h>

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

namespace fuzz_support {

// A library installation in a folder of its own under the temporary folder,
// open as dbTOVIRAK. It is removed when the object goes, and by remove()
// before a run is stopped on purpose (exit handlers do not run then).
class ScratchLibrary {
public:
    ScratchLibrary() {
        m_dir = (std::filesystem::temp_directory_path() / "tovirak-fuzz-XXXXXX").string();
        if (!mkdtemp(m_dir.data())) std::abort();
        app::InstallationOptions options;
        options.hashCost = core::HashCost::Minimal;
        app::createInstallation(m_dir + "/lib", options);
        m_library = std::make_unique<store::Connection>("dbTOVIRAK");
        m_library->setFileName(m_dir + "/lib/TOVIRAK.ABS");
        m_library->open();
    }
    ~ScratchLibrary() { remove(); }
    ScratchLibrary(const ScratchLibrary&) = delete;
    ScratchLibrary& operator=(const ScratchLibrary&) = delete;

    store::Connection& library() { return *m_library; }
    const std::string& dir() const { return m_dir; }
    void remove() {
        m_library.reset();
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }

private:
    std::string m_dir;
    std::unique_ptr<store::Connection> m_library;
};

using Builder = std::function<std::string(const std::string&, const std::string&)>;

// Every statement builder that takes typed text.
inline const std::vector<Builder>& builders() {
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

// The neutral stand-in of a typed text: one "A" for each ASCII character that
// may not decide a form, one "Ä" for each character beyond ASCII (whether a
// text is all ASCII decides whether a case-blind index can answer it). A character is a lead byte with the continuation bytes
// after it, as the compiler counts them. Characters that may decide a form
// are kept whole, and so are continuation bytes with no lead before them
// (no character, yet they make the text non-empty).
inline std::string neutral(const std::string& text) {
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t end = i + 1;
        while (end < text.size() && continuation(static_cast<unsigned char>(text[end]))) ++end;
        if (continuation(lead) || lead <= 0x20 || lead == '%' || lead == '_' || lead == 0xFF)
            out.append(text, i, end - i);
        else if (lead < 0x80)
            out += 'A';
        else
            out += "\xC3\x84";  // Ä: a character beyond ASCII stays one
        i = end;
    }
    return out;
}

struct Shape {
    bool refused = false;
    std::string sql;
    std::size_t values = 0;
    bool operator==(const Shape&) const = default;
};

inline Shape shapeOf(const std::string& statement, store::Connection& library) {
    Shape s;
    try {
        store::CompiledStatement c = store::compileStatement(statement, library);
        s.sql = c.where.sql + "|" + c.setField + "|" + c.orderField;
        s.values = c.where.params.size();
    } catch (const core::Error&) {
        s.refused = true;
    }
    return s;
}

// Stops a run on a fault, saying what and showing both texts. The scratch
// installation is removed first: abort runs no exit handler, and every stopped
// run would leave one behind.
[[noreturn]] inline void stopOnFault(ScratchLibrary* scratch, const char* what, const std::string& a,
                                     const std::string& b) {
    std::fprintf(stderr, "%s\n--- typed\n%s\n--- neutral\n%s\n", what, a.c_str(), b.c_str());
    if (scratch) scratch->remove();
    std::abort();
}

// The statements of builder `build` for the typed texts and for their
// neutral stand-ins.
struct Pair {
    std::string typed, plain;
};
inline Pair statementsOf(const Builder& build, const std::string& first, const std::string& second) {
    return {build(first, second), build(neutral(first), neutral(second))};
}

}  // namespace fuzz_support
