// The self-test pack: test cases, suites built from their published methods, the registry of
// suites by name and the text runner.
#pragma once
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Raised by Check and Fail; the runner reports its text as the test's failure message.
class ETestFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base of every test case. The runner makes a fresh object for each test, then calls SetUp,
// the test method and TearDown; an exception from any of them fails the test.
class TTestCase {
public:
    TTestCase() = default;
    TTestCase(const TTestCase&) = delete;
    TTestCase& operator=(const TTestCase&) = delete;
    virtual ~TTestCase() = default;

    virtual void SetUp() {}
    virtual void TearDown() {}

    // Fails the running test with `message` (8-bit, the process's code page) when `condition`
    // is false.
    void Check(bool condition, const std::string& message = std::string());
    [[noreturn]] void Fail(const std::string& message);
};

// One test: its method name and how to run it on a fresh test-case object.
struct TTestEntry {
    std::string Name;
    std::function<std::unique_ptr<TTestCase>()> Create;
    std::function<void(TTestCase&)> Method;
};

// The published test methods of test-case class T, in the order they were published.
template <class T>
class TPublishedTests {
public:
    static std::vector<TTestEntry>& List() {
        static std::vector<TTestEntry> list;
        return list;
    }
    static bool Publish(const char* name, void (T::*method)()) {
        List().push_back(TTestEntry{
            name, [] { return std::unique_ptr<TTestCase>(new T()); },
            [method](TTestCase& test) { (static_cast<T&>(test).*method)(); }});
        return true;
    }
};

// Publishes Class::Method as a test of Class. Use it at namespace scope in the file that defines
// the method; tests of one class run in the order of these lines.
#define ZE_PUBLISH_TEST(Class, Method)                                                     \
    [[maybe_unused]] static const bool ze_published_##Class##_##Method =                   \
        ::TPublishedTests<Class>::Publish(#Method, &Class::Method)

// A list of tests, usually every published test of one test-case class.
class TTestSuite {
public:
    TTestSuite() = default;
    template <class T>
    static TTestSuite Of() {
        TTestSuite suite;
        suite.Tests = TPublishedTests<T>::List();
        return suite;
    }
    std::vector<TTestEntry> Tests;
};

// A suite in the registry under its name (UTF-16, as the program keeps its own texts).
struct TRegisteredSuite {
    std::u16string Name;
    TTestSuite Suite;
};

// Registers `suite` under `suiteName`. Registering under a name already present adds the tests
// to that suite, so every name appears once, in the order of its first registration.
void RegisterTest(const std::u16string& suiteName, const TTestSuite& suite);
const std::vector<TRegisteredSuite>& RegisteredTests();
void ClearRegisteredTests();
int RegisteredTestCount();

// What one run of a test ended with. The message is 8-bit text in the process's code page;
// it names the stage that failed ("SetUp: ...", "TearDown: ...") unless the test method did.
struct TTestOutcome {
    bool Passed = true;
    std::string Message;
};

// Runs one test: a fresh object, SetUp, the method, TearDown. TearDown runs even when SetUp
// or the method failed, so what SetUp built is released; a TearDown failure after another one
// is added to the message. Never throws.
TTestOutcome RunTest(const TTestEntry& test);

struct TTestCounts {
    int Passed = 0;
    int Failed = 0;
};

// What a runner hears of a run. Every runner (the text one, each window's) is one of these over
// the same loop, so they run the same tests in the same order and stop the same way.
class TTestListener {
public:
    virtual ~TTestListener() = default;
    // Asked before each suite and each test: true ends the run there. The test in progress
    // always finishes.
    virtual bool StopRequested() { return false; }
    virtual void SuiteStarted(const TRegisteredSuite& /*suite*/) {}
    virtual void TestStarted(const TRegisteredSuite& /*suite*/, const TTestEntry& /*test*/) {}
    virtual void TestFinished(const TRegisteredSuite& /*suite*/, const TTestEntry& /*test*/,
                              const TTestOutcome& /*outcome*/) {}
    // Also after a stop within the suite; `failed` when one of its tests that ran failed.
    virtual void SuiteFinished(const TRegisteredSuite& /*suite*/, bool /*failed*/) {}
    virtual void RunFinished(const TTestCounts& /*counts*/) {}
};

// Runs every registered test in order, continuing after failures, until the listener asks to
// stop. The registry is copied first: a test that registers suites does not move the list under
// the loop, and the listener's references stay valid for the whole run.
TTestCounts RunRegisteredTests(TTestListener& listener);

// The text runner: one line per test as it finishes ("suite: test: passed" or "suite: test:
// failed: message", the message on one line), then "N passed, N failed". Text goes out in the
// process's code page.
class TTextTestListener : public TTestListener {
public:
    explicit TTextTestListener(std::ostream& out) : out_(out) {}
    void TestFinished(const TRegisteredSuite& suite, const TTestEntry& test, const TTestOutcome& outcome) override;
    void RunFinished(const TTestCounts& counts) override;

private:
    std::ostream& out_;
};

TTestCounts RunRegisteredTests(std::ostream& out);
TTestCounts RunRegisteredTests();  // to standard output
