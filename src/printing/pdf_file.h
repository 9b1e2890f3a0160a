#pragma once
// Writing a PDF file so that a failure never leaves half a file: the pages
// are drawn into a file beside the target, which replaces the target only
// once it is whole.

#include <functional>
#include <string>

class QPageLayout;
class QPdfWriter;

namespace printing {

// Draws the document with `draw` into `path` (300 dpi, the given page
// layout and title). Throws core::Error naming the file when it cannot be
// written; whatever `draw` throws passes through. Either way the target is
// left as it was and no partial file remains.
void writePdfFile(const std::string& path, const std::string& title, const QPageLayout& layout,
                  const std::function<void(QPdfWriter&)>& draw);

}  // namespace printing
