/*
 * Shows the loan statistics for a range of months as a bar chart above a table, with exports to
 * PNG, PDF and .xlsx. showStatistics() reads the period from the two month boxes and fetches all
 * tables at once with computeStatistics into m_statistics. drawChart() and fillTable() then render
 * the table picked in the combo box, found through currentTable(). Changing the choice only
 * redraws from m_statistics, without querying again. The first time the page is shown, it loads
 * the twelve months up to the current one.
 */
#include "schoolyear/uStatisticsPage.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "core/error.h"
#include "printing/pdf_file.h"
#include "schoolyear/statistics_export.h"

namespace schoolyear {

namespace {

// The Qt date format for the month boxes, used both to parse and to print period months.
constexpr const char* kMonthFormat = "yyyy-MM";

// The series a table's chart draws: its value columns, except for the
// active readers, whose chart is the share of each class.
std::vector<int> chartedColumns(const StatTable& t) {
    std::vector<int> columns;
    const int first = t.labelColumns();
    // This is a test of shape: a table of exactly four columns, three of them values, charts only
    // its last column.
    if (t.header.size() == 4 && t.valueColumns == 3) return {3};
    for (int c = first; c < static_cast<int>(t.header.size()); ++c) columns.push_back(c);
    return columns;
}

// A row's category: its label columns, the rank left out.
QString categoryOf(const StatTable& t, const std::vector<std::string>& row) {
    QStringList parts;
    for (int c = 0; c < t.labelColumns(); ++c)
        if (t.header[c] != "Rank") parts << ui::qs(row[c]);
    return parts.join(": ");
}

}  // namespace

StatisticsPage::StatisticsPage(ui::AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("pgStatistics");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // Day 1 of the current month, so the month boxes deal in whole months.
    const QDate today = QDate(m_ctx.clock.now().year(), m_ctx.clock.now().month(), 1);
    auto monthBox = [&](const char* name, const QDate& date) {
        auto* box = new QDateEdit(date, this);
        box->setObjectName(name);
        box->setDisplayFormat(kMonthFormat);
        return box;
    };
    // Going back eleven months from this one gives twelve months, both ends included.
    m_first = monthBox("edtFromMonth", today.addMonths(-11));
    m_last = monthBox("edtToMonth", today);
    bar->addWidget(new QLabel("From month:", this));
    bar->addWidget(m_first);
    bar->addWidget(new QLabel("To month:", this));
    bar->addWidget(m_last);
    auto* show = new QPushButton("Show", this);
    show->setObjectName("btnShow");
    bar->addWidget(show);
    m_chartChoice = new QComboBox(this);
    m_chartChoice->setObjectName("cboChart");
    // The position in this list is the index that currentTable() uses into m_statistics.all().
    for (const char* title : {"Loans per month", "Loans per class per month", "Top titles", "Top titles per class",
                              "Loans by the book's class tag", "Loans by DDC hundreds", "Active readers per class"})
        m_chartChoice->addItem(title);
    bar->addWidget(m_chartChoice, 1);
    layout->addLayout(bar);

    auto* split = new QSplitter(Qt::Vertical, this);
    m_chartView = new QChartView(new QChart, split);
    m_chartView->setObjectName("chvStatistics");
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(240);
    m_table = new QTableWidget(split);
    m_table->setObjectName("tblStatistics");
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    auto* exports = new QHBoxLayout;
    // Taking action as auto lets each button accept its own lambda type.
    auto button = [&](const char* name, const char* text, auto action) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, action);
        exports->addWidget(b);
    };
    button("btnExportPng", "Export PNG...", [this] {
        QString path = QFileDialog::getSaveFileName(this, "Export the chart to PNG", QString(), "PNG pictures (*.png)");
        if (path.isEmpty()) return;
        // The extension is added when the chosen name lacks it, in any letter case.
        if (!path.endsWith(".png", Qt::CaseInsensitive)) path += ".png";
        exportPng(path);
    });
    button("btnExportPdf", "Export PDF...", [this] {
        QString path = QFileDialog::getSaveFileName(this, "Export the chart to PDF", QString(), "PDF files (*.pdf)");
        if (path.isEmpty()) return;
        if (!path.endsWith(".pdf", Qt::CaseInsensitive)) path += ".pdf";
        exportPdf(path);
    });
    button("btnExportXlsx", "Export Excel...", [this] {
        QString path = QFileDialog::getSaveFileName(this, "Export the table to a spreadsheet", QString(),
                                                    "Excel workbooks (*.xlsx)");
        if (path.isEmpty()) return;
        if (!path.endsWith(".xlsx", Qt::CaseInsensitive)) path += ".xlsx";
        exportSpreadsheet(path);
    });
    exports->addStretch();
    layout->addLayout(exports);

    connect(show, &QPushButton::clicked, this, [this] { showStatistics(); });
    // Switching charts redraws from the statistics already fetched; only Show queries again.
    connect(m_chartChoice, &QComboBox::currentIndexChanged, this, [this](int) {
        drawChart();
        fillTable();
    });
}

void StatisticsPage::setPeriod(const QString& firstMonth, const QString& lastMonth) {
    // Both strings are read as yyyy-MM; nothing is fetched until showStatistics runs.
    m_first->setDate(QDate::fromString(firstMonth, kMonthFormat));
    m_last->setDate(QDate::fromString(lastMonth, kMonthFormat));
}

Period StatisticsPage::period() const {
    return {ui::ss(m_first->date().toString(kMonthFormat)), ui::ss(m_last->date().toString(kMonthFormat))};
}

bool StatisticsPage::showStatistics() {
    const Period p = period();
    // An empty list of months means the first month comes after the last, so nothing is fetched.
    if (p.months().empty()) {
        m_ctx.dialogs.information(this, "The first month comes after the last one: choose the period again.");
        return false;
    }
    const bool ok = ui::guarded(m_ctx, this, [&] {
        m_ctx.data.ensureLibraryConnected();
        m_statistics = computeStatistics(m_ctx.data.dbTOVIRAK, p);
    });
    // The chart is drawn even when fetching failed, from whatever m_statistics holds; the return
    // value tells the caller how the fetch went.
    drawChart();
    fillTable();
    return ok;
}

// The twelve months up to now are shown as soon as the page first opens.
void StatisticsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // m_shownOnce keeps later shows from fetching again.
    if (m_shownOnce) return;
    m_shownOnce = true;
    showStatistics();
}

void StatisticsPage::selectChart(int index) { m_chartChoice->setCurrentIndex(index); }

const StatTable& StatisticsPage::currentTable() const {
    const auto all = m_statistics.all();
    // The combo index is clamped into the range of tables, so an index of -1 picks the first.
    const int i = std::clamp(m_chartChoice->currentIndex(), 0, static_cast<int>(all.size()) - 1);
    return *all[static_cast<std::size_t>(i)];
}

QChart* StatisticsPage::chart() const { return m_chartView->chart(); }

void StatisticsPage::drawChart() {
    const StatTable& t = currentTable();
    auto* chart = new QChart;
    chart->setTitle(ui::qs(t.title + ", " + period().firstMonth + " to " + period().lastMonth));
    // Long labels (titles) read better on horizontal bars.
    const bool horizontal = std::find(t.header.begin(), t.header.end(), "Title") != t.header.end();
    QAbstractBarSeries* series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                            : static_cast<QAbstractBarSeries*>(new QBarSeries);
    QStringList categories;
    // Horizontal bars run from the bottom up: the rows go in reversed, so the
    // first row stands at the top.
    std::vector<const std::vector<std::string>*> rows;
    for (const auto& r : t.rows) rows.push_back(&r);
    if (horizontal) std::reverse(rows.begin(), rows.end());
    for (const auto* r : rows) categories << categoryOf(t, *r);
    double most = 0;
    // There is one bar set per charted column, each value parsed from the cell text with
    // std::stod; most tracks the largest value for the axis.
    for (int c : chartedColumns(t)) {
        auto* set = new QBarSet(ui::qs(t.header[static_cast<std::size_t>(c)]));
        for (const auto* r : rows) {
            const double v = std::stod((*r)[static_cast<std::size_t>(c)]);
            most = std::max(most, v);
            *set << v;
        }
        series->append(set);
    }
    chart->addSeries(series);
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    auto* valueAxis = new QValueAxis;
    // Counts are whole numbers: the ticks fall on whole numbers too, one per
    // count while the counts are small, round steps beyond.
    const double top = std::max(most, 1.0);
    valueAxis->setRange(0, top);
    // With a largest count of 3, top is 3 and four ticks fall on 0, 1, 2 and 3. With all counts
    // zero, top is 1 and two ticks show 0 and 1.
    if (top <= 5)
        valueAxis->setTickCount(static_cast<int>(top) + 1);
    else
        valueAxis->applyNiceNumbers();
    valueAxis->setLabelFormat("%d");
    chart->addAxis(categoryAxis, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(valueAxis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categoryAxis);
    series->attachAxis(valueAxis);
    // A legend appears only when there is more than one series to tell apart.
    chart->legend()->setVisible(series->count() > 1);
    // The old chart is deleted only after the view holds the new one.
    QChart* old = m_chartView->chart();
    m_chartView->setChart(chart);
    delete old;
}

void StatisticsPage::fillTable() {
    const StatTable& t = currentTable();
    // clear() also drops the headings, which are set again below.
    m_table->clear();
    m_table->setColumnCount(static_cast<int>(t.header.size()));
    m_table->setRowCount(static_cast<int>(t.rows.size()));
    QStringList headings;
    for (const auto& h : t.header) headings << ui::qs(h);
    m_table->setHorizontalHeaderLabels(headings);
    for (int r = 0; r < static_cast<int>(t.rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(t.header.size()); ++c) {
            auto* item = new QTableWidgetItem(ui::qs(t.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
            // Value columns are right-aligned; the spreadsheet writes them as numbers.
            if (c >= t.labelColumns()) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(r, c, item);
        }
    m_table->resizeColumnsToContents();
}

bool StatisticsPage::exportPng(const QString& path) {
    // The PNG is the view as it is currently shown on screen, at its size.
    const QPixmap picture = m_chartView->grab();
    // A null grab and a failed save both end in the same error message and false.
    if (picture.isNull() || !picture.save(path, "PNG")) {
        m_ctx.dialogs.error(this, "Cannot save \"" + path + "\".");
        return false;
    }
    return true;
}

bool StatisticsPage::exportPdf(const QString& path) {
    return ui::guarded(m_ctx, this, [&] {
        printing::writePdfFile(
            ui::ss(path), currentTable().title,
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()),
            [this, &path](QPdfWriter& pdf) {
                QPainter painter;
                // A painter that cannot start throws core::Error, which ends the export inside
                // guarded.
                if (!painter.begin(&pdf))
                    throw core::Error("Cannot save \"" + ui::ss(path) + "\".");
                // The chart's scene drawn afresh at the page's size (lines and
                // text stay sharp), not a screen picture scaled up.
                m_chartView->render(&painter, QRectF(painter.viewport()), QRect(),
                                    Qt::KeepAspectRatio);
                painter.end();
            });
    });
}

bool StatisticsPage::exportSpreadsheet(const QString& path) {
    return ui::guarded(m_ctx, this, [&] {
        // The period in the sheet's title reads as the first month "to" the last month, as in the
        // chart title.
        writeStatisticsSpreadsheet(currentTable(), period().firstMonth + " to " + period().lastMonth, ui::ss(path));
    });
}

}  // namespace schoolyear
