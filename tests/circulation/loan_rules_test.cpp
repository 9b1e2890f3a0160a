// Due time, lateness and penalty: the numbers the desk shows and stores.

#include "circulation/loan_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "store/connection.h"
#include "store/engine_access.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

using core::DateTime;

TEST(LoanRules, DueDateKeepsTheTimeOfDay) {
    const DateTime borrowed = DateTime::fromParts(2020, 3, 1, 14, 5, 9);
    EXPECT_EQ(circulation::dueDate(borrowed, 7).toDateTimeText(), "2020-03-08 14:05:09");
    EXPECT_EQ(circulation::dueDate(borrowed, 0), borrowed);
    // Across a month end and a leap day.
    EXPECT_EQ(circulation::dueDate(DateTime::fromParts(2020, 2, 27, 8, 0, 1), 3).toDateTimeText(),
              "2020-03-01 08:00:01");
}

struct LatenessCase {
    const char* name;  // the case's name in the test list
    const char* returned;
    double rate;
    std::int64_t days;
    const char* rateText;
    const char* amountText;
    double storedRate;
    double storedAmount;
};

// How a case reads in the test list and in failure reports.
void PrintTo(const LatenessCase& c, std::ostream* os) {
    *os << c.name << " (returned " << c.returned << ", rate " << c.rate << ")";
}

class LatenessTable : public ::testing::TestWithParam<LatenessCase> {};

TEST_P(LatenessTable, DaysRateAndAmount) {
    const LatenessCase& c = GetParam();
    const DateTime due = DateTime::fromParts(2020, 3, 8, 14, 5, 9);
    const auto p = circulation::penaltyFor(due, DateTime::fromText(c.returned), c.rate);
    EXPECT_EQ(p.days, c.days);
    EXPECT_EQ(p.daysText, std::to_string(c.days));
    EXPECT_EQ(p.rateText, c.rateText);
    EXPECT_EQ(p.amountText, c.amountText);
    EXPECT_DOUBLE_EQ(p.rate, c.storedRate);
    EXPECT_DOUBLE_EQ(p.amount, c.storedAmount);
    EXPECT_EQ(circulation::daysLate(due, DateTime::fromText(c.returned)), c.days);
}

INSTANTIATE_TEST_SUITE_P(
    DueAt20200308140509, LatenessTable,
    ::testing::Values(
        // Less than 24 hours after the due time on the next-but-one day: one whole day.
        LatenessCase{"OneWholeDay", "2020-03-10 09:00:00", 1500, 1, "1500", "1,500.00", 1500, 1500},
        // One second past two whole days.
        LatenessCase{"OneSecondPastTwoDays", "2020-03-10 14:05:10", 1500, 2, "1500", "3,000.00",
                     1500, 3000},
        // Late by hours only: no whole day, nothing to pay, the rate still shown.
        LatenessCase{"HoursOnly", "2020-03-08 20:00:00", 1500, 0, "1500", "0.00", 1500, 0},
        // Exactly on time and early: not late at all.
        LatenessCase{"ExactlyOnTime", "2020-03-08 14:05:09", 1500, 0, "0.00", "0.00", 0, 0},
        LatenessCase{"Early", "2020-03-02 10:00:00", 1500, 0, "0.00", "0.00", 0, 0},
        // A loan without a rate costs nothing however late.
        LatenessCase{"NoRate", "2020-04-08 14:05:09", 0, 31, "0.00", "0.00", 0, 0},
        // Large amounts keep their separators; cents survive.
        LatenessCase{"LargeAmount", "2020-06-16 14:05:09", 12500.5, 100, "12500.5", "1,250,050.00",
                     12500.5, 1250050}),
    [](const ::testing::TestParamInfo<LatenessCase>& info) {
        return std::string(info.param.name);
    });

TEST(LoanRules, OnLoanMessageNamesBorrowerAndDatesWithoutTimes) {
    EXPECT_EQ(circulation::onLoanMessage("Tales of the Sea", "ANI.RIVERSIDE",
                                         DateTime::fromParts(2020, 3, 1, 14, 5, 9),
                                         DateTime::fromParts(2020, 3, 8, 14, 5, 9)),
              "Tales of the Sea\rborrowed by: ANI.RIVERSIDE\rDate borrow: 2020-03-01 date due: "
              "2020-03-08");
}

TEST(LoanRules, OnlyStatusBIsOnLoan) {
    for (const char* s : {"B", " B ", "B\t"}) EXPECT_TRUE(circulation::isOnLoan(s)) << s;
    for (const char* s : {"", "A", "b", "R", "O", "X"}) EXPECT_FALSE(circulation::isOnLoan(s)) << s;
}

}  // namespace

namespace {

// A staging table that cannot be emptied says why when the reason is not
// another workstation: here the engine refuses a read-only workstation file.
TEST(StagingEmptying, ReadOnlyWorkstationFileGivesTheEnginesReason) {
    testing_support::TempInstallation inst;
    {
        store::Connection c("dbSETCLT");
        c.setFileName(inst.workstation());
        c.open();
        store::execute(c, R"(INSERT INTO "tKARTUb" ("KDBARANG") VALUES ('1202401010001'))");
    }
    testing_support::ReadOnlyFiles readOnly(inst.dir(), {"SETCLT.ABS"});
    store::Connection ws("dbSETCLT");
    ws.setFileName(inst.workstation());
    ws.open();
    store::Table staging(ws, "tKARTUb", "tbKARTUb");
    staging.open();
    EXPECT_FALSE(circulation::emptyStaging(staging));
    EXPECT_EQ(staging.recordCount(), 1);
    EXPECT_EQ(
        circulation::cannotEmptyMessage({&staging}),
        std::string(circulation::kCannotEmptyMessage) + "\rattempt to write a readonly database");

    // Held by another workstation: the message alone, as before.
    readOnly.unrestricted([&] {
        store::Connection writable("dbSETCLT");
        writable.setFileName(inst.workstation());
        writable.open();
        store::Table mine(writable, "tKARTUb");
        EXPECT_FALSE(circulation::emptyStaging(mine));
        EXPECT_EQ(circulation::cannotEmptyMessage({&mine}), circulation::kCannotEmptyMessage);
    });
}

}  // namespace
