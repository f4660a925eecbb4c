// ulm-logsystem on Windows: the log service's information, configuration and work roles as COM
// classes "ULM_LogSystem.Service_Info", "ULM_LogSystem.Service_Config" and
// "ULM_LogSystem.Service_Work", served by this program outside its clients' processes.
//
//   ulm-logsystem /regserver [--output=PATH]   records the classes for the current user (no
//                                              administrator rights needed), with the options
//                                              given after /regserver as the ones COM starts the
//                                              server with
//   ulm-logsystem /unregserver                 removes them
//   ulm-logsystem [--output=PATH]              serves (COM adds -Embedding when it starts it)
//
// Every call becomes one UTF-8 line (role_object.cpp) in the file named by --output, which is
// appended to, or on standard output. A server COM started ends once its last object is released
// and no client holds it locked (or after a minute when no client comes at all); one started by
// hand serves until it is interrupted.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "com_service.h"

namespace {

using logservice::kRoleClasses;
using logservice::ServerLife;

const char* const kUsage =
    "usage: ulm-logsystem [/regserver | /unregserver] [--output=PATH] [--help]\n"
    "Serves the ULM_LogSystem roles as COM classes and writes one line per call.\n"
    "  /regserver      record the classes for the current user; the options after it are the ones\n"
    "                  COM starts the server with\n"
    "  /unregserver    remove them\n"
    "  --output=PATH   append the lines to PATH instead of writing them to standard output\n";

// How long a server COM started waits for its first object before it gives up.
constexpr DWORD kFirstObjectWaitMs = 60000;

std::string Narrow(const std::wstring& text) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

bool SameSwitch(const std::wstring& arg, const wchar_t* name) {
    if (arg.size() < 2 || (arg[0] != L'/' && arg[0] != L'-')) return false;
    const std::wstring rest = arg.substr(arg[1] == L'-' ? 2 : 1);
    if (rest.size() != wcslen(name)) return false;
    for (size_t i = 0; i < rest.size(); ++i)
        if (towlower(rest[i]) != towlower(name[i])) return false;
    return true;
}

// A command-line argument as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

struct Options {
    enum class Action { Serve, Register, Unregister, Help } action = Action::Serve;
    bool embedding = false;
    std::wstring output;                 // empty: standard output
    std::vector<std::wstring> recorded;  // the serving options, as /regserver records them
};

bool ParseOptions(const std::vector<std::wstring>& args, Options& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        if (SameSwitch(arg, L"regserver")) {
            options.action = Options::Action::Register;
        } else if (SameSwitch(arg, L"unregserver")) {
            options.action = Options::Action::Unregister;
        } else if (SameSwitch(arg, L"embedding")) {
            options.embedding = true;
        } else if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
            options.action = Options::Action::Help;
        } else if (arg == L"--output" || arg.rfind(L"--output=", 0) == 0) {
            std::wstring value;
            if (arg == L"--output") {
                if (i + 1 >= args.size()) {
                    error = "--output needs a value";
                    return false;
                }
                value = args[++i];
            } else {
                value = arg.substr(9);
            }
            if (value.empty()) {
                error = "--output needs a value";
                return false;
            }
            // COM starts the server in a folder of its own choosing: the path is kept whole.
            wchar_t full[32768];
            const DWORD length = GetFullPathNameW(value.c_str(), 32768, full, nullptr);
            if (length == 0 || length >= 32768) {
                error = "not a path: " + Narrow(value);
                return false;
            }
            options.output = full;
            options.recorded.push_back(L"--output=" + options.output);
        } else {
            error = "unknown switch: " + Narrow(arg);
            return false;
        }
    }
    return true;
}

std::wstring ExecutablePath() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

BOOL WINAPI OnConsoleControl(DWORD) {
    SetEvent(ServerLife::Ended());
    return TRUE;
}

int Serve(const Options& options) {
    logservice::LineOutput output;
    DWORD openError = 0;
    if (!output.Open(options.output, openError)) {
        std::fprintf(stderr, "ulm-logsystem: cannot open %s (error %lu)\n", Narrow(options.output).c_str(),
                     static_cast<unsigned long>(openError));
        return 1;
    }
    if (!ServerLife::Ended()) return 1;
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) {
        std::fprintf(stderr, "ulm-logsystem: cannot start COM (0x%08lX)\n", static_cast<unsigned long>(hr));
        return 1;
    }
    // A server COM started is held until its first object comes (or the wait for it ends), so it
    // does not end before its client reaches it; one started by hand is held until interrupted.
    if (options.embedding)
        ServerLife::HoldUntilFirstObject();
    else
        ServerLife::Hold();
    DWORD cookies[3] = {};
    int registered = 0;
    for (const auto& role : kRoleClasses) {
        hr = CoRegisterClassObject(role.clsid, logservice::RoleFactory(role, output), CLSCTX_LOCAL_SERVER,
                                   REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookies[registered]);
        if (FAILED(hr)) break;
        ++registered;
    }
    if (SUCCEEDED(hr)) hr = CoResumeClassObjects();
    if (FAILED(hr)) {
        std::fprintf(stderr, "ulm-logsystem: cannot offer the classes (0x%08lX)\n", static_cast<unsigned long>(hr));
    } else if (options.embedding) {
        if (WaitForSingleObject(ServerLife::Ended(), kFirstObjectWaitMs) == WAIT_TIMEOUT) {
            ServerLife::FirstObjectMade();
            WaitForSingleObject(ServerLife::Ended(), INFINITE);
        }
    } else {
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
        WaitForSingleObject(ServerLife::Ended(), INFINITE);
    }
    for (int i = 0; i < registered; ++i) CoRevokeClassObject(cookies[i]);
    CoUninitialize();
    return FAILED(hr) ? 1 : 0;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args;
    for (int i = 1; argv && i < argc; ++i) args.emplace_back(argv[i]);
    if (argv) LocalFree(argv);

    Options options;
    std::string error;
    if (!ParseOptions(args, options, error)) {
        std::fprintf(stderr, "ulm-logsystem: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    switch (options.action) {
        case Options::Action::Help:
            std::fputs(kUsage, stdout);
            return 0;
        case Options::Action::Register: {
            std::wstring command = Quoted(ExecutablePath());
            for (const std::wstring& option : options.recorded) command += L" " + Quoted(option);
            const std::wstring failed = logservice::RegisterClasses(command);
            if (!failed.empty()) {
                std::fprintf(stderr, "ulm-logsystem: cannot register: %s\n", Narrow(failed).c_str());
                return 1;
            }
            return 0;
        }
        case Options::Action::Unregister: {
            const std::wstring failed = logservice::UnregisterClasses();
            if (!failed.empty()) {
                std::fprintf(stderr, "ulm-logsystem: cannot unregister: %s\n", Narrow(failed).c_str());
                return 1;
            }
            return 0;
        }
        case Options::Action::Serve:
            break;
    }
    return Serve(options);
}
