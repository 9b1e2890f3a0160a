// The way past the store's objects to the engine (store/engine_access.h:
// SQL in one engine's language, the SQLite handle) is the store's own and
// its tests' and benchmarks'. Windows, printing, the shell and the tools
// never include it, so everything they read and write goes through the
// store's objects, which speak both engines.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path projectRoot() { return fs::path(TOVIRAK_DATA_DIR).parent_path(); }

// "dir/file:line" for every include of the engine hook in a file under src/
// outside src/store, or under tools/, of the tree at `root`.
std::vector<std::string> hookIncludes(const fs::path& root) {
    std::vector<std::string> found;
    const std::regex include(R"(^\s*#\s*include\s*["<]([^">]*/)?engine_access\.h[">])");
    for (const char* top : {"src", "tools"}) {
        if (!fs::is_directory(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            if (!entry.is_regular_file()) continue;
            const fs::path relative = fs::relative(entry.path(), root);
            if (relative.string().rfind("src/store/", 0) == 0) continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number)
                if (std::regex_search(line, include)) found.push_back(relative.string() + ":" + std::to_string(number));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string lines(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += s + "\n";
    return out;
}

TEST(EngineHook, OnlyTheStoreIncludesIt) {
    ASSERT_TRUE(fs::is_directory(projectRoot() / "src")) << projectRoot();
    ASSERT_TRUE(fs::is_regular_file(projectRoot() / "src/store/engine_access.h"));
    EXPECT_EQ(lines(hookIncludes(projectRoot())), "");
}

// The check itself finds what it is for, in a small tree of its own: any
// spelling of the include in a window, printing or a tool; none in the
// store, the tests, the benchmarks or a comment.
TEST(EngineHook, FindsIncludesOutsideTheStore) {
    const fs::path root = fs::temp_directory_path() / ("engine-hook-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const std::map<std::string, std::string> files{
        {"src/ui/grid_models.cpp", "#include \"store/table.h\"\n#include \"store/engine_access.h\"\n"},
        {"src/printing/report_rows.cpp", "\n\n  #  include <store/engine_access.h>\n"},
        {"src/app/access.cpp", "// #include \"store/engine_access.h\" (not an include)\n"},
        {"src/store/table.cpp", "#include \"store/engine_access.h\"\n"},
        {"src/store/server_copy.h", "#include \"engine_access.h\"\n"},
        {"tools/setup/main.cpp", "#include \"../src/store/engine_access.h\"\n"},
        {"tests/store/table_test.cpp", "#include \"store/engine_access.h\"\n"},
        {"bench/bench_library.h", "#include \"store/engine_access.h\"\n"},
    };
    for (const auto& [path, text] : files) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
    const auto found = hookIncludes(root);
    fs::remove_all(root);
    EXPECT_EQ(lines(found),
              "src/printing/report_rows.cpp:3\n"
              "src/ui/grid_models.cpp:2\n"
              "tools/setup/main.cpp:1\n");
}

}  // namespace
