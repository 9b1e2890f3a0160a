#pragma once
// Cataloguing a copy from its ISBN: the ISBN as typed is checked, then the
// record is looked for, in order, in another copy of the same ISBN in the
// catalogue and on the catalogue servers of the settings (SRU). What is
// found fills the form's title, author, publisher, DDC, language and
// keywords, each with the place it came from. Nothing here writes a copy:
// the form is saved by SAVE as any typed form is.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/marc_fields.h"
#include "catalogue/sru_client.h"

namespace store {
class Connection;
class Table;
}  // namespace store

namespace catalogue {

// ---- The servers, a workstation setting (SISTEM)

inline constexpr const char* kSruServersVariable = "SRUSERVERS";
// The Library of Congress catalogue's SRU address, used while the setting
// has never been saved.
inline constexpr const char* kDefaultSruServer = "http://lx2.loc.gov:210/LCDB";
// The setting's value field holds this many characters.
inline constexpr std::size_t kSruServersWidth = 255;

// The addresses of a typed list: one per line (blanks also separate them),
// empty lines left out, in the order typed.
std::vector<std::string> parseSruServers(std::string_view text);
// Why the list cannot be kept (an address not starting with http:// or
// https://, or the list longer than the setting holds), or empty.
std::string checkSruServers(const std::vector<std::string>& servers);
// The servers of this workstation: the default while the setting was never
// saved; an empty list when it was saved empty.
std::vector<std::string> readSruServers(store::Table& sistem);
// Saves the list (adding the setting's row to a workstation file made
// before it existed). Throws core::Error with checkSruServers' message when
// the list cannot be kept; nothing is written then.
void writeSruServers(store::Table& sistem, const std::vector<std::string>& servers);

// ---- The ISBN as typed

struct IsbnForms {
    std::vector<std::string> forms;  // ISBN-13 first, then ISBN-10 when the book has one
    std::string message;             // why the text is no ISBN (forms empty then)
};
// A 10- or 13-digit ISBN with hyphens or blanks; the check digit must match.
IsbnForms isbnForms(std::string_view typed);

// ---- Looking the record up

// A record found, and where: "catalogue copy <code>" or the server's address.
struct FoundRecord {
    MarcFields fields;
    std::string source;
    bool fromCatalogue = false;
};

// Another copy of the same book in tBUKU (either ISBN form, written with or
// without hyphens), leaving out the copy `ownCode` being edited. Of several,
// the one catalogued last (the last row) gives its fields. None: nullopt.
std::optional<FoundRecord> findCatalogueCopy(store::Connection& library, const IsbnForms& isbn,
                                             std::string_view ownCode = {});

// What the servers gave: the records of the first server that had any (the
// later servers are not asked then), and the messages of the servers that
// failed before it.
struct ServerRecords {
    std::vector<FoundRecord> records;
    std::vector<std::string> failures;
    // Servers asked that answered but found nothing.
    std::vector<std::string> empty;
};
// Asks the servers in order. Blocks for at most `timeoutSeconds` per wait
// and server: call it off the window's thread.
ServerRecords fetchFromServers(const std::vector<std::string>& servers, const IsbnForms& isbn,
                               int timeoutSeconds = kSruTimeoutSeconds);

// The message after nothing was found: which servers failed and why, or
// that none of them knows the ISBN.
std::string nothingFoundMessage(std::string_view typedIsbn, const ServerRecords& fetched,
                                const std::vector<std::string>& servers);

// One line of the list the librarian picks a record from.
std::string pickLine(const FoundRecord& record);

// ---- Filling the form

enum class FormField { Title, Author, Publisher, Ddc, Language, Keywords };

struct FieldFill {
    FormField field;
    std::string value;  // cut to what the copy's column holds
};
// The record's non-empty values for the form, in the order above. The
// language is the MARC code ("ENG"); the window shows the language list's
// name for it (languageListName).
std::vector<FieldFill> formFills(const MarcFields& fields);

// The name in the language list (tBAHASA) that a copy stores as this code
// (the stored language is the name's first three characters, and the MARC
// codes of the common languages are those: "ENG" for "ENGLISH"); the code
// itself when the list has no such name.
std::string languageListName(store::Connection& library, std::string_view code);

}  // namespace catalogue
