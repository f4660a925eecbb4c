// The automation transport on D-Bus: a programmatic identifier names the bus name and the
// interface of an object at "/" on the session bus.
#pragma once
#include <memory>
#include <string>

#include "platform/automation.h"

namespace platform {

// Longest wait for the bus to start a service from its .service file.
constexpr int AutomationStartTimeoutMs = 5000;

// Makes the automation object for `progId`: succeeds when the name has an owner on the session
// bus or the bus can start one (it is then started). No session bus, an identifier that is not
// a D-Bus interface name, or nothing owning or able to own the name: null with a reason, at once.
// The object is bound to the owner found at creation; when that owner leaves the bus, every
// later call fails (a restarted service is a different object). Objects made while one lives
// share its connection, which ends with the last of them: release them before the process ends.
std::unique_ptr<AutomationObject> CreateDBusAutomationObject(const std::string& progId, std::string& error);

// Installs CreateDBusAutomationObject as the automation factory.
void InstallDBusAutomation();

// The session bus that exists: DBUS_SESSION_BUS_ADDRESS, else the user bus socket
// $XDG_RUNTIME_DIR/bus when it is there; empty when there is none. Never one that libdbus would
// start ("autolaunch"): such a daemon outlives the program.
std::string ExistingSessionBusAddress();

// Called before the application object is made: pins the address the process's D-Bus connections
// use (Qt's own, for themes and accessibility, as well as ours) to the bus that exists, and where
// there is none, to an address that fails at once instead of autolaunching a daemon.
void KeepToExistingSessionBus();

}  // namespace platform
