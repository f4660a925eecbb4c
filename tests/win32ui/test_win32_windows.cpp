// The Win32 windows made in the test process and driven by their messages: the UI thread's posts
// and timers, a form made from its layout, the message box.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/msgbox.h"
#include "win32ui/unWin32Form.h"
#include "win32ui/unWin32System.h"
#include "win32ui/unWin32UiThread.h"
#include "win32ui_support.h"

namespace {

using namespace std::chrono_literals;
using win32ui::Wide;

using win32ui_test::PumpUntil;
using win32ui_test::WindowText;
using win32ui_test::FindOwnWindow;

// The producer is joined before anything is pumped, so all 1000 tasks pile up first and run later,
// inside PumpUntil on this thread. That is why `ran` and `allOnUiThread` need no lock.
TEST(Win32UiThread, TasksFromOtherThreadsRunOnItInTheOrderPosted) {
    win32ui::TWin32UiThread ui;
    EXPECT_TRUE(ui.IsCurrent());
    std::vector<int> ran;
    // Starts as true, so the false expected below can only come from the producer's own call.
    // Atomic because another thread writes it.
    std::atomic<bool> otherIsCurrent{true};
    bool allOnUiThread = true;
    std::thread producer([&] {
        otherIsCurrent = ui.IsCurrent();
        for (int i = 0; i < 1000; ++i)
            ui.Post([&, i] {
                allOnUiThread = allOnUiThread && ui.IsCurrent();
                ran.push_back(i);
            });
    });
    producer.join();
    EXPECT_FALSE(otherIsCurrent);
    ASSERT_TRUE(PumpUntil([&] { return ran.size() == 1000; }));
    EXPECT_TRUE(allOnUiThread);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(ran[static_cast<size_t>(i)], i);
}

// Windows hands out WM_PAINT only when the queue holds nothing else, so a task sent as an ordinary
// posted message would overtake the paint. This pins the opposite order.
TEST(Win32UiThread, ATaskWaitsBehindAPaintAlreadyWaiting) {
    win32ui::TWin32UiThread ui;
    TFormLayout layout{u"fmProbe", u"TZeProbe", u"probe", {10, 10, 200, 100}, {u"MS Sans Serif", -11}, {}};
    win32ui::TWin32Form form(layout);
    form.Show();
    // The condition never holds, so this pumps for the full 100 ms and its false result is
    // ignored. It lets the paints from Show finish, leaving the invalidation below as the one
    // outstanding.
    PumpUntil([] { return false; }, 100ms);
    // Painted since the task ran? Each WM_PAINT goes through the class's default procedure,
    // which validates; the task looks whether the window still waits for one.
    ::InvalidateRect(form.Handle(), nullptr, TRUE);
    bool ran = false, paintStillWaiting = true;
    ui.Post([&] {
        ran = true;
        paintStillWaiting = ::GetUpdateRect(form.Handle(), nullptr, FALSE) != 0;
    });
    ASSERT_TRUE(PumpUntil([&] { return ran; }));
    EXPECT_FALSE(paintStillWaiting);
}

TEST(Win32FrameTimer, FiresOnceAndARestartReplacesThePendingShot) {
    win32ui::TWin32UiThread ui;
    win32ui::TWin32FrameTimer timer(ui);
    int first = 0, second = 0;
    timer.Start(20ms, [&] { ++first; });
    EXPECT_TRUE(timer.Active());
    // Started while the 20 ms shot is still pending: that shot must be dropped, not run beside
    // this one.
    timer.Start(30ms, [&] { ++second; });
    ASSERT_TRUE(PumpUntil([&] { return second > 0; }));
    // Waits well past both delays, so a late first shot or a repeated second one would show up in
    // the counts.
    PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(timer.Active());
    timer.Start(10ms, [&] { ++first; });
    timer.Stop();
    PumpUntil([] { return false; }, 60ms);
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(timer.Active());
}

// Shots 1 and 2 start the timer again from inside its own callback. The third finds 3 < 3 false
// and leaves it idle, so Active() must be false afterwards.
TEST(Win32FrameTimer, MayStartItselfAgainFromItsShot) {
    win32ui::TWin32UiThread ui;
    win32ui::TWin32FrameTimer timer(ui);
    int shots = 0;
    std::function<void()> shot = [&] {
        if (++shots < 3) timer.Start(5ms, shot);
    };
    timer.Start(5ms, shot);
    ASSERT_TRUE(PumpUntil([&] { return shots == 3; }));
    EXPECT_FALSE(timer.Active());
}

// The form tests repeat these values as literals, so a change here must be made there too. A
// control's four numbers are left, top, width and height, relative to the client area.
TFormLayout ProbeLayout() {
    TFormLayout layout{u"fmMain", u"TfmMain", u"ZE_Dadadi", {192, 107, 341, 293}, {u"MS Sans Serif", -11}, {}};
    layout.Controls.push_back({TControlKind::Button, u"Button1", u"Создать робота", {0, 0, 161, 25}, true});
    return layout;
}


TEST(Win32Form, IsFoundByItsClassAndCarriesItsCaptionBoundsAndControls) {
    win32ui::TWin32Form form(ProbeLayout());
    form.Show();
    EXPECT_EQ(FindOwnWindow(L"TfmMain"), form.Handle());
    EXPECT_EQ(form.Caption(), u"ZE_Dadadi");
    EXPECT_EQ(form.Bounds(), (TBounds{192, 107, 341, 293}));
    HWND button = form.Control(u"Button1");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(WindowText(button), u"Создать робота");
    RECT r{};
    ::GetWindowRect(button, &r);
    // GetWindowRect answers in screen coordinates; subtracting the client area's origin turns them
    // back into the layout's.
    POINT origin{0, 0};
    ::ClientToScreen(form.Handle(), &origin);
    EXPECT_EQ(r.left - origin.x, 0);
    EXPECT_EQ(r.top - origin.y, 0);
    EXPECT_EQ(r.right - r.left, 161);
    EXPECT_EQ(r.bottom - r.top, 25);
    // Zeroed, so if the button had no font set, GetObjectW would fail and the height would stay 0
    // instead of -11.
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0)), sizeof(font), &font);
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
}

TEST(Win32Form, BoundsStateAndCaptionGoBothWays) {
    win32ui::TWin32Form form(ProbeLayout());
    form.Show();
    form.SetBounds({50, 60, 400, 300});
    form.SetCaption(u"Главная форма");
    EXPECT_EQ(form.Bounds(), (TBounds{50, 60, 400, 300}));
    EXPECT_EQ(form.Caption(), u"Главная форма");
    EXPECT_EQ(form.State(), wsNormal);
    form.SetState(wsMaximized);
    EXPECT_EQ(form.State(), wsMaximized);
    form.SetState(wsMinimized);
    EXPECT_EQ(form.State(), wsMinimized);
    form.SetState(wsNormal);
    EXPECT_EQ(form.State(), wsNormal);
    // The normal bounds must survive both the maximized and the minimized state.
    EXPECT_EQ(form.Bounds(), (TBounds{50, 60, 400, 300}));
}

TEST(Win32Form, AHiddenFormKeepsItsStateForItsShow) {
    win32ui::TWin32Form form(ProbeLayout());
    form.SetState(wsMaximized);
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.State(), wsMaximized);
    form.Show();
    EXPECT_TRUE(form.Visible());
    // Asks Windows itself, as State() above could be answering from a remembered value.
    EXPECT_TRUE(::IsZoomed(form.Handle()));
}

// SendMessageW returns after the close has been handled, so no pumping is needed. The default
// handling of WM_CLOSE would destroy the window; here the handle must outlive it.
TEST(Win32Form, ClosingHidesItAndTellsTheOwner) {
    win32ui::TWin32Form form(ProbeLayout());
    form.Show();
    int closed = 0;
    form.OnClose = [&] { ++closed; };
    ::SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(form.Visible());
    EXPECT_NE(form.Handle(), nullptr);
}

// The message box the platform shows, read and closed from inside its own modal loop.
struct TBoxSeen {
    std::u16string Caption, Text;
    bool Closed = false;
};
// A timer callback gets no user pointer, so the result travels through this global. Both callbacks
// use it unchecked: it must be set before the timer starts.
TBoxSeen* g_box = nullptr;

BOOL CALLBACK FindBoxText(HWND child, LPARAM) {
    wchar_t className[32] = {};
    ::GetClassNameW(child, className, 32);
    // The text is the static control that is not the icon.
    if (std::wstring(className) == L"Static" && ::GetWindowTextLengthW(child) > 0) {
        g_box->Text = WindowText(child);
        // FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

void CALLBACK CloseTheBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = FindOwnWindow(L"#32770");
    // The box may not be up yet; the timer is left running and tries again 50 ms later.
    if (!box) return;
    ::KillTimer(nullptr, id);
    g_box->Caption = WindowText(box);
    ::EnumChildWindows(box, FindBoxText, 0);
    g_box->Closed = true;
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// ShowInfoMessage blocks until the box closes, so the timer must be set beforehand; the box's own
// message loop then dispatches it.
TEST(Win32MessageBox, IsThePlatformsBoxOnceInstalled) {
    TBoxSeen seen;
    g_box = &seen;
    win32ui::InstallMessageBox();
    ::SetTimer(nullptr, 0, 50, CloseTheBox);
    platform::ShowInfoMessage(u"Ze_dadadi", u"Программа 'ZE_DaDadi' уже запущенна!");
    // The hook is process-wide, so it is taken out before other tests run.
    platform::SetMessageBoxHook(nullptr);
    g_box = nullptr;
    EXPECT_TRUE(seen.Closed);
    EXPECT_EQ(seen.Caption, u"Ze_dadadi");
    EXPECT_EQ(seen.Text, u"Программа 'ZE_DaDadi' уже запущенна!");
}

}  // namespace
