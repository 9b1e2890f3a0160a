// The desk's slips: what a SAVE or POST really wrote, on both papers, read
// back from the written PDF with pdftotext; and the workstation's slip
// settings.

#include "circulation/receipts.h"

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QRectF>
#include <filesystem>

#include "catalogue/catalogue_fixture.h"
#include "circulation/returning.h"
#include "core/text.h"
#include "desk_fixture.h"
#include "printing/report_fixture.h"
#include "printing/slip_renderer.h"
#include "store/table.h"

namespace {

using circulation::CopySource;
using core::DateTime;
using printing::SlipKind;
using printing::SlipPaper;
using namespace circulation_test;

class ReceiptTest : public DeskTest {
protected:
    ReceiptTest() {
        catalogue_test::ensureGuiApplication();
        circulation::openDeskTables(data());
        ani = circulation::findMember(data(), kAni).value();
    }

    circulation::SlipHeader header() const {
        return {"Riverside School Library", clock.now(), ani.name, ani.code, "Librarian"};
    }

    void stage(int copy) {
        auto c = circulation::checkCopyForBorrow(data(), freeCopy(copy), 99, CopySource::ItemCode);
        ASSERT_EQ(c.check, circulation::CopyCheck::Ready);
        circulation::stageLoan(data(), clock, "Librarian", ani, *c.copy);
    }

    // The slip written as a PDF and read back in reading order.
    std::string pdfText(const printing::SlipContent& slip, SlipPaper paper) {
        const std::string path = inst.path("slip.pdf");
        printing::writeSlipPdf(path, slip, printing::slipLayout(slip.kind, paper));
        return report_test::commandOutput("pdftotext -layout '" + path + "' -");
    }

    circulation::Member ani;
};

const SlipPaper kPapers[] = {SlipPaper::Roll80, SlipPaper::A6};

TEST_F(ReceiptTest, LoanSlipListsTheCopiesTheSaveLentAndNotThoseRefused) {
    circulation::loadBorrowStaging(data(), ani);
    stage(2);
    stage(3);
    stage(4);
    // Refused at the re-check: one copy left the catalogue, another went to
    // a member at another desk.
    lib.execute(R"(DELETE FROM "tBUKU" WHERE "KDBARANG" = ?)", {freeCopy(3)});
    lib.execute(
        R"(UPDATE "tBUKU" SET "STATUS" = 'B', "KDFANGGOTA" = 'ELDEST.RIVERSIDE' WHERE "KDBARANG" = ?)",
        {freeCopy(4)});
    const auto staged = circulation::loansAboutToSave(data());
    ASSERT_EQ(staged.size(), 3u);
    const auto out = circulation::saveLoans(data());
    ASSERT_EQ(out.saved, 1);
    ASSERT_EQ(out.notSaved.size(), 2u);

    const auto slip = circulation::loanSlipAfterSave(data(), header(), staged);
    ASSERT_TRUE(slip.has_value());
    ASSERT_EQ(slip->lines.size(), 1u);
    const std::string title = copyField(freeCopy(2), "TITLE");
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
        EXPECT_EQ(text.find(freeCopy(3)), std::string::npos);
        EXPECT_EQ(text.find(freeCopy(4)), std::string::npos);
    }
}

TEST_F(ReceiptTest, NoSlipWhenTheBatchWroteNothing) {
    circulation::loadBorrowStaging(data(), ani);
    stage(5);
    const auto staged = circulation::loansAboutToSave(data());
    lib.execute(R"(DELETE FROM "tBUKU" WHERE "KDBARANG" = ?)", {freeCopy(5)});
    ASSERT_EQ(circulation::saveLoans(data()).saved, 0);
    EXPECT_FALSE(circulation::loanSlipAfterSave(data(), header(), staged).has_value());
}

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
    const double staged = circulation::stagedPenaltyTotal(data());
    ASSERT_GT(staged, 0);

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
    const auto returns = circulation::returnsAboutToPost(data());
    // Taken back at another desk meanwhile.
    lib.execute(R"(DELETE FROM "tKARTU" WHERE "KDBARANG" = ?)", {freeCopy(7)});
    const auto out = circulation::postReturns(data(), clock, "Assistant", ani.code);
    ASSERT_EQ(out.posted, 1);
    const auto slip = circulation::returnSlipAfterPost(data(), header(), returns);
    ASSERT_TRUE(slip.has_value());
    ASSERT_EQ(slip->lines.size(), 1u);
    EXPECT_EQ(slip->lines[0].itemCode, freeCopy(2));
}

TEST_F(ReceiptTest, RollIsOnePageAsLongAsTheSlipAndA6RunsOnWithItsHeadings) {
    printing::SlipContent slip;
    slip.kind = SlipKind::Loan;
    slip.libraryName = "Library";
    for (int i = 0; i < 60; ++i)
        slip.lines.push_back({"C" + std::to_string(i), "Title", clock.now(), 0, 0});
    const auto roll = printing::slipLayout(SlipKind::Loan, SlipPaper::Roll80);
    EXPECT_EQ(printing::slipPages(slip, roll).size(), 1u);
    const double longRoll =
        printing::slipPageLayout(slip, roll).fullRect(QPageLayout::Millimeter).height();
    slip.lines.resize(2);
    const double shortRoll =
        printing::slipPageLayout(slip, roll).fullRect(QPageLayout::Millimeter).height();
    EXPECT_GT(longRoll, 240);
    EXPECT_LT(shortRoll, 80);
    EXPECT_NEAR(longRoll - shortRoll, 58 * 2 * roll.lineMm, 0.5);

    slip.lines.resize(60, {"C", "Title", clock.now(), 0, 0});
    const auto a6 = printing::slipLayout(SlipKind::Loan, SlipPaper::A6);
    const auto pages = printing::slipPages(slip, a6);
    ASSERT_GT(pages.size(), 1u);
    EXPECT_TRUE(pages[1].front().heading);
    const std::string text = pdfText(slip, SlipPaper::A6);
    EXPECT_NE(text.find("Books: 60"), std::string::npos);
}

TEST_F(ReceiptTest, SettingsReadDefaultsAndAreAddedToAnOlderWorkstationFile) {
    store::Connection ws("ws");
    ws.setFileName(inst.workstation());
    ws.open();
    // Until the settings are saved the workstation file has no rows for
    // them: the defaults are read, and saving adds the rows.
    auto s = circulation::readSlipSettings(data());
    EXPECT_EQ(s.libraryName, "Library");
    EXPECT_EQ(s.paper, SlipPaper::Roll80);
    EXPECT_TRUE(s.printerName.empty());
    EXPECT_FALSE(s.preview);
    EXPECT_FALSE(s.off);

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
    circulation::rememberSlipPrinter(data(), "Receipt-80");
    s = circulation::readSlipSettings(data());
    EXPECT_EQ(s.libraryName, "Library");
    EXPECT_EQ(s.paper, SlipPaper::Roll80);
    EXPECT_EQ(s.printerName, "Receipt-80");
    EXPECT_EQ(std::get<std::int64_t>(
                  ws.select(R"(SELECT count(*) FROM "SISTEM" WHERE "VAR" = 'LIBNAME')")[0][0]),
              1);
}

}  // namespace
