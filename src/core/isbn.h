#pragma once
// ISBN rules shared by the book entry window and the catalogue import: the
// written form is normalised, the check digit verified, and the 10- and
// 13-digit forms of one book converted into each other so that either form
// finds the other.

#include <QString>

#include <string>
#include <string_view>

namespace core {

// Hyphens and blanks (spaces, tabs) removed and a lower-case check letter x
// made X: "0-306-40615-2" -> "0306406152". Nothing else is changed, so text
// that is not an ISBN stays recognisably what was typed.
QString isbnNormalise(const QString& text);
std::string isbnNormalise(std::string_view text);

// Whether text, once normalised, is an ISBN with a correct check digit:
// ten characters (nine digits and a digit or X, weights 10..1, sum divisible
// by 11) or thirteen digits starting 978 or 979 (weights 1,3,1,3..., sum
// divisible by 10). Empty text is not valid.
bool isbnValid(const QString& text);
bool isbnValid(std::string_view text);

// The 13-digit form of a valid ISBN-10 (978 prefix, new check digit); a valid
// ISBN-13 comes back normalised. Anything not valid yields an empty text.
QString isbn10to13(const QString& text);
std::string isbn10to13(std::string_view text);

// The 10-digit form of a valid 978 ISBN-13; a valid ISBN-10 comes back
// normalised. A 979 ISBN has no 10-digit form; it and anything not valid
// yield an empty text.
QString isbn13to10(const QString& text);
std::string isbn13to10(std::string_view text);

// The form two ISBNs are compared in: the 13-digit form of a valid ISBN,
// otherwise the normalised text, so both forms of one book give one key.
QString isbnMatchKey(const QString& text);
std::string isbnMatchKey(std::string_view text);

}  // namespace core
