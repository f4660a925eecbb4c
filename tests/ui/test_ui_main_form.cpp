// Tests of TNordFormMain (the configuration file, its folders and the form's own hub) and of
// TfmMain (its resource, its creation and destroy steps), over in-memory windows.
#include "ui_forms_support.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/unLogDocuments.h"
#include "shell/Nord_QM_Program_Webots.h"
#include "ui/forms/Nord_Form_Main.h"
#include "ui/forms/unMain.h"

namespace {

using namespace forms_test;
using testsupport::Native;
using testsupport::U16;

// Runs a load, save and reload round trip for four ways of filling ConfigFileName and
// ConfigFilePath. After LoadConfig, ConfigFileName must hold the resolved full path: an empty name
// becomes ZE_Dadadi.config in the given folder, or in exeDir() when the folder is empty too; a
// bare name is joined to the folder; a name that already has a path ignores it.
TEST_F(MainForm, LoadConfigFindsTheFileInEachFolderCaseAndSaveConfigWritesIt) {
    struct Case {
        const char* name;
        std::string fileName, filePath;
        std::string expected;
    };
    const Case cases[] = {
        {"name empty, folder set", "", temp_ / Native("cfg/deep/"), temp_ / Native("cfg/deep/ZE_Dadadi.config")},
        {"full path ignores the folder", temp_ / Native("other/my.config"), temp_ / Native("cfg/"),
         temp_ / Native("other/my.config")},
        {"both empty", "", "", exeDir() + "ZE_Dadadi.config"},
        {"bare name, folder set", "named.xml", temp_ / Native("cfg2/"), temp_ / Native("cfg2/named.xml")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TNordFormMain form;
        EXPECT_EQ(form.LogID, 123);
        EXPECT_EQ(form.LogName, "ZE_Dadadi");
        form.ConfigFileName = U16(c.fileName);
        form.ConfigFilePath = U16(c.filePath);
        // No file exists yet, so LoadConfig has nothing to restore over these bounds. They must
        // reach the file through SaveConfig and come back in the second form.
        form.Window().SetBounds(TBounds{11, 22, 333, 144});
        form.LoadConfig();

        EXPECT_EQ(form.ConfigFileName, U16(c.expected));
        // ExtractFilePath drops the file name, so for "cfg/deep/ZE_Dadadi.config" the folder
        // tested is "cfg/deep/", both levels of it.
        EXPECT_TRUE(platform::DirectoryExists(platform::ExtractFilePath(c.expected))) << "made by LoadConfig";
        EXPECT_FALSE(platform::PathExists(c.expected)) << "nothing written yet";
        // ASSERT stops the test here on null, because the next checks dereference these pointers.
        ASSERT_NE(form.FConfigDocument, nullptr);
        ASSERT_NE(form.FPlacementNode, nullptr);
        EXPECT_EQ(form.FPlacementNode->Name(), u"FormMain");
        ASSERT_NE(form.FOwnedLogDocuments, nullptr);
        // FOwnedLogDocuments owns the hub and FLogDocuments only points at it, so after SaveConfig
        // both have to be null together.
        EXPECT_EQ(form.FLogDocuments, form.FOwnedLogDocuments.get());
        EXPECT_EQ(form.FOwnedLogDocuments->DocumentCount(), 0u) << "LogTypeSet is empty";

        // Saving also ends the session: the hub, the document and the node into it are released,
        // and a form must call LoadConfig again before it has them back.
        form.SaveConfig();
        EXPECT_EQ(form.FConfigDocument, nullptr);
        EXPECT_EQ(form.FPlacementNode, nullptr);
        EXPECT_EQ(form.FOwnedLogDocuments, nullptr);
        EXPECT_EQ(form.FLogDocuments, nullptr);

        // A new document reads the file from disk, so the checks below concern what was written
        // and not what the form held in memory.
        auto saved = TNordXmlDocument1::Create(U16(c.expected));
        ASSERT_NE(saved->Root(), nullptr);
        EXPECT_EQ(saved->Root()->Name(), u"Config");
        // The vectors compare names and order, so moving a step of the save shows up here.
        EXPECT_EQ(ChildNames(*saved->Root()), (std::vector<std::u16string>{u"FormMain", u"Logs"}));
        const TNordXmlNode1* placement = saved->Root()->FindChild(u"FormMain");
        EXPECT_EQ(ChildNames(*placement), (std::vector<std::u16string>{u"Left", u"Top", u"Width", u"Height",
                                                                       u"WindowState", u"Caption"}));
        EXPECT_EQ(placement->FindChild(u"Width")->Text(), u"333");
        const TNordXmlNode1* logs = saved->Root()->FindChild(u"Logs");
        // With no log documents in the hub, the Logs element is still written, but without
        // children or text.
        EXPECT_EQ(logs->ChildCount(), 0);
        EXPECT_EQ(logs->Text(), u"");

        // The next LoadConfig reads the placement back.
        TNordFormMain again;
        // The full path is enough; ConfigFilePath stays unset in this form.
        again.ConfigFileName = U16(c.expected);
        again.LoadConfig();
        EXPECT_EQ(again.Window().Bounds(), (TBounds{11, 22, 333, 144}));
        again.SaveConfig();
    }
}

// A form whose placement cannot be restored.
class BrokenPlacementForm : public TNordFormMain {
public:
    // Overrides the virtual step that LoadConfig uses for the placement, so the error arises in
    // the middle of loading, before the hub exists.
    bool LoadPlacement() override { throw std::runtime_error("placement broke"); }
};

// Covers two failures that must not reach the caller: a placement that throws while loading, and a
// file that cannot be written while saving.
TEST_F(MainForm, FailuresBeforeTheHubAreSwallowedAndAnUnwritableFileToo) {
    BrokenPlacementForm broken;
    EXPECT_NO_THROW(broken.LoadConfig());
    ASSERT_NE(broken.FOwnedLogDocuments, nullptr);
    EXPECT_EQ(broken.FLogDocuments, broken.FOwnedLogDocuments.get());
    ASSERT_NE(broken.FConfigDocument, nullptr);
    // Logs next to FormMain shows that loading went on after the throw instead of stopping at the
    // placement.
    EXPECT_EQ(ChildNames(*broken.FConfigDocument->Root()), (std::vector<std::u16string>{u"FormMain", u"Logs"}));

    // A regular file where the configuration folder should be: nothing can be written.
    TNordFormMain form;
    ASSERT_TRUE(platform::WriteWholeFile(temp_ / "blocked", "x"));
    form.ConfigFileName = U16(temp_ / Native("blocked/sub/ZE_Dadadi.config"));
    EXPECT_NO_THROW(form.LoadConfig());
    ASSERT_NE(form.FOwnedLogDocuments, nullptr);
    // A failed write must not keep anything alive: the hub, document and node are released just as
    // after a successful save.
    EXPECT_NO_THROW(form.SaveConfig());
    EXPECT_EQ(form.FOwnedLogDocuments, nullptr);
    EXPECT_EQ(form.FConfigDocument, nullptr);
    EXPECT_EQ(form.FPlacementNode, nullptr);
    EXPECT_FALSE(platform::PathExists(temp_ / Native("blocked/sub")));
}

// Checks the layout resource first and then a form made from it, so a wrong value can be traced to
// the resource or to the creation step.
TEST_F(MainForm, TfmMainResourceAndCreationStep) {
    const TFormLayout& layout = FmMainLayout();
    EXPECT_EQ(layout.Name, u"fmMain");
    EXPECT_EQ(layout.ClassName, u"TfmMain");
    EXPECT_EQ(layout.Caption, u"ZE_Dadadi");
    EXPECT_EQ(layout.Bounds, (TBounds{192, 107, 341, 293}));
    EXPECT_EQ(layout.Font, (TFormFont{u"MS Sans Serif", -11}));
    // Controls[0] is read next, so a wrong size has to end the test here.
    ASSERT_EQ(layout.Controls.size(), 1u);
    const TControlLayout& button = layout.Controls[0];
    EXPECT_EQ(button.Kind, TControlKind::Button);
    EXPECT_EQ(button.Name, u"Button1");
    EXPECT_EQ(button.Caption, u"Создать робота");
    EXPECT_EQ(button.Bounds, (TBounds{0, 0, 161, 25}));
    EXPECT_TRUE(button.Visible);

    TfmMain form;
    EXPECT_EQ(form.Layout().ClassName, u"TfmMain");
    EXPECT_EQ(form.Window().Bounds(), (TBounds{192, 107, 341, 293}));
    EXPECT_EQ(form.Window().Caption(), u"ZE_Dadadi");
    EXPECT_FALSE(form.Visible()) << "the owner shows it";
    // The creation step and FormCreate ran: the module system's folders and documents.
    EXPECT_EQ(form.ConfigFilePath, U16(exeSubfolder("Configs")));
    EXPECT_EQ(form.LogFilePath, U16(exeSubfolder("Logs")));
    EXPECT_EQ(form.LogTypeSet, TLogTypeSet(14));
    EXPECT_EQ(form.LogID, 123);
    // Creation fills in the folders and log settings but loads nothing; the hub appears only with
    // LoadConfig.
    EXPECT_EQ(form.FOwnedLogDocuments, nullptr);
}

// A form that never loaded a configuration has nothing to save, so neither the end of its scope
// nor DisposeOwned may leave a folder or file behind.
TEST_F(MainForm, DestroyingTfmMainWithoutLoadConfigWritesNothing) {
    {
        auto form = std::make_unique<TfmMain>();
        form->Show();
    }
    {
        auto form = std::make_unique<TfmMain>();
        DisposeOwned(form);
        EXPECT_EQ(form, nullptr);
    }
    EXPECT_FALSE(platform::PathExists(exeDir() + "Configs"));
    EXPECT_FALSE(platform::PathExists(exeDir() + "Logs"));
    EXPECT_FALSE(platform::PathExists(exeDir() + "ZE_Dadadi.config"));
}

TEST_F(MainForm, FormDestroySavesOnceThroughDisposeOrDestruction) {
    const std::string file = exeSubfolder("Configs") + "ZE_Dadadi.config";
    {
        // Destruction alone runs FormDestroy.
        TfmMain form;
        // Creation set this to 14. Emptying it before LoadConfig keeps log documents out of the
        // hub, so the configuration file is the only output to watch.
        form.LogTypeSet = 0;
        form.LoadConfig();
        EXPECT_EQ(form.ConfigFileName, U16(file));
        EXPECT_FALSE(platform::PathExists(file));
    }
    ASSERT_TRUE(platform::FileExists(file));
    // Removed so that the file found after Dispose below can only come from that second form.
    ASSERT_TRUE(platform::RemoveFile(file));

    auto form = std::make_unique<TfmMain>();
    form->LogTypeSet = 0;
    form->LoadConfig();
    form->Show();
    // Dispose leaves the object itself alive, which is why the form can still be asked for its
    // visibility and loaded again.
    form->Dispose();
    EXPECT_TRUE(platform::FileExists(file)) << "Dispose runs FormDestroy";
    EXPECT_FALSE(form->Visible());
    ASSERT_TRUE(platform::RemoveFile(file));
    // A second LoadConfig after Dispose: destruction does not run FormDestroy again.
    form->LoadConfig();
    form.reset();
    EXPECT_FALSE(platform::PathExists(file));
}

// The hub's window document, as the toolkit's would be made; it only counts Show.
class CountingWindowDocument : public TLogDocument {
public:
    // The counter is held by reference, so it must outlive the document and the hub that owns it.
    explicit CountingWindowDocument(int& shows) : TLogDocument(lWindow, u"", nullptr), shows_(shows) {}
    void Show() override { ++shows_; }

private:
    int& shows_;
};

TEST_F(MainForm, FormCreateShowsTheProgramsHubAndFormDestroyNeedsNoProgram) {
    // No program: the form is made all the same.
    ASSERT_EQ(PeekProgramWebots(), nullptr);
    { TfmMain alone; }

    int shows = 0;
    // Installed before GetProgramWebots, because the program's hub takes its window document from
    // this factory.
    SetLogWindowFactory([&shows] { return std::make_unique<CountingWindowDocument>(shows); });
    platform::SetCommandLineArgs({});
    testsupport::EnvScope env;
    env.Set("ZE_DADADI_CONTROLLER", (temp_ / Native("missing/libController.so")).c_str());
    TQMProgramWebots* program = GetProgramWebots();
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(static_cast<bool>(program->Hub()));
    EXPECT_EQ(shows, 0) << "hidden without DEBUG";

    auto form = std::make_unique<TfmMain>();
    EXPECT_EQ(shows, 1) << "FormCreate shows the program's hub";

    // As at the end of the windowed mode: the program goes first, then the form.
    FreeProgramWebots();
    // The factory captures the local counter by reference, so it is removed before that variable
    // goes out of scope.
    SetLogWindowFactory(nullptr);
    // FormDestroy runs here with the program already gone, so it must manage without the program's
    // hub.
    form.reset();
    EXPECT_FALSE(platform::PathExists(exeDir() + "Configs"));
}

}  // namespace
