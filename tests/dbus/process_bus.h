// One private bus for a whole test program, with the D-Bus transport installed on it.
#pragma once
#include <gtest/gtest.h>

#include "dbus/private_bus.h"
#include "platform/automation.h"
#include "qt/platform/automation_dbus.h"

namespace testsupport {

inline PrivateBus* g_bus = nullptr;

class ProcessBusEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_bus = new PrivateBus;
        platform::InstallDBusAutomation();
    }
    void TearDown() override {
        platform::SetAutomationFactory(nullptr);
        delete g_bus;
        g_bus = nullptr;
    }
};

inline ::testing::Environment* const g_processBusEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProcessBusEnvironment);

}  // namespace testsupport
