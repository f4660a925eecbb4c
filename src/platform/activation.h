// Bringing a running instance's window to the front, found by its window class name.
#pragma once
#include <functional>
#include <string>

namespace platform {

// Asks the running instance to raise and activate its top-level window of class `className`.
// True when the request was delivered; without a windowing layer, or with no listener, false.
// With no hook installed the system's own window manager is asked (SystemBringWindowToFront).
using ActivationHook = std::function<bool(const std::string& className)>;
void SetActivationHook(ActivationHook hook);
bool BringWindowToFront(const std::string& className);
// The system's own way: a top-level window of that class brought to the foreground. False, with
// no effect, where the system has no such call or no such window exists.
bool SystemBringWindowToFront(const std::string& className);

}  // namespace platform
