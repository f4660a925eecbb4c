// Where the running executable lives, and the command line it was started with.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Full path of the running executable (8-bit code page).
std::string ExePath();
// Folder of the executable, with its trailing separator.
std::string ExeDir();
// File name of the executable without its folder.
std::string ExeName();
// Tests can pretend the executable lives elsewhere; an empty path restores the real one.
void SetExePathForTesting(const std::string& path);

// The folder of the program's own parts that its install puts under the library folder (the
// simulated controller library), with trailing separator, found from the executable's folder: an
// install keeps its folders' places relative to each other under whatever prefix it is given, so
// a copy under /opt or ~/.local finds its parts as the package does. On Linux
// <bin>/../lib/<triplet>/ze-dadadi/ as the build lays the install out (written without the ".."),
// on Windows the executable's own folder. Empty when the executable's path is not known. Nothing
// is looked at or created.
std::string InstalledPartsDir();

// The user's folder for state that programs keep between runs (logs, history), with trailing
// separator: $XDG_STATE_HOME when it is an absolute path, else ~/.local/state/ (the home folder
// from $HOME when absolute, else from the user database); on Windows %LOCALAPPDATA%. Empty when
// no home folder is known. Nothing is created.
std::string UserStateDir();

// The path separator of this platform.
extern const char PathDelim;
// True for a character that separates folders: PathDelim, and on Windows "/" too, which the
// system reads the same way.
bool IsPathDelim(char c);
// The folder part of a path, up to and including the last separator ("" when none). On Windows
// "/" and a drive's ":" end a folder part too.
std::string ExtractFilePath(const std::string& path);
// The file part of a path, after the last separator.
std::string ExtractFileName(const std::string& path);

// An environment variable's value in the process's 8-bit code page; false when it is not set. On
// Windows it is read wide from the system: the C library's copy is spelled in the system's ANSI
// code page, with look-alikes for what that page lacks ("Zoe" for "Zoë").
bool EnvironmentValue(const std::string& name, std::string& value);

// Command-line arguments after the program path. By default read from the kernel's record of
// the process; main() and tests may set them.
const std::vector<std::string>& CommandLineArgs();
void SetCommandLineArgs(std::vector<std::string> args);
// The arguments main was given, in the 8-bit code page: on POSIX argv itself; on Windows the
// system's wide command line converted by the program's code page (the C library's argv holds
// look-alikes for what the ANSI code page cannot spell, which could name another file).
void SetCommandLineArgsFromMain(int argc, char** argv);

}  // namespace platform
