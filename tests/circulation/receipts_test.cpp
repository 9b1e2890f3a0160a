// The desk's slips: what a SAVE or POST really wrote, on both papers, drawn
// by the report renderer and read back from the written PDF with pdftotext;
// the roll's one page and the A6 pages; and the workstation's slip settings.

#include "circulation/receipts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "catalogue/catalogue_fixture.h"
#include "circulation/returning.h"
#include "core/text.h"
#include "desk_fixture.h"
#include "printing/report_fixture.h"
#include "printing/report_renderer.h"
#include "store/engine_access.h"
#include "store/table.h"

namespace {

using circulation::CopySource;
using core::DateTime;
using printing::SlipKind;
using printing::SlipPaper;
using namespace circulation_test;

// Runs against the fixture's demo library with ANI.RIVERSIDE as the member, and writes each slip
// as a PDF in the temporary installation, where pdftotext and pdfinfo read it back.
class ReceiptTest : public DeskTest {
protected:
    ReceiptTest() {
        // A GUI application must exist before the report renderer can draw a slip, so it is
        // ensured before any test body runs.
        catalogue_test::ensureGuiApplication();
        circulation::openDeskTables(data());
        // The desk tables are opened first so that findMember and the staging calls have their
        // tables; value() throws if the demo member is missing.
        ani = circulation::findMember(data(), kAni).value();
    }

    // Built from the fixed clock, so every slip header carries 2020-03-01 14:05:09 whatever the
    // real time is.
    circulation::SlipHeader header() const {
        return {"Riverside School Library", clock.now(), ani.name, ani.code, "Librarian"};
    }

    // Stages a loan of one of the never-lent demo copies to ani. A failing ASSERT here leaves only
    // this helper, and the test goes on with one copy fewer staged.
    void stage(int copy) {
        auto c = circulation::checkCopyForBorrow(data(), freeCopy(copy), 99, CopySource::ItemCode);
        ASSERT_EQ(c.check, circulation::CopyCheck::Ready);
        circulation::stageLoan(data(), clock, "Librarian", ani, *c.copy);
    }

    // The slip written as a PDF and read back in reading order.
    std::string pdfText(const printing::SlipContent& slip, SlipPaper paper) {
        // Each call overwrites the same file, so pdfPages reads whichever slip was written last.
        const std::string path = inst.path("slip.pdf");
        printing::slipReport(slip, paper)->writePdf(path);
        // The -layout flag keeps each line's columns on one text line, so a line's code and amount
        // can be found in the output.
        return report_test::commandOutput("pdftotext -layout '" + path + "' -");
    }

    // What pdfinfo says of the last written PDF: its page count and the
    // height of its first page in millimetres.
    std::pair<int, double> pdfPages() {
        const std::string info =
            report_test::commandOutput("pdfinfo '" + inst.path("slip.pdf") + "'");
        // Both searches must match. If either fails, the EXPECTs report pdfinfo's whole output and
        // the pair comes back as zeros.
        std::smatch pages, size;
        EXPECT_TRUE(std::regex_search(info, pages, std::regex(R"(Pages:\s+(\d+))"))) << info;
        EXPECT_TRUE(
            std::regex_search(info, size, std::regex(R"(Page size:\s+[\d.]+ x ([\d.]+) pts)")))
            << info;
        if (pages.empty() || size.empty()) return {0, 0};
        // pdfinfo gives points, and there are 72 points to the inch and 25.4 mm to the inch; for
        // example 419.53 pts / 72 × 25.4 ≈ 148.0 mm.
        return {std::stoi(pages[1]), std::stod(size[1]) / 72 * 25.4};
    }

    // A slip built by hand, with no desk data behind it: its lines have item codes C1000, C1001
    // and so on, title "Title", the fixed clock's time and zero in the two numeric fields.
    printing::SlipContent loanSlipOf(int copies) const {
        printing::SlipContent slip;
        slip.kind = SlipKind::Loan;
        slip.libraryName = "Library";
        for (int i = 0; i < copies; ++i)
            slip.lines.push_back({"C" + std::to_string(1000 + i), "Title", clock.now(), 0, 0});
        return slip;
    }

    circulation::Member ani;
};

// Each slip test that goes through the renderer is checked on both papers.
const SlipPaper kPapers[] = {SlipPaper::Roll80, SlipPaper::A6};

TEST_F(ReceiptTest, LoanSlipListsTheCopiesTheSaveLentAndNotThoseRefused) {
    circulation::loadBorrowStaging(data(), ani);
    stage(2);
    stage(3);
    stage(4);
    // Refused at the re-check: one copy left the catalogue, another went to
    // a member at another desk.
    store::execute(lib, R"(DELETE FROM "tBUKU" WHERE "KDBARANG" = ?)", {freeCopy(3)});
    store::execute(lib,
        R"(UPDATE "tBUKU" SET "STATUS" = 'B', "KDFANGGOTA" = 'ELDEST.RIVERSIDE' WHERE "KDBARANG" = ?)",
        {freeCopy(4)});
    // Captured before saving because the slip is built from this staged list together with what
    // the save really wrote: here 3 staged, 1 saved.
    const auto staged = circulation::loansAboutToSave(data());
    ASSERT_EQ(staged.size(), 3u);
    const auto out = circulation::saveLoans(data());
    ASSERT_EQ(out.saved, 1);
    ASSERT_EQ(out.notSaved.size(), 2u);

    const auto slip = circulation::loanSlipAfterSave(data(), header(), staged);
    ASSERT_TRUE(slip.has_value());
    ASSERT_EQ(slip->lines.size(), 1u);
    // The title is read straight from the library file. Only its first 12 characters are looked
    // for on the slip.
    const std::string title = copyField(freeCopy(2), "TITLE");
    // With the demo's 7-day limit this is 2020-03-08.
    const std::string due = clock.now().addDays(ani.limitDays).toDateText();
    for (SlipPaper paper : kPapers) {
        const std::string text = pdfText(*slip, paper);
        SCOPED_TRACE(text);
        for (const std::string& expected :
             {std::string("Riverside School Library"), std::string("Loan slip"),
              std::string("2020-03-01 14:05:09"), ani.name, std::string(kAni),
              std::string("Librarian"), freeCopy(2), title.substr(0, 12), due,
              std::string("Books: 1")})
            EXPECT_NE(text.find(expected), std::string::npos) << expected;
        // Copies 3 and 4 were staged and are in `staged`, but the save refused them, so they must
        // not appear on either paper.
        EXPECT_EQ(text.find(freeCopy(3)), std::string::npos);
        EXPECT_EQ(text.find(freeCopy(4)), std::string::npos);
    }
}

TEST_F(ReceiptTest, NoSlipWhenTheBatchWroteNothing) {
    circulation::loadBorrowStaging(data(), ani);
    stage(5);
    const auto staged = circulation::loansAboutToSave(data());
    // Deleted after the staged list is taken, so the list still names copy 5 while the save finds
    // nothing to write.
    store::execute(lib, R"(DELETE FROM "tBUKU" WHERE "KDBARANG" = ?)", {freeCopy(5)});
    ASSERT_EQ(circulation::saveLoans(data()).saved, 0);
    EXPECT_FALSE(circulation::loanSlipAfterSave(data(), header(), staged).has_value());
}

// Both loans run from 2020-03-01 14:05:09. Copy 2 comes back 3 days and 55 minutes after the due
// time, so 3 whole days; copy 6 comes back 10 days and about 2 hours after it, so 10.
TEST_F(ReceiptTest, ReturnSlipTotalIsTheStagedPenalties) {
    circulation::loadBorrowStaging(data(), ani);
    stage(2);
    stage(6);
    ASSERT_EQ(circulation::saveLoans(data()).saved, 2);
    // Back 3 and 10 days late (due 2020-03-08 14:05:09), at 500 a day.
    circulation::loadReturnView(data(), ani);
    core::FixedClock later{DateTime::fromParts(2020, 3, 11, 15, 0, 0)};
    ASSERT_TRUE(circulation::takeBack(data(), later, "Assistant", ani, freeCopy(2)).staged);
    core::FixedClock muchLater{DateTime::fromParts(2020, 3, 18, 16, 0, 0)};
    ASSERT_TRUE(circulation::takeBack(data(), muchLater, "Assistant", ani, freeCopy(6)).staged);
    // The total read from the staged returns before posting is what the printed slip must total.
    const double staged = circulation::stagedPenaltyTotal(data());
    ASSERT_GT(staged, 0);

    // Taken before postReturns, so it still holds both lines when the slip is built from it.
    const auto returns = circulation::returnsAboutToPost(data());
    const auto out = circulation::postReturns(data(), muchLater, "Assistant", ani.code);
    ASSERT_EQ(out.posted, 2);
    const auto slip = circulation::returnSlipAfterPost(data(), header(), returns);
    ASSERT_TRUE(slip.has_value());
    ASSERT_EQ(slip->lines.size(), 2u);
    EXPECT_DOUBLE_EQ(slip->totalPenalty(), staged);
    for (SlipPaper paper : kPapers) {
        const std::string text = pdfText(*slip, paper);
        SCOPED_TRACE(text);
        EXPECT_NE(text.find("Return slip"), std::string::npos);
        EXPECT_NE(text.find("Total Penalty"), std::string::npos);
        // The slip must show the total and each line's amount in the same text that
        // core::formatAmount produces.
        EXPECT_NE(text.find(core::formatAmount(staged)), std::string::npos);
        for (const auto& line : slip->lines) {
            EXPECT_NE(text.find(line.itemCode), std::string::npos);
            EXPECT_NE(text.find(core::formatAmount(line.amount)), std::string::npos);
        }
    }
}

TEST_F(ReceiptTest, ReturnDroppedAtPostIsNotOnTheSlip) {
    circulation::loadBorrowStaging(data(), ani);
    stage(2);
    stage(7);
    ASSERT_EQ(circulation::saveLoans(data()).saved, 2);
    circulation::loadReturnView(data(), ani);
    ASSERT_TRUE(circulation::takeBack(data(), clock, "Assistant", ani, freeCopy(2)).staged);
    ASSERT_TRUE(circulation::takeBack(data(), clock, "Assistant", ani, freeCopy(7)).staged);
    // Both returns are in this list, but the loan of copy 7 is deleted from the library file
    // before posting, so only copy 2 is posted and printed.
    const auto returns = circulation::returnsAboutToPost(data());
    // Taken back at another desk meanwhile.
    store::execute(lib, R"(DELETE FROM "tKARTU" WHERE "KDBARANG" = ?)", {freeCopy(7)});
    const auto out = circulation::postReturns(data(), clock, "Assistant", ani.code);
    ASSERT_EQ(out.posted, 1);
    const auto slip = circulation::returnSlipAfterPost(data(), header(), returns);
    ASSERT_TRUE(slip.has_value());
    ASSERT_EQ(slip->lines.size(), 1u);
    EXPECT_EQ(slip->lines[0].itemCode, freeCopy(2));
}

// On the roll the report is always one page of 80 mm width, and its height follows the content.
// With 30 copies that is 29 × 2 × 4 = 232 mm more than with one.
TEST_F(ReceiptTest, RollIsOnePageWhoseHeightGrowsWithTheCopies) {
    auto one = printing::slipReport(loanSlipOf(1), SlipPaper::Roll80);
    auto thirty = printing::slipReport(loanSlipOf(30), SlipPaper::Roll80);
    EXPECT_EQ(one->pageCount(), 1);
    EXPECT_EQ(thirty->pageCount(), 1);
    EXPECT_EQ(thirty->pageTexts(1).size(), 30u);
    EXPECT_EQ(one->geometry().widthMm, 80);
    // One copy's roll slip is shorter than the roll is wide.
    EXPECT_LT(one->geometry().heightMm, 80);
    // Each further copy adds its band of two 4 mm lines, nothing else.
    EXPECT_NEAR(thirty->geometry().heightMm - one->geometry().heightMm, 29 * 2 * 4.0, 1e-6);

    // The PDF's one page is that long, and the last copy and the count are on it.
    const std::string text = pdfText(loanSlipOf(30), SlipPaper::Roll80);
    const auto [pages, heightMm] = pdfPages();
    EXPECT_EQ(pages, 1);
    // Half a millimetre allows for rounding between the report's millimetres and the PDF's points.
    EXPECT_NEAR(heightMm, thirty->geometry().heightMm, 0.5);
    EXPECT_NE(text.find("C1029"), std::string::npos);
    EXPECT_NE(text.find("Books: 30"), std::string::npos);
    // The roll slip carries no page footer, unlike A6.
    EXPECT_EQ(text.find("Page 1 of"), std::string::npos);
}

// A6 has a fixed 148 mm height, so 60 copies must break across pages.
TEST_F(ReceiptTest, A6SlipOfManyCopiesRunsOnOverPagesWithItsHeadings) {
    auto report = printing::slipReport(loanSlipOf(60), SlipPaper::A6);
    ASSERT_GT(report->pageCount(), 1);
    EXPECT_EQ(report->geometry().heightMm, 148);
    // Every copy once, in order, over the pages.
    std::vector<std::string> codes;
    // The first text of each page's rows is the item code, so concatenating the pages must give
    // C1000 through C1059 with none lost or repeated.
    for (int page = 1; page <= report->pageCount(); ++page)
        for (const auto& texts : report->pageTexts(page)) codes.push_back(texts.at(0));
    ASSERT_EQ(codes.size(), 60u);
    EXPECT_EQ(codes.front(), "C1000");
    EXPECT_EQ(codes.back(), "C1059");

    const std::string text = pdfText(loanSlipOf(60), SlipPaper::A6);
    EXPECT_EQ(pdfPages().first, report->pageCount());
    const std::string last = "Page " + std::to_string(report->pageCount()) + " of " +
                             std::to_string(report->pageCount());
    EXPECT_NE(text.find(last), std::string::npos) << text;
    EXPECT_NE(text.find("Books: 60"), std::string::npos);
    // The header once, the column headings on every page.
    std::size_t headings = 0;
    // Each occurrence of the column heading is counted, so the count equals the page count only if
    // the heading is drawn on every page.
    for (auto at = text.find("Item code"); at != std::string::npos;
         at = text.find("Item code", at + 1))
        ++headings;
    EXPECT_EQ(headings, static_cast<std::size_t>(report->pageCount()));
    // The first and last places of the label match only if it is printed no more than once.
    EXPECT_EQ(text.find("Librarian:"), text.rfind("Librarian:"));
}

TEST_F(ReceiptTest, SettingsReadDefaultsAndAreAddedToAnOlderWorkstationFile) {
    store::Connection ws("ws");
    ws.setFileName(inst.workstation());
    ws.open();
    // A workstation file made before the slips has no rows for them: the
    // defaults are read, and saving adds the rows.
    for (const auto& [name, value] : circulation::slipSettingRows())
        store::execute(ws, "DELETE FROM SISTEM WHERE VAR = ?", {name});
    // With the rows gone, the reader falls back to the defaults: "Library", the 80 mm roll, no
    // printer name, preview and off both false.
    auto s = circulation::readSlipSettings(data());
    EXPECT_EQ(s.libraryName, "Library");
    EXPECT_EQ(s.paper, SlipPaper::Roll80);
    EXPECT_TRUE(s.printerName.empty());
    EXPECT_FALSE(s.preview);
    EXPECT_FALSE(s.off);

    // The name's surrounding spaces are dropped, since it reads back as "Riverside Library".
    circulation::writeSlipSettings(
        data(), {"  Riverside Library ", SlipPaper::A6, "Front desk", true, true});
    s = circulation::readSlipSettings(data());
    EXPECT_EQ(s.libraryName, "Riverside Library");
    EXPECT_EQ(s.paper, SlipPaper::A6);
    EXPECT_EQ(s.printerName, "Front desk");
    EXPECT_TRUE(s.preview);
    EXPECT_TRUE(s.off);

    // A blank name keeps the default; the printer chosen in the dialog is remembered.
    circulation::writeSlipSettings(data(), {"   ", SlipPaper::Roll80, "", false, false});
    // Stored separately from writeSlipSettings, and read back as the printer name.
    circulation::rememberSlipPrinter(data(), "Receipt-80");
    s = circulation::readSlipSettings(data());
    EXPECT_EQ(s.libraryName, "Library");
    EXPECT_EQ(s.paper, SlipPaper::Roll80);
    EXPECT_EQ(s.printerName, "Receipt-80");
    // Two saves leave one LIBNAME row, so a save updates the row it added before instead of adding
    // another.
    EXPECT_EQ(std::get<std::int64_t>(
                  store::select(ws, R"(SELECT count(*) FROM "SISTEM" WHERE "VAR" = 'LIBNAME')")[0][0]),
              1);
}

}  // namespace
