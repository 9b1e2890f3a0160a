#include "core/shared_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace core {

SharedLibrary::SharedLibrary(const std::string& what, const std::vector<std::string>& candidates) : m_what(what) {
    std::string reasons;
    for (const std::string& file : candidates) {
        // Resolved at once, so that a broken library fails here and not at a
        // first call somewhere in the middle of a statement; local, so its
        // names never stand in for anyone else's.
        if (void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            m_handle = handle;
            m_file = file;
            return;
        }
        const char* why = dlerror();
        if (!reasons.empty()) reasons += "; ";
        reasons += why ? why : file + ": unknown reason";
    }
    std::string tried;
    for (const std::string& file : candidates) tried += (tried.empty() ? "" : ", ") + file;
    throw Error("Cannot load " + what + " (looked for: " + tried + "): " + reasons);
}

void* SharedLibrary::symbol(const char* name) const {
    dlerror();
    void* found = dlsym(m_handle, name);
    if (!found) throw Error(m_file + " is not " + m_what + ": it has no " + name);
    return found;
}

std::vector<std::string> sharedLibraryCandidates(const char* variable, const char* soname) {
    const char* chosen = std::getenv(variable);
    if (chosen && *chosen) return {chosen};
    return {soname};
}

}  // namespace core
