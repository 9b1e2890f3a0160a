// libFuzzer target for the statement compiler and the statement builders.
//
// First input byte even: the rest is a statement of the program's dialect.
// It must compile or be refused with core::Error (never crash), and what
// compiles must be accepted by the engine.
//
// First byte odd: it picks a statement builder, and the rest is the text a
// user typed (two texts, split at the first NUL, for the rename). The typed
// text must never change the statement's shape (statement_shape.h).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "statement_shape.h"
#include "store/engine_access.h"

namespace {

fuzz_support::ScratchLibrary* scratch = nullptr;

[[noreturn]] void fault(const char* what, const std::string& a, const std::string& b) {
    fuzz_support::stopOnFault(scratch, what, a, b);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = new fuzz_support::ScratchLibrary;
    std::atexit([] {
        delete scratch;
        scratch = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        try {
            store::CompiledStatement c = store::compileStatement(rest, scratch->library());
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
                store::select(scratch->library(), sql, params);
            } catch (const core::Error& e) {
                fault("the engine refused a compiled statement", rest, sql + "\n" + e.what());
            }
        } catch (const core::Error&) {
            // refused: fine
        }
        return 0;
    }
    const auto& all = fuzz_support::builders();
    const fuzz_support::Builder& build = all[(data[0] / 2) % all.size()];
    const std::size_t split = rest.find('\0');
    const std::string first = rest.substr(0, split);
    const std::string second = split == std::string::npos ? std::string() : rest.substr(split + 1);
    const fuzz_support::Pair p = fuzz_support::statementsOf(build, first, second);
    if (!(fuzz_support::shapeOf(p.typed, scratch->library()) ==
          fuzz_support::shapeOf(p.plain, scratch->library())))
        fault("typed text changed the statement's shape", p.typed, p.plain);
    return 0;
}
