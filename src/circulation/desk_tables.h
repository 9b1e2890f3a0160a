#pragma once
// Small helpers the circulation rules share: a shared table object made ready
// for a lookup, the member's open loans, undoing a half-made edit after a
// failed unit of work, and the penalty fields as the desk's grids show them.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "circulation/loan_record.h"

namespace store {
class DataModule;
}
namespace store {
class Table;
}

namespace circulation {

// The shared table object, opened under `index` when closed and set to it
// when open: windows never assume a shared object is as they left it.
store::Table& readyTable(store::DataModule& data, const char* objectName, const char* index);

// The open loans in tKARTU of this member (code compared without regard to
// case), in item-code order of the member index's rows.
std::vector<LoanRecord> openLoansOf(store::DataModule& data, const std::string& memberCode);

// Drops a pending edit or insert of each table, so a later move or lookup
// never posts what a failed unit of work left behind.
void cancelPending(std::initializer_list<store::Table*> tables);

// Row ids and records of a loan table, in the order of its current index.
struct LoanRow {
    long long rowId = 0;
    LoanRecord loan;
};
std::vector<LoanRow> loanRows(store::Table& table);

// The text the desk's loan grids show for a penalty field of a loan, given
// the stored value as the grid would show it: DENDAHARI (days late) as a
// whole number, DENDA (the rate per day) as a plain number or "0.00" when it
// is zero, DENDAPAID (the amount) with thousands separators and two decimals
// ("6,500.00"), the forms of the slip and of "Total Penalty". An empty value
// counts as zero. No value for any other field, or for a stored text that is
// not a number (shown as stored).
std::optional<std::string> penaltyFieldText(std::string_view field, const std::string& stored);

}  // namespace circulation
