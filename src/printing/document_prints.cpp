/*
 * Queues book copies and members for printing, and turns those queues, or the book table, into
 * filled word-processor documents. queueLabel and queueCard refuse a code that is already queued,
 * write its barcode picture, and then add a trimmed row to the label or card queue table.
 * printLabels, printCards and writeStockOpname read rows a page at a time in an index's order and
 * give each row to a DocxFiller as a lookup from placeholder name to value. fillDocument wraps
 * each fill so that a failure leaves no result file; for labels it then adds a thin paragraph
 * after the first template copy. openLabelTables and openCardTables open the tables and queries
 * that the other calls later look up by name.
 */
#include "printing/document_prints.h"

#include <zip.h>

#include <filesystem>
#include <map>
#include <pugixml.hpp>

#include "core/text.h"
#include "printing/barcode_image.h"
#include "printing/docx_filler.h"
#include "store/connection.h"
#include "store/data_module.h"
#include "store/query.h"
#include "store/scan.h"
#include "store/sql_dialect.h"
#include "store/table.h"

namespace fs = std::filesystem;

namespace printing {

std::string templatePath(const std::string& systemDirectory, const std::string& document) {
    return systemDirectory + "/dot/" + document + ".dot";
}

// Same shape as templatePath, but under doc/ with a .doc extension; "sys" and "label" give
// "sys/doc/label.doc".
std::string resultPath(const std::string& systemDirectory, const std::string& document) {
    return systemDirectory + "/doc/" + document + ".doc";
}

// printLabels and printCards pass 0 here when their queue table has no records.
std::string nothingToPrintMessage(std::int64_t count) {
    return "There is no record in this table / record= " + std::to_string(count);
}

namespace {

// Sets the index on the returned object as well as opening it, so findKey, first and next on it
// use that index.
store::Table& ready(store::DataModule& data, const char* object, const char* index) {
    store::Table& t = data.openTable(object, index);
    t.setIndexName(index);
    return t;
}

// The two overloads let labelDetailOf and cardDetailOf read a table's current record or a query's
// current row the same way, each field trimmed.
std::string trimmed(const store::Table& t, const char* field) { return core::trim(t.asString(field)); }
std::string trimmed(const store::Query& q, const char* field) { return core::trim(q.asString(field)); }

// Copies the current record into a LabelDetail; aut is taken from AUTHOR, so the AUT column that
// queueLabel writes holds the author.
template <class Source>
LabelDetail labelDetailOf(const Source& s) {
    LabelDetail d;
    d.code = trimmed(s, "KDBARANG");
    d.title = trimmed(s, "TITLE");
    d.author = trimmed(s, "AUTHOR");
    d.publisher = trimmed(s, "PUBLISHER");
    d.room = trimmed(s, "CNKLS");
    d.rack = trimmed(s, "CNRAK");
    d.row = trimmed(s, "CNBRS");
    d.udc = trimmed(s, "UDC");
    d.ddc = trimmed(s, "DDC");
    d.aut = d.author;
    return d;
}

// Fields in the order code, name, family, which queueCard reads as member.code, member.name and
// member.family.
template <class Source>
CardDetail cardDetailOf(const Source& s) {
    return {trimmed(s, "KDFANGGOTA"), trimmed(s, "NMANGGOTA"), trimmed(s, "KDFKELUARGA")};
}

FillValue text(const std::string& value) { return FillValue::makeText(value); }

// Strings pass through, integers print in decimal, and doubles use std::to_string, so 2.5 becomes
// "2.500000"; any other alternative yields an empty string.
std::string textOf(const store::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
    return {};
}

// Every row of the table object's table in the order of `index` (key fields,
// then row id), read a page at a time with the store's keyset scan: `visit`
// gets the values of `fields` and returns false to stop. Memory holds one
// page however long the table, and the table object itself (its index, its
// filter, its current record) is left as it is.
void forEachInIndexOrder(const store::Table& table, const std::string& index,
                         const std::vector<std::string>& fields,
                         const std::function<bool(const std::vector<std::string>&)>& visit) {
    store::ScanRequest request;
    request.table = table.tableName();
    request.index = index;
    request.fields = fields;
    // A page of 2000 rows; a shorter page ends the walk, while a full page of exactly 2000 leads
    // to one more request, which may come back empty.
    request.limit = 2000;
    for (;;) {
        const auto page = store::scan(table.connection(), request);
        for (const auto& row : page) {
            std::vector<std::string> values;
            for (const auto& v : row.values) values.push_back(textOf(v));
            if (!visit(values)) return;
        }
        if (page.size() < request.limit) return;  // the scan found no more rows
        // Continues after the last key seen, so each request begins where the previous page
        // stopped without an offset.
        request.after = page.back().key;
    }
}

// A part of a word-processor package as text; none when it cannot be read.
std::optional<std::string> readPackagePart(zip_t* package, const char* name) {
    zip_stat_t st;
    // The size must be known before reading, because the buffer is sized from it.
    if (zip_stat(package, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
    zip_file_t* f = zip_fopen(package, name, 0);
    if (!f) return std::nullopt;
    std::string text(st.size, '\0');
    const zip_int64_t n = zip_fread(f, text.data(), st.size);
    zip_fclose(f);
    // A failed or short read counts as unreadable, not as a truncated part.
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return std::nullopt;
    return text;
}

// The number of blocks (paragraphs, tables) of a template's body, its final
// section properties not counted: the size of one template copy in the result.
std::optional<std::size_t> templateBlockCount(const std::string& templateFile) {
    int error = 0;
    // Opened read-only; zip_discard below closes it without writing anything.
    zip_t* package = zip_open(templateFile.c_str(), ZIP_RDONLY, &error);
    if (!package) return std::nullopt;
    const auto xml = readPackagePart(package, "word/document.xml");
    zip_discard(package);
    pugi::xml_document doc;
    if (!xml || !doc.load_buffer(xml->data(), xml->size())) return std::nullopt;
    pugi::xml_node body;
    // The body is matched by its name's ending so that any namespace prefix works; if several
    // children match, the last one is kept.
    for (pugi::xml_node c : doc.document_element().children())
        if (std::string_view(c.name()).ends_with("body")) body = c;
    if (!body) return std::nullopt;
    std::size_t blocks = 0;
    // Only element children count, and a sectPr that is the body's last child is skipped; a body
    // of p, tbl, p, sectPr gives 3.
    for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (!c.next_sibling() && std::string_view(c.name()).ends_with("sectPr")) break;
        ++blocks;
    }
    return blocks;
}

// Where, in a document part's text, the `blocks`-th element directly inside
// the body ends; none when the body has fewer. The text is read tag by tag
// (quoted attribute values, comments and processing instructions skipped), so
// a long result need not be parsed into a tree.
std::optional<std::size_t> endOfBodyBlock(const std::string& xml, std::size_t blocks,
                                          std::string& prefix) {
    // depth is -1 until the body's start tag is seen; afterwards it counts the elements open
    // inside the body. Example with blocks 1: "<w:body>" sets depth 0 and prefix "w:", "<w:p>"
    // raises it to 1, "<w:r/>" is empty at depth 1 and is not counted, and "</w:p>" drops it to 0,
    // makes ended 1, and returns the index just past its '>'.
    std::size_t at = 0;
    int depth = -1;  // 0 inside the body
    std::size_t ended = 0;
    while ((at = xml.find('<', at)) != std::string::npos) {
        // Comments and CDATA are skipped whole so that a '<' inside them is not read as a tag.
        if (xml.compare(at, 4, "<!--") == 0) {
            at = xml.find("-->", at);
            if (at == std::string::npos) return std::nullopt;
            continue;
        }
        if (xml.compare(at, 9, "<![CDATA[") == 0) {
            at = xml.find("]]>", at);
            if (at == std::string::npos) return std::nullopt;
            continue;
        }
        if (xml.compare(at, 2, "<?") == 0 || xml.compare(at, 2, "<!") == 0) {
            at = xml.find('>', at);
            if (at == std::string::npos) return std::nullopt;
            continue;
        }
        // Finds the tag's closing '>' while skipping quoted attribute values, which may themselves
        // contain '>'.
        std::size_t end = at + 1;
        char quote = 0;
        for (; end < xml.size(); ++end) {
            const char c = xml[end];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (end >= xml.size()) return std::nullopt;
        const bool closing = xml[at + 1] == '/';
        // A '/' just before the '>' marks a self-closing element, which opens nothing and so
        // leaves depth unchanged.
        const bool empty = xml[end - 1] == '/';
        const std::size_t nameStart = at + (closing ? 2 : 1);
        const std::size_t nameEnd = xml.find_first_of(" \t\r\n/>", nameStart);
        const std::string name = xml.substr(nameStart, nameEnd - nameStart);
        if (depth < 0) {
            if (!closing && (name == "body" || name.ends_with(":body"))) {
                depth = 0;
                // The prefix is the tag name minus "body", for example "w:" from "w:body" or ""
                // from a plain "body"; breakAfterFirstCopy builds its new paragraph with the same
                // prefix.
                prefix = name.substr(0, name.size() - 4);
            }
        } else if (closing) {
            // A closing tag at depth 0 is the body's own end tag, reached before `blocks` blocks
            // were counted.
            if (--depth < 0) return std::nullopt;  // the body closed first
            if (depth == 0 && ++ended == blocks) return end + 1;
        } else if (empty) {
            if (depth == 0 && ++ended == blocks) return end + 1;
        } else {
            ++depth;
        }
        at = end + 1;
    }
    return std::nullopt;
}

// Puts a paragraph break after the first template copy of a finished
// document, as the word processor's "new paragraph at the end" before the
// copies are pasted leaves it. The paragraph is one point high with no
// spacing, so the labels after it keep their places on the label sheet as
// nearly as a paragraph allows. False when the document could not be
// rewritten.
bool breakAfterFirstCopy(const std::string& templateFile, const std::string& result) {
    const auto blocks = templateBlockCount(templateFile);
    // A template with no body blocks gives no place to insert, so the document is left unchanged.
    if (!blocks || *blocks == 0) return false;
    int error = 0;
    // Opened with no flags so that the package can be rewritten in place.
    zip_t* package = zip_open(result.c_str(), 0, &error);
    if (!package) return false;
    auto xml = readPackagePart(package, "word/document.xml");
    std::string w;
    const auto at = xml ? endOfBodyBlock(*xml, *blocks, w) : std::nullopt;
    if (!at) {
        zip_discard(package);
        return false;
    }
    // With lineRule exact, the line value is in twentieths of a point, so 20 makes the paragraph
    // one point high.
    xml->insert(*at, "<" + w + "p><" + w + "pPr><" + w + "spacing " + w + "before=\"0\" " + w +
                         "after=\"0\" " + w + "line=\"20\" " + w + "lineRule=\"exact\"/></" + w +
                         "pPr></" + w + "p>");
    // libzip writes the changed package beside the file and renames it over.
    zip_source_t* part = zip_source_buffer(package, xml->data(), xml->size(), 0);
    // The source does not own the buffer (last argument 0), so xml must stay alive until zip_close
    // reads it; if the add fails, the archive has not taken the source, so it is freed here.
    if (!part || zip_file_add(package, "word/document.xml", part, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        if (part) zip_source_free(part);
        zip_discard(package);
        return false;
    }
    // A failed zip_close leaves the archive open, so it is discarded to release it.
    if (zip_close(package) != 0) {
        zip_discard(package);
        return false;
    }
    return true;
}

// Fills one template with one entry per row the walk yields; the walk calls
// `add` for each entry in order. Any failure leaves nothing under the result
// name.
PrintOutcome fillDocument(const std::string& templateFile, const std::string& result,
                          const std::function<bool(DocxFiller&)>& walk,
                          bool breakAfterFirst = false) {
    // resultPath is filled in even on failure, so callers can name the file they tried to write.
    PrintOutcome out;
    out.resultPath = result;
    try {
        DocxFiller filler(templateFile);
        filler.begin(result);
        // A walk that returns false (writeStockOpname when its progress callback stops) abandons
        // the file; the outcome is then unsaved and carries no message.
        if (!walk(filler)) {
            filler.abandon();
            return out;
        }
        filler.finish();
        // The patch runs only after at least one entry; if it fails, the finished file is removed
        // and the throw is turned into the message by the catch below.
        if (breakAfterFirst && filler.count() > 0 && !breakAfterFirstCopy(templateFile, result)) {
            std::error_code ignored;
            fs::remove(result, ignored);
            throw DocumentError(saveFailedMessage(result));
        }
        out.entries = filler.count();
        out.saved = true;
    } catch (const DocumentError& e) {
        out.message = e.what();
    }
    return out;
}

}  // namespace

// Opens the book table, a query of books whose JENIS equals "1", and the label queue with its
// index set.
void openLabelTables(store::DataModule& data) {
    data.ensureLibraryConnected();
    data.openTable("tbBUKU", "iKodeBuku");
    store::Query& books = data.query("tqBUKU");
    books.setSql("SELECT * FROM tBUKU WHERE JENIS = \"1\"");
    books.open();
    ready(data, "tbCetakLabel", "iKDBARANG");
}

void openCardTables(store::DataModule& data) {
    data.ensureLibraryConnected();
    data.openTable("tbANGGOTA", "iKDFANGGOTA");
    store::Query& members = data.query("tqANGGOTA");
    members.setSql("SELECT * FROM tANGGOTA");
    members.open();
    ready(data, "tbCetakAnggota", "iKDFANGGOTA");
}

// The code is trimmed, and an empty code is refused without a lookup.
std::optional<LabelDetail> findCopy(store::DataModule& data, const std::string& text) {
    const std::string code = core::trim(text);
    store::Table& books = ready(data, "tbBUKU", "iKodeBuku");
    if (code.empty() || !books.findKey({code})) return std::nullopt;
    return labelDetailOf(books);
}

LabelDetail copyOfQueryRow(const store::Query& books) { return labelDetailOf(books); }

std::optional<CardDetail> findMember(store::DataModule& data, const std::string& text) {
    const std::string code = core::trim(text);
    store::Table& members = ready(data, "tbANGGOTA", "iKDFANGGOTA");
    if (code.empty() || !members.findKey({code})) return std::nullopt;
    return cardDetailOf(members);
}

CardDetail memberOfQueryRow(const store::Query& members) { return cardDetailOf(members); }

// Order matters: a code already queued is refused before any picture is written, and the queue row
// is added only after its barcode picture was written. Books use code set C, while members use
// code set A.
QueueOutcome queueLabel(store::DataModule& data, const std::string& databaseDirectory, const LabelDetail& copy) {
    store::Table& queue = ready(data, "tbCetakLabel", "iKDBARANG");
    const std::string code = core::trim(copy.code);
    if (queue.findKey({code})) return {QueueResult::Refused, kBookAlreadyQueued};
    std::string why;
    if (!writeBarcodeBitmap(bookBarcodePath(databaseDirectory, code), code, CodeSet::C, &why))
        return {QueueResult::PictureFailed, why};
    // Every text is trimmed before it is stored, so the queue key matches the trimmed code that
    // findKey searched.
    queue.insert();
    queue.setString("KDBARANG", code);
    queue.setString("TITLE", core::trim(copy.title));
    queue.setString("CNKLS", core::trim(copy.room));
    queue.setString("CNRAK", core::trim(copy.rack));
    queue.setString("CNBRS", core::trim(copy.row));
    queue.setString("UDC", core::trim(copy.udc));
    queue.setString("DDC", core::trim(copy.ddc));
    queue.setString("AUT", core::trim(copy.aut));
    queue.post();
    return {};
}

QueueOutcome queueCard(store::DataModule& data, const std::string& databaseDirectory, const CardDetail& member) {
    store::Table& queue = ready(data, "tbCetakAnggota", "iKDFANGGOTA");
    const std::string code = core::trim(member.code);
    if (queue.findKey({code})) return {QueueResult::Refused, kMemberAlreadyQueued};
    std::string why;
    if (!writeBarcodeBitmap(memberBarcodePath(databaseDirectory, code), code, CodeSet::A, &why))
        return {QueueResult::PictureFailed, why};
    queue.insert();
    queue.setString("KDFANGGOTA", code);
    queue.setString("NMANGGOTA", core::trim(member.name));
    queue.setString("KDFKELUARGA", core::trim(member.family));
    queue.post();
    return {};
}

// Walks the member table's own cursor from first to last. Queued and refused members are counted,
// and refusals are also passed to `refused` when it is set; picture failures are only collected in
// problems.
InsertAllOutcome queueAllMembers(store::DataModule& data, const std::string& databaseDirectory,
                                 const std::function<void(const std::string&)>& refused) {
    InsertAllOutcome out;
    store::Table& members = ready(data, "tbANGGOTA", "iKDFANGGOTA");
    for (members.first(); !members.eof(); members.next()) {
        const QueueOutcome one = queueCard(data, databaseDirectory, cardDetailOf(members));
        switch (one.result) {
            case QueueResult::Queued:
                ++out.queued;
                break;
            case QueueResult::Refused:
                ++out.refused;
                if (refused) refused(one.message);
                break;
            case QueueResult::PictureFailed:
                out.problems.push_back(one.message);
                break;
        }
    }
    return out;
}

bool emptyQueue(store::Table& queue) { return queue.emptyTable(); }

PrintOutcome printLabels(store::DataModule& data, const std::string& systemDirectory,
                         const std::string& databaseDirectory) {
    store::Table& queue = ready(data, "tbCetakLabel", "iKDBARANG");
    // An empty queue returns an unsaved outcome whose message ends in "record= 0", and no file is
    // touched.
    if (queue.recordCount() == 0) return {false, nothingToPrintMessage(0), {}, 0};
    return fillDocument(
        templatePath(systemDirectory, kLabelDocument), resultPath(systemDirectory, kLabelDocument),
        [&](DocxFiller& filler) {
            // The rows come in iKDBARANG order; v follows the order of the field list, so v[0] is
            // KDBARANG and v[6] is AUT.
            forEachInIndexOrder(
                queue, "iKDBARANG", {"KDBARANG", "CNKLS", "CNRAK", "CNBRS", "UDC", "DDC", "AUT"}, [&](const std::vector<std::string>& v) {
                    const std::string code = core::trim(v[0]);
                    // The template's placeholders RM, RK and RW take the room, rack and row
                    // columns.
                    const std::map<std::string, std::string> values = {
                        {"KDBARANG", code},          {"RM", core::trim(v[1])},  {"RK", core::trim(v[2])},
                        {"RW", core::trim(v[3])},    {"UDC", core::trim(v[4])}, {"DDC", core::trim(v[5])},
                        {"AUT", core::trim(v[6])}};
                    const std::string barcode = bookBarcodePath(databaseDirectory, code);
                    // BARCODE becomes the copy's barcode picture, the listed names become text,
                    // and any other placeholder gets no value.
                    filler.add([&](const std::string& name) -> std::optional<FillValue> {
                        if (name == "BARCODE") return FillValue::makePicture(barcode, PictureFit::Barcode);
                        auto it = values.find(name);
                        if (it == values.end()) return std::nullopt;
                        return text(it->second);
                    });
                    return true;
                });
            return true;
        },
        // The first label is followed by a paragraph break, the others follow on.
        true);
}

PrintOutcome printCards(store::DataModule& data, const std::string& systemDirectory,
                        const std::string& databaseDirectory, bool landscape) {
    store::Table& queue = ready(data, "tbCetakAnggota", "iKDFANGGOTA");
    if (queue.recordCount() == 0) return {false, nothingToPrintMessage(0), {}, 0};
    // The landscape flag only chooses which template and result name are used.
    const char* document = landscape ? kCardLandscapeDocument : kCardPortraitDocument;
    // databaseDirectory is joined here without a separator, so it is expected to end with one.
    const std::string photos = databaseDirectory + "imgmember/";
    const std::string noBarcode = databaseDirectory + "imgbcmember/NoBarcode.bmp";
    return fillDocument(
        templatePath(systemDirectory, document), resultPath(systemDirectory, document), [&](DocxFiller& filler) {
            forEachInIndexOrder(queue, "iKDFANGGOTA", {"KDFANGGOTA", "NMANGGOTA", "KDFKELUARGA"}, [&](const std::vector<std::string>& v) {
                const std::string code = core::trim(v[0]);
                const std::map<std::string, std::string> values = {
                    {"KDFANGGOTA", code}, {"NMANGGOTA", core::trim(v[1])}, {"KDFKELUARGA", core::trim(v[2])}};
                const std::string photo = photos + code + ".bmp";
                const std::string barcode = memberBarcodePath(databaseDirectory, code);
                // Each member falls back, on its own, to NoPhoto.bmp or NoBarcode.bmp when its own
                // file is not a regular file.
                const std::string usedPhoto = fs::is_regular_file(photo) ? photo : photos + "NoPhoto.bmp";
                const std::string usedBarcode = fs::is_regular_file(barcode) ? barcode : noBarcode;
                filler.add([&](const std::string& name) -> std::optional<FillValue> {
                    if (name == "PHOTO") return FillValue::makePicture(usedPhoto, PictureFit::Photo);
                    if (name == "BARCODE") return FillValue::makePicture(usedBarcode, PictureFit::Barcode);
                    auto it = values.find(name);
                    if (it == values.end()) return std::nullopt;
                    return text(it->second);
                });
                return true;
            });
            return true;
        });
}

PrintOutcome writeStockOpname(store::DataModule& data, const std::string& systemDirectory,
                              const std::function<bool(const ShelfRow&, std::int64_t)>& progress) {
    data.ensureLibraryConnected();
    // Opened without ready, so the table object's index is not changed; the scan below uses
    // ilOPNAME in any case.
    store::Table& books = data.openTable("tbBUKU", "iKodeBuku");
    PrintOutcome out = fillDocument(
        templatePath(systemDirectory, kStockOpnameDocument), resultPath(systemDirectory, kStockOpnameDocument),
        [&](DocxFiller& filler) {
            std::int64_t written = 0;
            bool completed = true;
            forEachInIndexOrder(books, "ilOPNAME", {"CNKLS", "CNRAK", "CNBRS", "TITLE"}, [&](const std::vector<std::string>& v) {
                const ShelfRow row{core::trim(v[0]), core::trim(v[1]), core::trim(v[2]), core::trim(v[3])};
                // progress sees each row before it is added, along with the count written so far.
                // Returning false stops the scan and abandons the document; a stop at the third
                // row calls progress(row, 2) after two entries were added, and no file is left.
                if (progress && !progress(row, written)) return completed = false;
                filler.add([&](const std::string& name) -> std::optional<FillValue> {
                    if (name == "RM") return text(row.room);
                    if (name == "RK") return text(row.rack);
                    if (name == "RW") return text(row.row);
                    if (name == "TITLE") return text(row.title);
                    return std::nullopt;
                });
                ++written;
                return true;
            });
            return completed;
        });
    return out;
}

}  // namespace printing
