// The COM automation transport, as the platform's own, against ulm-logsystem's COM server.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "com_service.h"
#include "platform/automation.h"
#include "platform/com.h"

namespace {

using namespace comtest;
using platform::AutomationArgs;
using platform::AutomationObject;
using platform::AutomationReply;

// Decimal digits and a minus sign are ASCII, so widening them one by one is exact.
std::u16string Digits(int value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// Waits until every send has reached the service; false when that does not happen in a minute,
// far longer than wine needs even when the machine is busy.
bool AllDelivered(AutomationObject& object) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (object.Undelivered() != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct RoleCase {
    const char* progId;
    const char16_t* role;
};

// googletest finds this by the argument's type and names the case by its identifier instead of
// dumping its bytes.
void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.progId; }

class EachRole : public ComLogService, public ::testing::WithParamInterface<RoleCase> {};

// Takes each role through its whole life: made by its identifier, registered, released, and then
// checked by the single line it left.
TEST_P(EachRole, IsMadeByItsIdentifierAndTakesTheRegistration) {
    std::string error;
    std::unique_ptr<AutomationObject> object = platform::CreateAutomationObject(GetParam().progId, &error);
    ASSERT_NE(object, nullptr) << error;
    AutomationReply reply = object->Call("RegisterClient", {int32_t(7), std::u16string(u"Тест\tклиент")});
    ASSERT_TRUE(reply.ok) << reply.error;
    // The reply hands back the number the client registered with.
    EXPECT_EQ(reply.values, AutomationArgs{int32_t(7)});
    object.reset();
    // Tabs separate the fields of a line, so the tab inside the name is written as a backslash and
    // a "t".
    EXPECT_EQ(Lines(), std::vector<std::u16string>{u"RegisterClient\t" + std::u16string(GetParam().role) +
                                                   u"\t7\tТест\\tклиент"});
}

// The first 22 characters, "ULM_LogSystem.Service_", are cut off, which leaves "Info", "Config" or
// "Work". Test names may not contain the dot.
INSTANTIATE_TEST_SUITE_P(Roles, EachRole,
                         ::testing::Values(RoleCase{kInfo, u"Info"}, RoleCase{kConfig, u"Config"},
                                           RoleCase{kWork, u"Work"}),
                         [](const auto& info) { return std::string(info.param.progId).substr(22); });

using ComTransport = ComLogService;

TEST_F(ComTransport, RegistrationRecordsTheServerWithItsOptionsForTheUser) {
    for (const wchar_t* clsid : kClassIds) {
        wchar_t value[4096];
        DWORD size = sizeof value;
        // The null value name reads the key's default value, where COM looks for the command that
        // starts a local server. RegGetValueW makes sure that the text ends with a null.
        ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\LocalServer32").c_str(),
                               nullptr, RRF_RT_REG_SZ, nullptr, value, &size),
                  ERROR_SUCCESS);
        const std::wstring command = value;
        EXPECT_NE(command.find(L"ulm-logsystem.exe"), std::wstring::npos) << command;
        // The option has to be part of the recorded command, because it is COM and not the test
        // that starts the server later.
        EXPECT_NE(command.find(L"--output=" + output), std::wstring::npos) << command;
    }
    for (const char* progId : {kInfo, kConfig, kWork})
        EXPECT_TRUE(UserClassKeyExists(std::wstring(progId, progId + std::char_traits<char>::length(progId)) + L"\\CLSID"));
}

// Two threads share one object and send without waiting for replies. Nothing may be lost, and each
// thread's lines must keep their order, while the order between the two threads is left open.
TEST_F(ComTransport, LinesSentFromTwoThreadsAllArriveInEachThreadsOrder) {
    std::string error;
    std::unique_ptr<AutomationObject> work = platform::CreateAutomationObject(kWork, &error);
    ASSERT_NE(work, nullptr) << error;
    ASSERT_TRUE(work->Call("RegisterClient", {int32_t(3), std::u16string(u"два потока")}).ok);

    constexpr int kEach = 300;
    std::vector<bool> sent(2, true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // `t` is captured by value because the loop changes it while the thread runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::u16string text = (t == 0 ? u"поток A " : u"поток B ") + Digits(i);
                if (!work->Send("ToLog", {int32_t(t + 1), int32_t(3), text})) sent[t] = false;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(sent[0] && sent[1]);
    // Send returns before the service has the line, so the file may be read only when nothing is
    // left undelivered.
    ASSERT_TRUE(AllDelivered(*work));
    EXPECT_EQ(work->Undelivered(), 0u);

    std::vector<std::u16string> a, b;
    for (const std::u16string& line : Lines()) {
        // The level-like first number and the text both tell the threads apart, so a line mixed
        // from two sends would match neither list.
        if (line.rfind(u"ToLog\tдва потока\t1\t3\tпоток A ", 0) == 0) a.push_back(line);
        if (line.rfind(u"ToLog\tдва потока\t2\t3\tпоток B ", 0) == 0) b.push_back(line);
    }
    std::vector<std::u16string> expectedA, expectedB;
    for (int i = 0; i < kEach; ++i) {
        expectedA.push_back(u"ToLog\tдва потока\t1\t3\tпоток A " + Digits(i));
        expectedB.push_back(u"ToLog\tдва потока\t2\t3\tпоток B " + Digits(i));
    }
    EXPECT_EQ(a, expectedA);
    EXPECT_EQ(b, expectedB);
    // One registration and 2 * 300 messages make 601 lines; a doubled or stray line would show
    // here even if both lists matched.
    EXPECT_EQ(Lines().size(), 1u + 2 * kEach);
}

struct BadCall {
    const char* name;
    const char* method;
    AutomationArgs args;
};

// Prints the case by its name in googletest's messages.
void PrintTo(const BadCall& c, std::ostream* os) { *os << c.name; }

class BadCalls : public ComLogService, public ::testing::WithParamInterface<BadCall> {};

// A refused call must leave the object usable, so a proper registration follows on the same
// object.
TEST_P(BadCalls, GetAFailedReplyAndTheObjectServesOn) {
    std::string error;
    std::unique_ptr<AutomationObject> work = platform::CreateAutomationObject(kWork, &error);
    ASSERT_NE(work, nullptr) << error;
    AutomationReply bad = work->Call(GetParam().method, GetParam().args);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.empty());
    // Sent one way, the same call is dropped by the service without a word.
    EXPECT_TRUE(work->Send(GetParam().method, GetParam().args));
    ASSERT_TRUE(AllDelivered(*work));

    // Written in lower case on purpose of the check: method names are matched without regard to
    // case.
    AutomationReply good = work->Call("registerclient", {int32_t(9), std::u16string(u"after")});
    EXPECT_TRUE(good.ok) << good.error;
    // The registration is the only line, so the bad call wrote nothing in either form, called or
    // sent.
    EXPECT_EQ(Lines(), std::vector<std::u16string>{u"RegisterClient\tWork\t9\tafter"});
}

// Arguments are matched strictly by number and by type: the text "1" is not taken for a number,
// nor the number 2 for a text.
INSTANTIATE_TEST_SUITE_P(
    Calls, BadCalls,
    ::testing::Values(BadCall{"UnknownMethod", "NoSuchMethod", {}},
                      BadCall{"TooFewArguments", "ToLog", {int32_t(1), int32_t(3)}},
                      BadCall{"TooManyArguments", "RegisterClient", {int32_t(1), std::u16string(u"x"), int32_t(2)}},
                      BadCall{"TextForANumber", "ToLog", {std::u16string(u"1"), int32_t(3), std::u16string(u"x")}},
                      BadCall{"NumberForAText", "RegisterClient", {int32_t(1), int32_t(2)}}),
    [](const auto& info) { return std::string(info.param.name); });

// The error has to name the identifier, so that whoever reads it can tell which class was missing.
TEST_F(ComTransport, AnUnregisteredIdentifierFailsWithAReason) {
    std::string error;
    EXPECT_EQ(platform::CreateAutomationObject("ULM_LogSystem.Service_None", &error), nullptr);
    EXPECT_NE(error.find("ULM_LogSystem.Service_None"), std::string::npos) << error;
}

TEST_F(ComTransport, UnregisteringRemovesTheClasses) {
    // Done within the test so that the result can be examined; TearDown unregisters once more
    // afterwards.
    ASSERT_EQ(RunLogSystem(L"/unregserver"), 0);
    for (const char* progId : {kInfo, kConfig, kWork}) {
        EXPECT_FALSE(UserClassKeyExists(std::wstring(progId, progId + std::char_traits<char>::length(progId))));
        std::string error;
        EXPECT_EQ(platform::CreateAutomationObject(progId, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    // The keys of the class identifiers are apart from those of the program identifiers, so both
    // sets are checked.
    for (const wchar_t* clsid : kClassIds) EXPECT_FALSE(UserClassKeyExists(std::wstring(L"CLSID\\") + clsid));
}

// Needs no server, hence a plain TEST without the fixture.
TEST(ComStart, AThreadIsStartedInASingleThreadedApartmentOnce) {
    HRESULT again = E_FAIL;
    // Apartments belong to threads, so a new thread gives a clean start and leaves the test's own
    // thread as it was.
    std::thread thread([&again] {
        platform::CoInitializeThread();
        platform::CoInitializeThread();
        // Started already, as a single-threaded apartment: asking for the same again is S_FALSE.
        again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_FALSE counts as success and has to be balanced by a CoUninitialize too.
        if (SUCCEEDED(again)) CoUninitialize();
    });
    thread.join();
    EXPECT_EQ(again, S_FALSE);
}

}  // namespace
