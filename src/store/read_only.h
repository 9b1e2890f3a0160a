#pragma once
// Connections that only read, kept so by the engine itself.

namespace store {

class Connection;

// From here on the engine refuses every statement of the open `connection`
// that would change something (core::Error), whoever wrote it. On a file,
// the connection also keeps `cacheKiB` kibibytes of the file's pages in
// memory (a reader asking for pages spread over the whole file finds the
// ones asked for again there); a server keeps its own cache. Throws
// core::Error when the engine refuses.
void keepFromWriting(Connection& connection, int cacheKiB);

}  // namespace store
