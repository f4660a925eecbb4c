// The line output, the life of the server process and the registration of its classes.
#include <atomic>

#include "com_service.h"

namespace logservice {

// ---- LineOutput ----

bool LineOutput::Open(const std::wstring& path, DWORD& error) {
    if (path.empty()) {
        handle_ = GetStdHandle(STD_OUTPUT_HANDLE);
        owned_ = false;
        return true;
    }
    // Appending: a server started again later, or a second one started meanwhile, adds its lines.
    handle_ = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    owned_ = true;
    return true;
}

void LineOutput::Write(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    // No standard output (started by COM without a console): the line goes nowhere.
    if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) return;
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(handle_, data, static_cast<DWORD>(left), &written, nullptr) || written == 0) return;
        data += written;
        left -= written;
    }
}

LineOutput::~LineOutput() {
    if (owned_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

// ---- ServerLife ----

HANDLE ServerLife::Ended() {
    static HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return ended;
}

void ServerLife::Hold() { CoAddRefServerProcess(); }

void ServerLife::Release() {
    // At 0 COM has suspended the class objects already, so no new object can come.
    if (CoReleaseServerProcess() == 0) SetEvent(Ended());
}

namespace {
std::atomic<bool> waitingForFirst{false};
}

void ServerLife::HoldUntilFirstObject() {
    Hold();
    waitingForFirst = true;
}

void ServerLife::FirstObjectMade() {
    if (waitingForFirst.exchange(false)) Release();
}

// ---- registration ----

namespace {

const std::wstring kClasses = L"Software\\Classes\\";

std::wstring SystemText(LONG code) {
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&message), 0,
                                        nullptr);
    std::wstring text = length && message ? std::wstring(message, length) : L"error " + std::to_wstring(code);
    if (message) LocalFree(message);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return text;
}

// The root's name in messages.
std::wstring RootName(HKEY root) { return root == HKEY_CURRENT_USER ? L"HKCU\\" : L"HKLM\\"; }

// Sets the default value of <root>\<key> (made when missing); empty on success.
std::wstring SetDefault(HKEY root, const std::wstring& key, const std::wstring& value) {
    HKEY handle = nullptr;
    LONG rc = RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &handle,
                              nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    }
    return rc == ERROR_SUCCESS ? std::wstring() : RootName(root) + key + L": " + SystemText(rc);
}

bool Missing(LONG rc) { return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND; }

// `keepDenied`: a key the user may not delete is left without an error.
std::wstring DeleteTree(HKEY root, const std::wstring& key, bool keepDenied) {
    LONG rc = RegDeleteTreeW(root, key.c_str());
    // RegDeleteTree empties the key; on some systems the key itself stays.
    if (Missing(rc)) rc = RegDeleteKeyW(root, key.c_str());
    if (Missing(rc) || (keepDenied && rc == ERROR_ACCESS_DENIED)) return std::wstring();
    return RootName(root) + key + L": " + SystemText(rc);
}

std::wstring WriteClasses(HKEY root, const std::wstring& serverCommand) {
    for (const RoleClass& role : kRoleClasses) {
        const std::wstring description = std::wstring(L"ULM_LogSystem log service, ") + role.name + L" role";
        const std::wstring progIdKey = kClasses + role.progId;
        const std::wstring clsidKey = kClasses + L"CLSID\\" + role.clsidText;
        for (const auto& [key, value] : {std::pair<std::wstring, std::wstring>{progIdKey, description},
                                         {progIdKey + L"\\CLSID", role.clsidText},
                                         {clsidKey, description},
                                         {clsidKey + L"\\LocalServer32", serverCommand},
                                         {clsidKey + L"\\ProgID", role.progId}}) {
            std::wstring error = SetDefault(root, key, value);
            if (!error.empty()) return error;
        }
    }
    return std::wstring();
}

// Whether COM, which reads HKEY_CLASSES_ROOT, finds the classes as just written: true where that
// view shows the per-user classes over the machine's.
bool SeenByClassesRoot(const std::wstring& serverCommand) {
    for (const RoleClass& role : kRoleClasses) {
        const std::wstring key = std::wstring(L"CLSID\\") + role.clsidText + L"\\LocalServer32";
        wchar_t value[32768];
        DWORD size = sizeof value;
        if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
                ERROR_SUCCESS ||
            serverCommand != value)
            return false;
        HKEY handle = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(role.progId) + L"\\CLSID").c_str(), 0, KEY_READ,
                          &handle) != ERROR_SUCCESS)
            return false;
        RegCloseKey(handle);
    }
    return true;
}

}  // namespace

std::wstring RegisterClasses(const std::wstring& serverCommand) {
    std::wstring error = WriteClasses(HKEY_CURRENT_USER, serverCommand);
    if (!error.empty()) return error;
    // A system whose class root shows no per-user classes (wine's) would not find them: there they
    // go to the machine's classes as well, which such a system lets every user write.
    if (!SeenByClassesRoot(serverCommand)) {
        error = WriteClasses(HKEY_LOCAL_MACHINE, serverCommand);
        if (!error.empty()) return L"the system does not read per-user classes, and " + error;
    }
    return std::wstring();
}

std::wstring UnregisterClasses() {
    std::wstring first;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const RoleClass& role : kRoleClasses) {
            for (const std::wstring& key : {kClasses + role.progId, kClasses + L"CLSID\\" + role.clsidText}) {
                // The machine's classes are ours to remove only where any user may write them (as
                // where they were written); an installation for all users stays for its administrator.
                std::wstring error = DeleteTree(root, key, root == HKEY_LOCAL_MACHINE);
                if (first.empty()) first = error;
            }
        }
    }
    return first;
}

}  // namespace logservice
