/*
 * Switches the help files' language by copying language-specific files over the working copies,
 * and turns one topic of a topic file into an HTML page for the help viewer. readHelpTopic scans
 * the file for the topic's opening line and gathers the lines after it. helpTopicHtml then walks
 * that text line by line, escaping all text and choosing heading, bullet, step, picture or
 * paragraph markup from how the line starts. Pictures are looked up in a directory the caller
 * gives and are sized from their PNG header.
 */
#include "core/help_files.h"

#include <filesystem>
#include <algorithm>
#include <fstream>

#include "core/text.h"

namespace fs = std::filesystem;

namespace core {

namespace {
// The old working copy is removed first because copy_file without an overwrite option fails when
// the target exists. Errors go into ec and are not passed back to the caller.
void replaceWith(const fs::path& dir, const char* target, const std::string& source) {
    std::error_code ec;
    if (!fs::exists(dir / target, ec)) return;
    fs::remove(dir / target, ec);
    fs::copy_file(dir / source, dir / target, ec);
}
}  // namespace

std::string switchHelpLanguage(const std::string& directory, HelpLanguage language) {
    const std::string suffix = language == HelpLanguage::English ? "EN" : "ID";
    replaceWith(directory, "HELP.DOC", "HELP_" + suffix + ".DOC");
    replaceWith(directory, "HELPTOV.HLP", "HELPTOV_" + suffix + ".HLP");
    return std::string("HELP Language is in ") +
           (language == HelpLanguage::English ? "ENGLISH" : "BAHASA INDONESIA") +
           "\rChoose specific window to get specific help, by pressing F1 button.";
}

// A file that cannot be opened yields no lines, so found stays false. A header matches only as the
// whole line or when followed by a space, so topic 90 does not pick up "#topic 900", and "#topic
// 90 Main window" gives the title "Main window". Reading stops at the next "#topic " line, and a
// trailing '\r' is dropped so CRLF files read the same.
HelpTopic readHelpTopic(const std::string& helpFilePath, int topic) {
    HelpTopic out;
    std::ifstream f(helpFilePath);
    std::string line;
    bool inTopic = false;
    const std::string opener = "#topic " + std::to_string(topic);
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (core::startsWith(line, "#topic ")) {
            if (inTopic) break;
            if (line == opener || core::startsWith(line, opener + " ")) {
                inTopic = true;
                out.found = true;
                out.title = core::trim(line.substr(opener.size()));
            }
            continue;
        }
        if (inTopic) out.text += line + "\n";
    }
    return out;
}

namespace {

std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The width of a PNG picture from its header; 0 when it is not one.
int pngWidth(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    unsigned char head[24] = {};
    if (!f.read(reinterpret_cast<char*>(head), sizeof head)) return 0;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(signature, signature + 8, head)) return 0;
    // The width is the big-endian 32-bit value at bytes 16 to 19, the first IHDR field after the
    // 8-byte signature and the chunk header; bytes 00 00 03 20 give 800.
    return (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
}

// A step is one or more digits followed by ". ": "3. Press F1" is a step, while "3.5 kg" and ". x"
// are not.
bool isStep(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    return i > 0 && i + 1 < line.size() && line[i] == '.' && line[i + 1] == ' ';
}

}  // namespace

std::string helpTopicHtml(const HelpTopic& topic, const std::string& pictureDirectory) {
    std::string html = "<h2>" + escapeHtml(topic.title) + "</h2>\n";
    bool inBullets = false;
    std::size_t start = 0;
    const std::string& text = topic.text;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = core::trim(text.substr(start, end - start));
        start = end + 1;
        const bool bullet = core::startsWith(line, "- ");
        // The open list is closed before an empty line is skipped, so a blank line ends a bullet
        // list and the next bullet opens a new one.
        if (inBullets && !bullet) {
            html += "</ul>\n";
            inBullets = false;
        }
        if (line.empty()) continue;
        if (core::startsWith(line, "#picture ")) {
            const std::string path = core::trim(line.substr(9));
            std::error_code ec;
            // A PATH containing ".." or starting with '/' is shown as its name instead; with
            // operator/, an absolute PATH would replace pictureDirectory entirely.
            const bool inside = path.find("..") == std::string::npos && !path.empty() && path[0] != '/';
            const fs::path picture = fs::path(pictureDirectory) / path;
            if (inside && fs::is_regular_file(picture, ec)) {
                // Wide pictures (the main window) are shown at the viewer's width.
                const int width = pngWidth(picture);
                // With kHelpPictureWidth at 760, a picture 800 pixels wide gets width="760". An
                // unreadable header gives 0, and such a picture keeps its own size.
                html += "<p><img src=\"" + escapeHtml(picture.string()) + "\"" +
                        (width > kHelpPictureWidth ? " width=\"" + std::to_string(kHelpPictureWidth) + "\"" : "") +
                        "></p>\n";
            } else {
                html += "<p>[" + escapeHtml(path) + "]</p>\n";
            }
        } else if (core::startsWith(line, "## ")) {
            html += "<h3>" + escapeHtml(line.substr(3)) + "</h3>\n";
        } else if (bullet) {
            if (!inBullets) html += "<ul>\n";
            inBullets = true;
            html += "<li>" + escapeHtml(line.substr(2)) + "</li>\n";
        } else if (isStep(line)) {
            html += "<p style=\"margin-left: 12px\">" + escapeHtml(line) + "</p>\n";
        } else {
            html += "<p>" + escapeHtml(line) + "</p>\n";
        }
    }
    if (inBullets) html += "</ul>\n";
    return html;
}

}  // namespace core
