#pragma once
// The HTML page of book rows: three template files applied to the rows of
// the shared book query. A tag <#NAME> becomes the value of the field NAME
// of the current row, HTML-escaped, so a catalogue value is always shown as
// text and never becomes part of the page; a tag naming no field becomes
// nothing.

#include <functional>
#include <optional>
#include <string>

namespace store {
class Query;
}

namespace printing {

// Looks a field up by name; no value when there is no such field.
using FieldLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Replaces every tag of the template.
std::string applyTags(const std::string& templateText, const FieldLookup& field);

// Text with &, <, >, " and ' written as character references.
std::string escapeHtml(const std::string& text);

// Reopens the query (its present statement), then writes htmDir +
// "TitleAuthor.htm": header.txt for the first row, isi.txt for every row,
// footer.txt for the last row, one after another. Returns the page's path.
// A missing template fails with core::Error naming it, before the page is
// touched.
std::string writeHtmlReport(store::Query& books, const std::string& htmDir);

}  // namespace printing
