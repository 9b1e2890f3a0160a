#pragma once
// The lists of a stock take as a banded report (preview, print, PDF and the
// spreadsheet export all draw from it), and the short tones the scanning
// window plays, one per outcome.

#include <memory>
#include <string>
#include <vector>

#include "printing/report_renderer.h"
#include "stocktake/stock_take.h"

namespace stocktake {

// One report holding every list of the session in turn (missing first),
// each row with its list's name, code, title, location and note. An empty
// list shows one row saying so, so the reader sees it was looked at.
std::unique_ptr<printing::BandedReport> listsReport(const SessionInfo& session, const StockLists& lists);

// A mono 16-bit PCM WAV file in memory: the outcome's own pattern of short
// tones (a found copy one high blip; each problem a lower or repeated pattern
// of its own).
std::vector<unsigned char> outcomeTone(Outcome outcome);

}  // namespace stocktake
