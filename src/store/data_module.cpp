/*
 * Sets up the program's named data objects over three connections, dbSETCLT, dbSETSRV and
 * dbTOVIRAK, and hands them out by object name. The constructor gives each connection
 * kDefaultPassword and registers table objects, each bound to one connection and one stored table
 * name, then query objects, all over dbTOVIRAK with the field lists they expose. Callers look
 * objects up with table() or query(), which throw on an unknown name, or go from a data-source
 * name to an object name through dataSourceTarget(). ensureLibraryConnected() opens dbTOVIRAK on
 * first need and then builds its missing search indexes.
 */
#include "store/data_module.h"

#include "core/error.h"
#include "core/text.h"

namespace store {

namespace {

// Returns the stored table's field names in their declared order, leaving out those named in
// excluded, compared without regard to case. For example, tBUKU with {"KDPETUGASH", "TGHAPUS"}
// gives every tBUKU field except those two.
std::vector<std::string> allFieldsExcept(const char* table, std::vector<std::string> excluded) {
    std::vector<std::string> out;
    for (const auto& f : store::findTableDef(table)->fields) {
        bool skip = false;
        for (const auto& e : excluded) skip = skip || core::equalsIgnoreCase(e, f.name);
        if (!skip) out.push_back(f.name);
    }
    return out;
}

}  // namespace

DataModule::DataModule() {
    dbSETCLT.setPassword(kDefaultPassword);
    dbSETSRV.setPassword(kDefaultPassword);
    dbTOVIRAK.setPassword(kDefaultPassword);
    // dbTOVIRAK is multi-user, so it waits longer for locks held by other workstations.
    dbTOVIRAK.setMultiUser(true);

    struct T {
        const char* object;
        store::Connection* db;
        const char* table;
    };
    for (const T& t : std::initializer_list<T>{
             {"tbSISTEM", &dbSETCLT, "SISTEM"},      {"tbCetakLabel", &dbSETCLT, "tCetakLabel"},
             {"tbCetakAnggota", &dbSETCLT, "tCetakMember"}, {"tbKARTUb", &dbSETCLT, "tKARTUb"},
             {"tbKARTUr", &dbSETCLT, "tKARTUr"},     {"tbHIBAHt", &dbSETCLT, "tHIBAHt"},
             {"tbUSER", &dbSETSRV, "USER"},          {"tbUMUM", &dbSETSRV, "umum"},
             {"tbBUKU", &dbTOVIRAK, "tBUKU"},        {"tbTITLE", &dbTOVIRAK, "tTitle"},
             {"tbAuthor", &dbTOVIRAK, "tAuthor"},    {"tbPublisher", &dbTOVIRAK, "tPublisher"},
             {"tbUDC", &dbTOVIRAK, "tUDC"},          {"tbDDC", &dbTOVIRAK, "tDDC"},
             {"tbBAHASA", &dbTOVIRAK, "tBAHASA"},    {"tbANGGOTA", &dbTOVIRAK, "tANGGOTA"},
             {"tbKELUARGA", &dbTOVIRAK, "tKELUARGA"}, {"tbKARTU", &dbTOVIRAK, "tKARTU"},
             {"tbSEJARAH", &dbTOVIRAK, "tSEJARAH"},  {"tbHIBAH", &dbTOVIRAK, "tHIBAH"},
             {"tbDIGITAL", &dbTOVIRAK, "eDIGITAL"},  {"tbeTITLE", &dbTOVIRAK, "eTITLE"},
             {"tbeAuthor", &dbTOVIRAK, "eAUTHOR"},   {"tbePublisher", &dbTOVIRAK, "ePUBLISHER"},
             {"tbNOTICE", &dbTOVIRAK, "tNOTICE"}})
        m_tables.emplace(t.object, std::make_unique<store::Table>(*t.db, t.table, t.object));
    // The school year's tables of the library: the anonymous monthly loan
    // counts, the class-change log and the leavers (a library made before
    // them gets them at first use).
    for (const T& t : std::initializer_list<T>{{"tbSTATPINJAM", &dbTOVIRAK, "tSTATPINJAM"},
                                               {"tbNAIKKELAS", &dbTOVIRAK, "tNAIKKELAS"},
                                               {"tbALUMNI", &dbTOVIRAK, "tALUMNI"}})
        m_tables.emplace(t.object, std::make_unique<store::Table>(*t.db, t.table, t.object));

    // Worked out once, because both tqKARTU and tqSEJARAH select from tKARTU and expose the same
    // fields.
    const std::vector<std::string> loanFields = allFieldsExcept("tKARTU", {});
    struct Q {
        const char* object;
        const char* sql;
        std::vector<std::string> fields;
    };
    for (const Q& q : std::initializer_list<Q>{
             {"tqBUKU", "SELECT * FROM tBUKU", allFieldsExcept("tBUKU", {"KDPETUGASH", "TGHAPUS"})},
             {"tqTitle", "SELECT * FROM tTitle", {"TITLE"}},
             {"tqAuthor", "SELECT * FROM tAuthor", {"AUTHOR"}},
             {"tqPublisher", "SELECT * FROM tPublisher", {"PUBLISHER"}},
             {"tqUDC", "SELECT * FROM tUDC", {"UDC", "Keterangan"}},
             {"tqDDC", "SELECT * FROM tDDC", {"DDC", "Keterangan"}},
             {"tqBAHASA", "SELECT * FROM tBAHASA", {"BAHASA"}},
             {"tqANGGOTA", "SELECT * FROM tANGGOTA", allFieldsExcept("tANGGOTA", {})},
             {"tqKELUARGA", "SELECT * FROM tKELUARGA", allFieldsExcept("tKELUARGA", {})},
             {"tqKARTU", "SELECT * FROM tKARTU", loanFields},
             {"tqSEJARAH", "SELECT * FROM tKARTU", loanFields},
             {"tqDIGITAL", "SELECT * FROM eDIGITAL",
              {"JENIS", "LI", "SIMPANFILE", "KDDIGITAL", "EA", "TITLE", "AUTHOR", "PUBLISHER",
               "KEYWORD", "USIA", "GAMBAR", "BAHASA"}},
             {"tqeTitle", "SELECT * FROM tTitle", {"TITLE"}},
             {"tqeAuthor", "SELECT * FROM tAuthor", {"AUTHOR"}},
             {"tqePublisher", "SELECT * FROM tPublisher", {"PUBLISHER"}}})
        m_queries.emplace(q.object, std::make_unique<store::Query>(dbTOVIRAK, q.object, q.sql, q.fields));
}

// An unknown object name throws core::Error naming it; hasTable() lets a caller check first
// without the exception.
store::Table& DataModule::table(std::string_view objectName) {
    auto it = m_tables.find(objectName);
    if (it == m_tables.end()) throw core::Error("No table object named " + std::string(objectName));
    return *it->second;
}

store::Query& DataModule::query(std::string_view objectName) {
    auto it = m_queries.find(objectName);
    if (it == m_queries.end()) throw core::Error("No query object named " + std::string(objectName));
    return *it->second;
}

bool DataModule::hasTable(std::string_view objectName) const { return m_tables.count(objectName) > 0; }

std::vector<std::string> DataModule::tableObjectNames() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : m_tables) out.push_back(name);
    return out;
}

std::vector<std::string> DataModule::queryObjectNames() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : m_queries) out.push_back(name);
    return out;
}

// The named cases are tested before the prefix rules, so they win. "dstBUKU" gives "tbDIGITAL"
// rather than "tbBUKU", and "dsqSEJARAH" gives "tbSEJARAH", a table object rather than a query.
// "dstANGGOTA" gives "tbANGGOTA" and "dsqKARTU" gives "tqKARTU". Any other name gives an empty
// string.
std::string DataModule::dataSourceTarget(std::string_view ds) {
    if (ds == "dstBUKU") return "tbDIGITAL";
    if (ds == "dsqSEJARAH") return "tbSEJARAH";
    if (ds == "dsSETCLT") return "tbSISTEM";
    if (ds == "dsSETSRV") return "tbUSER";
    if (ds == "dsUMUM") return "tbUMUM";
    if (ds.substr(0, 3) == "dst") return "tb" + std::string(ds.substr(3));
    if (ds.substr(0, 3) == "dsq") return "tq" + std::string(ds.substr(3));
    return {};
}

// Does nothing while dbTOVIRAK is open. Otherwise it sets the password and multi-user mode again,
// since Connection takes settings only while closed. A failed open() throws before any index is
// built. Failures in building the indexes do not stop the connection, because buildSearchIndexes()
// catches them.
void DataModule::ensureLibraryConnected() {
    if (dbTOVIRAK.isOpen()) return;
    dbTOVIRAK.setPassword(kDefaultPassword);
    dbTOVIRAK.setMultiUser(true);
    dbTOVIRAK.open();
    buildSearchIndexes();
}

// Returns an empty string when the indexes were built or none were missing. Otherwise it returns
// the message, then "\r", then the engine's reason, instead of throwing. searchIndexProgress
// receives the (done, in all) counts as the build goes.
std::string DataModule::buildSearchIndexes() {
    try {
        store::buildMissingTextIndexes(dbTOVIRAK, searchIndexProgress);
    } catch (const core::Error& e) {
        return std::string("The search index of the library could not be built; searches still work, "
                           "more slowly, and the next start tries again.\r") + e.what();
    }
    return {};
}

// indexName is applied only when the table is not yet open. An already open table comes back with
// its current index, whatever indexName is passed.
store::Table& DataModule::openTable(std::string_view objectName, const std::string& indexName) {
    store::Table& t = table(objectName);
    if (!t.isOpen()) {
        t.setIndexName(indexName);
        t.open();
    }
    return t;
}

}  // namespace store
