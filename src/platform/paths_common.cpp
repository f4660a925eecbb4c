// Executable path and command line: what every system shares around its own way of reading them.
#include <mutex>

#include "platform/paths.h"
#include "platform/paths_system.h"

namespace platform {

namespace {

std::mutex g_mutex;
std::string g_exeOverride;
std::vector<std::string> g_args;
// Kept apart from g_args because an empty list is a valid result: a program started without
// arguments is still read only once.
bool g_argsSet = false;

}  // namespace

std::string ExePath() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_exeOverride.empty()) return g_exeOverride;
    }
    // Asked of the system once, by the first call that finds no override, and kept from then on.
    // The override is checked before this on each call, so setting or clearing it later still
    // takes effect.
    static const std::string real = system::ReadExePath();
    return real;
}

std::string ExeDir() { return ExtractFilePath(ExePath()); }
std::string ExeName() { return ExtractFileName(ExePath()); }

void SetExePathForTesting(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_exeOverride = path;
}

std::string ExtractFilePath(const std::string& path) {
    // i stands one past the character looked at, so the unsigned count ends at 0 without wrapping:
    // "/opt/a" stops at i = 5 and gives "/opt/".
    for (size_t i = path.size(); i > 0; --i)
        if (system::EndsFolderPart(path[i - 1])) return path.substr(0, i);
    return {};
}

std::string ExtractFileName(const std::string& path) {
    // The same scan, keeping the other side: a path that ends in a separator gives "".
    for (size_t i = path.size(); i > 0; --i)
        if (system::EndsFolderPart(path[i - 1])) return path.substr(i);
    return path;
}

const std::vector<std::string>& CommandLineArgs() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_argsSet) {
        g_args = system::ReadCommandLineArgs();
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
