/*
 * Fills an Office Open XML word-processor template with entries and writes the result as a new
 * package. Opening the template splits word/document.xml into the text before the body content,
 * the body's template blocks, and the closing section properties, and it keeps every header and
 * footer part. A run goes constructor, begin, any number of add calls, then finish or abandon.
 * Each add copies the template blocks, replaces #NAME# placeholders with text or pictures from the
 * entry callback, and streams the copy into a scratch file beside the result. Header and footer
 * placeholders are filled from the first entry only. finish zips the streamed body, the changed
 * parts and the pictures into a ".part" file, then renames it to the result; every failure is a
 * DocumentError carrying the message for the error box.
 */
#include "printing/docx_filler.h"

#include <zip.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>

#include "core/text.h"

namespace fs = std::filesystem;

namespace printing {

// The error box text: the kind of failure, then the reason, separated by carriage returns as the
// message box expects.
std::string openFailedMessage(const std::string& kind, const std::string& reason) {
    return "Datei öffnen! \r" + kind + "\r\rMessage:   " + reason;
}

std::string saveFailedMessage(const std::string& path) { return "Konnte " + path + " nicht speichern!"; }

namespace {

// Letters, digits and '_' make up a placeholder name; the cast keeps bytes of UTF-8 text (negative
// as char) out of undefined behaviour in isalnum.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Only ASCII letters change, so non-ASCII bytes stay intact and the result does not depend on the
// locale; "#kdbarang#" and "#KDBARANG#" give the same name.
std::string asciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

struct Match {
    std::size_t begin = 0;  // offset of the opening '#'
    std::size_t end = 0;    // one past the closing '#'
    std::string name;       // upper-cased, without the '#'
};

// Placeholders of a text, left to right; a '#' that does not open one is
// plain text ("C#", "No. #3", "##").
std::vector<Match> findPlaceholders(const std::string& text) {
    std::vector<Match> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '#') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < text.size() && isNameChar(text[j])) ++j;
        // A match needs at least one name character and a closing '#'. For "##B#" the first '#'
        // opens nothing (the next character is '#'), so one placeholder "B" is found from offset 1
        // to 4.
        if (j > i + 1 && j < text.size() && text[j] == '#') {
            out.push_back({i, j + 1, asciiUpper(text.substr(i + 1, j - i - 1))});
            // Scanning resumes after the closing '#', which therefore never opens another one:
            // "#A#B#" gives only A, and "B#" stays plain text.
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// Drops the namespace prefix so elements match whatever prefix the package uses: "w:p" and "p"
// both give "p".
std::string localName(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isElement(pugi::xml_node n, const char* local) {
    return n.type() == pugi::node_element && localName(n.name()) == local;
}

// Paragraphs under `root` in document order, an outer paragraph before the
// paragraphs of the text boxes inside it.
void collectParagraphs(pugi::xml_node root, std::vector<pugi::xml_node>& out) {
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (isElement(c, "p")) out.push_back(c);
        collectParagraphs(c, out);
    }
}

// One piece of a paragraph's text: a w:t node, or a tab or break (no node)
// that keeps a placeholder from spanning it.
struct Segment {
    pugi::xml_node node;
    std::string text;
};

// Gathers a paragraph's text in reading order, descending into runs, hyperlinks and other
// containers.
void collectSegments(pugi::xml_node n, std::vector<Segment>& out) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string local = localName(c.name());
        // Nested paragraphs and text boxes are skipped here because collectParagraphs hands them
        // in separately, so their text is never counted twice.
        if (local == "p" || local == "txbxContent") continue;  // their own paragraphs
        if (local == "t") {
            out.push_back({c, c.text().get()});
        } else if (local == "tab" || local == "br" || local == "cr") {
            // A tab or break adds a "\t" piece with no node; '\t' is not a name character, so no
            // placeholder can span it.
            out.push_back({pugi::xml_node(), "\t"});
        } else if (local != "delText" && local != "instrText") {
            collectSegments(c, out);
        }
    }
}

// Every text written into the document goes through here: characters XML
// cannot hold and broken UTF-8 would make the whole file unreadable.
void setText(pugi::xml_node t, const std::string& text) {
    t.text().set(core::xmlSafeText(text).c_str());
    // Keeps leading and trailing spaces of a filled value, for instance the single space that
    // stands in for an empty value.
    if (!t.attribute("xml:space")) t.append_attribute("xml:space") = "preserve";
}

// Gives the fallback when the node or attribute is missing, or when the value does not parse as a
// number.
std::int64_t attributeNumber(pugi::xml_node n, const char* name, std::int64_t fallback) {
    pugi::xml_attribute a = n.attribute(name);
    return a ? a.as_llong(fallback) : fallback;
}

// 914400 EMU per inch divided by 1440 twips per inch.
constexpr std::int64_t kEmuPerTwip = 635;
constexpr std::int64_t kEmuPerDot300 = 3048;  // 914400 EMU per inch / 300 dots
// Default left and right cell margins of a table cell (0.08 inch each).
constexpr std::int64_t kCellMarginTwips = 2 * 115;

// One per distinct source path, shared by every entry and every part that shows it.
struct Picture {
    std::string mediaName;  // "media/tovirak1.png"
    std::string file;       // the PNG in the scratch folder
    int width = 0;
    int height = 0;
};

// A part of the package that may hold placeholders: the body, a header, a footer.
struct Part {
    std::string name;      // "word/header1.xml"
    std::string relsName;  // "word/_rels/header1.xml.rels"
    // Only the relationships added during this run; the template's own ones are read back from the
    // package at finish.
    std::map<std::string, std::string> addedRels;  // media name -> relationship id
};

const char* const kRelsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kImageRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// "word/document.xml" gives "word/_rels/document.xml.rels"; a name without '/' gives
// "_rels/<name>.rels" because npos + 1 wraps to 0.
std::string relsNameOf(const std::string& partName) {
    const auto slash = partName.rfind('/');
    return partName.substr(0, slash + 1) + "_rels/" + partName.substr(slash + 1) + ".rels";
}

// Collects serialized XML in memory, used to cut the prefix and suffix and to build replaced
// parts.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// After the first short write it writes nothing more and keeps ok false, so writeBlocks can report
// the failure once.
struct FileWriter : pugi::xml_writer {
    std::FILE* file = nullptr;
    bool ok = true;
    void write(const void* data, size_t size) override {
        if (ok && std::fwrite(data, 1, size, file) != size) ok = false;
    }
};

}  // namespace

// Names in order of appearance, upper-cased, duplicates kept.
std::vector<std::string> placeholderNames(const std::string& paragraphText) {
    std::vector<std::string> names;
    for (const auto& m : findPlaceholders(paragraphText)) names.push_back(m.name);
    return names;
}

struct DocxFiller::Impl {
    // Constant after construction
    std::string templatePath;
    // Stays open until destruction because finish copies every unchanged entry straight from it.
    zip_t* source = nullptr;
    std::string prefix;  // document.xml up to the body's content
    std::string suffix;  // the body's section properties and the closing tags
    pugi::xml_document templateBody;  // <body> holding the template's blocks
    std::string w = "w:";              // the prefix of the main namespace
    // Kept when the template has no final section properties or when its margins leave no positive
    // width.
    std::int64_t pageTextWidthTwips = 9000;
    struct HeaderPart {
        Part part;
        pugi::xml_document original;
        pugi::xml_document doc;  // this run's copy, filled by the first entry
    };
    // A deque so the references taken by emplace_back stay valid while later parts are added.
    std::deque<HeaderPart> headers;
    Part body;

    // The run
    std::string resultPath;
    // resultPath + ".parts"; empty while no run is active, which tells closeRun there is nothing
    // to remove.
    std::string scratch;  // folder beside the result
    std::FILE* out = nullptr;
    bool writeOk = true;
    std::int64_t entries = 0;
    // Each docPr id given during the run, in renumberDrawings or appendDrawing, comes from this
    // one counter, so the ids given never repeat.
    int nextPictureId = 10000;
    // Keyed by source path, so a photo used by many entries is converted and embedded once.
    std::map<std::string, Picture> pictures;  // by source path
    pugi::xml_document copy;                  // the copy being filled

    // An unfinished run leaves no scratch folder or ".part" file behind; the template was opened
    // read-only, so it is discarded rather than written.
    ~Impl() {
        closeRun();
        if (source) zip_discard(source);
    }

    // With required false a missing entry gives an empty string, which relationships treats as "no
    // such part".
    std::string readEntry(const std::string& name, bool required) {
        zip_stat_t st;
        if (zip_stat(source, name.c_str(), 0, &st) != 0) {
            if (required)
                throw DocumentError(openFailedMessage(
                    "UnreadableTemplate", "\"" + templatePath + "\" is not a Word document (no " + name + ")."));
            return {};
        }
        zip_file_t* f = zip_fopen(source, name.c_str(), 0);
        if (!f)
            throw DocumentError(openFailedMessage("UnreadableTemplate",
                                                  "\"" + templatePath + "\": " + zip_strerror(source)));
        // The buffer is sized from the stat, and a short read throws instead of yielding truncated
        // XML.
        std::string data(st.size, '\0');
        const zip_int64_t n = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
            throw DocumentError(openFailedMessage("UnreadableTemplate", "\"" + templatePath + "\": cannot read " + name));
        return data;
    }

    void parse(pugi::xml_document& doc, const std::string& xml, const std::string& name) {
        // A run of spaces alone in a text element is text, not layout.
        const pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(),
                                                         pugi::parse_default | pugi::parse_ws_pcdata_single,
                                                         pugi::encoding_utf8);
        if (!r)
            throw DocumentError(openFailedMessage(
                "UnreadableTemplate", "\"" + templatePath + "\": " + name + ": " + r.description()));
    }

    void open(const std::string& path) {
        templatePath = path;
        if (!fs::is_regular_file(path))
            throw DocumentError(openFailedMessage("MissingTemplate", "The file \"" + path + "\" does not exist."));
        int error = 0;
        source = zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (!source) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            const std::string reason = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            throw DocumentError(openFailedMessage(
                "UnreadableTemplate", "\"" + path + "\" is not a Word document (" + reason + ")."));
        }
        pugi::xml_document doc;
        parse(doc, readEntry("word/document.xml", true), "word/document.xml");
        pugi::xml_node root = doc.document_element();
        const std::string rootName = root.name();
        const auto colon = rootName.find(':');
        // A root "w:document" gives "w:", an unprefixed root gives "", so every name built as w +
        // "body" matches the template's own spelling.
        w = colon == std::string::npos ? std::string() : rootName.substr(0, colon + 1);
        pugi::xml_node bodyNode = root.child((w + "body").c_str());
        if (!bodyNode)
            throw DocumentError(openFailedMessage("UnreadableTemplate", "\"" + path + "\" has no document body."));

        // The template's blocks, and the document around them.
        pugi::xml_node keep = templateBody.append_child("body");
        pugi::xml_node sectPr;
        // Every body child is copied as a template block, except a sectPr that is the very last
        // child; a sectPr anywhere else is copied like any block.
        for (pugi::xml_node c = bodyNode.first_child(); c; c = c.next_sibling()) {
            if (!c.next_sibling() && isElement(c, "sectPr")) {
                sectPr = c;
                break;
            }
            keep.append_copy(c);
        }
        if (sectPr) {
            // Text width is the page width minus both margins, in twips: a 12240-wide page with
            // 1440 margins each side leaves 9360. Missing attributes take the fallbacks given
            // here.
            const auto pgW = attributeNumber(sectPr.child((w + "pgSz").c_str()), (w + "w").c_str(), 11906);
            pugi::xml_node mar = sectPr.child((w + "pgMar").c_str());
            const auto left = attributeNumber(mar, (w + "left").c_str(), 1440);
            const auto right = attributeNumber(mar, (w + "right").c_str(), 1440);
            if (pgW - left - right > 0) pageTextWidthTwips = pgW - left - right;
        }
        while (bodyNode.first_child() && bodyNode.first_child() != sectPr) bodyNode.remove_child(bodyNode.first_child());
        const char* kMark = "TOVIRAK-BODY-CONTENT";
        if (sectPr)
            bodyNode.insert_child_before(pugi::node_comment, sectPr).set_value(kMark);
        else
            bodyNode.append_child(pugi::node_comment).set_value(kMark);
        StringWriter s;
        // Raw output adds no indentation, so prefix and suffix are the exact text written around
        // the streamed blocks.
        doc.save(s, "", pugi::format_raw);
        const std::string marker = std::string("<!--") + kMark + "-->";
        const auto at = s.out.find(marker);
        prefix = s.out.substr(0, at);
        suffix = s.out.substr(at + marker.size());

        body.name = "word/document.xml";
        body.relsName = relsNameOf(body.name);
        // Each entry whose name starts with word/header or word/footer and ends in .xml becomes a
        // fillable part: "word/footer2.xml" qualifies, "word/_rels/header1.xml.rels" does not.
        const zip_int64_t n = zip_get_num_entries(source, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            const std::string name = zip_get_name(source, static_cast<zip_uint64_t>(i), 0);
            const bool header = name.rfind("word/header", 0) == 0 || name.rfind("word/footer", 0) == 0;
            if (!header || name.size() < 4 || name.substr(name.size() - 4) != ".xml") continue;
            HeaderPart& h = headers.emplace_back();
            h.part.name = name;
            h.part.relsName = relsNameOf(name);
            parse(h.original, readEntry(name, true), name);
            // The run works on a copy; begin restores it from the original, so each run starts
            // from unfilled headers.
            h.doc.reset(h.original);
        }
    }

    // Fill

    const Picture& picture(const std::string& path) {
        // Any image format QImage reads is re-saved as PNG in the scratch folder, numbered by
        // arrival: the first distinct picture becomes media/tovirak1.png.
        auto it = pictures.find(path);
        if (it != pictures.end()) return it->second;
        QImage image;
        // A missing file and an unreadable one give different reasons in the message.
        if (!fs::is_regular_file(path) || !image.load(QString::fromStdString(path)))
            throw DocumentError(openFailedMessage(
                "MissingPicture", fs::exists(path) ? "The picture \"" + path + "\" cannot be read."
                                                   : "The picture \"" + path + "\" does not exist."));
        Picture p;
        const int n = static_cast<int>(pictures.size()) + 1;
        p.mediaName = "media/tovirak" + std::to_string(n) + ".png";
        p.file = scratch + "/tovirak" + std::to_string(n) + ".png";
        p.width = image.width();
        p.height = image.height();
        // The scratch folder belongs to the result, so a failure to write there is reported as the
        // result not being saved.
        if (!image.save(QString::fromStdString(p.file), "PNG")) throw DocumentError(saveFailedMessage(resultPath));
        return pictures.emplace(path, p).first->second;
    }

    // The width (and, in a row of fixed height, the height) available around
    // a node, in EMU.
    std::pair<std::int64_t, std::int64_t> roomAround(pugi::xml_node n) const {
        // Walks up the ancestors. The innermost cell with a width in twips ("dxa", also assumed
        // when no type is given) gives its width minus both cell margins: a 2500-twip cell leaves
        // 2270 twips, 1,441,450 EMU.
        std::int64_t width = pageTextWidthTwips, height = 0;
        for (pugi::xml_node a = n.parent(); a; a = a.parent()) {
            if (isElement(a, "tc") && width == pageTextWidthTwips) {
                pugi::xml_node tcW = a.child((w + "tcPr").c_str()).child((w + "tcW").c_str());
                const std::string type = tcW.attribute((w + "type").c_str()).as_string("dxa");
                const auto cell = attributeNumber(tcW, (w + "w").c_str(), 0);
                if (type == "dxa" && cell > kCellMarginTwips) width = cell - kCellMarginTwips;
            }
            // The first enclosing row ends the walk; its height minus 200 twips bounds the
            // picture: a 1000-twip row gives 800 twips, 508,000 EMU. A height of 200 or less
            // leaves no bound.
            if (isElement(a, "tr")) {
                pugi::xml_node trH = a.child((w + "trPr").c_str()).child((w + "trHeight").c_str());
                const auto h = attributeNumber(trH, (w + "val").c_str(), 0);
                if (h > 200) height = h - 200;
                break;
            }
            // Inside a text box the walk stops, and any width not already taken from a cell stays
            // the page text width.
            if (isElement(a, "txbxContent")) break;
        }
        return {width * kEmuPerTwip, height * kEmuPerTwip};
    }

    std::pair<std::int64_t, std::int64_t> extent(const Picture& p, PictureFit fit, pugi::xml_node at) const {
        const auto [roomW, roomH] = roomAround(at);
        // Barcodes are never scaled freely: the largest whole number of dots per module that fits
        // the width is chosen. A 200-pixel barcode at 4 dots per module is 200*4*3048/2 =
        // 1,219,200 EMU and fits a 1,441,450 cell; in a 1,000,000 room, 3 gives 914,400.
        if (fit == PictureFit::Barcode) {
            // A module is two pixels: 4, 3, 2 or 1 dots per module.
            for (int dotsPerModule : {4, 3, 2, 1}) {
                const std::int64_t cx = static_cast<std::int64_t>(p.width) * dotsPerModule * kEmuPerDot300 / 2;
                // At one dot per module the barcode is used even when it is wider than the room.
                if (cx <= roomW || dotsPerModule == 1)
                    return {cx, static_cast<std::int64_t>(p.height) * dotsPerModule * kEmuPerDot300 / 2};
            }
        }
        // Other pictures are scaled to the full width, then limited by a fixed row height: a
        // 400x500 photo in 1,441,450 x 508,000 takes the height scale 1016 and becomes 406,400 x
        // 508,000.
        double scale = static_cast<double>(roomW) / p.width;
        if (roomH > 0) scale = std::min(scale, static_cast<double>(roomH) / p.height);
        return {static_cast<std::int64_t>(p.width * scale), static_cast<std::int64_t>(p.height * scale)};
    }

    // One relationship id per media file per part, reused when a picture appears again: the first
    // added picture of a part is "rIdTovirak1". The extent is written both for layout (wp:extent)
    // and for the shape (a:ext).
    void appendDrawing(pugi::xml_node run, Part& part, const Picture& p, std::int64_t cx, std::int64_t cy) {
        auto rel = part.addedRels.find(p.mediaName);
        if (rel == part.addedRels.end())
            rel = part.addedRels.emplace(p.mediaName, "rIdTovirak" + std::to_string(part.addedRels.size() + 1)).first;
        const int id = ++nextPictureId;
        const std::string xml =
            "<" + w + "drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
            "distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"" +
            std::to_string(cy) + "\"/><wp:docPr id=\"" + std::to_string(id) + "\" name=\"Picture " +
            std::to_string(id) +
            "\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
            "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
            "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
            "<pic:nvPicPr><pic:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + p.mediaName.substr(6) +
            "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:embed=\"" +
            rel->second +
            "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
            "<a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
            "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
            "</a:graphicData></a:graphic></wp:inline></" + w + "drawing>";
        pugi::xml_document fragment;
        fragment.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
        run.append_copy(fragment.first_child());
    }

    // Puts a picture where the placeholder was: the run holding its start is
    // split there, the picture goes into a run of its own between the halves.
    void insertPicture(std::vector<Segment>& segs, std::size_t s, std::size_t from, const std::string& rest,
                       Part& part, const FillValue& value) {
        // Throws before the paragraph is touched when the picture cannot be loaded.
        const Picture& p = picture(value.text);
        pugi::xml_node t = segs[s].node;
        pugi::xml_node run = t.parent();
        pugi::xml_node parent = run.parent();
        const auto [cx, cy] = extent(p, value.fit, t);
        // The second half: a copy of the run from the text node on.
        pugi::xml_node second = parent.insert_copy_after(run, run);
        std::size_t index = 0;
        // The position of the text node within the run locates its twin in the copy.
        for (pugi::xml_node c = run.first_child(); c != t; c = c.next_sibling()) ++index;
        pugi::xml_node secondT = second.first_child();
        for (std::size_t i = 0; i < index; ++i) secondT = secondT.next_sibling();
        std::vector<pugi::xml_node> before;
        // In the copy everything before the twin except the run properties goes, so earlier text
        // or tabs are not shown twice; the twin then holds the text after the placeholder.
        for (pugi::xml_node c = second.first_child(); c != secondT; c = c.next_sibling())
            if (!isElement(c, "rPr")) before.push_back(c);
        for (pugi::xml_node c : before) second.remove_child(c);
        setText(secondT, rest);
        while (t.next_sibling()) run.remove_child(t.next_sibling());
        setText(t, segs[s].text.substr(0, from));
        pugi::xml_node pictureRun = parent.insert_child_after((w + "r").c_str(), run);
        appendDrawing(pictureRun, part, p, cx, cy);
    }

    void fillParagraph(pugi::xml_node paragraph, const Entry& entry, Part& part) {
        // The segments are joined into one string with the start offset of each, so a placeholder
        // split over several runs is still found.
        std::vector<Segment> segs;
        collectSegments(paragraph, segs);
        std::string text;
        std::vector<std::size_t> starts;
        for (const auto& s : segs) {
            starts.push_back(text.size());
            text += s.text;
        }
        const auto matches = findPlaceholders(text);
        // Maps an offset to the segment holding it. With segments "#KD" and "BARANG#" (starts 0
        // and 3), offset 0 is in segment 0 and offset 9, the closing '#', in segment 1.
        auto segmentAt = [&](std::size_t offset) {
            return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
        };
        // Last to first, so the offsets of the earlier ones stay valid.
        for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
            std::optional<FillValue> value = entry(m->name);
            // A name the entry does not know stays in the document as typed.
            if (!value) continue;
            const std::size_t s = segmentAt(m->begin), e = segmentAt(m->end - 1);
            // from is where the placeholder starts in its first segment and to where it ends in
            // its last; in the example above from is 0 and to is 10 - 3 = 7, emptying "BARANG#".
            const std::size_t from = m->begin - starts[s], to = m->end - starts[e];
            std::string rest;
            if (s == e) {
                rest = segs[s].text.substr(to);
            } else {
                for (std::size_t i = s + 1; i < e; ++i) {
                    segs[i].text.clear();
                    setText(segs[i].node, "");
                }
                segs[e].text = segs[e].text.substr(to);
                setText(segs[e].node, segs[e].text);
            }
            if (value->kind == FillValue::Kind::Picture) {
                insertPicture(segs, s, from, rest, part, *value);
                segs[s].text = segs[s].text.substr(0, from);
            } else {
                // An empty value is written as a single space.
                const std::string replacement = value->text.empty() ? " " : value->text;
                segs[s].text = segs[s].text.substr(0, from) + replacement + rest;
                setText(segs[s].node, segs[s].text);
            }
        }
    }

    void fill(pugi::xml_node root, const Entry& entry, Part& part) {
        std::vector<pugi::xml_node> paragraphs;
        collectParagraphs(root, paragraphs);
        for (pugi::xml_node p : paragraphs) fillParagraph(p, entry, part);
    }

    // Each copy of the template blocks gets fresh drawing ids, so copies of one template picture
    // do not share an id.
    void renumberDrawings(pugi::xml_node n) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            if (isElement(c, "docPr")) c.attribute("id").set_value(++nextPictureId);
            renumberDrawings(c);
        }
    }

    // After the first failed write nothing more is written; finish checks writeOk before building
    // the package.
    void write(const std::string& s) {
        if (writeOk && std::fwrite(s.data(), 1, s.size(), out) != s.size()) writeOk = false;
    }

    // Writes the children of the holder, never the <body> holder element itself.
    void writeBlocks(pugi::xml_node holder) {
        FileWriter fw;
        fw.file = out;
        for (pugi::xml_node c = holder.first_child(); c; c = c.next_sibling()) c.print(fw, "", pugi::format_raw);
        if (!fw.ok) writeOk = false;
    }

    // Removes the scratch folder and any ".part" only when a run was started; the result file
    // itself is never removed here.
    void closeRun() {
        if (out) std::fclose(out);
        out = nullptr;
        if (!scratch.empty()) {
            std::error_code ec;
            fs::remove_all(scratch, ec);
            fs::remove(resultPath + ".part", ec);
        }
        scratch.clear();
    }

    // Save

    std::string contentTypes() {
        pugi::xml_document doc;
        parse(doc, readEntry("[Content_Types].xml", true), "[Content_Types].xml");
        pugi::xml_node types = doc.document_element();
        bool havePng = false;
        for (pugi::xml_node c : types.children()) {
            if (localName(c.name()) == "Default" &&
                asciiUpper(c.attribute("Extension").as_string()) == "PNG")
                havePng = true;
            // The result is a document, whatever the template was saved as.
            if (localName(c.name()) == "Override" &&
                std::string(c.attribute("PartName").as_string()) == "/word/document.xml")
                c.attribute("ContentType")
                    .set_value("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
        }
        if (!havePng && !pictures.empty()) {
            pugi::xml_node d = types.prepend_child("Default");
            d.append_attribute("Extension") = "png";
            d.append_attribute("ContentType") = "image/png";
        }
        StringWriter s;
        doc.save(s, "", pugi::format_raw);
        return s.out;
    }

    // Starts from the part's own relationships in the template, or a new empty set when it has
    // none, and appends this run's picture relationships; targets like "media/tovirak1.png" are
    // relative to the part's folder.
    std::string relationships(const Part& part) {
        pugi::xml_document doc;
        const std::string old = readEntry(part.relsName, false);
        if (!old.empty()) parse(doc, old, part.relsName);
        pugi::xml_node root = doc.document_element();
        if (!root) {
            doc.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
            root = doc.append_child("Relationships");
            root.append_attribute("xmlns") = kRelsNamespace;
        }
        for (const auto& [media, id] : part.addedRels) {
            pugi::xml_node r = root.append_child("Relationship");
            r.append_attribute("Id") = id.c_str();
            r.append_attribute("Type") = kImageRelType;
            r.append_attribute("Target") = media.c_str();
        }
        StringWriter s;
        doc.save(s, "", pugi::format_raw);
        return s.out;
    }
};

// The template is read at once; a missing or unreadable template throws DocumentError here.
DocxFiller::DocxFiller(const std::string& templatePath) : m(std::make_unique<Impl>()) { m->open(templatePath); }

DocxFiller::~DocxFiller() = default;

// Header and footer names come first, taken from this run's copies, so after the first add they no
// longer show the filled ones; body names follow, duplicates kept.
std::vector<std::string> DocxFiller::placeholders() const {
    std::vector<std::string> names;
    auto visit = [&](pugi::xml_node root) {
        std::vector<pugi::xml_node> paragraphs;
        collectParagraphs(root, paragraphs);
        for (pugi::xml_node p : paragraphs) {
            std::vector<Segment> segs;
            collectSegments(p, segs);
            std::string text;
            for (const auto& s : segs) text += s.text;
            for (const auto& n : placeholderNames(text)) names.push_back(n);
        }
    };
    for (const auto& h : m->headers) visit(h.doc.document_element());
    visit(m->templateBody.first_child());
    return names;
}

void DocxFiller::begin(const std::string& resultPath) {
    // Any earlier unfinished run is closed first, so one filler can produce several documents in
    // turn.
    m->closeRun();
    m->resultPath = resultPath;
    m->entries = 0;
    m->pictures.clear();
    m->body.addedRels.clear();
    for (auto& h : m->headers) {
        h.part.addedRels.clear();
        h.doc.reset(h.original);
    }
    m->scratch = resultPath + ".parts";
    std::error_code ec;
    fs::remove_all(m->scratch, ec);
    // The folder is recreated empty, so leftovers of an earlier run under the same name never
    // reach the result.
    fs::create_directory(m->scratch, ec);
    if (ec) {
        m->scratch.clear();
        throw DocumentError(saveFailedMessage(resultPath));
    }
    m->out = std::fopen((m->scratch + "/document.xml").c_str(), "wb");
    if (!m->out) throw DocumentError(saveFailedMessage(resultPath));
    m->writeOk = true;
    // The streamed document.xml starts with everything before the body content; blocks follow with
    // each add and finish writes the rest.
    m->write(m->prefix);
}

void DocxFiller::add(const Entry& entry) {
    // Called without begin, or after finish or abandon, it throws instead of writing.
    if (!m->out) throw DocumentError(saveFailedMessage(m->resultPath));
    if (m->entries == 0)
        for (auto& h : m->headers) m->fill(h.doc.document_element(), entry, h.part);
    // Each entry fills a fresh copy of the template blocks, so no value of an earlier entry
    // carries over.
    m->copy.reset();
    pugi::xml_node holder = m->copy.append_copy(m->templateBody.first_child());
    m->renumberDrawings(holder);
    m->fill(holder, entry, m->body);
    m->writeBlocks(holder);
    ++m->entries;
}

std::int64_t DocxFiller::count() const { return m->entries; }

void DocxFiller::abandon() { m->closeRun(); }

void DocxFiller::finish() {
    Impl& d = *m;
    const std::string failed = saveFailedMessage(d.resultPath);
    if (!d.out) throw DocumentError(failed);
    // A run without entries still writes the template blocks, placeholders unfilled.
    if (d.entries == 0) d.writeBlocks(d.templateBody.first_child());
    // Word processors expect a document to end with a paragraph; a template
    // that is one table row (a list entry) gets an empty one after the last.
    pugi::xml_node lastBlock = d.templateBody.first_child().last_child();
    if (lastBlock && isElement(lastBlock, "tbl")) d.write("<" + d.w + "p/>");
    d.write(d.suffix);
    // A failed flush or any earlier short write means the body file is incomplete, so nothing is
    // packaged.
    const bool flushed = std::fflush(d.out) == 0 && d.writeOk;
    std::fclose(d.out);
    d.out = nullptr;
    if (!flushed) {
        d.closeRun();
        throw DocumentError(failed);
    }

    const std::string part = d.resultPath + ".part";
    int error = 0;
    // The package is built under resultPath + ".part", so an existing result stays until the new
    // one is complete.
    zip_t* archive = zip_open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        d.closeRun();
        throw DocumentError(failed);
    }
    // Replaced parts by name; libzip reads the buffers when the archive is
    // closed, so they live until then.
    std::map<std::string, std::string> replaced;
    replaced["[Content_Types].xml"] = d.contentTypes();
    // Header and footer parts are replaced only when entries were filled; otherwise the template's
    // own are copied.
    if (d.entries > 0)
        for (auto& h : d.headers) {
            StringWriter s;
            h.doc.save(s, "", pugi::format_raw);
            replaced[h.part.name] = s.out;
            if (!h.part.addedRels.empty()) replaced[h.part.relsName] = d.relationships(h.part);
        }
    if (!d.body.addedRels.empty()) replaced[d.body.relsName] = d.relationships(d.body);

    bool ok = true;
    auto addBuffer = [&](const std::string& name, const std::string& content) {
        zip_source_t* src = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!src || zip_file_add(archive, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (src) zip_source_free(src);
            ok = false;
        }
    };
    auto addFile = [&](const std::string& name, const std::string& file) {
        zip_source_t* src = zip_source_file(archive, file.c_str(), 0, -1);
        if (!src || zip_file_add(archive, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (src) zip_source_free(src);
            ok = false;
        }
    };
    std::vector<std::string> written;
    const zip_int64_t n = zip_get_num_entries(d.source, 0);
    // Entries keep the template's order: the streamed body from the scratch file, replaced parts
    // from memory, everything else copied directly from the template.
    for (zip_int64_t i = 0; i < n && ok; ++i) {
        const std::string name = zip_get_name(d.source, static_cast<zip_uint64_t>(i), 0);
        if (name == d.body.name) {
            addFile(name, d.scratch + "/document.xml");
        } else if (auto r = replaced.find(name); r != replaced.end()) {
            addBuffer(name, r->second);
            written.push_back(name);
        } else {
            zip_source_t* src = zip_source_zip(archive, d.source, static_cast<zip_uint64_t>(i), 0, 0, -1);
            if (!src || zip_file_add(archive, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
                if (src) zip_source_free(src);
                ok = false;
            }
        }
    }
    // Relationship parts the template did not have.
    for (auto& [name, content] : replaced)
        if (ok && std::find(written.begin(), written.end(), name) == written.end()) addBuffer(name, content);
    // Pictures go under word/, matching the relationship targets relative to the parts in word/.
    for (const auto& [path, p] : d.pictures)
        if (ok) addFile("word/" + p.mediaName, p.file);
    // zip_close is where libzip reads the buffers and files, so this is where most failures to
    // write surface.
    if (!ok || zip_close(archive) != 0) {
        zip_discard(archive);
        d.closeRun();
        throw DocumentError(failed);
    }
    std::error_code ec;
    // Only a complete package replaces the result; if the rename fails, closeRun removes the
    // ".part" and nothing is saved.
    fs::rename(part, d.resultPath, ec);
    if (ec) {
        d.closeRun();
        throw DocumentError(failed);
    }
    // The scratch folder holding the streamed body and pictures is no longer needed once the
    // result is in place.
    d.closeRun();
}

}  // namespace printing
