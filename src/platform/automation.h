// Automation objects: a peer made from a programmatic identifier and called by name, late bound.
// The core only sees this header. The platform has a transport of its own where it has one (COM on
// Windows; none elsewhere, where the Qt layer installs the D-Bus transport at start).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// One argument or result value of an automation call. std::monostate stands for a value of a
// kind the transport does not carry (it only appears in replies).
using AutomationValue = std::variant<std::monostate, int32_t, std::u16string>;
using AutomationArgs = std::vector<AutomationValue>;

// The longest a call that needs its reply waits for it.
constexpr int AutomationReplyTimeoutMs = 2000;

struct AutomationReply {
    bool ok = false;               // the peer answered, and not with an error
    AutomationArgs values;         // the answer's values, in order
    std::string error;             // why not, when !ok (for diagnostics only)
};

// A connected automation object. Every operation may be called from any thread at the same time
// and reports failure as a result; none throws.
class AutomationObject {
public:
    AutomationObject() = default;
    AutomationObject(const AutomationObject&) = delete;
    AutomationObject& operator=(const AutomationObject&) = delete;
    virtual ~AutomationObject() = default;

    // A call whose result is not read: queued for sending, never waits for the peer. False when
    // it cannot be sent (the peer has gone, the bus has gone, a malformed call).
    virtual bool Send(const std::string& method, const AutomationArgs& args) = 0;
    // A call that needs its reply: waits for it at most AutomationReplyTimeoutMs.
    virtual AutomationReply Call(const std::string& method, const AutomationArgs& args) = 0;
    // How many calls made with Send are not yet known to have reached the peer: on their way, or
    // waiting for a peer that does not read them. Never waits. A transport that cannot tell
    // answers 0.
    virtual size_t Undelivered() { return 0; }
};

// Makes the object for `progId`; null (with a reason in `error`) when it cannot.
using AutomationFactory = std::function<std::unique_ptr<AutomationObject>(const std::string& progId, std::string& error)>;

// Installs the transport in place of the platform's own (an empty factory removes it, which puts
// the platform's own back). Thread-safe.
void SetAutomationFactory(AutomationFactory factory);
// Creates an automation object through the installed factory, or with none installed through the
// platform's own transport; where the platform has none, it fails at once. A factory that throws
// counts as a failure. Never throws.
std::unique_ptr<AutomationObject> CreateAutomationObject(const std::string& progId, std::string* error = nullptr);

// The platform's own transport (posix/, win32/): null with a reason when it cannot make the object.
std::unique_ptr<AutomationObject> CreatePlatformAutomationObject(const std::string& progId, std::string& error);

}  // namespace platform
