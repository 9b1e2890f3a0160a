#pragma once
// Digital item records as the digital entry window writes them: the row of
// eDIGITAL a new item gets, what SAVE rewrites, deleting an item, where the
// item's file or address is recorded, and the checks that keep over-long
// values from being cut silently.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/item_entry.h"
#include "core/date_time.h"

namespace store {
class Table;
}

namespace digital {

inline constexpr const char* kDigitalKind = "2";
inline constexpr const char* kLan = "LAN";
inline constexpr const char* kWeb = "WEB";

inline constexpr const char* kOnlyForLanFiles = "only for file in the LAN";
inline constexpr const char* kOpenFileCancelled = "Open file was cancelled";

// The fields of the form, as typed (each is trimmed when written).
struct DigitalForm {
    std::string li;  // "Lan/Internet": "LAN", anything else counts as WEB
    std::string title;
    std::string author;
    std::string publisher;
    std::string fileName;      // LAN: the chosen file's name, without folder
    std::string address;       // WEB: the address typed
    std::string fileLocation;  // "File Location": the stored reference as shown
    std::string keywords;
    std::string medium;      // EA: e-book or audio/video, one character
    std::string classGroup;  // KELAS
    std::string age;         // USIA, a whole number of years

    bool operator==(const DigitalForm&) const = default;
};

bool isLan(std::string_view li);

// SIMPANFILE for a new code: "digital\" + code + "_" + file name for a LAN
// item, the trimmed address otherwise.
std::string storedReference(const DigitalForm& form, std::string_view code);

// The form fields of the item `items` is positioned on (file name and
// address stay empty: the row keeps only the reference).
DigitalForm readDigitalForm(const store::Table& items);

// Which field refused the form's values, and why.
struct DigitalProblem {
    enum class Field {
        Li,
        Title,
        Author,
        Publisher,
        FileName,
        Address,
        FileLocation,
        Keywords,
        Medium,
        Class,
        Age
    };
    Field field;
    std::string message;
};
std::string tooLongMessage(std::string_view caption, std::size_t length, std::size_t limit);

// Checked before a new item is written: every value fits its column whole
// (a value cut short would point at another file or address), the reference
// for `code` too, the file name is a plain name exactly as the move will use
// it (no space at either end, no control character, no folder), the age a
// whole number.
std::optional<DigitalProblem> checkNewItem(const DigitalForm& form, std::string_view code);
// Checked before SAVE: the same, with "File Location" as the reference,
// which for a LAN item must name a file inside the digital folder.
std::optional<DigitalProblem> checkSavedItem(const DigitalForm& form);

// Inserts and posts a new item: JENIS "2", the code, the form's fields, the
// reference for the code, PTGSNEW and TGNEW. Throws core::Error (nothing
// inserted) when the form does not pass checkNewItem.
void insertDigital(store::Table& items, const DigitalForm& form, const std::string& code,
                   const std::string& user, const core::DateTime& now);

struct DigitalSaveOutcome {
    bool saved = false;
    std::string message;  // information when not saved
    std::optional<DigitalProblem> problem;
};

// SAVE: checks the form, asks, and on OK rewrites the item with this code
// (JENIS, the fields, SIMPANFILE as shown in "File Location", PTGSEDIT and
// TGEDIT; never the creation stamps). Files are not touched.
DigitalSaveOutcome saveDigital(store::Table& items, const std::string& code,
                               const DigitalForm& form, const std::string& user,
                               const core::DateTime& now,
                               const std::function<bool(const std::string&)>& confirm);

// "Delete this Record": the book window's dialogs; the item's file stays.
catalogue::DeleteOutcome deleteDigital(store::Table& items, const std::string& code,
                                       const std::string& title,
                                       const std::function<bool(const std::string&)>& confirm);

}  // namespace digital
