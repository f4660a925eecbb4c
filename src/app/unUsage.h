// What the program prints for --help and --version.
#pragma once
#include <string>

// "ZE_Dadadi <version>" and a line end.
std::string VersionText();
// How to start the program: switches, environment, exit status, and the controller library and
// log file a start with the same command line and environment would use.
std::string HelpText();
