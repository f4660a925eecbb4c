// Tests of TfmMain: its resource, its class name and its creation and destroy events.
#include "forms_support.h"

#include <QApplication>
#include <QPushButton>

#include <cstdlib>
#include <memory>
#include <string>

#include "qt/forms/unMain.h"
#include "qt/logwindow/unLogFormTree.h"
#include "shell/Nord_QM_Program_Webots.h"

namespace {

using namespace forms_test;
using testsupport::U16;

TEST_F(MainForm, TfmMainResourceAndClassName) {
    TfmMain form;
    EXPECT_STREQ(form.metaObject()->className(), "TfmMain");
    EXPECT_EQ(form.objectName(), QStringLiteral("fmMain"));
    EXPECT_EQ(form.pos(), QPoint(192, 107));
    EXPECT_EQ(form.size(), QSize(341, 293));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ZE_Dadadi"));
    EXPECT_EQ(form.font().pixelSize(), 11);
    ASSERT_NE(form.Button1, nullptr);
    EXPECT_EQ(form.Button1->parent(), &form);
    EXPECT_EQ(form.Button1->text(), QStringLiteral("Создать робота"));
    EXPECT_EQ(form.Button1->geometry(), QRect(0, 0, 161, 25));
    EXPECT_FALSE(form.isVisible()) << "the owner shows it";

    // The creation step and FormCreate ran: the module system's folders and documents.
    EXPECT_EQ(form.ConfigFilePath, U16(exeDir() + "Configs/"));
    EXPECT_EQ(form.LogFilePath, U16(exeDir() + "Logs/"));
    EXPECT_EQ(form.LogTypeSet, TLogTypeSet(14));
    EXPECT_EQ(form.LogID, 123);

    // Pressing the button changes nothing.
    form.Button1->click();
    // click() runs directly connected slots before it returns, so these checks already see
    // whatever the press did.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ZE_Dadadi"));
    EXPECT_EQ(form.FOwnedLogDocuments, nullptr);
}

// Ends one form by plain destruction after it was shown and another through DisposeOwned, which
// must also leave the pointer null. Neither calls LoadConfig, so the folder paths set at creation
// must not turn into folders on disk.
TEST_F(MainForm, DestroyingTfmMainWithoutLoadConfigWritesNothing) {
    {
        auto form = std::make_unique<TfmMain>();
        form->show();
        // Delivers the events queued by show() before the form is destroyed.
        QCoreApplication::processEvents();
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

// The configuration file is the evidence that FormDestroy saved: it is removed after each save, so
// a later check cannot pass or fail because of an earlier one.
TEST_F(MainForm, FormDestroySavesOnceThroughDisposeOrDestruction) {
    const std::string file = exeDir() + "Configs/ZE_Dadadi.config";
    {
        // Destruction alone runs FormDestroy.
        TfmMain form;
        form.LogTypeSet = 0;
        form.LoadConfig();
        EXPECT_EQ(form.ConfigFileName, U16(file));
        // LoadConfig settles the file name but writes nothing; the file appears only when the form
        // goes out of scope at the closing brace.
        EXPECT_FALSE(platform::PathExists(file));
    }
    ASSERT_TRUE(platform::FileExists(file));
    ASSERT_TRUE(platform::RemoveFile(file));

    auto form = std::make_unique<TfmMain>();
    form->LogTypeSet = 0;
    form->LoadConfig();
    form->Dispose();
    EXPECT_TRUE(platform::FileExists(file)) << "Dispose runs FormDestroy";
    // Dispose hides the form but does not delete it: the unique_ptr still owns it, which is why it
    // can be loaded again and reset below.
    EXPECT_TRUE(form->isHidden());
    ASSERT_TRUE(platform::RemoveFile(file));
    // A second LoadConfig after Dispose: destruction does not run FormDestroy again.
    form->LoadConfig();
    form.reset();
    EXPECT_FALSE(platform::PathExists(file));
}


TEST_F(MainForm, FormCreateShowsTheProgramsLogWindowAndFormDestroyNeedsNoProgram) {
    // No program: the form is made all the same.
    ASSERT_EQ(PeekProgramWebots(), nullptr);
    { TfmMain alone; }

    // Must come before GetProgramWebots, so that the factory is in place when the program's hub
    // gets its window document.
    InstallLogWindowFactory();
    platform::SetCommandLineArgs({});
    ::setenv("ZE_DADADI_CONTROLLER", (temp_ / "missing/libController.so").c_str(), 1);
    TQMProgramWebots* program = GetProgramWebots();
    ASSERT_NE(program, nullptr);
    TLogForm* window = nullptr;
    // An empty hub and a first document of another type both leave the pointer null, so the
    // assertion below catches either.
    if (auto hub = program->Hub())
        window = hub->DocumentCount() ? dynamic_cast<TLogForm*>(hub->Document(0)) : nullptr;
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->Window()->isVisible()) << "hidden without DEBUG";

    // The window was just seen hidden, so only the form's construction can account for its being
    // visible afterwards.
    auto form = std::make_unique<TfmMain>();
    EXPECT_TRUE(window->Window()->isVisible()) << "FormCreate shows the program's hub";

    // As at the end of the windowed mode: the program goes first, then the form.
    FreeProgramWebots();
    ::unsetenv("ZE_DADADI_CONTROLLER");
    // The factory is global and would otherwise stay set for later tests.
    SetLogWindowFactory(nullptr);
    form.reset();
    EXPECT_FALSE(platform::PathExists(exeDir() + "Configs"));
}

}  // namespace
