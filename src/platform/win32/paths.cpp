// Executable path and command line on Windows: GetModuleFileNameW and GetCommandLineW.
#include "platform/paths.h"

#include <windows.h>
#include <shellapi.h>

#include <mutex>

#include "platform/win32/wide.h"

namespace platform {

const char PathDelim = '\\';
bool IsPathDelim(char c) { return c == '\\' || c == '/'; }

namespace {

std::mutex g_mutex;
std::string g_exeOverride;
std::vector<std::string> g_args;
bool g_argsSet = false;

std::string ReadExePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            return win32::Narrow(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

std::string Env(const wchar_t* name) {
    const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(name, value.data(), n);
    value.resize(got < n ? got : 0);
    return win32::Narrow(value);
}

bool IsDelim(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

std::string ExePath() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_exeOverride.empty()) return g_exeOverride;
    }
    static const std::string real = ReadExePath();
    return real;
}

std::string ExeDir() { return ExtractFilePath(ExePath()); }
std::string ExeName() { return ExtractFileName(ExePath()); }
// A Windows install keeps the program's parts beside it, where the loader looks first.
std::string InstalledPartsDir() { return ExeDir(); }

void SetExePathForTesting(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_exeOverride = path;
}

// The user's local application data (%LOCALAPPDATA%), the Windows home of what a program keeps
// between runs on this machine.
std::string UserStateDir() {
    std::string dir = Env(L"LOCALAPPDATA");
    if (dir.size() < 3 || dir[1] != ':' || (dir[2] != '\\' && dir[2] != '/')) {
        const std::string profile = Env(L"USERPROFILE");
        if (profile.size() < 3 || profile[1] != ':') return {};
        dir = profile + (IsDelim(profile.back()) ? "" : "\\") + "AppData\\Local";
    }
    if (!IsDelim(dir.back())) dir += PathDelim;
    return dir;
}

// Drive letters and both slashes end a folder part, as the system reads paths.
std::string ExtractFilePath(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i)
        if (IsDelim(path[i - 1])) return path.substr(0, i);
    return {};
}

std::string ExtractFileName(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i)
        if (IsDelim(path[i - 1])) return path.substr(i);
    return path;
}

const std::vector<std::string>& CommandLineArgs() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_argsSet) {
        int argc = 0;
        wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
        std::vector<std::string> parts;
        for (int i = 1; argv && i < argc; ++i) parts.push_back(win32::Narrow(argv[i]));
        if (argv) ::LocalFree(argv);
        g_args = std::move(parts);
        g_argsSet = true;
    }
    return g_args;
}

void SetCommandLineArgs(std::vector<std::string> args) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_args = std::move(args);
    g_argsSet = true;
}

}  // namespace platform
