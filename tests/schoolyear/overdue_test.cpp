// Overdue lists and notices: the amount of every listed loan is the one the
// return view charges on that day, the notices come out of the PDF grouped
// by class and say when they repeat, and the return view shows how many
// were printed.

#include "schoolyear/overdue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>

#include "circulation/borrowing.h"
#include "circulation/desk_tables.h"
#include "circulation/desk_fixture.h"
#include "circulation/returning.h"
#include "core/error.h"
#include "schoolyear/overdue_print.h"
#include "support/fixture.h"
#include "store/engine_access.h"

namespace {

using core::DateTime;
using namespace circulation_test;

class OverdueTest : public DeskTest {
protected:
    OverdueTest() {
        circulation::openDeskTables(data());
        ani = circulation::findMember(data(), kAni).value();
        eldest = circulation::findMember(data(), kEldest).value();
    }

    // Lends free copies to a member at the clock's time (due in 7 days).
    void lend(const circulation::Member& member, std::initializer_list<int> copies) {
        circulation::loadBorrowStaging(data(), member);
        for (int n : copies) {
            auto c = circulation::checkCopyForBorrow(data(), freeCopy(n), 99,
                                                     circulation::CopySource::ItemCode);
            ASSERT_EQ(c.check, circulation::CopyCheck::Ready) << n;
            circulation::stageLoan(data(), clock, "Librarian", member, *c.copy);
        }
        ASSERT_EQ(circulation::saveLoans(data()).saved, static_cast<int>(copies.size()));
    }

    void setClass(const std::string& member, const std::string& cls) {
        store::execute(lib, R"(UPDATE "tANGGOTA" SET "KELAS" = ? WHERE "KDFANGGOTA" = ?)", {cls, member});
    }

    // The notices as pdftotext reads them back.
    std::string printToText(const std::vector<schoolyear::OverdueLoan>& loans, const DateTime& day,
                            const std::string& name) {
        const std::string pdf = inst.path(name + ".pdf");
        schoolyear::issueNotices(
            data(), loans, day, [&](schoolyear::NoticeSheets& s) { s.writePdf(pdf); }, clock.now(),
            "Librarian");
        const std::string txt = inst.path(name + ".txt");
        const std::string command = "pdftotext -layout '" + pdf + "' '" + txt + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::string text;
        if (FILE* f = std::fopen(txt.c_str(), "rb")) {
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
            std::fclose(f);
        }
        return text;
    }

    static std::size_t occurrences(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }

    circulation::Member ani, eldest;
};

// Three loans due at different times of day, reckoned on several days: the
// list holds exactly the loans a return at the end of that day finds at
// least a day late, each with the days and amount the return view stages.
TEST_F(OverdueTest, AmountEqualsTheReturnViewsOnEveryDay) {
    clock.set(DateTime::fromParts(2020, 3, 1, 14, 5, 9));  // due 2020-03-08 14:05:09
    lend(ani, {2});
    clock.set(DateTime::fromParts(2020, 3, 2, 0, 0, 0));  // due 2020-03-09 00:00:00
    lend(ani, {3});
    clock.set(DateTime::fromParts(2020, 3, 2, 23, 59, 59));  // due 2020-03-09 23:59:59
    lend(ani, {4});

    struct Case {
        DateTime day;
        std::array<int, 3> days;  // of copies 2, 3, 4; 0 = not on the list
    };
    const Case cases[] = {
        {DateTime::fromParts(2020, 3, 8), {0, 0, 0}},
        {DateTime::fromParts(2020, 3, 9), {1, 0, 0}},
        {DateTime::fromParts(2020, 3, 10, 9, 30), {2, 1, 1}},
        {DateTime::fromParts(2020, 3, 11), {3, 2, 2}},
        {DateTime::fromParts(2020, 3, 31), {23, 22, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day.toDateText());
        std::map<std::string, schoolyear::OverdueLoan> listed;
        for (const auto& loan : schoolyear::overdueLoans(data(), c.day)) {
            EXPECT_GE(loan.penalty.days, 1) << loan.itemCode;
            if (loan.memberCode == kAni) listed[loan.itemCode] = loan;
        }
        clock.set(schoolyear::reckoningTime(c.day));
        ASSERT_TRUE(circulation::loadReturnView(data(), ani).emptied);
        for (int i = 0; i < 3; ++i) {
            const std::string code = freeCopy(i + 2);
            SCOPED_TRACE(code);
            const auto taken = circulation::takeBack(data(), clock, "Assistant", ani, code);
            ASSERT_TRUE(taken.staged);
            EXPECT_EQ(taken.penalty.days, c.days[i]);
            auto it = listed.find(code);
            ASSERT_EQ(it != listed.end(), c.days[i] > 0);
            if (it == listed.end()) continue;
            EXPECT_EQ(it->second.penalty.days, taken.penalty.days);
            EXPECT_EQ(it->second.penalty.amount, taken.penalty.amount);
            EXPECT_EQ(it->second.penalty.amountText, taken.penalty.amountText);
            EXPECT_EQ(it->second.penalty.amount, 500.0 * c.days[i]);
        }
        circulation::putBackAll(data(), clock);
    }
}

// Two members in two classes: each class starts a page of its own, each
// notice is headed with its class, and printing again turns every notice
// into the second one. The class summary totals each class.
TEST_F(OverdueTest, NoticesReadBackFromThePdfGroupedByClass) {
    setClass(kAni, "7B");
    setClass(kEldest, "7A");
    lend(ani, {2, 3});
    lend(eldest, {5});
    const DateTime day = DateTime::fromParts(2020, 3, 20);
    clock.set(DateTime::fromParts(2020, 3, 20, 8, 0, 0));

    auto loans = schoolyear::overdueLoans(data(), day);
    ASSERT_EQ(loans.size(), 3u);
    const auto classes = schoolyear::groupByClass(loans);
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0].name, "7A");
    EXPECT_EQ(classes[1].name, "7B");
    EXPECT_EQ(classes[1].members.at(0).loans.size(), 2u);

    const std::string first = printToText(loans, day, "first");
    const auto at = [&](const std::string& what) {
        const auto p = first.find(what);
        EXPECT_NE(p, std::string::npos) << what << "\n" << first;
        return p;
    };
    EXPECT_LT(at("Class 7A"), at(freeCopy(5)));
    EXPECT_LT(at(freeCopy(5)), at("Class 7B"));
    EXPECT_LT(at("Class 7B"), at(freeCopy(2)));
    EXPECT_LT(at(freeCopy(2)), at(freeCopy(3)));
    EXPECT_EQ(occurrences(first, "OVERDUE NOTICE"), 2u);
    EXPECT_EQ(occurrences(first, "SECOND NOTICE"), 0u);
    EXPECT_EQ(occurrences(first, "\f"), 2u) << "one page per class";
    EXPECT_NE(first.find("6,000.00"), std::string::npos) << "12 days of 500: " << first;

    clock.set(DateTime::fromParts(2020, 3, 27, 8, 0, 0));
    loans = schoolyear::overdueLoans(data(), DateTime::fromParts(2020, 3, 27));
    for (const auto& l : loans) EXPECT_EQ(l.notices.count, 1) << l.itemCode;
    const std::string second = printToText(loans, DateTime::fromParts(2020, 3, 27), "second");
    EXPECT_EQ(occurrences(second, "SECOND NOTICE"), 2u) << second;
    EXPECT_EQ(occurrences(second, "This is the second notice"), 2u) << second;

    auto summary = schoolyear::classSummaryReport(
        schoolyear::groupByClass(schoolyear::overdueLoans(data(), DateTime::fromParts(2020, 3, 27))),
        DateTime::fromParts(2020, 3, 27));
    const auto rows = summary->pageTexts(1);
    ASSERT_EQ(rows.size(), 4u);  // a member and a total line per class
    EXPECT_EQ(rows[0][0], "7A");
    EXPECT_EQ(rows[0][1], kEldest);
    EXPECT_EQ(rows[0][6], "3") << "the third notice is next";
    EXPECT_EQ(rows[3][2], "Total of class 7B (members: 1)");
    EXPECT_EQ(rows[3][3], "2");
    EXPECT_EQ(rows[3][5], "19,000.00");  // 19 days each
}

TEST_F(OverdueTest, ReturnViewShowsTheNoticesAfterPrintingTwice) {
    lend(ani, {2, 3});
    for (int d : {20, 27}) {
        clock.set(DateTime::fromParts(2020, 3, d, 8, 0, 0));
        const DateTime day = DateTime::fromParts(2020, 3, d);
        printToText(schoolyear::overdueLoans(data(), day), day, "run" + std::to_string(d));
    }
    // An output that fails logs nothing.
    const DateTime day = DateTime::fromParts(2020, 3, 28);
    EXPECT_THROW(schoolyear::issueNotices(
                     data(), schoolyear::overdueLoans(data(), day), day,
                     [](schoolyear::NoticeSheets&) { throw core::Error("printer gone"); },
                     clock.now(), "Librarian"),
                 core::Error);
    EXPECT_EQ(count("tNOTICE", "1=1"), 4);

    ASSERT_TRUE(circulation::loadReturnView(data(), ani).emptied);
    EXPECT_EQ(circulation::openLoanNoticeLine(data()),
              "Overdue notices: " + freeCopy(2) + ": 2, last 2020-03-27; " + freeCopy(3) +
                  ": 2, last 2020-03-27");
    for (const auto& l : schoolyear::overdueLoans(data(), day)) {
        EXPECT_EQ(l.notices.count, 2);
        EXPECT_EQ(l.notices.last, DateTime::fromParts(2020, 3, 27, 8, 0, 0));
    }

    // Notices belong to the loan: the copy lent again starts from none.
    clock.set(DateTime::fromParts(2020, 3, 28, 9, 0, 0));
    circulation::takeBack(data(), clock, "Assistant", ani, freeCopy(2));
    ASSERT_EQ(circulation::postReturns(data(), clock, "Assistant", kAni).posted, 1);
    lend(ani, {2});
    ASSERT_TRUE(circulation::loadReturnView(data(), ani).emptied);
    EXPECT_EQ(circulation::openLoanNoticeLine(data()),
              "Overdue notices: " + freeCopy(3) + ": 2, last 2020-03-27");
}

// A library made before the notice log: listing works without it, and the
// first printing makes the table.
TEST_F(OverdueTest, LibraryWithoutTheLogGetsItAtTheFirstPrinting) {
    lend(ani, {2});
    store::execute(lib, R"(DROP TABLE "tNOTICE")");
    auto older = otherWorkstation();  // connections that never saw the table
    const DateTime day = DateTime::fromParts(2020, 3, 20);
    const auto loans = schoolyear::overdueLoans(older->data, day);
    ASSERT_EQ(loans.size(), 1u);
    EXPECT_EQ(loans[0].notices.count, 0);
    EXPECT_EQ(schoolyear::recordNotices(older->data, loans, clock.now(), "Librarian"), 1);
    EXPECT_EQ(count("tNOTICE", "1=1"), 1);
    EXPECT_EQ(schoolyear::noticesFor(older->data, freeCopy(2), kAni, loans[0].borrowed).count, 1);
}

}  // namespace
