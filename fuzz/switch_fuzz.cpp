// Fuzzes the switch lookup: the input's lines become the command-line arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "base/unStartup.h"

// Each run replaces the process-wide argument list, then queries every index from -1 through
// SwitchCount, so both ends of the range get probed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string cur;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(data[i]);
        }
    }
    // Text after the last line feed counts too: "a\n" gives "a" and "".
    args.push_back(cur);
    platform::SetCommandLineArgs(std::move(args));
    for (int i = -1; i <= SwitchCount; ++i) (void)IsSwitchPresent(i);
    return 0;
}
