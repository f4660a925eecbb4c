// Tests of TNordFormMain: the configuration file, its folders and the form's own hub.
#include "forms_support.h"

#include <QApplication>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "qt/forms/Nord_Form_Main.h"

namespace {

using namespace forms_test;
using testsupport::U16;

// Each case starts with no file on disk, so LoadConfig only resolves the path, makes the folder
// and builds the document and hub in memory. SaveConfig then writes the file and drops all of it,
// and a second form proves that the file can be read back.
TEST_F(MainForm, LoadConfigFindsTheFileInEachFolderCaseAndSaveConfigWritesIt) {
    struct Case {
        const char* name;
        std::string fileName, filePath;
        std::string expected;
    };
    // A name that already has a folder wins over ConfigFilePath, a bare name is joined to it, and
    // an empty name becomes ZE_Dadadi.config. With both empty the folder is that of the program.
    const Case cases[] = {
        {"name empty, folder set", "", temp_ / "cfg/deep/", temp_ / "cfg/deep/ZE_Dadadi.config"},
        {"full path ignores the folder", temp_ / "other/my.config", temp_ / "cfg/", temp_ / "other/my.config"},
        {"both empty", "", "", exeDir() + "ZE_Dadadi.config"},
        {"bare name, folder set", "named.xml", temp_ / "cfg2/", temp_ / "cfg2/named.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TNordFormMain form;
        EXPECT_EQ(form.LogID, 123);
        EXPECT_EQ(form.LogName, "ZE_Dadadi");
        form.ConfigFileName = U16(c.fileName);
        form.ConfigFilePath = U16(c.filePath);
        // No file exists to restore from, so these values survive LoadConfig and are what
        // SaveConfig writes: width 333 is found in the file below, and position 11, 22 in the
        // second form.
        form.move(11, 22);
        form.resize(333, 144);
        form.LoadConfig();

        // The resolved full path is written back into ConfigFileName, so a later SaveConfig needs
        // no second resolution.
        EXPECT_EQ(form.ConfigFileName, U16(c.expected));
        EXPECT_TRUE(platform::DirectoryExists(platform::ExtractFilePath(c.expected))) << "made by LoadConfig";
        EXPECT_FALSE(platform::PathExists(c.expected)) << "nothing written yet";
        ASSERT_NE(form.FConfigDocument, nullptr);
        ASSERT_NE(form.FPlacementNode, nullptr);
        EXPECT_EQ(form.FPlacementNode->Name(), u"FormMain");
        ASSERT_NE(form.FOwnedLogDocuments, nullptr);
        // FLogDocuments only points at the hub that FOwnedLogDocuments owns, so the two have to be
        // cleared together.
        EXPECT_EQ(form.FLogDocuments, form.FOwnedLogDocuments.get());
        EXPECT_EQ(form.FOwnedLogDocuments->DocumentCount(), 0u) << "LogTypeSet is empty";

        form.SaveConfig();
        EXPECT_EQ(form.FConfigDocument, nullptr);
        EXPECT_EQ(form.FPlacementNode, nullptr);
        EXPECT_EQ(form.FOwnedLogDocuments, nullptr);
        EXPECT_EQ(form.FLogDocuments, nullptr);

        // A fresh document reads the file from disk, so these checks cover what was written and
        // not what the form held in memory.
        auto saved = TNordXmlDocument1::Create(U16(c.expected));
        ASSERT_NE(saved->Root(), nullptr);
        EXPECT_EQ(saved->Root()->Name(), u"Config");
        EXPECT_EQ(ChildNames(*saved->Root()), (std::vector<std::u16string>{u"FormMain", u"Logs"}));
        const TNordXmlNode1* placement = saved->Root()->FindChild(u"FormMain");
        EXPECT_EQ(ChildNames(*placement), (std::vector<std::u16string>{u"Left", u"Top", u"Width", u"Height",
                                                                       u"WindowState", u"Caption"}));
        EXPECT_EQ(placement->FindChild(u"Width")->Text(), u"333");
        const TNordXmlNode1* logs = saved->Root()->FindChild(u"Logs");
        // The Logs node is written even though the hub has no documents to store in it.
        EXPECT_EQ(logs->ChildCount(), 0);
        EXPECT_EQ(logs->Text(), u"");

        // The next LoadConfig reads the placement back.
        TNordFormMain again;
        again.ConfigFileName = U16(c.expected);
        again.LoadConfig();
        EXPECT_EQ(again.pos(), QPoint(11, 22));
        EXPECT_EQ(again.size(), QSize(333, 144));
        again.SaveConfig();
    }
}

// A form whose placement cannot be restored.
class BrokenPlacementForm : public TNordFormMain {
public:
    // The throw comes before any base code runs, so nothing of the placement is applied when
    // LoadConfig calls this override.
    bool LoadPlacement() override { throw std::runtime_error("placement broke"); }
};

// A failed restore must not cost the form its hub or its document, and a failed write must not
// keep SaveConfig from releasing what LoadConfig made.
TEST_F(MainForm, FailuresBeforeTheHubAreSwallowedAndAnUnwritableFileToo) {
    BrokenPlacementForm broken;
    EXPECT_NO_THROW(broken.LoadConfig());
    ASSERT_NE(broken.FOwnedLogDocuments, nullptr);
    EXPECT_EQ(broken.FLogDocuments, broken.FOwnedLogDocuments.get());
    ASSERT_NE(broken.FConfigDocument, nullptr);
    // Both nodes are there although the restore threw, so the form can still save into them.
    EXPECT_EQ(ChildNames(*broken.FConfigDocument->Root()), (std::vector<std::u16string>{u"FormMain", u"Logs"}));

    // A regular file where the configuration folder should be: nothing can be written.
    TNordFormMain form;
    ASSERT_TRUE(platform::WriteWholeFile(temp_ / "blocked", "x"));
    // "blocked" is a file, so the folder "blocked/sub" cannot be made under it, and LoadConfig has
    // to carry on without it.
    form.ConfigFileName = U16(temp_ / "blocked/sub/ZE_Dadadi.config");
    EXPECT_NO_THROW(form.LoadConfig());
    ASSERT_NE(form.FOwnedLogDocuments, nullptr);
    EXPECT_NO_THROW(form.SaveConfig());
    EXPECT_EQ(form.FOwnedLogDocuments, nullptr);
    EXPECT_EQ(form.FConfigDocument, nullptr);
    EXPECT_EQ(form.FPlacementNode, nullptr);
    EXPECT_FALSE(platform::PathExists(temp_ / "blocked/sub"));
}

}  // namespace
