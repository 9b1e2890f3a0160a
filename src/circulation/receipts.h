#pragma once
// What goes on the desk's slips and how this workstation prints them.
//
// A slip lists only what a SAVE or POST really wrote: the staged rows are
// taken before the batch runs, and afterwards each one is looked up in the
// library database (the copy lent to this member at the staged time; the
// history row of this very return). Copies refused at the re-check, dropped
// returns and a batch rolled back by an engine error are not on it.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "circulation/borrowing.h"
#include "circulation/loan_record.h"
#include "core/date_time.h"
#include "printing/slip_layout.h"

namespace store {
class DataModule;
}

namespace circulation {

// The workstation's slip settings, kept in SISTEM. A new installation
// delivers their rows with the defaults; rows missing in an older
// workstation file read as the defaults and are added when saved.
struct SlipSettings {
    std::string libraryName = "Library";
    printing::SlipPaper paper = printing::SlipPaper::Roll80;
    std::string printerName;  // empty: ask with the print dialog, then remember
    bool preview = false;     // slips go to the preview instead of the printer
    bool off = false;         // no slips at this desk
};

inline constexpr const char* kLibraryNameVariable = "LIBNAME";
inline constexpr const char* kSlipPaperVariable = "SLIPPAPER";  // "80MM" or "A6"
inline constexpr const char* kSlipPrinterVariable = "SLIPPRINTER";
inline constexpr const char* kSlipPreviewVariable = "SLIPPREVIEW";  // "Y" or blank
inline constexpr const char* kSlipOffVariable = "SLIPOFF";          // "Y" or blank

// The SISTEM rows (name, stored value) that hold the settings, in order.
std::vector<std::pair<std::string, std::string>> slipSettingRows(const SlipSettings& settings = {});

SlipSettings readSlipSettings(store::DataModule& data);
// Writes every setting (a blank library name is kept as the default).
void writeSlipSettings(store::DataModule& data, const SlipSettings& settings);
// Keeps the printer chosen in the print dialog for the next slips.
void rememberSlipPrinter(store::DataModule& data, const std::string& printerName);

// The staged rows a SAVE (new loans, STATUS "O" in tKARTUb) or a POST (every
// row of tKARTUr) is about to write, taken just before it runs.
std::vector<LoanRecord> loansAboutToSave(store::DataModule& data);
std::vector<LoanRecord> returnsAboutToPost(store::DataModule& data);

// The slip of what the batch wrote, or none when it wrote nothing. The
// header comes from the settings, the member, the librarian and the time.
struct SlipHeader {
    std::string libraryName;
    core::DateTime printedAt;
    std::string memberName;
    std::string memberCode;
    std::string librarian;
};
std::optional<printing::SlipContent> loanSlipAfterSave(store::DataModule& data,
                                                       const SlipHeader& header,
                                                       const std::vector<LoanRecord>& staged);
std::optional<printing::SlipContent> returnSlipAfterPost(store::DataModule& data,
                                                         const SlipHeader& header,
                                                         const std::vector<LoanRecord>& staged);

}  // namespace circulation
