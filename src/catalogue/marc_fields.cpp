/*
 * Reads one MARC 21 record, given as ISO 2709 bytes or as MARCXML text, into a YAZ MARC reader. It
 * then has YAZ write the record back out as MARCXML and maps that normalised XML with pugixml into
 * MarcFields. Both entry points check the size and yazProblem before any parsing, and they report
 * failure as a message in MarcRecord instead of throwing. MarcHandle and WrbufHandle tie the YAZ
 * objects to scope, so they are freed on early returns too. The cleaning helpers strip the
 * cataloguer's trailing punctuation from each mapped value.
 */
#include "catalogue/marc_fields.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <yaz/marcdisp.h>
#include <yaz/wrbuf.h>
#include <yaz/yaz-iconv.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <pugixml.hpp>

#include "catalogue/yaz_library.h"
#include "core/text.h"

namespace catalogue {

namespace {

// Larger than any real record (ISO 2709 caps a record at 99,999 bytes; a
// MARCXML record is a few times that): anything bigger is refused unread.
constexpr std::size_t kLargestRecord = 1 << 20;
// findMarcRecord takes a <record> in this namespace, or one in no namespace.
constexpr const char* kMarcSlim = "http://www.loc.gov/MARC21/slim";

// Owns a MARC reader and, for MARC-8 input, the converter attached to it. Both are released when
// the handle leaves scope, the converter only if one was opened.
struct MarcHandle {
    yaz_marc_t mt = yaz().yaz_marc_create();
    yaz_iconv_t cd = nullptr;
    ~MarcHandle() {
        yaz().yaz_marc_destroy(mt);
        if (cd) yaz().yaz_iconv_close(cd);
    }
};

struct WrbufHandle {
    WRBUF buf = yaz().wrbuf_alloc();
    ~WrbufHandle() { yaz().wrbuf_destroy(buf); }
};

// ---- Cleaning the cataloguer's punctuation

std::string collapseSpaces(std::string_view text) {
    // Leading and trailing whitespace is dropped and each inner run becomes one space: space is
    // set only once out holds a character, and the pending space is written only before the next
    // non-space. Example: "  a   b " gives "a b".
    std::string out;
    bool space = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// Removes the closing punctuation a cataloguer puts before the next part of
// a field (" /", " :", " ;", ",", "="), and a final full stop unless it
// closes an initial ("Tolkien, J. R. R.").
std::string cleaned(std::string_view text) {
    std::string s = collapseSpaces(text);
    // Loops because removing a full stop can expose more punctuation. Example: "Title /." first
    // loses the full stop, then " /", giving "Title".
    for (;;) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '/' || s.back() == ':' ||
                              s.back() == ';' || s.back() == ',' || s.back() == '='))
            s.pop_back();
        if (s.empty() || s.back() != '.') break;
        const std::size_t n = s.size();
        // A full stop after a single capital that starts the text or follows a space or a full
        // stop is kept as an initial: "Tolkien, J. R. R." ends in " R." and stays as it is, while
        // "London." becomes "London".
        const bool initial = n >= 2 && std::isupper(static_cast<unsigned char>(s[n - 2])) &&
                             (n == 2 || s[n - 3] == ' ' || s[n - 3] == '.');
        // A trailing "..." stops the loop, so an ellipsis is kept whole.
        const bool ellipsis = n >= 3 && s[n - 2] == '.' && s[n - 3] == '.';
        if (initial || ellipsis) break;
        s.pop_back();
    }
    return s;
}

// ---- Reading the normalised MARCXML record

std::vector<pugi::xml_node> dataFields(const pugi::xml_node& record, const char* tag) {
    // Only the record's direct children are scanned, in document order, so callers taking front()
    // get the first field of that tag as it appears.
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node f : record.children())
        if (std::string_view(f.name()) == "datafield" && std::string_view(f.attribute("tag").value()) == tag)
            out.push_back(f);
    return out;
}

std::string controlField(const pugi::xml_node& record, const char* tag) {
    for (pugi::xml_node f : record.children())
        if (std::string_view(f.name()) == "controlfield" && std::string_view(f.attribute("tag").value()) == tag)
            return f.text().get();
    return {};
}

// codes lists the wanted subfield codes as characters; a code attribute longer or shorter than one
// character never matches. The results keep the record's order, so "abnp" gives the subfields as
// they occur, not grouped by code.
std::vector<std::string> subfields(const pugi::xml_node& field, std::string_view codes) {
    std::vector<std::string> out;
    for (pugi::xml_node s : field.children("subfield")) {
        const std::string_view code = s.attribute("code").value();
        if (code.size() == 1 && codes.find(code[0]) != std::string_view::npos) out.push_back(s.text().get());
    }
    return out;
}

std::string firstSubfield(const pugi::xml_node& field, char code) {
    auto all = subfields(field, std::string_view(&code, 1));
    return all.empty() ? std::string() : all.front();
}

// The parts joined by a space, each cleaned, empty parts left out.
std::string joined(const std::vector<std::string>& parts, const char* separator = " ") {
    // separator replaces the default space; the 110 mapping passes ". ".
    std::string out;
    for (const auto& p : parts) {
        const std::string c = cleaned(p);
        if (c.empty()) continue;
        if (!out.empty()) out += separator;
        out += c;
    }
    return out;
}

bool isLanguageCode(std::string_view code) {
    // Three letters of either case; a blank, digit or other non-letter in the slot fails, so an
    // unset language is not taken.
    return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) {
               return std::isalpha(static_cast<unsigned char>(c)) != 0;
           });
}

// The publishing statement: 264 with second indicator 1 (publication), else
// 260, else any 264 (production, distribution, manufacture).
std::optional<pugi::xml_node> publication(const pugi::xml_node& record) {
    // The first 264 with second indicator 1 wins even when a 260 comes earlier in the record.
    for (const auto& f : dataFields(record, "264"))
        if (std::string_view(f.attribute("ind2").value()) == "1") return f;
    if (auto f = dataFields(record, "260"); !f.empty()) return f.front();
    if (auto f = dataFields(record, "264"); !f.empty()) return f.front();
    return std::nullopt;
}

MarcFields mapRecord(const pugi::xml_node& record) {
    MarcFields out;
    if (auto f = dataFields(record, "245"); !f.empty()) {
        // The punctuation between the parts (" : " before a subtitle, " = "
        // before a parallel title) stays; only the end is cleaned.
        std::string title;
        // Subfields a, b, n and p are taken in record order, each with its inner spaces collapsed,
        // and joined by one space; empty ones are skipped.
        for (const auto& part : subfields(f.front(), "abnp")) {
            const std::string p = collapseSpaces(part);
            if (!p.empty()) title += (title.empty() ? "" : " ") + p;
        }
        out.title = cleaned(title);
    }

    // A personal name (100) wins; a corporate name (110) is used only without a 100. Its $a and $b
    // are joined by ". ": "University." and "Library." give "University. Library".
    if (auto f = dataFields(record, "100"); !f.empty())
        out.author = cleaned(firstSubfield(f.front(), 'a'));
    else if (auto c = dataFields(record, "110"); !c.empty())
        out.author = joined(subfields(c.front(), "ab"), ". ");

    if (auto p = publication(record)) {
        out.publisher = cleaned(firstSubfield(*p, 'b'));
        out.year = cleaned(firstSubfield(*p, 'c'));
    }

    // Only the first 082 counts. Its $a loses the slash and apostrophe marks but keeps the decimal
    // point: "823/.912" gives "823.912".
    if (auto f = dataFields(record, "082"); !f.empty()) {
        std::string ddc = collapseSpaces(firstSubfield(f.front(), 'a'));
        std::erase_if(ddc, [](char c) { return c == '/' || c == '\''; });
        out.ddc = ddc;
    }

    // 041 $a may run several codes together ("engfre"): the first is the text's.
    for (const auto& f : dataFields(record, "041")) {
        // Only the first three characters after trimming are tested; a field whose $a does not
        // start with three letters is passed over for the next 041.
        const std::string code = core::trim(firstSubfield(f, 'a')).substr(0, 3);
        if (isLanguageCode(code)) {
            out.language = core::asciiUpper(code);
            break;
        }
    }
    // Positions 35 to 37 of 008 are used only when no 041 gave a code; the length check keeps the
    // substring inside the field.
    if (out.language.empty()) {
        const std::string fixed = controlField(record, "008");
        if (fixed.size() >= 38 && isLanguageCode(std::string_view(fixed).substr(35, 3)))
            out.language = core::asciiUpper(fixed.substr(35, 3));
    }

    // Duplicates are judged by the upper-cased term, but the first spelling met is kept: "Fantasy"
    // followed by "FANTASY." gives only "Fantasy".
    std::vector<std::string> seen;
    for (const auto& f : dataFields(record, "650")) {
        const std::string term = cleaned(firstSubfield(f, 'a'));
        if (term.empty()) continue;
        const std::string key = core::asciiUpper(term);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        if (!out.keywords.empty()) out.keywords += "; ";
        out.keywords += term;
    }

    for (const auto& f : dataFields(record, "020")) {
        // "0261103342 (pbk.)": the number is the first word.
        std::string isbn = core::trim(firstSubfield(f, 'a'));
        // Cut at the first space, parenthesis, colon or semicolon; a value that starts with one of
        // them becomes empty and is skipped.
        isbn = isbn.substr(0, isbn.find_first_of(" (:;"));
        if (!isbn.empty()) out.isbns.push_back(isbn);
    }
    return out;
}

// Writes what the reader holds as MARCXML and maps that: both input forms
// are mapped from the one normalised form the toolkit writes.
MarcRecord mapDecoded(MarcHandle& marc) {
    WrbufHandle xml;
    if (yaz().yaz_marc_write_marcxml(marc.mt, xml.buf) != 0)
        return {std::nullopt, "The record could not be converted."};
    pugi::xml_document doc;
    // Parsed from the buffer's bytes and length, so the written text need not end in a zero byte.
    if (!doc.load_buffer(wrbuf_buf(xml.buf), wrbuf_len(xml.buf)))
        return {std::nullopt, "The record could not be converted."};
    pugi::xml_node record = doc.document_element();
    if (std::string_view(record.name()) != "record") return {std::nullopt, "The record holds no MARC record."};
    return {mapRecord(record), {}};
}

// The MARC record element: the document element itself, or the first
// <record> in the MARC 21 namespace below it.
const xmlNode* findMarcRecord(const xmlNode* node) {
    // Depth-first over siblings and their descendants: each element is tested before its children,
    // so the first match in document order is returned.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        const bool record = yaz().xmlStrcmp(node->name, BAD_CAST "record") == 0;
        const bool marcNamespace = node->ns && node->ns->href && yaz().xmlStrcmp(node->ns->href, BAD_CAST kMarcSlim) == 0;
        // A <record> in any other namespace is never taken, but its children are still searched.
        if (record && (marcNamespace || !node->ns)) {
            // A namespace-less <record> counts when it holds MARC parts.
            for (const xmlNode* c = node->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE && (yaz().xmlStrcmp(c->name, BAD_CAST "leader") == 0 ||
                                                    yaz().xmlStrcmp(c->name, BAD_CAST "controlfield") == 0 ||
                                                    yaz().xmlStrcmp(c->name, BAD_CAST "datafield") == 0))
                    return node;
        }
        if (const xmlNode* inner = findMarcRecord(node->children)) return inner;
    }
    return nullptr;
}

}  // namespace

MarcRecord readIso2709Record(std::string_view bytes) {
    // 24 bytes is the ISO 2709 leader length, which also keeps the read of bytes[9] below in
    // range.
    if (bytes.size() < 24) return {std::nullopt, "The record is too short to be a MARC record."};
    if (bytes.size() > kLargestRecord) return {std::nullopt, "The record is too large."};
    // Leader position 9: "a" for UCS/Unicode, blank for MARC-8; MARC 21 knows no other.
    if (bytes[9] != 'a' && bytes[9] != ' ')
        return {std::nullopt, "The record's character coding (leader position 9) is neither MARC-8 nor Unicode."};
    // When yazProblem reports anything, that text is returned and no YAZ object is created.
    if (std::string why = yazProblem(); !why.empty()) return {std::nullopt, why};
    MarcHandle marc;
    // The cast to int stays in range because of the kLargestRecord check above; a result of zero
    // or less means nothing was read.
    if (yaz().yaz_marc_read_iso2709(marc.mt, bytes.data(), static_cast<int>(bytes.size())) <= 0)
        return {std::nullopt, "The record is not a MARC record in the exchange form."};
    // Only records coded with a blank get a MARC-8 to UTF-8 converter attached. When the converter
    // cannot be opened, the record is mapped without conversion.
    if (bytes[9] == ' ') {
        marc.cd = yaz().yaz_iconv_open("UTF-8", "MARC8");
        if (marc.cd) yaz().yaz_marc_iconv(marc.mt, marc.cd);
    }
    return mapDecoded(marc);
}

MarcRecord readMarcXmlRecord(std::string_view xml) {
    // Whitespace-only input is refused before the size check.
    if (core::trim(xml).empty()) return {std::nullopt, "The record is empty."};
    if (xml.size() > kLargestRecord) return {std::nullopt, "The record is too large."};
    if (std::string why = yazProblem(); !why.empty()) return {std::nullopt, why};
    // Parsed with network access off and with error and warning output suppressed. The document is
    // declared before marc, so it outlives the reader filled from its nodes and is freed on every
    // return.
    std::unique_ptr<xmlDoc, decltype(yaz().xmlFreeDoc)> doc(
        yaz().xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        yaz().xmlFreeDoc);
    if (!doc) return {std::nullopt, "The record is not well-formed XML."};
    const xmlNode* record = findMarcRecord(yaz().xmlDocGetRootElement(doc.get()));
    if (!record) return {std::nullopt, "The XML holds no MARCXML record."};
    MarcHandle marc;
    if (yaz().yaz_marc_read_xml(marc.mt, record) != 0) return {std::nullopt, "The MARCXML record could not be read."};
    return mapDecoded(marc);
}

}  // namespace catalogue
