#pragma once
// The files of the digital collection: a network item's file lies in the
// folder "digital" under the database directory. When a new item is created
// the chosen file moves, inside that folder, to a name that carries the item
// code in front ("2201205140001_report.pdf"), so files of different items
// never clash and the code can be read from the name.

#include <string>
#include <string_view>

namespace digital {

inline constexpr const char* kDigitalFolder = "digital";

// The folder itself: database directory + "digital/".
std::string digitalDirectory(const std::string& databaseDirectory);

// The reference stored in SIMPANFILE for a network item, written with a
// backslash as the stored references are: "digital\" + code + "_" + name.
std::string lanReference(std::string_view code, std::string_view fileName);

// A stored reference as a path on this machine: the database directory
// followed by the trimmed reference, its backslashes turned into "/".
std::string referencePath(const std::string& databaseDirectory, std::string_view reference);

// Whether a stored reference names a file inside the digital folder: its
// first part (after turning "\\" into "/") is "digital", a file name follows,
// and no part is "..". A reference outside it (an absolute path, "../x",
// "digital\\..\\x", another folder of the installation) is never written
// by SAVE nor opened.
bool insideDigitalFolder(std::string_view reference);
std::string outsideDigitalFolderMessage(std::string_view reference);

inline constexpr const char* kFileNotFound =
    "File not found.\rsuggestion: should be placed on the datasever,\rand make sure, not used by "
    "another user.";
std::string cannotDeleteMessage(std::string_view source);
std::string cannotCopyMessage(std::string_view source, std::string_view target,
                              std::string_view reason);

struct FileMove {
    enum class Result {
        Moved,          // the file now lies under its code-prefixed name only
        SourceMissing,  // nothing there to move (or not a file): nothing touched
        CopyFailed,     // the source stays as it was, no target was written
        SourceKept,     // the target is in place, the source could not be removed
    };
    Result result = Result::Moved;
    std::string message;  // what to tell the librarian (empty when moved)
};

// Moves digital/<name> to digital/<code>_<name> (names trimmed), replacing a
// file of the target name. One rename where the file system allows it, so
// the file is never half written nor gone from both names; otherwise a copy
// to a temporary name in the same folder, a rename into place and the
// removal of the source.
FileMove storeLanFile(const std::string& databaseDirectory, std::string_view code,
                      std::string_view fileName);

}  // namespace digital
