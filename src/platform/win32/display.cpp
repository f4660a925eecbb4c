// This build has no window system of its own: the program runs on the console only.
#include "platform/display.h"

namespace platform {

bool DisplayAvailable(std::string* why) {
    if (why) *why = "this build has no windows";
    return false;
}

}  // namespace platform
