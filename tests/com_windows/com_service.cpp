/*
 * Runs the ulm-logsystem program for the COM tests and reads back the lines it wrote. SetUp
 * registers the server with an output file named after the test process, the tests make the server
 * write there and read the file with ReadLines, and TearDown unregisters the server and deletes
 * the file. Both registration steps go through RunLogSystem, which waits for the program to end,
 * so the classes are in place before a test body begins.
 */
#include "com_service.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/automation.h"

namespace comtest {

const char* const kInfo = "ULM_LogSystem.Service_Info";
const char* const kConfig = "ULM_LogSystem.Service_Config";
const char* const kWork = "ULM_LogSystem.Service_Work";
const wchar_t* const kClassIds[3] = {L"{4C4FDD96-AB9A-42D9-9276-EC6C4C530EA4}",
                                     L"{9EE30A08-DF5F-4D44-9858-2912D6E6C232}",
                                     L"{444AFA8E-1BD5-4EBF-B02A-2A2368E2F502}"};

namespace {

// The path is widened byte by byte, so it must be plain ASCII.
std::wstring Executable() {
    const std::string narrow = ZE_LOGSYSTEM_EXE;
    std::wstring path(narrow.begin(), narrow.end());
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

}  // namespace

int RunLogSystem(const std::wstring& arguments) {
    // The quotes keep a path with spaces in one piece. CreateProcessW may write into the command
    // line, so it needs this modifiable string.
    std::wstring command = L"\"" + Executable() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

std::vector<std::u16string> ReadLines(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::u16string> lines;
    size_t start = 0;
    // "a\nb" and "a\nb\n" both give two lines. A file that can't be opened reads as empty and
    // gives none.
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        // The first call only measures and the second one fills the string.
        const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + start, static_cast<int>(end - start),
                                               nullptr, 0);
        std::u16string line(static_cast<size_t>(length), u'\0');
        MultiByteToWideChar(CP_UTF8, 0, bytes.data() + start, static_cast<int>(end - start),
                            reinterpret_cast<wchar_t*>(line.data()), length);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool UserClassKeyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + key).c_str(), 0, KEY_READ, &handle) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

void ComLogService::SetUp() {
    // The platform's own transport, whatever an earlier test installed.
    platform::SetAutomationFactory(nullptr);
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    ASSERT_GT(length, 0u);
    // The process identifier keeps test processes that run side by side from sharing a file.
    output = std::wstring(folder, length) + L"ulm-logsystem-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(output.c_str());
    ASSERT_EQ(RunLogSystem(L"/regserver \"--output=" + output + L"\""), 0);
}

void ComLogService::TearDown() {
    // Runs a second time after a test that has already unregistered the server; its exit code is
    // not checked.
    RunLogSystem(L"/unregserver");
    DeleteFileW(output.c_str());
}

}  // namespace comtest
