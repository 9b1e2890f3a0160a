#pragma once
// Page layouts of the printed reports, described as data: where each heading
// and each field box stands on the page, in millimetres. One description per
// report; the renderer draws any of them on any page size.

#include <string>
#include <variant>
#include <vector>

namespace printing {

// How a field's stored value becomes the text in its box.
enum class ValueForm {
    Text,        // the value as stored, trimmed
    Date,        // the date part (yyyy-mm-dd) of a date or date-time value
    AuthorMark,  // the first three characters in capitals (the whole value when shorter)
};

// A field box of a detail row.
struct FieldBox {
    std::string field;
    double xMm = 0;
    double widthMm = 0;
    ValueForm form = ValueForm::Text;
    bool alignRight = false;
};

// A heading box of the page header.
struct HeadingBox {
    std::string text;
    double xMm = 0;
    double widthMm = 0;
    bool alignRight = false;
};

// Page geometry in millimetres. A height of 0 asks for one page as long as
// the content (a receipt roll); the renderer works the height out.
struct PageGeometry {
    double widthMm = 210;
    double heightMm = 297;
    double marginMm = 5;
};

// The list layout: title box on the first page, headings on every page,
// numbered detail rows of one or more lines with every odd row shaded, and
// the page line "Page N of M" under a rule at the foot of every page.
struct ListLayout {
    std::string title;
    bool underlineHeadings = false;
    std::vector<std::vector<HeadingBox>> headingLines;
    std::vector<std::vector<FieldBox>> rowLines;  // one entry per line of a row
    double numberWidthMm = 12;                    // the running row number box

    // Every field a row needs, in order of appearance, without repeats.
    std::vector<std::string> fields() const;
};

// One labelled line of a parent's block in the address book.
struct LabelledField {
    std::string label;
    std::string field;
};

// The address book: one page per family with the family's lines, then the
// father's and the mother's blocks, each with a picture box at its right.
struct FamilyPageLayout {
    std::string title = "ADDRESS BOOK";
    std::vector<std::string> familyFields;  // one per line, full width
    double familyLineWidthMm = 181;
    struct Parent {
        std::string heading;
        std::vector<LabelledField> lines;
        std::string pictureField;
    };
    std::vector<Parent> parents;
    double labelWidthMm = 32;
    double valueWidthMm = 86;
    double pictureWidthMm = 34;
    double pictureHeightMm = 44;

    std::vector<std::string> fields() const;
};

// A line of fixed text on a slip (its header or its foot), one or more boxes.
struct SlipTextLine {
    std::vector<HeadingBox> boxes;
    bool bold = false;
    bool large = false;      // at the slip's title size
    bool ruleAbove = false;  // a thin rule across the slip over the line
};

// A desk slip: its header lines at the top of the first page, column
// headings at the top of every page, one band per row (one or more lines of
// field boxes), and its foot lines after the last band. Pages of a fixed
// height run on (with "Page N of M" at their foot when `pageLine` is set);
// a page height of 0 makes the single page of a receipt roll, as long as the
// bands need.
struct SlipLayout {
    std::string title;
    PageGeometry page;
    double textPt = 8;
    double largePt = 10;
    double lineMm = 4;  // the height of one text line
    bool pageLine = false;
    std::vector<SlipTextLine> header;
    std::vector<std::vector<HeadingBox>> headingLines;
    std::vector<std::vector<FieldBox>> bandLines;
    std::vector<SlipTextLine> footer;

    std::vector<std::string> fields() const;
};

// Any layout the banded renderer draws.
using ReportLayout = std::variant<ListLayout, FamilyPageLayout, SlipLayout>;

// Builds a list layout left to right: the number box first, then columns
// whose heading spans the boxes of their fields.
class ListLayoutBuilder {
public:
    ListLayoutBuilder(std::string title, bool underlineHeadings, double numberWidthMm = 12);

    // A column on the current row line: its heading over its field boxes.
    ListLayoutBuilder& column(const std::string& heading,
                              std::vector<std::pair<std::string, double>> fieldsAndWidths,
                              ValueForm form = ValueForm::Text);
    ListLayoutBuilder& column(const std::string& heading, const std::string& field, double widthMm,
                              ValueForm form = ValueForm::Text);
    // A text of its own in the next heading line under the last column.
    ListLayoutBuilder& subHeading(const std::string& text);
    // A column placed at the right end of the current line.
    ListLayoutBuilder& columnAtRightEnd(const std::string& heading, const std::string& field,
                                        double widthMm, double contentWidthMm = 200);
    // Starts the second line of every row (and of the headings), after the number box.
    ListLayoutBuilder& nextLine();

    ListLayout build() const { return m_layout; }

private:
    std::vector<HeadingBox>& headingLine(std::size_t line);
    ListLayout m_layout;
    std::size_t m_line = 0;
    double m_x = 0;
};

}  // namespace printing
