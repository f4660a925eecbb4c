// The core service's automation interface and the small COM-shaped types its clients use:
// status codes, GUIDs, variants, the dispatch-parameters record, IUnknown, IDispatch and the
// connection-point interfaces, and a counted reference to hold them.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }

// The dispatch ID returned for a name that is not known.
constexpr int32_t DISPID_UNKNOWN = -1;

struct TGUID {
    uint32_t D1;
    uint16_t D2;
    uint16_t D3;
    uint8_t D4[8];
    friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
};

constexpr TGUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr TGUID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr TGUID IID_IConnectionPointContainer{0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr TGUID IID_IConnectionPoint{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr TGUID IID_IService_Common{0x676B4259, 0x3028, 0x4D31, {0x99, 0x5C, 0x17, 0xDB, 0xF0, 0x00, 0xE4, 0xFA}};

// An automation value: empty, 32-bit integer, double, Boolean or wide text.
using OleVariant = std::variant<std::monostate, int32_t, double, bool, std::u16string>;

// The arguments of one dispatched call. Positional arguments are held last first: rgvarg[0] is
// the call's last argument.
struct TDispParams {
    std::vector<OleVariant> rgvarg;
    std::vector<int32_t> rgdispidNamedArgs;
    uint32_t cArgs() const { return static_cast<uint32_t>(rgvarg.size()); }
    uint32_t cNamedArgs() const { return static_cast<uint32_t>(rgdispidNamedArgs.size()); }
};

// Builds the record from positional arguments given in call order.
inline TDispParams DispParamsFromCallOrder(std::vector<OleVariant> args) {
    TDispParams params;
    params.rgvarg.assign(std::make_move_iterator(args.rbegin()), std::make_move_iterator(args.rend()));
    return params;
}

struct TExcepInfo {
    uint16_t wCode = 0;
    std::u16string bstrSource;
    std::u16string bstrDescription;
    HRESULT scode = S_OK;
};

// Objects behind these interfaces live by their reference count; nobody deletes them directly.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const TGUID& iid, void** obj) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class ITypeInfo;

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t index, uint32_t localeId, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(const TGUID& iid, const char16_t* const* names, uint32_t nameCount, uint32_t localeId,
                                  int32_t* dispIds) = 0;
    virtual HRESULT Invoke(int32_t dispId, const TGUID& iid, uint32_t localeId, uint16_t flags, TDispParams& params,
                           OleVariant* result, TExcepInfo* excepInfo, uint32_t* argErr) = 0;
};

class IConnectionPointContainer;

class IConnectionPoint : public IUnknown {
public:
    virtual HRESULT GetConnectionInterface(TGUID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(uint32_t cookie) = 0;
};

class IConnectionPointContainer : public IUnknown {
public:
    virtual HRESULT FindConnectionPoint(const TGUID& iid, IConnectionPoint** point) = 0;
};

// The core service ZE_Rizi. Its clients call none of its operations themselves.
class IService_Common : public IDispatch {};

// A counted reference to an interface: adds a reference when it takes a pointer it did not
// receive with one, releases its reference when cleared or destroyed.
template <class T>
class TComPtr {
public:
    TComPtr() = default;
    TComPtr(T* p) : p_(p) {  // NOLINT: implicit, like an interface assignment
        if (p_) p_->AddRef();
    }
    TComPtr(const TComPtr& other) : TComPtr(other.p_) {}
    TComPtr(TComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    TComPtr& operator=(TComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~TComPtr() { Reset(); }

    // Drops the reference; the pointer is cleared before the release runs, even if it throws.
    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // For an out parameter that hands over a reference of its own.
    T** Put() {
        Reset();
        return &p_;
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};
