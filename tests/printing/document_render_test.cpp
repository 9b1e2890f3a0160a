// The documents as a librarian prints them, checked by programs that are not
// ours: LibreOffice turns each into a PDF, pdftotext reads its text back,
// and pdftoppm rasterises its pages at 300 dpi for the barcode reader.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "printing/document_prints.h"
#include "printing/print_fixture.h"

#ifdef TOVIRAK_HAVE_ZXING
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#endif

namespace {

namespace fs = std::filesystem;

// Output and errors are discarded, and the raw status of std::system is returned, which callers
// only compare with 0.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string readFile(const std::string& path) {
    // A file that cannot be opened gives an empty string, because the stream yields nothing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether `values` appear in `text` in this order.
::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& values) {
    // Each search starts right after the previous match, so the values must appear in this order
    // without overlapping. In "a b a", looking for {"b", "a"} finds b at 2 and then a at 4.
    std::size_t at = 0;
    for (const auto& v : values) {
        const auto found = text.find(v, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << v << "\" missing or out of order in:\n" << text;
        at = found + v.size();
    }
    return ::testing::AssertionSuccess();
}

// Every Code 128 symbol the reader finds on the pages of a PDF at 300 dpi, sorted.
std::vector<std::string> scanPages(const std::string& pdf, const std::string& scratch) {
    // Built without TOVIRAK_HAVE_ZXING, nothing is scanned and the list stays empty.
    std::vector<std::string> codes;
#ifdef TOVIRAK_HAVE_ZXING
    // pdftoppm names each page prefix-N.png. The prefix includes the PDF's stem because every PDF
    // shares the scratch folder.
    const std::string prefix = scratch + "/" + fs::path(pdf).stem().string();
    // A failed conversion returns one marker entry, so the comparison shows the failure.
    if (run("pdftoppm -r 300 -gray -png '" + pdf + "' '" + prefix + "'") != 0) return {"<pdftoppm failed>"};
    for (const auto& e : fs::directory_iterator(scratch)) {
        const std::string name = e.path().string();
        // Only this PDF's page images are read, and other files in the shared folder are skipped.
        if (name.rfind(prefix + "-", 0) != 0 || e.path().extension() != ".png") continue;
        // The page is converted to 8-bit gray so its bytes can be handed to the reader as
        // luminance.
        const QImage page = QImage(QString::fromStdString(name)).convertToFormat(QImage::Format_Grayscale8);
        // The reader is asked for one symbol at a time, window by window over
        // the page (its many-symbols search trips an assertion in this
        // version of the library).
        const int bandHeight = 240, bandStep = 120, windowWidth = 1000, windowStep = 250;
        std::vector<std::pair<int, int>> windows = {{0, page.width()}};
        // On a page 2480 pixels wide, windows start at 0, 250 and so on up to 1250, because 1500 +
        // 1000 would pass the edge. Together with the full width, that makes seven windows.
        for (int x = 0; x + windowWidth <= page.width(); x += windowStep) windows.push_back({x, windowWidth});
        for (int y = 0; y + bandHeight <= page.height(); y += bandStep)
            for (const auto& [x, w] : windows) {
                const QImage tile = page.copy(x, y, w, bandHeight);
                // Rows are passed with the image's own bytesPerLine, because QImage may pad each
                // row beyond its width.
                const ZXing::ImageView view(tile.constBits(), tile.width(), tile.height(), ZXing::ImageFormat::Lum,
                                            static_cast<int>(tile.bytesPerLine()));
                const ZXing::Result r = ZXing::ReadBarcode(
                    view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::Code128).setTryRotate(false));
                // Overlapping tiles read the same symbol many times, and each text is kept once.
                if (r.isValid() && std::find(codes.begin(), codes.end(), r.text()) == codes.end())
                    codes.push_back(r.text());
            }
    }
    // Sorting makes the result independent of where the symbols sit on the pages.
    std::sort(codes.begin(), codes.end());
#endif
    return codes;
}

class RenderedDocuments : public ::testing::Test {
protected:
    // Builds one installation for the whole suite, fills it, prints the four documents and
    // converts them all with one soffice run. The tests then only read the PDFs.
    static void SetUpTestSuite() {
        docx_test::ensureGuiApplication();
        s_inst = std::make_unique<testing_support::TempInstallation>(false);
        s_desk = std::make_unique<print_test::Workstation>(s_inst->workstation(), s_inst->library());
        store::DataModule& data = s_desk->data;
        // db is the installation folder with a trailing slash, as the printing calls take it,
        // while sys has none.
        const std::string sys = s_inst->dir(), db = s_inst->dir() + "/";
        // Inserts one record into the named table, setting every field as a string, and posts it.
        auto add = [&](const char* object, const print_test::Fields& values) {
            store::Table& t = data.openTable(object, "");
            t.insert();
            for (const auto& [f, v] : values) t.setString(f, v);
            t.post();
        };
        // Copy i + 1 gets rooms[i], rack R0n, row 00n and DDC 8n3, so copy 3 is REF, R03, 003,
        // 833.
        const char* rooms[] = {"LIB", "LIB", "REF", "LIB", "AV"};
        for (int i = 0; i < 5; ++i) {
            const std::string n = std::to_string(i + 1);
            add("tbBUKU", {{"JENIS", "1"}, {"KDBARANG", "120261102000" + n}, {"TITLE", "Shelf Title " + n},
                           {"AUTHOR", "Writer" + n}, {"CNKLS", rooms[i]}, {"CNRAK", "R0" + n},
                           {"CNBRS", "00" + n}, {"UDC", n}, {"DDC", "8" + n + "3"}});
        }
        for (const char* call : {"ANI", "BUDI", "CITRA"})
            add("tbANGGOTA", {{"KDFANGGOTA", std::string(call) + ".HALIM"}, {"KDFKELUARGA", "HALIM"},
                              {"NMANGGOTA", std::string(call) + " Halimah"}});
        printing::openLabelTables(data);
        for (int i = 1; i <= 3; ++i)
            printing::queueLabel(data, db, *printing::findCopy(data, "120261102000" + std::to_string(i)));
        printing::openCardTables(data);
        // The refusal callback is left empty because no member is queued yet.
        printing::queueAllMembers(data, db, {});
        // Only the first member gets a photo, and the other two fall back to the fallback picture.
        fs::copy_file(s_inst->path("NoPhoto.bmp"), s_inst->path("imgmember/ANI.HALIM.bmp"));

        std::vector<printing::PrintOutcome> outs = {
            printing::printLabels(data, sys, db), printing::printCards(data, sys, db, true),
            printing::printCards(data, sys, db, false), printing::writeStockOpname(data, sys)};
        std::string files;
        for (const auto& o : outs) {
            ASSERT_TRUE(o.saved) << o.message;
            files += " '" + o.resultPath + "'";
        }
        s_pdf = sys + "/pdf";
        fs::create_directory(s_pdf);
        // A profile folder inside the installation keeps LibreOffice off the user's own profile.
        // Every PDF lands in s_pdf under its document's stem, which pdfText and pdfCodes rely on.
        const int rc = run("soffice --headless --norestore -env:UserInstallation=file://" + sys +
                           "/lo-profile --convert-to pdf --outdir '" + s_pdf + "'" + files);
        ASSERT_EQ(rc, 0) << "soffice failed";
    }
    static void TearDownTestSuite() {
        // The workstation is released before the installation it was built from.
        s_desk.reset();
        s_inst.reset();
    }

    static std::string pdfText(const std::string& name) {
        const std::string pdf = s_pdf + "/" + name + ".pdf", txt = s_pdf + "/" + name + ".txt";
        // A failed extraction returns a marker that contains none of the values the tests look
        // for.
        if (run("pdftotext '" + pdf + "' '" + txt + "'") != 0) return "<no pdf text for " + name + ">";
        return readFile(txt);
    }
    static std::vector<std::string> pdfCodes(const std::string& name) {
        return scanPages(s_pdf + "/" + name + ".pdf", s_pdf);
    }

    static std::unique_ptr<testing_support::TempInstallation> s_inst;
    static std::unique_ptr<print_test::Workstation> s_desk;
    static std::string s_pdf;
};
std::unique_ptr<testing_support::TempInstallation> RenderedDocuments::s_inst;
std::unique_ptr<print_test::Workstation> RenderedDocuments::s_desk;
std::string RenderedDocuments::s_pdf;

TEST_F(RenderedDocuments, LabelsPrintEveryValueAndScan) {
    const std::string text = pdfText("LabelBukuPlusBarcode");
    EXPECT_EQ(text.find('#'), std::string::npos) << text;
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        // For n = 2, the label must show 823, then R02, then 002 in that order.
        EXPECT_TRUE(inOrder(text, {"8" + n + "3", "R0" + n, "00" + n}));
        EXPECT_NE(text.find("Writer" + n), std::string::npos) << text;
    }
    EXPECT_TRUE(inOrder(text, {"1202611020001", "1202611020002", "1202611020003"}));
    EXPECT_EQ(text.find("1202611020004"), std::string::npos);
    EXPECT_EQ(pdfCodes("LabelBukuPlusBarcode"),
              (std::vector<std::string>{"1202611020001", "1202611020002", "1202611020003"}));
}

TEST_F(RenderedDocuments, CardsInBothOrientationsPrintEveryValueAndScan) {
    for (const char* name : {"membercardBolakBalikLandscape", "membercardBolakBalikPortrait"}) {
        SCOPED_TRACE(name);
        const std::string text = pdfText(name);
        EXPECT_EQ(text.find('#'), std::string::npos) << text;
        // The names show the call names in capitals because that is how NMANGGOTA was stored.
        EXPECT_TRUE(inOrder(text, {"ANI Halimah", "BUDI Halimah", "CITRA Halimah"}));
        EXPECT_TRUE(inOrder(text, {"ANI.HALIM", "BUDI.HALIM", "CITRA.HALIM"}));
        EXPECT_NE(text.find("HALIM"), std::string::npos);
        // Each card's barcode encodes its member code.
        EXPECT_EQ(pdfCodes(name), (std::vector<std::string>{"ANI.HALIM", "BUDI.HALIM", "CITRA.HALIM"}));
    }
}

TEST_F(RenderedDocuments, StockOpnameListsEveryCopyInShelfOrder) {
    const std::string text = pdfText("stockopname");
    EXPECT_EQ(text.find('#'), std::string::npos) << text;
    EXPECT_NE(text.find("STOCK OPNAME"), std::string::npos) << text;
    // AV before LIB before REF; within LIB by rack.
    EXPECT_TRUE(inOrder(text, {"Shelf Title 5", "Shelf Title 1", "Shelf Title 2", "Shelf Title 4", "Shelf Title 3"}));
    // R05 and 005 belong only to copy 5, the first row listed.
    for (const char* v : {"AV", "LIB", "REF", "R05", "005"}) EXPECT_NE(text.find(v), std::string::npos) << v;
}

}  // namespace
