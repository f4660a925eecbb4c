// ulm-logsystem on Windows: a COM server outside the client's process with one class per role of
// the log service, each answering late-bound calls through IDispatch.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <mutex>
#include <string>

namespace logservice {

// The service's roles, each a class of its own.
enum class Role { Info, Config, Work };

struct RoleClass {
    Role role;
    const wchar_t* name;    // as written in the lines: Info, Config or Work
    const wchar_t* progId;
    CLSID clsid;
    const wchar_t* clsidText;
};
extern const RoleClass kRoleClasses[3];

// Where the lines go: a file opened for appending, or standard output. One write per line, under
// a lock, so the lines of calls made at the same time do not mix.
class LineOutput {
public:
    // An empty path means standard output. False (with the system's error code) when the file
    // cannot be opened.
    bool Open(const std::wstring& path, DWORD& error);
    void Write(const std::string& line);
    ~LineOutput();

private:
    std::mutex mutex_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool owned_ = false;
};

// The life of the server process: every object and every lock a client takes holds it; when the
// last hold goes, Ended() is signalled.
class ServerLife {
public:
    static void Hold();
    static void Release();
    // A hold of the server's own, which the first object made ends (or Release, when none comes):
    // for a server COM started, which is there for that object.
    static void HoldUntilFirstObject();
    static void FirstObjectMade();
    // Made once at start; the server ends when it is set.
    static HANDLE Ended();
};

// Makes the class object of `role`, writing its objects' calls to `output`. It lives as long as
// the process; COM's references to it do not end it.
IClassFactory* RoleFactory(const RoleClass& role, LineOutput& output);

// Records the three classes under HKCU\Software\Classes with `serverCommand` as the command COM
// starts the server with, or removes them. An empty result means success, otherwise the reason.
std::wstring RegisterClasses(const std::wstring& serverCommand);
std::wstring UnregisterClasses();

}  // namespace logservice
