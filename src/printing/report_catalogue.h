#pragma once
// The fixed catalogue of reports the report window offers: for each button
// its table, index order, filter, title and layout.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "printing/report_layout.h"

namespace printing {

// The report connection's tables a report reads.
enum class ReportTable { Books, Families, Loans, History, Withdrawn };

// The filter a report sets from one of the window's boxes.
enum class ReportFilter {
    None,
    InputDate,  // TGNEW = 'X', X the date box text
    Member,     // KDFANGGOTA="X", X the member box text
    Class,      // KELAS="X", X the class box text
};

struct ReportDefinition {
    std::string id;      // the button's objectName in the report window
    std::string button;  // the button's caption
    ReportTable table = ReportTable::Books;
    std::string index;
    ReportFilter filter = ReportFilter::None;
    ReportLayout layout;

    const std::string& title() const;
};

// Every report of the window, in the order of its buttons.
const std::vector<ReportDefinition>& reportCatalogue();
// The report of a button by objectName; nullptr when there is none.
const ReportDefinition* findReport(const std::string& id);

// The table's name in the library database.
std::string reportTableName(ReportTable table);

// The filter expression for a box text (trimmed first); empty for no filter.
std::string reportFilterExpression(ReportFilter filter, const std::string& boxText);

}  // namespace printing
