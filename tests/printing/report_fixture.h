/*
 * Sets report tests up on a fresh temporary installation whose library database is opened
 * multi-user on one connection, and seeds that database with a small fixed library. addRow opens
 * the named table, inserts one row, sets every field from a string and posts it. addSmallLibrary
 * calls it for book copies, current loans, loan history, withdrawn copies and families, chosen so
 * that each index sorts the three copies in a different order. commandOutput runs outside programs
 * and gathers what they print, so tests can check written files.
 */
#pragma once
// A fresh installation with a small library for the report tests: three
// copies whose orders differ in every index, open loans, history rows,
// withdrawn copies and two families.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue_fixture.h"
#include "store/connection.h"
#include "store/table.h"
#include "support/fixture.h"

namespace report_test {

using FieldValues = std::vector<std::pair<std::string, std::string>>;

// Output of a shell command, for the outside readers (pdftotext, soffice).
inline std::string commandOutput(const std::string& command) {
    // Collects standard output only, in 4096-byte reads; if popen fails the result is empty, and
    // the exit status is ignored.
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

class ReportTest : public ::testing::Test {
protected:
    ReportTest() {
        // Makes sure a GUI application exists before the library is opened.
        catalogue_test::ensureGuiApplication();
        lib.setFileName(inst.library());
        lib.setMultiUser(true);
        lib.open();
    }

    void addRow(const std::string& table, const FieldValues& values) {
        // Each call uses a fresh Table on the shared connection, so every row is posted on its
        // own.
        store::Table t(lib, table);
        t.open();
        t.insert();
        for (const auto& [field, value] : values) t.setString(field, value);
        t.post();
    }

    // Copies ...0001 to ...0003: every index puts them in another order.
    void addSmallLibrary() {
        // Titles Cahaya, Api, Bumi sort as 2,3,1; authors Budi, Yo, Antara as 3,1,2; publishers
        // Alfa, Zeta, Mitra as 1,3,2; DDC 300, 500, 100 as 3,1,2. Only this copy has status B, a
        // loan date and a member.
        addRow("tBUKU", {{"KDBARANG", "1202001010001"},
                         {"TITLE", "Cahaya"},
                         {"AUTHOR", "Budi"},
                         {"PUBLISHER", "Alfa"},
                         {"CNKLS", "C"},
                         {"CNRAK", "1"},
                         {"CNBRS", "1"},
                         {"DDC", "300"},
                         {"UDC", "3"},
                         {"STATUS", "B"},
                         {"TGNEW", "2020-01-02 08:00:00"},
                         {"TGPINJAM", "2020-02-03"},
                         {"KDFANGGOTA", "ANI.F01"}});
        // Entered on 1 January at 15:30, after 0003 at 10:00, so the input-date order is 3,2,1.
        addRow("tBUKU", {{"KDBARANG", "1202001010002"},
                         {"TITLE", "Api"},
                         {"AUTHOR", "Yo"},
                         {"PUBLISHER", "Zeta"},
                         {"CNKLS", "A"},
                         {"DDC", "500"},
                         {"UDC", "5"},
                         {"STATUS", "A"},
                         {"TGNEW", "2020-01-01 15:30:00"}});
        addRow("tBUKU", {{"KDBARANG", "1202001010003"},
                         {"TITLE", "Bumi"},
                         {"AUTHOR", "Antara"},
                         {"PUBLISHER", "Mitra"},
                         {"CNKLS", "B"},
                         {"DDC", "100"},
                         {"UDC", "1"},
                         {"STATUS", "A"},
                         {"TGNEW", "2020-01-01 10:00:00"}});
        // Every loan row gets the same title, Book, and the same note.
        auto loan = [&](const char* table, const char* code, const char* member, const char* cls,
                        const char* borrowed, const char* due, const char* returned) {
            addRow(table, {{"KDBARANG", code},
                           {"TITLE", "Book"},
                           {"KDFANGGOTA", member},
                           {"KELAS", cls},
                           {"TGPINJAM", borrowed},
                           {"TGJANJI", due},
                           {"TGKEMBALI", returned},
                           {"INFO", "note"}});
        };
        // Borrowed on 02-03, 02-01 and 02-02, so the borrow order is 2,3,1; due on 02-10, 02-15
        // and 02-05, so the due order is 3,1,2.
        loan("tKARTU", "1202001010001", "ANI.F01", "7A", "2020-02-03", "2020-02-10", "");
        loan("tKARTU", "1202001010002", "BUDI.F02", "8B", "2020-02-01", "2020-02-15", "");
        loan("tKARTU", "1202001010003", "ANI.F01", "7A", "2020-02-02", "2020-02-05", "");
        // History rows: borrowed 01-05 and 01-03 give order 2,1, and returned 01-20 and 01-25 give
        // order 1,2.
        loan("tSEJARAH", "1202001010001", "BUDI.F02", "8B", "2020-01-05", "2020-01-12",
             "2020-01-20");
        loan("tSEJARAH", "1202001010002", "ANI.F01", "7A", "2020-01-03", "2020-01-10",
             "2020-01-25");
        // 0005 is inserted first but was withdrawn a day after 0004, so the date-delete order is
        // 4,5.
        addRow("tHIBAH", {{"KDBARANG", "1202001010005"},
                          {"TITLE", "Old"},
                          {"TGHAPUS", "2020-03-02 10:00:00"},
                          {"KDPETUGASH", "Admin"}});
        addRow("tHIBAH", {{"KDBARANG", "1202001010004"},
                          {"TITLE", "Torn"},
                          {"TGHAPUS", "2020-03-01 10:00:00"},
                          {"KDPETUGASH", "Admin"}});
        // F02 is inserted before F01, so the address book's F01-first order can only come from its
        // index.
        addRow("tKELUARGA", {{"KDFKELUARGA", "F02"},
                             {"ALAMAT", "Jalan Dua"},
                             {"MRNAMA", "Bapak Dua"},
                             {"MSNAMA", "Ibu Dua"}});
        addRow("tKELUARGA", {{"KDFKELUARGA", "F01"},
                             {"ALAMAT", "Jalan Satu"},
                             {"MRNAMA", "Bapak Satu"},
                             {"MSNAMA", "Ibu Satu"}});
    }

    // inst is declared before lib, so the installation's paths exist when the constructor body
    // opens lib.
    testing_support::TempInstallation inst;
    store::Connection lib{"dbTOVIRAK"};
};

}  // namespace report_test
