#pragma once
// Fills a word-processor template (an Office Open XML document, whatever its
// file name says) the way the printing windows need it: the template holds
// one entry (a label, a card, a stock-opname line); the result holds one
// copy of the template body per entry, in order, with every #NAME#
// placeholder of copy n replaced by entry n's text or picture.
//
// The result is streamed: each copy is filled in a small scratch tree and
// written out at once, so a document of 100,000 entries never holds more
// than one copy of the template in memory.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace printing {

// A failure of the filler, carrying the message the librarian sees.
class DocumentError : public std::exception {
public:
    explicit DocumentError(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// The messages of the document filler. `kind` names what went wrong
// (MissingTemplate, UnreadableTemplate, MissingPicture, ...), `reason` says it
// in words:  Datei öffnen! \r<kind>\r\rMessage:   <reason>
std::string openFailedMessage(const std::string& kind, const std::string& reason);
//   Konnte <path> nicht speichern!
std::string saveFailedMessage(const std::string& path);

// How a picture is sized in the document.
enum class PictureFit {
    // A barcode: every image pixel becomes a whole number of printer dots at
    // 300 dpi for each pair of pixels (a module of the barcode pictures), the
    // largest such size that fits the width of the table cell (or page)
    // around the placeholder; the smallest when none fits.
    Barcode,
    // A photo: as large as fits the cell around the placeholder (its width
    // and, when the row has a fixed height, that height), aspect kept.
    Photo,
};

// What replaces one placeholder.
struct FillValue {
    enum class Kind { Text, Picture };
    Kind kind = Kind::Text;
    std::string text;  // text, or the picture file's path
    PictureFit fit = PictureFit::Barcode;

    static FillValue makeText(std::string text) { return {Kind::Text, std::move(text), PictureFit::Barcode}; }
    static FillValue makePicture(std::string path, PictureFit fit) { return {Kind::Picture, std::move(path), fit}; }
};

// One entry: given a placeholder's name upper-cased, without the # signs
// ("KDBARANG"), the value to put in its place, or none to leave the
// placeholder as it is. An empty text value is written as a single space.
using Entry = std::function<std::optional<FillValue>(const std::string& name)>;

// A placeholder as the filler reads it: '#', one or more letters, digits or
// underscores, '#'. Found across the runs of a paragraph (a word processor
// splits text into runs freely), never across paragraphs.
// Returns the names (upper-cased, without the #) of the placeholders of one
// paragraph's text in order: "Room #rm#, C# #1#" -> {"RM", "1"}.
std::vector<std::string> placeholderNames(const std::string& paragraphText);

class DocxFiller {
public:
    // Opens the template and keeps it for the whole run. Throws DocumentError
    // (openFailedMessage) when the file is missing or not a readable
    // document.
    explicit DocxFiller(const std::string& templatePath);
    ~DocxFiller();
    DocxFiller(const DocxFiller&) = delete;
    DocxFiller& operator=(const DocxFiller&) = delete;

    // Placeholder names of the template in document order (headers and
    // footers first, then the body with its tables and text boxes).
    std::vector<std::string> placeholders() const;

    // Starts the result document at `resultPath`. Nothing appears under that
    // name until finish() succeeds; the work is done in files beside it.
    // Throws DocumentError (saveFailedMessage) when nothing can be written there.
    void begin(const std::string& resultPath);
    // Appends one copy of the template body filled from `entry`. The first
    // entry also fills placeholders in the headers and footers. A picture
    // that cannot be read throws DocumentError (openFailedMessage,
    // MissingPicture); the result is then left unwritten (call abandon or
    // let the filler go).
    void add(const Entry& entry);
    // Entries added so far.
    std::int64_t count() const;
    // Writes the result: with no entry the template body unchanged, else one
    // filled copy per entry and no unfilled copy after the last. The file
    // is replaced whole (written beside, then renamed). Throws DocumentError
    // (saveFailedMessage) on failure, leaving an older result as it was.
    void finish();
    // Drops a run that will not be finished; its scratch files are removed.
    void abandon();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace printing
