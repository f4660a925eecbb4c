// The configuration saved over a file the user made read-only, under wine: refused, the mark and
// the old contents kept, and the document says why.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
#include "test_support.h"
#include "xml/unXml.h"

namespace {

TEST(WindowsSave, AReadOnlyConfigurationIsNotSavedOver) {
    testsupport::TempDir dir;
    const std::string path = dir / "cfg.xml";
    const std::wstring wide(path.begin(), path.end());
    ASSERT_TRUE(platform::WriteWholeFile(path, "old"));
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    TNordXmlDocument1 doc;
    EXPECT_FALSE(doc.Save(platform::FromAnsi(path)));
    const std::u16string why = platform::FromAnsi(doc.SaveErrorText());
    EXPECT_NE(why.find(platform::FromAnsi(path)), std::u16string::npos) << doc.SaveErrorText();
    EXPECT_NE(why.find(u"только для чтения"), std::u16string::npos) << doc.SaveErrorText();
    EXPECT_EQ(testsupport::ReadFile(path), "old");
    EXPECT_TRUE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(testsupport::FolderEntries(dir.path()).size(), 1u) << "no temporary file left";
    // Once the user takes the mark off, the same save goes through.
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(doc.Save(platform::FromAnsi(path))) << doc.SaveErrorText();
    EXPECT_EQ(testsupport::ReadFile(path), doc.SaveToString());
}

}  // namespace
