/*
 * Computes due times, days late and penalties of a return, and builds the desk's on-loan and
 * staging-error messages; only the staging helpers touch a table.
 */
#include "circulation/loan_rules.h"

#include "core/text.h"
#include "store/table.h"

namespace circulation {

core::DateTime dueDate(const core::DateTime& borrowed, std::int64_t days) {
    return borrowed.addDays(days);
}

std::int64_t daysLate(const core::DateTime& due, const core::DateTime& returned) {
    const std::int64_t seconds = returned.secondsSince(due);
    // Integer division drops part days: 1 day 23 hours late (169200 s) gives 1; early or on-time
    // returns give 0.
    return seconds > 0 ? seconds / 86400 : 0;
}

Penalty penaltyFor(const core::DateTime& due, const core::DateTime& returned, double ratePerDay) {
    Penalty p;
    // A return exactly at the due time is not late and stores a zero rate. Example: 2 days late at
    // 1500 gives "1500" and "3,000.00".
    if (returned > due) {
        p.days = daysLate(due, returned);
        p.rateText = ratePerDay == 0 ? "0.00" : core::formatPlainNumber(ratePerDay);
        p.amountText = core::formatAmount(ratePerDay * static_cast<double>(p.days));
    } else {
        p.rateText = "0.00";
        p.amountText = "0.00";
    }
    p.daysText = std::to_string(p.days);
    // Stored as the shown texts read back, so the grid and the tables agree.
    p.rate = core::toNumber(core::removeThousandsSeparators(p.rateText));
    p.amount = core::toNumber(core::removeThousandsSeparators(p.amountText));
    return p;
}

std::string onLoanMessage(const std::string& firstLine, const std::string& borrower,
                          const core::DateTime& borrowed, const core::DateTime& due) {
    return firstLine + "\rborrowed by: " + borrower + "\rDate borrow: " + borrowed.toDateText() +
           " date due: " + due.toDateText();
}

bool emptyStaging(store::Table& staging) { return staging.emptyTable(); }

std::string cannotEmptyMessage(std::initializer_list<const store::Table*> stagingTables) {
    std::string message = kCannotEmptyMessage;
    // Each pointer must be non-null; tables with no recorded reason add nothing.
    for (const store::Table* t : stagingTables)
        if (!t->emptyFailureReason().empty()) message += "\r" + t->emptyFailureReason();
    return message;
}

// Compared exactly after trimming, so a lowercase "b" is not on loan.
bool isOnLoan(const std::string& status) { return core::trim(status) == "B"; }

}  // namespace circulation
