/*
 * Builds an HTML page from three template files and the rows of a book query. readTemplate loads
 * each template whole, applyTags replaces every <#NAME> tag through a lookup into the current row,
 * and escapeHtml turns the value into text. writeHtmlReport reopens the query and fills the header
 * from the first row, the item template once per row, and the footer from the last row. All three
 * templates are read before the page is opened, so a missing one leaves any existing page alone.
 */
#include "printing/report_html.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/error.h"
#include "core/text.h"
#include "store/query.h"

namespace printing {

namespace {

std::string readTemplate(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The template is read as raw bytes, so line endings and encoding reach the page as they are
    // in the file.
    if (!in)
        throw core::Error("Cannot open file \"" + path.string() + "\". No such file or directory");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The current row of the query as field name (upper case) -> displayed text.
std::map<std::string, std::string> currentRow(const store::Query& q) {
    std::map<std::string, std::string> row;
    // Keys are upper-cased, so two field names that differ only in case share one entry, and the
    // later field in fields() wins.
    for (const auto& f : q.fields()) row[core::asciiUpper(f.name)] = q.asString(f.name);
    return row;
}

}  // namespace

std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Copies the text between tags unchanged. A "<#" with no later '>' stops the scan, and everything
// from there is copied as it is. For example, "<b><# TITLE ></b>" with TITLE = "A&B" gives
// "<b>A&amp;B</b>", because the name is trimmed before the lookup.
std::string applyTags(const std::string& templateText, const FieldLookup& field) {
    std::string out;
    std::size_t pos = 0;
    while (pos < templateText.size()) {
        std::size_t open = templateText.find("<#", pos);
        if (open == std::string::npos) break;
        std::size_t close = templateText.find('>', open + 2);
        if (close == std::string::npos) break;
        out.append(templateText, pos, open - pos);
        std::string name = core::trim(templateText.substr(open + 2, close - open - 2));
        // A name the lookup does not know adds nothing, so an unknown tag disappears from the
        // output.
        if (auto value = field(name)) out += escapeHtml(core::xmlSafeText(*value));
        pos = close + 1;
    }
    out.append(templateText, pos, std::string::npos);
    return out;
}

std::string writeHtmlReport(store::Query& books, const std::string& htmDir) {
    std::filesystem::path dir(htmDir);
    const std::string header = readTemplate(dir / "header.txt");
    const std::string item = readTemplate(dir / "isi.txt");
    const std::string footer = readTemplate(dir / "footer.txt");

    // Closing and reopening runs the query's statement again, so the page shows the rows as they
    // are now.
    books.close();
    books.open();

    std::map<std::string, std::string> row;
    // The lookup upper-cases the tag name, as currentRow upper-cases field names, so tags match
    // fields whatever their case.
    auto lookup = [&row](const std::string& name) -> std::optional<std::string> {
        auto it = row.find(core::asciiUpper(name));
        if (it == row.end()) return std::nullopt;
        return it->second;
    };

    const std::filesystem::path page = dir / "TitleAuthor.htm";
    std::ofstream out(page, std::ios::binary | std::ios::trunc);
    if (!out) throw core::Error("Cannot create file \"" + page.string() + "\"");
    books.first();
    // With no rows, `row` stays empty and every tag in the header and footer becomes nothing.
    if (!books.eof()) row = currentRow(books);
    out << applyTags(header, lookup);
    for (; !books.eof(); books.next()) {
        row = currentRow(books);
        out << applyTags(item, lookup);
    }
    // After the loop, `row` still holds the last row, so footer tags show that row's values.
    out << applyTags(footer, lookup);
    out.close();
    // close() flushes the stream, so a write failure shows up only in this check.
    if (!out) throw core::Error("Cannot write file \"" + page.string() + "\"");
    return page.string();
}

}  // namespace printing
