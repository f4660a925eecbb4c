// The self-test pack: running one test, the suite registry, the run loop and the text runner.
#include "framework/TestFramework.h"

#include <exception>
#include <iostream>

#include "platform/codepage.h"

// Turns exceptions into test outcomes: a failed check throws, Guarded catches it around each stage
// of RunTest, and the run loop counts the outcome and passes it to the listener. Registration,
// counting, clearing and the loop share the one list behind Registry(), with no lock around it.
// The overloads taking a stream or nothing end in the listener version, so counting and stopping
// are decided in one place.
void TTestCase::Check(bool condition, const std::string& message) {
    if (!condition)
        Fail(message);
}

void TTestCase::Fail(const std::string& message) {
    throw ETestFailure(message.empty() ? std::string("check failed") : message);
}

namespace {

// Built on the first call, so a suite may register from another file's static initialiser whatever
// the initialisation order.
std::vector<TRegisteredSuite>& Registry() {
    static std::vector<TRegisteredSuite> registry;
    return registry;
}

// Runs `step`; on an exception records the failure (the first one wins the front of the
// message, later ones are appended) and returns false.
template <class F>
bool Guarded(TTestOutcome& outcome, const char* stage, F&& step) {
    std::string text;
    try {
        step();
        return true;
    } catch (const ETestFailure& e) {
        // This handler has to precede the std::exception one: ETestFailure derives from it, and a
        // failed check would otherwise be reported with the "exception: " prefix.
        text = e.what();
    } catch (const std::exception& e) {
        text = std::string("exception: ") + e.what();
    } catch (...) {
        text = "unknown exception";
    }
    if (*stage)
        text = std::string(stage) + ": " + text;
    // Passed is still true only at the first failure, so it is tested before being cleared below.
    // Checks failing with "a" in SetUp and "b" in TearDown give "SetUp: a; TearDown: b".
    if (outcome.Passed)
        outcome.Message = text;
    else
        outcome.Message += "; " + text;
    outcome.Passed = false;
    return false;
}

// One report line per test: line breaks inside a message would break the report's shape.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

}  // namespace

void RegisterTest(const std::u16string& suiteName, const TTestSuite& suite) {
    auto& registry = Registry();
    for (auto& entry : registry) {
        if (entry.Name == suiteName) {
            // Nothing is deduplicated: registering the same suite twice under one name runs its
            // tests twice.
            entry.Suite.Tests.insert(entry.Suite.Tests.end(), suite.Tests.begin(), suite.Tests.end());
            return;
        }
    }
    registry.push_back(TRegisteredSuite{suiteName, suite});
}

const std::vector<TRegisteredSuite>& RegisteredTests() { return Registry(); }

void ClearRegisteredTests() { Registry().clear(); }

int RegisteredTestCount() {
    int n = 0;
    for (const auto& entry : Registry())
        n += static_cast<int>(entry.Suite.Tests.size());
    return n;
}

TTestOutcome RunTest(const TTestEntry& test) {
    TTestOutcome outcome;
    std::unique_ptr<TTestCase> object;
    // A throwing Create has its message recorded by Guarded; one that returns null leaves Passed
    // true, so that case is filled in here.
    if (!Guarded(outcome, "create", [&] { object = test.Create(); }) || !object) {
        if (outcome.Passed) {
            outcome.Passed = false;
            outcome.Message = "create: no test object";
        }
        return outcome;
    }
    // A failed SetUp skips the method, which could not rely on its fixture.
    if (Guarded(outcome, "SetUp", [&] { object->SetUp(); }))
        Guarded(outcome, "", [&] { test.Method(*object); });
    Guarded(outcome, "TearDown", [&] { object->TearDown(); });
    return outcome;
}

TTestCounts RunRegisteredTests(TTestListener& listener) {
    TTestCounts counts;
    const std::vector<TRegisteredSuite> suites = Registry();
    for (const auto& suite : suites) {
        if (listener.StopRequested())
            break;
        listener.SuiteStarted(suite);
        bool failed = false;
        for (const auto& test : suite.Suite.Tests) {
            // Leaves only this suite's loop: SuiteFinished is still sent, and the outer loop asks
            // again, so a listener must keep answering true to end the run.
            if (listener.StopRequested())
                break;
            listener.TestStarted(suite, test);
            const TTestOutcome outcome = RunTest(test);
            if (outcome.Passed) {
                ++counts.Passed;
            } else {
                ++counts.Failed;
                failed = true;
            }
            listener.TestFinished(suite, test, outcome);
        }
        listener.SuiteFinished(suite, failed);
    }
    listener.RunFinished(counts);
    return counts;
}

void TTextTestListener::TestFinished(const TRegisteredSuite& suite, const TTestEntry& test,
                                     const TTestOutcome& outcome) {
    out_ << platform::ToAnsi(suite.Name) << ": " << test.Name << ": ";
    if (outcome.Passed)
        out_ << "passed\n";
    else
        out_ << "failed: " << OneLine(outcome.Message) << '\n';
    // Flushed per test, so finished results are already out if a later test brings the process
    // down.
    out_.flush();
}

void TTextTestListener::RunFinished(const TTestCounts& counts) {
    out_ << counts.Passed << " passed, " << counts.Failed << " failed\n";
    out_.flush();
}

TTestCounts RunRegisteredTests(std::ostream& out) {
    TTextTestListener text(out);
    return RunRegisteredTests(text);
}

// Through the platform's standard output: a Windows console shows the Russian suite names whatever
// its code page.
TTestCounts RunRegisteredTests() { return RunRegisteredTests(platform::StandardOutput()); }
