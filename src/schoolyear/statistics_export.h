#pragma once
// The table behind a chart as a spreadsheet (.xlsx): the chart's title in the
// first row, the headings in the second (bold), then one row per table row.
// Label cells are text; the value columns are numbers, so the sheet can sum
// and chart them. Written beside the target and renamed over it at the end:
// a failure throws core::Error saying why and leaves an earlier file whole.

#include <string>

#include "schoolyear/statistics.h"

namespace schoolyear {

void writeStatisticsSpreadsheet(const StatTable& table, const std::string& period, const std::string& path);

}  // namespace schoolyear
