#pragma once
// What the two entry windows (book copies and digital items) share once an
// item code is on the form: the SAVE and delete dialogs with their messages,
// the rewrite of the item found by its code, the level rules and the age
// field's keys. Each window supplies only the fields it writes.

#include <functional>
#include <string>
#include <string_view>

namespace store {
class Table;
}

namespace catalogue {

struct ItemCodeKind;

inline constexpr const char* kInvalidKey = "Invalid key";
inline constexpr const char* kDefaultAge = "0";

std::string saveQuestion(std::string_view code, std::string_view title);
std::string notFoundRegisterAgainMessage(std::string_view code);
std::string notPostedMessage(std::string_view code);

std::string deleteQuestion(std::string_view code, std::string_view title);
std::string deleteNotFoundMessage(std::string_view code);
std::string notDeletedMessage(std::string_view code);

struct ItemSaved {
    bool saved = false;
    std::string message;  // information to show when not saved
};

// SAVE after the form passed the window's checks: asks the save question; on
// OK looks the code up in the kind's item table and, when found, edits the
// row, lets `write` set the fields and posts it. Cancel gives the "not
// posted" message, a vanished item the "register again" message; nothing is
// written then. A failure inside `write` cancels the edit and rises.
ItemSaved saveItem(store::Table& items, const ItemCodeKind& kind, const std::string& code,
                   const std::string& title, const std::function<bool(const std::string&)>& confirm,
                   const std::function<void(store::Table&)>& write);

struct DeleteOutcome {
    bool asked = false;    // the question was shown
    bool deleted = false;  // the row is gone
    std::string message;   // information to show (empty: nothing)
};

// "Delete this Record": refuses a code that is not there, or an item
// `refuse` finds a reason against (its message), asks, and on OK deletes the
// item if it is still there and still not refused. `refuse` may be empty.
DeleteOutcome deleteItem(store::Table& items, const ItemCodeKind& kind, const std::string& code,
                         const std::string& title,
                         const std::function<bool(const std::string&)>& confirm,
                         const std::function<std::string(const store::Table&)>& refuse);

// Levels 0 to 2 see the organizer buttons and "Delete this Record", level 3
// the organizer buttons only, every other level neither.
struct LevelVisibility {
    bool organizers = false;
    bool deleteButton = false;
};
LevelVisibility visibilityForLevel(int level);

// The age field takes the digits 0 to 9 and Backspace; any other character
// typed is refused with kInvalidKey. Keys that type nothing (arrows, Enter)
// are not characters and pass.
bool ageCharacterAccepted(char32_t character);

// The age as typed: empty counts as 0; otherwise a whole number of years.
bool validAge(std::string_view typed);
std::string invalidAgeMessage(std::string_view typed);

}  // namespace catalogue
