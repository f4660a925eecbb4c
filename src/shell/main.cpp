// Entry point of ZE_Dadadi.
#include <clocale>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "shell/unStartup.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    platform::SetCommandLineArgs(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    (void)IsSwitchPresent(swTest);
    return 0;
}
