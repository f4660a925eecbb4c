// The graphical self-test runner on Windows: a window with the suite tree, the results, a
// progress bar and Run, over the ui layer's runner logic.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <vector>

#include "ui/testpack/GuiTestRunner.h"
#include "ui/testpack/unTestRunnerView.h"
#include "win32ui/unWin32Handles.h"
#include "win32ui/unWin32UiThread.h"
#include "win32ui/unWin32Window.h"

namespace win32ui {

class TWin32TestRunner final : public TTestRunnerView, private TWin32TopLevel<TWindow> {
public:
    static constexpr const char16_t* ClassName = u"TGUITestRunner";
    static constexpr int RunButtonId = 1;

    // The window, hidden; `thread` runs what the logic asks to run later.
    explicit TWin32TestRunner(TWin32UiThread& thread);
    ~TWin32TestRunner() override;

    // Shows the window (the logic starts its first run) and runs its loop until it is closed.
    TTestCounts Run();

    HWND Handle() const { return TWin32WindowBase::Handle(); }
    HWND Tree() const { return tree_; }
    HWND Progress() const { return progress_; }
    TGUITestRunner& Logic() { return *logic_; }

    // TTestRunnerView.
    void ShowTree(const std::vector<TRunnerSuiteRows>& suites) override;
    void ShowRow(int suite, int test, const TRunnerRow& row) override;
    void ScrollTo(int suite, int test) override;
    void ShowProgress(int done, int total, TRunnerColour colour) override;
    void ShowRunning(bool running) override;
    void ShowSummary(const std::u16string& text) override;
    void Pump() override;
    void Later(std::function<void()> task) override;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void CloseRequested() override;
    void LayOut();
    HTREEITEM Item(int suite, int test) const;

    TWin32UiThread& thread_;
    TUniqueFont font_;
    HWND run_ = nullptr;
    HWND progress_ = nullptr;
    HWND tree_ = nullptr;
    HWND summary_ = nullptr;
    // Each suite's item, then its tests' items.
    std::vector<std::vector<HTREEITEM>> items_;
    bool closed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<TGUITestRunner> logic_;
};

// Runs every registered test in the runner window until the window is closed; the counts of the
// latest run.
TTestCounts RunTestRunnerWindow(TWin32UiThread& thread);

}  // namespace win32ui
