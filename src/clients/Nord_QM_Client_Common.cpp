// The service client, its event sink and the variant conversions of its events.
#include "clients/Nord_QM_Client_Common.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/codepage.h"

namespace {

// The service's events.
constexpr int32_t kDispChangeClientsList = 1;
constexpr int32_t kDispChangeConfig = 2;
constexpr uint32_t kChangeClientsListArgs = 5;

// The range is tested after rounding and before the cast, because casting an out-of-range double
// to an integer is undefined. So 2.5 gives 2, 3.5 gives 4, and 2147483647.5 rounds to 2147483648
// and is refused.
bool DoubleToInteger(double d, int32_t& out) {
    if (!std::isfinite(d)) return false;
    double r = std::nearbyint(d);  // the default rounding: half to even
    if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(r);
    return true;
}

// Tries the trimmed text as an integer, then as a floating number; each parse must consume all of
// it. For 12.5 the first stops at the point and the second yields 12. For 3000000000 the first
// overflows and the second fails the range test.
bool TextToInteger(std::u16string_view text, int32_t& out) {
    std::string s;
    for (char16_t c : text) {
        if (c > 0x7F) return false;
        s += static_cast<char>(c);
    }
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    size_t e = s.find_last_not_of(" \t");
    const char* first = s.data() + b;
    const char* last = s.data() + e + 1;
    // std::from_chars accepts no leading plus, so it is skipped here; a lone plus leaves nothing
    // to parse and fails below.
    if (*first == '+') ++first;
    if (first == last) return false;
    int32_t i = 0;
    auto [pi, ei] = std::from_chars(first, last, i);
    if (ei == std::errc() && pi == last) {
        out = i;
        return true;
    }
    double d = 0;
    auto [pd, ed] = std::from_chars(first, last, d);
    // This parse also accepts inf and nan, which DoubleToInteger then refuses.
    if (ed == std::errc() && pd == last) return DoubleToInteger(d, out);
    return false;
}

}  // namespace

bool VariantToInteger(const OleVariant& value, int32_t& out) {
    if (std::holds_alternative<std::monostate>(value)) {
        out = 0;
        return true;
    }
    if (const int32_t* i = std::get_if<int32_t>(&value)) {
        out = *i;
        return true;
    }
    if (const bool* b = std::get_if<bool>(&value)) {
        out = *b ? -1 : 0;
        return true;
    }
    if (const double* d = std::get_if<double>(&value)) return DoubleToInteger(*d, out);
    return TextToInteger(std::get<std::u16string>(value), out);
}

bool VariantToAnsi(const OleVariant& value, std::string& out) {
    if (std::holds_alternative<std::monostate>(value)) {
        out.clear();
    } else if (const int32_t* i = std::get_if<int32_t>(&value)) {
        out = std::to_string(*i);
    } else if (const bool* b = std::get_if<bool>(&value)) {
        out = *b ? "True" : "False";
    } else if (const double* d = std::get_if<double>(&value)) {
        if (!std::isfinite(*d)) return false;
        char buf[64];
        // Fifteen significant digits print 0.1 as 0.1, without the binary remainder that more
        // digits would show.
        int n = std::snprintf(buf, sizeof buf, "%.15g", *d);
        if (n <= 0 || n >= static_cast<int>(sizeof buf)) return false;
        out.assign(buf, static_cast<size_t>(n));
    } else {
        out = platform::ToAnsi(std::get<std::u16string>(value));
    }
    return true;
}

// --- TEventSink ---

HRESULT TEventSink::QueryInterface(const TGUID& iid, void** obj) {
    if (!obj) return E_NOINTERFACE;
    *obj = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
        *obj = static_cast<IDispatch*>(this);
        // The caller gets a counted reference of its own and has to Release it.
        AddRef();
        return S_OK;
    }
    // The service asks for its own event interface before it accepts the sink: any interface it
    // has a connection point for is answered with our IDispatch.
    try {
        if (!FClient || !FClient->FConnectionPointContainer) return E_NOINTERFACE;
        TComPtr<IConnectionPoint> point;
        HRESULT hr = FClient->FConnectionPointContainer->FindConnectionPoint(iid, point.Put());
        // The connection point serves only as proof that the service knows this interface; it is
        // not kept.
        if (!Succeeded(hr) || !point) return E_NOINTERFACE;
    } catch (...) {
        return E_NOINTERFACE;
    }
    *obj = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

uint32_t TEventSink::AddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t TEventSink::Release() {
    // The acquire-release order makes writes by earlier holders visible before the delete. The
    // count is kept in a local because the member is gone once the object is destroyed.
    uint32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT TEventSink::GetTypeInfoCount(uint32_t* count) {
    if (count) *count = 0;
    return S_OK;
}

HRESULT TEventSink::GetTypeInfo(uint32_t, uint32_t, ITypeInfo** typeInfo) {
    if (typeInfo) *typeInfo = nullptr;
    return S_OK;
}

HRESULT TEventSink::GetIDsOfNames(const TGUID&, const char16_t* const*, uint32_t nameCount, uint32_t, int32_t* dispIds) {
    if (dispIds)
        for (uint32_t i = 0; i < nameCount; ++i) dispIds[i] = DISPID_UNKNOWN;
    return S_OK;
}

HRESULT TEventSink::Invoke(int32_t dispId, const TGUID&, uint32_t, uint16_t, TDispParams& params, OleVariant*,
                           TExcepInfo*, uint32_t*) {
    try {
        // FClient is null once the client has been destroyed, so a late event is still answered
        // with success.
        if (FClient) FClient->DispatchEvent(dispId, params);
    } catch (...) {
        // A failing handler is the client's affair; the service is told the call was taken.
    }
    return S_OK;
}

// --- TCommonClient ---

TCommonClient::TCommonClient() {
    // sink_ keeps the concrete type, through which the destructor can clear FClient. FEventSink is
    // the reference that keeps the sink alive.
    sink_ = new TEventSink(this);
    FEventSink = sink_;
}

TCommonClient::~TCommonClient() {
    Disconnect();
    // The sink may outlive us in the hands of others; it must not reach back to a dead client.
    sink_->FClient = nullptr;
    // Has to follow the detaching above: dropping this reference may destroy the sink, and sink_
    // would then dangle.
    FEventSink.Reset();
}

void TCommonClient::Disconnect() {
    // Only the work role holds a subscription. A second call does no harm, since the references
    // are already empty.
    if (ClientType == cltWork) {
        try {
            // Needs both the connection point and the cookie, so it runs before either is cleared.
            // An exception is swallowed so that the clean-up below still happens, also when called
            // from the destructor.
            if (FConnectionPoint) FConnectionPoint->Unadvise(FCookie);
        } catch (...) {
        }
        FCookie = 0;
        FConnectionPoint.Reset();
        FConnectionPointContainer.Reset();
    }
    FService.Reset();
}

void TCommonClient::DispatchEvent(int32_t DispID, TDispParams& Params) {
    if (DispID == kDispChangeClientsList) {
        if (!OnChangeClientsList) return;
        const std::vector<OleVariant>& a = Params.rgvarg;
        // Indexes up to 4 are read below, so a shorter list is dropped here.
        if (a.size() < kChangeClientsListArgs) return;
        std::string host, account, name;
        int32_t type = 0, id = 0;
        // Arguments are stored in reverse: a call (host, account, 3, 7, name) arrives with name at
        // 0, 7 at 1, 3 at 2, account at 3 and host at 4. All five are converted before the handler
        // runs, so it never gets a partial set.
        if (!VariantToAnsi(a[4], host) || !VariantToAnsi(a[3], account) || !VariantToInteger(a[2], type) ||
            !VariantToInteger(a[1], id) || !VariantToAnsi(a[0], name))
            return;
        OnChangeClientsList(host, account, type, id, name);
    } else if (DispID == kDispChangeConfig) {
        if (OnChangeConfig) OnChangeConfig();
    } else if (OnCustomEvent) {
        OnCustomEvent(DispID, Params);
    }
}
