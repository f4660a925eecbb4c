// ulm-logsystem's COM server for the tests: registered in the test's prefix with a file of its
// own for the lines, unregistered after.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace comtest {

extern const char* const kInfo;
extern const char* const kConfig;
extern const char* const kWork;
// The class identifiers ulm-logsystem registers, in the order Info, Config, Work.
extern const wchar_t* const kClassIds[3];

// Runs ulm-logsystem with `arguments` and returns its exit code (-1 when it could not be run).
int RunLogSystem(const std::wstring& arguments);

// The lines of a UTF-8 file, without their line feeds.
std::vector<std::u16string> ReadLines(const std::wstring& path);

// Whether HKCU\Software\Classes\<key> exists.
bool UserClassKeyExists(const std::wstring& key);

class ComLogService : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<std::u16string> Lines() const { return ReadLines(output); }

    std::wstring output;  // where the server writes its lines
};

}  // namespace comtest
