#pragma once
// Small helpers for document tests: write a Word document from a body (and
// header) fragment, read a part of a written one back, and show its text one
// paragraph after another.

#include <zip.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QXmlStreamReader>
#include <deque>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace docx_test {

inline const char* const kNamespaces =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape")";

// A document whose body holds `bodyXml` (paragraphs, tables), with a page
// header holding `headerXml` when given.
inline void writeDocx(const std::string& path, const std::string& bodyXml, const std::string& headerXml = {}) {
    std::string types =
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)";
    if (!headerXml.empty())
        types +=
            R"(<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>)";
    types += "</Types>";
    const std::string rels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";
    std::string docRels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    std::string sect = "<w:sectPr>";
    if (!headerXml.empty()) {
        docRels +=
            R"(<Relationship Id="rIdH" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>)";
        sect += R"(<w:headerReference w:type="default" r:id="rIdH"/>)";
    }
    docRels += "</Relationships>";
    sect += R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1000" w:right="1000" w:bottom="1000" w:left="1000"/></w:sectPr>)";
    const std::string document = std::string(R"(<?xml version="1.0" encoding="UTF-8"?><w:document)") + kNamespaces +
                                 "><w:body>" + bodyXml + sect + "</w:body></w:document>";
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    std::deque<std::string> keep;
    auto add = [&](const char* name, const std::string& content) {
        keep.push_back(content);
        zip_file_add(z, name, zip_source_buffer(z, keep.back().data(), keep.back().size(), 0), ZIP_FL_OVERWRITE);
    };
    add("[Content_Types].xml", types);
    add("_rels/.rels", rels);
    add("word/_rels/document.xml.rels", docRels);
    add("word/document.xml", document);
    if (!headerXml.empty())
        add("word/header1.xml", std::string(R"(<?xml version="1.0" encoding="UTF-8"?><w:hdr)") + kNamespaces + ">" +
                                    headerXml + "</w:hdr>");
    zip_close(z);
}

// A part of a package, or "<missing>".
inline std::string readPart(const std::string& path, const std::string& name) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!z) return "<missing>";
    zip_stat_t st;
    std::string out = "<missing>";
    if (zip_stat(z, name.c_str(), 0, &st) == 0) {
        out.assign(st.size, '\0');
        zip_file_t* f = zip_fopen(z, name.c_str(), 0);
        zip_fread(f, out.data(), st.size);
        zip_fclose(f);
    }
    zip_discard(z);
    return out;
}

inline void paragraphText(pugi::xml_node n, std::string& text, std::vector<pugi::xml_node>& nested) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        const std::string name = c.name();
        if (name == "w:p")
            nested.push_back(c);
        else if (name == "w:t")
            text += c.text().get();
        else if (name == "pic:pic")
            text += "[picture]";
        else
            paragraphText(c, text, nested);
    }
}

// A paragraph's own text, then the paragraphs of its text boxes.
inline void addParagraph(pugi::xml_node p, std::string& out) {
    std::string text;
    std::vector<pugi::xml_node> nested;
    paragraphText(p, text, nested);
    out += text + "|";
    for (pugi::xml_node n : nested) addParagraph(n, out);
}

inline void collectText(pugi::xml_node n, std::string& out) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (std::string(c.name()) == "w:p")
            addParagraph(c, out);
        else
            collectText(c, out);
    }
}

// The text of a part, paragraph after paragraph, each closed by "|"; a
// paragraph's pictures show as "[picture]" after its text.
inline std::string partText(const std::string& path, const std::string& name = "word/document.xml") {
    pugi::xml_document doc;
    const std::string xml = readPart(path, name);
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
        return "<unreadable>";
    std::string out;
    collectText(doc.document_element(), out);
    return out;
}

// Text drawing and picture loading need an application object; the first
// test that needs one makes it on the offscreen platform.
inline void ensureGuiApplication() {
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "core_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}

// What a strict XML 1.0 reader (Qt's, not the one that wrote the file) says
// is wrong with a part: its error, or empty when the part is well-formed,
// valid UTF-8 and free of characters XML cannot hold.
inline std::string xmlProblem(const std::string& xml) {
    QXmlStreamReader reader{QByteArray::fromStdString(xml)};
    while (!reader.atEnd()) reader.readNext();
    return reader.hasError() ? reader.errorString().toStdString() : std::string();
}

}  // namespace docx_test
