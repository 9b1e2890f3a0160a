#pragma once
// The weeding list: the copies of the catalogue nobody borrows, never or not
// since a chosen date, with their condition, age in the catalogue and call
// number, in shelf order, for the librarian deciding what leaves the shelves.

#include <memory>
#include <string>
#include <vector>

#include "core/date_time.h"

namespace store {
class DataModule;
}
namespace printing {
class BandedReport;
}

namespace schoolyear {

struct WeedingCriteria {
    // Copies last lent before this day are listed as well; zero: only the
    // copies never lent.
    core::DateTime notLentSince;
    // The day the ages are reckoned to.
    core::DateTime today;
};

struct WeedingCopy {
    std::string itemCode;   // KDBARANG
    std::string title;
    std::string author;
    std::string ddc;
    std::string room, rack, row;  // CNKLS, CNRAK, CNBRS: the call number
    std::string condition;  // KONDISI, as stored ("60%")
    core::DateTime added;   // TGNEW; zero when not known
    core::DateTime lastLent;  // zero: never lent
    int ageYears = -1;      // whole years in the catalogue; -1 when not known

    std::string callNumber() const;  // "LIB R01 001", the parts present
};

// The copies of tBUKU not on loan now whose latest loan (the copy's own
// last borrow date, and its history in tSEJARAH) is none, or before
// `notLentSince`. In shelf order: room, rack, row, then DDC, author, title
// and item code, each without regard to case.
std::vector<WeedingCopy> weedingList(store::DataModule& data, const WeedingCriteria& criteria);

// The list as a report (preview, PDF, spreadsheet).
std::unique_ptr<printing::BandedReport> weedingReport(const std::vector<WeedingCopy>& copies,
                                                      const WeedingCriteria& criteria);

}  // namespace schoolyear
