#pragma once
// A system library opened the first time it is needed instead of at start.
// Libraries that only some desks use (the PostgreSQL client with its TLS,
// Kerberos and LDAP libraries, the YAZ toolkit with its XML and TLS chain)
// are a good part of the program's start-up time when they are linked in;
// opened on demand they cost nothing to a desk that never reaches them.

#include <string>
#include <vector>

#include "core/error.h"

namespace core {

class SharedLibrary {
public:
    // Opens the first of `candidates` (a path, or a library name looked up
    // as the program's own libraries are) that loads; it stays loaded for
    // the life of the process. `what` names the library for the user ("the
    // PostgreSQL client library"). Throws core::Error "Cannot load <what>
    // (looked for: ...): ..." with every candidate and the loader's reasons
    // when none loads.
    SharedLibrary(const std::string& what, const std::vector<std::string>& candidates);

    // The function `name` of the library (or of a library it brought in),
    // stored into `function`. Throws core::Error "<file> is not <what>: it
    // has no <name>" when it is missing.
    template <class Function>
    void resolve(const char* name, Function& function) const {
        function = reinterpret_cast<Function>(symbol(name));
    }

    const std::string& file() const { return m_file; }

private:
    void* symbol(const char* name) const;

    std::string m_what;
    std::string m_file;
    void* m_handle = nullptr;
};

// The candidates of a library the program opens on demand: the file named by
// the environment variable `variable` when it is set (and then only that
// file, so tests can offer a missing or a wrong one), otherwise the system's
// library `soname`.
std::vector<std::string> sharedLibraryCandidates(const char* variable, const char* soname);

}  // namespace core
