/*
 * Checks and converts ISBNs by normalising the text first, then testing it as an ISBN-10 or an
 * ISBN-13 with the helpers below. The QString overloads convert to std::string and back through
 * UTF-8 and run the same code.
 */
#include "core/isbn.h"

namespace core {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Check character of the first nine digits of an ISBN-10 ('0'..'9' or 'X').
char isbn10CheckChar(std::string_view nineDigits) {
    int sum = 0;
    // Example "030640615": the weighted sum is 130, 130 % 11 is 9, and 11 - 9 gives check '2'. The
    // outer % 11 turns a remainder of 0 into check 0 rather than 11.
    for (int i = 0; i < 9; ++i) sum += (10 - i) * (nineDigits[i] - '0');
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? 'X' : static_cast<char>('0' + check);
}

// Check digit of the first twelve digits of an ISBN-13.
char isbn13CheckChar(std::string_view twelveDigits) {
    int sum = 0;
    // Example "978030640615": the weighted sum is 93, so the check digit is (10 - 3) % 10 = 7,
    // giving 9780306406157.
    for (int i = 0; i < 12; ++i) sum += (i % 2 == 0 ? 1 : 3) * (twelveDigits[i] - '0');
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

bool allDigits(std::string_view text) {
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

bool validIsbn10(std::string_view n) {
    // Only the first nine characters must be digits; the tenth must equal the computed check
    // character, which is the only place an X is accepted.
    return n.size() == 10 && allDigits(n.substr(0, 9)) && isbn10CheckChar(n.substr(0, 9)) == n[9];
}

bool validIsbn13(std::string_view n) {
    return n.size() == 13 && allDigits(n) && (n.substr(0, 3) == "978" || n.substr(0, 3) == "979") &&
           isbn13CheckChar(n.substr(0, 12)) == n[12];
}

QString fromStd(const std::string& text) { return QString::fromStdString(text); }
std::string toStd(const QString& text) { return text.toStdString(); }

}  // namespace

std::string isbnNormalise(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '-' || c == ' ' || c == '\t') continue;
        out += c == 'x' ? 'X' : c;
    }
    return out;
}

bool isbnValid(std::string_view text) {
    const std::string n = isbnNormalise(text);
    return validIsbn10(n) || validIsbn13(n);
}

std::string isbn10to13(std::string_view text) {
    const std::string n = isbnNormalise(text);
    if (validIsbn13(n)) return n;
    if (!validIsbn10(n)) return {};
    // The nine body digits are kept, the old ISBN-10 check is dropped, and a new check is computed
    // over the twelve digits.
    std::string out = "978" + n.substr(0, 9);
    out += isbn13CheckChar(out);
    return out;
}

std::string isbn13to10(std::string_view text) {
    const std::string n = isbnNormalise(text);
    if (validIsbn10(n)) return n;
    if (!validIsbn13(n) || n.substr(0, 3) != "978") return {};
    // Characters 4 to 12 of the ISBN-13 are the nine body digits shared with the ISBN-10.
    std::string out = n.substr(3, 9);
    out += isbn10CheckChar(out);
    return out;
}

// "0-306-40615-2" and "9780306406157" both give 9780306406157; invalid text falls back to its
// normalised form.
std::string isbnMatchKey(std::string_view text) {
    std::string thirteen = isbn10to13(text);
    return thirteen.empty() ? isbnNormalise(text) : thirteen;
}

QString isbnNormalise(const QString& text) { return fromStd(isbnNormalise(toStd(text))); }
bool isbnValid(const QString& text) { return isbnValid(toStd(text)); }
QString isbn10to13(const QString& text) { return fromStd(isbn10to13(toStd(text))); }
QString isbn13to10(const QString& text) { return fromStd(isbn13to10(toStd(text))); }
QString isbnMatchKey(const QString& text) { return fromStd(isbnMatchKey(toStd(text))); }

}  // namespace core
