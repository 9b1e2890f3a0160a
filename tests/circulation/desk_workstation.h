#pragma once
// One workstation of the demo library: its own workstation file and its own
// connections to the shared library file, as a desk opens them. Used by the
// desk tests and by the programs that race several desks in real processes.

#include <cstdio>
#include <string>

#include "store/data_module.h"

namespace circulation_test {

// Demo facts: ELDEST.RIVERSIDE (max 2) holds 1202611020001; ANI.RIVERSIDE
// (max 3) holds 1202611020012; every member pays 500 a day and borrows for
// 7 days. 1202611020002..0011 are free copies never lent.
inline constexpr const char* kEldest = "ELDEST.RIVERSIDE";
inline constexpr const char* kAni = "ANI.RIVERSIDE";
inline constexpr const char* kEldestLoan = "1202611020001";
inline constexpr const char* kAniLoan = "1202611020012";

inline std::string freeCopy(int n) {  // n from 2 to 11
    char code[20];
    std::snprintf(code, sizeof code, "120261102%04d", n);
    return code;
}

struct Workstation {
    store::DataModule data;
    // `usersFile` empty: the user database (accounts, code counters) stays closed.
    Workstation(const std::string& workstationFile, const std::string& libraryFile,
                const std::string& usersFile = {}) {
        data.dbSETCLT.setFileName(workstationFile);
        data.dbTOVIRAK.setFileName(libraryFile);
        data.dbTOVIRAK.setMultiUser(true);
        data.dbSETCLT.open();
        data.dbTOVIRAK.open();
        if (!usersFile.empty()) {
            data.dbSETSRV.setFileName(usersFile);
            data.dbSETSRV.setMultiUser(true);
            data.dbSETSRV.open();
        }
    }
};

}  // namespace circulation_test
