/*
 * Gives the report window its own multi-user connection and table objects, and turns a report
 * definition into a BandedReport. The constructor opens the connection, makes one table object per
 * report table and opens the book and family tables on fixed indexes. begin() builds the report
 * from a scan description before it touches the session's table, then sets that table's index and
 * filter for display; finish() then clears the filter and puts the book table back on its index.
 * libraryStatistics counts through the DataModule's tables, not this session's.
 */
#include "printing/report_session.h"

#include "core/error.h"
#include "store/scan.h"
#include "store/data_module.h"

namespace printing {

namespace {

// The book table's resting index, set at construction and restored by finish().
constexpr const char* kBookIndex = "iKodeBuku";

}  // namespace

ReportSession::ReportSession(const std::string& libraryPath, const std::string& password) {
    m_connection.setFileName(libraryPath);
    m_connection.setPassword(password);
    m_connection.setMultiUser(true);
    m_connection.open();
    // Five table objects are made, but only books and families are opened here; begin() opens a
    // report's table when it is closed.
    for (ReportTable t : {ReportTable::Books, ReportTable::Families, ReportTable::Loans,
                          ReportTable::History, ReportTable::Withdrawn})
        m_tables.emplace_back(t, std::make_unique<store::Table>(m_connection, reportTableName(t)));
    store::Table& books = table(ReportTable::Books);
    books.setIndexName(kBookIndex);
    books.open();
    store::Table& families = table(ReportTable::Families);
    families.setIndexName("iKDFKELUARGA");
    families.open();
}

ReportSession::~ReportSession() {
    // m_tables is declared after m_connection, so the table objects are destroyed before the
    // connection they were made with.
    for (auto& [which, t] : m_tables) t->close();
}

store::Table& ReportSession::table(ReportTable which) {
    for (auto& [t, object] : m_tables)
        if (t == which) return *object;
    throw core::Error("No report table " + reportTableName(which));
}

ReportScan ReportSession::scanOf(const ReportDefinition& definition, const std::string& boxText) {
    return {reportTableName(definition.table), definition.index,
            reportFilterExpression(definition.filter, boxText)};
}

std::unique_ptr<BandedReport> ReportSession::begin(const ReportDefinition& definition,
                                                   const std::string& boxText) {
    // The report reads its rows from its own description; a bad box text or
    // an unknown index is refused here, before anything is changed.
    const ReportScan rows = scanOf(definition, boxText);
    auto report = std::make_unique<BandedReport>(
        std::make_unique<TableRowReader>(m_connection, rows, BandedReport::readerFields(definition.layout)),
        definition.layout);
    // The session's table shows which order and filter the report on screen
    // follows, until finish(); the rows above never depend on it.
    store::Table& t = table(definition.table);
    // The index is set before opening, so a closed table opens directly on the report's index.
    t.setIndexName(definition.index);
    if (!t.isOpen()) t.open();
    // With an empty filter the table's filter settings are left untouched.
    if (!rows.filter.empty()) {
        t.setFilter(rows.filter);
        try {
            t.setFiltered(true);
        } catch (...) {
            // If the table refuses the filter, filtering is switched off and the book index
            // restored before the error is passed on.
            finish(definition);
            throw;
        }
    }
    return report;
}

void ReportSession::finish(const ReportDefinition& definition) {
    store::Table& t = table(definition.table);
    // Only filtering is switched off; the filter text itself stays on the table object.
    if (t.filtered()) t.setFiltered(false);
    store::Table& books = table(ReportTable::Books);
    // Restored whichever table the report used.
    books.setIndexName(kBookIndex);
}

std::string ReportSession::firstMemberCode() {
    store::ScanRequest first;
    first.table = "tANGGOTA";
    // Only the one field is requested, and the result is trimmed by reportText.
    first.order = store::ScanOrder{{"KDFANGGOTA"}, true};
    first.fields = {"KDFANGGOTA"};
    auto rows = store::scan(m_connection, first);
    // An empty member table gives an empty code.
    if (rows.empty()) return {};
    return reportText(rows[0].values.at(0));
}

std::vector<StatisticLine> libraryStatistics(store::DataModule& data) {
    // The library is connected before any table object is looked up.
    data.ensureLibraryConnected();
    struct Source {
        const char* caption;
        const char* object;
        const char* unit;
    };
    static constexpr Source kSources[] = {{"TITLE", "tbTITLE", "titles"},
                                          {"AUTHOR", "tbAuthor", "authors"},
                                          {"PUBLISHER", "tbPublisher", "publishers"},
                                          {"TOTAL", "tbBUKU", "exemplars"},
                                          {"MEMBER", "tbANGGOTA", "kids"},
                                          {"FAMILY", "tbKELUARGA", "parents"},
                                          {"LIBRARIAN", "tbUSER", "staffs"}};
    std::vector<StatisticLine> lines;
    // Counts follow the fixed order of kSources; a table opened here for counting is left open.
    for (const auto& s : kSources) {
        store::Table& t = data.table(s.object);
        if (!t.isOpen()) t.open();
        lines.push_back({s.caption, t.recordCount(), s.unit});
    }
    return lines;
}

}  // namespace printing
