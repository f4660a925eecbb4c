// ulm-logsystem's role objects called through IDispatch directly, as other automation clients
// (scripts among them) call them.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "com_service.h"

namespace {

using comtest::ComLogService;

using RoleObject = ComLogService;

// Makes a by-value integer. VT_I2 has a member of its own in the union, so the value must go into
// the one that matches the type.
VARIANT Int(VARTYPE type, LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    if (type == VT_I2)
        v.iVal = static_cast<SHORT>(value);
    else
        v.lVal = value;
    return v;
}

// Sets the type alone; for the by-reference kinds the caller adds the pointer.
VARIANT Kind(VARTYPE type) {
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    return v;
}

TEST_F(RoleObject, TakesArgumentsByReferenceAndRefusesOthersWithoutHarm) {
    // A thread of the multithreaded apartment of its own, as the transport's.
    std::thread caller([] {
        // A failed ASSERT leaves only this lambda. The code after the join still runs, and its
        // count of lines then fails as well.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(L"ULM_LogSystem.Service_Work", &clsid), S_OK);
        IDispatch* work = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&work)),
                  S_OK);

        // Names are looked up without regard to case; there are no named arguments to look up.
        wchar_t toLogName[] = L"TOLOG";
        wchar_t textName[] = L"text";
        LPOLESTR names[] = {toLogName, textName};
        DISPID ids[2] = {};
        // One unknown name fails the whole lookup, and its own identifier is set to
        // DISPID_UNKNOWN.
        EXPECT_EQ(work->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
        EXPECT_EQ(ids[1], DISPID_UNKNOWN);
        ASSERT_EQ(work->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, ids), S_OK);
        const DISPID toLog = ids[0];

        // Arguments go last first.
        auto invoke = [&](std::vector<VARIANT> args, WORD flags, UINT* badArg, DISPID id, UINT named = 0) {
            // `args` is already in the order of the record, so the first element is the last
            // argument of the call.
            DISPID namedIds[1] = {0};
            DISPPARAMS params{args.data(), named ? namedIds : nullptr, static_cast<UINT>(args.size()), named};
            VARIANT result;
            VariantInit(&result);
            EXCEPINFO info{};
            const HRESULT hr = work->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &info, badArg);
            VariantClear(&result);
            return hr;
        };

        LONG group = 3;
        BSTR text = SysAllocString(L"by reference");
        VARIANT groupRef = Kind(VT_I4 | VT_BYREF);
        groupRef.plVal = &group;
        VARIANT textRef = Kind(VT_BSTR | VT_BYREF);
        textRef.pbstrVal = &text;
        // Neither index expected below is 99, so a call that leaves it unwritten is noticed.
        UINT badArg = 99;
        // Read from the back this is ToLog(1, 3, "by reference"), with a 16-bit number and two
        // references, and it has to give the same line as plain values would.
        EXPECT_EQ(invoke({textRef, groupRef, Int(VT_I2, 1)}, DISPATCH_METHOD, &badArg, toLog), S_OK);

        EXPECT_EQ(invoke({Kind(VT_NULL), Int(VT_I4, 3), Int(VT_I4, 1)}, DISPATCH_METHOD, &badArg, toLog),
                  DISP_E_TYPEMISMATCH);
        // The index counts in the record's order: 0 is the text, the last argument of the call.
        EXPECT_EQ(badArg, 0u);
        EXPECT_EQ(invoke({Kind(VT_BSTR), Int(VT_I4, 3), Kind(VT_EMPTY)}, DISPATCH_METHOD, &badArg, toLog),
                  DISP_E_TYPEMISMATCH);
        // Here the empty variant in the place of the first number is at fault, and that is index
        // 2.
        EXPECT_EQ(badArg, 2u);
        EXPECT_EQ(invoke({Kind(VT_BSTR), Int(VT_I4, 3), Int(VT_I4, 1)}, DISPATCH_METHOD, nullptr, toLog, 1),
                  DISP_E_NONAMEDARGS);
        EXPECT_EQ(invoke({Kind(VT_BSTR), Int(VT_I4, 3), Int(VT_I4, 1)}, DISPATCH_PROPERTYPUT, nullptr, toLog),
                  DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(invoke({}, DISPATCH_METHOD, nullptr, 99), DISP_E_MEMBERNOTFOUND);
        // A null text is the empty text.
        EXPECT_EQ(invoke({Kind(VT_BSTR), Int(VT_I4, 3), Int(VT_I4, 2)}, DISPATCH_METHOD, nullptr, toLog), S_OK);

        SysFreeString(text);
        work->Release();
        CoUninitialize();
    });
    // Every call has returned once the thread has ended, so the file can be read.
    caller.join();

    // Before any registration the client is named by its object.
    const std::vector<std::u16string> lines = Lines();
    // Of the seven calls to Invoke two succeed, and the five refused ones must leave no line
    // behind.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].rfind(u"ToLog\t#", 0) == 0) << testing::PrintToString(lines[0]);
    EXPECT_TRUE(lines[0].ends_with(u"\t1\t3\tby reference"));
    EXPECT_TRUE(lines[1].ends_with(u"\t2\t3\t"));
}

}  // namespace
