#pragma once
// The documents the printing windows make from word-processor templates:
// book labels from the label queue, member cards from the card queue, and
// the stock-opname list of every copy in shelf order. Also the queue rules
// the label and card windows share: looking a code up, queuing it once,
// emptying the queue.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace store {
class DataModule;
}
namespace store {
class Query;
class Table;
}  // namespace store

namespace printing {

// Templates under the system directory's dot folder and the documents
// written to its doc folder. The result names keep the .doc ending; the
// content is an Office Open XML document, which word processors recognise
// by its content.
inline constexpr const char* kLabelDocument = "LabelBukuPlusBarcode";
inline constexpr const char* kCardLandscapeDocument = "membercardBolakBalikLandscape";
inline constexpr const char* kCardPortraitDocument = "membercardBolakBalikPortrait";
inline constexpr const char* kStockOpnameDocument = "stockopname";
std::string templatePath(const std::string& systemDirectory, const std::string& document);
std::string resultPath(const std::string& systemDirectory, const std::string& document);

inline constexpr const char* kBookAlreadyQueued =
    "This book was allready in the temporary table\rchoose another book ID please.";
inline constexpr const char* kMemberAlreadyQueued =
    "This member was allready in the temporary table\rchoose another member ID please.";
inline constexpr const char* kEmptyQueueQuestion = "Are you sure to emtying this table?";
inline constexpr const char* kCannotEmptyQueue = "Error u cant empty the table or any user use the table....";
// "There is no record in this table / record= 0"
std::string nothingToPrintMessage(std::int64_t count);

// What the label window shows of a copy and queues.
struct LabelDetail {
    std::string code, title, author, publisher, room, rack, row, udc, ddc, aut;
};
// What the card window shows of a member and queues.
struct CardDetail {
    std::string code, name, family;
};

// Opening the label window: the library connection, tBUKU on iKodeBuku when
// closed, the shared book query over the copies (JENIS "1"), the queue on
// iKDBARANG.
void openLabelTables(store::DataModule& data);
// Opening the card window: the library connection, tANGGOTA on iKDFANGGOTA
// when closed, the shared member query over every member, the queue on
// iKDFANGGOTA.
void openCardTables(store::DataModule& data);

// The copy whose item code is the trimmed text (exact match); none when
// there is no such copy.
std::optional<LabelDetail> findCopy(store::DataModule& data, const std::string& text);
// The current row of the shared book query.
LabelDetail copyOfQueryRow(const store::Query& books);
// The member whose code is the trimmed text; none when there is none.
std::optional<CardDetail> findMember(store::DataModule& data, const std::string& text);
CardDetail memberOfQueryRow(const store::Query& members);

// Queuing: a code already queued is refused (Refused, with the message);
// otherwise its barcode picture is written and the entry appended, values
// trimmed. When the picture cannot be written nothing is queued
// (PictureFailed, with why).
enum class QueueResult { Queued, Refused, PictureFailed };
struct QueueOutcome {
    QueueResult result = QueueResult::Queued;
    std::string message;
};
QueueOutcome queueLabel(store::DataModule& data, const std::string& databaseDirectory, const LabelDetail& copy);
QueueOutcome queueCard(store::DataModule& data, const std::string& databaseDirectory, const CardDetail& member);

// "Insert all member": every member of tANGGOTA in member-code order, each
// queued as by queueCard. `refused` is called with the message of each one
// already queued; picture failures are collected in `problems`.
struct InsertAllOutcome {
    int queued = 0;
    int refused = 0;
    std::vector<std::string> problems;
};
InsertAllOutcome queueAllMembers(store::DataModule& data, const std::string& databaseDirectory,
                                 const std::function<void(const std::string&)>& refused);

// "DELETE ALL": empties the queue table object; false (entries kept) when
// another workstation has the queue open.
bool emptyQueue(store::Table& queue);

// A finished document run.
struct PrintOutcome {
    bool saved = false;
    std::string message;     // why not (to show in the error box), or empty
    std::string resultPath;  // the document written
    std::int64_t entries = 0;
};

// "PRINT through MsWord" of the label window: the queue in item-code order
// into the label template, one template copy per entry, the first copy
// followed by a paragraph break (one point high). An empty queue
// prints nothing (message nothingToPrintMessage). Placeholders: #KDBARANG#,
// #RM#, #RK#, #RW#, #UDC#, #DDC#, #AUT#, #BARCODE# (the copy's barcode
// picture; a missing one stops the print, nothing saved).
PrintOutcome printLabels(store::DataModule& data, const std::string& systemDirectory,
                         const std::string& databaseDirectory);

// "PRINT through MsWord" of the card window, landscape or portrait
// template. Placeholders: #KDFANGGOTA#, #NMANGGOTA#, #KDFKELUARGA#, #PHOTO#
// (the member's photo, else NoPhoto), #BARCODE# (the member's barcode
// picture, else NoBarcode).
PrintOutcome printCards(store::DataModule& data, const std::string& systemDirectory,
                        const std::string& databaseDirectory, bool landscape);

// One copy as the stock-opname run writes it.
struct ShelfRow {
    std::string room, rack, row, title;
};
// The stock-opname document: every copy of tBUKU in ilOPNAME order (room,
// rack, row), placeholders #RM#, #RK#, #RW#, #TITLE#. `progress` is called
// before each row is written with the row and the number written so far;
// it may return false to stop the run (nothing saved). The book table is set
// back to iKodeBuku when the run completes.
PrintOutcome writeStockOpname(store::DataModule& data, const std::string& systemDirectory,
                              const std::function<bool(const ShelfRow&, std::int64_t)>& progress = {});

}  // namespace printing
