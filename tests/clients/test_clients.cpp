// The core-service clients: event dispatch, the event sink's COM rules, Disconnect and destruction.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "clients/Nord_QM_Client_Common.h"
#include "clients/Nord_QM_Client_Core.h"
#include "test_support.h"

namespace {

// Opens the protected state of any client class to the tests.
template <class Base>
class Exposed : public Base {
public:
    using Base::ClientType;
    using Base::FConnectionPoint;
    using Base::FConnectionPointContainer;
    using Base::FCookie;
    using Base::FEventSink;
    using Base::FService;
    using Base::ServiceName;
};

// The event interface of a pretend service.
constexpr TGUID kEventsIID{0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
// Differs from kEventsIID in its first field alone. FakeContainer has no connection point for it,
// and InvokeSink passes it as the interface identifier that the sink has to disregard.
constexpr TGUID kOtherIID{0x87654321, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

// Stack objects that count their references instead of dying by them.
template <class I>
class Counted : public I {
public:
    // Refuses every interface and clears the output, so code under test gets no further interface
    // out of a fake by asking for one.
    HRESULT QueryInterface(const TGUID&, void** obj) override {
        if (obj) *obj = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    // Nothing is deleted at zero. One release too many shows as a wrong number, since the unsigned
    // count goes from 1 to 0 and then wraps to 4294967295, and not as a crash.
    uint32_t Release() override { return --refs; }
    // Being back at 1 at the end of a test means that each reference the client took was given
    // back.
    uint32_t refs = 1;  // the test's own
};

// Stands for the service's end of a subscription. `result` and `throws` choose how Unadvise ends,
// and `unadvised` keeps the cookies it was called with.
class FakePoint : public Counted<IConnectionPoint> {
public:
    HRESULT GetConnectionInterface(TGUID* iid) override {
        *iid = kEventsIID;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** c) override {
        *c = nullptr;
        return E_NOTIMPL;
    }
    HRESULT Advise(IUnknown*, uint32_t*) override { return E_NOTIMPL; }
    // The cookie is noted before the throw, so a test can tell an attempt that failed from one
    // that was not made.
    HRESULT Unadvise(uint32_t cookie) override {
        unadvised.push_back(cookie);
        if (throws) throw std::runtime_error("service gone");
        return result;
    }
    std::vector<uint32_t> unadvised;
    HRESULT result = S_OK;
    bool throws = false;
};

class FakeContainer : public Counted<IConnectionPointContainer> {
public:
    // Answers for kEventsIID only. The reference added here belongs to the caller, as COM asks of
    // returned interfaces, and tests look at `point.refs` to see it released. When `throws` is
    // set, the exception leaves before `*out` is written, so the caller can't rely on the output
    // then.
    HRESULT FindConnectionPoint(const TGUID& iid, IConnectionPoint** out) override {
        if (throws) throw std::runtime_error("broken container");
        if (iid == kEventsIID) {
            point.AddRef();
            *out = &point;
            return S_OK;
        }
        *out = nullptr;
        return CONNECT_E_NOCONNECTION;
    }
    FakePoint point;
    bool throws = false;
};

// Its methods do no work; the tests need it for its reference count, which shows whether a client
// let go of its service.
class FakeService : public Counted<IService_Common> {
public:
    HRESULT GetTypeInfoCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(uint32_t, uint32_t, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const TGUID&, const char16_t* const*, uint32_t, uint32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT Invoke(int32_t, const TGUID&, uint32_t, uint16_t, TDispParams&, OleVariant*, TExcepInfo*, uint32_t*) override {
        return E_NOTIMPL;
    }
};

// What the events of a client received, as text.
struct Recorder {
    std::vector<std::string> events;
    // Kept for comparing addresses only. It points at the record of whoever raised the event and
    // says nothing about how long that record lives.
    TDispParams* customParams = nullptr;

    // The handlers capture this recorder by address, so it must stay in place while the client can
    // still raise events. An event whose flag is false is left without a handler, which is how the
    // "goes nowhere" cases are made.
    void Attach(TCommonClient& c, bool list, bool config, bool custom) {
        if (list)
            c.OnChangeClientsList = [this](const std::string& host, const std::string& account, int32_t type, int32_t id,
                                           const std::string& name) {
                events.push_back("list " + host + "|" + account + "|" + std::to_string(type) + "|" + std::to_string(id) +
                                 "|" + name);
            };
        if (config) c.OnChangeConfig = [this] { events.push_back("config"); };
        if (custom)
            c.OnCustomEvent = [this](int32_t id, TDispParams& p) {
                events.push_back("custom " + std::to_string(id) + " n=" + std::to_string(p.cArgs()));
                customParams = &p;
            };
    }
};

// Calls the sink as a service would, with the outputs filled with marker values first (42, 7 and
// 99). Finding them unchanged afterwards shows that the sink wrote to none of them. The interface
// identifier is one the sink does not know, and callers still expect S_OK.
HRESULT InvokeSink(IDispatch* sink, int32_t dispId, TDispParams& params) {
    OleVariant result = int32_t{42};
    TExcepInfo excep;
    excep.scode = 7;
    uint32_t argErr = 99;
    HRESULT hr = sink->Invoke(dispId, kOtherIID, 0, 1, params, &result, &excep, &argErr);
    // The outputs are not the sink's business.
    EXPECT_EQ(std::get<int32_t>(result), 42);
    EXPECT_EQ(excep.scode, 7);
    EXPECT_EQ(argErr, 99u);
    return hr;
}

// ---- Event dispatch, as the service calls it through the sink ----

enum Handlers : unsigned { kList = 1, kConfig = 2, kCustom = 4, kAll = 7 };

// One row of the dispatch table. `callOrder` lists the arguments as a caller would write them,
// before they are turned round for the record. An empty `expected` means that no handler runs,
// though the sink still answers S_OK.
struct DispatchCase {
    const char* name;
    int32_t dispId;
    std::vector<OleVariant> callOrder;
    unsigned handlers;
    std::vector<std::string> expected;
};

class DispatchTable : public ::testing::TestWithParam<DispatchCase> {};

// S_OK is expected for every row, those with missing or unusable arguments too: the service is not
// told that an event was dropped.
TEST_P(DispatchTable, ReachesTheMatchingEvent) {
    const DispatchCase& c = GetParam();
    Exposed<TQMCoreClient_Work> client;
    Recorder rec;
    rec.Attach(client, c.handlers & kList, c.handlers & kConfig, c.handlers & kCustom);
    TDispParams params = DispParamsFromCallOrder(c.callOrder);
    // A copy, since comparing the record with itself after the call would prove nothing.
    const TDispParams before = params;

    EXPECT_EQ(InvokeSink(client.FEventSink.Get(), c.dispId, params), S_OK);

    EXPECT_EQ(rec.events, c.expected);
    EXPECT_EQ(params.rgvarg, before.rgvarg) << "the record must reach handlers untouched";
    // Null unless the custom event ran, so rows for the other events skip the address check.
    if (rec.customParams) {
        EXPECT_EQ(rec.customParams, &params) << "the custom event gets the caller's record itself";
    }
}

// Host, account, type, id and name in call order. With identifier 1 they come out as "list
// H|A|2|7|N"; identifiers 2 and -4 use the same five to show arguments ignored and arguments
// counted.
const std::vector<OleVariant> kFive = {u"H", u"A", int32_t{2}, int32_t{7}, u"N"};

// Identifier 1 is the clients list, 2 the configuration, and the others tried here reach the
// custom event. The five list arguments are counted from the end of the call, so with six given
// the leading 0 is dropped. In the row with 2.5, true and 1.5, the type becomes 2, the id -1 and
// the name "1.5". An id of 1e12 does not fit 32 bits, so no event is raised. An event without its
// own handler does not fall through to the custom one.
INSTANTIATE_TEST_SUITE_P(
    Events, DispatchTable,
    ::testing::Values(
        DispatchCase{"ClientsList", 1, kFive, kAll, {"list H|A|2|7|N"}},
        DispatchCase{"ClientsListNumbersAsText", 1, {u"host", u"acc", u"3", u" 12 ", u"name"}, kList, {"list host|acc|3|12|name"}},
        DispatchCase{"ClientsListDoubleAndBool", 1, {u"h", int32_t{5}, 2.5, true, 1.5}, kList, {"list h|5|2|-1|1.5"}},
        DispatchCase{"ClientsListExtraArgumentsIgnored", 1, {int32_t{0}, u"H", u"A", int32_t{2}, int32_t{7}, u"N"}, kList,
                     {"list H|A|2|7|N"}},
        DispatchCase{"ClientsListTooFewArguments", 1, {u"H", u"A", int32_t{2}, int32_t{7}}, kAll, {}},
        DispatchCase{"ClientsListNoArguments", 1, {}, kAll, {}},
        DispatchCase{"ClientsListTypeNotANumber", 1, {u"H", u"A", u"two", int32_t{7}, u"N"}, kAll, {}},
        DispatchCase{"ClientsListIdOutOfRange", 1, {u"H", u"A", int32_t{2}, 1e12, u"N"}, kAll, {}},
        DispatchCase{"ClientsListWithoutHandlerGoesNowhere", 1, kFive, kConfig | kCustom, {}},
        DispatchCase{"Config", 2, {}, kAll, {"config"}},
        DispatchCase{"ConfigIgnoresArguments", 2, kFive, kAll, {"config"}},
        DispatchCase{"ConfigWithoutHandlerGoesNowhere", 2, kFive, kList | kCustom, {}},
        DispatchCase{"Custom", 5, {int32_t{1}, u"x", 2.0}, kAll, {"custom 5 n=3"}},
        DispatchCase{"CustomZero", 0, {}, kAll, {"custom 0 n=0"}},
        DispatchCase{"CustomNegative", -4, kFive, kAll, {"custom -4 n=5"}},
        DispatchCase{"CustomWithoutHandlerGoesNowhere", 5, kFive, kList | kConfig, {}},
        DispatchCase{"NoHandlersAtAll", 1, kFive, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins down the helper the other tests build on: of three arguments the last lands in rgvarg[0]
// and the first in rgvarg[2], the order automation calls use.
TEST(Dispatch, ArgumentsAreHeldLastFirst) {
    TDispParams p = DispParamsFromCallOrder({u"first", int32_t{2}, u"last"});
    ASSERT_EQ(p.cArgs(), 3u);
    EXPECT_EQ(std::get<std::u16string>(p.rgvarg[0]), u"last");
    EXPECT_EQ(std::get<std::u16string>(p.rgvarg[2]), u"first");
}

// A C++ exception must not cross a COM call, so the sink has to swallow it, and the caller still
// sees S_OK.
TEST(Dispatch, AThrowingHandlerStaysInsideTheSink) {
    Exposed<TQMCoreClient_Work> client;
    client.OnChangeConfig = [] { throw std::runtime_error("handler failed"); };
    TDispParams params;
    EXPECT_EQ(InvokeSink(client.FEventSink.Get(), 2, params), S_OK);
}

TEST(Dispatch, ClientsListTextsComeInTheCodePage) {
    Exposed<TQMCoreClient_Work> client;
    Recorder rec;
    rec.Attach(client, true, false, false);
    TDispParams params = DispParamsFromCallOrder({u"хост", u"учётка", int32_t{3}, int32_t{1}, u"Программа"});
    // Goes to the client directly, past the sink, so this covers the conversion of the texts
    // alone.
    client.DispatchEvent(1, params);
    ASSERT_EQ(rec.events.size(), 1u);
    // The expectation is built with the same ToAnsi, so the test holds whatever code page is in
    // force.
    EXPECT_EQ(rec.events[0], "list " + platform::ToAnsi(u"хост") + "|" + platform::ToAnsi(u"учётка") + "|3|1|" +
                                 platform::ToAnsi(u"Программа"));
}

// ---- Variant conversions ----

struct IntCase {
    OleVariant value;
    bool ok;
    // Compared only when `ok` is true; the refused rows carry a 0 that is not looked at.
    int32_t expected;
};

// Halves go to the even neighbour, in numbers and in text: 2.5 gives 2, 3.5 gives 4 and "4.5"
// gives 4. An empty variant counts as 0 and true as -1. 2147483647.0 is the last value that fits,
// and one more is refused. Text may have blanks around it, a sign or an exponent, but empty text,
// trailing letters, hexadecimal notation and digits other than ASCII ones are refused.
TEST(VariantConversion, ToInteger) {
    const IntCase cases[] = {
        {std::monostate{}, true, 0},     {int32_t{-5}, true, -5},      {true, true, -1},
        {false, true, 0},                {2.5, true, 2},               {3.5, true, 4},
        {-2.5, true, -2},                {2147483647.0, true, INT32_MAX}, {2147483648.0, false, 0},
        {u"17", true, 17},               {u"  -17\t", true, -17},      {u"+8", true, 8},
        {u"4.5", true, 4},               {u"1e3", true, 1000},         {u"", false, 0},
        {u"   ", false, 0},              {u"12abc", false, 0},         {u"0x10", false, 0},
        {u"99999999999", false, 0},      {u"٣", false, 0},             {u"+", false, 0},
    };
    for (const IntCase& c : cases) {
        // No row expects 12345, so a conversion that reports success without writing its result is
        // caught.
        int32_t out = 12345;
        bool ok = VariantToInteger(c.value, out);
        // `cases` is a plain array walked by reference, so the difference of addresses is the
        // row's index.
        EXPECT_EQ(ok, c.ok) << "case index " << (&c - cases);
        if (c.ok) {
            EXPECT_EQ(out, c.expected) << "case index " << (&c - cases);
        }
    }
}

// `out` is reused from call to call and begins as "x", so each check also shows that the old text
// is replaced and not added to.
TEST(VariantConversion, ToText) {
    std::string out = "x";
    EXPECT_TRUE(VariantToAnsi(std::monostate{}, out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(VariantToAnsi(int32_t{-12}, out));
    EXPECT_EQ(out, "-12");
    EXPECT_TRUE(VariantToAnsi(true, out));
    EXPECT_EQ(out, "True");
    EXPECT_TRUE(VariantToAnsi(0.1, out));
    EXPECT_EQ(out, "0.1");
    EXPECT_TRUE(VariantToAnsi(std::u16string(u"abc"), out));
    EXPECT_EQ(out, "abc");
}

// ---- The sink's COM rules ----

TEST(EventSink, QueryInterfaceRule) {
    // Shared by all cases and declared outside the loop, so it outlives every client, and the
    // count checked at the end covers all of them together.
    FakeContainer container;
    struct Case {
        const char* name;
        TGUID iid;
        bool withContainer;
        bool containerThrows;
        HRESULT expected;
    };
    const Case cases[] = {
        {"IUnknown", IID_IUnknown, false, false, S_OK},
        {"IDispatch", IID_IDispatch, false, false, S_OK},
        {"ServiceEventInterface", kEventsIID, true, false, S_OK},
        {"NoSuchConnectionPoint", kOtherIID, true, false, E_NOINTERFACE},
        {"NoContainer", kEventsIID, false, false, E_NOINTERFACE},
        {"ContainerFails", kEventsIID, true, true, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exposed<TQMCoreClient_Work> client;
        if (c.withContainer) client.FConnectionPointContainer = &container;
        container.throws = c.containerThrows;
        IDispatch* sink = client.FEventSink.Get();
        // AddRef returns the new count, and that is the only way to read it here. Taking off 1
        // gives the count before the call, which the Release then restores.
        const uint32_t refs = sink->AddRef() - 1;
        sink->Release();

        // A marker that is not null, so that a refused query can be seen to clear the output.
        void* obj = reinterpret_cast<void*>(uintptr_t{1});
        HRESULT hr = sink->QueryInterface(c.iid, &obj);
        EXPECT_EQ(hr, c.expected);
        if (hr == S_OK) {
            EXPECT_EQ(obj, static_cast<void*>(sink));
            // Of the two extra references, one comes from the query and one from this AddRef; the
            // two releases below give both back.
            EXPECT_EQ(sink->AddRef(), refs + 2) << "a successful query adds a reference";
            sink->Release();
            sink->Release();
        } else {
            EXPECT_EQ(obj, nullptr);
        }
        // For the service's event interface the sink asks the container, whose FindConnectionPoint
        // adds a reference to the point. The count is 1 again only if the sink released it after
        // the look.
        EXPECT_EQ(container.point.refs, 1u) << "the connection point found on the way is released";
    }
    EXPECT_EQ(container.refs, 1u);
}

// IID_IDispatch is accepted elsewhere, so the refusal here comes from the null output alone.
TEST(EventSink, QueryInterfaceWithoutAnOutputIsRefused) {
    Exposed<TQMCoreClient_Info> client;
    EXPECT_EQ(client.FEventSink->QueryInterface(IID_IDispatch, nullptr), E_NOINTERFACE);
}

// The count, the pointer and the identifiers start with values other than the expected ones, which
// proves that the sink fills them in. Names are answered with S_OK and DISPID_UNKNOWN for each,
// not with an error code.
TEST(EventSink, TypeInformationIsEmpty) {
    Exposed<TQMCoreClient_Work> client;
    IDispatch* sink = client.FEventSink.Get();
    uint32_t count = 5;
    EXPECT_EQ(sink->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(uintptr_t{1});
    EXPECT_EQ(sink->GetTypeInfo(0, 0, &info), S_OK);
    EXPECT_EQ(info, nullptr);
    const char16_t* names[] = {u"OnChange", u"Other"};
    int32_t ids[2] = {7, 8};
    EXPECT_EQ(sink->GetIDsOfNames(IID_IDispatch, names, 2, 0, ids), S_OK);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

// A service may keep its reference to the sink after the client has gone. The sink must then
// neither raise the client's events nor use the client's container.
TEST(EventSink, OutlivesItsClientWithoutReachingBack) {
    FakeContainer container;
    IDispatch* held = nullptr;
    bool called = false;
    {
        Exposed<TQMCoreClient_Work> client;
        client.OnChangeConfig = [&] { called = true; };
        client.FConnectionPointContainer = &container;
        void* obj = nullptr;
        // This reference is the test's own and keeps the sink alive when the block ends and the
        // client drops its own.
        ASSERT_EQ(client.FEventSink->QueryInterface(IID_IDispatch, &obj), S_OK);
        held = static_cast<IDispatch*>(obj);
    }
    TDispParams params;
    EXPECT_EQ(held->Invoke(2, IID_IDispatch, 0, 1, params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_FALSE(called);
    void* obj = nullptr;
    // The same container would have answered for this interface while the client lived; now the
    // query has to fail without reaching it.
    EXPECT_EQ(held->QueryInterface(kEventsIID, &obj), E_NOINTERFACE);
    EXPECT_EQ(held->Release(), 0u);  // the last reference ends the sink
}

// ---- Construction, Disconnect and destruction ----

// An idle client of the role T: its initial values, which Disconnect leaves as they are, and a
// destruction that needs no service.
template <class T>
void CheckIdleClient(const std::string& serviceName, TClientType clientType) {
    // Held by pointer so that the destruction can be made a step of the test, at the reset below.
    auto client = std::make_unique<Exposed<T>>();
    IDispatch* sink = client->FEventSink.Get();
    // Uses the client through the pointer, so it must not be called after the reset.
    auto check = [&] {
        EXPECT_EQ(client->ServiceName, serviceName);
        EXPECT_EQ(client->ClientType, clientType);
        EXPECT_EQ(client->ClientId, 0u);
        EXPECT_EQ(client->ClientName, "");
        EXPECT_TRUE(client->ValidServiceName.empty());
        // The sink belongs to the client for its whole life: Disconnect must neither drop it nor
        // put another in its place.
        EXPECT_EQ(client->FEventSink.Get(), sink);
        EXPECT_NE(sink, nullptr);
        EXPECT_FALSE(client->FService);
        EXPECT_FALSE(client->FConnectionPointContainer);
        EXPECT_FALSE(client->FConnectionPoint);
        EXPECT_EQ(client->FCookie, 0u);
        EXPECT_FALSE(client->OnCustomEvent || client->OnChangeClientsList || client->OnChangeConfig);
    };
    check();
    client->Disconnect();
    // The second call finds everything released already and must change nothing.
    client->Disconnect();
    check();
    client.reset();
}

// The two general classes start with no service name and an unknown role. The Info and Work
// classes name the same service and differ in the role.
TEST(ClientLifecycle, IdleClientsOfEveryRole) {
    {
        SCOPED_TRACE("TCommonClient");
        CheckIdleClient<TCommonClient>("", cltUnknown);
    }
    {
        SCOPED_TRACE("TCustomClient");
        CheckIdleClient<TCustomClient>("", cltUnknown);
    }
    {
        SCOPED_TRACE("TQMCoreClient_Info");
        CheckIdleClient<TQMCoreClient_Info>("ZE_Rizi", cltInfo);
    }
    {
        SCOPED_TRACE("TQMCoreClient_Work");
        CheckIdleClient<TQMCoreClient_Work>("ZE_Rizi", cltWork);
    }
}

// Uses TCustomClient itself and not Exposed, so that the test compiles only while both members are
// public.
TEST(ClientLifecycle, CustomClientPublishesNameAndRole) {
    TCustomClient client;
    client.ServiceName = "Other";
    client.ClientType = cltConfig;
    EXPECT_EQ(client.ServiceName, "Other");
    EXPECT_EQ(client.ClientType, cltConfig);
}

// `withPoint` false gives a client that has a container and a cookie but no connection point, so
// there is nothing to call Unadvise on.
struct ConnectedCase {
    const char* name;
    TClientType role;
    HRESULT unadviseResult;
    bool unadviseThrows;
    bool withPoint;
};

// Each row uses the Info class and sets the role by hand, which shows that Disconnect goes by
// ClientType and not by the class.
TEST(ClientLifecycle, DisconnectOfAConnectedClient) {
    const ConnectedCase cases[] = {
        {"Work", cltWork, S_OK, false, true},
        {"WorkUnadviseFails", cltWork, E_FAIL, false, true},
        {"WorkUnadviseThrows", cltWork, S_OK, true, true},
        {"WorkWithoutPoint", cltWork, S_OK, false, false},
        {"Info", cltInfo, S_OK, false, true},
    };
    for (const ConnectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes are declared before the client and so are destroyed after it. In the Info row
        // the client still holds the container and the point when it ends, and needs them alive to
        // release them.
        FakeService service;
        FakeContainer container;
        container.point.result = c.unadviseResult;
        container.point.throws = c.unadviseThrows;
        Exposed<TQMCoreClient_Info> client;
        client.ClientType = c.role;
        client.FService = &service;
        client.FConnectionPointContainer = &container;
        if (c.withPoint) client.FConnectionPoint = &container.point;
        // Any value would do, provided the same one arrives at Unadvise.
        client.FCookie = 31;

        client.Disconnect();

        EXPECT_FALSE(client.FService);
        // The service is let go in every row, also when Unadvise fails or throws.
        EXPECT_EQ(service.refs, 1u);
        if (c.role == cltWork) {
            // Exactly one call with cookie 31, or none without a point; a retry after a failure
            // would show as a second entry.
            EXPECT_EQ(container.point.unadvised, c.withPoint ? std::vector<uint32_t>{31} : std::vector<uint32_t>{});
            EXPECT_FALSE(client.FConnectionPoint);
            EXPECT_FALSE(client.FConnectionPointContainer);
            EXPECT_EQ(container.refs, 1u);
            EXPECT_EQ(container.point.refs, 1u);
        } else {
            // Only a work-role client holds a subscription.
            EXPECT_TRUE(container.point.unadvised.empty());
            EXPECT_TRUE(client.FConnectionPointContainer);
        }
    }
}

// Disconnect is not called here, so the destructor alone has to unsubscribe with cookie 9 and
// release the service, the container and the point.
TEST(ClientLifecycle, DestructionUnsubscribesAndReleasesEverything) {
    FakeService service;
    FakeContainer container;
    {
        Exposed<TQMCoreClient_Work> client;
        client.FService = &service;
        client.FConnectionPointContainer = &container;
        client.FConnectionPoint = &container.point;
        client.FCookie = 9;
    }
    EXPECT_EQ(container.point.unadvised, std::vector<uint32_t>{9});
    EXPECT_EQ(service.refs, 1u);
    EXPECT_EQ(container.refs, 1u);
    EXPECT_EQ(container.point.refs, 1u);
}

}  // namespace
