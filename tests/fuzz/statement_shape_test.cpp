// The fuzz target's shape check, run on fixed cases in the ordinary suite:
// typed text in any script leaves every builder's statement as its neutral
// stand-in makes it, and a run stopped on a fault leaves no installation.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "statement_shape.h"

namespace {

TEST(StatementShape, NeutralStandInCountsCharacters) {
    struct Case {
        std::string typed, neutral;
    };
    const std::vector<Case> cases = {
        {"atlas", "AAAAA"},
        {"\xC3\xA9\xC3\xA9", "\xC3\x84\xC3\x84"},      // two characters of two bytes
        {"\xE6\x9B\xB8", "\xC3\x84"},               // one of three
        {"\xF0\x9F\x93\x9A x", "\xC3\x84 A"},       // one of four, a blank
        {"%\xC3\xA9_", "%\xC3\x84_"},               // wildcards kept
        {"\xFF\x80" "a", "\xFF\x80" "A"},        // 0xFF kept with what belongs to it
        {"\x80\x81", "\x80\x81"},                // no character: kept
    };
    for (const Case& c : cases) EXPECT_EQ(fuzz_support::neutral(c.typed), c.neutral) << c.typed;
}

TEST(StatementShape, TypedTextInAnyScriptKeepsTheShape) {
    fuzz_support::ScratchLibrary scratch;
    const std::vector<std::string> texts = {
        "\xC3\xA9", "\xC3\xA9\xC3\xA9", "\xC3\x89mile Zola", "\xE6\x9B\xB8", "\xE6\x9B\xB8\xE5\x90\x8D",
        "\xF0\x9F\x93\x9A\xF0\x9F\x93\x9A", "Caf\xC3\xA9%", "caf\xE9", "ab\xC3", "\xFF\xC3\xA9"};
    const auto& all = fuzz_support::builders();
    for (std::size_t b = 0; b < all.size(); ++b)
        for (const std::string& text : texts) {
            SCOPED_TRACE("builder " + std::to_string(b) + ", text " + text);
            const fuzz_support::Pair p = fuzz_support::statementsOf(all[b], text, text);
            const auto typed = fuzz_support::shapeOf(p.typed, scratch.library());
            const auto plain = fuzz_support::shapeOf(p.plain, scratch.library());
            EXPECT_EQ(typed.refused, plain.refused);
            EXPECT_EQ(typed.sql, plain.sql);
            EXPECT_EQ(typed.values, plain.values);
        }
}

TEST(StatementShape, ScratchLibraryIsRemovedEvenWhenTheRunAborts) {
    std::string dir;
    {
        fuzz_support::ScratchLibrary scratch;
        dir = scratch.dir();
        EXPECT_TRUE(std::filesystem::exists(dir + "/lib/TOVIRAK.ABS"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir));

    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this test's folder
    fuzz_support::ScratchLibrary scratch;
    EXPECT_DEATH(fuzz_support::stopOnFault(&scratch, "typed text changed the statement's shape", "x", "A"),
                 "typed text changed the statement's shape");
    EXPECT_FALSE(std::filesystem::exists(scratch.dir()));
}

}  // namespace
