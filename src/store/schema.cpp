/*
 * Holds the fixed layout of the three database files and answers lookups against it. Each table is
 * built from small field and index helpers. The order of the fields in each list is the order of
 * the stored columns. All three table lists are built together on the first call to tablesOf and
 * kept for the life of the program, so the references and pointers that tablesOf and findTableDef
 * hand out never dangle. declaredType and fieldFromDeclared translate between field definitions
 * and SQL type text, and createStatements turns a table into SQL through the SQLite writer.
 */
#include "store/schema.h"

#include <regex>

#include "core/text.h"
#include "store/sql_writer.h"

namespace store {

namespace {

// Only text fields carry a width. Every other helper stores 0, and declaredType ignores the width
// for those types. The one Char field, IO, is written out inline in bookFields because no helper
// builds that type.
FieldDef text(const char* name, int width) { return {name, FieldType::Text, width}; }
FieldDef integer(const char* name) { return {name, FieldType::Integer, 0}; }
FieldDef number(const char* name) { return {name, FieldType::Float, 0}; }
FieldDef date(const char* name) { return {name, FieldType::Date, 0}; }
FieldDef dateTime(const char* name) { return {name, FieldType::DateTime, 0}; }
FieldDef blob(const char* name) { return {name, FieldType::Blob, 0}; }

// Indexes built here are case-blind by default, unlike IndexDef's own default of false. An index
// compares exactly only where a caller passes false, as iUsername, iSTIDBLOCK, iPERIODE, iKUNCI
// and iNOMOR do.
IndexDef index(const char* name, std::vector<std::string> fields, bool unique = false,
               bool caseInsensitive = true) {
    // Brace-initialises IndexDef in its member order: name, fields, unique, caseInsensitive.
    // Reordering those members would silently swap the two flags.
    return {name, std::move(fields), unique, caseInsensitive};
}

// One row per physical copy; the withdrawn and withdrawal-batch tables share it.
std::vector<FieldDef> bookFields() {
    // Each call builds a fresh vector, so tBUKU, tHIBAH and tHIBAHt each own an identical copy.
    // Adding, moving or resizing a field here changes the stored layout of all three tables at
    // once.
    return {text("JENIS", 2),       text("TITLE", 100),     text("AUTHOR", 100),
            text("PUBLISHER", 100), text("OC", 1),          text("CNKLS", 3),
            text("CNRAK", 3),       text("CNBRS", 3),       text("CNTG", 8),
            text("CNNUM", 4),       text("UDC", 1),         text("KELAS", 10),
            integer("USIA"),        text("ISBN", 20),       blob("GAMBAR"),
            text("STATUS", 1),      text("KONDISI", 6),     date("TGBELI"),
            text("SHARGA", 15),     text("NMTOKO", 50),     text("NMDONATUR", 50),
            text("KDANGGOTA", 20),  text("KDFANGGOTA", 20), text("PTGSNEW", 20),
            {"IO", FieldType::Char, 1}, text("KEYWORD", 200), text("KDBARANG", 16),
            text("DDC", 7),         text("BAHASA", 3),      text("SIMPANFILE", 200),
            dateTime("TGNEW"),      dateTime("TGEDIT"),     text("PTGSEDIT", 20),
            text("KDPETUGASB", 20), text("KDPETUGASR", 20), text("KDPETUGASH", 20),
            date("TGPINJAM"),       date("TGJANJI"),        date("TGKEMBALI"),
            dateTime("TGHAPUS")};
}

// The loan record shared by open loans, history and the two batches.
std::vector<FieldDef> loanFields() {
    // tKARTUb, tKARTUr, tKARTU and tSEJARAH share this list in the same way, so a change to any
    // field here reaches all four tables and their stored column order.
    return {dateTime("TGTRAN"),     text("KDBARANG", 16),   text("TITLE", 100),
            text("AUTHOR", 100),    text("PUBLISHER", 100), text("KDFANGGOTA", 30),
            text("NMANGGOTA", 40),  text("KDFKELUARGA", 14), text("KDPETUGASB", 20),
            text("KDPETUGASR", 20), dateTime("TGPINJAM"),   dateTime("TGJANJI"),
            dateTime("TGKEMBALI"),  text("STATUS", 2),      integer("DENDAHARI"),
            number("DENDA"),        number("DENDAPAID"),    text("INFO", 200),
            text("KELAS", 3)};
}

// Yields the 3 shared fields first, then nine for the MR prefix and nine for MS, 21 in all. The
// order runs KDFKELUARGA, ALAMAT, TELP, MRNAMA through MRGAMBAR, then MSNAMA through MSGAMBAR.
std::vector<FieldDef> familyFields() {
    std::vector<FieldDef> f = {text("KDFKELUARGA", 20), text("ALAMAT", 100), text("TELP", 20)};
    for (const char* p : {"MR", "MS"}) {
        // A std::string is needed before appending, because adding two string literals (two const
        // char pointers) with + does not compile.
        std::string s(p);
        f.push_back({s + "NAMA", FieldType::Text, 40});
        f.push_back({s + "KANTOR", FieldType::Text, 80});
        f.push_back({s + "ALAMAT", FieldType::Text, 100});
        f.push_back({s + "TELP", FieldType::Text, 40});
        f.push_back({s + "HP", FieldType::Text, 60});
        f.push_back({s + "PINBB", FieldType::Text, 40});
        f.push_back({s + "EMAIL", FieldType::Text, 80});
        f.push_back({s + "WEB", FieldType::Text, 100});
        f.push_back({s + "GAMBAR", FieldType::Blob, 0});
    }
    return f;
}

// These are the workstation file's tables. tKARTUb and tKARTUr use the loan field list and tHIBAHt
// uses the book field list. All three are indexed on KDBARANG without uniqueness, so one code may
// appear in several rows.
std::vector<TableDef> workstationTables() {
    return {
        {"SISTEM", {text("VAR", 20), text("ISI", 255)}, {index("iVAR", {"VAR"})}},
        {"tCetakLabel",
         {text("KDBARANG", 16), text("TITLE", 100), text("CNKLS", 3), text("CNRAK", 3),
          text("CNBRS", 3), text("UDC", 1), text("DDC", 7), text("AUT", 100)},
         {index("iKDBARANG", {"KDBARANG"})}},
        {"tCetakMember",
         {text("KDFANGGOTA", 20), text("KDFKELUARGA", 20), text("NMANGGOTA", 40)},
         {index("iKDFANGGOTA", {"KDFANGGOTA"})}},
        {"tKARTUb", loanFields(), {index("iKDBARANG", {"KDBARANG"})}},
        {"tKARTUr", loanFields(), {index("iKDBARANG", {"KDBARANG"})}},
        {"tHIBAHt", bookFields(), {index("iKodeBuku", {"KDBARANG"})}},
    };
}

// Both fields of iUsername compare exactly, so a name that differs only in case is another login.
// umum's iKasus takes the case-blind default.
std::vector<TableDef> userTables() {
    return {
        // Login names and passwords compare with regard to case. USERPSWD
        // holds a password hash (self-describing Argon2id text, under 128).
        {"USER",
         {text("USERNAME", 20), text("USERPSWD", 128), integer("USERLEVEL"), text("USERID", 20)},
         {index("iUsername", {"USERNAME", "USERPSWD"}, false, false)}},
        {"umum", {text("KASUS", 20), text("KATA", 30)}, {index("iKasus", {"KASUS"})}},
    };
}

std::vector<TableDef> libraryTables() {
    // The member and digital lists are used once each, by tANGGOTA and eDIGITAL, so unlike the
    // book and loan lists they are not shared between tables.
    std::vector<FieldDef> member = {
        text("KDFANGGOTA", 20), text("KDFKELUARGA", 20), text("NMANGGOTA", 40),
        text("ALAMAT", 100),    text("TELP", 20),        text("HP", 40),
        text("EMAIL", 40),      blob("GAMBAR"),          text("KELAS", 3),
        text("WEB", 40),        number("DENDA"),         integer("MAXPINJAM"),
        integer("LAMAPINJAM"),  integer("JLHPINJAM"),    date("DOB")};
    std::vector<FieldDef> digital = {
        text("JENIS", 2),        text("LI", 6),          text("SIMPANFILE", 200),
        text("KDDIGITAL", 16),   text("EA", 1),          text("TITLE", 100),
        text("AUTHOR", 100),     text("PUBLISHER", 100), text("KEYWORD", 200),
        integer("USIA"),         blob("GAMBAR"),         text("BAHASA", 20),
        text("KELAS", 10),       text("PTGSNEW", 20),    dateTime("TGNEW"),
        text("PTGSEDIT", 20),    dateTime("TGEDIT")};
    // The unique indexes are iKodeBuku on tBUKU, iKDFANGGOTA on tANGGOTA and tALUMNI, iKDFKELUARGA
    // on tKELUARGA, KDDIGITAL on eDIGITAL, iSTID, iSTIDBLOCK and iSTIDCODE. tHIBAH keeps iKodeBuku
    // non-unique, so a code may repeat there but not in tBUKU.
    return {
        {"tBUKU",
         bookFields(),
         {index("iKodeBuku", {"KDBARANG"}, true), index("iTitle", {"TITLE"}),
          index("iAuthor", {"AUTHOR"}), index("iPublisher", {"PUBLISHER"}),
          index("ilOPNAME", {"CNKLS", "CNRAK", "CNBRS"}), index("iDDC", {"DDC", "UDC", "AUTHOR"}),
          index("iTGPINJAM", {"TGPINJAM"}), index("iTGJANJI", {"TGJANJI"}),
          index("iSTATUS", {"STATUS"}), index("iTGNEW", {"TGNEW"})}},
        {"tTitle", {text("JENIS", 2), text("TITLE", 100)}, {index("iTITLE", {"TITLE"})}},
        {"tAuthor", {text("AUTHOR", 100)}, {index("iAUTHOR", {"AUTHOR"})}},
        {"tPublisher", {text("PUBLISHER", 100)}, {index("iPUBLISHER", {"PUBLISHER"})}},
        {"tUDC", {text("UDC", 1), text("Keterangan", 14)}, {index("iUDC", {"UDC"})}},
        {"tDDC", {text("DDC", 3), text("Keterangan", 120)}, {index("iDDC", {"DDC"})}},
        {"tBAHASA", {text("BAHASA", 14)}, {index("iBAHASA", {"BAHASA"})}},
        {"tANGGOTA",
         member,
         {index("iKDFANGGOTA", {"KDFANGGOTA"}, true), index("iKDFKELUARGA", {"KDFKELUARGA"})}},
        {"tKELUARGA", familyFields(), {index("iKDFKELUARGA", {"KDFKELUARGA"}, true)}},
        {"tKARTU",
         loanFields(),
         {index("iKDBARANG", {"KDBARANG"}), index("iKDFANGGOTA", {"KDFANGGOTA"}),
          index("iTGPINJAM", {"TGPINJAM"}), index("iTGJANJI", {"TGJANJI"})}},
        {"tSEJARAH",
         loanFields(),
         {index("iKDBARANG", {"KDBARANG"}), index("iKDFANGGOTA", {"KDFANGGOTA"}),
          index("iTGPINJAM", {"TGPINJAM"}), index("iTGKEMBALI", {"TGKEMBALI"})}},
        {"tHIBAH", bookFields(),
         {index("iKodeBuku", {"KDBARANG"}), index("iTGHAPUS", {"TGHAPUS"})}},
        {"eDIGITAL", digital,
         {index("KDDIGITAL", {"KDDIGITAL"}, true), index("iTitle", {"TITLE"})}},
        {"eTITLE", {text("JENIS", 2), text("TITLE", 100)}, {index("iTITLE", {"TITLE"})}},
        {"eAUTHOR", {text("AUTHOR", 100)}, {index("iAUTHOR", {"AUTHOR"})}},
        {"ePUBLISHER", {text("PUBLISHER", 100)}, {index("iPUBLISHER", {"PUBLISHER"})}},
        // Stock take at the shelf: the sessions, each session's expected
        // list frozen at creation (packed in blocks of copies, written once
        // and read whole), every scan as it came, and the first scan of each
        // code per session (its unique key keeps desks scanning at once from
        // counting a copy twice).
        {"tSTOCKTAKE",
         {text("STID", 20), text("NAME", 60), text("SCOPE", 10), text("FROMKLS", 3),
          text("FROMRAK", 3), text("FROMBRS", 3), text("TOKLS", 3), text("TORAK", 3),
          text("TOBRS", 3), text("KELAS", 10), text("OPENEDBY", 20), dateTime("TGOPEN"),
          integer("EXPECTED"), text("STATUS", 1), text("CLOSEDBY", 20), dateTime("TGCLOSE")},
         {index("iSTID", {"STID"}, true), index("iTGOPEN", {"TGOPEN"})}},
        {"tSTOCKEXPECT",
         {text("STID", 20), integer("BLOCKNO"), integer("COPIES"), blob("ITEMS")},
         {index("iSTIDBLOCK", {"STID", "BLOCKNO"}, true, false)}},
        {"tSTOCKSCAN",
         {text("STID", 20), text("KDBARANG", 16), text("OUTCOME", 2), dateTime("TGSCAN"),
          text("PETUGAS", 20), text("DESK", 40), text("CNKLS", 3), text("CNRAK", 3),
          text("CNBRS", 3)},
         {index("iSTIDDESK", {"STID", "DESK"}), index("iKDBARANG", {"KDBARANG", "TGSCAN"})}},
        {"tSTOCKSEEN",
         {text("STID", 20), text("KDBARANG", 16), text("OUTCOME", 2), integer("EXPECTED"),
          dateTime("TGSCAN"), text("PETUGAS", 20), text("DESK", 40), text("TITLE", 100),
          text("CNKLS", 3), text("CNRAK", 3), text("CNBRS", 3), text("INFO", 100)},
         {index("iSTIDCODE", {"STID", "KDBARANG"}, true)}},
        // The overdue notices printed: one row per loan and printing. A loan
        // is named by its copy, its borrower and its borrow time; NOTICENO
        // counts that loan's notices from 1.
        {"tNOTICE",
         {text("KDBARANG", 16), text("KDFANGGOTA", 30), dateTime("TGPINJAM"), integer("NOTICENO"),
          dateTime("TGNOTICE"), text("KELAS", 3), text("KDPETUGAS", 20)},
         {index("iKDBARANG", {"KDBARANG"}), index("iKDFANGGOTA", {"KDFANGGOTA"})}},
        // Anonymous loan counts by month (yyyy-mm), borrower's class, Dewey
        // hundred, the copy's class tag and title; no member. Written with
        // every posted loan, so statistics outlive an emptied history. The
        // month index compares exactly, so a month's rows are read from it.
        {"tSTATPINJAM",
         {text("PERIODE", 7), text("KELAS", 3), text("DDC", 3), text("KELASBUKU", 10),
          text("TITLE", 100), integer("JUMLAH")},
         {index("iPERIODE", {"PERIODE"}, false, false),
          index("iKUNCI", {"PERIODE", "KELAS", "DDC", "KELASBUKU", "TITLE"}, false, false)}},
        // The year-end class changes, one row per member moved or leaving:
        // NOMOR numbers the change, STATUS "A" applied, "U" undone.
        {"tNAIKKELAS",
         {integer("NOMOR"), text("KDFANGGOTA", 20), text("KELASLAMA", 3), text("KELASBARU", 3),
          text("KELUAR", 1), text("STATUS", 1), dateTime("TGTRAN"), text("PETUGAS", 20)},
         {index("iNOMOR", {"NOMOR"}, false, false), index("iKDFANGGOTA", {"KDFANGGOTA"})}},
        // Members who left the school: marked, never deleted, so their
        // history stays. KELAS is the class they left from.
        {"tALUMNI",
         {text("KDFANGGOTA", 20), text("KELAS", 3), dateTime("TGKELUAR"), integer("NOMOR")},
         {index("iKDFANGGOTA", {"KDFANGGOTA"}, true)}},
    };
}

// Double quotes make SQL read the text as an identifier. A table named USER, a word the SQL
// standard reserves, therefore still reads as a name in generated statements.
std::string quoteIdentifier(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

// The switch covers every enumerator. A value cast from outside the enum falls through and yields
// an empty name.
std::string fileNameOf(DatabaseFile file) {
    switch (file) {
        case DatabaseFile::Workstation: return "SETCLT.ABS";
        case DatabaseFile::Users: return "SETSRV.ABS";
        case DatabaseFile::Library: return "TOVIRAK.ABS";
    }
    return {};
}

// The three function-local statics are each initialised once, on the first call, with thread-safe
// initialisation guaranteed by the language, and they live until program exit. A value outside the
// enum leaves the switch and gets the library list.
const std::vector<TableDef>& tablesOf(DatabaseFile file) {
    static const std::vector<TableDef> workstation = workstationTables();
    static const std::vector<TableDef> users = userTables();
    static const std::vector<TableDef> library = libraryTables();
    switch (file) {
        case DatabaseFile::Workstation: return workstation;
        case DatabaseFile::Users: return users;
        case DatabaseFile::Library: break;
    }
    return library;
}

// Searches Workstation, then Users, then Library, and returns the first name that matches
// regardless of case; for example "tkartu" finds tKARTU. Returns nullptr when no file has the
// table. The pointer refers into the static lists, so it stays valid.
const TableDef* findTableDef(const std::string& name) {
    for (auto file : {DatabaseFile::Workstation, DatabaseFile::Users, DatabaseFile::Library})
        for (const auto& t : tablesOf(file))
            if (core::equalsIgnoreCase(t.name, name)) return &t;
    return nullptr;
}

// Width goes only into the two text types: a Text field of width 100 becomes VARCHAR(100) and a
// Char of width 1 becomes CHAR(1). A type value outside the enum falls back to BLOB.
std::string declaredType(const FieldDef& field) {
    switch (field.type) {
        case FieldType::Text: return "VARCHAR(" + std::to_string(field.width) + ")";
        case FieldType::Char: return "CHAR(" + std::to_string(field.width) + ")";
        case FieldType::Integer: return "INTEGER";
        case FieldType::Float: return "FLOAT";
        case FieldType::Date: return "DATE";
        case FieldType::DateTime: return "TIMESTAMP";
        case FieldType::Blob: return "BLOB";
    }
    return "BLOB";
}

// Reverses declaredType, so each type it writes reads back as the same type and width. It also
// accepts the common aliases INT, REAL, DOUBLE, DATETIME and TEXT.
std::optional<FieldDef> fieldFromDeclared(const std::string& name, const std::string& declared) {
    static const std::regex sized(R"(^\s*(VARCHAR|CHAR)\s*\(\s*(\d+)\s*\)\s*$)", std::regex::icase);
    std::smatch m;
    // The text is trimmed and upper-cased before matching. "  varchar( 40 ) " becomes "VARCHAR( 40
    // )", matches the sized pattern and gives a Text field of width 40.
    std::string upper = core::asciiUpper(core::trim(declared));
    if (std::regex_match(upper, m, sized)) {
        // Group 1 is already upper case, so an exact comparison with CHAR is enough; VARCHAR takes
        // the Text branch.
        FieldType t = m[1] == "CHAR" ? FieldType::Char : FieldType::Text;
        return FieldDef{name, t, std::stoi(m[2])};
    }
    if (upper == "INTEGER" || upper == "INT") return FieldDef{name, FieldType::Integer, 0};
    if (upper == "FLOAT" || upper == "REAL" || upper == "DOUBLE")
        return FieldDef{name, FieldType::Float, 0};
    if (upper == "DATE") return FieldDef{name, FieldType::Date, 0};
    if (upper == "TIMESTAMP" || upper == "DATETIME") return FieldDef{name, FieldType::DateTime, 0};
    if (upper == "BLOB") return FieldDef{name, FieldType::Blob, 0};
    // An empty declared type, which SQLite allows on a column, reads as Text of width 0. Any other
    // unrecognised type, such as NUMERIC, gives nullopt.
    if (upper == "TEXT" || upper.empty()) return FieldDef{name, FieldType::Text, 0};
    return std::nullopt;
}

// Delegates wholly to the SQLite writer's createTable, so the order of the statements and the text
// of each index come from there, whatever engine a connection would use.
std::vector<std::string> createStatements(const TableDef& table) { return sqliteWriter().createTable(table); }

}  // namespace store
