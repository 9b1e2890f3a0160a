// The penalty fields as the desk's loan grids show them, whatever form the
// stored value comes in.

#include <gtest/gtest.h>

#include "circulation/desk_tables.h"

namespace {

// One penalty field's stored text and what the loan grid is expected to show for it; a null
// `shown` means penaltyFieldText must give no text, so the grid keeps the stored value.
struct Case {
    const char* field;
    const char* stored;
    const char* shown;  // nullptr: shown as stored
};

// A blank stored value reads as zero, a lower-case field name still gets text, and a value that is
// not a number or a field outside the penalty set gets none.
TEST(PenaltyForms, DaysWholeRatePlainAmountWithSeparators) {
    const Case cases[] = {
        {"DENDAHARI", "2", "2"},          {"DENDAHARI", "", "0"},
        {"DENDAHARI", "3.0", "3"},        {"DENDA", "1500", "1500"},
        {"DENDA", "0", "0.00"},           {"DENDA", "", "0.00"},
        {"DENDA", "1250.5", "1250.5"},    {"DENDAPAID", "6500", "6,500.00"},
        {"DENDAPAID", "0", "0.00"},       {"DENDAPAID", "1234567.891", "1,234,567.89"},
        {"dendapaid", "3,000.00", "3,000.00"},
        {"DENDAPAID", "not a number", nullptr},
        {"TITLE", "6500", nullptr},       {"KDBARANG", "1202611020001", nullptr},
    };
    for (const Case& c : cases) {
        // penaltyFieldText returns an optional; value_or puts a placeholder in place of a missing
        // text, so that case fails the comparison rather than throwing.
        const auto shown = circulation::penaltyFieldText(c.field, c.stored);
        if (!c.shown)
            EXPECT_FALSE(shown) << c.field << " " << c.stored;
        else
            EXPECT_EQ(shown.value_or("<none>"), c.shown) << c.field << " " << c.stored;
    }
}

}  // namespace
