// The role objects of ulm-logsystem and their class objects.
//
// Each object answers, late bound:
//   RegisterClient(int32 number, string name) -> int32   (the number, unchanged)
//   ToLog(int32 type, int32 group, string text)
// and writes one line per call:
//   RegisterClient <role> <number> <name>
//   ToLog <client name> <type> <group> <text>
// The client name is the one last registered through the same object; before that it is the
// object's own number in this server ("#1", "#2", ...). A client holds one object per role, so a
// name registered with one role does not name the calls made through another.
#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "com_service.h"
#include "log_lines.h"

namespace logservice {

// Each CLSID appears twice, in binary and as text, and both spellings must stay equal. The server
// offers its class objects under the binary form.
const RoleClass kRoleClasses[3] = {
    {Role::Info, L"Info", L"ULM_LogSystem.Service_Info",
     {0x4C4FDD96, 0xAB9A, 0x42D9, {0x92, 0x76, 0xEC, 0x6C, 0x4C, 0x53, 0x0E, 0xA4}},
     L"{4C4FDD96-AB9A-42D9-9276-EC6C4C530EA4}"},
    {Role::Config, L"Config", L"ULM_LogSystem.Service_Config",
     {0x9EE30A08, 0xDF5F, 0x4D44, {0x98, 0x58, 0x29, 0x12, 0xD6, 0xE6, 0xC2, 0x32}},
     L"{9EE30A08-DF5F-4D44-9858-2912D6E6C232}"},
    {Role::Work, L"Work", L"ULM_LogSystem.Service_Work",
     {0x444AFA8E, 0x1BD5, 0x4EBF, {0xB0, 0x2A, 0x2A, 0x23, 0x68, 0xE2, 0xF5, 0x02}},
     L"{444AFA8E-1BD5-4EBF-B02A-2A2368E2F502}"},
};

namespace {

// GetIDsOfNames hands out these numbers and Invoke accepts no others, so the two methods must keep
// using the same constants.
constexpr DISPID kRegisterClient = 1;
constexpr DISPID kToLog = 2;

// Shared by the objects of all three roles, so a default name such as "#2" is unique across the
// server, not per role. Atomic because objects may be created on several threads at once.
std::atomic<uint32_t> objectsMade{0};

// Automation names are compared without regard to case; ours are ASCII.
bool SameName(const wchar_t* name, const wchar_t* ours) {
    if (!name) return false;
    for (; *name && *ours; ++name, ++ours) {
        wchar_t a = *name, b = *ours;
        if (a >= L'A' && a <= L'Z') a = static_cast<wchar_t>(a - L'A' + L'a');
        if (b >= L'A' && b <= L'Z') b = static_cast<wchar_t>(b - L'A' + L'a');
        if (a != b) return false;
    }
    // Both names must end together; otherwise "ToLo" would pass for "ToLog".
    return *name == 0 && *ours == 0;
}

// Works because wchar_t is 16 bits wide on Windows. The text must be non-null and zero-terminated.
std::u16string Text(const wchar_t* text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// The digits and the minus sign are ASCII, so widening them one by one gives valid UTF-16.
std::u16string Number(long value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The value a VARIANT argument stands for, also when it is passed by reference (as scripting
// clients do); false when it is of another kind or a reference to nothing.
const VARIANT* Dereferenced(const VARIANT& v) {
    // Only one level of VARIANT reference is followed. Other by-reference kinds, such as VT_I4 |
    // VT_BYREF, come back unchanged, and the callers follow the pointer themselves.
    if (v.vt == (VT_VARIANT | VT_BYREF)) return v.pvarVal && !(v.pvarVal->vt & VT_BYREF) ? v.pvarVal : nullptr;
    return &v;
}

bool IntegerOf(const VARIANT& arg, int32_t& out) {
    const VARIANT* v = Dereferenced(arg);
    if (!v) return false;
    const bool byRef = (v->vt & VT_BYREF) != 0;
    // The pointer members of a VARIANT share one union slot, so this single check covers every
    // by-reference case below.
    if (byRef && !v->byref) return false;
    // Only integer kinds that fit in 32 signed bits are taken, and nothing is converted: a double
    // 3.0 or the text "3" returns false, which Invoke reports as a type mismatch.
    switch (v->vt & ~VT_BYREF) {
        case VT_I4:
        case VT_INT:
            out = byRef ? *v->plVal : v->lVal;
            return true;
        case VT_I2:
            out = byRef ? *v->piVal : v->iVal;
            return true;
        case VT_I1:
            out = byRef ? *v->pcVal : v->cVal;
            return true;
        case VT_UI1:
            out = byRef ? *v->pbVal : v->bVal;
            return true;
        case VT_UI2:
            out = byRef ? *v->puiVal : v->uiVal;
            return true;
        default:
            return false;
    }
}

bool TextOf(const VARIANT& arg, std::u16string& out) {
    const VARIANT* v = Dereferenced(arg);
    if (!v) return false;
    // The text is borrowed from the caller's argument and copied below, so it is not freed here.
    // SysStringLen gives the stored length, which keeps zero characters inside the text.
    BSTR text = nullptr;
    if (v->vt == VT_BSTR)
        text = v->bstrVal;
    else if (v->vt == (VT_BSTR | VT_BYREF) && v->pbstrVal)
        text = *v->pbstrVal;
    else
        return false;
    // A null BSTR is the empty text.
    out = text ? std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text)) : std::u16string();
    return true;
}

// One client-held object of a role. Its reference count controls its own life, and its existence
// holds the server process through ServerLife. RegisterClient sets the name that later ToLog calls
// on the same object put in their lines.
class RoleObject final : public IDispatch {
public:
    RoleObject(const RoleClass& role, LineOutput& output)
        : role_(role), output_(output), name_(u"#" + Number(static_cast<long>(++objectsMade))) {
        // Paired with the release in the destructor, so the object counts as exactly one hold
        // however many references clients take.
        ServerLife::Hold();
    }
    ~RoleObject() { ServerLife::Release(); }
    RoleObject(const RoleObject&) = delete;
    RoleObject& operator=(const RoleObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the object may be gone after the delete, and the
        // return value must not read a member.
        const long left = --references_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // Zero tells clients there is no type information, so they find the methods through
        // GetIDsOfNames.
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (count == 0) return S_OK;
        if (!names || !ids) return E_POINTER;
        // The methods take no named arguments: any name after the method's is unknown.
        HRESULT result = S_OK;
        // Every entry of ids is filled even after a failure. For the names "ToLog" and "text" the
        // ids are 2 and DISPID_UNKNOWN, and the result is DISP_E_UNKNOWNNAME.
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            if (i == 0 && SameName(names[0], L"RegisterClient"))
                ids[0] = kRegisterClient;
            else if (i == 0 && SameName(names[0], L"ToLog"))
                ids[0] = kToLog;
            else
                result = DISP_E_UNKNOWNNAME;
        }
        return result;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT* badArg) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (id != kRegisterClient && id != kToLog) return DISP_E_MEMBERNOTFOUND;
        // A bit test rather than an equality, since some clients combine DISPATCH_METHOD with
        // DISPATCH_PROPERTYGET.
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        if (!params) return DISP_E_BADPARAMCOUNT;
        if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
        const UINT expected = id == kRegisterClient ? 2 : 3;
        if (params->cArgs != expected) return DISP_E_BADPARAMCOUNT;
        if (!params->rgvarg) return E_INVALIDARG;
        // The arguments come last first.
        auto arg = [&](UINT position) -> const VARIANT& { return params->rgvarg[expected - 1 - position]; };
        // badArg takes the index within rgvarg, not the position in the call. A wrong text in
        // ToLog is position 2 of 3, so it reports 3 - 1 - 2 = 0.
        auto mismatch = [&](UINT position) {
            if (badArg) *badArg = expected - 1 - position;
            return DISP_E_TYPEMISMATCH;
        };
        // Building the strings and the line can throw, and a C++ exception must not cross the COM
        // boundary, so each one becomes an HRESULT.
        try {
            if (id == kRegisterClient) {
                int32_t number = 0;
                std::u16string name;
                if (!IntegerOf(arg(0), number)) return mismatch(0);
                if (!TextOf(arg(1), name)) return mismatch(1);
                {
                    // Both arguments are already checked, so a mismatched call leaves the old name
                    // in place. The lock covers just the assignment; LineOutput has its own lock
                    // for the write.
                    std::lock_guard<std::mutex> lock(mutex_);
                    name_ = name;
                }
                output_.Write(LogLine({u"RegisterClient", Text(role_.name), Number(number), name}));
                if (result) {
                    // Clearing frees whatever the VARIANT held, so the caller must pass an
                    // initialised one.
                    VariantClear(result);
                    result->vt = VT_I4;
                    result->lVal = number;
                }
                return S_OK;
            }
            int32_t type = 0, group = 0;
            std::u16string text;
            if (!IntegerOf(arg(0), type)) return mismatch(0);
            if (!IntegerOf(arg(1), group)) return mismatch(1);
            if (!TextOf(arg(2), text)) return mismatch(2);
            std::u16string client;
            {
                // The name is copied under the lock so that a RegisterClient on another thread
                // cannot change it while the line is built.
                std::lock_guard<std::mutex> lock(mutex_);
                client = name_;
            }
            output_.Write(LogLine({u"ToLog", client, Number(type), Number(group), text}));
            // ToLog has no return value, so the caller's result is left empty.
            if (result) VariantClear(result);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    // Starts at one for the creator, which CreateInstance gives up once the client has its own
    // reference.
    std::atomic<long> references_{1};
    // Role and output are references, not copies, so both must outlive the object.
    const RoleClass& role_;
    LineOutput& output_;
    std::mutex mutex_;    // guards name_: calls come on any of COM's threads
    std::u16string name_;
};

// The class object for one role. It is not reference counted, and each CreateInstance call makes a
// new, independent RoleObject.
class RoleFactoryObject final : public IClassFactory {
public:
    RoleFactoryObject(const RoleClass& role, LineOutput& output) : role_(role), output_(output) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            // No AddRef is needed here, because the counts of this object are constants and its
            // life does not depend on them.
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The class objects live as long as the process.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // An outer object would need a separate inner IUnknown, which RoleObject does not have.
        if (outer) return CLASS_E_NOAGGREGATION;
        RoleObject* made = new (std::nothrow) RoleObject(role_, output_);
        if (!made) return E_OUTOFMEMORY;
        // On success the client's reference brings the count to two and Release drops it to one.
        // If the interface is refused, the same Release destroys the object.
        const HRESULT hr = made->QueryInterface(riid, object);
        made->Release();
        // Must follow the construction: the new object already holds the server when the startup
        // hold ends, so the server does not end in between. A failed request leaves the startup
        // hold alone.
        if (SUCCEEDED(hr)) ServerLife::FirstObjectMade();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // Each lock is one more hold on the process, so a client must balance it with an unlock.
        if (lock)
            ServerLife::Hold();
        else
            ServerLife::Release();
        return S_OK;
    }

private:
    const RoleClass& role_;
    LineOutput& output_;
};

}  // namespace

// Nothing deletes the factory, which fits its constant reference counts. The output passed in must
// stay alive as long as calls can arrive.
IClassFactory* RoleFactory(const RoleClass& role, LineOutput& output) {
    return new RoleFactoryObject(role, output);
}

}  // namespace logservice
