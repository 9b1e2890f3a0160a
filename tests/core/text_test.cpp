// The text every written document, spreadsheet and page is made of.

#include "core/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes bytes as text a failure message can show: printable ASCII as it is,
// everything else as \xHH.
std::string shown(const std::string& bytes) {
    // Each byte outside the printable ASCII range 0x20 to 0x7E becomes a four-character escape;
    // byte 0xE9, for example, becomes \xE9. The five-byte buffer holds those four characters and
    // the terminator.
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

TEST(XmlSafeText, KeepsWhatXmlHoldsAndMendsTheRest) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string in, out;
    };
    // The controls case passes length 9 so that the embedded NUL stays in the string. Each byte
    // that cannot start or continue a valid sequence gets its own U+FFFD, so four bytes past
    // U+10FFFF give four marks. A valid but cut-off prefix gives one mark, whether it ends the
    // text or is followed by ASCII.
    const std::vector<Case> cases = {
        {"plain text", "Laskar Pelangi", "Laskar Pelangi"},
        {"tab, line feed, carriage return", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"accents, CJK, emoji", "Caf\xC3\xA9 \xE6\x9B\xB8 \xF0\x9F\x93\x9A", "Caf\xC3\xA9 \xE6\x9B\xB8 \xF0\x9F\x93\x9A"},
        {"controls dropped", std::string("A\x01" "B\x0B" "C\x1B" "D\x00" "E", 9), "ABCDE"},
        {"DEL and C1 controls are allowed", "x\x7F" "y\xC2\x85", "x\x7F" "y\xC2\x85"},
        {"U+FFFE and U+FFFF dropped", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c", "abc"},
        {"U+FFFD itself kept", "a" + fffd, "a" + fffd},
        {"Latin-1 byte", "Caf\xE9", "Caf" + fffd},
        {"lone continuation bytes, one mark each", "a\x80\x80z", "a" + fffd + fffd + "z"},
        {"truncated sequence at the end", "ab\xE6\x9B", "ab" + fffd},
        {"truncated sequence before ASCII", "\xE6\x9Bx", fffd + "x"},
        {"overlong slash", "\xC0\xAF", fffd + fffd},
        {"overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"encoded surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"past U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"bytes F5 to FF", "\xF5\xFF", fffd + fffd},
        {"empty", "", ""},
    };
    // SCOPED_TRACE tags every failure with the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string got = core::xmlSafeText(c.in);
        // Both sides go through shown() so a failure prints readable bytes. Feeding the output
        // back in checks that xmlSafeText leaves already mended text unchanged.
        EXPECT_EQ(shown(got), shown(c.out));
        EXPECT_EQ(core::xmlSafeText(got), got) << "a second pass changes nothing";
    }
}

}  // namespace
