/*
 * Tests the three printing flows against a temporary installation from print_test::PrintTest: the
 * label queue and label print, the member card queue and card print, and the stock opname listing.
 * Each test adds copies or members through the fixture, queues them with queueLabel, queueCard or
 * queueAllMembers, which also write barcode pictures, and then prints. The saved Word document is
 * read back with partText and readPart, where partText ends every paragraph with "|" and shows an
 * embedded picture as "[picture]". Failed prints are checked to save nothing, and the stock opname
 * is checked to put the catalogue's index back after every run, stopped runs included.
 */
#include "printing/document_prints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "printing/barcode_image.h"
#include "printing/print_fixture.h"
#include "store/table.h"

namespace {

namespace fs = std::filesystem;
using docx_test::partText;
using docx_test::readPart;
using printing::QueueResult;

// The codes of a queue in its index order.
std::string queueCodes(store::Table& queue, const char* field) {
    std::string out;
    // Every code is followed by a space, so four codes give "A B C D " with a trailing space,
    // which is why the expected strings end in one.
    for (queue.first(); !queue.eof(); queue.next()) out += queue.asString(field) + " ";
    return out;
}

// Counts the media parts tovirak1.png, tovirak2.png and so on, stopping at the first one readPart
// reports as "<missing>". If parts 1 to 3 exist, n climbs to 3 and the lookup of part 4 ends the
// loop, so a gap in the numbering ends the count early.
int mediaCount(const std::string& document) {
    int n = 0;
    while (readPart(document, "word/media/tovirak" + std::to_string(n + 1) + ".png") != "<missing>") ++n;
    return n;
}

using LabelQueue = print_test::PrintTest;
using CardQueue = print_test::PrintTest;
using StockOpname = print_test::PrintTest;

TEST_F(LabelQueue, QueuedOnceUntilDeleteAllThenAgain) {
    addCopy("1202611020001", "Tales of Stars");
    printing::openLabelTables(data());
    // The code is padded with blanks on both sides, and the lookup is still expected to find the
    // copy.
    const auto copy = printing::findCopy(data(), "  1202611020001 ");
    ASSERT_TRUE(copy);
    // Only a code and a title were given to addCopy, so the room LIB and the "Author of" author
    // are the fixture's defaults, as this expectation spells out.
    EXPECT_EQ(copy->title + "|" + copy->room + "|" + copy->aut, "Tales of Stars|LIB|Author of Tales of Stars");
    EXPECT_FALSE(printing::findCopy(data(), "1202611029999"));

    // Queueing also writes the copy's barcode picture under the database directory, which the next
    // check looks for.
    EXPECT_EQ(printing::queueLabel(data(), databaseDirectory(), *copy).result, QueueResult::Queued);
    EXPECT_TRUE(fs::exists(printing::bookBarcodePath(databaseDirectory(), "1202611020001")));
    // A second queueLabel for a copy already in tbCetakLabel is refused with its message and adds
    // no record.
    const auto again = printing::queueLabel(data(), databaseDirectory(), *copy);
    EXPECT_EQ(again.result, QueueResult::Refused);
    EXPECT_EQ(again.message, printing::kBookAlreadyQueued);
    EXPECT_EQ(data().table("tbCetakLabel").recordCount(), 1);

    // Another connection holding the queue open keeps DELETE ALL from emptying it.
    {
        // The second connection lives only inside these braces, and the table it opens is released
        // when it is destroyed at the closing brace.
        auto other = sameWorkstationElsewhere();
        other->data.openTable("tbCetakLabel", "iKDBARANG");
        // emptyQueue reports the failure by returning false instead of throwing, and the single
        // entry stays.
        EXPECT_FALSE(printing::emptyQueue(data().table("tbCetakLabel")));
        EXPECT_EQ(data().table("tbCetakLabel").recordCount(), 1);
    }
    // With the other connection gone, the same call now empties the queue.
    EXPECT_TRUE(printing::emptyQueue(data().table("tbCetakLabel")));
    EXPECT_EQ(data().table("tbCetakLabel").recordCount(), 0);
    // Once the queue is empty, the same copy can be queued again.
    EXPECT_EQ(printing::queueLabel(data(), databaseDirectory(), *copy).result, QueueResult::Queued);
}

TEST_F(LabelQueue, PrintsOneLabelPerEntryInItemCodeOrder) {
    // No label is queued yet, so the print ends with the table's no-record message instead of a
    // document.
    EXPECT_EQ(printing::printLabels(data(), systemDirectory(), databaseDirectory()).message,
              "There is no record in this table / record= 0");
    // The empty strings leave this copy without room, rack and row.
    addCopy("1202611020003", "Third", "", "", "");
    addCopy("1202611020001", "First");
    addCopy("1202611020002", "Second");
    // The labels are queued in the order 3, 1, 2 to show that the print reorders them by item
    // code.
    for (const char* code : {"1202611020003", "1202611020001", "1202611020002"})
        printing::queueLabel(data(), databaseDirectory(), *printing::findCopy(data(), code));
    const auto out = printing::printLabels(data(), systemDirectory(), databaseDirectory());
    ASSERT_TRUE(out.saved) << out.message;
    EXPECT_EQ(out.resultPath, systemDirectory() + "/doc/LabelBukuPlusBarcode.doc");
    EXPECT_EQ(out.entries, 3);
    const std::string text = partText(out.resultPath);
    // A '#' left in the text would mean a placeholder stayed unfilled.
    EXPECT_EQ(text.find('#'), std::string::npos) << text;
    const auto first = text.find("1202611020001"), second = text.find("1202611020002"),
               third = text.find("1202611020003");
    EXPECT_TRUE(first < second && second < third) << text;
    // The entry without a location prints a single space for room, rack and row.
    EXPECT_NE(text.find("813|8| | | |1202611020003|"), std::string::npos) << text;
    // There is one barcode picture per label, so three media parts are expected.
    EXPECT_EQ(mediaCount(out.resultPath), 3);

    // A barcode picture gone: the print stops, nothing saved.
    fs::remove(out.resultPath);
    fs::remove(printing::bookBarcodePath(databaseDirectory(), "1202611020002"));
    const auto failed = printing::printLabels(data(), systemDirectory(), databaseDirectory());
    EXPECT_FALSE(failed.saved);
    // The prefix is 30 bytes because the "ö" takes two bytes in UTF-8: 6 + 8 + 1 + 1 for the "\r"
    // + 14 for "MissingPicture".
    EXPECT_EQ(failed.message.substr(0, 30), "Datei öffnen! \rMissingPicture");
    EXPECT_FALSE(fs::exists(out.resultPath));
}

// Room, rack and row of three different values, each in its own place on
// the label: DDC, UDC, room, rack, row, item code, author, barcode.
TEST_F(LabelQueue, RoomRackAndRowFillTheirOwnPlaceholders) {
    addCopy("1202611020007", "Shelved", "LAB", "R07", "B12");
    printing::openLabelTables(data());
    const auto copy = printing::findCopy(data(), "1202611020007");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->room + "|" + copy->rack + "|" + copy->row, "LAB|R07|B12");
    ASSERT_EQ(printing::queueLabel(data(), databaseDirectory(), *copy).result, QueueResult::Queued);
    const auto out = printing::printLabels(data(), systemDirectory(), databaseDirectory());
    ASSERT_TRUE(out.saved) << out.message;
    // The values run in the label's field order, with the barcode picture last.
    EXPECT_NE(partText(out.resultPath).find("813|8|LAB|R07|B12|1202611020007|Author of Shelved|[picture]|"),
              std::string::npos)
        << partText(out.resultPath);
}

// The body's blocks (paragraphs and tables), the final section properties
// left out: "p" for a paragraph with text or a picture, "-" for an empty one,
// "t" for a table.
std::string bodyBlocks(const std::string& document) {
    // Only the direct children of w:body are walked, so the final w:sectPr, which is neither w:p
    // nor w:tbl, adds nothing. A body holding a paragraph with a run, an empty paragraph and a
    // table gives "p-t".
    pugi::xml_document doc;
    const std::string xml = readPart(document, "word/document.xml");
    // A document.xml that pugixml cannot parse gives a marker that no expected pattern matches.
    if (!doc.load_buffer(xml.data(), xml.size())) return "<unreadable>";
    std::string out;
    for (pugi::xml_node c : doc.document_element().child("w:body").children()) {
        const std::string name = c.name();
        if (name == "w:tbl")
            out += "t";
        else if (name == "w:p")
            out += c.child("w:r") ? "p" : "-";
    }
    return out;
}

TEST_F(LabelQueue, FirstOfThreeLabelsIsFollowedByAParagraphBreak) {
    for (const char* code : {"1202611020003", "1202611020001", "1202611020002"}) {
        addCopy(code, "Title");
        printing::queueLabel(data(), databaseDirectory(), *printing::findCopy(data(), code));
    }
    // The template's own block pattern is what every filled label repeats.
    const std::string label = bodyBlocks(printing::templatePath(systemDirectory(), printing::kLabelDocument));
    ASSERT_FALSE(label.empty());
    const auto out = printing::printLabels(data(), systemDirectory(), databaseDirectory());
    ASSERT_TRUE(out.saved) << out.message;
    // Only the first label is followed by the empty break paragraph. Three labels give pattern,
    // "-", pattern, pattern.
    EXPECT_EQ(bodyBlocks(out.resultPath), label + "-" + label + label);
    // The break is one point high, so the labels after it keep their places.
    EXPECT_NE(readPart(out.resultPath, "word/document.xml").find(R"(w:line="20" w:lineRule="exact")"),
              std::string::npos);

    // One label: the break follows it all the same.
    ASSERT_TRUE(printing::emptyQueue(data().table("tbCetakLabel")));
    printing::queueLabel(data(), databaseDirectory(), *printing::findCopy(data(), "1202611020002"));
    const auto one = printing::printLabels(data(), systemDirectory(), databaseDirectory());
    ASSERT_TRUE(one.saved) << one.message;
    // With a single label, the break still follows it.
    EXPECT_EQ(bodyBlocks(one.resultPath), label + "-");
}

TEST_F(CardQueue, InsertAllRefusesTheQueuedAndAddsTheRest) {
    // Each member's code is the call name, a dot, then SANTOSO, as the lookups below use.
    for (const char* call : {"DODI", "ANI", "CITRA", "BUDI"}) addMember(call, "SANTOSO", std::string(call) + " Santoso");
    printing::openCardTables(data());
    for (const char* code : {"CITRA.SANTOSO", "ANI.SANTOSO"})
        printing::queueCard(data(), databaseDirectory(), *printing::findMember(data(), code));
    std::vector<std::string> refusals;
    // The callback gets one message per member that is already queued, and the outcome counts only
    // the newly queued ones.
    const auto out = printing::queueAllMembers(data(), databaseDirectory(),
                                               [&](const std::string& m) { refusals.push_back(m); });
    EXPECT_EQ(refusals, std::vector<std::string>(2, printing::kMemberAlreadyQueued));
    EXPECT_EQ(out.queued, 2);
    // The members were added as DODI, ANI, CITRA, BUDI, yet the queue's index lists them by code.
    EXPECT_EQ(queueCodes(data().table("tbCetakAnggota"), "KDFANGGOTA"),
              "ANI.SANTOSO BUDI.SANTOSO CITRA.SANTOSO DODI.SANTOSO ");
    // All four members have barcode pictures: the two refused ones from queueCard, the others from
    // queueAllMembers.
    for (const char* call : {"DODI", "ANI", "CITRA", "BUDI"})
        EXPECT_TRUE(fs::exists(printing::memberBarcodePath(databaseDirectory(), std::string(call) + ".SANTOSO")));
}

TEST_F(CardQueue, OrientationChoosesTemplateAndNameAndPicturesFallBack) {
    addMember("ANI", "HALIM", "Ani Halim");
    addMember("BUDI", "HALIM", "Budi Halim");
    printing::openCardTables(data());
    for (const char* code : {"ANI.HALIM", "BUDI.HALIM"})
        printing::queueCard(data(), databaseDirectory(), *printing::findMember(data(), code));
    // Ani has a photo; Budi has none, and his barcode picture was deleted.
    fs::copy_file(inst.path("NoBarcode.bmp"), inst.path("imgmember/ANI.HALIM.bmp"));
    fs::remove(printing::memberBarcodePath(databaseDirectory(), "BUDI.HALIM"));

    // The flag picks the template: true gives the landscape document, false the portrait one.
    const auto landscape = printing::printCards(data(), systemDirectory(), databaseDirectory(), true);
    ASSERT_TRUE(landscape.saved) << landscape.message;
    EXPECT_EQ(landscape.resultPath, systemDirectory() + "/doc/membercardBolakBalikLandscape.doc");
    const auto portrait = printing::printCards(data(), systemDirectory(), databaseDirectory(), false);
    ASSERT_TRUE(portrait.saved) << portrait.message;
    EXPECT_EQ(portrait.resultPath, systemDirectory() + "/doc/membercardBolakBalikPortrait.doc");
    for (const auto& doc : {landscape.resultPath, portrait.resultPath}) {
        const std::string text = partText(doc);
        EXPECT_EQ(text.find('#'), std::string::npos) << text;
        EXPECT_LT(text.find("Ani Halim"), text.find("Budi Halim"));
        // Ani's photo and barcode, then NoPhoto and NoBarcode for Budi.
        EXPECT_EQ(mediaCount(doc), 4);
    }
    // The two templates differ: the portrait card is one column of rows.
    EXPECT_NE(readPart(landscape.resultPath, "word/document.xml").find("w:num=\"2\""), std::string::npos);
    // The two checks tell the results apart by a w:num value in each document body.
    EXPECT_NE(readPart(portrait.resultPath, "word/document.xml").find("w:num=\"3\""), std::string::npos);

    // Without the fallback picture the print stops with the picture's message.
    fs::remove(inst.path("imgmember/NoPhoto.bmp"));
    const auto failed = printing::printCards(data(), systemDirectory(), databaseDirectory(), true);
    EXPECT_FALSE(failed.saved);
    EXPECT_NE(failed.message.find("NoPhoto.bmp\" does not exist."), std::string::npos) << failed.message;
}

TEST_F(StockOpname, RoomsThenRacksThenRowsAndIndexRestored) {
    // An empty catalogue saves the template unchanged.
    auto empty = printing::writeStockOpname(data(), systemDirectory());
    ASSERT_TRUE(empty.saved) << empty.message;
    // With no copies, the template's placeholders stay as they are.
    EXPECT_EQ(partText(empty.resultPath), "#RM#|#RK#|#RW#|#TITLE#|\xE2\x98\x90||");

    addCopy("1202611020001", "b1", "B", "R01", "001");
    addCopy("1202611020002", "a21", "A", "R02", "001");
    addCopy("1202611020003", "a12", "A", "R01", "002");
    addCopy("1202611020004", "a11", "A", "R01", "001");
    // An empty rack sorts before R01, so this copy leads room A and prints a single space for its
    // rack.
    addCopy("1202611020005", "no rack", "A", "", "003");
    std::vector<std::string> seen;
    const auto out = printing::writeStockOpname(data(), systemDirectory(),
                                                [&](const printing::ShelfRow& row, std::int64_t written) {
                                                    // written is the number of rows written before this
                                                    // one, starting at 0, which gives the prefixes 0 to
                                                    // 4 in shelf order.
                                                    seen.push_back(std::to_string(written) + row.title);
                                                    return true;
                                                });
    ASSERT_TRUE(out.saved) << out.message;
    EXPECT_EQ(out.resultPath, systemDirectory() + "/doc/stockopname.doc");
    EXPECT_EQ(partText(out.resultPath),
              "A| |003|no rack|☐|A|R01|001|a11|☐|A|R01|002|a12|☐|A|R02|001|a21|☐|B|R01|001|b1|☐||");
    EXPECT_EQ(seen, (std::vector<std::string>{"0no rack", "1a11", "2a12", "3a21", "4b1"}));
    // The listing reads tbBUKU in shelf order and must put its item code index back afterwards.
    EXPECT_EQ(data().table("tbBUKU").indexName(), "iKodeBuku");

    // Stopped part way: nothing saved, an older result stays.
    const auto stopped = printing::writeStockOpname(
        data(), systemDirectory(), [](const printing::ShelfRow&, std::int64_t written) { return written < 2; });
    EXPECT_FALSE(stopped.saved);
    // The first 14 characters of the earlier result are still there, so the stopped run left the
    // old file untouched.
    EXPECT_EQ(partText(out.resultPath).substr(0, 14), "A| |003|no rac");
    EXPECT_EQ(data().table("tbBUKU").indexName(), "iKodeBuku");
}

TEST_F(StockOpname, LongCatalogueKeepsShelfOrderAcrossReadingPages) {
    // Enough copies for several pages of reading, with long runs of equal
    // locations crossing the page ends.
    std::vector<std::tuple<std::string, std::string, std::string, int>> expected;
    // All 4500 copies are added between begin and commit, before the listing starts.
    data().dbTOVIRAK.begin();
    for (int i = 0; i < 4500; ++i) {
        // Room B goes to every fifth copy and A to the rest, rack R0 to R2 follows i % 3, and row
        // 0 or 1 follows i % 2. For example, i = 7 gives A, R1, 1.
        const std::string room = i % 5 ? "A" : "B", rack = "R" + std::to_string(i % 3), row = std::to_string(i % 2);
        char code[20];
        // The index is zero-padded to four digits, so i = 42 gives 1202611020042, and the code
        // order equals the numeric order of i.
        std::snprintf(code, sizeof code, "120261102%04d", i);
        addCopy(code, std::to_string(i), room, rack, row);
        expected.emplace_back(room, rack, row, i);
    }
    data().dbTOVIRAK.commit();
    // Tuples sort by room, rack, row and then i. Because the codes follow i, this is shelf order
    // with equal locations ordered by item code.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> seen, wanted;
    // Each copy's title is its index i, so the wanted titles are the indices in sorted order.
    for (const auto& e : expected) wanted.push_back(std::to_string(std::get<3>(e)));
    const auto out = printing::writeStockOpname(data(), systemDirectory(),
                                                [&](const printing::ShelfRow& row, std::int64_t) {
                                                    seen.push_back(row.title);
                                                    return true;
                                                });
    ASSERT_TRUE(out.saved) << out.message;
    EXPECT_EQ(out.entries, 4500);
    // The titles seen must follow the sorted order across all 4500 rows.
    EXPECT_EQ(seen, wanted);
}

}  // namespace
