// The forms' windows on Windows: TfmMain made through the installed factory, found by its class
// as a second start finds it, and its placement stored and applied through the real window.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "platform/codepage.h"
#include "ui/forms/Nord_Form.h"
#include "ui/forms/unFormWindow.h"
#include "ui/forms/unMain.h"
#include "win32ui/unWin32Form.h"
#include "win32ui/unWin32FormWindows.h"
#include "win32ui_support.h"
#include "xml/unXml.h"

namespace {

// Runs TfmMain on real windows. The factory is installed before each test and removed after it, so
// a form has to be made and destroyed inside the test's body. The tests look at one window from
// two sides, through form.Window() and through system calls on the handle that FormHandle gives.
// Placement travels from one form into an XML node and from there into a second form.
class Win32Forms : public ::testing::Test {
protected:
    void SetUp() override { win32ui::InstallFormWindows(); }
    void TearDown() override { SetFormWindowFactory(nullptr); }
};

TEST_F(Win32Forms, TheMainFormIsAWindowOfClassTfmMainCaptionedZE_Dadadi) {
    TfmMain form;
    HWND window = win32ui::FormHandle(form);
    ASSERT_NE(window, nullptr);
    // The window already exists before Show, but hidden.
    EXPECT_FALSE(::IsWindowVisible(window));
    form.Show();
    EXPECT_EQ(win32ui_test::FindOwnWindow(L"TfmMain"), window);
    EXPECT_EQ(win32ui_test::WindowText(window), u"ZE_Dadadi");
    EXPECT_EQ(form.Window().Bounds(), (TBounds{192, 107, 341, 293}));
    // This takes the first child of class BUTTON whatever its text, so the caption is checked
    // separately.
    HWND button = ::FindWindowExW(window, nullptr, L"BUTTON", nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(win32ui_test::WindowText(button), u"Создать робота");
}

TEST_F(Win32Forms, ClosingTheWindowReachesTheForm) {
    TfmMain form;
    int closed = 0;
    form.OnClose = [&] { ++closed; };
    form.Show();
    ::SendMessageW(win32ui::FormHandle(form), WM_CLOSE, 0, 0);
    // SendMessageW returns only after the window has handled the message, so the result can be
    // checked without pumping.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(form.Visible());
}

TEST_F(Win32Forms, PlacementGoesRoundThroughTheWindow) {
    // The node outlives the first form, which is destroyed at the end of the block; the second
    // form can get its values only from here.
    TNordXmlNode1 node;
    {
        TfmMain form;
        form.Show();
        form.Window().SetBounds({40, 50, 420, 310});
        form.Window().SetCaption(u"Главная");
        ASSERT_TRUE(SaveFormPlacement(&node, &form.Window()));
        // Maximized, the normal bounds stay as saved.
        form.Window().SetState(wsMaximized);
        // Saving again into the same node replaces the state, while the bounds must not become
        // those of the maximized window.
        ASSERT_TRUE(SaveFormPlacement(&node, &form.Window()));
    }
    TfmMain restored;
    // The placement is applied before the window is shown, so Show has to bring it up maximized.
    ASSERT_TRUE(LoadFormPlacement(&node, &restored.Window()));
    EXPECT_EQ(restored.Window().State(), wsMaximized);
    restored.Show();
    EXPECT_TRUE(::IsZoomed(win32ui::FormHandle(restored)));
    EXPECT_EQ(win32ui_test::WindowText(win32ui::FormHandle(restored)), u"Главная");
    // Going back to normal reveals the stored bounds, which the maximized window hides.
    restored.Window().SetState(wsNormal);
    EXPECT_EQ(restored.Window().Bounds(), (TBounds{40, 50, 420, 310}));
}

}  // namespace
