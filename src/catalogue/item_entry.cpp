/*
 * Builds the texts of the shared SAVE and delete dialogs and runs both flows against the kind's
 * item table, with the confirmation, the field writing and the refusal check supplied by the
 * window as callbacks. saveItem asks first and only then finds the row by its code, so it writes
 * to the row currently stored under that code. deleteItem looks the item up before and after
 * asking, and applies the refusal check at both points. The level, age-key and age-value rules are
 * plain functions with no shared state.
 */
#include "catalogue/item_entry.h"

#include "catalogue/item_codes.h"
#include "core/text.h"
#include "store/table.h"

namespace catalogue {

// The code is shown exactly as passed; only the title is trimmed. Lines are split by a carriage
// return, as in the other dialog texts.
std::string saveQuestion(std::string_view code, std::string_view title) {
    return "This: \"" + std::string(code) + "\"\rtitle:\"" + core::trim(title) +
           "\"\rwill be save?";
}

std::string notFoundRegisterAgainMessage(std::string_view code) {
    // Messages that name the code go through codeKey, so they show it trimmed and upper-cased, the
    // form it is looked up in.
    return codeKey(code) + ", tidak ketemu. Daftarkan lagi.";
}

std::string notPostedMessage(std::string_view code) { return codeKey(code) + ", tidak diposting."; }

std::string deleteQuestion(std::string_view code, std::string_view title) {
    return "Is this: \"" + std::string(code) + "\"\r\"" + core::trim(title) + "\" will be delete?";
}

std::string deleteNotFoundMessage(std::string_view code) { return codeKey(code) + ", not found."; }

std::string notDeletedMessage(std::string_view code) { return codeKey(code) + ", not deleted."; }

ItemSaved saveItem(store::Table& items, const ItemCodeKind& kind, const std::string& code,
                   const std::string& title, const std::function<bool(const std::string&)>& confirm,
                   const std::function<void(store::Table&)>& write) {
    ItemSaved out;
    // The question comes before any lookup, so a Cancel returns without touching the table.
    if (!confirm(saveQuestion(code, title))) {
        out.message = notPostedMessage(code);
        return out;
    }
    // The lookup follows the question, so an item deleted elsewhere while the question was open
    // gives the register-again message instead of a write to whatever row was current.
    if (!findItem(items, kind, code)) {
        out.message = notFoundRegisterAgainMessage(code);
        return out;
    }
    items.edit();
    // If write throws, the pending edit is cancelled so the table does not stay in edit state, and
    // the same exception is rethrown; post runs only after write has finished.
    try {
        write(items);
    } catch (...) {
        items.cancel();
        throw;
    }
    items.post();
    out.saved = true;
    return out;
}

DeleteOutcome deleteItem(store::Table& items, const ItemCodeKind& kind, const std::string& code,
                         const std::string& title,
                         const std::function<bool(const std::string&)>& confirm,
                         const std::function<std::string(const store::Table&)>& refuse) {
    DeleteOutcome out;
    if (!findItem(items, kind, code)) {
        out.message = deleteNotFoundMessage(code);
        return out;
    }
    // The assignment keeps refuse's text in out.message; an empty text means no refusal and the
    // flow goes on. When refuse is unset, the check is skipped.
    if (refuse && !(out.message = refuse(items)).empty()) return out;
    // Set before the question is shown, so a caller can tell a Cancel (asked, not deleted) from an
    // earlier refusal.
    out.asked = true;
    if (!confirm(deleteQuestion(code, title))) {
        out.message = notDeletedMessage(code);
        return out;
    }
    // Looked up again: another workstation may have deleted or changed it meanwhile.
    if (!findItem(items, kind, code)) return out;
    // The refusal check runs again on the freshly found row, because its fields may have changed
    // while the question was open.
    if (refuse && !(out.message = refuse(items)).empty()) return out;
    items.remove();
    out.deleted = true;
    return out;
}

// Levels 0 to 2 give both flags and level 3 the organizers only; negative levels and anything
// above 3 fall through to the default, both false. For example, level 5 gives organizers false and
// deleteButton false.
LevelVisibility visibilityForLevel(int level) {
    if (level >= 0 && level <= 2) return {true, true};
    if (level == 3) return {true, false};
    return {};
}

bool ageCharacterAccepted(char32_t character) {
    if (character >= U'0' && character <= U'9') return true;
    // Backspace and the other control characters type nothing themselves
    // (Ctrl+V among them: a paste is checked before anything is written).
    return character < 0x20 || character == 0x7f;
}

// Example: " 14 " trims to "14", parses and holds only digits, so it is valid. "+5" and "-3" fail
// the digits-only scan, whatever parseInteger makes of them.
bool validAge(std::string_view typed) {
    const std::string age = core::trim(typed);
    if (age.empty()) return true;
    const auto n = core::parseInteger(age);
    // Both checks must hold: a failed parse rejects the text, and the digit scan rejects any sign
    // or other character that the parse might let through.
    return n && *n >= 0 && age.find_first_not_of("0123456789") == std::string::npos;
}

std::string invalidAgeMessage(std::string_view typed) {
    return "\"" + core::trim(typed) +
           "\" is not a valid age.\rAges takes a whole number of years, "
           "such as 0 or 14.";
}

}  // namespace catalogue
