// Command-line switches, the message box and the folder routines of the program's start-up.
#pragma once
#include <string>

#include "base/unGlobals.h"

enum TSwitchIndex : int {
    swTest, swDebug, swSilent, swConsole, swInstall, swUninstall, swStart, swStop, swNoSplash, swTeach
};
constexpr int SwitchCount = 10;
extern const char* const SwitchNames[SwitchCount];

// True when an argument after the program path is "-" or "/" followed by the switch name, the
// whole rest compared without regard to letter case.
bool IsSwitchPresent(int index);
// A switch that carries a value, outside the table: the last argument after the program path that
// is "-" or "/", then `name` in any letter case, "=" and a value ("-CONTROLLER=/opt/libc.so").
// False when there is none; an empty value counts as none.
bool SwitchValue(const char* name, std::string& value);

// Formats `text` with `args` and shows it in an information box; never raises.
void StdMessageBox(const void* owner, const std::u16string& caption, const std::u16string& text,
                   const TArgs& args = {});

// The application's default title made from the executable's file name: the name up to its first
// full stop, every character after the first one in lower case ("Ze_dadadi" for ZE_Dadadi).
std::u16string DefaultApplicationTitle(const std::string& exeName);

bool DirectoryExists(const std::string& path);
// Creates the folder and every missing parent; true on success.
bool ForceDirectories(const std::string& path);
