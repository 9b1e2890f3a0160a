/*
 * Reads and writes book copy rows and keeps a separate label queue table in step with them.
 * insertBook and saveBook both validate the form with checkBookForm before anything is written,
 * then write the same trimmed catalogue fields through writeCatalogueFields. insertBook adds the
 * creation stamps. saveBook goes through saveItem with a confirmation callback, adds the edit
 * stamps, and then refreshes the copy's queue entry. The two queue functions share openQueue,
 * which selects the code index before any findKey, and they write the barcode picture only when a
 * queue row is about to be added. deleteBook gives deleteItem a check that refuses a copy whose
 * STATUS is "B".
 */
#include "catalogue/book_entry.h"

#include "catalogue/item_codes.h"
#include "core/error.h"
#include "core/text.h"
#include "printing/barcode_image.h"
#include "store/table.h"

namespace catalogue {

namespace {

// Index selected by openQueue, so that findKey with a single code key looks the queue up by item
// code.
constexpr const char* kQueueIndex = "iKDBARANG";

// Every value read is trimmed, so blanks stored around a column's text never reach the form or the
// comparisons made on it.
std::string field(const store::Table& books, const char* name) {
    return core::trim(books.asString(name));
}

// The catalogue fields every write of a copy sets, trimmed.
void writeCatalogueFields(store::Table& books, const BookForm& f) {
    // Trimming on write mirrors the trimming in field, so a value read and written back unchanged
    // stays the same.
    const auto set = [&](const char* name, const std::string& value) {
        books.setString(name, core::trim(value));
    };
    set("JENIS", kBookKind);
    set("TITLE", f.title);
    set("AUTHOR", f.author);
    set("PUBLISHER", f.publisher);
    set("UDC", f.udc);
    set("DDC", f.ddc);
    set("BAHASA", f.language);  // cut to the column's three characters
    set("KEYWORD", f.keywords);
    set("ISBN", f.isbn);
    set("OC", f.originalOrCopy);
    set("KONDISI", f.condition);
    set("KELAS", f.classGroup);
    // An empty age is stored as 0. Both callers run checkBookForm first, so toInteger only ever
    // receives text that validAge accepted.
    const std::string age = core::trim(f.age);
    books.setInteger("USIA", age.empty() ? 0 : core::toInteger(age));
    set("CNKLS", f.room);
    set("CNRAK", f.rack);
    set("CNBRS", f.row);
    set("SHARGA", f.price);
    set("NMTOKO", f.shop);
    set("NMDONATUR", f.donor);
    // The accepted date is parsed and rewritten as date text, so it is always stored in one form.
    // An empty date is written as empty text rather than as the zero date.
    const std::string bought = core::trim(f.buyDate);
    set("TGBELI", bought.empty() ? std::string() : core::DateTime::fromText(bought).toDateText());
}

// Turns a form problem into a core::Error for insertBook, which has no outcome struct to carry it.
void requireValid(const BookForm& form) {
    if (auto problem = checkBookForm(form)) throw core::Error(problem->message);
}

// The index must be set before any findKey. The table is opened only when it is closed, so calling
// this before each queue write does not reopen it.
void openQueue(store::Table& queue) {
    queue.setIndexName(kQueueIndex);
    if (!queue.isOpen()) queue.open();
}

// Writes the code's barcode picture; returns why it failed, or empty.
std::string writePicture(const std::string& databaseDirectory, const std::string& code) {
    // writeBarcodeBitmap fills `why` on failure. The returned message adds the trimmed code in
    // front of that reason.
    std::string why;
    if (printing::writeBarcodeBitmap(printing::bookBarcodePath(databaseDirectory, code), code,
                                     printing::CodeSet::C, &why))
        return {};
    return "The barcode picture of " + core::trim(code) + " could not be written:\r" + why;
}

// The status is upper-cased before comparing, so "b" counts as on loan too.
bool onLoan(const store::Table& books) { return core::asciiUpper(field(books, "STATUS")) == "B"; }

}  // namespace

// Each field mirrors one column written by writeCatalogueFields. USIA is read back as text, so an
// age stored as 0 shows as that number, not as empty.
BookForm readBookForm(const store::Table& books) {
    BookForm f;
    f.title = field(books, "TITLE");
    f.author = field(books, "AUTHOR");
    f.publisher = field(books, "PUBLISHER");
    f.udc = field(books, "UDC");
    f.ddc = field(books, "DDC");
    f.language = field(books, "BAHASA");
    f.keywords = field(books, "KEYWORD");
    f.isbn = field(books, "ISBN");
    f.originalOrCopy = field(books, "OC");
    f.condition = field(books, "KONDISI");
    f.classGroup = field(books, "KELAS");
    f.age = field(books, "USIA");
    f.room = field(books, "CNKLS");
    f.rack = field(books, "CNRAK");
    f.row = field(books, "CNBRS");
    f.price = field(books, "SHARGA");
    f.shop = field(books, "NMTOKO");
    f.donor = field(books, "NMDONATUR");
    // The zero date is the empty date.
    f.buyDate = field(books, "TGBELI");
    // An unset TGBELI reads as the zero DateTime's date text. Clearing it means a form read and
    // saved unchanged writes an empty date again.
    if (f.buyDate == core::DateTime().toDateText()) f.buyDate.clear();
    return f;
}

// The fields are returned in the order status, borrower, date borrowed.
BookCirculation readBookCirculation(const store::Table& books) {
    // Borrowing writes the borrower's member code into KDFANGGOTA; KDANGGOTA
    // is never written, so it cannot say who has the copy.
    return {field(books, "STATUS"), field(books, "KDFANGGOTA"), field(books, "TGPINJAM")};
}

std::string invalidBuyDateMessage(std::string_view typed) {
    return "\"" + core::trim(typed) +
           "\" is not a valid buy date.\rWrite it as yyyy-mm-dd, such "
           "as 2026-12-11, or leave it empty.";
}

// Age is checked first, so a form that is wrong in both fields reports only the age.
std::optional<FormProblem> checkBookForm(const BookForm& form) {
    if (!validAge(form.age))
        return FormProblem{FormProblem::Field::Age, invalidAgeMessage(form.age)};
    const std::string bought = core::trim(form.buyDate);
    if (!bought.empty()) {
        const auto when = core::DateTime::parse(bought);
        // The length test refuses text the parser may accept but is not yyyy-mm-dd. For example,
        // "2026-1-5" (8 characters) and "2026-12-11 10:00" (16) are both refused, while
        // "2026-12-11" passes.
        if (!when || bought.size() != 10)
            return FormProblem{FormProblem::Field::BuyDate, invalidBuyDateMessage(form.buyDate)};
    }
    return std::nullopt;
}

void insertBook(store::Table& books, const BookForm& form, const std::string& code,
                const std::string& user, const core::DateTime& now) {
    // Validation comes before insert, so a refused form never leaves a row begun.
    requireValid(form);
    books.insert();
    // If any field fails to set, the pending insert is cancelled before rethrowing, so the table
    // is not left in insert state. post runs only after every field is set.
    try {
        writeCatalogueFields(books, form);
        books.setString("KDBARANG", core::trim(code));
        books.setString("PTGSNEW", user);
        books.setDateTime("TGNEW", now);
    } catch (...) {
        books.cancel();
        throw;
    }
    books.post();
}

std::string queueNewCopy(store::Table& queue, const std::string& databaseDirectory,
                         const std::string& code, const std::string& title) {
    // The picture is written before the queue is touched. When it fails nothing is queued, and the
    // next save's refreshQueueEntry finds no entry and tries the picture again.
    openQueue(queue);
    if (std::string error = writePicture(databaseDirectory, code); !error.empty()) return error;
    // An entry left behind by a deleted copy of the same code is reused.
    if (queue.findKey({codeKey(code)})) {
        // Call number, classes and author are blanked so that values from the earlier entry do not
        // stay on this code until the next save fills them.
        queue.edit();
        for (const char* name : {"CNKLS", "CNRAK", "CNBRS", "UDC", "DDC", "AUT"})
            queue.setString(name, "");
    } else {
        queue.insert();
        queue.setString("KDBARANG", core::trim(code));
    }
    queue.setString("TITLE", core::trim(title));
    queue.post();
    return {};
}

std::string refreshQueueEntry(store::Table& queue, const std::string& databaseDirectory,
                              const std::string& code, const BookForm& form) {
    openQueue(queue);
    // An existing entry is only edited and its picture is not rewritten. A missing entry gets the
    // picture first, and when that fails no row is added.
    if (queue.findKey({codeKey(code)})) {
        queue.edit();
    } else {
        if (std::string error = writePicture(databaseDirectory, code); !error.empty()) return error;
        queue.insert();
        queue.setString("KDBARANG", core::trim(code));
    }
    // These writes run in both branches, so the entry always ends up with the form's current
    // values.
    queue.setString("TITLE", core::trim(form.title));
    queue.setString("CNKLS", core::trim(form.room));
    queue.setString("CNRAK", core::trim(form.rack));
    queue.setString("CNBRS", core::trim(form.row));
    queue.setString("UDC", core::trim(form.udc));
    queue.setString("DDC", core::trim(form.ddc));
    queue.setString("AUT", core::trim(form.author));
    queue.post();
    return {};
}

SaveOutcome saveBook(store::Table& books, store::Table& queue, const std::string& databaseDirectory,
                     const std::string& code, const BookForm& form, const std::string& user,
                     const core::DateTime& now,
                     const std::function<bool(const std::string&)>& confirm) {
    SaveOutcome out;
    // A refused form returns before confirm is asked, with saved false and no message.
    if ((out.problem = checkBookForm(form))) return out;
    const ItemSaved saved =
        saveItem(books, kBookCodes, code, form.title, confirm, [&](store::Table& row) {
            writeCatalogueFields(row, form);
            row.setString("PTGSEDIT", user);
            row.setDateTime("TGEDIT", now);
        });
    if (!saved.saved) {
        out.message = saved.message;
        return out;
    }
    out.saved = true;
    // The queue is refreshed only after a successful save. A picture failure is reported in
    // labelError while saved stays true.
    out.labelError = refreshQueueEntry(queue, databaseDirectory, code, form);
    return out;
}

std::string onLoanMessage(std::string_view code) {
    return codeKey(code) +
           ", is on loan and can not be deleted.\rReturn the copy first, then "
           "delete it.";
}

DeleteOutcome deleteBook(store::Table& books, const std::string& code, const std::string& title,
                         const std::function<bool(const std::string&)>& confirm) {
    // A copy on loan stays: its loan would point at nothing.
    return deleteItem(books, kBookCodes, code, title, confirm, [&](const store::Table& row) {
        // Returns the on-loan message for a copy with STATUS "B", and empty text otherwise.
        return onLoan(row) ? onLoanMessage(code) : std::string();
    });
}

bool isUdcClass(store::Table& udcList, std::string_view typed) {
    const std::string t = core::trim(typed);
    // Empty text is never a class, and the list is not even opened for it.
    if (t.empty()) return false;
    // The index is selected before findKey so that the key is looked up as a UDC class.
    udcList.setIndexName("iUDC");
    if (!udcList.isOpen()) udcList.open();
    // The key is cut to the column's width, so compare the whole text too.
    return udcList.findKey({t}) && core::equalsIgnoreCase(core::trim(udcList.asString("UDC")), t);
}

}  // namespace catalogue
