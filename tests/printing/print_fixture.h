/*
 * Builds each print test on a fresh temporary installation and opens one Workstation's data module
 * over that installation's workstation and library files. The row helpers insert through that
 * module's tables, so every row a test adds is visible to whatever code reads the same DataModule.
 * The library connection is opened multi-user, which lets a second Workstation from
 * sameWorkstationElsewhere open the same files alongside the first. Construction also makes sure a
 * GUI application exists before any test body runs.
 */
#pragma once
// A fresh installation with one workstation's data module open on it, and
// helpers that put copies and members into the library.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "printing/docx_support.h"
#include "store/data_module.h"
#include "store/table.h"
#include "support/fixture.h"

namespace print_test {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Workstation {
    store::DataModule data;
    Workstation(const std::string& workstationFile, const std::string& libraryFile) {
        data.dbSETCLT.setFileName(workstationFile);
        data.dbTOVIRAK.setFileName(libraryFile);
        // Multi-user is set on the library before it is opened, so another Workstation over the
        // same file can open it as well.
        data.dbTOVIRAK.setMultiUser(true);
        data.dbSETCLT.open();
        data.dbTOVIRAK.open();
    }
};

class PrintTest : public ::testing::Test {
protected:
    // inst is declared before desk, so C++ builds it first and desk can take its file paths here;
    // swapping the two member declarations would hand desk paths of an unbuilt installation.
    explicit PrintTest(bool demo = false) : inst(demo), desk(inst.workstation(), inst.library()) {
        docx_test::ensureGuiApplication();
    }

    store::DataModule& data() { return desk.data; }
    std::string systemDirectory() const { return inst.dir(); }
    std::string databaseDirectory() const { return inst.dir() + "/"; }

    // Each call inserts and posts exactly one row, and every field value is written as a string.
    void addRow(const char* object, const Fields& values) {
        store::Table& t = data().openTable(object, "");
        t.insert();
        for (const auto& [field, value] : values) t.setString(field, value);
        t.post();
    }
    void addCopy(const std::string& code, const std::string& title, const std::string& room = "LIB",
                 const std::string& rack = "R01", const std::string& row = "001") {
        // Unless given, a copy lands in room LIB, rack R01, row 001.
        addRow("tbBUKU", {{"JENIS", "1"}, {"KDBARANG", code}, {"TITLE", title}, {"AUTHOR", "Author of " + title},
                          {"CNKLS", room}, {"CNRAK", rack}, {"CNBRS", row}, {"UDC", "8"}, {"DDC", "813"}});
    }
    void addMember(const std::string& callName, const std::string& family, const std::string& name) {
        // The member code joins call name and family with a dot: ANI and F01 give ANI.F01.
        addRow("tbANGGOTA", {{"KDFANGGOTA", callName + "." + family}, {"KDFKELUARGA", family}, {"NMANGGOTA", name}});
    }

    // A second workstation sharing this one's files.
    std::unique_ptr<Workstation> sameWorkstationElsewhere() {
        return std::make_unique<Workstation>(inst.workstation(), inst.library());
    }

    testing_support::TempInstallation inst;
    Workstation desk;
};

}  // namespace print_test
