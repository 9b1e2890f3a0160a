#pragma once
// The report window's own connection to the library database and its table
// objects. Index orders and filters set here for a report never touch the
// shared tables of the other windows.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "printing/report_catalogue.h"
#include "printing/report_renderer.h"
#include "printing/report_rows.h"
#include "store/connection.h"
#include "store/table.h"

namespace store {
class DataModule;
}

namespace printing {

class ReportSession {
public:
    // Opens the library file (multi-user, with the given password), the book
    // table on iKodeBuku and the family table. Fails with core::Error when
    // the file or a table cannot be opened.
    ReportSession(const std::string& libraryPath, const std::string& password);
    ~ReportSession();

    store::Connection& connection() { return m_connection; }
    store::Table& table(ReportTable which);

    // Which rows a report shows: its table, its index and the filter made
    // from the box text. A bad box text fails with core::Error.
    static ReportScan scanOf(const ReportDefinition& definition, const std::string& boxText = {});
    // The report, ready to show: its rows are read from scanOf(), never
    // through a table object. The session's table of the report shows the
    // report's index and filter until finish() (opened when closed). A bad
    // box text fails with core::Error and leaves no filter on.
    std::unique_ptr<BandedReport> begin(const ReportDefinition& definition,
                                        const std::string& boxText = {});
    // After a report: the session's filter off, the book table back on
    // iKodeBuku. The report itself needs nothing undone.
    void finish(const ReportDefinition& definition);

    // The first member code in code order; empty when there is no member.
    std::string firstMemberCode();

private:
    store::Connection m_connection{"dbLAPORAN"};
    std::vector<std::pair<ReportTable, std::unique_ptr<store::Table>>> m_tables;
};

// One line under "~~~ STATISTIC ~~~": the caption, the count and its unit.
struct StatisticLine {
    std::string caption;
    std::int64_t count = 0;
    std::string unit;
};

// The seven counts of the report window, each from a table of the shared
// connections (opened when closed).
std::vector<StatisticLine> libraryStatistics(store::DataModule& data);

}  // namespace printing
