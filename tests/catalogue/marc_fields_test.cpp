/*
 * Tests the two MARC readers, readMarcXmlRecord and readIso2709Record. Each record is built from
 * one field list through marc_samples in both forms, and both readers must give the same
 * MarcFields. Other tests cover records nested inside wrapper elements, MARC-8 text read as UTF-8,
 * inputs that are no record at all, and inputs with random bytes damaged. Each result carries
 * either fields or a non-empty error text, and the tests check that pairing.
 */
#include "catalogue/marc_fields.h"

#include <gtest/gtest.h>

#include "marc_samples.h"

namespace {

using catalogue::MarcFields;
using namespace marc_samples;

// Rendered as one string so a failure shows every field at once.
std::string rendered(const MarcFields& f) {
    std::string isbns;
    // ISBNs are joined with commas so the whole result fits one comparable string.
    for (const auto& i : f.isbns) isbns += (isbns.empty() ? "" : ",") + i;
    return "title=" + f.title + "\nauthor=" + f.author + "\npublisher=" + f.publisher + "\nddc=" + f.ddc +
           "\nlanguage=" + f.language + "\nkeywords=" + f.keywords + "\nyear=" + f.year + "\nisbns=" + isbns;
}

// A fixed-length data field (008) with the language code at 35-37.
std::string fixed008(const std::string& language) {
    std::string f = "110520s2011    enk";
    // resize pads with spaces up to position 35, so the three language characters land at 35-37.
    f.resize(35, ' ');
    return f + language + " d";
}

// One named record, its fields, and the rendered text both readers must produce.
struct RecordCase {
    const char* name;
    std::vector<Field> fields;
    const char* expected;
};

// Each record is read in both forms and must give the same fields.
std::vector<RecordCase> recordCases() {
    // The expected texts show the extraction rules: trailing " :", " /", "," and "." are dropped,
    // the ISBN keeps only its leading number, and "823/.912" becomes "823.912". The language is an
    // upper-cased three-letter code, and the 264 with second indicator 1 wins over the manufacture
    // one. Keywords are 650 $a values joined by "; " with the repeated "Dragons" kept once, and a
    // "|||" language gives none.
    return {
        {"PersonalAuthorAndPublicationStatement",
         {control("001", "42"), control("008", fixed008("eng")),
          data("020", "  ", {{'a', "9780261103344 (pbk.)"}}),
          data("041", "0 ", {{'a', "engfre"}}),
          data("082", "04", {{'a', "823/.912"}, {'2', "23"}}),
          data("100", "1 ", {{'a', "Tolkien, J. R. R.,"}, {'d', "1892-1973."}}),
          data("245", "14", {{'a', "The hobbit :"}, {'b', "or, There and back again /"}, {'c', "J.R.R. Tolkien."}}),
          // Manufacture before publication: the publication statement counts.
          data("264", " 3", {{'a', "Glasgow :"}, {'b', "Printers Ltd"}}),
          data("264", " 1", {{'a', "London :"}, {'b', "HarperCollins,"}, {'c', "2011."}}),
          data("650", " 0", {{'a', "Middle Earth (Imaginary place)"}, {'v', "Fiction."}}),
          data("650", " 0", {{'a', "Dragons"}, {'v', "Fiction."}}),
          data("650", " 0", {{'a', "Dragons."}})},
         "title=The hobbit : or, There and back again\nauthor=Tolkien, J. R. R.\npublisher=HarperCollins\n"
         "ddc=823.912\nlanguage=ENG\nkeywords=Middle Earth (Imaginary place); Dragons\nyear=2011\n"
         "isbns=9780261103344"},
        {"CorporateAuthorOlderPublisherFieldLanguageFromFixedField",
         {control("008", fixed008("ind")),
          data("110", "2 ", {{'a', "World Health Organization."}, {'b', "Regional Office."}}),
          data("245", "00", {{'a', "Pedoman gizi seimbang."}}),
          data("260", "  ", {{'a', "Jakarta :"}, {'b', "WHO Indonesia,"}, {'c', "c2005."}}),
          data("650", " 4", {{'a', "Gizi"}})},
         "title=Pedoman gizi seimbang\nauthor=World Health Organization. Regional Office\n"
         "publisher=WHO Indonesia\nddc=\nlanguage=IND\nkeywords=Gizi\nyear=c2005\nisbns="},
        {"UnicodeTextAndNoLanguage",
         {control("008", fixed008("|||")),
          data("100", "1 ", {{'a', "Pramoedya Ananta Toer"}}),
          data("245", "10", {{'a', "Bumi manusia ="}, {'b', "This earth of mankind /"}}),
          data("264", " 1", {{'b', "Éditions Zoé"}})},
         "title=Bumi manusia = This earth of mankind\nauthor=Pramoedya Ananta Toer\npublisher=Éditions Zoé\n"
         "ddc=\nlanguage=\nkeywords=\nyear=\nisbns="},
        {"LeaderAndControlFieldsOnly", {control("001", "7")}, "title=\nauthor=\npublisher=\nddc=\nlanguage=\nkeywords=\nyear=\nisbns="},
    };
}

TEST(MarcFields, BothFormsGiveTheFieldsOfTheForm) {
    for (const auto& c : recordCases()) {
        SCOPED_TRACE(c.name);
        const auto xml = catalogue::readMarcXmlRecord(marcXml(c.fields));
        // The reader's error is streamed so a failed parse shows its reason.
        ASSERT_TRUE(xml.fields) << xml.error;
        EXPECT_EQ(rendered(*xml.fields), c.expected);
        const auto iso = catalogue::readIso2709Record(iso2709(c.fields));
        ASSERT_TRUE(iso.fields) << iso.error;
        EXPECT_EQ(rendered(*iso.fields), c.expected);
    }
}

TEST(MarcFields, RecordInsideWrapperElementsIsFound) {
    const std::vector<Field> f = {data("245", "00", {{'a', "Wrapped."}})};
    // Without the XML declaration, the record can be embedded in a collection or an SRU recordData
    // element, and the reader must find it inside either.
    const std::string inner = marcXml(f, false);
    for (const std::string& xml :
         {"<collection xmlns=\"http://www.loc.gov/MARC21/slim\">" + inner + "</collection>",
          "<zs:recordData xmlns:zs=\"http://www.loc.gov/zing/srw/\">" + inner + "</zs:recordData>"}) {
        const auto r = catalogue::readMarcXmlRecord(xml);
        ASSERT_TRUE(r.fields) << r.error;
        EXPECT_EQ(r.fields->title, "Wrapped");
    }
}

TEST(MarcFields, Marc8RecordIsReadAsUnicode) {
    // MARC-8 puts a combining acute (0xE2) before its letter: "Café".
    const std::vector<Field> f = {data("245", "10", {{'a', std::string("Caf\xE2") + "e"}})};
    // The ' ' coding argument marks the record as MARC-8 at leader position 9.
    const auto r = catalogue::readIso2709Record(iso2709(f, ' '));
    ASSERT_TRUE(r.fields) << r.error;
    // Either the precomposed é or e followed by a combining acute is accepted, since both encode
    // the same text.
    EXPECT_TRUE(r.fields->title == "Caf\xC3\xA9" || r.fields->title == "Cafe\xCC\x81") << r.fields->title;
}

TEST(MarcFields, WhatIsNoRecordGivesAReasonNotACrash) {
    const std::string validIso = iso2709({data("245", "00", {{'a', "T"}})});
    struct Bad {
        const char* name;
        std::string input;
        bool xml;
    };
    // LengthLargerThanData overwrites the five-digit record length, and UnknownCharacterCoding
    // puts 'x' at leader position 9.
    const std::vector<Bad> cases = {
        {"EmptyXml", "", true},
        {"BlankXml", "  \n ", true},
        {"NotXml", "ISBN 9780261103344 not found", true},
        {"UnclosedXml", "<record xmlns=\"http://www.loc.gov/MARC21/slim\"><leader>", true},
        {"XmlWithoutRecord", "<html><body>Service unavailable</body></html>", true},
        {"OtherRecordKind", "<record><title>Dublin Core</title></record>", true},
        {"EmptyIso", "", false},
        {"ShortIso", "00024nam", false},
        {"TextAsIso", "hello world, this is no MARC record at all", false},
        {"TruncatedIso", validIso.substr(0, validIso.size() / 2), false},
        {"LengthLargerThanData", "99999" + validIso.substr(5), false},
        {"UnknownCharacterCoding", validIso.substr(0, 9) + "x" + validIso.substr(10), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = c.xml ? catalogue::readMarcXmlRecord(c.input) : catalogue::readIso2709Record(c.input);
        EXPECT_FALSE(r.fields);
        EXPECT_FALSE(r.error.empty());
    }
}

}  // namespace

namespace {

// Records damaged byte by byte, as a faulty server or file might send them:
// every one is read or refused, never a crash or a hang.
TEST(MarcFields, DamagedRecordsAreReadOrRefused) {
    const std::vector<Field> fields = {control("008", std::string(40, ' ')),
                                       data("100", "1 ", {{'a', "Hirata, Andrea"}}),
                                       data("245", "10", {{'a', "Laskar pelangi /"}, {'c', "Andrea Hirata."}}),
                                       data("650", " 4", {{'a', "Novel"}})};
    const std::string iso = iso2709(fields);
    const std::string xml = marcXml(fields);
    // A fixed-seed generator, so every run applies the same damage and a failure repeats.
    std::uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1103515245u + 12345u; };
    int read = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string damagedIso = iso, damagedXml = xml;
        // Each round overwrites one to four random bytes in both forms; every seventh ISO round
        // and every fifth XML round is also cut at a random length.
        for (int k = 0; k < 1 + round % 4; ++k) {
            damagedIso[next() % damagedIso.size()] = static_cast<char>(next() >> 8);
            damagedXml[next() % damagedXml.size()] = static_cast<char>(next() >> 8);
        }
        if (round % 7 == 0) damagedIso.resize(next() % damagedIso.size());
        if (round % 5 == 0) damagedXml.resize(next() % damagedXml.size());
        const auto a = catalogue::readIso2709Record(damagedIso);
        const auto b = catalogue::readMarcXmlRecord(damagedXml);
        // Fields and an empty error must come together, and a missing record must come with a
        // reason.
        EXPECT_EQ(a.fields.has_value(), a.error.empty());
        EXPECT_EQ(b.fields.has_value(), b.error.empty());
        read += a.fields.has_value() + b.fields.has_value();
    }
    // Requires some damaged record to still read, so the readers cannot pass by refusing every
    // altered input.
    EXPECT_GT(read, 0) << "some damage leaves a readable record";
}

}  // namespace
