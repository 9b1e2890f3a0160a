#pragma once
// Draws a slip with QPainter on a paged device (a printer or a PDF writer),
// page by page; the roll layout is one page as long as the slip.

#include <string>
#include <vector>

#include "printing/slip_layout.h"

class QPainter;
class QPagedPaintDevice;
class QPageLayout;

namespace printing {

// The slip's text lines cut into pages (one page on the roll).
std::vector<std::vector<SlipTextLine>> slipPages(const SlipContent& slip, const SlipLayout& layout);

// The page size and margins of the slip's pages (millimetres), for the device.
QPageLayout slipPageLayout(const SlipContent& slip, const SlipLayout& layout);

// Draws one page filling the painter's device as a page of the slip's size.
void drawSlipPage(QPainter& painter, const SlipLayout& layout,
                  const std::vector<SlipTextLine>& page, double pageHeightMm);

// Draws every page on the device; its page layout is set from the slip first.
// False when the device would not take the page size or could not paint.
bool drawSlip(QPagedPaintDevice& device, const SlipContent& slip, const SlipLayout& layout);

// Writes the slip as a PDF file (core::Error when it cannot).
void writeSlipPdf(const std::string& path, const SlipContent& slip, const SlipLayout& layout);

}  // namespace printing
