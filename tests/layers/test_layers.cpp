// The layers of src/ depend one way: every #include "folder/..." of a source file names its own
// folder or one listed below it in kLayers. A new top folder must be given its place here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Bottom first. Folders of one rank stand side by side and may not include each other.
const std::map<std::string, int> kLayers = {
    {"platform", 0}, {"base", 1},    {"logging", 2}, {"xml", 2}, {"framework", 3},
    {"webots", 4},   {"clients", 4}, {"shell", 5},   {"ui", 6},  {"qt", 7}, {"win32ui", 7}, {"app", 8},
};

// "file:line: includes "x" (why)" for every include against the order, in file order.
std::vector<std::string> Violations(const fs::path& src) {
    std::vector<std::string> found;
    // Captures the folder before the first slash and allows blanks around the '#'. Includes in
    // angle brackets and quoted names without a slash, such as "a.moc", do not match and go
    // unchecked.
    static const std::regex include(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(src))
        if (entry.is_regular_file()) {
            auto ext = entry.path().extension();
            if (ext == ".h" || ext == ".cpp") files.push_back(entry.path());
        }
    // Directory iteration has no fixed order; sorting makes the report the same on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        // The generic form has forward slashes on every platform, which the search for '/' and the
        // expected texts rely on.
        std::string rel = fs::relative(file, src).generic_string();
        // The first part of the path decides: "platform/posix/a.cpp" belongs to "platform". A file
        // directly in src has no slash, so this yields its whole name, and the test below reports
        // it.
        std::string own = rel.substr(0, rel.find('/'));
        auto ownLayer = kLayers.find(own);
        if (rel.find('/') == std::string::npos || ownLayer == kLayers.end()) {
            found.push_back(rel + ": lies in no layer");
            continue;
        }
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            std::string target = m[1];
            // Must come before the rank comparison, which would report a folder's includes of
            // itself, its rank not being below its own.
            if (target == own) continue;
            auto targetLayer = kLayers.find(target);
            if (targetLayer == kLayers.end()) continue;  // not one of ours (a generated file)
            // Strictly lower, so folders of one rank are kept apart: xml and logging both have 2,
            // 2 < 2 is false, and the include is reported.
            if (targetLayer->second < ownLayer->second) continue;
            found.push_back(rel + ":" + std::to_string(number) + ": includes \"" + m[1].str() + "/...\" (" +
                            own + " may not use " + target + ")");
        }
    }
    return found;
}

TEST(Layers, EveryIncludeOfTheSourceTreeGoesDown) {
    std::vector<std::string> found = Violations(fs::path(ZE_SOURCE_TREE) / "src");
    std::string all;
    // Gathers the violations into one message, so a single run shows the whole list.
    for (const auto& v : found) all += v + "\n";
    EXPECT_TRUE(found.empty()) << all;
}

TEST(Layers, TheCheckFindsWhatGoesUpOrSideways) {
    struct Case {
        const char* file;
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"logging/a.cpp", "#include \"base/x.h\"\n#include \"logging/y.h\"\n#include <vector>\n", {}},
        {"logging/a.cpp", "// one\n#include \"framework/unProgram.h\"\n",
         {"logging/a.cpp:2: includes \"framework/...\" (logging may not use framework)"}},
        {"xml/a.h", "  #  include \"logging/unLogGlobals.h\"\n",
         {"xml/a.h:1: includes \"logging/...\" (xml may not use logging)"}},
        {"platform/posix/a.cpp", "#include \"platform/files.h\"\n#include \"base/unGlobals.h\"\n",
         {"platform/posix/a.cpp:2: includes \"base/...\" (platform may not use base)"}},
        {"qt/forms/a.cpp", "#include \"shell/x.h\"\n#include \"qt/platform/y.h\"\n#include \"a.moc\"\n", {}},
        {"ui/logwindow/a.cpp", "#include \"shell/x.h\"\n#include \"qt/y.h\"\n",
         {"ui/logwindow/a.cpp:2: includes \"qt/...\" (ui may not use qt)"}},
        {"win32ui/a.cpp", "#include \"ui/x.h\"\n#include \"qt/y.h\"\n",
         {"win32ui/a.cpp:2: includes \"qt/...\" (win32ui may not use qt)"}},
        {"tools/a.cpp", "#include \"base/x.h\"\n", {"tools/a.cpp: lies in no layer"}},
    };
    for (const Case& c : cases) {
        // A new folder per case, so that files of earlier cases are not found again.
        testsupport::TempDir dir;
        fs::path src = fs::path(dir.path()) / "src";
        fs::create_directories((src / c.file).parent_path());
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before Violations reads it.
        std::ofstream(src / c.file) << c.text;
        EXPECT_EQ(Violations(src), c.expected) << c.file;
    }
}

}  // namespace
