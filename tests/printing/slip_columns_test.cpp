// A return slip's rows read back from the written PDF by word position: each
// copy's days late and amount stand under their own headings, on both papers.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "core/date_time.h"
#include "core/text.h"
#include "printing/report_fixture.h"
#include "printing/report_renderer.h"
#include "printing/slip_layout.h"
#include "support/fixture.h"

namespace {

struct Word {
    std::string text;
    double xMin, yMin, xMax;
};

// The words of the first page as poppler's pdftotext places them.
std::vector<Word> pdfWords(const std::string& path) {
    const std::string html = report_test::commandOutput("pdftotext -bbox -f 1 -l 1 '" + path + "' -");
    static const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
    std::vector<Word> words;
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
        words.push_back({(*it)[4].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str()), std::stod((*it)[3].str())});
    return words;
}

const Word* findWord(const std::vector<Word>& words, const std::string& text) {
    for (const Word& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

// The word on the line of `anchor` whose right edge is nearest `right`
// (the columns are right-aligned under their headings).
const Word* wordEndingNear(const std::vector<Word>& words, const Word& anchor, double right) {
    const Word* best = nullptr;
    for (const Word& w : words)
        if (std::fabs(w.yMin - anchor.yMin) < 1.0 && &w != &anchor &&
            (!best || std::fabs(w.xMax - right) < std::fabs(best->xMax - right)))
            best = &w;
    return best;
}

TEST(ReturnSlip, DaysLateAndAmountStandUnderTheirHeadings) {
    catalogue_test::ensureGuiApplication();
    testing_support::TempDir dir;
    printing::SlipContent slip;
    slip.kind = printing::SlipKind::Return;
    slip.libraryName = "Library";
    slip.printedAt = core::DateTime::fromParts(2026, 12, 12, 10, 0, 0);
    // Days late and amounts that no column could show for the other.
    slip.lines = {{"1202611020001", "First", {}, 3, 1500},
                  {"1202611020002", "Second", {}, 12, 6000},
                  {"1202611020003", "Third", {}, 45, 22500}};
    for (printing::SlipPaper paper : {printing::SlipPaper::Roll80, printing::SlipPaper::A6}) {
        SCOPED_TRACE(paper == printing::SlipPaper::Roll80 ? "roll" : "A6");
        const std::string pdf = dir.path("slip.pdf");
        printing::slipReport(slip, paper)->writePdf(pdf);
        const auto words = pdfWords(pdf);
        const Word* late = findWord(words, "late");  // "Days late"
        const Word* amount = findWord(words, "Amount");
        ASSERT_TRUE(late && amount) << words.size() << " words";
        for (const auto& line : slip.lines) {
            const Word* code = findWord(words, line.itemCode);
            ASSERT_TRUE(code) << line.itemCode;
            const Word* underLate = wordEndingNear(words, *code, late->xMax);
            const Word* underAmount = wordEndingNear(words, *code, amount->xMax);
            ASSERT_TRUE(underLate && underAmount) << line.itemCode;
            EXPECT_EQ(underLate->text, std::to_string(line.daysLate)) << line.itemCode;
            EXPECT_NEAR(underLate->xMax, late->xMax, 1.5) << line.itemCode;
            EXPECT_EQ(underAmount->text, core::formatAmount(line.amount)) << line.itemCode;
            EXPECT_NEAR(underAmount->xMax, amount->xMax, 1.5) << line.itemCode;
        }
    }
}

}  // namespace
