/*
 * Checks and writes the eDIGITAL rows of digital items. checkFields holds the width and age checks
 * that both checkNewItem, run before insertDigital, and checkSavedItem, run by saveDigital, start
 * with. Each check returns the first problem it finds, with the field to focus and a message, or
 * nothing. insertDigital runs checkNewItem again and throws before inserting; if any field write
 * throws, it cancels the pending row, so a half-written row is never posted. SIMPANFILE gets the
 * code-built reference for a new item and the form's File Location on SAVE. Deleting passes
 * straight to catalogue::deleteItem.
 */
#include "digital/digital_entry.h"

#include "catalogue/item_codes.h"
#include "core/error.h"
#include "core/text.h"
#include "digital/file_store.h"
#include "store/table.h"

namespace digital {

namespace {

// Column widths of eDIGITAL.
constexpr std::size_t kLiWidth = 6;
// All widths count characters, as core::characterCount measures them, not bytes; each one is
// compared with the trimmed value.
constexpr std::size_t kNameWidth = 100;
// kReferenceWidth limits SIMPANFILE whether it holds a LAN reference or a web address.
constexpr std::size_t kReferenceWidth = 200;
constexpr std::size_t kKeywordWidth = 200;
constexpr std::size_t kMediumWidth = 1;
constexpr std::size_t kClassWidth = 10;

// Every value read back is trimmed, so the form shows stored values without padding.
std::string field(const store::Table& items, const char* name) {
    return core::trim(items.asString(name));
}

// Writes the columns shared by insert and save. Every string is trimmed, so the lengths
// checkFields measured on trimmed text are the lengths stored. The caller supplies the reference:
// the code-built one for a new item, File Location on SAVE.
void writeFields(store::Table& items, const DigitalForm& f, const std::string& reference) {
    const auto set = [&](const char* name, const std::string& value) {
        items.setString(name, core::trim(value));
    };
    set("JENIS", kDigitalKind);
    set("TITLE", f.title);
    set("AUTHOR", f.author);
    set("PUBLISHER", f.publisher);
    set("KEYWORD", f.keywords);
    set("LI", f.li);
    set("SIMPANFILE", reference);
    set("KELAS", f.classGroup);
    set("EA", f.medium);
    // An empty age is stored as 0. Any other text goes through core::toInteger, which throws
    // core::Error on text that is not a whole number; inside insertDigital's try block that
    // cancels the row.
    const std::string age = core::trim(f.age);
    items.setInteger("USIA", age.empty() ? 0 : core::toInteger(age));
}

// Only the C0 controls and DEL count; bytes above 0x7F, which make up UTF-8 characters, pass.
bool hasControlCharacter(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// The name with each control character shown as "?", for the message box.
std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// The checks run in a fixed order, Lan/Internet through Class and then age, and only the first
// failure is reported, so the window focuses one field at a time. Example: "NETWORK" as
// Lan/Internet is 7 characters against 6 and gives "\"Lan/Internet\" is too long: 7 characters, at
// most 6 fit."
std::optional<DigitalProblem> checkFields(const DigitalForm& f) {
    using F = DigitalProblem::Field;
    struct Limit {
        F field;
        const char* caption;
        // Points into f, which outlives the loop, so the field values are not copied.
        const std::string* value;
        std::size_t width;
    };
    for (const Limit& l : {Limit{F::Li, "Lan/Internet", &f.li, kLiWidth},
                           Limit{F::Title, "eTitle", &f.title, kNameWidth},
                           Limit{F::Author, "eAuthor", &f.author, kNameWidth},
                           Limit{F::Publisher, "ePublisher", &f.publisher, kNameWidth},
                           Limit{F::Keywords, "Key Word", &f.keywords, kKeywordWidth},
                           Limit{F::Medium, "eBook/Auvi", &f.medium, kMediumWidth},
                           Limit{F::Class, "Class", &f.classGroup, kClassWidth}}) {
        // Measured after trimming, as writeFields stores the value, so surrounding blanks never
        // count against the limit.
        const std::size_t length = core::characterCount(core::trim(*l.value));
        if (length > l.width)
            return DigitalProblem{l.field, tooLongMessage(l.caption, length, l.width)};
    }
    if (!catalogue::validAge(f.age))
        return DigitalProblem{F::Age, catalogue::invalidAgeMessage(f.age)};
    return std::nullopt;
}

}  // namespace

// An exact, case-sensitive comparison after trimming: " LAN " is a LAN item, "lan" is not and
// counts as a web item.
bool isLan(std::string_view li) { return core::trim(li) == kLan; }

// For a LAN item the typed address is ignored; for a web item the chosen file name is ignored.
std::string storedReference(const DigitalForm& form, std::string_view code) {
    return isLan(form.li) ? lanReference(code, form.fileName) : core::trim(form.address);
}

DigitalForm readDigitalForm(const store::Table& items) {
    DigitalForm f;
    f.li = field(items, "LI");
    f.title = field(items, "TITLE");
    f.author = field(items, "AUTHOR");
    f.publisher = field(items, "PUBLISHER");
    f.fileLocation = field(items, "SIMPANFILE");
    f.keywords = field(items, "KEYWORD");
    f.medium = field(items, "EA");
    f.classGroup = field(items, "KELAS");
    f.age = field(items, "USIA");
    return f;
}

// Example: caption "eTitle", length 120 and limit 100 give "\"eTitle\" is too long: 120
// characters, at most 100 fit.", followed by the line asking to shorten it.
std::string tooLongMessage(std::string_view caption, std::size_t length, std::size_t limit) {
    return "\"" + std::string(caption) + "\" is too long: " + std::to_string(length) +
           " characters, at most " + std::to_string(limit) +
           " fit.\rShorten it; nothing was written.";
}

// The shared field checks come first. The file-name checks apply only to LAN items, and the
// address width only to web items.
std::optional<DigitalProblem> checkNewItem(const DigitalForm& form, std::string_view code) {
    using F = DigitalProblem::Field;
    if (auto problem = checkFields(form)) return problem;
    if (isLan(form.li)) {
        // The move takes the name trimmed: a name with spaces at either end
        // would be looked for under another name than the file's own, after
        // the row was written. So the name is checked exactly as chosen.
        const std::string& name = form.fileName;
        if (name != core::trim(name))
            return DigitalProblem{F::FileName, "\"" + name +
                                                   "\" begins or ends with a space.\rRename the "
                                                   "file in the digital directory and choose it "
                                                   "again; nothing was written."};
        if (hasControlCharacter(name))
            return DigitalProblem{F::FileName, "The file name \"" + printable(name) +
                                                   "\" holds a control character.\rRename the "
                                                   "file in the digital directory and choose it "
                                                   "again; nothing was written."};
        // Refuses a separator of either kind and the names "." and "..", so code_ plus the name
        // stays a single file inside the digital folder.
        if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
            return DigitalProblem{F::FileName, "\"" + name +
                                                   "\" is not a file name of the digital "
                                                   "directory.\rChoose the file with \"Select "
                                                   "File\"; nothing was written."};
        // Measures the reference exactly as it will be stored. Example: code "2201205140001" and
        // name "a.pdf" give "digital\2201205140001_a.pdf", 27 characters against 200.
        const std::size_t length = core::characterCount(storedReference(form, code));
        if (length > kReferenceWidth)
            return DigitalProblem{F::FileName,
                                  tooLongMessage("File Location", length, kReferenceWidth)};
    } else {
        const std::size_t length = core::characterCount(core::trim(form.address));
        if (length > kReferenceWidth)
            return DigitalProblem{F::Address, tooLongMessage("web url", length, kReferenceWidth)};
    }
    return std::nullopt;
}

// Unlike checkNewItem, this ignores fileName and address. It checks File Location as typed; the
// folder check applies only to LAN items, and a web item's location is only width-checked.
std::optional<DigitalProblem> checkSavedItem(const DigitalForm& form) {
    if (auto problem = checkFields(form)) return problem;
    // A LAN item's reference is opened under the database directory: one
    // that leads out of the digital folder is never stored.
    if (isLan(form.li) && !insideDigitalFolder(form.fileLocation))
        return DigitalProblem{
            DigitalProblem::Field::FileLocation,
            outsideDigitalFolderMessage(form.fileLocation) + "\rNothing was written."};
    const std::size_t length = core::characterCount(core::trim(form.fileLocation));
    if (length > kReferenceWidth)
        return DigitalProblem{DigitalProblem::Field::FileLocation,
                              tooLongMessage("File Location", length, kReferenceWidth)};
    return std::nullopt;
}

void insertDigital(store::Table& items, const DigitalForm& form, const std::string& code,
                   const std::string& user, const core::DateTime& now) {
    // Checking here as well means no caller can insert a row that fails checkNewItem. Only the
    // message is thrown; the problem's field is dropped.
    if (auto problem = checkNewItem(form, code)) throw core::Error(problem->message);
    items.insert();
    // Between insert and post the table holds a pending row. Any throw, including toInteger on the
    // age, cancels that row before it is rethrown, so nothing is posted.
    try {
        writeFields(items, form, storedReference(form, code));
        // Trimmed like the code storedReference used, so KDDIGITAL and the code inside SIMPANFILE
        // agree.
        items.setString("KDDIGITAL", core::trim(code));
        items.setString("PTGSNEW", user);
        items.setDateTime("TGNEW", now);
    } catch (...) {
        items.cancel();
        throw;
    }
    items.post();
}

DigitalSaveOutcome saveDigital(store::Table& items, const std::string& code,
                               const DigitalForm& form, const std::string& user,
                               const core::DateTime& now,
                               const std::function<bool(const std::string&)>& confirm) {
    DigitalSaveOutcome out;
    // When the checks fail, the outcome returns with saved false and no message, and the caller
    // reads problem first.
    if ((out.problem = checkSavedItem(form))) return out;
    // The lambda handed to saveItem writes the row with File Location as its reference and stamps
    // only PTGSEDIT and TGEDIT; PTGSNEW and TGNEW are not written here.
    const catalogue::ItemSaved saved = catalogue::saveItem(
        items, catalogue::kDigitalCodes, code, form.title, confirm, [&](store::Table& row) {
            writeFields(row, form, form.fileLocation);
            row.setString("KDDIGITAL", core::trim(code));
            row.setString("PTGSEDIT", user);
            row.setDateTime("TGEDIT", now);
        });
    out.saved = saved.saved;
    out.message = saved.message;
    return out;
}

catalogue::DeleteOutcome deleteDigital(store::Table& items, const std::string& code,
                                       const std::string& title,
                                       const std::function<bool(const std::string&)>& confirm) {
    // The last argument is empty, so nothing of the digital entry is added to the shared delete,
    // and no file is touched here.
    return catalogue::deleteItem(items, catalogue::kDigitalCodes, code, title, confirm, {});
}

}  // namespace digital
