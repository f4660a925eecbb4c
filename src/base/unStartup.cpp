// Command-line switches, the message box and the folder routines of the program's start-up.
#include "base/unStartup.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

// Reads the start-up switches, shows a formatted message box, derives a default title and creates
// chains of folders. Both switch readers scan the command line afresh on each call and share one
// comparison that ignores ASCII letter case. This table is indexed by TSwitchIndex, so its order
// must follow that enumeration: index 1 is both swDebug and DEBUG. ForceDirectories and the
// message box catch exceptions, so their callers see a false result or no box.
const char* const SwitchNames[SwitchCount] = {"TEST",  "DEBUG", "SILENT",   "CONSOLE", "INSTALL",
                                              "UNINSTALL", "START", "STOP", "NOSPLASH", "TEACH"};

namespace {
// Folds only a to z, so bytes outside ASCII must match exactly. The length test comes before the
// read, which keeps a shorter argument from being read past its end.
bool SameTextAscii(const std::string& a, const char* b) {
    size_t n = 0;
    for (; b[n]; ++n) {
        if (n >= a.size()) return false;
        char x = a[n], y = b[n];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    // Refuses a longer argument: DEBUGX passes the loop against DEBUG and fails here.
    return n == a.size();
}
}  // namespace

bool IsSwitchPresent(int index) {
    if (index < 0 || index >= SwitchCount) return false;
    for (const std::string& arg : platform::CommandLineArgs()) {
        if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
        if (SameTextAscii(arg.substr(1), SwitchNames[index])) return true;
    }
    return false;
}

bool SwitchValue(const char* name, std::string& value) {
    bool found = false;
    for (const std::string& arg : platform::CommandLineArgs()) {
        if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
        const size_t equals = arg.find('=');
        // For -CONTROLLER=/opt/libc.so the first equals sign is at 11, so the ten characters from
        // position 1 are the name. Further equals signs stay in the value.
        if (equals == std::string::npos || !SameTextAscii(arg.substr(1, equals - 1), name)) continue;
        value = arg.substr(equals + 1);
        // Set anew at each match, so a later empty value cancels an earlier one.
        found = !value.empty();
    }
    if (!found) value.clear();
    return found;
}

void StdMessageBox(const void* /*owner*/, const std::u16string& caption, const std::u16string& text,
                   const TArgs& args) {
    try {
        std::string formatted;
        if (!FormatLogText(platform::ToAnsi(text), args, formatted)) return;  // a format error ends it
        platform::ShowInfoMessage(platform::FromAnsi(platform::ToAnsi(caption)), platform::FromAnsi(formatted));
    } catch (...) {
    }
}

std::u16string DefaultApplicationTitle(const std::string& exeName) {
    std::u16string title = platform::FromAnsi(exeName.substr(0, exeName.find('.')));
    for (size_t i = 1; i < title.size(); ++i) {
        char16_t& c = title[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
        else if (c >= u'А' && c <= u'Я')
            c = static_cast<char16_t>(c + 32);
        else if (c >= 0x0400 && c <= 0x040F)
            c = static_cast<char16_t>(c + 80);
    }
    return title;
}

bool DirectoryExists(const std::string& path) { return platform::DirectoryExists(path); }

bool ForceDirectories(const std::string& path) {
    try {
        if (path.empty()) return true;
        std::string dir = path;
        if (platform::IsPathDelim(dir.back())) dir.pop_back();
        // The root folder ("/") is left with nothing once its separator is removed.
        if (dir.empty() || DirectoryExists(dir)) return true;
        std::string parent = platform::ExtractFilePath(dir);
        // Stops the recursion when the path cannot be shortened any further.
        if (parent == dir) return true;
        if (!ForceDirectories(parent)) return false;
        // Another process or thread may have made it meanwhile: that counts as made.
        return platform::CreateDir(dir) || DirectoryExists(dir);
    } catch (...) {
        return false;
    }
}
