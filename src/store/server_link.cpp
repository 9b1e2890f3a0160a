#include "store/server_link.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/error.h"
#include "core/text.h"

namespace store {

std::optional<ServerLink> readServerLink(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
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
