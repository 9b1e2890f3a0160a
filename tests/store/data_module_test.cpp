// The shared table and query objects of the data module over a created
// installation: each bound to its documented table, each query exposing only
// its documented fields.

#include "store/data_module.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/error.h"
#include "support/fixture.h"

namespace {

// Each test gets a fresh temporary installation and a data module whose workstation, users and
// library connections are opened on that installation's three files.
class DataModuleTest : public ::testing::Test {
protected:
    // File names are set before each open, so every table and query object reached through dm runs
    // on an open connection pointed at this installation.
    DataModuleTest() {
        dm.dbSETCLT.setFileName(inst.workstation());
        dm.dbSETSRV.setFileName(inst.users());
        dm.dbTOVIRAK.setFileName(inst.library());
        dm.dbSETCLT.open();
        dm.dbSETSRV.open();
        dm.dbTOVIRAK.open();
    }
    // Declared before dm, so inst is constructed first and destroyed last: the module's
    // connections go away while the installation's files still exist.
    testing_support::TempInstallation inst;
    store::DataModule dm;
};

// Joins field names in the order given, with no separator before the first or after the last;
// {TITLE, AUTHOR} gives "TITLE, AUTHOR" and an empty list gives "".
std::string joinNames(const std::vector<store::FieldDef>& fields) {
    std::string out;
    for (const auto& f : fields) out += (out.empty() ? "" : ", ") + f.name;
    return out;
}

// Checks three things for each table object: its connection object, that it opens, and the table
// name its layout reports once open.
TEST_F(DataModuleTest, EveryTableObjectOpensOnItsTableInItsFile) {
    struct Binding {
        const char* table;
        store::Connection* db;
    };
    // A std::map iterates its keys in byte order, with capitals before lower case, so "tbALUMNI"
    // comes before "tbAuthor". The names vector built from it is therefore sorted, and
    // tableObjectNames must list exactly these objects in that order.
    const std::map<std::string, Binding> expected = {
        {"tbSISTEM", {"SISTEM", &dm.dbSETCLT}},
        {"tbCetakLabel", {"tCetakLabel", &dm.dbSETCLT}},
        {"tbCetakAnggota", {"tCetakMember", &dm.dbSETCLT}},
        {"tbKARTUb", {"tKARTUb", &dm.dbSETCLT}},
        {"tbKARTUr", {"tKARTUr", &dm.dbSETCLT}},
        {"tbHIBAHt", {"tHIBAHt", &dm.dbSETCLT}},
        {"tbUSER", {"USER", &dm.dbSETSRV}},
        {"tbUMUM", {"umum", &dm.dbSETSRV}},
        {"tbBUKU", {"tBUKU", &dm.dbTOVIRAK}},
        {"tbTITLE", {"tTitle", &dm.dbTOVIRAK}},
        {"tbAuthor", {"tAuthor", &dm.dbTOVIRAK}},
        {"tbPublisher", {"tPublisher", &dm.dbTOVIRAK}},
        {"tbUDC", {"tUDC", &dm.dbTOVIRAK}},
        {"tbDDC", {"tDDC", &dm.dbTOVIRAK}},
        {"tbBAHASA", {"tBAHASA", &dm.dbTOVIRAK}},
        {"tbANGGOTA", {"tANGGOTA", &dm.dbTOVIRAK}},
        {"tbKELUARGA", {"tKELUARGA", &dm.dbTOVIRAK}},
        {"tbKARTU", {"tKARTU", &dm.dbTOVIRAK}},
        {"tbSEJARAH", {"tSEJARAH", &dm.dbTOVIRAK}},
        {"tbHIBAH", {"tHIBAH", &dm.dbTOVIRAK}},
        {"tbDIGITAL", {"eDIGITAL", &dm.dbTOVIRAK}},
        {"tbeTITLE", {"eTITLE", &dm.dbTOVIRAK}},
        {"tbeAuthor", {"eAUTHOR", &dm.dbTOVIRAK}},
        {"tbePublisher", {"ePUBLISHER", &dm.dbTOVIRAK}},
        {"tbNOTICE", {"tNOTICE", &dm.dbTOVIRAK}},
        {"tbSTATPINJAM", {"tSTATPINJAM", &dm.dbTOVIRAK}},
        {"tbNAIKKELAS", {"tNAIKKELAS", &dm.dbTOVIRAK}},
        {"tbALUMNI", {"tALUMNI", &dm.dbTOVIRAK}},
    };
    std::vector<std::string> names;
    for (const auto& [name, _] : expected) names.push_back(name);
    // Exact equality also rejects any extra, missing or repeated object name.
    EXPECT_EQ(dm.tableObjectNames(), names);
    for (const auto& [name, binding] : expected) {
        SCOPED_TRACE(name);
        store::Table& t = dm.table(name);
        // Compares addresses, so the table must hold the very connection object of the module and
        // not just one opened on the same file.
        EXPECT_EQ(&t.connection(), binding.db);
        // Opened before its layout is read. The expected table names do not follow the object
        // names; for example, tbCetakAnggota opens tCetakMember.
        t.open();
        EXPECT_EQ(t.layout().name, binding.table);
    }
    // Unknown names raise core::Error instead of returning some default object.
    EXPECT_THROW(dm.table("tbNOSUCH"), core::Error);
    EXPECT_THROW(dm.query("tqNOSUCH"), core::Error);
}

TEST_F(DataModuleTest, EveryQueryExposesOnlyItsDocumentedFields) {
    // One field list shared by tqKARTU and tqSEJARAH, and checked again after tqSEJARAH is pointed
    // at its own table.
    const std::string loan =
        "TGTRAN, KDBARANG, TITLE, AUTHOR, PUBLISHER, KDFANGGOTA, NMANGGOTA, KDFKELUARGA, "
        "KDPETUGASB, KDPETUGASR, TGPINJAM, TGJANJI, TGKEMBALI, STATUS, DENDAHARI, DENDA, "
        "DENDAPAID, INFO, KELAS";
    struct Case {
        const char* sql;
        std::string fields;
    };
    // Some statements name tables other than the object name suggests: tqSEJARAH starts on tKARTU,
    // and tqeTitle, tqeAuthor and tqePublisher read the t-tables.
    const std::map<std::string, Case> expected = {
        {"tqBUKU",
         {"SELECT * FROM tBUKU",
          "JENIS, TITLE, AUTHOR, PUBLISHER, OC, CNKLS, CNRAK, CNBRS, CNTG, CNNUM, UDC, KELAS, "
          "USIA, "
          "ISBN, GAMBAR, STATUS, KONDISI, TGBELI, SHARGA, NMTOKO, NMDONATUR, KDANGGOTA, "
          "KDFANGGOTA, "
          "PTGSNEW, IO, KEYWORD, KDBARANG, DDC, BAHASA, SIMPANFILE, TGNEW, TGEDIT, PTGSEDIT, "
          "KDPETUGASB, KDPETUGASR, TGPINJAM, TGJANJI, TGKEMBALI"}},
        {"tqTitle", {"SELECT * FROM tTitle", "TITLE"}},
        {"tqAuthor", {"SELECT * FROM tAuthor", "AUTHOR"}},
        {"tqPublisher", {"SELECT * FROM tPublisher", "PUBLISHER"}},
        {"tqUDC", {"SELECT * FROM tUDC", "UDC, Keterangan"}},
        {"tqDDC", {"SELECT * FROM tDDC", "DDC, Keterangan"}},
        {"tqBAHASA", {"SELECT * FROM tBAHASA", "BAHASA"}},
        {"tqANGGOTA",
         {"SELECT * FROM tANGGOTA",
          "KDFANGGOTA, KDFKELUARGA, NMANGGOTA, ALAMAT, TELP, HP, EMAIL, GAMBAR, KELAS, WEB, DENDA, "
          "MAXPINJAM, LAMAPINJAM, JLHPINJAM, DOB"}},
        {"tqKELUARGA",
         {"SELECT * FROM tKELUARGA",
          "KDFKELUARGA, ALAMAT, TELP, MRNAMA, MRKANTOR, MRALAMAT, MRTELP, MRHP, MRPINBB, MREMAIL, "
          "MRWEB, MRGAMBAR, MSNAMA, MSKANTOR, MSALAMAT, MSTELP, MSHP, MSPINBB, MSEMAIL, MSWEB, "
          "MSGAMBAR"}},
        {"tqKARTU", {"SELECT * FROM tKARTU", loan}},
        {"tqSEJARAH", {"SELECT * FROM tKARTU", loan}},
        {"tqDIGITAL",
         {"SELECT * FROM eDIGITAL",
          "JENIS, LI, SIMPANFILE, KDDIGITAL, EA, TITLE, AUTHOR, PUBLISHER, KEYWORD, USIA, GAMBAR, "
          "BAHASA"}},
        {"tqeTitle", {"SELECT * FROM tTitle", "TITLE"}},
        {"tqeAuthor", {"SELECT * FROM tAuthor", "AUTHOR"}},
        {"tqePublisher", {"SELECT * FROM tPublisher", "PUBLISHER"}},
    };
    std::vector<std::string> names;
    for (const auto& [name, _] : expected) names.push_back(name);
    EXPECT_EQ(dm.queryObjectNames(), names);
    for (const auto& [name, c] : expected) {
        SCOPED_TRACE(name);
        store::Query& q = dm.query(name);
        // The statement is checked before opening, and the field list only after open.
        EXPECT_EQ(q.sql(), c.sql);
        q.open();
        // The list is compared as one joined string, so a missing field, an extra field or a
        // change in order each fails.
        EXPECT_EQ(joinNames(q.fields()), c.fields);
    }
    // The history query is pointed at the history table by the windows.
    store::Query& history = dm.query("tqSEJARAH");
    // setSql followed by open again gives the same loan fields from tSEJARAH as from tKARTU.
    history.setSql("SELECT * FROM tSEJARAH");
    history.open();
    EXPECT_EQ(joinNames(history.fields()), loan);
}

TEST_F(DataModuleTest, WithdrawalFieldsAreReadOnlyThroughTheTable) {
    // Opened under the iKodeBuku index. The insert, setString and post sequence writes one row,
    // with date fields given as text.
    store::Table& tb = dm.openTable("tbBUKU", "iKodeBuku");
    tb.insert();
    tb.setString("KDBARANG", "1202001010001");
    tb.setString("KDPETUGASH", "Admin");
    tb.setString("TGHAPUS", "2020-01-02 03:04:05");
    tb.setString("TGNEW", "2020-01-01 08:00:00");
    tb.setString("TGBELI", "2019-12-01");
    tb.post();
    // Reading back through the table object shows that the two withdrawal fields are stored and
    // readable there.
    EXPECT_EQ(tb.asString("KDPETUGASH"), "Admin");
    EXPECT_EQ(tb.asString("TGHAPUS"), "2020-01-02 03:04:05");

    store::Query& tq = dm.query("tqBUKU");
    tq.open();
    // ASSERT stops the test here if the query finds no row, so the reads below never run past the
    // end.
    ASSERT_FALSE(tq.eof());
    // Lookup of visible fields ignores case: "KdBarang" reads KDBARANG.
    EXPECT_EQ(tq.asString("KdBarang"), "1202001010001");
    // Dates written as text come back as DateTime values; the date-only TGBELI compares equal to
    // fromParts(2019, 12, 1) with no time given.
    EXPECT_EQ(tq.asDateTime("TGNEW"), core::DateTime::fromParts(2020, 1, 1, 8));
    EXPECT_EQ(tq.asDateTime("TGBELI"), core::DateTime::fromParts(2019, 12, 1));
    // "tghapus" shows that the hiding also holds when the name is spelled in another case.
    for (const char* hidden : {"TGHAPUS", "KDPETUGASH", "tghapus"}) {
        SCOPED_TRACE(hidden);
        EXPECT_THROW(tq.asString(hidden), core::Error);
        EXPECT_THROW(tq.value(hidden), core::Error);
        // columnOf reports a hidden field as an empty optional rather than throwing.
        EXPECT_FALSE(tq.columnOf(hidden).has_value());
    }
    // A condition may still name them; only reading is closed.
    tq.setSql(R"(SELECT * FROM tBUKU WHERE KDPETUGASH = "Admin")");
    tq.open();
    // One row found proves the condition really filtered on KDPETUGASH, which still cannot be read
    // below.
    EXPECT_EQ(tq.recordCount(), 1);
    EXPECT_THROW(tq.asString("KDPETUGASH"), core::Error);
}

// No installation is created here. Only the data source names are resolved and their targets
// looked up on an unopened module.
TEST(DataSources, EachShowsItsDocumentedObject) {
    // Under the naming rule, dst maps to tb and dsq maps to tq with the same suffix. The listed
    // exceptions map differently, for example dstBUKU to tbDIGITAL.
    const std::map<std::string, std::string> expected = {
        {"dstTITLE", "tbTITLE"},
        {"dsqTitle", "tqTitle"},
        {"dstAuthor", "tbAuthor"},
        {"dsqAuthor", "tqAuthor"},
        {"dstPublisher", "tbPublisher"},
        {"dsqPublisher", "tqPublisher"},
        {"dstUDC", "tbUDC"},
        {"dsqUDC", "tqUDC"},
        {"dstDDC", "tbDDC"},
        {"dsqDDC", "tqDDC"},
        {"dstBAHASA", "tbBAHASA"},
        {"dsqBAHASA", "tqBAHASA"},
        {"dstANGGOTA", "tbANGGOTA"},
        {"dsqANGGOTA", "tqANGGOTA"},
        {"dstKELUARGA", "tbKELUARGA"},
        {"dsqKELUARGA", "tqKELUARGA"},
        {"dstKARTU", "tbKARTU"},
        {"dsqKARTU", "tqKARTU"},
        {"dstKARTUb", "tbKARTUb"},
        {"dstKARTUr", "tbKARTUr"},
        {"dstHIBAH", "tbHIBAH"},
        {"dstHIBAHt", "tbHIBAHt"},
        {"dstCetakLabel", "tbCetakLabel"},
        {"dstCetakAnggota", "tbCetakAnggota"},
        {"dstDIGITAL", "tbDIGITAL"},
        {"dsqDIGITAL", "tqDIGITAL"},
        {"dsteTITLE", "tbeTITLE"},
        {"dsqeTitle", "tqeTitle"},
        {"dsteAuthor", "tbeAuthor"},
        {"dsqeAuthor", "tqeAuthor"},
        {"dstePublisher", "tbePublisher"},
        {"dsqePublisher", "tqePublisher"},
        {"dsqBUKU", "tqBUKU"},
        // The exceptions to the naming rule.
        {"dstBUKU", "tbDIGITAL"},
        {"dsqSEJARAH", "tbSEJARAH"},
        {"dsSETCLT", "tbSISTEM"},
        {"dsSETSRV", "tbUSER"},
        {"dsUMUM", "tbUMUM"},
    };
    store::DataModule dm;
    for (const auto& [source, target] : expected) {
        SCOPED_TRACE(source);
        // Static, so the mapping needs no module instance.
        std::string got = store::DataModule::dataSourceTarget(source);
        EXPECT_EQ(got, target);
        // A target may be a table or a query. hasTable answers without throwing, while query()
        // throws core::Error for an unknown name, so the catch is the "not found" answer. For
        // example, dsqSEJARAH's target tbSEJARAH is found by hasTable, and tqBUKU only through
        // query().
        bool exists = dm.hasTable(got);
        if (!exists) {
            try {
                dm.query(got);
                exists = true;
            } catch (const core::Error&) {
            }
        }
        // Streams the target name so a failure shows which lookup came up empty.
        EXPECT_TRUE(exists) << got;
    }
}

}  // namespace
