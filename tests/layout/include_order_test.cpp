// The rooms of src/ stand on each other in one order, and a file includes
// only from its own room or the rooms beneath it:
//   core, store, ui, the subsystems (side by side), app.
// A room above is reached through what it hands down (the table of windows,
// a seam given to a constructor), never by including it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each room's floor; rooms on one floor may include each other.
const std::map<std::string, int>& floors() {
    static const std::map<std::string, int> f{
        {"core", 0},       {"store", 1},       {"ui", 2},          {"catalogue", 3}, {"membership", 3},
        {"circulation", 3}, {"search", 3},      {"digital", 3},     {"printing", 3},  {"backup", 3},
        {"moving", 3},     {"stocktake", 3},   {"schoolyear", 3},  {"webcat", 3},    {"webview", 3},
        {"app", 4},
    };
    return f;
}

fs::path sourceRoot() { return fs::path(TOVIRAK_DATA_DIR).parent_path() / "src"; }

// "file:line: includes room/x.h" for every include of a room above the
// file's own, and "file: room r is in no floor" for a room the order does
// not know (a new room must be given its floor).
std::vector<std::string> upwardIncludes(const fs::path& root) {
    std::vector<std::string> found;
    const std::regex include(R"(^\s*#\s*include\s*"([A-Za-z0-9_]+)/[^"]+")");
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension();
        if (ext != ".h" && ext != ".cpp") continue;
        const fs::path relative = fs::relative(entry.path(), root);
        if (relative.begin() == relative.end() || std::next(relative.begin()) == relative.end())
            continue;  // src/main.cpp: the program itself, above every room
        const std::string room = relative.begin()->string();
        const auto own = floors().find(room);
        if (own == floors().end()) {
            found.push_back(relative.string() + ": room " + room + " is in no floor");
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const auto target = floors().find(m[1].str());
            if (target == floors().end()) {
                found.push_back(relative.string() + ":" + std::to_string(number) + ": includes from room " +
                                m[1].str() + ", which is in no floor");
            } else if (target->second > own->second) {
                found.push_back(relative.string() + ":" + std::to_string(number) + ": includes " +
                                line.substr(line.find('"')));
            }
        }
    }
    return found;
}

std::string lines(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += s + "\n";
    return out;
}

TEST(IncludeOrder, NoRoomIncludesARoomAboveIt) {
    ASSERT_TRUE(fs::is_directory(sourceRoot())) << sourceRoot();
    EXPECT_EQ(lines(upwardIncludes(sourceRoot())), "");
}

// The check itself finds what it is for, in a small tree of its own.
TEST(IncludeOrder, FindsUpwardAndUnknownIncludes) {
    const fs::path root = fs::temp_directory_path() / ("include-order-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const std::map<std::string, std::string> files{
        {"ui/seam.h", "#include \"circulation/loan.h\"\n#include \"store/table.h\"\n"},
        {"circulation/desk.cpp", "#include \"printing/slip.h\"\n  #  include \"app/access.h\"\n"},
        {"app/window.cpp", "#include \"catalogue/book.h\"\n// #include \"nowhere/x.h\" (not an include)\n"},
        {"core/rules.cpp", "#include <QWidget>\n#include \"core/text.h\"\n"},
        {"store/reader.cpp", "#include \"extras/thing.h\"\n"},
        {"gadgets/thing.h", "#pragma once\n"},
    };
    for (const auto& [path, text] : files) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
    auto found = upwardIncludes(root);
    std::sort(found.begin(), found.end());
    fs::remove_all(root);
    EXPECT_EQ(lines(found),
              "circulation/desk.cpp:2: includes \"app/access.h\"\n"
              "gadgets/thing.h: room gadgets is in no floor\n"
              "store/reader.cpp:1: includes from room extras, which is in no floor\n"
              "ui/seam.h:1: includes \"circulation/loan.h\"\n");
}

}  // namespace
