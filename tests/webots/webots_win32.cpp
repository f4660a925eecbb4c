// The POSIX loader calls of the robot-binding tests, on the Windows loader.
#include <windows.h>
#include <sys/types.h>

#include <chrono>
#include <string>

namespace {
// Gives the tests the POSIX loader calls and gettid on Windows, so that they are written once for
// both systems. Names arrive in the ANSI code page and pass through Wide to the wide loader calls.
// Results go back in POSIX form: null for a failed load or lookup, 0 or -1 from dlclose.
std::wstring Wide(const char* text) {
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // With length -1 the count includes the closing zero: "ab" gives 3. A failed conversion still
    // keeps one character, so the resize below can drop it and return an empty string.
    std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}
}  // namespace

void* dlopen(const char* path, int flags) {
    if (flags & 4) {  // RTLD_NOLOAD: only a module already loaded, without another reference
        HMODULE h = nullptr;
        // The first call only asks whether the module is there. LoadLibraryW then takes a
        // reference, which the caller's dlclose gives back.
        return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, Wide(path).c_str(), &h)
                   ? static_cast<void*>(::LoadLibraryW(Wide(path).c_str()))
                   : nullptr;
    }
    return ::LoadLibraryW(Wide(path).c_str());
}

void* dlsym(void* handle, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle), name));
}

int dlclose(void* handle) { return ::FreeLibrary(static_cast<HMODULE>(handle)) ? 0 : -1; }

pid_t gettid() { return static_cast<pid_t>(::GetCurrentThreadId()); }

namespace webotstest {

bool RunningUnderWine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Wine's own ntdll exports this function; the one of Windows does not.
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool ThreadGone(pid_t tid, std::chrono::milliseconds patience) {
    HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, static_cast<DWORD>(tid));
    // An id that cannot be opened is taken as a thread that has ended.
    if (!thread) return true;
    // A thread handle becomes signalled when the thread ends, so one wait replaces the polling
    // done on Linux.
    const bool gone = ::WaitForSingleObject(thread, static_cast<DWORD>(patience.count())) == WAIT_OBJECT_0;
    ::CloseHandle(thread);
    return gone;
}

}  // namespace webotstest
