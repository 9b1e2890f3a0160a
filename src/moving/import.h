#pragma once
// Moving a library in: copies, or families and members, read from a sheet
// (moving/sheet_reader.h), each row checked with the rules the entry windows
// apply and then written. The preview, the dry run and the import are one
// pass over the rows (Importer::run); only the import writes.
//
// Rows are written in batches, one transaction each. An engine failure inside
// a batch rolls the whole batch back and stops the import: the outcome names
// the line, earlier batches stay written, and every row from the failed batch
// on is reported as not imported (so the refused-rows file holds them).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "moving/sheet_reader.h"

namespace store {
class Connection;
}

namespace moving {

enum class ImportKind { Copies, Members };

// "copies" / "members"; parseImportKind reads them back (nullopt otherwise).
std::string kindName(ImportKind kind);
std::optional<ImportKind> parseImportKind(const std::string& text);

// A field a column can be mapped to: the table's field name, or COPIES (the
// number of copies of a row). `label` is what the mapping grid shows.
struct TargetField {
    const char* name;
    const char* label;
};
const std::vector<TargetField>& targetFields(ImportKind kind);

// Which field each column of the sheet fills ("" = column not imported).
struct Mapping {
    std::vector<std::string> fieldOfColumn;
    bool maps(const std::string& field) const;
};

// The mapping a header row gives by itself: a header naming a field or its
// label, in any case and with blanks around it, maps that column.
Mapping mappingFromHeader(ImportKind kind, const std::vector<std::string>& header);

// A mapping kept by name: for each field, the header text of its column.
// Applied to a sheet, headers are matched in any case; a header no longer in
// the sheet leaves its field unmapped.
struct NamedMapping {
    std::string name;
    std::map<std::string, std::string> headerOfField;
};
NamedMapping nameMapping(const std::string& name, const Mapping& mapping,
                         const std::vector<std::string>& header);
Mapping applyMapping(const NamedMapping& named, const std::vector<std::string>& header);

// Named mappings are kept as small text files in the database directory
// (folder "mappings", one file per kind and name). A name holds letters,
// digits, blanks, '-' and '_' only; save returns why it could not be saved,
// or empty. load gives nullopt when there is no such mapping.
std::string saveMapping(const std::string& databaseDirectory, ImportKind kind,
                        const NamedMapping& mapping);
std::optional<NamedMapping> loadMapping(const std::string& databaseDirectory, ImportKind kind,
                                        const std::string& name);
std::vector<std::string> mappingNames(const std::string& databaseDirectory, ImportKind kind);

enum class RowOutcome {
    New,                   // written (or to be written): new copies / a new member
    DuplicateInCatalogue,  // the item or member code is already there
    DuplicateInFile,       // an earlier row of the file has the same code
    BadValue,              // a value breaks a rule; `reason` says which
    NotImported,           // the batch holding the row was rolled back
};
std::string outcomeName(RowOutcome outcome);

struct RowResult {
    int line = 0;
    RowOutcome outcome = RowOutcome::New;
    std::string reason;
    // New copies: their item codes; a new member: its member code.
    std::vector<std::string> codes;
    // New list entries this row brings ("TITLE: ...", "AUTHOR: ...",
    // "PUBLISHER: ...", "FAMILY: ..."), each named once per file.
    std::vector<std::string> newEntries;
    // The values as they will be written, by field.
    std::vector<std::pair<std::string, std::string>> values;
};

struct ImportCounts {
    int rows = 0;            // data rows read
    int newRows = 0;         // rows written (or to be written)
    int copies = 0;          // copies / members written (or to be written)
    int newListEntries = 0;  // titles, authors, publishers / families
    int duplicatesInCatalogue = 0;
    int duplicatesInFile = 0;
    int badValues = 0;
    int notImported = 0;
    int refused() const {
        return duplicatesInCatalogue + duplicatesInFile + badValues + notImported;
    }
};

struct ImportOptions {
    bool write = false;  // false: preview / dry run, nothing written
    std::size_t batchRows = 1000;
    bool keepResults = true;  // false: only counts and refused rows are kept (large files)
    // Copies: write each new copy's barcode picture and queue it for labels
    // (as the book entry window does); needs the database directory.
    bool queueLabels = false;
    std::string databaseDirectory;
    std::string user = "IMPORT";
    core::DateTime now;
    // Called after each batch with the rows done so far.
    std::function<void(int rowsDone)> progress;
};

struct ImportReport {
    ImportCounts counts;
    std::vector<RowResult> results;  // every row, when keepResults
    // Refused rows: their line, reason and cells as read.
    struct Refused {
        int line;
        std::string reason;
        std::vector<std::string> cells;
    };
    std::vector<Refused> refused;
    // Empty, or why the import stopped (a batch rolled back, naming the line).
    std::string failure;
    // What went wrong after a batch was written: label pictures that could
    // not be made, a counter that could not be advanced.
    std::vector<std::string> warnings;
};

// The open databases an import uses: the library (copies, lists, families,
// members: written in the batch transactions), the users' database holding
// the item-code counter, and the workstation's holding the label queue. The
// counter and the queue are written after each batch is committed; without
// them codes are still unique (each is looked up) and no labels are queued.
struct ImportDatabases {
    store::Connection* library = nullptr;
    store::Connection* users = nullptr;
    store::Connection* workstation = nullptr;
};

// Checks (and with options.write, writes) every data row of the sheet under
// the mapping.
ImportReport runImport(const ImportDatabases& databases, ImportKind kind, const Sheet& sheet,
                       const Mapping& mapping, const ImportOptions& options);
// The same over rows read as they come (SheetRows::open): only the batch
// under way is held, so a large file takes no more memory than a small one.
ImportReport runImport(const ImportDatabases& databases, ImportKind kind, SheetRows& sheet,
                       const Mapping& mapping, const ImportOptions& options);

// The counts as the command line and the window show them, one per line.
std::string countsText(ImportKind kind, const ImportCounts& counts, bool written);

// Writes the refused rows beside the imported file as CSV: the header, then
// each refused row's cells followed by its line and reason, so that the file
// can be corrected and imported again (the two extra columns are not mapped).
// Returns the path written, or empty when nothing was refused; throws
// core::Error when the file cannot be written.
std::string writeRefusedRows(const std::string& importedPath, const Sheet& sheet,
                             const ImportReport& report);
// The same with the header row's cells.
std::string writeRefusedRows(const std::string& importedPath,
                             const std::vector<std::string>& header, const ImportReport& report);
std::string refusedRowsPath(const std::string& importedPath);

}  // namespace moving
