// The automation transport on COM: a programmatic identifier names a registered class, whose
// object is called late bound through IDispatch.
//
// Each object has a thread of its own, in the multithreaded apartment, which makes the COM object,
// holds its only reference and makes every call on it, in the order the calls were handed over.
// So the callers' threads need no COM start-up of their own, nothing is marshalled between
// apartments, and a caller can stop waiting: COM has no time limit for a call to another process.
#include "platform/automation.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/win32/wide.h"

namespace platform {
namespace {

// The longest a caller waits for the object to be made: COM may have to start its server first.
constexpr int kCreateTimeoutMs = 10000;
// The longest the end of an object waits for what was sent before it to reach the peer.
constexpr int kDrainTimeoutMs = AutomationReplyTimeoutMs;
// The most sends waiting for the peer; more are refused. It keeps a peer that stops taking calls
// from having us hold every message for as long as the program runs.
constexpr size_t kQueueLimit = 10000;

std::string HexCode(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// "what: the system's text (0x........)".
std::string ComError(const std::string& what, HRESULT hr) {
    const DWORD code = static_cast<DWORD>(hr);
    std::string said = win32::SystemMessage(code);
    // SystemMessage's stand-in when the system has no words for the code.
    if (said == "error " + std::to_string(code)) said.clear();
    return what + ": " + (said.empty() ? "" : said + " ") + "(" + HexCode(hr) + ")";
}

// Identifiers and method names are plain ASCII in practice; anything else is read in the process's
// code page, like every other 8-bit text of the program.
std::wstring Wide(const std::string& text) { return win32::Widen(text); }

// The peer's process or its object has gone: no later call can reach it.
bool PeerGone(HRESULT hr) {
    switch (static_cast<unsigned long>(hr)) {
        case 0x80010007UL:  // RPC_E_SERVER_DIED
        case 0x80010012UL:  // RPC_E_SERVER_DIED_DNE
        case 0x80010108UL:  // RPC_E_DISCONNECTED
        case 0x800401FDUL:  // CO_E_OBJNOTCONNECTED
        case 0x800706BAUL:  // RPC_S_SERVER_UNAVAILABLE
        case 0x800706BEUL:  // RPC_S_CALL_FAILED
        case 0x800706BFUL:  // RPC_S_CALL_FAILED_DNE
            return true;
        default:
            return false;
    }
}

// The arguments of one Invoke, last first as IDispatch takes them; clears what it made.
class InvokeArgs {
public:
    InvokeArgs() = default;
    InvokeArgs(const InvokeArgs&) = delete;
    InvokeArgs& operator=(const InvokeArgs&) = delete;
    ~InvokeArgs() {
        for (VARIANT& v : values_) VariantClear(&v);
    }

    // False when a value is of no kind a VARIANT here carries, or a text cannot be allocated.
    bool Fill(const AutomationArgs& args) {
        values_.resize(args.size());
        for (VARIANT& v : values_) VariantInit(&v);
        for (size_t i = 0; i < args.size(); ++i) {
            VARIANT& v = values_[args.size() - 1 - i];
            if (const int32_t* number = std::get_if<int32_t>(&args[i])) {
                v.vt = VT_I4;
                v.lVal = *number;
            } else if (const std::u16string* text = std::get_if<std::u16string>(&args[i])) {
                BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text->data()), static_cast<UINT>(text->size()));
                if (!b) return false;
                v.vt = VT_BSTR;
                v.bstrVal = b;
            } else {
                return false;
            }
        }
        return true;
    }

    DISPPARAMS Params() {
        DISPPARAMS params{};
        params.rgvarg = values_.empty() ? nullptr : values_.data();
        params.cArgs = static_cast<UINT>(values_.size());
        return params;
    }

private:
    std::vector<VARIANT> values_;
};

// The result of a call as reply values: nothing for a method that returns nothing, else one value.
AutomationArgs ReplyValues(const VARIANT& result) {
    AutomationArgs out;
    switch (result.vt) {
        case VT_EMPTY:
            break;
        case VT_I4:
        case VT_INT:
            out.emplace_back(int32_t(result.lVal));
            break;
        case VT_I2:
            out.emplace_back(int32_t(result.iVal));
            break;
        case VT_I1:
            out.emplace_back(int32_t(result.cVal));
            break;
        case VT_UI1:
            out.emplace_back(int32_t(result.bVal));
            break;
        case VT_UI2:
            out.emplace_back(int32_t(result.uiVal));
            break;
        case VT_BSTR:
            out.emplace_back(result.bstrVal ? std::u16string(reinterpret_cast<const char16_t*>(result.bstrVal),
                                                             SysStringLen(result.bstrVal))
                                            : std::u16string());
            break;
        default:
            out.emplace_back(std::monostate());
    }
    return out;
}

// "the peer's description (0x........)" of a failed Invoke.
std::string InvokeError(const std::string& method, HRESULT hr, EXCEPINFO& info) {
    if (hr == DISP_E_EXCEPTION && info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    std::string text;
    if (hr == DISP_E_EXCEPTION && info.bstrDescription) {
        const int wide = static_cast<int>(SysStringLen(info.bstrDescription));
        const int length = WideCharToMultiByte(CP_UTF8, 0, info.bstrDescription, wide, nullptr, 0, nullptr, nullptr);
        std::string said(static_cast<size_t>(length > 0 ? length : 0), '\0');
        if (length > 0) WideCharToMultiByte(CP_UTF8, 0, info.bstrDescription, wide, said.data(), length, nullptr, nullptr);
        text = method + ": " + said + " (" + HexCode(info.scode ? info.scode : hr) + ")";
    } else {
        text = ComError(method, hr);
    }
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    info = EXCEPINFO{};
    return text;
}

// One call handed to the object's thread; `reply` is empty for a send.
struct Job {
    std::string method;
    AutomationArgs args;
    std::unique_ptr<std::promise<AutomationReply>> reply;
};

// What the callers and the object's thread share. It lives as long as either needs it: a thread
// that does not finish in time is left to end on its own.
struct Channel {
    std::mutex mutex;
    std::condition_variable wake;      // a job came, or the end was asked for
    std::condition_variable finished;  // the thread has released the object
    std::deque<Job> jobs;
    size_t sendsQueued = 0;
    bool sendInFlight = false;
    bool stopping = false;     // no more jobs: do what is queued, then end
    bool abandoned = false;    // nobody waits any more: drop what is queued
    bool gone = false;         // the peer cannot be reached any more
    bool done = false;
};

// Runs on the object's thread: makes the object, then the jobs until the end.
class Worker {
public:
    Worker(std::shared_ptr<Channel> channel, std::wstring progId, std::promise<std::string> created)
        : channel_(std::move(channel)), progId_(std::move(progId)), created_(std::move(created)) {}

    void Run() {
        const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(init)) {
            Created(ComError("cannot start COM for the automation object", init));
        } else {
            CLSID clsid{};
            HRESULT hr = CLSIDFromProgID(progId_.c_str(), &clsid);
            if (FAILED(hr)) {
                Created(ComError("no class is registered as " + Narrow(progId_), hr));
            } else {
                hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                                      reinterpret_cast<void**>(&dispatch_));
                if (FAILED(hr) || !dispatch_) {
                    dispatch_ = nullptr;
                    Created(ComError("cannot create " + Narrow(progId_), FAILED(hr) ? hr : E_NOINTERFACE));
                } else {
                    Created(std::string());
                    Serve();
                }
            }
            if (dispatch_) dispatch_->Release();
            dispatch_ = nullptr;
            CoUninitialize();
        }
        std::lock_guard<std::mutex> lock(channel_->mutex);
        channel_->done = true;
        // Calls that will not be made any more fail at once instead of at their time limit.
        channel_->jobs.clear();
        channel_->sendsQueued = 0;
        channel_->finished.notify_all();
    }

private:
    static std::string Narrow(const std::wstring& text) { return win32::Narrow(text); }

    void Created(std::string error) {
        try {
            created_.set_value(std::move(error));
        } catch (...) {
        }
    }

    void Serve() {
        std::unique_lock<std::mutex> lock(channel_->mutex);
        while (true) {
            channel_->wake.wait(lock, [this] { return !channel_->jobs.empty() || channel_->stopping; });
            if (channel_->abandoned || channel_->gone || channel_->jobs.empty()) {
                if (channel_->stopping || channel_->abandoned) return;
                if (channel_->gone) {
                    channel_->jobs.clear();
                    channel_->sendsQueued = 0;
                }
                continue;
            }
            Job job = std::move(channel_->jobs.front());
            channel_->jobs.pop_front();
            const bool send = !job.reply;
            if (send) {
                --channel_->sendsQueued;
                channel_->sendInFlight = true;
            }
            lock.unlock();
            AutomationReply reply;
            try {
                reply = Invoke(job.method, job.args);
            } catch (const std::exception& e) {
                reply = AutomationReply();
                reply.error = e.what();
            } catch (...) {
                reply = AutomationReply();
                reply.error = "the call failed";
            }
            if (job.reply) {
                try {
                    job.reply->set_value(std::move(reply));
                } catch (...) {
                }
            }
            lock.lock();
            if (send) channel_->sendInFlight = false;
        }
    }

    // Marks the peer gone when `hr` says so; the jobs still queued are dropped by Serve.
    void Check(HRESULT hr) {
        if (!PeerGone(hr)) return;
        std::lock_guard<std::mutex> lock(channel_->mutex);
        channel_->gone = true;
    }

    AutomationReply Invoke(const std::string& method, const AutomationArgs& args) {
        AutomationReply reply;
        InvokeArgs values;
        if (!values.Fill(args)) {
            reply.error = "an argument of a kind the call cannot carry";
            return reply;
        }
        DISPID id = DISPID_UNKNOWN;
        auto known = ids_.find(method);
        if (known != ids_.end()) {
            id = known->second;
        } else {
            std::wstring name = Wide(method);
            LPOLESTR names[] = {name.data()};
            const HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
            if (FAILED(hr)) {
                Check(hr);
                reply.error = ComError("the object has no method " + method, hr);
                return reply;
            }
            ids_[method] = id;
        }
        DISPPARAMS params = values.Params();
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO info{};
        UINT badArg = 0;
        const HRESULT hr =
            dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &info, &badArg);
        if (FAILED(hr)) {
            Check(hr);
            reply.error = InvokeError(method, hr, info);
        } else {
            reply.values = ReplyValues(result);
            reply.ok = true;
        }
        VariantClear(&result);
        return reply;
    }

    const std::shared_ptr<Channel> channel_;
    const std::wstring progId_;
    std::promise<std::string> created_;
    IDispatch* dispatch_ = nullptr;
    std::map<std::string, DISPID> ids_;  // the names already asked for
};

class ComAutomationObject final : public AutomationObject {
public:
    ComAutomationObject(std::shared_ptr<Channel> channel, std::thread thread)
        : channel_(std::move(channel)), thread_(std::move(thread)) {}

    ~ComAutomationObject() override {
        std::unique_lock<std::mutex> lock(channel_->mutex);
        channel_->stopping = true;
        channel_->wake.notify_all();
        const bool finished = channel_->finished.wait_for(lock, std::chrono::milliseconds(kDrainTimeoutMs),
                                                          [this] { return channel_->done; });
        if (!finished) {
            // The peer does not answer: its call is left to end on its own, and the rest is dropped.
            channel_->abandoned = true;
            channel_->jobs.clear();
            channel_->sendsQueued = 0;
            channel_->wake.notify_all();
        }
        lock.unlock();
        if (finished)
            thread_.join();
        else
            thread_.detach();
    }

    bool Send(const std::string& method, const AutomationArgs& args) override {
        try {
            if (!Carried(args)) return false;
            std::lock_guard<std::mutex> lock(channel_->mutex);
            if (channel_->gone || channel_->done || channel_->stopping) return false;
            if (channel_->sendsQueued + (channel_->sendInFlight ? 1 : 0) >= kQueueLimit) return false;
            channel_->jobs.push_back(Job{method, args, nullptr});
            ++channel_->sendsQueued;
            channel_->wake.notify_one();
            return true;
        } catch (...) {
            return false;
        }
    }

    AutomationReply Call(const std::string& method, const AutomationArgs& args) override {
        AutomationReply result;
        try {
            if (!Carried(args)) {
                result.error = "an argument of a kind the call cannot carry";
                return result;
            }
            auto promise = std::make_unique<std::promise<AutomationReply>>();
            std::future<AutomationReply> answer = promise->get_future();
            {
                std::lock_guard<std::mutex> lock(channel_->mutex);
                if (channel_->gone || channel_->done || channel_->stopping) {
                    result.error = "the automation object cannot be reached any more";
                    return result;
                }
                channel_->jobs.push_back(Job{method, args, std::move(promise)});
                channel_->wake.notify_one();
            }
            if (answer.wait_for(std::chrono::milliseconds(AutomationReplyTimeoutMs)) != std::future_status::ready) {
                result.error = "no answer to " + method + " within " + std::to_string(AutomationReplyTimeoutMs) + " ms";
                return result;
            }
            return answer.get();
        } catch (const std::future_error&) {
            result = AutomationReply();
            result.error = "the automation object cannot be reached any more";
        } catch (const std::exception& e) {
            result = AutomationReply();
            result.error = e.what();
        } catch (...) {
            result = AutomationReply();
            result.error = "the call failed";
        }
        return result;
    }

    size_t Undelivered() override {
        std::lock_guard<std::mutex> lock(channel_->mutex);
        return channel_->sendsQueued + (channel_->sendInFlight ? 1 : 0);
    }

private:
    static bool Carried(const AutomationArgs& args) {
        for (const AutomationValue& value : args)
            if (std::holds_alternative<std::monostate>(value)) return false;
        return true;
    }

    const std::shared_ptr<Channel> channel_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<AutomationObject> CreatePlatformAutomationObject(const std::string& progId, std::string& error) {
    try {
        if (progId.empty()) {
            error = "an empty programmatic identifier";
            return nullptr;
        }
        auto channel = std::make_shared<Channel>();
        std::promise<std::string> created;
        std::future<std::string> outcome = created.get_future();
        auto worker = std::make_shared<Worker>(channel, Wide(progId), std::move(created));
        std::thread thread([worker] { worker->Run(); });
        if (outcome.wait_for(std::chrono::milliseconds(kCreateTimeoutMs)) != std::future_status::ready) {
            {
                std::lock_guard<std::mutex> lock(channel->mutex);
                channel->stopping = true;
                channel->abandoned = true;
                channel->wake.notify_all();
            }
            thread.detach();
            error = progId + " was not made within " + std::to_string(kCreateTimeoutMs) + " ms";
            return nullptr;
        }
        std::string reason = outcome.get();
        if (!reason.empty()) {
            thread.join();
            error = reason;
            return nullptr;
        }
        return std::make_unique<ComAutomationObject>(channel, std::move(thread));
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "the automation object could not be created";
    }
    return nullptr;
}

}  // namespace platform
