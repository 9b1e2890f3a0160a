/*
 * Builds the fixed report list once, on the first call to reportCatalogue, and looks reports up in
 * it. Each list layout starts from books() or loans(), which differ only in the flag handed to
 * ListLayoutBuilder. Columns are added in print order with their widths, and nextLine starts a
 * second line per entry. Each `add` call appends one definition, so the list keeps the order of
 * the calls below. findReport searches that list by id. reportTableName and reportFilterExpression
 * turn a definition's table and filter into the table name and condition the report query uses.
 */
#include "printing/report_catalogue.h"

#include "core/date_time.h"
#include "core/text.h"
#include "store/sql_dialect.h"

namespace printing {

namespace {

using F = ValueForm;

ListLayoutBuilder books(const char* title) { return ListLayoutBuilder(title, true); }
ListLayoutBuilder loans(const char* title) { return ListLayoutBuilder(title, false); }

// Adds one LOCATION column made of the three fields room, rack and row, with the given widths. It
// takes and returns the same builder so a call can end in build(). The caller needs a named
// builder, since a temporary from books() cannot bind to this non-const reference.
ListLayoutBuilder& location(ListLayoutBuilder& b, double room, double rack, double row) {
    return b.column("LOCATION", {{"CNKLS", room}, {"CNRAK", rack}, {"CNBRS", row}});
}

// Shared by the filtered Go report and the unfiltered input-date index, so both print the same
// four columns.
ListLayout inputDateLayout() {
    auto b = books("PER INPUT DATE");
    b.column("INPUT DATE", "TGNEW", 22, F::Date)
        .column("BOOK ID#", "KDBARANG", 31)
        .column("TITLE", "TITLE", 98);
    return location(b, 11, 8, 7).build();
}

// The individual-borrower layouts differ only in the class box at the end
// of the second line.
ListLayout borrowerLayout(const char* title, bool withClass) {
    // Columns after nextLine go on the entry's second line; the first line is the same for both
    // borrower reports.
    auto b = loans(title);
    b.column("BORROWER", "KDFANGGOTA", 38)
        .column("BOOK ID#", "KDBARANG", 38)
        .column("TITLE", "TITLE", 78);
    b.nextLine();
    b.column("DATE BORROW", "TGPINJAM", 28, F::Date)
        .column("DATE DUE", "TGJANJI", 28, F::Date)
        .column("INFO", "INFO", 105);
    // Only the class report adds the CLASS box. The member report's second line ends after INFO.
    if (withClass) b.column("CLASS", "KELAS", 14);
    return b.build();
}

// Family page layout: the family's own fields, then one block per parent with a heading, labelled
// fields and a picture field. All of these are named by the prefix MR or MS; for the mother, the
// name is MSNAMA and the picture MSGAMBAR.
FamilyPageLayout addressBook() {
    FamilyPageLayout l;
    l.familyFields = {"KDFKELUARGA", "ALAMAT", "TELP"};
    for (auto [heading, p] : {std::pair{"FATHER", "MR"}, std::pair{"MOTHER", "MS"}}) {
        // Copied into a std::string so that `s + "NAMA"` concatenates. Two `const char*` operands
        // could not be added.
        std::string s(p);
        l.parents.push_back({heading,
                             {{"Name", s + "NAMA"},
                              {"Office Name", s + "KANTOR"},
                              {"Office Address", s + "ALAMAT"},
                              {"Office Phone", s + "TELP"},
                              {"Mobile", s + "HP"},
                              {"Pin BB", s + "PINBB"},
                              {"Email", s + "EMAIL"},
                              {"Website", s + "WEB"}},
                             s + "GAMBAR"});
    }
    return l;
}

std::vector<ReportDefinition> makeCatalogue() {
    using T = ReportTable;
    using R = ReportFilter;
    std::vector<ReportDefinition> c;
    // Takes the fields in ReportDefinition's order. `layout` is generic so that both list layouts
    // and the family layout convert into the ReportLayout variant on push_back.
    auto add = [&](const char* id, const char* button, T table, const char* index, R filter,
                   auto layout) {
        c.push_back({id, button, table, index, filter, std::move(layout)});
    };

    add("btnTitleAuthorPublisher", "Title, Author, Publisher", T::Books, "iKodeBuku", R::None,
        books("TITLE  AUTHOR  PUBLISHER")
            .column("TITLE", "TITLE", 78)
            .column("AUTHOR", "AUTHOR", 59)
            .column("PUBLISHER", "PUBLISHER", 47)
            .build());
    {
        // A named builder is used here because location() must add columns after the chained ones
        // and needs an lvalue.
        auto b = books("ORDER BY BOOK ID#");
        b.column("BOOK ID#", "KDBARANG", 35).column("TITLE", "TITLE", 87);
        add("btnCallCode", "Index by CallCode", T::Books, "iKodeBuku", R::None,
            location(b, 15, 14, 14).build());
    }
    {
        auto b = books("STOCK OPNAME");
        // The location columns come first in the stock-opname list, before book id and title,
        // unlike the other book lists where location ends the line.
        location(b, 11, 8, 9).subHeading("Room Rak Row");
        b.column("BOOK ID#", "KDBARANG", 33).column("TITLE", "TITLE", 119);
        add("btnStockOpname", "Stock Opname", T::Books, "ilOPNAME", R::None, b.build());
    }
    add("btnDDC", "DDC report", T::Books, "iDDC", R::None,
        books("ORDER BY DDC")
            .column("DDC", "DDC", 22)
            .column("UDC", "UDC", 12)
            .column("AUTH", "AUTHOR", 11, F::AuthorMark)
            .column("TITLE", "TITLE", 89)
            .column("BOOK ID#", "KDBARANG", 36)
            .build());
    // The three single-field orderings share one shape: the sorted field first at width 87, then
    // book id, then location. Only the book id width and the index differ.
    struct OneField {
        const char *id, *button, *index, *field, *title;
        double idWidth;
    };
    // Each pass appends one definition, so these three buttons sit in the catalogue in the order
    // listed here.
    for (const OneField& o :
         {OneField{"btnOrderAuthor", "Order by Author", "iAuthor", "AUTHOR", "ORDER BY AUTHOR", 36},
          OneField{"btnOrderTitle", "Order by Title", "iTitle", "TITLE", "ORDER BY TITLE", 36},
          OneField{"btnOrderPublisher", "Order by Publisher", "iPublisher", "PUBLISHER",
                   "ORDER BY PUBLISHER", 32}}) {
        auto b = books(o.title);
        b.column(o.field, o.field, 87).column("BOOK ID#", "KDBARANG", o.idWidth);
        add(o.id, o.button, T::Books, o.index, R::None, location(b, 15, 14, 14).build());
    }
    add("btnOrderStatus", "Order by Status", T::Books, "iSTATUS", R::None,
        books("ORDER BY STATUS")
            .column("STAT", "STATUS", 12)
            .column("DATEBORROW", "TGPINJAM", 28, F::Date)
            .column("BORROWER", "KDFANGGOTA", 44)
            .column("TITLE", "TITLE", 87)
            .build());
    // Same index and layout as the next entry. Only btnGo sets a filter, taken from the date box.
    add("btnGo", "Go", T::Books, "iTGNEW", R::InputDate, inputDateLayout());
    add("btnInputDate", "Index by Input Date", T::Books, "iTGNEW", R::None, inputDateLayout());

    // Loan reports read the current loans table. Each report's first column matches its index, so
    // the list is grouped by the value printed first.
    add("btnLoanDateBorrow", "Per DateBorrow", T::Loans, "iTGPINJAM", R::None,
        loans("BOOK BORROWED sort By DateBorrow")
            .column("BORROW", "TGPINJAM", 19, F::Date)
            .column("DATE DUE", "TGJANJI", 19, F::Date)
            .column("GRD", "KELAS", 9)
            .column("BOOK ID#", "KDBARANG", 29)
            .column("BORROWER", "KDFANGGOTA", 38)
            .column("BOOK TITLE", "TITLE", 66)
            .build());
    add("btnLoanDateDue", "Per DateDue", T::Loans, "iTGJANJI", R::None,
        loans("BOOK BORROWED sort By Date Due")
            .column("DATE DUE", "TGJANJI", 18, F::Date)
            .column("DATE BORROW", "TGPINJAM", 19, F::Date)
            .column("BORROWER", "KDFANGGOTA", 37)
            .column("GRD", "KELAS", 12)
            .column("BOOK ID#", "KDBARANG", 30)
            .column("BOOK TITLE", "TITLE", 65)
            .build());
    add("btnLoanBorrower", "Per Borrower", T::Loans, "iKDFANGGOTA", R::None,
        loans("BOOK BORROWED")
            .column("BORROWER", "KDFANGGOTA", 34)
            .column("CLASS", "KELAS", 11)
            .column("BORROW", "TGPINJAM", 21, F::Date)
            .column("DATE DUE", "TGJANJI", 20, F::Date)
            .column("BOOK ID#", "KDBARANG", 29)
            .column("BOOK TITLE", "TITLE", 69)
            .build());

    // History reports print two lines per entry: dates, book and title first, then borrower and
    // info.
    add("btnHistoryDateBorrow", "Per Date Borrow", T::History, "iTGPINJAM", R::None,
        loans("HISTORY - BOOK BORROW BY DATEBORROW")
            .column("BORROW", "TGPINJAM", 19, F::Date)
            .column("DATE DUE", "TGJANJI", 20, F::Date)
            .column("BOOK ID#", "KDBARANG", 30)
            .column("TITLE", "TITLE", 114)
            .nextLine()
            .column("BORROWER", "KDFANGGOTA", 38)
            .column("INFO", "INFO", 105)
            .build());
    add("btnHistoryBorrower", "Per Borrower", T::History, "iKDFANGGOTA", R::None,
        loans("HISTORY - BOOK BORROW BY BORROWER")
            .column("BORROWER", "KDFANGGOTA", 38)
            .column("BOOK ID#", "KDBARANG", 33)
            .column("TITLE", "TITLE", 114)
            .nextLine()
            .column("BORROW", "TGPINJAM", 20, F::Date)
            .column("DATE DUE", "TGJANJI", 19, F::Date)
            .column("INFO", "INFO", 140)
            .build());
    add("btnHistoryDateReturned", "Per DateReturned", T::History, "iTGKEMBALI", R::None,
        loans("HISTORY - BOOK BORROW BY DATE DUE")
            .column("DATE DUE", "TGJANJI", 19, F::Date)
            .column("BORROW", "TGPINJAM", 20, F::Date)
            .column("BOOK ID#", "KDBARANG", 34)
            .column("TITLE", "TITLE", 109)
            .nextLine()
            .column("BORROWER", "KDFANGGOTA", 41)
            .column("INFO", "INFO", 144)
            .build());

    // The librarian column is placed with columnAtRightEnd instead of following the title like the
    // other columns.
    add("btnDateDelete", "Date Delete", T::Withdrawn, "iTGHAPUS", R::None,
        loans("UNUSED BOOK")
            .column("DATE DELETE", "TGHAPUS", 28, F::Date)
            .column("BOOK ID#", "KDBARANG", 38)
            .column("TITLE / INFO", "TITLE", 78)
            .columnAtRightEnd("LIBRARIAN", "KDPETUGASH", 25)
            .build());

    // Both individual-borrower buttons read loans in borrower order. They differ in the box the
    // filter reads (member or class) and in whether the class box is printed.
    add("btnID", "ID#", T::Loans, "iKDFANGGOTA", R::Member,
        borrowerLayout("BOOK BORROW BY INDIVIDUAL BORROWER", false));
    add("btnCLASS", "CLASS", T::Loans, "iKDFANGGOTA", R::Class,
        borrowerLayout("BOOK BORROWED by CLASS", true));

    add("btnFamily", "Family", T::Families, "iKDFKELUARGA", R::None, addressBook());
    return c;
}

}  // namespace

// Every layout alternative has a `title` member, so the visit returns a reference into this
// definition's own layout. It is valid while the definition is.
const std::string& ReportDefinition::title() const {
    return std::visit([](const auto& l) -> const std::string& { return l.title; }, layout);
}

const std::vector<ReportDefinition>& reportCatalogue() {
    // Built on the first call and kept for the rest of the run, so references from here and
    // pointers from findReport stay valid.
    static const std::vector<ReportDefinition> catalogue = makeCatalogue();
    return catalogue;
}

// Linear search in catalogue order, returning the first definition whose id matches exactly.
const ReportDefinition* findReport(const std::string& id) {
    for (const auto& r : reportCatalogue())
        if (r.id == id) return &r;
    return nullptr;
}

std::string reportTableName(ReportTable table) {
    switch (table) {
        case ReportTable::Books:
            return "tBUKU";
        case ReportTable::Families:
            return "tKELUARGA";
        case ReportTable::Loans:
            return "tKARTU";
        case ReportTable::History:
            return "tSEJARAH";
        case ReportTable::Withdrawn:
            return "tHIBAH";
    }
    // Reached only with a value outside the enumerators, for example one cast from an integer; the
    // result is then an empty name.
    return {};
}

std::string reportFilterExpression(ReportFilter filter, const std::string& boxText) {
    // Trimmed first, so spaces around the typed text never reach the condition.
    std::string x = core::trim(boxText);
    switch (filter) {
        case ReportFilter::None:
            return {};
        // A date typed wrongly is refused here with the date message, rather
        // than reaching the engine as a malformed condition.
        case ReportFilter::InputDate:
            // Parsing and re-printing turns the typed date into the text form toDateText produces
            // before it is quoted.
            return "TGNEW = '" + core::DateTime::fromText(x).toDateText() + "'";
        case ReportFilter::Member:
            // The box text goes in as a literal built by store::sqlLiteral, not pasted in raw.
            return "KDFANGGOTA=" + store::sqlLiteral(x);
        case ReportFilter::Class:
            return "KELAS=" + store::sqlLiteral(x);
    }
    return {};
}

}  // namespace printing
