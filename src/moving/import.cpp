/*
 * Imports spreadsheet rows either as catalogue copies or as library members, and saves or loads
 * the column-to-field mappings that steer it. A Mapping names the target field of each column; it
 * is built from the header, or from a NamedMapping file that remembers a header text per field.
 * runImport checks the preconditions, builds a RowReader and hands the rows to CopyImporter or
 * MemberImporter through runWith. runWith reads the rows batch by batch and runs each batch in one
 * transaction: check every row, write the new ones, commit, then afterCommit. On a failure the
 * batch is rolled back and every row from that batch on is reported as not imported; refused rows
 * can then be written to a CSV file beside the imported one.
 */
#include "moving/import.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "catalogue/book_entry.h"
#include "catalogue/item_codes.h"
#include "core/error.h"
#include "core/isbn.h"
#include "core/text.h"
#include "membership/member_register.h"
#include "membership/member_rules.h"
#include "store/connection.h"
#include "store/key_values.h"
#include "store/table.h"

namespace moving {

namespace {

// Not stored text: it is left out of the width check and only decides how many item codes a row
// gets.
constexpr const char* kCopiesField = "COPIES";
// The most copies one row may ask for; "1000" is refused as a bad value.
constexpr std::int64_t kMaxCopiesPerRow = 999;

// The fields a copies import can fill, as stored name and label. mappingFromHeader matches a
// header against either one, and RowReader::ordered reports a row's values in this order.
const std::vector<TargetField> kCopyFields = {
    {"TITLE", "Title"},
    {"AUTHOR", "Author"},
    {"PUBLISHER", "Publisher"},
    {"ISBN", "ISBN"},
    {"DDC", "DDC"},
    {"UDC", "UDC"},
    {"KELAS", "Class"},
    {"BAHASA", "Language"},
    {"CNKLS", "Room"},
    {"CNRAK", "Rack"},
    {"CNBRS", "Row"},
    {"SHARGA", "Price"},
    {"NMTOKO", "Shop"},
    {"NMDONATUR", "Donor"},
    {"KEYWORD", "Keywords"},
    {kCopiesField, "Copies"},
    {"KDBARANG", "Item code"},
};

// The member fields; runImport requires KDFKELUARGA and KDFANGGOTA to be mapped.
const std::vector<TargetField> kMemberFields = {
    {"KDFKELUARGA", "Family code"},
    {"KDFANGGOTA", "Member code"},
    {"NMANGGOTA", "Name"},
    {"KELAS", "Class"},
    {"ALAMAT", "Address"},
    {"TELP", "Phone"},
    {"HP", "Mobile"},
    {"EMAIL", "Email"},
    {"WEB", "Web"},
    {"DOB", "Date of birth"},
    {"MAXPINJAM", "Maximum loans"},
    {"LAMAPINJAM", "Loan days"},
    {"DENDA", "Penalty per day"},
};

// The comparison key for headers and field names: trimmed and ASCII upper-cased, so " title " and
// "TITLE" match.
std::string key(std::string_view text) { return core::asciiUpper(core::trim(text)); }

// The name becomes part of a file name in mappingPath, so only letters, digits, blanks, '-' and
// '_' pass; '/' or '.' are refused. The 60-character limit is checked on the untrimmed name.
bool validMappingName(const std::string& name) {
    if (core::trim(name).empty() || name.size() > 60) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == ' ' || c == '-' || c == '_')) return false;
    return true;
}

// For example, kind copies with the name " Old list " gives <dir>/mappings/copies-Old list.map.
std::filesystem::path mappingPath(const std::string& dir, ImportKind kind,
                                  const std::string& name) {
    return std::filesystem::path(dir) / "mappings" /
           (kindName(kind) + "-" + core::trim(name) + ".map");
}

std::string lineText(int line) { return "line " + std::to_string(line); }

// The cell under a column, trimmed; empty past the row's end.
std::string cellAt(const SheetRow& row, std::size_t column) {
    return column < row.cells.size() ? core::trim(row.cells[column]) : std::string();
}

// Per row, what a checked row brings; filled by the kind's checker.
struct Checked {
    RowResult result;
    // Copies
    catalogue::BookForm form;
    std::vector<std::string> listTitles, listAuthors, listPublishers;
    // Members
    std::string callName, family;
    bool newFamily = false;
    membership::MemberForm member;
};

// Width of every text field of a table, as the file stores it.
std::unordered_map<std::string, int> fieldWidths(store::Table& table) {
    std::unordered_map<std::string, int> widths;
    for (const auto& f : table.layout().fields)
        if (f.type == store::FieldType::Text || f.type == store::FieldType::Char)
            widths[core::asciiUpper(f.name)] = f.width;
    return widths;
}

std::string tooLongReason(const std::string& field, std::size_t length, int width) {
    return field + " is " + std::to_string(length) + " characters long; the field holds " +
           std::to_string(width);
}

// The common part of both kinds: the mapped values of a row, the cell count
// and the widths.
class RowReader {
public:
    // The header's cell count is the width every row is measured against; m_order fixes the
    // reporting order.
    RowReader(const SheetRows& sheet, const Mapping& mapping, ImportKind kind)
        : m_isWorkbook(sheet.isWorkbook()),
          m_mapping(mapping),
          m_headerCells(sheet.header().size()) {
        for (const auto& f : targetFields(kind)) m_order.push_back(f.name);
    }

    // The mapped values in field order; a reason when the row's shape is wrong.
    std::string read(const SheetRow& row, std::map<std::string, std::string>& values) const {
        // Only text files refuse a short row. Workbook rows may end early, and their missing cells
        // read as empty through cellAt.
        if (!m_isWorkbook && row.cells.size() < m_headerCells)
            return "the row has " + std::to_string(row.cells.size()) + " cells; the header has " +
                   std::to_string(m_headerCells);
        // Cells past the header count are refused only when they hold text. With a 5-cell header,
        // a 6th blank cell passes and a 6th cell holding "x" is refused.
        for (std::size_t c = m_headerCells; c < row.cells.size(); ++c)
            if (!core::trim(row.cells[c]).empty())
                return "the row has " + std::to_string(row.cells.size()) +
                       " cells; the header has " + std::to_string(m_headerCells);
        // Columns with no field are skipped. A value is stored under its field name even when the
        // cell is empty.
        for (std::size_t c = 0; c < m_mapping.fieldOfColumn.size(); ++c)
            if (!m_mapping.fieldOfColumn[c].empty())
                values[m_mapping.fieldOfColumn[c]] = cellAt(row, c);
        return {};
    }

    // Only fields that are mapped appear, in target-field order, so the report lists them the same
    // way for every row.
    std::vector<std::pair<std::string, std::string>> ordered(
        const std::map<std::string, std::string>& values) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& name : m_order)
            if (auto it = values.find(name); it != values.end()) out.emplace_back(name, it->second);
        return out;
    }

private:
    const bool m_isWorkbook;
    // A reference: the Mapping given to the constructor must outlive the reader.
    const Mapping& m_mapping;
    std::size_t m_headerCells;
    std::vector<std::string> m_order;
};

// Returns the reason for the first value too long for its field, walking in the map's alphabetical
// field order. Fields with no width, or width 0 or less, are not checked. The length is measured
// with core::characterCount, not with the string size.
std::string widthProblem(const std::map<std::string, std::string>& values,
                         const std::unordered_map<std::string, int>& widths) {
    for (const auto& [field, value] : values) {
        auto w = widths.find(field);
        if (w == widths.end() || w->second <= 0) continue;
        const std::size_t length = core::characterCount(value);
        if (length > static_cast<std::size_t>(w->second))
            return tooLongReason(field, length, w->second);
    }
    return {};
}

// An unmapped field and an empty cell both read as an empty string.
std::string get(const std::map<std::string, std::string>& values, const char* field) {
    auto it = values.find(field);
    return it == values.end() ? std::string() : it->second;
}

// ---------------------------------------------------------------- copies

class CopyImporter {
public:
    // The counter table opens only when a users database is given; the label queue opens only with
    // a workstation database and queueLabels set. startCodes runs last because it reads m_counters
    // and m_options.
    CopyImporter(const ImportDatabases& db, const ImportOptions& options)
        : m_books(*db.library, "tBUKU"),
          m_titles(*db.library, "tTitle"),
          m_authors(*db.library, "tAuthor"),
          m_publishers(*db.library, "tPublisher"),
          m_options(options) {
        // The index is set before open, so lookups by item code use it.
        m_books.setIndexName(catalogue::kBookCodes.itemIndex);
        m_books.open();
        if (db.users) {
            m_counters = std::make_unique<store::Table>(*db.users, "umum");
            m_counters->setIndexName("iKasus");
            m_counters->open();
        }
        if (db.workstation && options.queueLabels) {
            m_queue = std::make_unique<store::Table>(*db.workstation, "tCetakLabel");
            m_queue->setIndexName("iKDBARANG");
            m_queue->open();
        }
        m_titles.setIndexName("iTITLE");
        m_titles.open();
        m_authors.setIndexName("iAUTHOR");
        m_authors.open();
        m_publishers.setIndexName("iPUBLISHER");
        m_publishers.open();
        m_widths = fieldWidths(m_books);
        startCodes();
    }

    // Tests run in order (shape, title, widths, price, ISBN, copies, item codes), and the first
    // failing test decides the reason. List entries are looked at only for a row that passed them
    // all.
    Checked check(const RowReader& reader, const SheetRow& row) {
        Checked c;
        c.result.line = row.line;
        std::map<std::string, std::string> v;
        if (std::string shape = reader.read(row, v); !shape.empty()) return bad(c, shape);
        c.result.values = reader.ordered(v);
        if (get(v, "TITLE").empty()) return bad(c, "TITLE is empty");
        // The count is taken out because it is a number and not stored text.
        std::map<std::string, std::string> texts = v;
        texts.erase(kCopiesField);
        if (std::string w = widthProblem(texts, m_widths); !w.empty()) return bad(c, w);
        // The price must parse once its separators are removed, but form.price keeps the raw text.
        if (const std::string price = get(v, "SHARGA");
            !price.empty() && !core::parseNumber(core::removeThousandsSeparators(price)))
            return bad(c, "the price '" + price + "' is not a number");
        // Only a non-empty, invalid ISBN is refused. If the normalised text is 10 or 13 characters
        // of digits or X, the reason names a bad check digit; "12345" instead gets "not an ISBN".
        if (const std::string isbn = get(v, "ISBN"); !isbn.empty() && !core::isbnValid(isbn)) {
            const std::string n = core::isbnNormalise(isbn);
            const bool shaped = (n.size() == 10 || n.size() == 13) &&
                                n.find_first_not_of("0123456789X") == std::string::npos;
            return bad(c, shaped ? "the ISBN " + isbn + " has a bad check digit"
                                 : "'" + isbn + "' is not an ISBN (10 or 13 digits)");
        }
        // With no copies column or an empty cell, a row stands for one copy.
        std::int64_t copies = 1;
        if (const std::string n = get(v, kCopiesField); !n.empty()) {
            auto parsed = core::parseInteger(n);
            // A count must be a whole number from 1 to 999; "0", "1000" and "2.5" are all refused.
            if (!parsed || *parsed < 1 || *parsed > kMaxCopiesPerRow)
                return bad(c, "the number of copies '" + n + "' is not a whole number from 1 to " +
                                  std::to_string(kMaxCopiesPerRow));
            copies = *parsed;
        }
        if (const std::string given = get(v, "KDBARANG"); !given.empty()) {
            if (copies != 1)
                return bad(c, "a row with an item code stands for one copy, not " +
                                  std::to_string(copies));
            // The code is normalised with codeKey before both duplicate tests. A repeat in the
            // file names the line that first had it.
            const std::string code = catalogue::codeKey(given);
            if (auto seen = m_seenCodes.find(code); seen != m_seenCodes.end()) {
                c.result.outcome = RowOutcome::DuplicateInFile;
                c.result.reason = "the item code " + code + " is also on " + lineText(seen->second);
                return c;
            }
            if (catalogue::findItem(m_books, catalogue::kBookCodes, code)) {
                c.result.outcome = RowOutcome::DuplicateInCatalogue;
                c.result.reason = "the item code " + code + " is already in the catalogue";
                return c;
            }
            c.result.codes.push_back(code);
        } else {
            // Each copy gets its own generated code, so a row with copies 3 yields three codes
            // and, in write, three book rows.
            for (std::int64_t k = 0; k < copies; ++k) {
                std::string code = nextCode();
                if (code.empty()) {
                    // Codes given to this row so far go back unused.
                    m_sequence -= static_cast<int>(k);
                    return bad(c, "no item code is left for " + m_date +
                                      ": the codes of one day end at sequence 9999");
                }
                c.result.codes.push_back(code);
            }
        }
        // Codes are recorded only here, after every code of the row is settled, so a row refused
        // earlier leaves none behind. Later rows that give one of these codes are then duplicates
        // in the file.
        for (const auto& code : c.result.codes) m_seenCodes.emplace(code, row.line);

        c.form.title = get(v, "TITLE");
        c.form.author = get(v, "AUTHOR");
        c.form.publisher = get(v, "PUBLISHER");
        c.form.isbn = get(v, "ISBN");
        c.form.ddc = get(v, "DDC");
        c.form.udc = get(v, "UDC");
        c.form.classGroup = get(v, "KELAS");
        c.form.language = get(v, "BAHASA");
        // An empty or unmapped room falls back to catalogue::kDefaultRoom.
        c.form.room = v.count("CNKLS") && !get(v, "CNKLS").empty() ? get(v, "CNKLS")
                                                                   : catalogue::kDefaultRoom;
        c.form.rack = get(v, "CNRAK");
        c.form.row = get(v, "CNBRS");
        c.form.price = get(v, "SHARGA");
        c.form.shop = get(v, "NMTOKO");
        c.form.donor = get(v, "NMDONATUR");
        c.form.keywords = get(v, "KEYWORD");
        // Every imported copy is marked "A".
        c.form.originalOrCopy = "A";
        // Collects the titles, authors and publishers not yet in their list tables; write inserts
        // them.
        listEntry(c, m_titles, "TITLE", c.form.title, m_knownTitles, c.listTitles);
        listEntry(c, m_authors, "AUTHOR", c.form.author, m_knownAuthors, c.listAuthors);
        listEntry(c, m_publishers, "PUBLISHER", c.form.publisher, m_knownPublishers,
                  c.listPublishers);
        return c;
    }

    // Writes one book row per code, all from the same form. Label queueing waits in m_toQueue
    // until afterCommit.
    void write(const Checked& c) {
        for (const auto& code : c.result.codes) {
            catalogue::insertBook(m_books, c.form, code, m_options.user, m_options.now);
            if (m_queue) m_toQueue.emplace_back(code, c.form.title);
            // Codes of today's form move the counter forward, never back: an
            // old barcode that happens to look like an earlier code of today
            // leaves it where it is.
            if (code.size() == 13 && code.compare(0, 9, "1" + m_date) == 0 &&
                code > std::max(m_counterTarget, m_counterValue))
                m_counterTarget = code;
        }
        // Only the title list gets the JENIS kind column.
        insertListRows(m_titles, "TITLE", c.listTitles, true);
        insertListRows(m_authors, "AUTHOR", c.listAuthors, false);
        insertListRows(m_publishers, "PUBLISHER", c.listPublishers, false);
    }

    // After the batch was committed: the counter moves on to the last code
    // given, and the batch's copies are queued for labels.
    void afterCommit() {
        // Moves the counter only with a counter table and a code of today written in this batch. A
        // failure becomes a warning, because the batch is already committed.
        if (m_counters && !m_counterTarget.empty()) {
            try {
                catalogue::advanceCounter(*m_counters, catalogue::kBookCodes, m_counterTarget);
                // The next batch compares new codes against this value.
                m_counterValue = m_counterTarget;
            } catch (const core::Error& e) {
                m_warnings.push_back("the item-code counter was not moved on to " +
                                     m_counterTarget + ": " + e.what());
            }
        }
        // Cleared whether or not the move succeeded.
        m_counterTarget.clear();
        // Queueing runs only after commit, so a rolled-back batch never gets labels. A failure for
        // one code becomes a warning and the other codes are still queued.
        for (const auto& [code, title] : m_toQueue) {
            try {
                std::string err =
                    catalogue::queueNewCopy(*m_queue, m_options.databaseDirectory, code, title);
                if (!err.empty()) m_warnings.push_back(code + ": " + err);
            } catch (const core::Error& e) {
                m_warnings.push_back(code + " was not queued for labels: " + e.what());
            }
        }
        m_toQueue.clear();
    }
    // A batch rolled back: nothing of it is queued.
    void rolledBack() {
        // runWith stops after a rollback, so m_seenCodes and m_sequence are left as they are.
        m_toQueue.clear();
        m_counterTarget.clear();
    }

    // Returns a copy; runWith collects it once the import ends.
    std::vector<std::string> warnings() const { return m_warnings; }

private:
    // Marks the row as a bad value and returns it, so a check can end with "return bad(...)".
    Checked& bad(Checked& c, const std::string& reason) {
        c.result.outcome = RowOutcome::BadValue;
        c.result.reason = reason;
        return c;
    }

    // Codes start where the book entry window's proposal for today starts:
    // the counter's next sequence when it is of today, else 0001.
    void startCodes() {
        // With no users database there is no counter, so the proposal is built from no previous
        // value.
        const auto proposal =
            m_counters ? catalogue::proposeCode(*m_counters, catalogue::kBookCodes, m_options.now)
                       : catalogue::proposeFrom(catalogue::kBookCodes, std::nullopt, m_options.now);
        m_date = proposal.parts.datePart;
        m_counterValue = proposal.lastRecordLine;
        // m_sequence holds the last sequence given out, and nextCode increments it before use. A
        // proposed "0005" leaves 4 here, so the first code uses 5.
        m_sequence = static_cast<int>(core::toInteger(proposal.parts.sequencePart)) - 1;
        // A counter already at 9999 proposes 0000: nothing is left today.
        if (m_sequence < 0) m_sequence = 9999;
    }

    // The next free code of today's date, skipping codes in the catalogue or
    // in the file; empty when the day's four-digit sequences are used up
    // (wrapping round would give codes that already exist).
    std::string nextCode() {
        // Stops after sequence 9999 instead of wrapping round to 0000.
        while (m_sequence < 9999) {
            ++m_sequence;
            const auto assembled =
                catalogue::assembleCode(catalogue::kBookCodes, m_date, std::to_string(m_sequence));
            if (m_seenCodes.count(assembled.code)) continue;
            if (catalogue::findItem(m_books, catalogue::kBookCodes, assembled.code)) continue;
            return assembled.code;
        }
        return {};
    }

    // Duplicates are found by folded case across the whole import, so "Dune" after "DUNE" in the
    // file is not added twice. The list table is searched with the value as typed. Each new value
    // is reported once, for example "AUTHOR: x".
    void listEntry(Checked& c, store::Table& list, const char* word, const std::string& value,
                   std::unordered_set<std::string>& known, std::vector<std::string>& out) {
        if (value.empty()) return;
        const std::string folded = core::foldCase(value);
        if (known.count(folded)) return;
        known.insert(folded);
        if (list.findKey({value})) return;
        out.push_back(value);
        c.result.newEntries.push_back(std::string(word) + ": " + value);
    }

    // One list row per value; the rows are posted inside the batch's transaction, so a rollback
    // drops them.
    void insertListRows(store::Table& list, const char* field,
                        const std::vector<std::string>& values, bool withKind) {
        for (const auto& value : values) {
            list.insert();
            if (withKind) list.setString("JENIS", catalogue::kBookKind);
            list.setString(field, value);
            list.post();
        }
    }

    store::Table m_books, m_titles, m_authors, m_publishers;
    std::unique_ptr<store::Table> m_counters, m_queue;
    const ImportOptions& m_options;
    std::vector<std::pair<std::string, std::string>> m_toQueue;
    std::unordered_map<std::string, int> m_widths;
    // Code to the line that first brought it, kept across batches.
    std::unordered_map<std::string, int> m_seenCodes;  // code -> line
    std::unordered_set<std::string> m_knownTitles, m_knownAuthors, m_knownPublishers;
    // The date part of today's codes, taken from the proposal.
    std::string m_date;
    // The last sequence given out; 9999 means none are left for today.
    int m_sequence = 0;
    std::string m_counterValue;   // the counter as stored
    std::string m_counterTarget;  // where this batch moves it
    std::vector<std::string> m_warnings;
};

// ---------------------------------------------------------------- members

class MemberImporter {
public:
    // Widths come from the member table, plus the family code's width capped at
    // membership::kFamilyCodeWidth; other family fields are not checked.
    MemberImporter(const ImportDatabases& db, const ImportOptions&)
        : m_familyTable(*db.library, "tKELUARGA"),
          m_memberTable(*db.library, "tANGGOTA"),
          m_register(m_familyTable, m_memberTable) {
        m_register.open();
        m_widths = fieldWidths(m_memberTable);
        for (const auto& [name, width] : fieldWidths(m_familyTable))
            if (name == "KDFKELUARGA")
                m_widths[name] = std::min<int>(width, membership::kFamilyCodeWidth);
    }

    // Checks in order: shape, family code, member code and its form, widths, family contact, form
    // validation, then duplicates in the file and in the register. Only a row passing all of them
    // is recorded in m_seenCodes.
    Checked check(const RowReader& reader, const SheetRow& row) {
        Checked c;
        c.result.line = row.line;
        std::map<std::string, std::string> v;
        if (std::string shape = reader.read(row, v); !shape.empty()) return bad(c, shape);
        c.result.values = reader.ordered(v);
        // The family code is normalised with familyCodeOf before its empty and length tests.
        c.family = membership::familyCodeOf(get(v, "KDFKELUARGA"));
        if (c.family.empty()) return bad(c, "the family code is empty");
        if (c.family.size() > membership::kFamilyCodeWidth)
            return bad(c, membership::messages::familyCodeTooLong(c.family));
        std::string typed = get(v, "KDFANGGOTA");
        if (typed.empty()) return bad(c, "the member code is empty");
        // A full code (CALLNAME.FAMILY) must end with the row's family code;
        // a call name alone is completed with it, as the member window does.
        if (const auto dot = typed.rfind('.'); dot != std::string::npos) {
            // For example, "ANI.F01" in family F01 keeps the call name ANI, while "ANI.F02" there
            // is refused. The last dot decides, so "A.B.F01" gives the call name "A.B".
            if (membership::familyCodeOf(typed.substr(dot + 1)) != c.family)
                return bad(c, "the member code " + typed + " does not end with its family code " +
                                  c.family);
            typed = typed.substr(0, dot);
        }
        c.callName = core::trim(typed);
        if (c.callName.empty()) return bad(c, "the member code has no call name");
        const std::string code = membership::memberCodeOf(c.callName, c.family);
        // The register decides whether the full code is acceptable for a new member.
        if (auto problem = m_register.newMemberCodeProblem(code)) return bad(c, *problem);
        // The codes are left out because they were checked above against the family code's own
        // limits.
        std::map<std::string, std::string> texts = v;
        texts.erase("KDFANGGOTA");
        texts.erase("KDFKELUARGA");
        if (std::string w = widthProblem(texts, m_widths); !w.empty()) return bad(c, w);

        // Address and phone default to the family's, as a new member gets them.
        auto family = m_families.find(c.family);
        if (family == m_families.end()) {
            FamilyContact contact{get(v, "ALAMAT"), get(v, "TELP")};
            if (auto stored = m_register.findFamily(c.family)) {
                contact = {core::trim(stored->fields["ALAMAT"]),
                           core::trim(stored->fields["TELP"])};
            } else {
                // Only the first accepted row of a new family creates it; later rows of that
                // family find it in m_families.
                c.newFamily = true;
                c.result.newEntries.push_back("FAMILY: " + c.family);
            }
            family = m_families.emplace(c.family, contact).first;
        }
        // Starts from the cleared form, so an empty maximum, loan days or penalty keeps the form's
        // defaults.
        c.member = membership::clearedMemberForm();
        c.member.name = get(v, "NMANGGOTA");
        c.member.klass = get(v, "KELAS");
        c.member.address = v.count("ALAMAT") && !get(v, "ALAMAT").empty() ? get(v, "ALAMAT")
                                                                          : family->second.address;
        c.member.phone =
            v.count("TELP") && !get(v, "TELP").empty() ? get(v, "TELP") : family->second.phone;
        c.member.mobile = get(v, "HP");
        c.member.email = get(v, "EMAIL");
        c.member.web = get(v, "WEB");
        c.member.birth = get(v, "DOB");
        if (v.count("MAXPINJAM") && !get(v, "MAXPINJAM").empty())
            c.member.maximum = get(v, "MAXPINJAM");
        if (v.count("LAMAPINJAM") && !get(v, "LAMAPINJAM").empty())
            c.member.loanDays = get(v, "LAMAPINJAM");
        if (v.count("DENDA") && !get(v, "DENDA").empty()) c.member.penalty = get(v, "DENDA");
        const auto validation = membership::validateMemberForm(c.member);
        // A refused row gives up its new family, so the next row of that family creates it
        // instead.
        if (!validation.values) {
            if (c.newFamily) forgetNewFamily(c);
            return bad(c, validation.message);
        }

        if (auto seen = m_seenCodes.find(code); seen != m_seenCodes.end()) {
            if (c.newFamily) forgetNewFamily(c);
            c.result.outcome = RowOutcome::DuplicateInFile;
            c.result.reason = "the member code " + code + " is also on " + lineText(seen->second);
            return c;
        }
        if (m_register.findMember(code)) {
            if (c.newFamily) forgetNewFamily(c);
            c.result.outcome = RowOutcome::DuplicateInCatalogue;
            c.result.reason = "the member code " + code + " is already a member";
            return c;
        }
        // Recorded only for an accepted row, so later rows with this code are duplicates in the
        // file.
        m_seenCodes.emplace(code, row.line);
        c.result.codes.push_back(code);
        return c;
    }

    void write(const Checked& c) {
        // Any register result other than Done becomes a core::Error with its first message.
        // runWith catches it and rolls the whole batch back.
        auto require = [&](const membership::Outcome& o, const std::string& what) {
            if (o.result != membership::Result::Done)
                throw core::Error(what +
                                  (o.messages.empty() ? std::string() : ": " + o.messages.front()));
        };
        if (c.newFamily) {
            require(m_register.createFamily(c.family),
                    "the family " + c.family + " was not stored");
            std::map<std::string, std::string> fields;
            // The family is saved with the member's address and phone when they are not empty; for
            // a new family these are the row's own values.
            if (!c.member.address.empty()) fields["ALAMAT"] = c.member.address;
            if (!c.member.phone.empty()) fields["TELP"] = c.member.phone;
            if (!fields.empty())
                require(m_register.saveFamily(c.family, fields),
                        "the family " + c.family + " was not saved");
        }
        // The member is created first and then filled, using the code that check built.
        require(m_register.createMember(c.callName, c.family),
                "the member " + c.result.codes.front() + " was not stored");
        require(m_register.saveMember(c.result.codes.front(), c.member, c.member.borrowed),
                "the member " + c.result.codes.front() + " was not saved");
    }

    // Members need no counter or label work, so these steps are empty.
    void afterCommit() {}
    void rolledBack() {}
    std::vector<std::string> warnings() const { return {}; }

private:
    struct FamilyContact {
        std::string address, phone;
    };

    // The member window's messages end with a line saying nothing was
    // saved; a row's reason keeps the first line only.
    Checked& bad(Checked& c, const std::string& reason) {
        c.result.outcome = RowOutcome::BadValue;
        c.result.reason = reason.substr(0, reason.find('\r'));
        return c;
    }

    // A refused row does not bring its family: a later row of the same
    // family brings it instead.
    void forgetNewFamily(Checked& c) {
        m_families.erase(c.family);
        c.newFamily = false;
        c.result.newEntries.clear();
    }

    store::Table m_familyTable, m_memberTable;
    membership::MemberRegister m_register;
    std::unordered_map<std::string, int> m_widths;
    std::unordered_map<std::string, int> m_seenCodes;
    // Family code to contact, for families seen in this import.
    std::unordered_map<std::string, FamilyContact> m_families;
};

// The rows are read one batch at a time: only the batch under way is held,
// so that a row of a batch rolled back can still be reported with its cells.
template <typename Kind>
ImportReport runWith(Kind& kind, store::Connection& library, SheetRows& sheet,
                     const RowReader& reader, const ImportOptions& options) {
    ImportReport report;
    ImportCounts& n = report.counts;
    // batchRows 0 still reads one row per batch. The reservation is capped at 4096 so a huge batch
    // size allocates nothing up front.
    const std::size_t batchSize = std::max<std::size_t>(options.batchRows, 1);
    std::vector<SheetRow> batch;
    std::vector<RowResult> batchResults;
    batch.reserve(std::min<std::size_t>(batchSize, 4096));
    int rowsDone = 0;
    // A row counted and, when refused, kept with its cells.
    auto keep = [&](RowResult&& r, std::vector<std::string>&& cells) {
        switch (r.outcome) {
            case RowOutcome::New:
                ++n.newRows;
                break;
            case RowOutcome::DuplicateInCatalogue:
                ++n.duplicatesInCatalogue;
                break;
            case RowOutcome::DuplicateInFile:
                ++n.duplicatesInFile;
                break;
            case RowOutcome::BadValue:
                ++n.badValues;
                break;
            case RowOutcome::NotImported:
                ++n.notImported;
                break;
        }
        if (r.outcome != RowOutcome::New)
            report.refused.push_back({r.line, r.reason, std::move(cells)});
        if (options.keepResults) report.results.push_back(std::move(r));
    };
    for (;;) {
        batch.clear();
        batchResults.clear();
        SheetRow row;
        while (batch.size() < batchSize && sheet.next(row)) batch.push_back(std::move(row));
        if (batch.empty()) break;
        // Rows are counted as read, before they are checked.
        n.rows += static_cast<int>(batch.size());
        int newEntries = 0, copies = 0;
        // A dry run (options.write false) checks rows with no transaction and writes nothing.
        std::optional<store::Transaction> tx;
        std::size_t current = 0;
        try {
            if (options.write) tx.emplace(library);
            // current marks the row being worked on, so the handler below knows where the import
            // stopped.
            for (; current < batch.size(); ++current) {
                Checked c = kind.check(reader, batch[current]);
                if (c.result.outcome == RowOutcome::New) {
                    if (options.write) kind.write(c);
                    // Kept in locals until the batch commits, so a rolled-back batch adds nothing
                    // to the counts.
                    newEntries += static_cast<int>(c.result.newEntries.size());
                    copies += static_cast<int>(c.result.codes.size());
                }
                batchResults.push_back(std::move(c.result));
            }
            if (options.write) {
                // Commit comes before afterCommit, so the counter and the label queue see
                // committed rows only.
                tx->commit();
                kind.afterCommit();
            }
        } catch (const core::Error& e) {
            tx.reset();  // rolls the batch back
            kind.rolledBack();
            // A failed commit names the batch's last row.
            const int line = batch[std::min(current, batch.size() - 1)].line;
            report.failure = "The import stopped at " + lineText(line) + ": " + e.what() +
                             "\rThe rows from " + lineText(batch.front().line) +
                             " on were not imported; the rows before were.";
            // The row at the failure gets the error text; every other row is told where the import
            // stopped.
            auto notImported = [&](SheetRow&& r, bool atFailure) {
                RowResult nr;
                nr.line = r.line;
                nr.outcome = RowOutcome::NotImported;
                nr.reason = atFailure ? std::string("not imported: ") + e.what()
                                      : "not imported: the import stopped at " + lineText(line);
                keep(std::move(nr), std::move(r.cells));
            };
            // Every row of the batch is reported as not imported, including rows that check had
            // already refused, because batchResults is dropped.
            for (std::size_t r = 0; r < batch.size(); ++r)
                notImported(std::move(batch[r]), r == current);
            // The rest of the sheet is read only to count and report it.
            while (sheet.next(row)) {
                ++n.rows;
                notImported(std::move(row), false);
            }
            // No later batch runs after a failure.
            break;
        }
        n.newListEntries += newEntries;
        n.copies += copies;
        // Results and cells are handed over only once the batch has committed, or checked in a dry
        // run.
        for (std::size_t r = 0; r < batch.size(); ++r)
            keep(std::move(batchResults[r]), std::move(batch[r].cells));
        rowsDone += static_cast<int>(batch.size());
        // Progress is the count of rows done, reported once per batch.
        if (options.progress) options.progress(rowsDone);
    }
    report.warnings = kind.warnings();
    return report;
}

}  // namespace

// This text also names mapping files, in mappingPath and mappingNames.
std::string kindName(ImportKind kind) { return kind == ImportKind::Copies ? "copies" : "members"; }

// The reverse of kindName; any other text gives no kind.
std::optional<ImportKind> parseImportKind(const std::string& text) {
    if (text == "copies") return ImportKind::Copies;
    if (text == "members") return ImportKind::Members;
    return std::nullopt;
}

const std::vector<TargetField>& targetFields(ImportKind kind) {
    return kind == ImportKind::Copies ? kCopyFields : kMemberFields;
}

bool Mapping::maps(const std::string& field) const {
    return std::find(fieldOfColumn.begin(), fieldOfColumn.end(), field) != fieldOfColumn.end();
}

// Each field goes to the first column whose header key matches its name or label, and a later
// matching column stays unmapped. Headers "Title" then "TITLE" map the first column to TITLE and
// leave the second empty.
Mapping mappingFromHeader(ImportKind kind, const std::vector<std::string>& header) {
    Mapping m;
    m.fieldOfColumn.resize(header.size());
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string h = key(header[c]);
        if (h.empty()) continue;
        for (const auto& f : targetFields(kind)) {
            if ((h == f.name || h == key(f.label)) && !m.maps(f.name)) {
                m.fieldOfColumn[c] = f.name;
                break;
            }
        }
    }
    return m;
}

// Stores the header text of each mapped column, so the mapping can be applied to a file whose
// columns are in another order.
NamedMapping nameMapping(const std::string& name, const Mapping& mapping,
                         const std::vector<std::string>& header) {
    NamedMapping named;
    named.name = core::trim(name);
    for (std::size_t c = 0; c < mapping.fieldOfColumn.size() && c < header.size(); ++c)
        if (!mapping.fieldOfColumn[c].empty())
            named.headerOfField[mapping.fieldOfColumn[c]] = core::trim(header[c]);
    return named;
}

// Each field takes the first unclaimed column whose header key matches its saved header. A header
// missing from the file leaves its field unmapped.
Mapping applyMapping(const NamedMapping& named, const std::vector<std::string>& header) {
    Mapping m;
    m.fieldOfColumn.resize(header.size());
    for (const auto& [field, head] : named.headerOfField)
        for (std::size_t c = 0; c < header.size(); ++c)
            if (m.fieldOfColumn[c].empty() && key(header[c]) == key(head)) {
                m.fieldOfColumn[c] = field;
                break;
            }
    return m;
}

std::string saveMapping(const std::string& databaseDirectory, ImportKind kind,
                        const NamedMapping& mapping) {
    // Returns a message on a refused name or a failed write, and empty on success.
    if (!validMappingName(mapping.name))
        return "A mapping name holds letters, digits, blanks, '-' and '_' only (up to 60).";
    const auto path = mappingPath(databaseDirectory, kind, mapping.name);
    std::error_code ec;
    // An error is ignored here; it shows up when the file cannot be written below.
    std::filesystem::create_directories(path.parent_path(), ec);
    // Written beside the target first and then renamed, so a failed write leaves any earlier
    // mapping untouched.
    const auto temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const auto& [field, head] : mapping.headerOfField) {
            // One line per field; a header holding a line break is kept on one line.
            out << field << '=' << core::replaceAll(core::replaceAll(head, "\r", " "), "\n", " ")
                << '\n';
        }
        // A stream that fails to open also fails this test, so an unopened file is reported here.
        if (!out) return "The mapping could not be written to " + temporary;
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) return "The mapping could not be saved as " + path.string() + ": " + ec.message();
    return {};
}

// Returns nothing for an invalid name or a missing file. Lines with no '=' are skipped; the field
// is keyed upper-cased and the header is kept as written.
std::optional<NamedMapping> loadMapping(const std::string& databaseDirectory, ImportKind kind,
                                        const std::string& name) {
    if (!validMappingName(name)) return std::nullopt;
    std::ifstream in(mappingPath(databaseDirectory, kind, name), std::ios::binary);
    if (!in) return std::nullopt;
    NamedMapping named;
    named.name = core::trim(name);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        named.headerOfField[key(line.substr(0, eq))] = line.substr(eq + 1);
    }
    return named;
}

// "copies-Old list.map" yields "Old list"; the 4 removes ".map". A missing folder gives an empty
// list through ec instead of throwing.
std::vector<std::string> mappingNames(const std::string& databaseDirectory, ImportKind kind) {
    std::vector<std::string> names;
    std::error_code ec;
    const std::string prefix = kindName(kind) + "-";
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(databaseDirectory) / "mappings", ec)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(prefix, 0) == 0 && entry.path().extension() == ".map")
            names.push_back(file.substr(prefix.size(), file.size() - prefix.size() - 4));
    }
    // Sorted so the names list the same way however the directory returns them.
    std::sort(names.begin(), names.end());
    return names;
}

std::string outcomeName(RowOutcome outcome) {
    switch (outcome) {
        case RowOutcome::New:
            return "new";
        case RowOutcome::DuplicateInCatalogue:
            return "duplicate in catalogue";
        case RowOutcome::DuplicateInFile:
            return "duplicate in file";
        case RowOutcome::BadValue:
            return "bad value";
        case RowOutcome::NotImported:
            return "not imported";
    }
    return {};
}

// Wraps a whole Sheet as SheetRows and runs the import over it.
ImportReport runImport(const ImportDatabases& databases, ImportKind kind, const Sheet& sheet,
                       const Mapping& mapping, const ImportOptions& options) {
    const auto rows = SheetRows::over(sheet);
    return runImport(databases, kind, *rows, mapping, options);
}

ImportReport runImport(const ImportDatabases& databases, ImportKind kind, SheetRows& sheet,
                       const Mapping& mapping, const ImportOptions& options) {
    // A missing library database throws, while the file problems below come back as
    // report.failure.
    if (!databases.library) throw core::Error("The import needs the library database.");
    store::Connection& library = *databases.library;
    ImportReport report;
    if (!sheet.error().empty()) {
        report.failure = sheet.error();
        return report;
    }
    if (!sheet.hasDataRows()) {
        report.failure = "The file holds only its header row: there are no rows to import.";
        return report;
    }
    // A copies row needs a title, and a member row needs both codes; without such a column no row
    // could pass.
    const auto required = kind == ImportKind::Copies
                              ? std::vector<std::string>{"TITLE"}
                              : std::vector<std::string>{"KDFKELUARGA", "KDFANGGOTA"};
    for (const auto& field : required)
        if (!mapping.maps(field)) {
            report.failure = "No column is mapped to " + field + "; it is needed for every row.";
            return report;
        }
    const RowReader reader(sheet, mapping, kind);
    if (kind == ImportKind::Copies) {
        CopyImporter importer(databases, options);
        return runWith(importer, library, sheet, reader, options);
    }
    MemberImporter importer(databases, options);
    return runWith(importer, library, sheet, reader, options);
}

// For members, copies counts the member codes (one per imported row) and newListEntries counts new
// families.
std::string countsText(ImportKind kind, const ImportCounts& n, bool written) {
    std::ostringstream out;
    const char* verb = written ? "imported" : "to import";
    out << "Rows read: " << n.rows << "\n";
    if (kind == ImportKind::Copies) {
        out << "Rows " << verb << ": " << n.newRows << " (" << n.copies << " copies)\n";
        out << "New titles, authors and publishers: " << n.newListEntries << "\n";
        out << "Item codes already in the catalogue: " << n.duplicatesInCatalogue << "\n";
    } else {
        out << "Members " << verb << ": " << n.copies << "\n";
        out << "New families: " << n.newListEntries << "\n";
        out << "Members already there: " << n.duplicatesInCatalogue << "\n";
    }
    out << "Duplicates inside the file: " << n.duplicatesInFile << "\n";
    out << "Bad values: " << n.badValues << "\n";
    if (n.notImported) out << "Not imported after a failure: " << n.notImported << "\n";
    return out.str();
}

// For example, "/data/books.xlsx" gives "/data/books-refused.csv".
std::string refusedRowsPath(const std::string& importedPath) {
    const std::filesystem::path p(importedPath);
    return (p.parent_path() / (p.stem().string() + "-refused.csv")).string();
}

std::string writeRefusedRows(const std::string& importedPath, const Sheet& sheet,
                             const ImportReport& report) {
    // The sheet's first row serves as the header; an empty sheet writes nothing.
    if (sheet.rows.empty()) return {};
    return writeRefusedRows(importedPath, sheet.rows.front().cells, report);
}

// Returns the written path, or empty when nothing was refused. Failures throw core::Error, and the
// rows are written to a temporary file that is then renamed over the path.
std::string writeRefusedRows(const std::string& importedPath,
                             const std::vector<std::string>& sheetHeader,
                             const ImportReport& report) {
    if (report.refused.empty()) return {};
    const std::string path = refusedRowsPath(importedPath);
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw core::Error("The refused rows could not be written to " + path);
        const std::size_t width = sheetHeader.size();
        std::vector<std::string> header = sheetHeader;
        // Two columns are added for the refused row's line and reason.
        header.push_back("REFUSED LINE");
        header.push_back("REASON");
        out << "\xEF\xBB\xBF" << csvLine(header);
        for (const auto& r : report.refused) {
            std::vector<std::string> cells = r.cells;
            // Short rows are padded to the header width so the line and the reason sit under their
            // own header columns; longer rows keep their extra cells.
            cells.resize(std::max(width, cells.size()));
            cells.push_back(std::to_string(r.line));
            cells.push_back(r.reason);
            out << csvLine(cells);
        }
        // Flushed before the check, so a failed write is caught while the error can still be
        // reported.
        out.flush();
        if (!out) throw core::Error("The refused rows could not be written to " + path);
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec)
        throw core::Error("The refused rows could not be written to " + path + ": " + ec.message());
    return path;
}

}  // namespace moving
