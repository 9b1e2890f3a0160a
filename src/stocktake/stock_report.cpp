/*
 * Turns a session's stock-take lists into a printable banded report and builds the short WAV tone
 * played for each scan outcome. listsReport flattens every list into five-column rows held in
 * memory and pairs them with a column layout. outcomeTone looks up the outcome's note pattern,
 * renders it as 16-bit samples and writes a complete RIFF/WAVE byte image around them.
 */
#include "stocktake/stock_report.h"

#include <cmath>

#include "printing/report_layout.h"
#include "printing/report_rows.h"

namespace stocktake {

std::unique_ptr<printing::BandedReport> listsReport(const SessionInfo& session, const StockLists& lists) {
    // The rows below are positional, so each row's five values must follow this order; the
    // layout's second column argument names these same fields.
    const std::vector<std::string> fields = {"LIST", "KDBARANG", "TITLE", "LOCATION", "NOTE"};
    std::vector<std::vector<store::Value>> rows;
    for (const auto& [kind, entries] : lists.lists) {
        // An empty list still gets one placeholder row, so its caption appears in the report
        // rather than vanishing.
        if (entries.empty()) {
            rows.push_back({listCaption(kind), std::string("-"), std::string("(none)"), std::string(), std::string()});
            continue;
        }
        for (const auto& e : entries)
            rows.push_back({listCaption(kind), e.code, e.title, e.where.text(), e.note});
    }
    // The title carries the session name and its scope text, for example "STOCK TAKE Spring (room
    // A)".
    auto layout = printing::ListLayoutBuilder("STOCK TAKE " + session.name + " (" + session.scope.describe() + ")",
                                              true, 10)
                      .column("LIST", "LIST", 38)
                      .column("BOOK ID#", "KDBARANG", 30)
                      .column("TITLE", "TITLE", 62)
                      .column("LOCATION", "LOCATION", 22)
                      .column("NOTE", "NOTE", 38)
                      .build();
    return std::make_unique<printing::BandedReport>(
        std::make_unique<printing::MemoryRowReader>(fields, std::move(rows)), printing::ReportLayout{layout});
}

namespace {

// Little-endian, low byte first, as WAV requires: 0x1234 is written as 0x34 then 0x12.
void put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<unsigned char>& out, unsigned v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One step of a tone pattern: a frequency held for a number of milliseconds, or silence when hz is
// 0.
struct Note {
    double hz;  // 0: silence
    int ms;
};

std::vector<Note> patternOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Found: return {{1760, 70}};
        case Outcome::Twice: return {{880, 60}, {0, 50}, {880, 60}};
        case Outcome::Misplaced: return {{660, 120}, {0, 40}, {440, 180}};
        case Outcome::OnLoan: return {{523, 90}, {0, 40}, {659, 90}, {0, 40}, {784, 90}};
        case Outcome::Withdrawn: return {{392, 300}};
        case Outcome::Unknown: return {{220, 150}, {0, 60}, {220, 150}, {0, 60}, {220, 150}};
        case Outcome::OutOfOrder: return {{988, 80}, {0, 40}, {740, 80}};
        case Outcome::AddedLater: return {{587, 120}, {0, 40}, {587, 120}};
    }
    // Reached only for an outcome value outside the cases above.
    return {{440, 100}};
}

}  // namespace

std::vector<unsigned char> outcomeTone(Outcome outcome) {
    constexpr unsigned kRate = 22050;
    std::vector<short> samples;
    for (const Note& n : patternOf(outcome)) {
        // Integer arithmetic, so fractions are dropped: Found's 70 ms gives 22050 * 70 / 1000 =
        // 1543 samples.
        const int count = static_cast<int>(kRate * n.ms / 1000);
        for (int i = 0; i < count; ++i) {
            double v = 0;
            if (n.hz > 0) {
                // A short fade at both ends keeps the speaker from clicking.
                const double edge = std::min(1.0, std::min(i, count - i) / (kRate * 0.005));
                // Half amplitude keeps peaks near 16383, well inside the 16-bit range.
                v = 0.5 * edge * std::sin(2 * M_PI * n.hz * i / kRate);
            }
            samples.push_back(static_cast<short>(v * 32767));
        }
    }
    std::vector<unsigned char> out;
    const unsigned dataBytes = static_cast<unsigned>(samples.size() * 2);
    for (char c : std::string("RIFF")) out.push_back(c);
    // The RIFF size counts everything after its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk
    // and 8 for the data header, hence 36 plus the samples.
    put32(out, 36 + dataBytes);
    for (char c : std::string("WAVEfmt ")) out.push_back(c);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kRate);
    // Byte rate is 22050 samples times 2 bytes = 44100; then block align 2 and 16 bits per sample.
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    for (char c : std::string("data")) out.push_back(c);
    put32(out, dataBytes);
    // The cast keeps the two's-complement bits, so a sample of -1 is written as 0xFF 0xFF.
    for (short s : samples) put16(out, static_cast<unsigned short>(s));
    return out;
}

}  // namespace stocktake
