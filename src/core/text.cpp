/*
 * Text helpers for UTF-8 strings: trimming and ASCII case changes, case folding through the
 * C.UTF-8 locale, and counting and cutting by characters rather than bytes. It also provides
 * strict number parsing that throws core::Error, amount formatting, removal of text XML cannot
 * hold, replacement and splitting. Character positions rely on continuation bytes having the top
 * bits 10, and malformed bytes are counted or copied one at a time.
 */
#include "core/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <locale.h>
#include <wctype.h>

#include "core/error.h"

namespace core {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of the character with index `chars` (0-based), or text.size().
std::size_t byteOffsetOfChar(std::string_view text, std::size_t chars) {
    // Only bytes that start a character are counted: for "aéb" (bytes 61 C3 A9 62), index 2 is at
    // byte 3.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuation(static_cast<unsigned char>(text[i]))) continue;
        if (seen == chars) return i;
        ++seen;
    }
    return text.size();
}
}  // namespace

// Only ASCII blanks (space, tab, CR, LF) are stripped.
std::string trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // Comparing sizes first skips both copies when the lengths differ; only a to z and A to Z are
    // matched across case.
    return a.size() == b.size() && asciiUpper(a) == asciiUpper(b);
}

namespace {

// The character starting at text[i] and its length in bytes; a byte that
// does not start a well-formed sequence comes back as length 0.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = b(0);
    // Leads 0x80 to 0xC1 and above 0xF4 give n = 0; 0xC0 and 0xC1 could only start overlong
    // two-byte forms.
    std::size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? (lead <= 0xEF ? 3 : 0) : lead >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return {0, 0};
    // The mask 0x7F >> n keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For example, C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
    char32_t c = lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if (!isContinuation(b(k))) return {0, 0};
        c = (c << 6) | (b(k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, n};
}

void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t foldCharacter(char32_t c) {
    // Opened once; C.UTF-8 is part of the C library on every Debian system.
    // Without it only ASCII folds, as before.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (c == 0xFDD0) return 0x131;
    if (c == 0xFDD1) return 0x17F;
    if (!utf8) return c;
    const auto upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), utf8));
    // A non-ASCII character whose upper case falls in ASCII is kept as it is, so folding never
    // merges such a character with an ASCII letter.
    return upper < 0x80 ? c : upper;
}

}  // namespace

std::string foldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // ASCII takes the fast path, a valid multi-byte character is folded and re-encoded, and a
    // malformed byte is copied unchanged and stepped over on its own.
    for (std::size_t i = 0; i < text.size();) {
        const char ch = text[i];
        if (ch >= 'a' && ch <= 'z') {
            out += static_cast<char>(ch - 'a' + 'A');
            ++i;
        } else if (!(static_cast<unsigned char>(ch) & 0x80)) {
            out += ch;
            ++i;
        } else if (auto [c, n] = decodeAt(text, i); n > 0) {
            encode(foldCharacter(c), out);
            i += n;
        } else {
            out += ch;
            ++i;
        }
    }
    return out;
}

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) & 0x80) return false;
    return true;
}

std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if (!isContinuation(static_cast<unsigned char>(c))) ++n;
    return n;
}

std::string cutToWidth(std::string_view text, std::size_t width) {
    return std::string(text.substr(0, byteOffsetOfChar(text, width)));
}

std::string leftChars(std::string_view text, std::size_t count) { return cutToWidth(text, count); }

std::string midChars(std::string_view text, std::size_t from, std::size_t count) {
    // Positions are 1-based and 0 is treated as 1: midChars("abcdef", 2, 3) starts at byte 1 and
    // gives "bcd".
    if (from == 0) from = 1;
    std::size_t b = byteOffsetOfChar(text, from - 1);
    std::string_view rest = text.substr(b);
    return cutToWidth(rest, count);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::optional<std::int64_t> parseInteger(std::string_view raw) {
    std::string text = trim(raw);
    if (text.empty()) return std::nullopt;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') i = 1;
    if (i == text.size()) return std::nullopt;
    for (std::size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return std::nullopt;
    // Allowing at most 18 digits keeps the value below 2^63, so strtoll cannot overflow. A bare
    // sign, inner blanks and a decimal point are all rejected.
    if (text.size() - i > 18) return std::nullopt;
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::optional<double> parseNumber(std::string_view raw) {
    std::string text = trim(raw);
    if (text.empty()) return std::nullopt;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') i = 1;
    bool digits = false, point = false, exponent = false;
    // This accepts "1.", ".5", "1e5" and "1e+5" and rejects "e5", "1e" and "."; digits is reset at
    // the exponent so that the exponent needs digits of its own.
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point && !exponent) {
            point = true;
        } else if ((c == 'e' || c == 'E') && digits && !exponent) {
            exponent = true;
            digits = false;
            if (i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) ++i;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

std::string notAnIntegerMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value";
}

std::string notANumberMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid floating point value";
}

std::int64_t toInteger(std::string_view text) {
    auto v = parseInteger(text);
    // The message quotes the text as given, before trimming.
    if (!v) throw Error(notAnIntegerMessage(text));
    return *v;
}

double toNumber(std::string_view text) {
    auto v = parseNumber(text);
    if (!v) throw Error(notANumberMessage(text));
    return *v;
}

std::string formatAmount(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(value));
    std::string digits(buf);
    std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point), out;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // For -1234567.891, "%.2f" gives "1234567.89"; commas go before i = 1 and i = 4, giving
        // "1,234,567.89", and then the sign is added.
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    out += digits.substr(point);
    // A negative value that rounds to zero, such as -0.004, is shown as "0.00" without a minus
    // sign.
    if (value < 0 && out != "0.00") out = "-" + out;
    return out;
}

std::string formatPlainNumber(double value) {
    char buf[64];
    // %.12g gives at most 12 significant digits with no trailing zeros: 2.5 gives "2.5" and 0.1 +
    // 0.2 gives "0.3".
    std::snprintf(buf, sizeof buf, "%.12g", value);
    return buf;
}

std::string removeThousandsSeparators(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ',') out += c;
    return out;
}

namespace {

// Length of the valid UTF-8 character at text[at] and its code point; 0 when
// the bytes there are no valid character, with `bad` the bytes of the maximal
// part that could have begun one (at least 1).
std::size_t decodeCharacter(std::string_view text, std::size_t at, char32_t& code, std::size_t& bad) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    bad = 1;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // The second-byte ranges set below rule out overlong forms, surrogates and values above
    // U+10FFFF with no further check after decoding.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) {
            // For E2 82 followed by 'A', the third byte is out of range, so bad is 2: both bytes
            // become one U+FFFD and 'A' is read next.
            bad = i;
            return 0;
        }
        const unsigned char c = byte(at + i);
        const unsigned char from = i == 1 ? low : 0x80, to = i == 1 ? high : 0xBF;
        if (c < from || c > to) {
            bad = i;
            return 0;
        }
        code = (code << 6) | (c & 0x3F);
    }
    return length;
}

bool xmlCanHold(char32_t code) {
    // Control characters other than tab, LF and CR, and U+FFFE and U+FFFF, cannot appear in XML
    // text.
    if (code < 0x20) return code == 0x09 || code == 0x0A || code == 0x0D;
    return code != 0xFFFE && code != 0xFFFF;
}

}  // namespace

std::string xmlSafeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        std::size_t bad = 1;
        const std::size_t length = decodeCharacter(text, at, code, bad);
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            at += bad;
            continue;
        }
        // A character that XML cannot hold is dropped, while malformed bytes are replaced by
        // U+FFFD.
        if (xmlCanHold(code)) out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position and never end, so the text is returned
    // unchanged.
    if (from.empty()) return text;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Skipping past the inserted text means it is never searched again, so replacing "a" with
        // "aa" ends.
        pos += to.size();
    }
    return text;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = text.find(separator, start);
        // Every separator yields a part: "a,,b" gives {"a", "", "b"}, a trailing separator gives a
        // trailing empty part, and empty text gives {""}.
        parts.emplace_back(text.substr(start, pos == std::string_view::npos ? pos : pos - start));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return parts;
}

}  // namespace core
