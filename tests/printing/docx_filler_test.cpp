/*
 * Tests DocxFiller, which reads a template document, finds its #NAME# placeholders and writes one
 * filled copy of the template body per entry. An entry is a function from a placeholder name to an
 * optional FillValue, either text or a picture with a fit, and a nullopt leaves the placeholder as
 * it was. A run goes through begin with the output path, then add once per entry, then finish to
 * save or abandon to drop the work. Calling begin again restarts from the template. Failures throw
 * DocumentError with the messages checked here, and an abandoned run leaves any older output file
 * and the folder unchanged.
 */
#include "printing/docx_filler.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <map>

#include "printing/docx_support.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;
using docx_test::partText;
using docx_test::readPart;
using docx_test::writeDocx;
using printing::DocumentError;
using printing::DocxFiller;
using printing::FillValue;
using printing::PictureFit;

// The text goes in unescaped, so callers pass text that is already valid XML.
std::string p(const std::string& text) { return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>"; }

// An entry from a map of names to texts; other names are left alone.
printing::Entry texts(std::map<std::string, std::string> values) {
    // The map is captured by value, so the entry still works after texts returns.
    return [values](const std::string& name) -> std::optional<FillValue> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return FillValue::makeText(it->second);
    };
}

std::string messageOf(const std::function<void()>& action) {
    // Only DocumentError is caught. Any other exception leaves the helper, and a call that throws
    // nothing gives "<no error>".
    try {
        action();
    } catch (const DocumentError& e) {
        return e.what();
    }
    return "<no error>";
}

// Files left in a folder, by name.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    // Names are sorted so the comparison does not depend on directory order. This shows that no
    // temporary file was left behind.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class DocxFillerTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return m_temp.path(name); }
    testing_support::TempDir m_temp;
};

TEST(PlaceholderNames, FoundInParagraphText) {
    // A name is the text between two '#' with no spaces, and it is upper-cased. An empty "##" is
    // no name, but its second '#' can open the next one, as "##X#" gives X and "#A##B#" gives A
    // and B.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"#KDBARANG#", {"KDBARANG"}},
        {"Room #rm#, rack #Rk#", {"RM", "RK"}},
        {"C# and F# are no placeholders", {}},
        {"No. #3 on ##shelf", {}},
        {"##X#", {"X"}},
        {"#A##B#", {"A", "B"}},
        {"# A #", {}},
        {"#RM#-#RK#/#RW#", {"RM", "RK", "RW"}},
        {"#TITLE", {}},
        {"", {}},
    };
    for (const auto& [text, names] : cases) EXPECT_EQ(printing::placeholderNames(text), names) << text;
}

TEST_F(DocxFillerTest, FindsPlaceholdersSplitAcrossRunsInTablesTextBoxesAndHeaders) {
    // A word processor splits "#kdbarang#" into runs as it likes; the
    // placeholder is read across them and upper-cased.
    const std::string body =
        "<w:p><w:r><w:t>Code: #kd</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>bar</w:t></w:r>"
        "<w:r><w:t>ang# end</w:t></w:r></w:p>"
        "<w:tbl><w:tr><w:tc>" + p("#RM#") + "</w:tc><w:tc>" + p("#RK#") + "</w:tc></w:tr></w:tbl>"
        "<w:p><w:r><w:drawing><wp:inline><wps:txbx><w:txbxContent>" + p("#AUT#") +
        "</w:txbxContent></wps:txbx></wp:inline></w:drawing></w:r></w:p>"
        "<w:p><w:r><w:t>#A</w:t></w:r><w:r><w:tab/><w:t>B#</w:t></w:r></w:p>";
    writeDocx(path("t.dot"), body, p("#UDC#"));
    DocxFiller filler(path("t.dot"));
    // Names are listed header first, then in body order. A w:tab between "#A" and "B#" keeps them
    // from forming a placeholder, so the value given for A is never used.
    EXPECT_EQ(filler.placeholders(), (std::vector<std::string>{"UDC", "KDBARANG", "RM", "RK", "AUT"}));

    filler.begin(path("out.doc"));
    filler.add(texts({{"KDBARANG", "1202611020001"}, {"RM", "LIB"}, {"RK", "R01"}, {"AUT", "Enid Blyton"},
                      {"UDC", "8"}, {"A", "never"}}));
    filler.finish();
    EXPECT_EQ(partText(path("out.doc")), "Code: 1202611020001 end|LIB|R01||Enid Blyton|#AB#|");
    // The header is filled from the same entry.
    EXPECT_EQ(partText(path("out.doc"), "word/header1.xml"), "8|");
    // The split placeholder's text went into its first run, with that run's formatting.
    EXPECT_NE(readPart(path("out.doc"), "word/document.xml").find("<w:t xml:space=\"preserve\">Code: 1202611020001</w:t>"),
              std::string::npos);
}

TEST_F(DocxFillerTest, OneFilledCopyPerEntryInOrder) {
    writeDocx(path("t.dot"), p("#N#: #TITLE# #OTHER#"), p("Page of #N#"));
    DocxFiller filler(path("t.dot"));
    filler.begin(path("out.doc"));
    for (const char* n : {"1", "2", "3"}) filler.add(texts({{"N", n}, {"TITLE", std::string("T") + n}}));
    // count reports the entries added so far, before finish.
    EXPECT_EQ(filler.count(), 3);
    filler.finish();
    // An unknown placeholder stays; an empty value becomes a single space;
    // nothing unfilled after the last entry.
    EXPECT_EQ(partText(path("out.doc")), "1: T1 #OTHER#|2: T2 #OTHER#|3: T3 #OTHER#|");

    // The header takes its values from the first entry only.
    EXPECT_EQ(partText(path("out.doc"), "word/header1.xml"), "Page of 1|");

    // A second run starts again from the template, header included.
    filler.begin(path("out.doc"));
    filler.add(texts({{"N", ""}, {"TITLE", ""}}));
    filler.finish();
    // Each empty value becomes one space: " " for N, then ": ", then " " for TITLE, then "
    // #OTHER#".
    EXPECT_EQ(partText(path("out.doc")), " :   #OTHER#|");
    EXPECT_EQ(partText(path("out.doc"), "word/header1.xml"), "Page of  |");
}

TEST_F(DocxFillerTest, ValuesAreNeverReadAsPlaceholders) {
    writeDocx(path("t.dot"), p("#A# #B#"));
    DocxFiller filler(path("t.dot"));
    filler.begin(path("out.doc"));
    filler.add(texts({{"A", "#B#"}, {"B", "<&>"}}));
    filler.finish();
    // Values are put in after the placeholders are found, so "#B#" stays as text. "<&>" is escaped
    // and reads back unchanged.
    EXPECT_EQ(partText(path("out.doc")), "#B# <&>|");
}

// A stored value may hold control characters (pasted from elsewhere) or bytes
// that are no UTF-8: the document must still be one every reader opens.
TEST_F(DocxFillerTest, ValuesXmlCannotHoldAreMendedInBodyAndHeader) {
    writeDocx(path("t.dot"), p("[#TITLE#] #AUTHOR#"), p("#TITLE#"));
    DocxFiller filler(path("t.dot"));
    filler.begin(path("out.doc"));
    // The literal is split so that each hex escape ends where it should, since "\x01B" would be
    // read as one escape. The length 11 keeps the embedded "\x00" and the "E\tF" after it.
    filler.add(texts({{"TITLE", std::string("A\x01" "B\x0B" "C\x1B" "D\x00" "E\tF", 11)},
                      {"AUTHOR", "Caf\xE9 \xC3\xA9\xED\xA0\x80!"}}));
    // "\x07" mends to nothing and gives "[]" rather than "[ ]", so only a value that was stored
    // empty becomes a space.
    filler.add(texts({{"TITLE", "\x07"}, {"AUTHOR", "plain"}}));
    filler.finish();
    for (const char* part : {"word/document.xml", "word/header1.xml"})
        EXPECT_EQ(docx_test::xmlProblem(readPart(path("out.doc"), part)), "") << part;
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(partText(path("out.doc")),
              "[ABCDE\tF] Caf" + fffd + " \xC3\xA9" + fffd + fffd + fffd + "!|[] plain|");
    EXPECT_EQ(partText(path("out.doc"), "word/header1.xml"), "ABCDE\tF|");
}

TEST_F(DocxFillerTest, NoEntryKeepsTheTemplateBody) {
    writeDocx(path("t.dot"), p("#RM# #TITLE#"), p("#RM#"));
    DocxFiller filler(path("t.dot"));
    filler.begin(path("out.doc"));
    // With no entry added, finish writes the template body and header as they were, placeholders
    // included.
    filler.finish();
    EXPECT_EQ(partText(path("out.doc")), "#RM# #TITLE#|");
    EXPECT_EQ(partText(path("out.doc"), "word/header1.xml"), "#RM#|");
}

TEST_F(DocxFillerTest, PicturesAreEmbeddedWhereThePlaceholderWas) {
    docx_test::ensureGuiApplication();
    QImage image(200, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The picture's content does not matter, only its 200 by 50 pixel size.
    ASSERT_TRUE(image.save(QString::fromStdString(path("bar.bmp")), "BMP"));
    // The cell is 2000 twips wide, which limits the second picture's size.
    writeDocx(path("t.dot"), p("left #PIC# right") + "<w:tbl><w:tr><w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>" +
                                 p("#PIC#") + "</w:tc></w:tr></w:tbl>");
    DocxFiller filler(path("t.dot"));
    filler.begin(path("out.doc"));
    for (int i = 0; i < 2; ++i)
        filler.add([&](const std::string&) { return FillValue::makePicture(path("bar.bmp"), PictureFit::Barcode); });
    filler.finish();
    // The template ends with a table: the document gets a closing paragraph.
    EXPECT_EQ(partText(path("out.doc")), "left [picture] right|[picture]|left [picture] right|[picture]||");
    const std::string doc = readPart(path("out.doc"), "word/document.xml");
    // One media file for the one picture file, related from the document.
    EXPECT_NE(readPart(path("out.doc"), "word/media/tovirak1.png"), "<missing>");
    EXPECT_EQ(readPart(path("out.doc"), "word/media/tovirak2.png"), "<missing>");
    EXPECT_NE(readPart(path("out.doc"), "word/_rels/document.xml.rels").find("Target=\"media/tovirak1.png\""),
              std::string::npos);
    EXPECT_NE(readPart(path("out.doc"), "[Content_Types].xml").find("Extension=\"png\""), std::string::npos);
    // On the page, 4 dots of 300 dpi per 2-pixel module (200 px -> 400 dots);
    // in the 2000-twip cell only 3 dots fit (200 px -> 300 dots).
    EXPECT_NE(doc.find("cx=\"" + std::to_string(400 * 3048) + "\""), std::string::npos);
    EXPECT_NE(doc.find("cx=\"" + std::to_string(300 * 3048) + "\""), std::string::npos);
}

TEST_F(DocxFillerTest, FailuresGiveTheirMessagesAndLeaveNothingHalfWritten) {
    EXPECT_EQ(messageOf([&] { DocxFiller f(path("none.dot")); }),
              "Datei öffnen! \rMissingTemplate\r\rMessage:   The file \"" + path("none.dot") + "\" does not exist.");
    std::ofstream(path("text.dot")) << "not a document";
    // A file that is no document fails when the constructor reads it. Only the message's start is
    // checked, because what follows comes from the reader.
    EXPECT_EQ(messageOf([&] { DocxFiller f(path("text.dot")); }).rfind("Datei öffnen! \rUnreadableTemplate\r", 0), 0u);

    writeDocx(path("t.dot"), p("#N# #PIC#"));
    // An older result is put at the output path, to show that a failed run keeps it.
    std::ofstream(path("out.doc")) << "an older result";
    DocxFiller filler(path("t.dot"));
    filler.begin(path("out.doc"));
    filler.add(texts({{"N", "1"}}));
    // The missing picture throws from add, before finish is reached.
    EXPECT_EQ(messageOf([&] {
                  filler.add([&](const std::string& name) -> std::optional<FillValue> {
                      if (name == "PIC") return FillValue::makePicture(path("gone.bmp"), PictureFit::Barcode);
                      return std::nullopt;
                  });
              }),
              "Datei öffnen! \rMissingPicture\r\rMessage:   The picture \"" + path("gone.bmp") +
                  "\" does not exist.");
    // abandon drops the run without touching out.doc, and the listing shows that no temporary file
    // remains beside it.
    filler.abandon();
    std::ifstream older(path("out.doc"));
    std::string olderText;
    std::getline(older, olderText);
    EXPECT_EQ(olderText, "an older result");
    EXPECT_EQ(filesIn(m_temp.dir()), (std::vector<std::string>{"out.doc", "t.dot", "text.dot"}));

    // begin checks the output folder at once, and the abandoned filler can be started again.
    EXPECT_EQ(messageOf([&] { filler.begin(path("no/such/folder/out.doc")); }),
              "Konnte " + path("no/such/folder/out.doc") + " nicht speichern!");
}

}  // namespace
