#include "printing/report_session.h"

#include "core/error.h"
#include "store/data_module.h"

namespace printing {

namespace {

constexpr const char* kBookIndex = "iKodeBuku";

}  // namespace

ReportSession::ReportSession(const std::string& libraryPath, const std::string& password) {
    m_connection.setFileName(libraryPath);
    m_connection.setPassword(password);
    m_connection.setMultiUser(true);
    m_connection.open();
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
    for (auto& [which, t] : m_tables) t->close();
}

store::Table& ReportSession::table(ReportTable which) {
    for (auto& [t, object] : m_tables)
        if (t == which) return *object;
    throw core::Error("No report table " + reportTableName(which));
}

std::unique_ptr<BandedReport> ReportSession::begin(const ReportDefinition& definition,
                                                   const std::string& boxText) {
    store::Table& t = table(definition.table);
    // The filter text is made (and checked) before anything is changed.
    std::string filter = reportFilterExpression(definition.filter, boxText);
    t.setIndexName(definition.index);
    if (!t.isOpen()) t.open();
    if (!filter.empty()) {
        t.setFilter(filter);
        try {
            t.setFiltered(true);
        } catch (...) {
            finish(definition);
            throw;
        }
    }
    try {
        auto reader =
            std::make_unique<TableRowReader>(t, BandedReport::readerFields(definition.layout));
        return std::make_unique<BandedReport>(std::move(reader), definition.layout);
    } catch (...) {
        finish(definition);
        throw;
    }
}

void ReportSession::finish(const ReportDefinition& definition) {
    store::Table& t = table(definition.table);
    if (t.filtered()) t.setFiltered(false);
    store::Table& books = table(ReportTable::Books);
    books.setIndexName(kBookIndex);
}

std::string ReportSession::firstMemberCode() {
    auto rows = m_connection.select(
        "SELECT KDFANGGOTA FROM tANGGOTA ORDER BY KDFANGGOTA COLLATE NOCASE, rowid LIMIT 1");
    if (rows.empty()) return {};
    return reportText(rows[0][0]);
}

std::vector<StatisticLine> libraryStatistics(store::DataModule& data) {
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
    for (const auto& s : kSources) {
        store::Table& t = data.table(s.object);
        if (!t.isOpen()) t.open();
        lines.push_back({s.caption, t.recordCount(), s.unit});
    }
    return lines;
}

}  // namespace printing
