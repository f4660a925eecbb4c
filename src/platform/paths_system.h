// What paths_common.cpp asks of each system's paths source (posix/paths.cpp, win32/paths.cpp);
// not for the platform's users.
#pragma once
#include <string>
#include <vector>

namespace platform::system {

// The running executable's full path as the system tells it; empty when it cannot.
std::string ReadExePath();
// The arguments after the program path, as the system recorded them at start.
std::vector<std::string> ReadCommandLineArgs();
// True for a character after which a path's file part begins (a separator; on Windows also a
// drive's ":").
bool EndsFolderPart(char c);

}  // namespace platform::system
