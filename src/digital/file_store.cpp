/*
 * Maps digital-item references onto the file system and moves a newly chosen LAN file to its
 * code-prefixed name. lanReference writes references with a backslash; referencePath and
 * insideDigitalFolder turn backslashes into "/" before they use a reference. storeLanFile works
 * only inside the digital directory built from the database directory. It reports through FileMove
 * instead of throwing, since every file-system call takes an error_code.
 */
#include "digital/file_store.h"

#include <filesystem>
#include <system_error>

#include "core/text.h"

namespace fs = std::filesystem;

namespace digital {

// Adds "/" only when the directory is non-empty and lacks one, so "/data" and "/data/" both give
// "/data/digital/". An empty directory gives the relative "digital/".
std::string digitalDirectory(const std::string& databaseDirectory) {
    std::string dir = databaseDirectory;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + kDigitalFolder + "/";
}

std::string lanReference(std::string_view code, std::string_view fileName) {
    return std::string(kDigitalFolder) + "\\" + core::trim(code) + "_" + core::trim(fileName);
}

// Example: directory "/data" and reference "digital\2201_a.pdf" give "/data/digital/2201_a.pdf".
// No separator is added when either side is empty or the reference already starts with "/".
std::string referencePath(const std::string& databaseDirectory, std::string_view reference) {
    std::string relative = core::trim(reference);
    for (char& c : relative)
        if (c == '\\') c = '/';
    std::string dir = databaseDirectory;
    if (!dir.empty() && dir.back() != '/' && !relative.empty() && relative.front() != '/')
        dir += '/';
    return dir + relative;
}

bool insideDigitalFolder(std::string_view reference) {
    std::string relative = core::trim(reference);
    for (char& c : relative)
        if (c == '\\') c = '/';
    // Example: "digital\..\x" splits into digital, .., x and is refused at the "..", while
    // "digital\sub\a.pdf" passes.
    const std::vector<std::string> parts = core::split(relative, '/');
    // "digital" first (so no leading "/"), then at least one named part.
    if (parts.size() < 2 || parts.front() != kDigitalFolder) return false;
    // Records whether any part after "digital" is a real name rather than empty or ".".
    bool named = false;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i] == "..") return false;
        if (!parts[i].empty() && parts[i] != ".") named = true;
    }
    // The last part must be a name: "digital\\" alone is the folder itself.
    return named && !parts.back().empty() && parts.back() != ".";
}

std::string outsideDigitalFolderMessage(std::string_view reference) {
    return "\"" + core::trim(reference) +
           "\" is not a file of the digital directory.\rA File Location of a LAN item is "
           "digital\\ followed by the file name.";
}

std::string cannotDeleteMessage(std::string_view source) {
    return "Can`t delete, " + std::string(source) +
           "\rcos that file used by another user\rso, please delete it manualy to make digital "
           "directory clean.";
}

std::string cannotCopyMessage(std::string_view source, std::string_view target,
                              std::string_view reason) {
    return "Can`t copy " + std::string(source) + " to " + std::string(target) + ": " +
           std::string(reason);
}

FileMove storeLanFile(const std::string& databaseDirectory, std::string_view code,
                      std::string_view fileName) {
    FileMove out;
    const std::string dir = digitalDirectory(databaseDirectory);
    // The name and code are trimmed as in lanReference, so the file ends up under the name
    // SIMPANFILE records.
    const std::string name = core::trim(fileName);
    const std::string source = dir + name;
    const std::string target = dir + core::trim(code) + "_" + name;

    std::error_code ec;
    // Without a name the source is the folder itself, which is no file.
    if (name.empty() || !fs::is_regular_file(fs::path(source), ec)) {
        out.result = FileMove::Result::SourceMissing;
        out.message = kFileNotFound;
        return out;
    }

    // Same folder: one rename replaces the target and removes the source at once.
    fs::rename(fs::path(source), fs::path(target), ec);
    // On success the result stays at its default, Moved, with an empty message.
    if (!ec) return out;

    // The rename was refused: copy under a temporary name beside the target,
    // rename that into place, then remove the source.
    const std::string temporary = target + ".part";
    std::error_code copyError;
    fs::copy_file(fs::path(source), fs::path(temporary), fs::copy_options::overwrite_existing,
                  copyError);
    // copyError is reused: a failed rename into place takes the same branch as a failed copy, and
    // the temporary file is removed in either case.
    if (!copyError) fs::rename(fs::path(temporary), fs::path(target), copyError);
    if (copyError) {
        std::error_code ignored;
        fs::remove(fs::path(temporary), ignored);
        out.result = FileMove::Result::CopyFailed;
        out.message = cannotCopyMessage(source, target, copyError.message());
        return out;
    }
    std::error_code removeError;
    // remove returns false when nothing was removed. That, or an error, leaves the target in place
    // with the source still there, reported as SourceKept.
    if (!fs::remove(fs::path(source), removeError) || removeError) {
        out.result = FileMove::Result::SourceKept;
        out.message = cannotDeleteMessage(source);
    }
    return out;
}

}  // namespace digital
