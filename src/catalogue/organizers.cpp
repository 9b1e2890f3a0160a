/*
 * Maintains the name lists behind the organizer buttons. It looks a value up in a list, renames it
 * in the list and in every item row that uses it, and deletes a value that no item uses; it also
 * builds the texts shown around these steps. A NameListKind supplies the list index, the column
 * shared by list and items, the item table with its optional index, and the message words. Rename
 * and delete each run inside one store::Transaction on the list's connection, committed only after
 * every step has succeeded.
 */
#include "catalogue/organizers.h"

#include "core/text.h"
#include "store/connection.h"
#include "store/query.h"
#include "store/sql_dialect.h"
#include "store/table.h"

namespace catalogue {

bool findListValue(store::Table& list, const NameListKind& kind, std::string_view value) {
    // The index is set before opening, so a closed table opens on it. The key is trimmed and ASCII
    // upper-cased: " adventure " is looked up as "ADVENTURE".
    list.setIndexName(kind.listIndex);
    if (!list.isOpen()) list.open();
    return list.findKey({core::asciiUpper(core::trim(value))});
}

std::string renameQuestion(const NameListKind& kind) {
    return std::string("Are you sure to save this ") + kind.word + "?";
}

std::string renameStatement(const NameListKind& kind, std::string_view oldValue,
                            std::string_view newValue) {
    // Both values are trimmed and quoted with store::sqlLiteral; the table and column names come
    // from the kind and are inserted as they are.
    const std::string column = kind.column;
    return "Update " + std::string(kind.itemTable) + "\nSET " + column + "=" +
           store::sqlLiteral(core::trim(newValue)) + "\nWHERE " + column + "=" +
           store::sqlLiteral(core::trim(oldValue));
}

std::string renamedMessage(std::string_view oldValue, std::string_view newValue) {
    return "Congratulation, You just replace the data with successfully.\rfrom: " +
           core::trim(oldValue) + "\rinto : " + core::trim(newValue);
}

std::string listValueNotFoundMessage(const NameListKind& kind, std::string_view value) {
    return core::trim(value) + " not found in the " + kind.word + "-data.";
}

std::string blankNewValueMessage(const NameListKind& kind) {
    return std::string("The new ") + kind.word + " may not be blank.\rNothing was changed.";
}

RenameOutcome renameEverywhere(store::Table& list, const NameListKind& kind,
                               std::string_view oldValue, std::string_view newValue) {
    RenameOutcome out;
    // A blank new name is refused before anything is looked up or opened.
    out.newValue = core::trim(newValue);
    if (out.newValue.empty()) {
        out.message = blankNewValueMessage(kind);
        return out;
    }
    if (!findListValue(list, kind, oldValue)) {
        out.message = listValueNotFoundMessage(kind, oldValue);
        return out;
    }
    store::Connection& library = list.connection();
    try {
        store::Transaction transaction(library);
        // The list row is posted before the item update, both inside the same transaction;
        // copiesChanged takes what execute returns, and commit comes only after that.
        list.edit();
        list.setString(kind.column, out.newValue);
        list.post();
        store::Query rename(library, "qRename", renameStatement(kind, oldValue, out.newValue));
        out.copiesChanged = rename.execute();
        transaction.commit();
    } catch (...) {
        // The list row was rolled back; the table object shows the file again.
        try {
            // Errors during this cleanup are swallowed so that the original exception is the one
            // rethrown; refresh runs only when the table still has a current record.
            list.cancel();
            if (list.hasRecord()) list.refresh();
        } catch (...) {
        }
        throw;
    }
    out.renamed = true;
    out.message = renamedMessage(oldValue, out.newValue);
    return out;
}

std::string stillUsedMessage(std::string_view value, const char* itemWord) {
    return core::asciiUpper(core::trim(value)) + " still used and found in " + itemWord +
           "-data.\rYou can not delete this record, but edit it is "
           "possible.";
}

std::string deletedMessage(std::string_view value) {
    return core::asciiUpper(core::trim(value)) + " was deleted successfully.";
}

ListDeleteOutcome deleteUnusedValue(store::Table& list, store::Table& copies,
                                    const NameListKind& kind, std::string_view value) {
    ListDeleteOutcome out;
    // The same trimmed, upper-cased key serves the index lookup and the LIKE comparison.
    const std::string key = core::asciiUpper(core::trim(value));
    // Whichever way the function leaves, copies goes back to the kind's item index; a failure
    // there is ignored so it cannot replace the result or the exception in flight.
    struct RestoreIndex {
        store::Table& t;
        ~RestoreIndex() {
            try {
                t.setIndexName(index);
            } catch (...) {
            }
        }
        const char* index;
    } restore{copies, kind.itemIndex};
    // The check and the delete hold the library file together, so no copy
    // can take up the value in between.
    store::Transaction transaction(list.connection());
    bool used = false;
    // With an index on the column, a single findKey decides; otherwise the query below decides.
    if (kind.copyIndex) {
        copies.setIndexName(kind.copyIndex);
        if (!copies.isOpen()) copies.open();
        used = copies.findKey({key});
    } else {
        // No index on the column: one exact, case-blind comparison (the
        // dialect compiles a LIKE without wildcards to it); a value holding a
        // wildcard is compared as a pattern, which can only find more.
        store::Query check(list.connection(), "qInUse",
                           "SELECT * FROM " + std::string(kind.itemTable) + " WHERE UPPER(" +
                               kind.column + ") like " + store::sqlLiteral(key));
        check.open();
        used = !check.isEmpty();
    }
    // A used value returns before commit, and nothing has been changed by then.
    if (used) {
        out.message = stillUsedMessage(value, kind.itemWord);
        return out;
    }
    // The list row is located only after the usage check, inside the same transaction, then
    // removed and committed.
    if (!findListValue(list, kind, value)) {
        out.message = listValueNotFoundMessage(kind, value);
        return out;
    }
    list.remove();
    transaction.commit();
    out.deleted = true;
    out.message = deletedMessage(value);
    return out;
}

std::string tableEditorNote(const ListTableKind& kind) {
    return std::string("In this form, you may delete the record. That is mean only in this \"") +
           kind.noteName +
           "\"\rand not delete the record in \"BOOK table\". The same rule when we edit the "
           "record.";
}

}  // namespace catalogue
