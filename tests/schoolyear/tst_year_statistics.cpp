// The statistics page: every chart drawn offscreen and compared, series by
// series, with the table behind it and the grid under it; the exports (PNG,
// PDF, spreadsheet) hold that chart and that table.

#include <QBarSet>
#include <QChart>
#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QImage>
#include <QTableWidget>
#include <QtTest>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/environment.h"
#include "schoolyear/statistics_counts.h"
#include "schoolyear/uStatisticsPage.h"
#include "store/connection.h"
#include "store/data_module.h"
#include "support/fixture.h"
#include "support/scripted.h"

namespace {

// Runs a shell command through popen and returns its standard output, read in 4096-byte chunks
// until fread returns 0; if the command cannot be started, the result is empty, and the exit
// status is ignored.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Four loan counts go in: two identical ones for 7A in January, and one each for 8B and 7A in
// March. Their totals are 2, 0 and 2 for January to March.
struct Harness {
    testing_support::TempInstallation inst{true};
    testing_support::ScriptedDialogs dialogs;
    testing_support::RecordingOpener opener;
    core::FixedClock clock{core::DateTime::fromParts(2024, 6, 15, 9, 0, 0)};
    store::DataModule data;
    core::Environment env;
    std::unique_ptr<ui::AppContext> ctx;
    Harness() {
        env.libraryPath = inst.library();
        // Only this harness sets systemDirectory; the page's exports run here.
        env.systemDirectory = inst.dir();
        env.databaseDirectory = inst.dir() + "/";
        data.dbTOVIRAK.setFileName(inst.library());
        data.dbTOVIRAK.setMultiUser(true);
        data.dbTOVIRAK.open();
        ctx = std::make_unique<ui::AppContext>(ui::AppContext{data, env, dialogs, opener, clock});
        using schoolyear::LoanCount;
        const auto jan = core::DateTime::fromParts(2024, 1, 9), mar = core::DateTime::fromParts(2024, 3, 9);
        std::vector<LoanCount> counts = {
            LoanCount::of(jan, "7A", "590", "K7", "Birds of the Coast"),
            LoanCount::of(jan, "7A", "590", "K7", "Birds of the Coast"),
            LoanCount::of(mar, "8B", "823", "", "A <Long> & Winding Tale"),
            LoanCount::of(mar, "7A", "", "U12", "Comets"),
        };
        // The counts are committed before any page is built, so the page reads them as stored
        // data.
        store::Transaction tx(data.dbTOVIRAK);
        schoolyear::addLoanCounts(data.dbTOVIRAK, counts);
        tx.commit();
    }
};

// The chart's categories and bar values, one line per category, as the
// table's rows would give them.
QStringList chartLines(QChart* chart) {
    QStringList lines;
    const auto series = chart->series();
    // A one-line description of the problem is returned instead of the lines, so QCOMPARE prints
    // what went wrong rather than crashing on a missing series.
    if (series.size() != 1) return {"series: " + QString::number(series.size())};
    auto* bars = qobject_cast<QAbstractBarSeries*>(series[0]);
    if (!bars) return {"not bars"};
    QBarCategoryAxis* axis = nullptr;
    for (auto* a : chart->axes())
        if (auto* c = qobject_cast<QBarCategoryAxis*>(a)) axis = c;
    if (!axis) return {"no categories"};
    for (int i = 0; i < axis->count(); ++i) {
        QString line = axis->at(i);
        // Each bar set adds one tab-separated value for category i, so a line reads like "7A\t2"
        // with one value per set.
        for (auto* set : bars->barSets()) line += "\t" + QString::number(set->at(i));
        lines << line;
    }
    return lines;
}

}  // namespace

class TestYearStatistics : public QObject {
    Q_OBJECT
private slots:
    void everyChartDrawsTheTableBehindIt();
    void exportsHoldTheChartAndItsTable();
    void aPeriodBackwardsIsRefused();
};

void TestYearStatistics::everyChartDrawsTheTableBehindIt() {
    Harness h;
    schoolyear::StatisticsPage page(*h.ctx);
    // The page is given a size and shown so that grab() draws it at that size.
    page.resize(900, 700);
    page.show();
    // Both months are included: January to March gives three rows in the month tables below.
    page.setPeriod("2024-01", "2024-03");
    QVERIFY(page.showStatistics());
    const auto all = page.statistics().all();
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        page.selectChart(i);
        const schoolyear::StatTable& t = *all[static_cast<std::size_t>(i)];
        // The addresses are compared, so the page must show the very table held in
        // statistics().all(), not a copy.
        QCOMPARE(&page.currentTable(), &t);
        QVERIFY(!page.grab().isNull());  // drawn offscreen without a crash

        // The grid shows the table cell for cell.
        auto* grid = page.findChild<QTableWidget*>("tblStatistics");
        QVERIFY(grid);
        QCOMPARE(grid->rowCount(), static_cast<int>(t.rows.size()));
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < grid->columnCount(); ++c)
                QCOMPARE(grid->item(r, c)->text(), QString::fromStdString(t.rows[r][c]));

        // The chart draws the table: its value columns (the share of each
        // class for the active readers), the rank left out of the labels;
        // title lists stand first at the top.
        QStringList expected;
        for (const auto& row : t.rows) {
            QStringList labels;
            for (int c = 0; c < t.labelColumns(); ++c)
                if (t.header[c] != "Rank") labels << QString::fromStdString(row[c]);
            QString line = labels.join(": ");
            // For this one table the chart draws only column 3, the class share, instead of every
            // value column.
            if (t.title == "Active readers per class")
                line += "\t" + QString::fromStdString(row[3]);
            else
                for (int c = t.labelColumns(); c < static_cast<int>(row.size()); ++c)
                    line += "\t" + QString::fromStdString(row[c]);
            expected << line;
        }
        QStringList drawn = chartLines(page.chart());
        // For tables with a Title column, the chart's categories run opposite to the table's rows,
        // so the drawn list is reversed before comparing.
        if (std::find(t.header.begin(), t.header.end(), "Title") != t.header.end()) std::reverse(drawn.begin(), drawn.end());
        QCOMPARE(drawn, expected);
    }
    // The figures themselves, for the period's three months.
    QCOMPARE(QString::fromStdString(page.statistics().loansPerMonth.render()),
             QString("Month\tLoans\n2024-01\t2\n2024-02\t0\n2024-03\t2\n"));
    // One column per class found in the counts: January's two 7A loans, and March split 1 and 1
    // between 7A and 8B.
    QCOMPARE(QString::fromStdString(page.statistics().loansPerClassPerMonth.render()),
             QString("Month\t7A\t8B\n2024-01\t2\t0\n2024-02\t0\t0\n2024-03\t1\t1\n"));
}

void TestYearStatistics::exportsHoldTheChartAndItsTable() {
    Harness h;
    schoolyear::StatisticsPage page(*h.ctx);
    page.resize(900, 700);
    page.show();
    page.setPeriod("2024-01", "2024-03");
    QVERIFY(page.showStatistics());
    page.selectChart(2);  // top titles
    const std::string dir = h.inst.dir();

    QVERIFY(page.exportPng(QString::fromStdString(dir + "/chart.png")));
    const QImage png(QString::fromStdString(dir + "/chart.png"));
    QVERIFY(!png.isNull());
    // More than 100 pixels each way shows that a real chart was written, not an empty image.
    QVERIFY(png.width() > 100 && png.height() > 100);

    QVERIFY(page.exportPdf(QString::fromStdString(dir + "/chart.pdf")));
    // pdftotext writes the text to standard output ("-"); if the tool is missing, the text is
    // empty and QVERIFY2 prints it with the failure.
    const std::string text = run("pdftotext -layout '" + dir + "/chart.pdf' -");
    QVERIFY2(text.find("Top titles, 2024-01 to 2024-03") != std::string::npos, text.c_str());
    QVERIFY2(text.find("Birds of the Coast") != std::string::npos, text.c_str());

    const std::string xlsx = dir + "/toptitles.xlsx";
    QVERIFY(page.exportSpreadsheet(QString::fromStdString(xlsx)));
    // LibreOffice converts the spreadsheet to toptitles.csv in the same directory; HOME points
    // there so it keeps its profile inside the temporary installation, and its output is
    // discarded.
    run("cd '" + dir + "' && HOME='" + dir + "' soffice --headless --convert-to csv --outdir '" + dir + "' '" + xlsx +
        "' >/dev/null 2>&1");
    std::ifstream csv(dir + "/toptitles.csv");
    QStringList lines;
    for (std::string line; std::getline(csv, line);) lines << QString::fromStdString(line);
    // The title row is quoted because it holds a comma, and padded with two empty cells to the
    // table's three columns; the title with < > & comes back as plain text.
    QCOMPARE(lines, QStringList({"\"Top titles, 2024-01 to 2024-03\",,", "Rank,Title,Loans", "1,Birds of the Coast,2",
                                 "2,A <Long> & Winding Tale,1", "3,Comets,1"}));
    // Successful exports show no dialog.
    QVERIFY(h.dialogs.shown.empty());
}

void TestYearStatistics::aPeriodBackwardsIsRefused() {
    Harness h;
    schoolyear::StatisticsPage page(*h.ctx);
    page.setPeriod("2024-05", "2024-03");
    // A period that runs backwards gives false and exactly one dialog.
    QVERIFY(!page.showStatistics());
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.shown[0].text, QString("The first month comes after the last one: choose the period again."));
}

QTEST_MAIN(TestYearStatistics)
#include "tst_year_statistics.moc"
