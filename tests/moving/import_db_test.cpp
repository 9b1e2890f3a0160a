// Importing copies and members into a library: what the preview says of each
// row, that the import writes exactly that, a batch that fails part-way, and
// the command line. Runs on the SQLite files and on the test server.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "membership/member_register.h"
#include "moving/import.h"
#include "moving/sheet_reader.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/key_values.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

// Fixed clock for every run; the expected item codes carry its date, 20261213, followed by a
// four-digit sequence of the day, as the test of sequence 9999 shows.
const core::DateTime kNow = core::DateTime::fromParts(2026, 12, 13, 9, 30);

// Each test gets a fresh temporary installation, with one connection on its library file and one
// on its users file, both opened in SetUp before the test body runs.
class ImportTest : public ::testing::Test {
protected:
    testing_support::TempInstallation inst;
    // Holds the catalogue tables (tBUKU, tTitle, tAuthor, tANGGOTA, tKELUARGA) that the import
    // writes and the helpers read back.
    store::Connection lib{"dbTOVIRAK"};
    // Holds the umum table whose LastRec variable is the item-code counter read by counter().
    store::Connection users{"dbSETSRV"};

    void SetUp() override {
        // Both connections get the same file, mode and open steps; the pairs bind each
        // connection's address to the path from the installation.
        for (auto [c, path] : {std::pair{&lib, inst.library()}, std::pair{&users, inst.users()}}) {
            c->setFileName(path);
            c->setMultiUser(true);
            c->open();
        }
    }

    std::string writeCsv(const std::string& name, const std::string& text) {
        const std::string path = inst.path(name);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned; binary mode keeps the "\n" endings exactly as
        // written.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Reads the whole sheet, maps its columns from the first row (the header) and runs the import;
    // write false gives the preview, write true imports. batchRows sets how many rows go into one
    // transaction.
    moving::ImportReport run(moving::ImportKind kind, const std::string& path, bool write,
                             std::size_t batchRows = 1000) {
        // Stored in the fixture member, so the sheet outlives this call.
        sheet = moving::readSheet(path);
        // EXPECT rather than ASSERT: a read error is recorded but the import still runs, so the
        // test shows what it does with that sheet.
        EXPECT_EQ(sheet.error, "");
        moving::ImportOptions options;
        options.write = write;
        options.now = kNow;
        options.batchRows = batchRows;
        // The name recorded on written rows; the copy test reads it back from PTGSNEW.
        options.user = "TESTER";
        return moving::runImport({&lib, &users, nullptr}, kind, sheet,
                                 moving::mappingFromHeader(kind, sheet.rows.front().cells),
                                 options);
    }

    // One field of a row found by key, or "<none>".
    std::string field(const char* table, const char* index, const std::string& key,
                      const char* name) {
        store::Table t(lib, table);
        t.setIndexName(index);
        t.open();
        return t.findKey({key}) ? t.asString(name) : "<none>";
    }
    std::int64_t count(const char* table) {
        store::Table t(lib, table);
        t.open();
        return t.recordCount();
    }
    std::string counter() {
        store::Table umum(users, "umum");
        return store::readVariable(umum, store::kCountersLayout, "LastRec").value_or("<none>");
    }
    // Inserts a copy straight into tBUKU, without the import, so that an import sees an item code
    // already in the catalogue.
    void addCopy(const std::string& code, const std::string& title) {
        store::Table t(lib, "tBUKU");
        t.open();
        t.insert();
        t.setString("KDBARANG", code);
        t.setString("TITLE", title);
        t.post();
    }
    // Makes the engine refuse inserting a copy with this title.
    void refuseTitle(const std::string& title) {
        // SQLite takes the condition in the trigger's WHEN clause and aborts with RAISE; the other
        // backend needs a trigger function first and then a row trigger that calls it.
        if (store::backendOf(lib) == store::Connection::Backend::SQLite) {
            store::execute(lib, "CREATE TRIGGER refuse BEFORE INSERT ON \"tBUKU\" WHEN NEW.\"TITLE\" = '" +
                        title + "' BEGIN SELECT RAISE(ABORT, 'refused by the engine'); END");
            return;
        }
        // Inside the single-quoted function body each doubled quote stands for one, so the title
        // and the message become quoted literals within the body.
        store::execute(lib,
            "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN IF NEW.\"TITLE\" "
            "= ''" +
            title + "'' THEN RAISE EXCEPTION ''refused by the engine''; END IF; RETURN NEW; END'");
        // The trigger runs before every row insert, so only the insert with this title raises, and
        // its message is what the report's failure text is expected to carry.
        store::execute(lib,
            "CREATE TRIGGER refuse BEFORE INSERT ON \"tBUKU\" FOR EACH ROW EXECUTE FUNCTION "
            "refuse()");
    }

    moving::Sheet sheet;
};

// "line outcome reason-start codes | entries" per row, for comparing runs.
std::string rowLine(const moving::RowResult& r) {
    std::string out = std::to_string(r.line) + " " + moving::outcomeName(r.outcome);
    if (!r.reason.empty()) out += ": " + r.reason;
    for (const auto& c : r.codes) out += " " + c;
    for (const auto& e : r.newEntries) out += " +" + e;
    return out;
}

TEST_F(ImportTest, CopyRowsPreviewedThenImportedAlike) {
    addCopy("OLD1", "Old copy");
    const std::string longTitle(101, 'T');
    const std::string path =
        writeCsv("copies.csv",
                 "Title,author,PUBLISHER,Isbn,Copies,Price,Item code\n"
                 "Bumi,Tere Liye,Gramedia,978-0-306-40615-7,2,\"45,000\",\n"  // 2
                 "bumi,TERE LIYE,,0306406152,1,,\n"  // 3: lists already named
                 "Api,,,9780306406158,1,,\n"         // 4
                 "Api,,,12345,1,,\n"                 // 5
                     + longTitle +
                     ",,,,1,,\n"                   // 6
                     "Api,,,,1,12a,\n"             // 7
                     "Old,,,,,,old1\n"             // 8
                     "Given,,,,,,X9\n"             // 9
                     "Given again,,,,,,x9\n"       // 10
                     "None,,,,0,,\n"               // 11
                     "Short,row\n"                 // 12
                     ",Nobody,,,1,,\n"             // 13
                     "Two with code,,,,2,,C2\n");  // 14
    const std::vector<std::string> expected = {
        "2 new 1202612130001 1202612130002 +TITLE: Bumi +AUTHOR: Tere Liye +PUBLISHER: Gramedia",
        "3 new 1202612130003",
        "4 bad value: the ISBN 9780306406158 has a bad check digit",
        "5 bad value: '12345' is not an ISBN (10 or 13 digits)",
        "6 bad value: TITLE is 101 characters long; the field holds 100",
        "7 bad value: the price '12a' is not a number",
        "8 duplicate in catalogue: the item code OLD1 is already in the catalogue",
        "9 new X9 +TITLE: Given",
        "10 duplicate in file: the item code X9 is also on line 9",
        "11 bad value: the number of copies '0' is not a whole number from 1 to 999",
        "12 bad value: the row has 2 cells; the header has 7",
        "13 bad value: TITLE is empty",
        "14 bad value: a row with an item code stands for one copy, not 2",
    };
    const std::int64_t before = count("tBUKU");
    // Preview first, then import, against the same expectations: the preview gives the same codes
    // the import then writes, so it does not move the counter, and only the import adds rows.
    for (bool write : {false, true}) {
        SCOPED_TRACE(write ? "import" : "preview");
        const auto report = run(moving::ImportKind::Copies, path, write);
        EXPECT_EQ(report.failure, "");
        std::vector<std::string> got;
        for (const auto& r : report.results) got.push_back(rowLine(r));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(report.counts.copies, 4);
        EXPECT_EQ(report.counts.newListEntries, 4);
        EXPECT_EQ(report.counts.refused(), 10);
        EXPECT_EQ(count("tBUKU"), before + (write ? 4 : 0));
    }
    EXPECT_EQ(field("tBUKU", "iKodeBuku", "1202612130002", "ISBN"), "978-0-306-40615-7");
    // The price is stored as the text of the cell, comma included.
    EXPECT_EQ(field("tBUKU", "iKodeBuku", "1202612130002", "SHARGA"), "45,000");
    EXPECT_EQ(field("tBUKU", "iKodeBuku", "1202612130002", "CNKLS"), "LIB");
    EXPECT_EQ(field("tBUKU", "iKodeBuku", "1202612130003", "TITLE"), "bumi");
    EXPECT_EQ(field("tBUKU", "iKodeBuku", "X9", "PTGSNEW"), "TESTER");
    // Looked up with the upper-case key, the author entry keeps the spelling of the first row that
    // named it.
    EXPECT_EQ(field("tAuthor", "iAUTHOR", "TERE LIYE", "AUTHOR"), "Tere Liye");
    EXPECT_EQ(count("tTitle"), 2);
    // The counter moved on to the last code the rules gave.
    EXPECT_EQ(counter(), "1202612130003");

    // The same file again: every row is now a duplicate or refused as before,
    // and the codes go on from the counter.
    const auto again = run(moving::ImportKind::Copies, path, false);
    EXPECT_EQ(rowLine(again.results[0]), "2 new 1202612130004 1202612130005");
    EXPECT_EQ(rowLine(again.results[7]),
              "9 duplicate in catalogue: the item code X9 is already in the catalogue");
}

TEST_F(ImportTest, BatchFailingPartWayIsRolledBackAndNamesTheLine) {
    refuseTitle("BOOM");
    const std::string path =
        writeCsv("boom.csv", "TITLE\nA\nB\nC\nBOOM\nD\n");  // batches of two: A B | C BOOM | D
    const auto report = run(moving::ImportKind::Copies, path, true, 2);
    EXPECT_NE(report.failure.find("The import stopped at line 5: "), std::string::npos)
        << report.failure;
    EXPECT_NE(report.failure.find("refused by the engine"), std::string::npos) << report.failure;
    EXPECT_NE(report.failure.find("The rows from line 4 on were not imported"), std::string::npos);
    // B was in the committed batch and kept its second code of the day.
    EXPECT_EQ(field("tBUKU", "iTitle", "B", "KDBARANG"), "1202612130002");
    EXPECT_EQ(field("tBUKU", "iTitle", "C", "KDBARANG"), "<none>");
    // The title entry that C's row made is rolled back with its copy.
    EXPECT_EQ(field("tTitle", "iTITLE", "C", "TITLE"), "<none>");
    EXPECT_EQ(field("tBUKU", "iTitle", "D", "KDBARANG"), "<none>");
    // The counter write belongs to the failed batch too, so it stays at the code B got.
    EXPECT_EQ(counter(), "1202612130002");
    EXPECT_EQ(report.counts.newRows, 2);
    // C, BOOM and D: the rolled-back batch and every row after it.
    EXPECT_EQ(report.counts.notImported, 3);
    ASSERT_EQ(report.refused.size(), 3u);
    EXPECT_EQ(report.refused[0].line, 4);
    EXPECT_EQ(report.refused[1].reason.substr(0, 14), "not imported: ");
    // Refused rows keep the cells read from the file, so they can be written out again.
    EXPECT_EQ(report.refused[2].cells, std::vector<std::string>{"D"});
}

// The window and the command line import the file as its rows come, a
// batch at a time; that gives the report the whole sheet gives, across
// batch seams, with a batch rolled back part-way too.
TEST_F(ImportTest, RowsReadAsTheyComeGiveTheReportOfTheWholeSheet) {
    addCopy("OLD1", "Old copy");
    refuseTitle("BOOM");
    // Lines: A takes two copies, B duplicates OLD1 ignoring case, C gives X1, D repeats it as x1,
    // E asks for 0 copies, F is a short row and G takes one copy.
    const std::string mixed = writeCsv("mixed.csv",
                                       "Title,Copies,Item code\n"
                                       "A,2,\n"
                                       "B,,old1\n"
                                       "C,,X1\n"
                                       "D,,x1\n"
                                       "E,0,\n"
                                       "F,1\n"
                                       "G,,\n");
    const std::string boom =
        writeCsv("boom2.csv", "Title,Item code\nA,Y1\nB,Y2\nC,Y3\nBOOM,Y4\nD,Y1\nE,Y5\n");
    // Everything a report says, one string.
    auto renderedReport = [](const moving::ImportReport& r) {
        std::string out = r.failure + "\n";
        for (const auto& row : r.results) out += rowLine(row) + "\n";
        // Refused rows follow the results, each with its line, reason and cells.
        for (const auto& f : r.refused) {
            out += std::to_string(f.line) + " " + f.reason + ":";
            for (const auto& cell : f.cells) out += " [" + cell + "]";
            out += "\n";
        }
        const auto& n = r.counts;
        for (int v : {n.rows, n.newRows, n.copies, n.newListEntries, n.duplicatesInCatalogue,
                      n.duplicatesInFile, n.badValues, n.notImported})
            out += std::to_string(v) + " ";
        return out;
    };
    // Reads rows from the file as the import asks for them, taking the mapping from the reader's
    // header rather than from a first row.
    auto streamed = [&](const std::string& path, bool write, std::size_t batchRows) {
        const auto rows = moving::SheetRows::open(path);
        EXPECT_EQ(rows->error(), "");
        moving::ImportOptions options;
        options.write = write;
        options.now = kNow;
        options.batchRows = batchRows;
        options.user = "TESTER";
        return moving::runImport(
            {&lib, &users, nullptr}, moving::ImportKind::Copies, *rows,
            moving::mappingFromHeader(moving::ImportKind::Copies, rows->header()), options);
    };
    // Batches of 1, 2, 3 and 1000 put the seam between C and its in-file duplicate D in different
    // places, and one batch covers the whole file; the report must not depend on where the seams
    // fall.
    for (std::size_t batchRows : {1, 2, 3, 1000}) {
        SCOPED_TRACE(batchRows);
        EXPECT_EQ(renderedReport(streamed(mixed, false, batchRows)),
                  renderedReport(run(moving::ImportKind::Copies, mixed, false, batchRows)));
    }
    // Batches of two: A B | C BOOM | D E; the second is rolled back.
    const auto report = streamed(boom, true, 2);
    // The two sentences of the failure are joined by "\r". Each result reads "not imported: not
    // imported: ..." because the outcome name is followed by a reason that starts with the same
    // words. Counts: 6 rows, 2 new, 2 copies, 2 title entries, 4 not imported.
    EXPECT_EQ(renderedReport(report),
              "The import stopped at line 5: refused by the engine\rThe rows from line 4 on were "
              "not imported; "
              "the rows before were.\n"
              "2 new Y1 +TITLE: A\n3 new Y2 +TITLE: B\n"
              "4 not imported: not imported: the import stopped at line 5\n"
              "5 not imported: not imported: refused by the engine\n"
              "6 not imported: not imported: the import stopped at line 5\n"
              "7 not imported: not imported: the import stopped at line 5\n"
              "4 not imported: the import stopped at line 5: [C] [Y3]\n"
              "5 not imported: refused by the engine: [BOOM] [Y4]\n"
              "6 not imported: the import stopped at line 5: [D] [Y1]\n"
              "7 not imported: the import stopped at line 5: [E] [Y5]\n"
              "6 2 2 2 0 0 0 4 ");
    EXPECT_EQ(field("tBUKU", "iKodeBuku", "Y2", "TITLE"), "B");
    EXPECT_EQ(field("tBUKU", "iKodeBuku", "Y3", "TITLE"), "<none>");
    EXPECT_EQ(field("tBUKU", "iKodeBuku", "Y5", "TITLE"), "<none>");
}

// A day's codes end at sequence 9999: the next copies are refused, never
// given a wrapped-round code that an earlier copy of the day already has.
TEST_F(ImportTest, CopiesBeyondTheDaysLastSequenceAreRefused) {
    {
        // The scope closes the table before the import opens its own.
        store::Table umum(users, "umum");
        ASSERT_TRUE(store::writeVariable(umum, store::kCountersLayout, "LastRec", "1202612139998"));
    }
    // A copy holding the day's first code, so a code that wrapped round past 9999 would collide
    // with it.
    addCopy("1202612130001", "Earlier today");
    const auto report = run(moving::ImportKind::Copies,
                            writeCsv("late.csv", "TITLE,COPIES\nA,1\nB,2\nC,1\n"), true);
    std::vector<std::string> got;
    for (const auto& r : report.results) got.push_back(rowLine(r));
    const std::string none =
        " bad value: no item code is left for 20261213: the codes of one day end at sequence 9999";
    EXPECT_EQ(got,
              (std::vector<std::string>{"2 new 1202612139999 +TITLE: A", "3" + none, "4" + none}));
    EXPECT_EQ(field("tBUKU", "iKodeBuku", "1202612130001", "TITLE"), "Earlier today");
    // No copy was given sequence 0000 either.
    EXPECT_EQ(field("tBUKU", "iKodeBuku", "1202612130000", "TITLE"), "<none>");
    EXPECT_EQ(counter(), "1202612139999");
}

// An old barcode of the same form as an earlier code of today is imported
// as it is and leaves the counter where the rules' codes put it.
TEST_F(ImportTest, OldBarcodeNeverMovesTheCounterBack) {
    {
        // The counter starts at sequence 500 of the same day.
        store::Table umum(users, "umum");
        ASSERT_TRUE(store::writeVariable(umum, store::kCountersLayout, "LastRec", "1202612130500"));
    }
    const auto report = run(moving::ImportKind::Copies,
                            writeCsv("old.csv", "TITLE,KDBARANG\nA,\nB,1202612130005\n"), true);
    ASSERT_EQ(report.counts.copies, 2);
    EXPECT_EQ(report.results[0].codes, std::vector<std::string>{"1202612130501"});
    EXPECT_EQ(counter(), "1202612130501");
}

TEST_F(ImportTest, MemberRowsWithTheMemberWindowRules) {
    {
        // Builds family RIVER with an address and member ANN through the register the member
        // window uses, so the import meets an existing family and member.
        store::Table families(lib, "tKELUARGA"), members(lib, "tANGGOTA");
        membership::MemberRegister reg(families, members);
        reg.open();
        ASSERT_EQ(reg.createFamily("RIVER").result, membership::Result::Done);
        ASSERT_EQ(reg.saveFamily("RIVER", {{"ALAMAT", "River Road 2"}}).result,
                  membership::Result::Done);
        ASSERT_EQ(reg.createMember("ANN", "RIVER").result, membership::Result::Done);
    }
    const std::string path =
        writeCsv("members.csv",
                 "Family code;Member code;Name;Class;Address;Maximum loans;Date of birth\n"
                 "river;bob;Bob;7A;;3;\n"                      // 2
                 "hill;CAT.HILL;Cat;;Hill St 1;;2010-02-30\n"  // 3
                 "hill;cat;Cat;;Hill St 1;;2010-02-03\n"       // 4
                 "HILL;dan.hill;Dan;;;x;\n"                    // 5
                 "river;ann;Ann;;;;\n"                         // 6
                 "hill;CAT;Cat again;;;;\n"                    // 7
                 "river;eve.hill;Eve;;;;\n"                    // 8
                 "ABCDEFGHIJKLMNO;x;X;;;;\n"                   // 9
                 ";y;Y;;;;\n"                                  // 10
                 "river;fay;Fay;ABCD;;;\n");                   // 11
    // The preview's lines are kept and the import must give the same ones.
    std::vector<std::string> preview;
    for (bool write : {false, true}) {
        SCOPED_TRACE(write ? "import" : "preview");
        const auto report = run(moving::ImportKind::Members, path, write);
        EXPECT_EQ(report.failure, "");
        std::vector<std::string> got;
        for (const auto& r : report.results) got.push_back(rowLine(r));
        if (!write)
            preview = got;
        else
            EXPECT_EQ(got, preview);
        ASSERT_EQ(got.size(), 10u);
        EXPECT_EQ(got[0], "2 new BOB.RIVER");
        EXPECT_EQ(got[1],
                  "3 bad value: Date Of Birth: '2010-02-30' is not a valid date (yyyy-mm-dd)");
        EXPECT_EQ(got[2], "4 new CAT.HILL +FAMILY: HILL");
        EXPECT_EQ(got[3], "5 bad value: Maximum to borrow: 'x' is not a valid integer value");
        EXPECT_EQ(got[4],
                  "6 duplicate in catalogue: the member code ANN.RIVER is already a member");
        EXPECT_EQ(got[5], "7 duplicate in file: the member code CAT.HILL is also on line 4");
        EXPECT_EQ(got[6],
                  "8 bad value: the member code eve.hill does not end with its family code RIVER");
        EXPECT_EQ(
            got[7],
            "9 bad value: Family Call Name \"ABCDEFGHIJKLMNO\" is longer than 14 characters.");
        EXPECT_EQ(got[8], "10 bad value: the family code is empty");
        EXPECT_EQ(got[9], "11 bad value: KELAS is 4 characters long; the field holds 3");
    }
    EXPECT_EQ(field("tANGGOTA", "iKDFANGGOTA", "BOB.RIVER", "MAXPINJAM"), "3");
    EXPECT_EQ(field("tANGGOTA", "iKDFANGGOTA", "BOB.RIVER", "ALAMAT"), "River Road 2");
    EXPECT_EQ(field("tANGGOTA", "iKDFANGGOTA", "BOB.RIVER", "KELAS"), "7A");
    // The file gives no value for this field, yet the member gets 7.
    EXPECT_EQ(field("tANGGOTA", "iKDFANGGOTA", "CAT.HILL", "LAMAPINJAM"), "7");
    // Only the first ten characters of the stored date are compared.
    EXPECT_EQ(field("tANGGOTA", "iKDFANGGOTA", "CAT.HILL", "DOB").substr(0, 10), "2010-02-03");
    EXPECT_EQ(field("tKELUARGA", "iKDFKELUARGA", "HILL", "ALAMAT"), "Hill St 1");
    // ANN from the setup plus BOB and CAT; the families are RIVER and HILL.
    EXPECT_EQ(count("tANGGOTA"), 3);
    EXPECT_EQ(count("tKELUARGA"), 2);
}

TEST_F(ImportTest, FilesWithNothingToImportWriteNothing) {
    const struct {
        const char* text;
        const char* failure;
    } cases[] = {
        {"TITLE,AUTHOR\n", "The file holds only its header row: there are no rows to import."},
        {"Name,Writer\nBumi,Tere\n", "No column is mapped to TITLE; it is needed for every row."},
    };
    // Each case overwrites x.csv; with write true, neither may add a row.
    for (const auto& c : cases) {
        const auto report = run(moving::ImportKind::Copies, writeCsv("x.csv", c.text), true);
        EXPECT_EQ(report.failure, c.failure);
        EXPECT_EQ(count("tBUKU"), 0);
    }
}

// Output and exit code of tovirak-setup.
std::pair<std::string, int> setup(const std::string& arguments) {
    // The shell command merges stderr into the captured output, so messages on either stream reach
    // the returned text.
    const std::string command = std::string(TOVIRAK_SETUP_PATH) + " " + arguments + " 2>&1";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    // Reads until fread gives 0; a null pipe skips the loop.
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pipe ? ::pclose(pipe) : -1;
    // -1 when the pipe could not be opened or the process did not exit normally.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(ImportTest, CommandLineCountsDryRunMappingAndRefusedRows) {
    // The file name holds a space, so the arguments are single-quoted for the shell; none of these
    // headers is mapped by default.
    const std::string path = writeCsv("old system.csv",
                                      "Book name;Writer;Copies\n"
                                      "Bumi;Tere Liye;2\n"
                                      "Api;;many\n");
    const std::string args = "'" + inst.dir() + "' '" + path + "'";

    auto [noMapping, rc0] = setup("--import copies " + args);
    // With no mapping, TITLE has no column and the command exits with 1.
    EXPECT_EQ(rc0, 1);
    EXPECT_TRUE(holds(noMapping, "No column is mapped to TITLE")) << noMapping;

    moving::NamedMapping named;
    named.name = "old system";
    // The saved header names differ from the file's only in case, and they still map.
    named.headerOfField = {{"TITLE", "book name"}, {"AUTHOR", "WRITER"}, {"COPIES", "Copies"}};
    ASSERT_EQ(moving::saveMapping(inst.dir(), moving::ImportKind::Copies, named), "");
    auto [dry, rc1] = setup("--import copies " + args + " --mapping 'old system' --dry-run");
    EXPECT_EQ(rc1, 1);  // a row was refused
    EXPECT_TRUE(holds(dry, "Rows read: 2\nRows to import: 1 (2 copies)\n")) << dry;
    EXPECT_TRUE(holds(dry, "Bad values: 1\n")) << dry;
    EXPECT_TRUE(holds(dry, "Dry run: nothing was written.")) << dry;
    EXPECT_EQ(count("tBUKU"), 0);

    // The mapping name is also accepted in the --mapping=value form.
    auto [done, rc2] = setup("--import copies " + args + " --mapping='old system'");
    EXPECT_TRUE(holds(done, "Rows imported: 1 (2 copies)\n")) << done;
    EXPECT_TRUE(holds(done, "Refused rows written to " + inst.path("old system-refused.csv")))
        << done;
    EXPECT_EQ(count("tBUKU"), 2);
    std::ifstream refused(inst.path("old system-refused.csv"), std::ios::binary);
    std::stringstream text;
    text << refused.rdbuf();
    // The refused file is written with commas and "\r\n" endings though the input used semicolons:
    // the row's original cells, then its line and its reason.
    EXPECT_EQ(text.str(),
              "\xEF\xBB\xBF"
              "Book name,Writer,Copies,REFUSED LINE,REASON\r\n"
              "Api,,many,3,the number of copies 'many' is not a whole number from 1 to 999\r\n");

    // A mapping name that is not saved exits with 1; an import kind that is not known exits with
    // 2, and neither changes the two copies already written.
    auto [unknown, rc3] = setup("--import copies " + args + " --mapping nothing");
    EXPECT_EQ(rc3, 1);
    EXPECT_TRUE(holds(unknown, "there is no copies mapping named \"nothing\"")) << unknown;
    auto [wrong, rc4] = setup("--import books " + args);
    EXPECT_EQ(rc4, 2);
    EXPECT_EQ(count("tBUKU"), 2);
}

}  // namespace
