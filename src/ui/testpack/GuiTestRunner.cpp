// The graphical runner's logic.
#include "ui/testpack/GuiTestRunner.h"

#include "platform/codepage.h"
#include "platform/language.h"

namespace {

// Runs the registered tests and mirrors each event of the run into rows, counts and a progress
// bar, which it passes to the view. Run resets the state, rebuilds the rows with FillTree and
// hands a TRunListener to RunRegisteredTests; the listener finds its row by counting the suites
// and tests it hears of. The view's Pump may close the window or destroy the runner in mid-run, so
// a shared flag outlives the runner and is checked before its members are touched again.
std::u16string Number(int value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

}  // namespace

// Hears the run loop and keeps rows, counts and bar up to date. It lives on Run's stack, so the
// loop may go on calling it after the runner (and its view) went away inside a Pump.
class TGUITestRunner::TRunListener : public TTestListener {
public:
    TRunListener(TGUITestRunner& runner, std::shared_ptr<bool> alive) : runner_(runner), alive_(std::move(alive)) {}

    // The order of the test matters: once the flag is false, runner_ refers to a destroyed object
    // and must not be read.
    bool StopRequested() override { return !*alive_ || runner_.stopRequested_; }

    // Needs no look at the flag, as it changes only the listener's own fields. With test_ at -1,
    // the first TestStarted of the suite brings it to 0.
    void SuiteStarted(const TRegisteredSuite&) override {
        ++suite_;
        test_ = -1;
        failed_ = false;
    }

    void TestStarted(const TRegisteredSuite&, const TTestEntry&) override {
        if (!*alive_)
            return;
        ++test_;
        TRunnerRow& row = Row();
        row.Result = TRunnerResult::Running;
        runner_.view_.ShowRow(suite_, test_, row);
        runner_.view_.ScrollTo(suite_, test_);
        // Comes last because the runner, the view and the row may all be gone when it returns.
        runner_.view_.Pump();
    }

    void TestFinished(const TRegisteredSuite&, const TTestEntry&, const TTestOutcome& outcome) override {
        if (!*alive_)
            return;
        TRunnerRow& row = Row();
        if (outcome.Passed) {
            row.Result = TRunnerResult::Passed;
            row.Message.clear();
            ++runner_.counts_.Passed;
        } else {
            row.Result = TRunnerResult::Failed;
            row.Message = platform::FromAnsi(outcome.Message);
            ++runner_.counts_.Failed;
            failed_ = true;
            // Stays for the rest of the run: later passes do not change the colour back, only the
            // next FillTree does.
            runner_.progressColour_ = FailedColour;
        }
        runner_.view_.ShowRow(suite_, test_, row);
        runner_.view_.ShowProgress(++runner_.done_, runner_.total_, runner_.progressColour_);
        runner_.view_.Pump();
    }

    void SuiteFinished(const TRegisteredSuite&, bool) override {
        if (!*alive_)
            return;
        TRunnerRow& row = runner_.suites_[suite_].Suite;
        // Depends on failures alone, so a suite that ran no test is shown as passed.
        row.Result = failed_ ? TRunnerResult::Failed : TRunnerResult::Passed;
        runner_.view_.ShowRow(suite_, -1, row);
    }

private:
    // Holds only while the run visits suites and tests in the order in which FillTree read them
    // from the registry.
    TRunnerRow& Row() { return runner_.suites_[suite_].Tests[test_]; }

    TGUITestRunner& runner_;
    std::shared_ptr<bool> alive_;
    int suite_ = -1;
    int test_ = -1;
    bool failed_ = false;
};

const TRunnerTexts& TGUITestRunner::Texts() { return platform::EnglishInterface() ? EnglishTexts : RussianTexts; }

std::u16string TGUITestRunner::ResultText(TRunnerResult result, const TRunnerTexts& texts) {
    switch (result) {
    case TRunnerResult::Running:
        return texts.Running;
    case TRunnerResult::Passed:
        return texts.Passed;
    case TRunnerResult::Failed:
        return texts.Failed;
    default:
        return {};
    }
}

std::u16string TGUITestRunner::SummaryText(const TTestCounts& counts, const TRunnerTexts& texts) {
    // The counts in the order the text names them: its first %d, then its second.
    std::u16string text = texts.Summary;
    // With 5 passed and 2 failed, "%d passed, %d failed" becomes "5 passed, %d failed", then "5
    // passed, 2 failed". Each search may start from the beginning, since the digits put in never
    // form a new %d.
    for (int count : {counts.Passed, counts.Failed}) {
        const size_t at = text.find(u"%d");
        if (at == std::u16string::npos) break;
        text.replace(at, 2, Number(count));
    }
    return text;
}

std::optional<TRunnerColour> TGUITestRunner::ResultColour(TRunnerResult result) {
    if (result == TRunnerResult::Passed)
        return PassedColour;
    if (result == TRunnerResult::Failed)
        return FailedColour;
    return std::nullopt;
}

TGUITestRunner::TGUITestRunner(TTestRunnerView& view) : view_(view) {}

// Writes through the shared pointer, so a listener still on the stack and a task still waiting in
// Later both see it.
TGUITestRunner::~TGUITestRunner() { *alive_ = false; }

void TGUITestRunner::FillTree() {
    suites_.clear();
    for (const auto& suite : RegisteredTests()) {
        TRunnerSuiteRows rows;
        rows.Suite.Name = suite.Name;
        for (const auto& test : suite.Suite.Tests)
            rows.Tests.push_back(TRunnerRow{platform::FromAnsi(test.Name), TRunnerResult::None, {}});
        suites_.push_back(std::move(rows));
    }
    done_ = 0;
    total_ = RegisteredTestCount();
    progressColour_ = PassedColour;
    view_.ShowTree(suites_);
    view_.ShowProgress(done_, total_, progressColour_);
}

void TGUITestRunner::Run() {
    // Pump lets input through during a run, so a second call can arrive from inside the first.
    if (running_)
        return;
    running_ = true;
    stopRequested_ = false;
    counts_ = TTestCounts();
    summary_.clear();
    view_.ShowRunning(true);
    view_.ShowSummary(summary_);
    FillTree();

    // A local copy keeps the flag readable after the runner, and its alive_ member with it, is
    // destroyed.
    const std::shared_ptr<bool> alive = alive_;
    TRunListener listener(*this, alive);
    RunRegisteredTests(listener);
    if (!*alive)
        return;

    summary_ = SummaryText(counts_);
    view_.ShowSummary(summary_);
    view_.ShowRunning(false);
    // Cleared before RunFinished, so the view may start another run from there; nothing of the
    // runner is touched after that call.
    running_ = false;
    ++finishedRuns_;
    view_.RunFinished(counts_);
}

void TGUITestRunner::Shown() {
    if (startedOnShow_)
        return;
    startedOnShow_ = true;
    // Once the window is on screen, so the user sees the run progress.
    view_.Later([this, alive = alive_] {
        if (*alive)
            Run();
    });
}

// Takes effect when the run loop next asks StopRequested; Run clears it at its start.
void TGUITestRunner::Closed() { stopRequested_ = true; }
