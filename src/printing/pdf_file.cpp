/*
 * Draws through QPdfWriter into a file beside the target named path plus ".part", and renames it
 * over the target only when drawing returned and the file exists with a non-zero size. A throw
 * from `draw`, an empty result or a failed rename each removes the partial file first, so the
 * target is either whole and new or untouched.
 */
#include "printing/pdf_file.h"

#include <QPageLayout>
#include <QPdfWriter>
#include <QString>
#include <filesystem>

#include "core/error.h"

namespace printing {

void writePdfFile(const std::string& path, const std::string& title, const QPageLayout& layout,
                  const std::function<void(QPdfWriter&)>& draw) {
    const std::string partial = path + ".part";
    std::error_code ec;
    {
        QPdfWriter writer(QString::fromStdString(partial));
        writer.setResolution(300);
        writer.setTitle(QString::fromStdString(title));
        writer.setCreator(QStringLiteral("TOVIRAK"));
        writer.setPageLayout(layout);
        try {
            draw(writer);
        } catch (...) {
            std::filesystem::remove(partial, ec);
            throw;
        }
    }
    if (!std::filesystem::exists(partial, ec) || std::filesystem::file_size(partial, ec) == 0) {
        std::filesystem::remove(partial, ec);
        throw core::Error("Cannot write \"" + path + "\"");
    }
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        const std::string reason = ec.message();
        std::filesystem::remove(partial, ec);
        throw core::Error("Cannot write \"" + path + "\": " + reason);
    }
}

}  // namespace printing
