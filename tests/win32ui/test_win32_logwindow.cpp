// The log window on Windows, made in the test process and driven by its messages: where it goes,
// the lines the list shows with their squares, child lines, the menu's commands by their
// identifiers, its keys, the command entry.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <thread>

#include "ui/logwindow/unFormLog.h"
#include "win32ui/unWin32LogWindow.h"
#include "win32ui/unWin32System.h"
#include "win32ui/unWin32UiThread.h"
#include "win32ui_support.h"

namespace {

using namespace std::chrono_literals;
using win32ui::TWin32LogWindow;
using win32ui_test::PumpUntil;

// Drives TFormLog through its real window with the messages a user would cause, then reads back
// the rows from the view and from the list control. Lines added with AddToLogW, also from other
// threads, show up once the message loop has run, hence PumpUntil; AddEntry adds to the view's
// rows at once. The list control holds only the page in view, so a row number in it counts from
// FirstRow and equals the row in the log only while the page is at the top.
class Win32LogWindow : public ::testing::Test {
protected:
    void SetUp() override {
        win32ui::InitCommonControls();
        thread_ = std::make_shared<win32ui::TWin32UiThread>();
        auto view = std::make_unique<TWin32LogWindow>();
        // The form takes ownership of the view in the next step; this plain pointer is valid only
        // as long as form_ lives.
        view_ = view.get();
        form_ = std::make_unique<TFormLog>(std::move(view), thread_,
                                           std::make_unique<win32ui::TWin32FrameTimer>(*thread_));
        form_->Show();
    }
    void TearDown() override {
        // The form goes first, since its frame timer was built on a reference to the thread
        // object.
        form_.reset();
        thread_.reset();
        // The key state belongs to the test's thread. Without this, a test that stops while Ctrl
        // is held would pass the pressed key on to the next one.
        BYTE keys[256] = {};
        ::SetKeyboardState(keys);
    }

    HWND List() const { return view_->ListHandle(); }
    // Rows of the view; the list control holds those of the page in view.
    int Rows() const { return static_cast<int>(view_->RowCount()); }
    // What the list control itself shows in a row of its page.
    LVITEMW Row(int row, std::u16string& text) const {
        wchar_t buffer[512] = {};
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT;
        item.iItem = row;
        item.pszText = buffer;
        item.cchTextMax = 512;
        ::SendMessageW(List(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // wchar_t has 16 bits on Windows, so the buffer can be read as UTF-16 without conversion.
        text = reinterpret_cast<const char16_t*>(buffer);
        // Callers should read the text argument, not the item's pszText, which points into the
        // local buffer.
        return item;
    }
    std::u16string RowText(int row) const {
        std::u16string text;
        Row(row, text);
        return text;
    }
    // The row's text after "nn:ss:zzz ".
    std::u16string RowBody(int row) const {
        const std::u16string text = RowText(row);
        // The time prefix is ten characters long: 2+1+2+1+3 and a space. A shorter text is
        // returned whole, because substr would throw on it.
        return text.size() > 10 ? text.substr(10) : text;
    }
    void Command(TLogCommand command, int index = 0) {
        // The index selects the type or group for ShowType and ShowGroup; the other commands here
        // use 0. An id of 0 means there is no such menu command.
        const int id = TWin32LogWindow::MenuCommandId(command, index);
        ASSERT_NE(id, 0);
        ::SendMessageW(view_->Handle(), WM_COMMAND, static_cast<WPARAM>(id), 0);
    }
    void HoldCtrl(bool held) {
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        // The high bit marks a key as held. Sending WM_KEYDOWN does not change the key state, so
        // Ctrl has to be set by hand.
        keys[VK_CONTROL] = held ? 0x80 : 0;
        ::SetKeyboardState(keys);
    }
    int SelectedRows() const { return static_cast<int>(ListView_GetSelectedCount(List())); }
    std::u16string Clipboard() const {
        std::u16string text;
        // A clipboard that cannot be opened reads as empty text, which then fails the comparison
        // in the test.
        if (!::OpenClipboard(nullptr)) return text;
        if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const char16_t*>(::GlobalLock(data));
            ::GlobalUnlock(data);
        }
        ::CloseClipboard();
        return text;
    }

    std::shared_ptr<win32ui::TWin32UiThread> thread_;
    TWin32LogWindow* view_ = nullptr;
    std::unique_ptr<TFormLog> form_;
};

TEST_F(Win32LogWindow, StretchesAcrossTheScreenThirtyPixelsAboveItsBottomEdge) {
    const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
    // The bounds are left, top, width and height. On a screen 1080 high the window begins at 880,
    // is 170 high and ends at 1050.
    EXPECT_EQ(view_->Bounds(), (TBounds{0, height - 200, width, 170}));
    RECT frame{};
    ::GetWindowRect(view_->Handle(), &frame);
    EXPECT_EQ(frame.bottom, height - 30);
    EXPECT_EQ(win32ui_test::FindOwnWindow(L"TFormLog"), view_->Handle());
    EXPECT_EQ(win32ui_test::WindowText(view_->Handle()), u"Сообщения программы");
    EXPECT_TRUE(::IsWindowVisible(view_->Handle()));
    // The command entry is there, hidden; the list and its scroll bar fill the window.
    EXPECT_FALSE(::IsWindowVisible(view_->CommandLineHandle()));
    RECT client{}, list{}, bar{};
    ::GetClientRect(view_->Handle(), &client);
    ::GetWindowRect(List(), &list);
    ::GetWindowRect(view_->ScrollBarHandle(), &bar);
    // A client rectangle begins at 0,0, so its right and bottom are the width and height to be
    // filled.
    EXPECT_EQ(list.right - list.left + bar.right - bar.left, client.right);
    EXPECT_EQ(bar.left, list.right);
    EXPECT_EQ(list.bottom - list.top, client.bottom);
}

TEST_F(Win32LogWindow, LinesFromAnotherThreadComeNewestFirstWithTheSquareOfTheirType) {
    std::thread producer([this] {
        form_->AddToLogW(lgSystem, ltError, u"ошибка %d", LogArgs(7));
        form_->AddToLogW(lgNone, ltNone, u"run ms=%d", LogArgs(32));
        form_->AddToLogW(lgNone, ltWarning, u"предупреждение", {});
        form_->AddToLogW(lgNone, ltInformation, u"сведения", {});
    });
    // Joining before any message is pumped also shows that AddToLogW does not wait for the
    // window's thread; if it did, this would hang.
    producer.join();
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 4; }));
    // The newest line is on top, so the order is the reverse of the calls. The information line
    // has no image at all.
    struct {
        std::u16string Body;
        int Image;
    } const expected[] = {
        {u"[I] Non: сведения", I_IMAGENONE},
        {u"[W] Non: предупреждение", 3},
        {u"[N] Non: run ms=32", 2},
        {u"[E] Sys: ошибка 7", 4},
    };
    for (int row = 0; row < 4; ++row) {
        std::u16string text;
        const LVITEMW item = Row(row, text);
        EXPECT_EQ(text.substr(10), expected[row].Body) << row;
        EXPECT_EQ(item.iImage, expected[row].Image) << row;
        // "nn:ss:zzz " in front.
        ASSERT_GE(text.size(), 10u);
        EXPECT_EQ(text[2], u':');
        EXPECT_EQ(text[5], u':');
        EXPECT_EQ(text[9], u' ');
    }
}

TEST_F(Win32LogWindow, ImagesAreTheFiveSquaresOnWhite) {
    HIMAGELIST images = view_->Images();
    ASSERT_EQ(ImageList_GetImageCount(images), 5);
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    // The bitmap is made from the screen's context: a fresh memory context holds a monochrome
    // bitmap, and one compatible with it would have no colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 16, 16);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    // The position is the image index that the rows use: 2 is the green of normal lines, 3 the
    // magenta of warnings, 4 the red of errors.
    const COLORREF squares[5] = {RGB(198, 198, 198), RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 0, 255), RGB(255, 0, 0)};
    for (int i = 0; i < 5; ++i) {
        ImageList_Draw(images, i, dc, 0, 0, ILD_NORMAL);
        // The four points pin down the square's edges: columns 4 and 8 are coloured, columns 3 and
        // 12 are white. That leaves a margin of four pixels in an image 16 wide.
        EXPECT_EQ(::GetPixel(dc, 8, 8), squares[i]) << i;
        EXPECT_EQ(::GetPixel(dc, 4, 11), squares[i]) << i;
        EXPECT_EQ(::GetPixel(dc, 3, 8), RGB(255, 255, 255)) << i;
        EXPECT_EQ(::GetPixel(dc, 12, 12), RGB(255, 255, 255)) << i;
    }
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
}

TEST_F(Win32LogWindow, ChildLinesAreIndentedUnderTheirParentsNewestFirst) {
    form_->AddEntry(ltNone, 5, 0, u"родитель");
    form_->AddEntry(ltWarning, 6, 5, u"первый");
    form_->AddEntry(ltError, 7, 5, u"второй");
    form_->AddEntry(ltNone, 0, 0, u"сверху");
    // No line has the number 99, so this one is shown as a top row without indent.
    form_->AddEntry(ltNone, 8, 99, u"без родителя");
    ASSERT_EQ(Rows(), 5);
    // Rows under parents are laid out once a turn: the list shows them on the next message.
    ASSERT_TRUE(PumpUntil([&] { return ListView_GetItemCount(List()) == 5; }));
    // Top rows come newest first, and the children follow their parent directly, also newest
    // first, even though the line "сверху" was added after them.
    struct {
        std::u16string Body;
        int Indent;
    } const expected[] = {
        {u"без родителя", 0}, {u"сверху", 0}, {u"родитель", 0}, {u"второй", 1}, {u"первый", 1},
    };
    for (int row = 0; row < 5; ++row) {
        std::u16string text;
        const LVITEMW item = Row(row, text);
        EXPECT_EQ(text.substr(10), expected[row].Body) << row;
        EXPECT_EQ(item.iIndent, expected[row].Indent) << row;
    }
}

TEST_F(Win32LogWindow, RowsArePaintedWithTheirSquareIndentedUnderTheParentAndTheirText) {
    form_->AddEntry(ltError, 5, 0, u"родитель");
    form_->AddEntry(ltNone, 6, 5, u"ребёнок");
    ASSERT_TRUE(PumpUntil([&] { return ListView_GetItemCount(List()) == 2; }));
    LVITEMW select{};
    // The mask names the bits to change and the state gives their values; here both are the
    // selection bit, set on the child in row 1.
    select.stateMask = select.state = LVIS_SELECTED;
    ::SendMessageW(List(), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&select));

    // The list paints into a bitmap of ours as it paints on the screen.
    RECT client{}, row{};
    ::GetClientRect(List(), &client);
    ASSERT_TRUE(ListView_GetItemRect(List(), 0, &row, LVIR_BOUNDS));
    // Only row 0 is measured. The positions of the other rows are found by multiplying this
    // height.
    const int rowHeight = row.bottom - row.top;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::SendMessageW(List(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);

    // Each row's square: where it begins and how wide it is, on the row's middle line.
    auto square = [&](int r, COLORREF colour, int& left) {
        const int y = row.top + r * rowHeight + rowHeight / 2;
        int width = 0;
        // A left edge of -1 means the colour was not met in the first 80 pixels.
        left = -1;
        for (int x = 0; x < 80; ++x)
            if (::GetPixel(dc, x, y) == colour) {
                if (left < 0) left = x;
                ++width;
            }
        return width;
    };
    auto count = [&](int r, int from, COLORREF colour) {
        int n = 0;
        for (int y = row.top + r * rowHeight; y < row.top + (r + 1) * rowHeight; ++y)
            for (int x = from; x < from + 200; ++x) n += ::GetPixel(dc, x, y) == colour;
        return n;
    };
    int parentLeft = 0, childLeft = 0;
    EXPECT_EQ(square(0, RGB(255, 0, 0), parentLeft), 8) << "the error line's red square";
    EXPECT_EQ(square(1, RGB(0, 255, 0), childLeft), 8) << "the normal line's green square";
    EXPECT_EQ(childLeft - parentLeft, 16) << "a child line is indented by an image's width";
    // The square is 8 wide with a margin of 4 after it, so 12 pixels from its left edge the image
    // ends and the text area begins. The parent is not selected, so its text has the normal window
    // colour.
    EXPECT_GT(count(0, parentLeft + 12, ::GetSysColor(COLOR_WINDOWTEXT)), 20) << "the parent's text";
    // The selected row is filled in a selection colour from one end to the other.
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    // The unselected row serves as the comparison: its far end keeps the window colour, while both
    // ends of the selected row must differ from it.
    EXPECT_EQ(::GetPixel(dc, client.right - 2, row.top + rowHeight / 2), window);
    EXPECT_NE(::GetPixel(dc, client.right - 2, row.top + rowHeight + rowHeight / 2), window);
    EXPECT_NE(::GetPixel(dc, 1, row.top + rowHeight + rowHeight / 2), window);

    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
}

TEST_F(Win32LogWindow, MenuCommandsRunByTheirIdentifiers) {
    form_->AddToLogW(lgSystem, ltError, u"a", {});
    form_->AddToLogW(lgNone, ltNone, u"b", {});
    form_->AddToLogW(lgNone, ltNone, u"c", {});
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 3; }));

    Command(TLogCommand::SelectAll);
    EXPECT_EQ(SelectedRows(), 3);
    Command(TLogCommand::Copy);
    std::u16string expected = form_->SelectedFileText();
    ASSERT_FALSE(expected.empty());
    // The clipboard needs CR LF where the file text has a bare LF. For "a\nb" the LF is found at
    // 1, the CR goes in before it, and the search resumes at 3, past both, so the same LF is not
    // found again.
    for (std::size_t at = 0; (at = expected.find(u'\n', at)) != std::u16string::npos; at += 2) expected.insert(at, u"\r");
    EXPECT_EQ(Clipboard(), expected);

    Command(TLogCommand::Pause);
    EXPECT_TRUE(form_->Paused());
    Command(TLogCommand::Pause);
    EXPECT_FALSE(form_->Paused());

    // The command is a switch: the first call hides the error line and the second brings it back.
    Command(TLogCommand::ShowType, ltError);
    EXPECT_FALSE(form_->CommandChecked(TLogCommand::ShowType, ltError));
    ASSERT_EQ(Rows(), 2);
    // The rows left are c and b, newest first, so row 1 is b.
    EXPECT_EQ(RowBody(1), u"[N] Non: b");
    Command(TLogCommand::ShowType, ltError);
    EXPECT_EQ(Rows(), 3);

    Command(TLogCommand::ShowGroup, lgNone);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(RowBody(0), u"[E] Sys: a");
    // Shows the group again, so that Clear starts from the full list.
    Command(TLogCommand::ShowGroup, lgNone);

    Command(TLogCommand::Clear);
    EXPECT_EQ(Rows(), 0);
    // The entries themselves must be gone, since a filter could also leave the view without rows.
    EXPECT_TRUE(form_->FEntries.empty());
}

TEST_F(Win32LogWindow, TheMenusKeysWorkInTheList) {
    for (const char16_t* text : {u"один", u"два", u"три"}) form_->AddToLogW(lgNone, ltNone, text, {});
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 3; }));
    ::SetFocus(List());
    HoldCtrl(true);
    ::SendMessageW(List(), WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(SelectedRows(), 3);
    // Ctrl is let go before F3 is sent, so that the key arrives without a modifier.
    HoldCtrl(false);
    // F3 finds the text found last, round from the top.
    ASSERT_TRUE(form_->Find(u"ДВА"));
    ASSERT_NE(form_->View().CurrentLine(), nullptr);
    EXPECT_EQ(form_->View().CurrentLine()->Text.substr(10), u"[N] Non: два");
    EXPECT_EQ(SelectedRows(), 1);
    // The rows are "три", "два", "один", so the match is row 1. It is the only match, and F3 comes
    // round to the same row.
    EXPECT_EQ(ListView_GetNextItem(List(), -1, LVNI_SELECTED), 1);
    ::SendMessageW(List(), WM_KEYDOWN, VK_F3, 0);
    EXPECT_EQ(ListView_GetNextItem(List(), -1, LVNI_SELECTED), 1);
}

TEST_F(Win32LogWindow, FindBringsAMatchOffTheScreenIntoView) {
    for (int i = 0; i < 300; ++i) form_->AddToLogW(lgNone, ltNone, i == 5 ? u"особая" : u"строка %d", LogArgs(i));
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 300; }));
    ASSERT_TRUE(form_->Find(u"ОСОБАЯ"));  // far below the page in view
    const TLogLine* found = form_->View().CurrentLine();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Text.substr(10), u"[N] Non: особая");
    // In the page the list shows, and selected there.
    const std::size_t first = view_->FirstRow();
    EXPECT_GT(first, 100u);
    // The control knows only its page, so this row is an offset; adding the first row gives the
    // line's place in the whole log.
    const int row = ListView_GetNextItem(List(), -1, LVNI_SELECTED);
    ASSERT_GE(row, 0);
    EXPECT_EQ(view_->LineAt(first + static_cast<std::size_t>(row)), found);
    EXPECT_LT(row, ListView_GetItemCount(List()));
    std::u16string text;
    Row(row, text);
    EXPECT_EQ(text.substr(10), u"[N] Non: особая");
    // The scroll bar says where the page is.
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    ::GetScrollInfo(view_->ScrollBarHandle(), SB_CTL, &info);
    EXPECT_EQ(info.nPos, static_cast<int>(first));
    // The range is counted from 0, so 300 rows end at 299.
    EXPECT_EQ(info.nMax, 299);
}

TEST_F(Win32LogWindow, TheWheelAndTheKeysMoveOverTheRows) {
    for (int i = 0; i < 100; ++i) form_->AddToLogW(lgNone, ltNone, u"строка %d", LogArgs(i));
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 100; }));
    ::SendMessageW(List(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-2 * WHEEL_DELTA)), 0);
    // Two notches move six rows, three for each notch.
    EXPECT_EQ(view_->FirstRow(), 6u);
    // A precise wheel or a touchpad sends steps smaller than a notch: they add up to rows.
    for (int i = 0; i < 3; ++i)
        ::SendMessageW(List(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA / 3)), 0);
    // Each step is 120 / 3 = 40 units. Three of them make one full notch, and three more rows are
    // added to the six.
    EXPECT_EQ(view_->FirstRow(), 9u);
    ::SendMessageW(List(), WM_KEYDOWN, VK_END, 0);
    ASSERT_NE(form_->View().CurrentLine(), nullptr);
    // End goes to the oldest line, because the newest is row 0.
    EXPECT_EQ(form_->View().CurrentLine()->Text.substr(10), u"[N] Non: строка 0");
    // The last row is in the page.
    EXPECT_EQ(view_->FirstRow() + static_cast<std::size_t>(ListView_GetItemCount(List())), 100u);
    ::SendMessageW(List(), WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(view_->FirstRow(), 0u);
    EXPECT_EQ(form_->View().CurrentLine()->Text.substr(10), u"[N] Non: строка 99");
}

TEST_F(Win32LogWindow, TheSelectionStaysOnItsLinesWhenNewLinesCome) {
    form_->AddToLogW(lgNone, ltNone, u"выбранная", {});
    form_->AddToLogW(lgNone, ltNone, u"другая", {});
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 2; }));
    ASSERT_TRUE(form_->Find(u"выбранная"));
    ASSERT_EQ(ListView_GetNextItem(List(), -1, LVNI_SELECTED), 1);
    form_->AddToLogW(lgNone, ltNone, u"новая", {});
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 3; }));
    // The new line pushes the selected one from row 1 to row 2. A selection kept by row number
    // would now be on "другая".
    EXPECT_EQ(ListView_GetNextItem(List(), -1, LVNI_SELECTED), 2);
    EXPECT_EQ(SelectedRows(), 1);
}

TEST_F(Win32LogWindow, EnterInTheCommandEntryLogsTheCommandAndHandsItOn) {
    std::u16string handed;
    form_->OnCommand = [&](const std::u16string& command) {
        handed = command;
        return 0;
    };
    HWND entry = view_->CommandLineHandle();
    ::SetWindowTextW(entry, L"старт");
    // Enter with Ctrl held must not send the command; the single row after the plain Enter
    // confirms that only one was logged.
    HoldCtrl(true);
    ::SendMessageW(entry, WM_KEYDOWN, VK_RETURN, 0);
    HoldCtrl(false);
    EXPECT_EQ(Rows(), 0);
    ::SendMessageW(entry, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 1; }));
    EXPECT_EQ(RowBody(0), u"[I] Non: Команда \"старт\"");
    EXPECT_EQ(handed, u"старт");
    // The command stays in the entry after it has been sent.
    EXPECT_EQ(win32ui_test::WindowText(entry), u"старт");
    ::SetWindowTextW(entry, L"");
    ::SendMessageW(entry, WM_KEYDOWN, VK_RETURN, 0);
    // There is no event to wait for when nothing should happen, so messages are handled for a
    // while to let an unwanted line appear.
    win32ui_test::PumpFor(50ms);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(Win32LogWindow, AStormFromAnotherThreadEndsWithTheNewestTenThousandAndOneLines) {
    std::thread producer([this] {
        for (int i = 0; i < 30000; ++i) form_->AddToLogW(lgNone, ltNone, u"run ms=%d", LogArgs(i));
    });
    producer.join();
    // The queue is emptied by the message loop, so the pending count reaches zero only while
    // messages are being pumped.
    ASSERT_TRUE(PumpUntil([&] { return form_->LineQueue()->PendingCount() == 0; }, 30000ms));
    ASSERT_EQ(Rows(), 10001);
    EXPECT_EQ(RowBody(0), u"[N] Non: run ms=29999");
    // Row 10000 is the oldest line kept: 29999 - 10000 = 19999. The 19999 lines before it,
    // numbered 0 to 19998, have been dropped.
    EXPECT_EQ(view_->LineAt(10000)->Text.substr(10), u"[N] Non: run ms=19999");
}

}  // namespace
