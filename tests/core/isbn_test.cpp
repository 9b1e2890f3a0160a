// ISBN check digits and the conversion between the 10- and 13-digit forms.

#include "core/isbn.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ValidityCase {
    const char* text;
    bool valid;
};

TEST(IsbnValid, ChecksDigitsOfBothFormsAfterRemovingHyphensAndBlanks) {
    const ValidityCase cases[] = {
        {"0306406152", true},
        {"0-306-40615-2", true},
        {"0 306 40615 2", true},
        {"0306406153", false},          // wrong check digit
        {"080442957X", true},           // check digit ten written X
        {"080442957x", true},           // ... or x
        {"0804429570", false},
        {"X804429570", false},          // X only as the check character
        {"9780306406157", true},
        {"978-0-306-40615-7", true},
        {"9780306406158", false},
        {"9791034304035", true},        // 979 prefix
        {"9771234567003", false},       // a valid EAN-13 that is not an ISBN
        {"030640615", false},           // too short
        {"97803064061570", false},      // too long
        {"", false},
        {"----", false},
        {"03064O6152", false},          // letter O for zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::isbnValid(std::string_view(c.text)), c.valid) << c.text;
        EXPECT_EQ(core::isbnValid(QString::fromUtf8(c.text)), c.valid) << c.text;
    }
}

TEST(IsbnForms, ConvertBothWaysAndGiveOneMatchKey) {
    EXPECT_EQ(core::isbn10to13(QStringLiteral("0-306-40615-2")), QStringLiteral("9780306406157"));
    EXPECT_EQ(core::isbn13to10(QStringLiteral("978-0-306-40615-7")), QStringLiteral("0306406152"));
    EXPECT_EQ(core::isbn10to13(QStringLiteral("080442957X")), QStringLiteral("9780804429573"));
    EXPECT_EQ(core::isbn13to10(QStringLiteral("9780804429573")), QStringLiteral("080442957X"));
    // Already in the asked form: comes back normalised.
    EXPECT_EQ(core::isbn10to13(QStringLiteral("978 0 306 40615 7")), QStringLiteral("9780306406157"));
    EXPECT_EQ(core::isbn13to10(QStringLiteral("0-306-40615-2")), QStringLiteral("0306406152"));
    // A 979 ISBN has no ten-digit form; invalid input converts to nothing.
    EXPECT_EQ(core::isbn13to10(QStringLiteral("9791034304035")), QString());
    EXPECT_EQ(core::isbn10to13(QStringLiteral("0306406153")), QString());
    EXPECT_EQ(core::isbn13to10(QStringLiteral("9780306406158")), QString());

    EXPECT_EQ(core::isbnMatchKey(QStringLiteral("0-306-40615-2")),
              core::isbnMatchKey(QStringLiteral("9780306406157")));
    EXPECT_EQ(core::isbnMatchKey(std::string_view("not an isbn")), "notanisbn");
}

}  // namespace
