// Executable path and command line on Linux: /proc/self/exe and /proc/self/cmdline; the user's
// state folder; the install's layout.
#include "platform/paths.h"
#include "platform/paths_system.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <fstream>
#include <iterator>

namespace platform {

// Finds the program's own path and arguments through /proc, and works out folders from the
// executable's place, the environment and the user database. The folders returned end in a slash,
// which the path arithmetic relies on, and an empty string means that none was found. The
// arguments handed on leave out the program's name, whether they come from /proc or from main.
const char PathDelim = '/';
bool IsPathDelim(char c) { return c == PathDelim; }

namespace system {

std::string ReadExePath() {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return {};
    // readlink writes no terminating zero; its count alone says where the path ends.
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::vector<std::string> ReadCommandLineArgs() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> parts;
    std::string cur;
    for (char c : all) {
        // A zero byte ends each argument, so empty ones are kept: "ze", "" and "-x" arrive as
        // three parts, of which the first is dropped below.
        if (c == '\0') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    if (!parts.empty()) parts.erase(parts.begin());
    return parts;
}

bool EndsFolderPart(char c) { return c == PathDelim; }

}  // namespace system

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
            // The search starts before the closing slash: for "/usr/bin/", of size 9, it runs back
            // from 7, finds the slash at 4 and leaves "/usr/". The root stays as it is.
            const size_t cut = dir.rfind('/', dir.size() - 2);
            if (dir.size() > 1 && cut != std::string::npos) dir.resize(cut + 1);
        } else if (!part.empty() && part != ".") {
            dir += part + '/';
        }
        begin = end + 1;
    }
    return dir;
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
        // A user without an entry gives 0 as well, with `found` left null. The entry's texts lie
        // in `buffer`, so the folder is copied out before that goes.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            absolute(found->pw_dir))
            home = found->pw_dir;
    }
    if (home.empty()) return {};
    return withDelim(home) + ".local/state/";
}

// A variable that is set but empty gives true; `value` is left alone when it is not set.
bool EnvironmentValue(const std::string& name, std::string& value) {
    const char* text = std::getenv(name.c_str());
    if (!text) return false;
    value = text;
    return true;
}

void SetCommandLineArgsFromMain(int argc, char** argv) {
    // With argc 0 both ends are argv itself, which makes an empty list.
    SetCommandLineArgs(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)));
}

}  // namespace platform
