// What a login costs now that passwords are stored as Argon2id hashes: making
// a hash (Save Change, the account grid, the first login of an older row) and
// verifying one (every login).

#include <benchmark/benchmark.h>

#include "core/password.h"

namespace {

void BM_HashPassword(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(core::hashPassword("Rak-Buku-7"));
}
BENCHMARK(BM_HashPassword)->Unit(benchmark::kMillisecond);

void BM_VerifyPassword(benchmark::State& state) {
    const std::string stored = core::hashPassword("Rak-Buku-7");
    for (auto _ : state) benchmark::DoNotOptimize(core::passwordMatches(stored, "Rak-Buku-7"));
}
BENCHMARK(BM_VerifyPassword)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
