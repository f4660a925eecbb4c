// Executable path and command line on Linux: /proc/self/exe and /proc/self/cmdline.
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <fstream>
#include <iterator>
#include <mutex>

namespace platform {

const char PathDelim = '/';
bool IsPathDelim(char c) { return c == PathDelim; }

namespace {

std::mutex g_mutex;
std::string g_exeOverride;
std::vector<std::string> g_args;
bool g_argsSet = false;

std::string ReadExePath() {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return {};
    buf.resize(static_cast<size_t>(n));
    return buf;
}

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

#ifndef ZE_INSTALLED_PARTS_FROM_BIN
#define ZE_INSTALLED_PARTS_FROM_BIN "../lib/x86_64-linux-gnu/ze-dadadi/"
#endif

std::string InstalledPartsDir() {
    std::string dir = ExeDir();
    if (dir.empty()) return {};
    // Resolved by the text alone: the kernel's path of the executable holds no symlink, so ".."
    // of it is its real parent.
    const std::string relative = ZE_INSTALLED_PARTS_FROM_BIN;
    size_t begin = 0;
    while (begin < relative.size()) {
        size_t end = relative.find('/', begin);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(begin, end - begin);
        if (part == "..") {
            const size_t cut = dir.rfind('/', dir.size() - 2);
            if (dir.size() > 1 && cut != std::string::npos) dir.resize(cut + 1);
        } else if (!part.empty() && part != ".") {
            dir += part + '/';
        }
        begin = end + 1;
    }
    return dir;
}

void SetExePathForTesting(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_exeOverride = path;
}

std::string UserStateDir() {
    auto absolute = [](const char* path) { return path && path[0] == '/'; };
    auto withDelim = [](std::string path) {
        if (path.back() != PathDelim) path += PathDelim;
        return path;
    };
    // A relative value is to be ignored, as the base-directory convention says.
    if (const char* state = std::getenv("XDG_STATE_HOME"); absolute(state)) return withDelim(state);
    std::string home;
    if (const char* env = std::getenv("HOME"); absolute(env)) {
        home = env;
    } else {
        std::string buffer(16384, '\0');
        struct passwd entry {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            absolute(found->pw_dir))
            home = found->pw_dir;
    }
    if (home.empty()) return {};
    return withDelim(home) + ".local/state/";
}

std::string ExtractFilePath(const std::string& path) {
    auto pos = path.rfind(PathDelim);
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
    auto pos = path.rfind(PathDelim);
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

const std::vector<std::string>& CommandLineArgs() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_argsSet) {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> parts;
        std::string cur;
        for (char c : all) {
            if (c == '\0') {
                parts.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) parts.push_back(cur);
        if (!parts.empty()) parts.erase(parts.begin());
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
