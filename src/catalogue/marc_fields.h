#pragma once
// Bibliographic records in MARC 21 (ISO 2709 exchange form or MARCXML),
// read with the YAZ toolkit's MARC reader and turned into the fields of the
// book entry form.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// What a record gives the book entry form. Empty where the record says
// nothing. Texts are UTF-8 with the cataloguer's closing punctuation removed.
struct MarcFields {
    std::string title;      // 245 $a $b $n $p
    std::string author;     // 100 $a, else 110 $a $b
    std::string publisher;  // 264 (second indicator 1) $b, else 260 $b, else any 264 $b
    std::string ddc;        // first 082 $a without its segmentation marks
    std::string language;   // 041 $a, else 008/35-37: the MARC code in capitals ("ENG")
    std::string keywords;   // every 650 $a, in order, once each, joined by "; "
    std::string year;       // 264/260 $c: only shown when the librarian picks a record
    std::vector<std::string> isbns;  // 020 $a as written (qualifiers cut off)

    bool operator==(const MarcFields&) const = default;
};

// A record read, or why it could not be.
struct MarcRecord {
    std::optional<MarcFields> fields;
    std::string error;  // set when fields is empty
};

// One record in the ISO 2709 exchange form. A record whose leader says it
// is not in UCS/Unicode (position 9 blank) is read as MARC-8.
MarcRecord readIso2709Record(std::string_view bytes);

// One MARCXML record: a <record> element (alone, or the first inside a
// <collection> or any other wrapper) of the MARC 21 slim namespace.
MarcRecord readMarcXmlRecord(std::string_view xml);

}  // namespace catalogue
