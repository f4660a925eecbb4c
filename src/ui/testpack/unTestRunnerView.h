// The graphical test runner's window as its logic sees it, and the rows it shows. Each toolkit
// implements the view; the logic (TGUITestRunner) decides what it shows and when.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/TestFramework.h"

enum class TRunnerResult { None, Running, Passed, Failed };

struct TRunnerColour {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    friend bool operator==(const TRunnerColour&, const TRunnerColour&) = default;
};

// One line of the tree: a suite or a test, its result and, for a failed test, the message.
struct TRunnerRow {
    std::u16string Name;
    TRunnerResult Result = TRunnerResult::None;
    std::u16string Message;
};

struct TRunnerSuiteRows {
    TRunnerRow Suite;
    std::vector<TRunnerRow> Tests;
};

// Called on the UI thread by its TGUITestRunner; every call but Pump returns at once.
class TTestRunnerView {
public:
    virtual ~TTestRunnerView() = default;
    // The whole tree anew: one expanded row per suite with a row per test under it.
    virtual void ShowTree(const std::vector<TRunnerSuiteRows>& suites) = 0;
    // One row as it is now; `test` is -1 for the suite's own row. Result text and colour come
    // from TGUITestRunner::ResultText and ResultColour; a failed test's message is its tip too.
    virtual void ShowRow(int suite, int test, const TRunnerRow& row) = 0;
    // Brings a test's row into sight.
    virtual void ScrollTo(int suite, int test) = 0;
    // The bar: `done` of `total` tests, in `colour`.
    virtual void ShowProgress(int done, int total, TRunnerColour colour) = 0;
    // While a run goes on, Run is not offered.
    virtual void ShowRunning(bool running) = 0;
    virtual void ShowSummary(const std::u16string& text) = 0;
    // Lets the window's waiting events through (painting, input, a close) between tests. The
    // view may be destroyed inside it; the runner notices and touches nothing afterwards.
    virtual void Pump() = 0;
    // Runs `task` on a later turn of the UI loop, not before the window is on screen.
    virtual void Later(std::function<void()> task) = 0;
    // A run has ended (not after a stop caused by the window's destruction).
    virtual void RunFinished(const TTestCounts& /*counts*/) {}
};
