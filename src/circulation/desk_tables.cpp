/*
 * Shared helpers over store tables: readying a shared table on an index, reading loan rows from a
 * found key or from a whole table, cancelling pending edits, and turning a stored penalty value
 * into grid text. The reading helpers move the given table's current row.
 */
#include "circulation/desk_tables.h"

#include <cmath>

#include "core/text.h"
#include "store/data_module.h"
#include "store/table.h"

namespace circulation {

store::Table& readyTable(store::DataModule& data, const char* objectName, const char* index) {
    store::Table& t = data.openTable(objectName, index);
    // The index is set only when it differs, ignoring case.
    if (!core::equalsIgnoreCase(t.indexName(), index)) t.setIndexName(index);
    return t;
}

std::vector<LoanRecord> openLoansOf(store::DataModule& data, const std::string& memberCode) {
    std::vector<LoanRecord> out;
    const std::string code = core::trim(memberCode);
    if (code.empty()) return out;
    store::Table& kartu = readyTable(data, "tbKARTU", "iKDFANGGOTA");
    if (!kartu.findKey({code})) return out;
    // Collects each row from the found key while the trimmed member code still matches; STATUS is
    // not checked here.
    while (!kartu.eof() && core::equalsIgnoreCase(core::trim(kartu.asString("KDFANGGOTA")), code)) {
        out.push_back(readLoan(kartu));
        kartu.next();
    }
    return out;
}

void cancelPending(std::initializer_list<store::Table*> tables) {
    for (store::Table* t : tables) {
        try {
            // Null or closed tables are skipped, and an error from one cancel is swallowed so the
            // rest are still cancelled.
            if (t && t->isOpen()) t->cancel();
        } catch (...) {
        }
    }
}

std::vector<LoanRow> loanRows(store::Table& table) {
    std::vector<LoanRow> rows;
    for (table.first(); !table.eof(); table.next())
        rows.push_back({table.rowId(), readLoan(table)});
    return rows;
}

std::optional<std::string> penaltyFieldText(std::string_view field, const std::string& stored) {
    const bool days = core::equalsIgnoreCase(field, "DENDAHARI");
    const bool rate = core::equalsIgnoreCase(field, "DENDA");
    const bool amount = core::equalsIgnoreCase(field, "DENDAPAID");
    if (!days && !rate && !amount) return std::nullopt;
    // Example: DENDAPAID stored as "6,500" becomes "6500", parses to 6500 and is shown as
    // "6,500.00"; DENDAHARI stored as "2.7" is shown as "2".
    const std::string text = core::trim(core::removeThousandsSeparators(stored));
    double value = 0;
    if (!text.empty()) {
        const auto number = core::parseNumber(text);
        if (!number) return std::nullopt;
        value = *number;
    }
    // Days late are stored whole; a fraction stored by another program is dropped.
    if (days) return std::to_string(static_cast<long long>(std::trunc(value)));
    if (rate) return value == 0 ? std::string("0.00") : core::formatPlainNumber(value);
    return core::formatAmount(value);
}

}  // namespace circulation
