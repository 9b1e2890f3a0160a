#pragma once
// The anonymous monthly loan counts (tSTATPINJAM): one row per month,
// borrower's class, Dewey hundred, the copy's class tag and title, with the
// number of loans. No member is recorded. Every posted loan adds one, in the
// same transaction as the loan itself, so the statistics outlive an emptied
// history.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.h"

namespace store {
class Connection;
}

namespace schoolyear {

inline constexpr const char* kCountsTable = "tSTATPINJAM";
inline constexpr const char* kClassChangeLogTable = "tNAIKKELAS";
inline constexpr const char* kLeaversTable = "tALUMNI";

// "yyyy-mm" of a date.
std::string monthOf(const core::DateTime& when);

// The Dewey hundred of a DDC number: "823.914" -> "800", "5" -> "500";
// empty when the number does not begin with a digit (or is empty).
std::string deweyHundred(std::string_view ddc);

// What one loan adds to the counts.
struct LoanCount {
    std::string month;        // yyyy-mm of the time lent
    std::string memberClass;  // the borrower's class at lending
    std::string dewey;        // deweyHundred of the copy's DDC
    std::string bookClass;    // the copy's own class tag (tBUKU.KELAS)
    std::string title;
    std::int64_t loans = 1;

    // Trimmed and cut to the widths of the counts table.
    static LoanCount of(const core::DateTime& borrowed, std::string_view memberClass,
                        std::string_view ddc, std::string_view bookClass, std::string_view title);
};

// Adds the loans to the counts of `library`, inside the caller's
// transaction when there is one (a failure then undoes the loans as well).
// Engine failures throw core::Error.
void addLoanCounts(store::Connection& library, const std::vector<LoanCount>& counts);

// Creates the year tables (counts, class-change log, leavers) that the
// library lacks. A counts table made here is filled once, in the same
// transaction, from the open loans and the history, each loan counted by the
// month it was lent, its copy looked up in the catalogue (or among the
// withdrawn copies) for the Dewey hundred and class tag. Returns whether a
// table was created. Another workstation creating them at the same moment is
// no error: its tables are used.
bool ensureYearTables(store::Connection& library);

}  // namespace schoolyear
