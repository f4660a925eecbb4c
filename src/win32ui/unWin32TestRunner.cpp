// The graphical self-test runner's window.
#include "win32ui/unWin32TestRunner.h"

#include <algorithm>

namespace win32ui {
namespace {

// A row with name A, result text B and message C reads "A — B: C". An empty result or message
// drops out with its separator, so a row with neither is just its name.
std::u16string RowText(const TRunnerRow& row) {
    std::u16string text = row.Name;
    const std::u16string result = TGUITestRunner::ResultText(row.Result);
    if (!result.empty()) text += u" \u2014 " + result;
    if (!row.Message.empty()) text += u": " + row.Message;
    return text;
}

COLORREF Colour(TRunnerColour c) { return RGB(c.Red, c.Green, c.Blue); }

}  // namespace

// The controls are made with no size and placed by LayOut. The logic is made last, because it
// calls back into this view and FillTree needs the tree control to be there.
TWin32TestRunner::TWin32TestRunner(TWin32UiThread& thread)
    : thread_(thread), font_(MakeFont(TFormFont{u"MS Sans Serif", -11})) {
    Create(ClassName, TGUITestRunner::Texts().Caption, {CW_USEDEFAULT, CW_USEDEFAULT, TGUITestRunner::Width, TGUITestRunner::Height});
    HWND window = TWin32WindowBase::Handle();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    run_ = ::CreateWindowExW(0, L"BUTTON", Wide(TGUITestRunner::Texts().Run), WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0,
                             0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(RunButtonId)), instance, nullptr);
    progress_ = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 0, 0, 0, 0, window, nullptr,
                                  instance, nullptr);
    tree_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT |
                                  TVS_SHOWSELALWAYS | TVS_INFOTIP,
                              0, 0, 0, 0, window, nullptr, instance, nullptr);
    summary_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0, window, nullptr, instance,
                                 nullptr);
    // The controls use the font without owning it, so font_ has to live as long as they do.
    for (HWND child : {run_, progress_, tree_, summary_})
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    LayOut();
    logic_ = std::make_unique<TGUITestRunner>(*this);
    logic_->FillTree();
}

// The order matters: first the flag, so that tasks still queued by Later do nothing, then the
// logic while the controls it shows things in still exist, and the window last.
TWin32TestRunner::~TWin32TestRunner() {
    *alive_ = false;
    logic_.reset();
    DestroyNow();
}

// In a client area of 400 by 300 the progress bar is 296 wide, the tree takes 384 by 231 from y 41
// to 272, and the summary stands at 278. The max calls keep the sizes from going negative in a
// very small window.
void TWin32TestRunner::LayOut() {
    RECT r{};
    ::GetClientRect(TWin32WindowBase::Handle(), &r);
    const int w = r.right, h = r.bottom;
    ::MoveWindow(run_, 8, 8, 80, 25, TRUE);
    ::MoveWindow(progress_, 96, 12, std::max(w - 104, 0), 17, TRUE);
    ::MoveWindow(tree_, 8, 41, std::max(w - 16, 0), std::max(h - 41 - 28, 0), TRUE);
    ::MoveWindow(summary_, 8, std::max(h - 22, 0), std::max(w - 16, 0), 16, TRUE);
}

// Index 0 of a suite's items is the suite itself, so `test` -1 means the suite and test 0 is at
// index 1. A `test` below -1 wraps to a huge index and gives null like other positions out of
// range.
HTREEITEM TWin32TestRunner::Item(int suite, int test) const {
    if (suite < 0 || static_cast<std::size_t>(suite) >= items_.size()) return nullptr;
    const auto& items = items_[static_cast<std::size_t>(suite)];
    const std::size_t index = static_cast<std::size_t>(test + 1);
    return index < items.size() ? items[index] : nullptr;
}

void TWin32TestRunner::ShowTree(const std::vector<TRunnerSuiteRows>& suites) {
    // Deleting the items makes the handles in items_ invalid, so both are emptied together.
    TreeView_DeleteAllItems(tree_);
    items_.clear();
    auto insert = [this](HTREEITEM parent, const TRunnerRow& row) {
        const std::u16string text = RowText(row);
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        // The control copies the text during the call and does not write to it, so a local string
        // and the const_cast will do.
        insert.item.pszText = const_cast<wchar_t*>(Wide(text));
        // The result travels with the item: the custom draw in HandleMessage reads it back to
        // choose the text colour.
        insert.item.lParam = static_cast<LPARAM>(row.Result);
        return TreeView_InsertItem(tree_, &insert);
    };
    for (const TRunnerSuiteRows& suite : suites) {
        std::vector<HTREEITEM> items{insert(TVI_ROOT, suite.Suite)};
        for (const TRunnerRow& test : suite.Tests) items.push_back(insert(items.front(), test));
        // Only after the tests are in, as an item without children does not expand.
        TreeView_Expand(tree_, items.front(), TVE_EXPAND);
        items_.push_back(std::move(items));
    }
}

void TWin32TestRunner::ShowRow(int suite, int test, const TRunnerRow& row) {
    HTREEITEM item = Item(suite, test);
    if (!item) return;
    const std::u16string text = RowText(row);
    TVITEMW tv{};
    tv.mask = TVIF_TEXT | TVIF_PARAM;
    tv.hItem = item;
    tv.pszText = const_cast<wchar_t*>(Wide(text));
    // Set together with the text, or the row would keep the colour of its former result.
    tv.lParam = static_cast<LPARAM>(row.Result);
    TreeView_SetItem(tree_, &tv);
}

void TWin32TestRunner::ScrollTo(int suite, int test) {
    if (HTREEITEM item = Item(suite, test)) TreeView_EnsureVisible(tree_, item);
}

// The range goes first because the control keeps the position within it. A total of 0 becomes 1,
// so that the range is not empty; 3 done of 12 fills a quarter.
void TWin32TestRunner::ShowProgress(int done, int total, TRunnerColour colour) {
    ::SendMessageW(progress_, PBM_SETRANGE32, 0, std::max(total, 1));
    ::SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(done), 0);
    ::SendMessageW(progress_, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(Colour(colour)));
    // A themed bar (common controls 6) ignores its colour; its error state shows red.
    ::SendMessageW(progress_, PBM_SETSTATE, colour == TGUITestRunner::FailedColour ? PBST_ERROR : PBST_NORMAL, 0);
}

// A disabled button sends no click, so the messages Pump dispatches during a run cannot start
// another one through it.
void TWin32TestRunner::ShowRunning(bool running) { ::EnableWindow(run_, running ? FALSE : TRUE); }

void TWin32TestRunner::ShowSummary(const std::u16string& text) { ::SetWindowTextW(summary_, Wide(text)); }

// Handles the messages already waiting and returns without blocking, so the window can repaint and
// be closed while a test run holds the thread.
void TWin32TestRunner::Pump() {
    // Held on the stack, since a dispatched message may destroy this object, and after that its
    // members must not be read.
    const std::weak_ptr<bool> alive = alive_;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The loop of Run ends on it, once the test in progress is over.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
        if (alive.expired() || !*alive.lock()) return;
    }
}

// The task carries a weak reference to the flag: if the window is gone when its turn comes, it is
// dropped without being run.
void TWin32TestRunner::Later(std::function<void()> task) {
    std::weak_ptr<bool> alive = alive_;
    thread_.Post([alive, task = std::move(task)] {
        if (auto living = alive.lock(); living && *living) task();
    });
}

// The window is only hidden here: the close may arrive through Pump in the middle of a run, with
// the logic still on the call stack. The destructor destroys the window later. closed_ is set
// first, so a second request does nothing.
void TWin32TestRunner::CloseRequested() {
    if (closed_) return;
    closed_ = true;
    HideNow();
    logic_->Closed();
    // Wakes the loop of Run, which ends on closed_.
    ::PostMessageW(TWin32WindowBase::Handle(), WM_NULL, 0, 0);
}

LRESULT TWin32TestRunner::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE: LayOut(); return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == RunButtonId && HIWORD(wParam) == BN_CLICKED) {
                logic_->Run();
                return 0;
            }
            break;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->hwndFrom == tree_ && header->code == NM_CUSTOMDRAW) {
                auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(lParam);
                // The tree sends the notices for single items only when asked for them at this
                // stage; otherwise the branch below would not be reached.
                if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
                if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                    const auto result = static_cast<TRunnerResult>(draw->nmcd.lItemlParam);
                    // A result without a colour leaves the control's own text colour in place.
                    if (auto colour = TGUITestRunner::ResultColour(result)) draw->clrText = Colour(*colour);
                    return CDRF_DODEFAULT;
                }
            }
            break;
        }
    }
    return TWin32TopLevel<TWindow>::HandleMessage(message, wParam, lParam);
}

TTestCounts TWin32TestRunner::Run() {
    ShowNow();
    logic_->Shown();
    MSG message;
    // closed_ is tested before waiting, so a close that happened inside Shown does not leave the
    // loop blocked. GetMessageW gives 0 for WM_QUIT and -1 for an error, and both end the loop.
    while (!closed_ && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return logic_->Counts();
}

// The counts are taken before `runner` goes out of scope, which destroys the window and its logic.
TTestCounts RunTestRunnerWindow(TWin32UiThread& thread) {
    TWin32TestRunner runner(thread);
    return runner.Run();
}

}  // namespace win32ui
