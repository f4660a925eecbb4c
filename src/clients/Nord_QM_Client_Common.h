// The service client: TCommonClient with its event sink and event dispatch, and TCustomClient.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "clients/ZE_Rizi_TLB.h"
#include "base/unGlobals.h"

using TOnCustomEvent = std::function<void(int32_t DispID, TDispParams& Params)>;
using TOnChangeClientsList = std::function<void(const std::string& ClientHost, const std::string& ClientAccount,
                                                int32_t ClientType, int32_t ClientID, const std::string& ClientName)>;
using TOnChangeConfig = std::function<void()>;

// Variant conversions as the service's events need them. False when the value does not convert.
// Integers: an integer; a Boolean as -1 or 0; a double rounded half to even, when in range; text
// holding a decimal integer or number; empty as 0. Text: wide text in the 8-bit code page;
// numbers in decimal; Booleans as "True" and "False"; empty as "".
bool VariantToInteger(const OleVariant& value, int32_t& out);
bool VariantToAnsi(const OleVariant& value, std::string& out);

class TCommonClient;

// The object the service calls back: a dispatch object of our own that hands every call to its
// client's DispatchEvent. It is made with a count of 0 and destroyed at its last Release. Its
// client is a plain reference that the client clears as it goes; from then on the sink accepts
// calls and does nothing. Like every COM-shaped object here it is called on its client's thread.
class TEventSink final : public IDispatch {
public:
    explicit TEventSink(TCommonClient* client) : FClient(client) {}

    // IUnknown and IDispatch: the sink itself. Any other interface: the sink's IDispatch when
    // the client's service has a connection point for it, else E_NOINTERFACE (also on any failure).
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    // Success with a count of 0: the sink has no type information.
    HRESULT GetTypeInfoCount(uint32_t* count) override;
    // Success, and an empty type information.
    HRESULT GetTypeInfo(uint32_t index, uint32_t localeId, ITypeInfo** typeInfo) override;
    // Success, and every name unknown (DISPID_UNKNOWN).
    HRESULT GetIDsOfNames(const TGUID& iid, const char16_t* const* names, uint32_t nameCount, uint32_t localeId,
                          int32_t* dispIds) override;
    // Hands the call to the client's DispatchEvent and reports success; the result, exception
    // and argument-error outputs stay untouched, and what a handler throws stays here.
    HRESULT Invoke(int32_t dispId, const TGUID& iid, uint32_t localeId, uint16_t flags, TDispParams& params,
                   OleVariant* result, TExcepInfo* excepInfo, uint32_t* argErr) override;

private:
    friend class TCommonClient;
    ~TEventSink() override = default;

    TCommonClient* FClient;
    std::atomic<uint32_t> refCount_{0};
};

// A client of a module-system service in one role: holds the service's automation interface and,
// in the work role, an event subscription, and turns the service's events into its own. Nothing in
// this program connects one; an idle client has no service and no subscription.
class TCommonClient {
public:
    TCommonClient();
    // Disconnects, lets go of the sink, then the list of service names.
    virtual ~TCommonClient();
    TCommonClient(const TCommonClient&) = delete;
    TCommonClient& operator=(const TCommonClient&) = delete;

    // A list of service names; nothing in the program reads or fills it.
    std::vector<std::string> ValidServiceName;

protected:
    TComPtr<IDispatch> FEventSink;
    TComPtr<IConnectionPointContainer> FConnectionPointContainer;
    TComPtr<IConnectionPoint> FConnectionPoint;
    uint32_t FCookie = 0;

public:
    TOnCustomEvent OnCustomEvent;
    TOnChangeClientsList OnChangeClientsList;
    TOnChangeConfig OnChangeConfig;

protected:
    TComPtr<IService_Common> FService;
    std::string ServiceName;
    TClientType ClientType = cltUnknown;

public:
    uint32_t ClientId = 0;
    std::string ClientName;

    // Ends the subscription (work role only; a failing Unadvise is swallowed) and drops the service.
    void Disconnect();

    // Turns one service event into one of the three events. Positional arguments are held last
    // first. DispID 1: OnChangeClientsList with the five arguments in call order (host, account,
    // type, ID, name); an event with fewer, or with ones that do not convert, is dropped. DispID 2:
    // OnChangeConfig. Any other: OnCustomEvent with the record untouched. No handler: nothing.
    virtual void DispatchEvent(int32_t DispID, TDispParams& Params);

private:
    friend class TEventSink;
    TEventSink* sink_ = nullptr;  // the object behind FEventSink, to detach it at the end
};

// Publishes ServiceName and ClientType; no behaviour of its own.
class TCustomClient : public TCommonClient {
public:
    using TCommonClient::ClientType;
    using TCommonClient::ServiceName;
};
