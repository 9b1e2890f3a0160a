#include "store/server_link.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/error.h"
#include "core/text.h"
#include "store/table_locks.h"

namespace store {

namespace {
constexpr std::size_t kServerLinkMaxSize = 64 * 1024;
}  // namespace

std::optional<ServerLink> readServerLink(const std::string& path) {
    // The file may be a database this process has open: it is read through a
    // kept handle, since closing a descriptor of it would drop the engine's
    // locks held by the other connections (and a desk's write could then meet
    // another's). A link file is a few short lines; anything longer is not one.
    const auto head = readFileHead(path, kServerLinkMaxSize);
    if (!head) return std::nullopt;
    std::istringstream in(*head);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != kServerLinkMagic) return std::nullopt;
    ServerLink link;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = core::trim(line.substr(0, eq));
        const std::string value = core::trim(line.substr(eq + 1));
        if (key == "conninfo") link.conninfo = value;
        else if (key == "schema") link.schema = value;
    }
    if (link.conninfo.empty() || link.schema.empty())
        throw core::Error("The server link file \"" + path + "\" names no " +
                          (link.conninfo.empty() ? "connection string" : "schema"));
    return link;
}

void writeServerLink(const std::string& path, const ServerLink& link) {
    if (link.conninfo.find('\n') != std::string::npos || link.schema.find('\n') != std::string::npos)
        throw core::Error("A connection string or schema name cannot span lines");
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << kServerLinkMagic << "\n"
            << "conninfo=" << link.conninfo << "\n"
            << "schema=" << link.schema << "\n";
        out.flush();
        if (!out) {
            std::remove(part.c_str());
            throw core::Error("Cannot write the server link file \"" + path + "\"");
        }
    }
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    if (ec) {
        std::remove(part.c_str());
        throw core::Error("Cannot write the server link file \"" + path + "\": " + ec.message());
    }
}

std::string serverSchemaOf(DatabaseFile file) {
    switch (file) {
        case DatabaseFile::Users: return "tovirak_users";
        case DatabaseFile::Library: return "tovirak_library";
        case DatabaseFile::Workstation: break;
    }
    return "tovirak_workstation";
}

}  // namespace store
