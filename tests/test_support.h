// Small helpers shared by the tests: temporary folders, file contents, UTF-8 literals.
#pragma once
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"

namespace testsupport {

// A fresh temporary folder, removed with everything in it at the end of the scope.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "ze_test_") : path_(platform::MakeTempDir(prefix)) {}
    ~TempDir() { platform::RemoveTree(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // With trailing separator.
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::string s;
    platform::ReadWholeFile(path, s);
    return s;
}

// The names of everything in a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string U8(std::u16string_view s) { return platform::Utf16ToUtf8(s); }
inline std::u16string U16(std::string_view s) { return platform::Utf8ToUtf16(s); }

}  // namespace testsupport
