// The graphical runner of the self-test pack, without its window: the tree of suites and tests as
// rows, the counts, the progress and its colour, run and stop after the current test.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/TestFramework.h"
#include "ui/testpack/unTestRunnerView.h"

// What the runner's window says, in one language.
struct TRunnerTexts {
    const char16_t* Caption;
    const char16_t* Run;
    const char16_t* ColumnTitles[3];
    const char16_t* Running;
    const char16_t* Passed;
    const char16_t* Failed;
    // The summary with the passed count for the first %d and the failed count for the second.
    const char16_t* Summary;
};

// Lists every registered suite with its tests, runs them all when its window first opens and
// again on each Run, and shows each test's result in its colour with the failure message.
class TGUITestRunner {
public:
    // What the window says, for every toolkit alike: in Russian, as the program's other texts, and
    // in English for a user whose interface is English (platform::EnglishInterface).
    static constexpr TRunnerTexts RussianTexts{u"Самопроверка программы", u"Запустить",
                                               {u"Тест", u"Результат", u"Сообщение"},
                                               u"выполняется", u"пройден", u"не пройден",
                                               u"Пройдено: %d, не пройдено: %d"};
    static constexpr TRunnerTexts EnglishTexts{u"Self-test", u"Run", {u"Test", u"Result", u"Message"},
                                               u"running", u"passed", u"failed", u"%d passed, %d failed"};
    static const TRunnerTexts& Texts();
    static constexpr int Width = 640;
    static constexpr int Height = 400;
    static constexpr TRunnerColour PassedColour{0, 128, 0};
    static constexpr TRunnerColour FailedColour{255, 0, 0};

    // Passed, Failed, Running of `texts`, or nothing.
    static std::u16string ResultText(TRunnerResult result, const TRunnerTexts& texts = Texts());
    // The summary of `texts` for these counts.
    static std::u16string SummaryText(const TTestCounts& counts, const TRunnerTexts& texts = Texts());
    // A finished result's colour; none while running or before.
    static std::optional<TRunnerColour> ResultColour(TRunnerResult result);

    explicit TGUITestRunner(TTestRunnerView& view);
    ~TGUITestRunner();
    TGUITestRunner(const TGUITestRunner&) = delete;
    TGUITestRunner& operator=(const TGUITestRunner&) = delete;

    // Takes the rows from the registry and shows them, with the bar at 0. Run does it again, so
    // the tree always shows what runs.
    void FillTree();
    // Runs every registered test, continuing after failures; ignored while a run is going on.
    void Run();
    // The window is on screen: the first time, a run starts on the next turn of the loop.
    void Shown();
    // The window was closed: a run stops after the test in progress.
    void Closed();

    bool Running() const { return running_; }
    // Counts of the latest run (so far, while it goes on) and how many runs have ended.
    TTestCounts Counts() const { return counts_; }
    int FinishedRuns() const { return finishedRuns_; }
    const std::vector<TRunnerSuiteRows>& Suites() const { return suites_; }
    int Done() const { return done_; }
    int Total() const { return total_; }
    TRunnerColour ProgressColour() const { return progressColour_; }
    std::u16string Summary() const { return summary_; }

private:
    class TRunListener;

    TTestRunnerView& view_;
    // False once this runner is gone; a run on the stack looks at it after each Pump.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<TRunnerSuiteRows> suites_;
    TTestCounts counts_;
    int done_ = 0;
    int total_ = 0;
    TRunnerColour progressColour_ = PassedColour;
    std::u16string summary_;
    int finishedRuns_ = 0;
    bool running_ = false;
    bool stopRequested_ = false;
    bool startedOnShow_ = false;
};
