#pragma once
// schoolyear::StatisticsPage: the reading statistics of a period of whole
// months, one chart at a time (Qt Charts) with the table behind it; the
// chart exports as PNG or PDF, the table as a spreadsheet. A page of the
// school year window.

#include <QWidget>

#include "schoolyear/statistics.h"
#include "ui/context.h"

class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QTableWidget;

namespace schoolyear {

class StatisticsPage : public QWidget {
    Q_OBJECT
public:
    // The period starts as the twelve months up to the current one.
    explicit StatisticsPage(ui::AppContext& ctx, QWidget* parent = nullptr);

    // The period as "yyyy-mm" months, first and last included.
    void setPeriod(const QString& firstMonth, const QString& lastMonth);
    Period period() const;
    // "Show": the statistics of the period read again; false when the
    // period is not valid (the librarian is told) or the engine failed.
    bool showStatistics();
    // Which of the tables (Statistics::all() order) the chart draws.
    void selectChart(int index);
    const Statistics& statistics() const { return m_statistics; }
    const StatTable& currentTable() const;
    QChart* chart() const;

    // Exports of the chart shown; false (and a message) when nothing was written.
    bool exportPng(const QString& path);
    bool exportPdf(const QString& path);
    bool exportSpreadsheet(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void drawChart();
    void fillTable();

    ui::AppContext& m_ctx;
    Statistics m_statistics;
    QDateEdit* m_first = nullptr;
    QDateEdit* m_last = nullptr;
    QComboBox* m_chartChoice = nullptr;
    QChartView* m_chartView = nullptr;
    QTableWidget* m_table = nullptr;
    bool m_shownOnce = false;
};

}  // namespace schoolyear
