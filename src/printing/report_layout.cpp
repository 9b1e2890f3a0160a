/*
 * Lists the fields each layout needs, and builds list layouts column by column. Each fields()
 * method walks the layout's boxes in drawing order and keeps the first use of every name.
 * ListLayoutBuilder places boxes from left to right on the current row line at m_x, and puts a
 * heading over each column on the matching heading line. nextLine moves both to the following line
 * and goes back to just after the number box.
 */
#include "printing/report_layout.h"

#include <algorithm>

namespace printing {

namespace {

void addOnce(std::vector<std::string>& list, const std::string& name) {
    // Empty names are skipped, and a repeat keeps its first position, so the order follows where
    // the field first appears.
    if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(name);
}

}  // namespace

std::vector<std::string> ListLayout::fields() const {
    std::vector<std::string> out;
    for (const auto& line : rowLines)
        for (const auto& box : line) addOnce(out, box.field);
    return out;
}

// Family fields come first, then each parent's labelled lines, followed by that parent's picture
// field.
std::vector<std::string> FamilyPageLayout::fields() const {
    std::vector<std::string> out;
    for (const auto& f : familyFields) addOnce(out, f);
    for (const auto& p : parents) {
        for (const auto& l : p.lines) addOnce(out, l.field);
        addOnce(out, p.pictureField);
    }
    return out;
}

std::vector<std::string> SlipLayout::fields() const {
    std::vector<std::string> out;
    for (const auto& line : bandLines)
        for (const auto& box : line) addOnce(out, box.field);
    return out;
}

ListLayoutBuilder::ListLayoutBuilder(std::string title, bool underlineHeadings,
                                     double numberWidthMm) {
    m_layout.title = std::move(title);
    m_layout.underlineHeadings = underlineHeadings;
    m_layout.numberWidthMm = numberWidthMm;
    // Every layout starts with one row line and with the "No." heading over the number box at x 0.
    // The first column then starts right after the number box.
    m_layout.rowLines.resize(1);
    headingLine(0).push_back({"No.", 0, numberWidthMm});
    m_x = numberWidthMm;
}

std::vector<HeadingBox>& ListLayoutBuilder::headingLine(std::size_t line) {
    // Heading lines are added as needed, so asking for line n creates any empty lines before it.
    if (m_layout.headingLines.size() <= line) m_layout.headingLines.resize(line + 1);
    return m_layout.headingLines[line];
}

// Field boxes sit side by side from m_x, and the heading spans all of them. For example, with a 12
// mm number box, {{"TITLE",60},{"SUB",20}} gives boxes at 12 and 72, a heading at x 12 that is 80
// wide, and m_x = 92.
ListLayoutBuilder& ListLayoutBuilder::column(
    const std::string& heading, std::vector<std::pair<std::string, double>> fieldsAndWidths,
    ValueForm form) {
    double start = m_x;
    for (const auto& [field, width] : fieldsAndWidths) {
        m_layout.rowLines[m_line].push_back({field, m_x, width, form});
        m_x += width;
    }
    headingLine(m_line).push_back({heading, start, m_x - start});
    return *this;
}

ListLayoutBuilder& ListLayoutBuilder::column(const std::string& heading, const std::string& field,
                                             double widthMm, ValueForm form) {
    return column(heading, {{field, widthMm}}, form);
}

ListLayoutBuilder& ListLayoutBuilder::subHeading(const std::string& text) {
    const HeadingBox last = headingLine(m_line).back();
    // The sub-heading goes on the next heading line, the same line that nextLine uses for the
    // second row line's headings.
    headingLine(m_line + 1).push_back({text, last.xMm, last.widthMm});
    return *this;
}

ListLayoutBuilder& ListLayoutBuilder::columnAtRightEnd(const std::string& heading,
                                                       const std::string& field, double widthMm,
                                                       double contentWidthMm) {
    // With the default content width of 200 and a 25 mm box, the column starts at 175. Any column
    // added after it continues from its right edge.
    m_x = contentWidthMm - widthMm;
    return column(heading, field, widthMm);
}

ListLayoutBuilder& ListLayoutBuilder::nextLine() {
    ++m_line;
    // Grows the row lines and the heading lines together, so line m_line exists in both.
    m_layout.rowLines.resize(m_line + 1);
    headingLine(m_line);
    m_x = m_layout.numberWidthMm;
    return *this;
}

}  // namespace printing
