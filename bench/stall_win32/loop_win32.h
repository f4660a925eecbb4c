// The Win32 side of bench_stall_win32, kept out of the units that include the core's headers
// (<windows.h> takes some of their names).
#pragma once
#include <string>
#include <vector>

namespace stall_win32 {

// Milliseconds on the performance counter.
double NowMs();
// The calling thread's processor time in milliseconds, to a microsecond or better; negative where
// it cannot be had that finely.
double ThreadCpuMs();
// The gaps between the turns of the thread's message loop, run for `seconds` and woken at least
// every millisecond; each turn asks the log window's list for a repaint, as a user scrolling would.
// With ZE_BENCH_TURNS set it prints its longest turns and their messages to standard error.
std::vector<double> RunLoop(double seconds);
// The folder of the executable, with its separator, in the ANSI code page.
std::string ExeFolder();
void SetEnvironment(const char* name, const std::string& value);

}  // namespace stall_win32
