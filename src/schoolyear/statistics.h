#pragma once
// The reading statistics of a period of whole months, as tables: each table
// is what one chart draws and what its spreadsheet export holds.
//
// Loan figures come from the anonymous monthly counts (tSTATPINJAM), which
// every posted loan adds to and which the history's emptying leaves alone;
// reading them costs the rows of the period's months, whatever the size of
// the history. Active readers need members, which only the open loans and
// the history hold: they are counted from those, read month by month through
// the index on the time lent.

#include <cstdint>
#include <string>
#include <vector>

namespace store {
class Connection;
}

namespace schoolyear {

// Whole months, first and last included, as "yyyy-mm".
struct Period {
    std::string firstMonth;
    std::string lastMonth;
    // The months from first to last; empty when either is no "yyyy-mm" or
    // the last comes before the first.
    std::vector<std::string> months() const;
};

// One chart's table: label columns first, then `valueColumns` numeric
// columns (the series). Cells are text as exported; numbers hold digits only.
struct StatTable {
    std::string title;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    int valueColumns = 1;

    int labelColumns() const { return static_cast<int>(header.size()) - valueColumns; }
    // The table as lines of tab-separated cells, header first (for tests and
    // a quick look).
    std::string render() const;
};

// Shown for an empty class, class tag or Dewey hundred.
inline constexpr const char* kNoValue = "(none)";

struct Statistics {
    StatTable loansPerMonth;          // Month | Loans
    StatTable loansPerClassPerMonth;  // Month | one column per class
    StatTable topTitles;              // Rank | Title | Loans
    StatTable topTitlesPerClass;      // Class | Rank | Title | Loans
    StatTable byBookClass;            // Class tag | Loans
    StatTable byDewey;                // DDC | Loans (000 to 900, then none)
    StatTable activeReaders;          // Class | Members | Active readers | Share %

    std::vector<const StatTable*> all() const;
};

// Everything for the period from the library's counts, open loans, history
// and members (leavers left out). `topCount` titles per top list. The year
// tables are made first when the library lacks them. Throws core::Error on
// engine failures.
Statistics computeStatistics(store::Connection& library, const Period& period, int topCount = 10);

}  // namespace schoolyear
