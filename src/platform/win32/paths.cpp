// Executable path and command line on Windows: GetModuleFileNameW and GetCommandLineW; the
// user's state folder; the install's layout.
#include "platform/paths.h"
#include "platform/paths_system.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/wide.h"

namespace platform {

const char PathDelim = '\\';
bool IsPathDelim(char c) { return c == '\\' || c == '/'; }

namespace system {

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

std::vector<std::string> ReadCommandLineArgs() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    std::vector<std::string> parts;
    for (int i = 1; argv && i < argc; ++i) parts.push_back(win32::Narrow(argv[i]));
    if (argv) ::LocalFree(argv);
    return parts;
}

// Drive letters and both slashes end a folder part, as the system reads paths.
bool EndsFolderPart(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace system

namespace {

std::string Env(const wchar_t* name) {
    const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(name, value.data(), n);
    value.resize(got < n ? got : 0);
    return win32::Narrow(value);
}

}  // namespace

bool EnvironmentValue(const std::string& name, std::string& value) {
    const std::wstring wide = win32::Widen(name);
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (n == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
        value.clear();
        return true;
    }
    std::wstring text(n, L'\0');
    n = ::GetEnvironmentVariableW(wide.c_str(), text.data(), n);
    text.resize(n < text.size() ? n : 0);
    value = win32::Narrow(text);
    return true;
}

// A Windows install keeps the program's parts beside it, where the loader looks first.
std::string InstalledPartsDir() { return ExeDir(); }

// The user's local application data (%LOCALAPPDATA%), the Windows home of what a program keeps
// between runs on this machine.
std::string UserStateDir() {
    std::string dir = Env(L"LOCALAPPDATA");
    if (dir.size() < 3 || dir[1] != ':' || (dir[2] != '\\' && dir[2] != '/')) {
        const std::string profile = Env(L"USERPROFILE");
        if (profile.size() < 3 || profile[1] != ':') return {};
        dir = profile + (system::EndsFolderPart(profile.back()) ? "" : "\\") + "AppData\\Local";
    }
    if (!system::EndsFolderPart(dir.back())) dir += PathDelim;
    return dir;
}

void SetCommandLineArgsFromMain(int, char**) { SetCommandLineArgs(system::ReadCommandLineArgs()); }

}  // namespace platform
