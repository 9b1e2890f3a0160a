// The layout a created installation really holds, read back from the files
// through Connection::tableLayout and compared with the documented tables.

#include "store/schema.h"
#include "store/server_link.h"
#include "store/text_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "support/fixture.h"

namespace {

using store::DatabaseFile;

// Gives the type part of one entry in the expected field lists. Only text and char carry a width,
// so a Text field of width 20 reads "text(20)" and an Integer reads just "integer". A type value
// matching none of the cases falls out of the switch and reads "?", which then fails the
// comparison instead of crashing.
std::string typeText(const store::FieldDef& f) {
    switch (f.type) {
        case store::FieldType::Text:
            return "text(" + std::to_string(f.width) + ")";
        case store::FieldType::Char:
            return "char(" + std::to_string(f.width) + ")";
        case store::FieldType::Integer:
            return "integer";
        case store::FieldType::Float:
            return "float";
        case store::FieldType::Date:
            return "date";
        case store::FieldType::DateTime:
            return "date-time";
        case store::FieldType::Blob:
            return "blob";
    }
    return "?";
}

// Joins the fields in the order the layout stores them, so a reordered field fails the test as
// surely as a renamed one. The separator is added only once something is already written, so
// SISTEM renders as "VAR text(20), ISI text(255)" with no leading comma.
std::string renderFields(const store::TableDef& t) {
    std::string out;
    for (const auto& f : t.fields) out += (out.empty() ? "" : ", ") + f.name + " " + typeText(f);
    return out;
}

// One line per index, sorted by name: "iDDC(DDC, UDC, AUTHOR) nocase".
std::vector<std::string> renderIndexes(const store::TableDef& t) {
    std::vector<std::string> out;
    for (const auto& idx : t.indexes) {
        // Builds, for example, "iDDC(" then "DDC, UDC, AUTHOR" with a comma before every field but
        // the first, then ")".
        std::string line = idx.name + "(";
        for (std::size_t i = 0; i < idx.fields.size(); ++i) line += (i ? ", " : "") + idx.fields[i];
        line += ")";
        // The unique mark always comes before the case word, giving "iKodeBuku(KDBARANG) unique
        // nocase" and never the reverse.
        if (idx.unique) line += " unique";
        line += idx.caseInsensitive ? " nocase" : " case";
        out.push_back(line);
    }
    // Sorting on upper-cased names keeps the expected lists independent of name case. Compared
    // byte by byte, "ilOPNAME" would sort after "iPublisher" and "iTitle", because 'l' is above
    // 'P' and 'T'. Upper-cased it becomes "ILOPNAME" and sits between "IKODEBUKU" and
    // "IPUBLISHER", as copyIndexes lists it.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return core::asciiUpper(a) < core::asciiUpper(b);
    });
    return out;
}

// Shared field lists: the copy record (tBUKU, tHIBAH, tHIBAHt) and the loan
// record (tKARTU, tSEJARAH, tKARTUb, tKARTUr).
const std::string kCopyFields =
    "JENIS text(2), TITLE text(100), AUTHOR text(100), PUBLISHER text(100), OC text(1), "
    "CNKLS text(3), CNRAK text(3), CNBRS text(3), CNTG text(8), CNNUM text(4), UDC text(1), "
    "KELAS text(10), USIA integer, ISBN text(20), GAMBAR blob, STATUS text(1), KONDISI text(6), "
    "TGBELI date, SHARGA text(15), NMTOKO text(50), NMDONATUR text(50), KDANGGOTA text(20), "
    "KDFANGGOTA text(20), PTGSNEW text(20), IO char(1), KEYWORD text(200), KDBARANG text(16), "
    "DDC text(7), BAHASA text(3), SIMPANFILE text(200), TGNEW date-time, TGEDIT date-time, "
    "PTGSEDIT text(20), KDPETUGASB text(20), KDPETUGASR text(20), KDPETUGASH text(20), "
    "TGPINJAM date, TGJANJI date, TGKEMBALI date, TGHAPUS date-time";

// Unlike the copy record, whose TGPINJAM, TGJANJI and TGKEMBALI are plain dates, the loan record
// holds all three as date-time, and its KDFANGGOTA is 30 wide rather than 20.
const std::string kLoanFields =
    "TGTRAN date-time, KDBARANG text(16), TITLE text(100), AUTHOR text(100), "
    "PUBLISHER text(100), KDFANGGOTA text(30), NMANGGOTA text(40), KDFKELUARGA text(14), "
    "KDPETUGASB text(20), KDPETUGASR text(20), TGPINJAM date-time, TGJANJI date-time, "
    "TGKEMBALI date-time, STATUS text(2), DENDAHARI integer, DENDA float, DENDAPAID float, "
    "INFO text(200), KELAS text(3)";

// Builds the tKELUARGA list: three shared fields, then the same nine fields once with the prefix
// MR and once with MS. That makes 21 fields, such as "MRNAMA text(40)" followed later by "MSNAMA
// text(40)". The prefixes are added in this order because the comparison follows stored order.
std::string familyFields() {
    std::string out = "KDFKELUARGA text(20), ALAMAT text(100), TELP text(20)";
    for (const char* p : {"MR", "MS"}) {
        std::string s(p);
        out += ", " + s + "NAMA text(40), " + s + "KANTOR text(80), " + s + "ALAMAT text(100), " +
               s + "TELP text(40), " + s + "HP text(60), " + s + "PINBB text(40), " + s +
               "EMAIL text(80), " + s + "WEB text(100), " + s + "GAMBAR blob";
    }
    return out;
}

// One table the installation must hold: the file it lives in, its fields rendered as renderFields
// writes them, and its index lines.
struct ExpectedTable {
    DatabaseFile file;
    std::string name;
    std::string fields;
    std::vector<std::string> indexes;  // sorted by name, as renderIndexes gives them
};

// Widths and case rules the documentation leaves open are the installation's
// choices: every index compares text without regard to case except the login
// index; open widths follow the fields the values are copied from.
std::vector<ExpectedTable> expectedTables() {
    // Listed in the same case-blind order that renderIndexes produces, since the comparison is an
    // exact vector equality. Only KDBARANG is unique here.
    const std::vector<std::string> copyIndexes = {
        "iAuthor(AUTHOR) nocase",
        "iDDC(DDC, UDC, AUTHOR) nocase",
        "iKodeBuku(KDBARANG) unique nocase",
        "ilOPNAME(CNKLS, CNRAK, CNBRS) nocase",
        "iPublisher(PUBLISHER) nocase",
        "iSTATUS(STATUS) nocase",
        "iTGJANJI(TGJANJI) nocase",
        "iTGNEW(TGNEW) nocase",
        "iTGPINJAM(TGPINJAM) nocase",
        "iTitle(TITLE) nocase",
    };
    // The order of entries does not matter to either test. The first looks each table up by name,
    // and the second sorts the names of each file before comparing. The same field list under
    // several names, such as kLoanFields, must match each table separately.
    return {
        // Workstation database
        {DatabaseFile::Workstation, "SISTEM", "VAR text(20), ISI text(255)", {"iVAR(VAR) nocase"}},
        {DatabaseFile::Workstation,
         "tCetakLabel",
         "KDBARANG text(16), TITLE text(100), CNKLS text(3), CNRAK text(3), CNBRS text(3), "
         "UDC text(1), DDC text(7), AUT text(100)",
         {"iKDBARANG(KDBARANG) nocase"}},
        {DatabaseFile::Workstation,
         "tCetakMember",
         "KDFANGGOTA text(20), KDFKELUARGA text(20), NMANGGOTA text(40)",
         {"iKDFANGGOTA(KDFANGGOTA) nocase"}},
        {DatabaseFile::Workstation, "tKARTUb", kLoanFields, {"iKDBARANG(KDBARANG) nocase"}},
        {DatabaseFile::Workstation, "tKARTUr", kLoanFields, {"iKDBARANG(KDBARANG) nocase"}},
        {DatabaseFile::Workstation, "tHIBAHt", kCopyFields, {"iKodeBuku(KDBARANG) nocase"}},
        // User database
        {DatabaseFile::Users,
         "USER",
         "USERNAME text(20), USERPSWD text(128), USERLEVEL integer, USERID text(20)",
         {"iUsername(USERNAME, USERPSWD) case"}},
        {DatabaseFile::Users, "umum", "KASUS text(20), KATA text(30)", {"iKasus(KASUS) nocase"}},
        // Library database
        {DatabaseFile::Library, "tBUKU", kCopyFields, copyIndexes},
        {DatabaseFile::Library,
         "tTitle",
         "JENIS text(2), TITLE text(100)",
         {"iTITLE(TITLE) nocase"}},
        {DatabaseFile::Library, "tAuthor", "AUTHOR text(100)", {"iAUTHOR(AUTHOR) nocase"}},
        {DatabaseFile::Library,
         "tPublisher",
         "PUBLISHER text(100)",
         {"iPUBLISHER(PUBLISHER) nocase"}},
        {DatabaseFile::Library, "tUDC", "UDC text(1), Keterangan text(14)", {"iUDC(UDC) nocase"}},
        {DatabaseFile::Library, "tDDC", "DDC text(3), Keterangan text(120)", {"iDDC(DDC) nocase"}},
        {DatabaseFile::Library, "tBAHASA", "BAHASA text(14)", {"iBAHASA(BAHASA) nocase"}},
        {DatabaseFile::Library,
         "tANGGOTA",
         "KDFANGGOTA text(20), KDFKELUARGA text(20), NMANGGOTA text(40), ALAMAT text(100), "
         "TELP text(20), HP text(40), EMAIL text(40), GAMBAR blob, KELAS text(3), WEB text(40), "
         "DENDA float, MAXPINJAM integer, LAMAPINJAM integer, JLHPINJAM integer, DOB date",
         {"iKDFANGGOTA(KDFANGGOTA) unique nocase", "iKDFKELUARGA(KDFKELUARGA) nocase"}},
        {DatabaseFile::Library,
         "tKELUARGA",
         familyFields(),
         {"iKDFKELUARGA(KDFKELUARGA) unique nocase"}},
        {DatabaseFile::Library,
         "tKARTU",
         kLoanFields,
         {"iKDBARANG(KDBARANG) nocase", "iKDFANGGOTA(KDFANGGOTA) nocase",
          "iTGJANJI(TGJANJI) nocase", "iTGPINJAM(TGPINJAM) nocase"}},
        {DatabaseFile::Library,
         "tSEJARAH",
         kLoanFields,
         {"iKDBARANG(KDBARANG) nocase", "iKDFANGGOTA(KDFANGGOTA) nocase",
          "iTGKEMBALI(TGKEMBALI) nocase", "iTGPINJAM(TGPINJAM) nocase"}},
        {DatabaseFile::Library,
         "tHIBAH",
         kCopyFields,
         {"iKodeBuku(KDBARANG) nocase", "iTGHAPUS(TGHAPUS) nocase"}},
        {DatabaseFile::Library,
         "eDIGITAL",
         "JENIS text(2), LI text(6), SIMPANFILE text(200), KDDIGITAL text(16), EA text(1), "
         "TITLE text(100), AUTHOR text(100), PUBLISHER text(100), KEYWORD text(200), "
         "USIA integer, GAMBAR blob, BAHASA text(20), KELAS text(10), PTGSNEW text(20), "
         "TGNEW date-time, PTGSEDIT text(20), TGEDIT date-time",
         {"iTitle(TITLE) nocase", "KDDIGITAL(KDDIGITAL) unique nocase"}},
        {DatabaseFile::Library,
         "eTITLE",
         "JENIS text(2), TITLE text(100)",
         {"iTITLE(TITLE) nocase"}},
        {DatabaseFile::Library, "eAUTHOR", "AUTHOR text(100)", {"iAUTHOR(AUTHOR) nocase"}},
        {DatabaseFile::Library,
         "ePUBLISHER",
         "PUBLISHER text(100)",
         {"iPUBLISHER(PUBLISHER) nocase"}},
        {DatabaseFile::Library,
         "tSTOCKTAKE",
         "STID text(20), NAME text(60), SCOPE text(10), FROMKLS text(3), FROMRAK text(3), "
         "FROMBRS text(3), TOKLS text(3), TORAK text(3), TOBRS text(3), KELAS text(10), "
         "OPENEDBY text(20), TGOPEN date-time, EXPECTED integer, STATUS text(1), CLOSEDBY text(20), "
         "TGCLOSE date-time",
         {"iSTID(STID) unique nocase", "iTGOPEN(TGOPEN) nocase"}},
        {DatabaseFile::Library,
         "tSTOCKEXPECT",
         "STID text(20), BLOCKNO integer, COPIES integer, ITEMS blob",
         {"iSTIDBLOCK(STID, BLOCKNO) unique case"}},
        {DatabaseFile::Library,
         "tSTOCKSCAN",
         "STID text(20), KDBARANG text(16), OUTCOME text(2), TGSCAN date-time, PETUGAS text(20), "
         "DESK text(40), CNKLS text(3), CNRAK text(3), CNBRS text(3)",
         {"iKDBARANG(KDBARANG, TGSCAN) nocase", "iSTIDDESK(STID, DESK) nocase"}},
        {DatabaseFile::Library,
         "tSTOCKSEEN",
         "STID text(20), KDBARANG text(16), OUTCOME text(2), EXPECTED integer, TGSCAN date-time, "
         "PETUGAS text(20), DESK text(40), TITLE text(100), CNKLS text(3), CNRAK text(3), "
         "CNBRS text(3), INFO text(100)",
         {"iSTIDCODE(STID, KDBARANG) unique nocase"}},
        {DatabaseFile::Library,
         "tNOTICE",
         "KDBARANG text(16), KDFANGGOTA text(30), TGPINJAM date-time, NOTICENO integer, "
         "TGNOTICE date-time, KELAS text(3), KDPETUGAS text(20)",
         {"iKDBARANG(KDBARANG) nocase", "iKDFANGGOTA(KDFANGGOTA) nocase"}},
        {DatabaseFile::Library,
         "tSTATPINJAM",
         "PERIODE text(7), KELAS text(3), DDC text(3), KELASBUKU text(10), TITLE text(100), "
         "JUMLAH integer",
         {"iKUNCI(PERIODE, KELAS, DDC, KELASBUKU, TITLE) case", "iPERIODE(PERIODE) case"}},
        {DatabaseFile::Library,
         "tNAIKKELAS",
         "NOMOR integer, KDFANGGOTA text(20), KELASLAMA text(3), KELASBARU text(3), KELUAR text(1), "
         "STATUS text(1), TGTRAN date-time, PETUGAS text(20)",
         {"iKDFANGGOTA(KDFANGGOTA) nocase", "iNOMOR(NOMOR) case"}},
        {DatabaseFile::Library,
         "tALUMNI",
         "KDFANGGOTA text(20), KELAS text(3), TGKELUAR date-time, NOMOR integer",
         {"iKDFANGGOTA(KDFANGGOTA) unique nocase"}},
    };
}

// Each test gets a fresh installation with one connection per database file. Members are destroyed
// in reverse order of declaration, so the three connections go before inst.
class SchemaTest : public ::testing::Test {
protected:
    // Every connection is pointed at its file inside the installation and opened before any test
    // body runs, so the tests can query all three files straight away.
    SchemaTest() {
        for (auto file : {DatabaseFile::Workstation, DatabaseFile::Users, DatabaseFile::Library}) {
            auto& c = connection(file);
            c.setFileName(inst.path(store::fileNameOf(file)));
            c.open();
        }
    }
    // Maps a file to its connection. Library breaks out of the switch into the final return, so
    // any value outside the three named cases also yields the library connection.
    store::Connection& connection(DatabaseFile file) {
        switch (file) {
            case DatabaseFile::Workstation:
                return workstation;
            case DatabaseFile::Users:
                return users;
            case DatabaseFile::Library:
                break;
        }
        return library;
    }

    testing_support::TempInstallation inst;
    store::Connection workstation{"dbSETCLT"}, users{"dbSETSRV"}, library{"dbTOVIRAK"};
};

// Each table is looked up through the connection of the file it belongs to, so a table placed in
// the wrong file shows up as missing. The ASSERT ends the whole test body at the first missing
// table, and later tables are not checked.
TEST_F(SchemaTest, EveryTableHoldsItsFieldsInStoredOrderAndItsIndexes) {
    for (const auto& expected : expectedTables()) {
        SCOPED_TRACE(expected.name);
        const store::TableDef* t = connection(expected.file).tableLayout(expected.name);
        ASSERT_NE(t, nullptr) << "missing from " << store::fileNameOf(expected.file);
        EXPECT_EQ(t->name, expected.name);
        EXPECT_EQ(renderFields(*t), expected.fields);
        EXPECT_EQ(renderIndexes(*t), expected.indexes);
    }
}

TEST_F(SchemaTest, EachFileHoldsExactlyItsTables) {
    // Three slots indexed by the file's integer value. This relies on the three DatabaseFile
    // values converting to 0, 1 and 2.
    std::vector<std::string> expectedNames[3];
    for (const auto& e : expectedTables())
        expectedNames[static_cast<int>(e.file)].push_back(e.name);
    for (auto file : {DatabaseFile::Workstation, DatabaseFile::Users, DatabaseFile::Library}) {
        SCOPED_TRACE(store::fileNameOf(file));
        std::vector<std::string> names;
        // Besides its tables a library file holds the search indexes (each
        // an FTS5 table with the engine's own tables behind it, one of them
        // its copy of the folded text); on a server they are indexes, not
        // tables.
        std::vector<std::string> textIndexTables;
        const store::Connection& c = connection(file);
        // The catalogue query depends on the backend. On PostgreSQL it reads information_schema,
        // limited to base tables in the current schema. Otherwise it reads sqlite_master, whose
        // type 'table' entries include the engine tables behind FTS5 indexes.
        const bool server = store::backendOf(c) == store::Connection::Backend::PostgreSQL;
        for (const auto& r :
             store::select(c, server ? "SELECT table_name::text FROM information_schema.tables WHERE "
                               "table_schema = current_schema() AND table_type = 'BASE TABLE'"
                             : "SELECT name FROM sqlite_master WHERE type='table'")) {
            const auto name = std::get<std::string>(r[0]);
            // The commit-marks table is skipped by exact name, so it never appears in either list.
            if (name == store::kCommitMarksTable) continue;  // the server engine's own
            // A name counts as part of a search index when it begins with any index's name. This
            // is a prefix match, so every table behind one index is caught. A plain table whose
            // name happened to start with an index name would be caught too.
            bool ofTextIndex = false;
            for (const auto& index : store::textIndexes())
                ofTextIndex = ofTextIndex || core::startsWith(name, index.name);
            (ofTextIndex ? textIndexTables : names).push_back(name);
        }
        std::sort(names.begin(), names.end());
        // Twelve such tables are expected in a local library file. None are expected anywhere
        // else, including a library file on the server, where the search indexes are not tables.
        EXPECT_EQ(textIndexTables.size(), file == DatabaseFile::Library && !server ? 2 * 6u : 0u);
        // Copied rather than referenced, so sorting here leaves expectedNames untouched for the
        // other files.
        auto expected = expectedNames[static_cast<int>(file)];
        std::sort(expected.begin(), expected.end());
        // An exact equality of sorted lists, so a table that exists but is not documented fails
        // just as a missing one does.
        EXPECT_EQ(names, expected);
    }
}

TEST_F(SchemaTest, LayoutIsFoundWhateverTheCaseOfTheTableName) {
    // The lookup ignores the case of the table name but returns the layout under its stored name,
    // which the next check confirms.
    const store::TableDef* t = library.tableLayout("TBUKU");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "tBUKU");
    // An unknown name gives nullptr rather than an error, which is why the first test checks for
    // null before dereferencing.
    EXPECT_EQ(library.tableLayout("tNOSUCHTABLE"), nullptr);
}

}  // namespace
