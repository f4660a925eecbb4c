// The message loop of bench_stall_win32 and what it needs of the system.
#include "loop_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace stall_win32 {

double NowMs() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / frequency;
}

namespace {

// Under wine the system's own thread times are counted in the kernel's ticks (10 ms); the process
// is a Linux one, whose thread clock the kernel gives at once.
bool UnderWine() {
    static const bool wine = [] {
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

#if defined(__x86_64__)
double LinuxThreadCpuMs() {
    struct {
        long long seconds;
        long long nanoseconds;
    } time{};
    long result = 0;
    // clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time)
    __asm__ volatile("syscall" : "=a"(result) : "a"(228L), "D"(3L), "S"(&time) : "rcx", "r11", "memory");
    return result == 0 ? time.seconds * 1e3 + time.nanoseconds / 1e6 : -1;
}
#endif

// Elsewhere the thread's cycles, at the rate the performance counter shows them to run.
double CyclesPerMs() {
    static const double rate = [] {
        ULONG64 c0 = 0, c1 = 0;
        const double t0 = NowMs();
        ::QueryThreadCycleTime(::GetCurrentThread(), &c0);
        while (NowMs() - t0 < 50) {
        }
        ::QueryThreadCycleTime(::GetCurrentThread(), &c1);
        return static_cast<double>(c1 - c0) / (NowMs() - t0);
    }();
    return rate;
}

}  // namespace

double ThreadCpuMs() {
#if defined(__x86_64__)
    if (UnderWine()) return LinuxThreadCpuMs();
#endif
    ULONG64 cycles = 0;
    const double rate = CyclesPerMs();
    if (!(rate > 0) || !::QueryThreadCycleTime(::GetCurrentThread(), &cycles)) return -1;
    return static_cast<double>(cycles) / rate;
}

namespace {

// One turn of the loop as ZE_BENCH_TURNS prints it: its length, the part spent dispatching and
// waiting, the thread's processor time, and each message with its window's class and time.
struct TTurn {
    double gapMs = 0, dispatchMs = 0, waitMs = 0, cpuMs = 0;
    std::string messages;
};

void PrintLongest(std::vector<TTurn> turns) {
    const std::size_t shown = std::min<std::size_t>(turns.size(), 8);
    std::partial_sort(turns.begin(), turns.begin() + static_cast<std::ptrdiff_t>(shown), turns.end(),
                      [](const TTurn& a, const TTurn& b) { return a.gapMs > b.gapMs; });
    std::fprintf(stderr, "the loop's longest turns:\n");
    for (std::size_t i = 0; i < shown; ++i)
        std::fprintf(stderr, "  %.2f ms (dispatch %.2f, wait %.2f, processor %.2f):%s\n", turns[i].gapMs,
                     turns[i].dispatchMs, turns[i].waitMs, turns[i].cpuMs, turns[i].messages.c_str());
}

}  // namespace

std::vector<double> RunLoop(double seconds) {
    HWND window = ::FindWindowW(L"TFormLog", nullptr);
    HWND list = window ? ::FindWindowExW(window, nullptr, L"SysListView32", nullptr) : nullptr;
    const bool trace = std::getenv("ZE_BENCH_TURNS") != nullptr;
    std::vector<TTurn> turns;
    std::vector<double> gaps;
    gaps.reserve(static_cast<std::size_t>(seconds * 1200));
    const double end = NowMs() + seconds * 1000;
    double last = NowMs();
    for (;;) {
        TTurn turn;
        const double cpuStart = trace ? ThreadCpuMs() : 0;
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            const double start = trace ? NowMs() : 0;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
            if (trace && turn.messages.size() < 600) {
                wchar_t name[64] = L"-";
                if (message.hwnd) ::GetClassNameW(message.hwnd, name, 64);
                char item[128];
                std::snprintf(item, sizeof item, " [0x%x %ls %.2f]", message.message, name, NowMs() - start);
                turn.messages += item;
            }
        }
        const double dispatched = NowMs();
        if (list) ::InvalidateRect(list, nullptr, FALSE);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        const double now = NowMs();
        if (trace) {
            turn.gapMs = now - last;
            turn.dispatchMs = dispatched - last;
            turn.waitMs = now - dispatched;
            turn.cpuMs = ThreadCpuMs() - cpuStart;
            turns.push_back(std::move(turn));
        }
        gaps.push_back(now - last);
        last = now;
        if (now >= end) break;
    }
    if (trace) PrintLongest(std::move(turns));
    return gaps;
}

std::string ExeFolder() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    folder.resize(folder.find_last_of("\\/") + 1);
    return folder;
}

// Through the C runtime, which keeps its own copy of the environment for getenv (Controller.dll's
// reads of its settings), and which passes the change on to the system's.
void SetEnvironment(const char* name, const std::string& value) { ::_putenv_s(name, value.c_str()); }

}  // namespace stall_win32
