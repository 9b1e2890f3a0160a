/*
 * Builds four starting Word templates (a spine-label sheet, a landscape and a portrait member
 * card, and a stock-opname list) and writes each as a zipped WordprocessingML package. Small
 * string builders (escape, paragraph, line, spacer, row, table, borders) compose the body XML, and
 * document() wraps it with page settings taken from a Page. writePackage then adds the content
 * types, relationships, styles and an optional header, and writes the archive through libzip.
 * Tokens between # marks are written as ordinary run text. writeStartingTemplates is the only
 * entry point outside the anonymous namespace.
 */
#include "app/word_templates.h"

#include <zip.h>

#include <deque>
#include <vector>

#include "core/error.h"

namespace app {

namespace {

// Sizes in twentieths of a point (twips): 1 mm = 56.7 twips.
int mm(double millimetres) { return static_cast<int>(millimetres * 1440.0 / 25.4 + 0.5); }

// Content types for the Override entries in [Content_Types].xml; the header type is used only when
// a header part is written.
const char* const kMainType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const char* const kHeaderType = "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
const char* const kStylesType = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";

// Each declaration starts with a space because the string is appended straight after the root
// element name in document() and stockOpnameHeader(); the r prefix is needed by the
// headerReference r:id.
const char* const kNamespaces =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture")";

// Liberation Sans everywhere, no space after paragraphs, single lines.
const char* const kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults>)"
    R"(<w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Sans" w:hAnsi="Liberation Sans" w:cs="Liberation Sans"/>)"
    R"(<w:sz w:val="18"/><w:szCs w:val="18"/><w:lang w:val="en-GB"/></w:rPr></w:rPrDefault>)"
    R"(<w:pPrDefault><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)"
    R"(</w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
    R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:tblPr>)"
    R"(<w:tblCellMar><w:top w:w="28" w:type="dxa"/><w:left w:w="115" w:type="dxa"/><w:bottom w:w="28" w:type="dxa"/>)"
    R"(<w:right w:w="115" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style></w:styles>)";

// One run of text; halfPoints is the font size in half-points, so the default 18 is 9 pt, the same
// as the w:sz default in kStyles.
struct Text {
    std::string text;
    int halfPoints = 18;
    bool bold = false;
};

// Left writes no w:jc element, so a left paragraph keeps the default alignment.
enum class Align { Left, Center };

// Only &, < and > are replaced, which is enough because the result only goes into element text,
// never into an attribute; other bytes, including multi-byte UTF-8, pass through unchanged.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// Every run gets an explicit size for both normal and complex scripts. xml:space="preserve" keeps
// the trailing space in labels such as "Member: " and the lone-space lines. An empty runs vector
// gives an empty paragraph, which row() uses for empty cells.
std::string paragraph(const std::vector<Text>& runs, Align align = Align::Left, int spaceAfter = 0) {
    std::string p = "<w:p><w:pPr>";
    if (spaceAfter) p += "<w:spacing w:after=\"" + std::to_string(spaceAfter) + "\"/>";
    if (align == Align::Center) p += "<w:jc w:val=\"center\"/>";
    p += "</w:pPr>";
    for (const Text& r : runs) {
        p += "<w:r><w:rPr>";
        if (r.bold) p += "<w:b/>";
        p += "<w:sz w:val=\"" + std::to_string(r.halfPoints) + "\"/><w:szCs w:val=\"" +
             std::to_string(r.halfPoints) + "\"/></w:rPr><w:t xml:space=\"preserve\">" + escape(r.text) +
             "</w:t></w:r>";
    }
    return p + "</w:p>";
}

// Shorthand for a paragraph holding one run.
std::string line(const std::string& text, int halfPoints, bool bold = false, Align align = Align::Left) {
    return paragraph({{text, halfPoints, bold}}, align);
}

// A paragraph one point high: keeps two tables apart without taking room.
std::string spacer(int twips) {
    // The exact line rule plus a 1 pt font fixes the paragraph height at the given twips. For
    // example, spacer(mm(1)) is 57 twips, because 1 × 1440 / 25.4 + 0.5 = 57.19 truncates to 57.
    return "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" + std::to_string(twips) +
           "\" w:lineRule=\"exact\"/><w:rPr><w:sz w:val=\"2\"/></w:rPr></w:pPr></w:p>";
}

// Width is in twips and should equal the grid columns it covers; a cell spanning two columns is
// given their summed width, as the card barcode cell is.
struct Cell {
    Cell(int w, std::string c, std::string fill = {}, int columns = 1, bool centred = false)
        : width(w), content(std::move(c)), shading(std::move(fill)), span(columns), middle(centred) {}
    int width = 0;
    std::string content;  // paragraphs
    std::string shading;  // fill colour, or empty
    int span = 1;
    bool middle = false;  // centred vertically
};

// The four outer edges always use the given style; the inside lines use it only when inside is
// true, otherwise nil. Border sizes are in eighths of a point, so 4 is half a point and 8 is one
// point.
std::string borders(const char* style, int size, const char* color, bool inside) {
    std::string b = "<w:tblBorders>";
    for (const char* side : {"top", "left", "bottom", "right"})
        b += std::string("<w:") + side + " w:val=\"" + style + "\" w:sz=\"" + std::to_string(size) +
             "\" w:space=\"0\" w:color=\"" + color + "\"/>";
    for (const char* side : {"insideH", "insideV"})
        b += std::string("<w:") + side + " w:val=\"" + (inside ? style : "nil") + "\" w:sz=\"" +
             std::to_string(size) + "\" w:space=\"0\" w:color=\"" + color + "\"/>";
    return b + "</w:tblBorders>";
}

// cantSplit keeps each row on one page. An exactHeight of 0 lets the row grow with its content,
// while a nonzero value fixes the height exactly. An empty cell still gets a paragraph, because a
// table cell must hold one.
std::string row(const std::vector<Cell>& cells, int exactHeight) {
    std::string r = "<w:tr><w:trPr><w:cantSplit/>";
    if (exactHeight) r += "<w:trHeight w:val=\"" + std::to_string(exactHeight) + "\" w:hRule=\"exact\"/>";
    r += "</w:trPr>";
    for (const Cell& c : cells) {
        r += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(c.width) + "\" w:type=\"dxa\"/>";
        if (c.span > 1) r += "<w:gridSpan w:val=\"" + std::to_string(c.span) + "\"/>";
        if (!c.shading.empty()) r += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + c.shading + "\"/>";
        if (c.middle) r += "<w:vAlign w:val=\"center\"/>";
        r += "</w:tcPr>" + (c.content.empty() ? paragraph({}) : c.content) + "</w:tc>";
    }
    return r + "</w:tr>";
}

// The table width is the sum of the grid, and the fixed layout stops Word from resizing columns to
// fit their content.
std::string table(const std::vector<int>& grid, const std::string& rows, const std::string& tableBorders) {
    int total = 0;
    for (int g : grid) total += g;
    std::string t = "<w:tbl><w:tblPr><w:tblW w:w=\"" + std::to_string(total) +
                    "\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/>" + tableBorders + "</w:tblPr><w:tblGrid>";
    for (int g : grid) t += "<w:gridCol w:w=\"" + std::to_string(g) + "\"/>";
    return t + "</w:tblGrid>" + rows + "</w:tbl>";
}

// The default margins are mm(10) = 567 twips, with one column and no header.
struct Page {
    bool landscape = false;
    int top = mm(10), bottom = mm(10), left = mm(10), right = mm(10);
    int columns = 1;
    int columnSpace = 0;
    bool header = false;
};

// The A4 size is 11906 × 16838 twips, swapped for landscape. The header sits mm(8) from the top
// edge. A headerReference is written only when page.header is set, and its rIdHeader1 exists only
// when writePackage also receives a non-empty header.
std::string document(const std::string& body, const Page& page) {
    const int w = page.landscape ? 16838 : 11906, h = page.landscape ? 11906 : 16838;
    std::string sect = "<w:sectPr>";
    if (page.header) sect += R"(<w:headerReference w:type="default" r:id="rIdHeader1"/>)";
    sect += "<w:pgSz w:w=\"" + std::to_string(w) + "\" w:h=\"" + std::to_string(h) + "\"" +
            (page.landscape ? " w:orient=\"landscape\"" : "") + "/>";
    sect += "<w:pgMar w:top=\"" + std::to_string(page.top) + "\" w:right=\"" + std::to_string(page.right) +
            "\" w:bottom=\"" + std::to_string(page.bottom) + "\" w:left=\"" + std::to_string(page.left) +
            "\" w:header=\"" + std::to_string(mm(8)) + "\" w:footer=\"0\" w:gutter=\"0\"/>";
    if (page.columns > 1)
        sect += "<w:cols w:num=\"" + std::to_string(page.columns) + "\" w:space=\"" +
                std::to_string(page.columnSpace) + "\"/>";
    sect += "</w:sectPr>";
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "<w:document" +
           kNamespaces + "><w:body>" + body + sect + "</w:body></w:document>";
}

// Builds the package parts, adding the header override and relationship only when headerXml is
// non-empty, and then writes them into a new archive at path.
void writePackage(const std::string& path, const std::string& documentXml, const std::string& headerXml) {
    std::string types =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Default Extension="png" ContentType="image/png"/>)";
    types += std::string("<Override PartName=\"/word/document.xml\" ContentType=\"") + kMainType + "\"/>";
    types += std::string("<Override PartName=\"/word/styles.xml\" ContentType=\"") + kStylesType + "\"/>";
    if (!headerXml.empty())
        types += std::string("<Override PartName=\"/word/header1.xml\" ContentType=\"") + kHeaderType + "\"/>";
    types += "</Types>";
    const std::string rootRels =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
        R"(</Relationships>)";
    std::string docRels =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
    if (!headerXml.empty())
        docRels +=
            R"(<Relationship Id="rIdHeader1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>)";
    docRels += "</Relationships>";

    int error = 0;
    // ZIP_TRUNCATE replaces any existing file at path; the libzip error code is not reported, and
    // the thrown message names only the path.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw core::Error("Cannot write the template \"" + path + "\"");
    // libzip reads the buffers when the archive is closed: they live until then.
    std::deque<std::string> keep;
    // A deque never moves its existing strings on push_back, so the pointers handed to earlier
    // buffer sources stay valid. The source is freed here only when zip_file_add fails, because
    // libzip takes ownership of it only on success.
    auto add = [&](const char* name, const std::string& content) {
        keep.push_back(content);
        zip_source_t* src = zip_source_buffer(archive, keep.back().data(), keep.back().size(), 0);
        if (!src || zip_file_add(archive, name, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (src) zip_source_free(src);
            return false;
        }
        return true;
    };
    // The && chain stops at the first part that fails, so later parts are not added.
    bool ok = add("[Content_Types].xml", types) && add("_rels/.rels", rootRels) &&
              add("word/_rels/document.xml.rels", docRels) && add("word/styles.xml", kStyles) &&
              add("word/document.xml", documentXml);
    if (ok && !headerXml.empty()) ok = add("word/header1.xml", headerXml);
    // When zip_close fails the archive is still open, so zip_discard releases it without writing
    // before the error is thrown.
    if (!ok || zip_close(archive) != 0) {
        zip_discard(archive);
        throw core::Error("Cannot write the template \"" + path + "\"");
    }
}

// A spine label of the common 63.5 x 38.1 mm size (21 to an A4 sheet, three
// columns of seven): the call number large on the left as it reads on the
// spine, the item code, author and barcode on the right.
std::string labelTemplate() {
    // mm(20) = 1134 and mm(43.5) = 2466, which sum to 3600 twips, exactly 63.5 mm.
    const int left = mm(20), right = mm(43.5);
    std::string callNumber = line("#DDC#", 22, true, Align::Center) + line("#UDC#", 18, true, Align::Center) +
                             line("#RM#", 16, false, Align::Center) + line("#RK#", 16, false, Align::Center) +
                             line("#RW#", 16, false, Align::Center);
    std::string item = line("#KDBARANG#", 16, true, Align::Center) + line("#AUT#", 14, false, Align::Center) +
                       line("#BARCODE#", 8, false, Align::Center);
    // The row height is mm(38.1) − mm(1) = 2160 − 57 = 2103. Adding the 57-twip spacer gives 2160,
    // one label pitch of 38.1 mm.
    const std::string label =
        table({left, right},
              row({{left, callNumber, "", 1, true}, {right, item, "", 1, true}}, mm(38.1) - mm(1)),
              borders("dashed", 4, "A0A0A0", true));
    // Width check: 11906 − 2 × 408 = 11090 of usable width holds three labels of 3600 plus two
    // gaps of 142, which is 11084. Height check: 850 + 7 × 2160 + 284 = 16254, within 16838.
    Page page;
    page.top = mm(15);
    page.bottom = mm(5);
    page.left = page.right = mm(7.2);
    page.columns = 3;
    page.columnSpace = mm(2.5);
    return document(label + spacer(mm(1)), page);
}

// A member card of credit-card size, 85.6 x 54 mm, landscape: photo and
// names above, the barcode across the card below. Two columns of cards on
// an A4 sheet.
std::string landscapeCardTemplate() {
    // photo mm(24) = 1361 plus names mm(61.6) = 3492 gives 4853 twips, the 85.6 mm card width; the
    // 33 mm and 21 mm rows make the 54 mm height.
    const int photo = mm(24), names = mm(61.6), width = photo + names;
    std::string head = line("LIBRARY MEMBER CARD", 16, true, Align::Center);
    std::string text = head + line(" ", 6) + line("#NMANGGOTA#", 22, true) + line(" ", 6) +
                       paragraph({{"Member: ", 14}, {"#KDFANGGOTA#", 14, true}}) +
                       paragraph({{"Family: ", 14}, {"#KDFKELUARGA#", 14}});
    // The barcode cell spans both grid columns with the summed width, so it runs across the whole
    // card.
    const std::string rows =
        row({{photo, line("#PHOTO#", 8, false, Align::Center), "", 1, true}, {names, text, "EAF1FB", 1, false}},
            mm(33)) +
        row({{width, line("#BARCODE#", 8, false, Align::Center), "", 2, true}}, mm(21));
    // Two cards of 4853 plus a gap of mm(8) = 454 come to 10160, within the 11906 − 2 × 567 =
    // 10772 between the default margins.
    Page page;
    page.columns = 2;
    page.columnSpace = mm(8);
    return document(table({photo, names}, rows, borders("single", 8, "1F4E79", false)) + spacer(mm(4)), page);
}

// The same card standing up, 54 x 85.6 mm: heading, photo, names, barcode.
// Three columns of cards on an A4 sheet.
std::string portraitCardTemplate() {
    // The rows are 8 + 36 + 20 + 21.6 = 85.6 mm high, one column of mm(54) = 3061 twips wide.
    const int width = mm(54);
    const std::string rows =
        row({{width, line("LIBRARY MEMBER CARD", 16, true, Align::Center), "EAF1FB", 1, true}}, mm(8)) +
        row({{width, line("#PHOTO#", 8, false, Align::Center), "", 1, true}}, mm(36)) +
        row({{width,
              line("#NMANGGOTA#", 20, true, Align::Center) +
                  paragraph({{"Member: ", 14}, {"#KDFANGGOTA#", 14, true}}, Align::Center) +
                  paragraph({{"Family: ", 14}, {"#KDFKELUARGA#", 14}}, Align::Center),
              "", 1, true}},
            mm(20)) +
        row({{width, line("#BARCODE#", 8, false, Align::Center), "", 1, true}}, mm(21.6));
    // Three cards of 3061 plus two gaps of mm(6) = 340 come to 9863, within 10772.
    Page page;
    page.columns = 3;
    page.columnSpace = mm(6);
    return document(table({width}, rows, borders("single", 8, "1F4E79", false)) + spacer(mm(4)), page);
}

// Widths of the stock-opname columns: room, rack, row, title, tick.
std::vector<int> shelfColumns() { return {mm(16), mm(16), mm(16), mm(120), mm(16)}; }

// One table row per copy, with an empty box to tick on the shelf. The title
// and the column headings are in the page header, so they repeat on every
// page.
std::string stockOpnameTemplate() {
    // The row height is 0, so a long title wraps and the row grows instead of being clipped. The
    // body holds this single entry table and nothing else.
    const auto cols = shelfColumns();
    const std::string entry = table(
        cols,
        row({{cols[0], line("#RM#", 18, false, Align::Center)},
             {cols[1], line("#RK#", 18, false, Align::Center)},
             {cols[2], line("#RW#", 18, false, Align::Center)},
             {cols[3], line("#TITLE#", 18)},
             {cols[4], line("\xE2\x98\x90", 22, false, Align::Center)}},
            0),
        borders("single", 4, "808080", true));
    // header must be true here because stockOpnameTemplate is written with stockOpnameHeader.
    // Width check: 11906 − 2 × mm(13) = 11906 − 1474 = 10432, and the columns sum to 4 × 907 +
    // 6803 = 10431. The 30 mm top margin leaves room below the header, which starts mm(8) from the
    // edge.
    Page page;
    page.top = mm(30);
    page.left = page.right = mm(13);
    page.header = true;
    return document(entry, page);
}

// The header reuses shelfColumns, so its headings line up with the entry columns below. It ends
// with a spacer(20), one point high, to keep the heading table apart from the body.
std::string stockOpnameHeader() {
    const auto cols = shelfColumns();
    const std::string headings =
        table(cols,
              row({{cols[0], line("Room", 18, true, Align::Center), "D9D9D9"},
                   {cols[1], line("Rack", 18, true, Align::Center), "D9D9D9"},
                   {cols[2], line("Row", 18, true, Align::Center), "D9D9D9"},
                   {cols[3], line("Title", 18, true), "D9D9D9"},
                   {cols[4], line("Found", 16, true, Align::Center), "D9D9D9"}},
                  0),
              borders("single", 4, "808080", true));
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "<w:hdr" + kNamespaces +
           ">" + line("STOCK OPNAME", 28, true, Align::Center) +
           line("Shelf check of every copy, by room, rack and row. Tick each copy found on its shelf.", 16, false,
                Align::Center) +
           line(" ", 8) + headings + spacer(20) + "</w:hdr>";
}

}  // namespace

// dot is used as a directory and gets four fixed file names, each overwritten. The first write
// that fails throws core::Error, and the templates after it are not written.
void writeStartingTemplates(const std::string& dot) {
    writePackage(dot + "/LabelBukuPlusBarcode.dot", labelTemplate(), {});
    writePackage(dot + "/membercardBolakBalikLandscape.dot", landscapeCardTemplate(), {});
    writePackage(dot + "/membercardBolakBalikPortrait.dot", portraitCardTemplate(), {});
    writePackage(dot + "/stockopname.dot", stockOpnameTemplate(), stockOpnameHeader());
}

}  // namespace app
