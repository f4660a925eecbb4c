// Helpers shared by the form tests: a fixture whose executable seems to live in a temp folder.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "test_support.h"
#include "xml/unXml.h"

namespace forms_test {

inline std::vector<std::u16string> ChildNames(const TNordXmlNode1& node) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < node.ChildCount(); ++i)
        out.push_back(node.Children().Item(i)->Name());
    return out;
}

// The executable seems to live in <temp>/bin/ for the test's length.
class MainForm : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetAnsiCodePage("UTF-8");
        ASSERT_TRUE(platform::CreateDir(exeDir()));
        platform::SetExePathForTesting(exeDir() + "ZE_Dadadi");
    }
    void TearDown() override {
        platform::SetExePathForTesting("");
        platform::ResetAnsiCodePage();
    }
    // With its separator.
    std::string exeDir() const { return temp_ / testsupport::Native("bin/"); }
    // A folder beside the executable's, as the module system names it.
    std::string exeSubfolder(const std::string& name) const { return exeDir() + name + platform::PathDelim; }

    testsupport::TempDir temp_;
};

}  // namespace forms_test
