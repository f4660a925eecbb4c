// The build without windows (ZE_UI=none): the core alone. The self-test reports as text, and a
// windowed start says that there is nothing to show.
#include "ui/unToolkit.h"

namespace toolkit {

namespace {

class TNoApplication : public TApplication {};

// Nothing to bring to the front: a second start finds no window either way.
class TNoActivation : public TActivationListener {
public:
    bool Listening() const override { return true; }
    std::string Error() const override { return {}; }
};

}  // namespace

bool HasWindows() { return false; }

bool SelfTestUsesTextRunner() { return true; }

std::unique_ptr<TApplication> StartApplication(int& /*argc*/, char** /*argv*/, TStart start, std::string& why) {
    if (start == TStart::Windowed) {
        why = "this build has no windows; run with -TEST -CONSOLE";
        return nullptr;
    }
    return std::make_unique<TNoApplication>();
}

void InstallHooks(const char* /*instanceName*/) {}

std::unique_ptr<TActivationListener> ListenForActivation(const char* /*instanceName*/) {
    return std::make_unique<TNoActivation>();
}

void ReadyForWindows() {}

TTestCounts RunGraphicalSelfTest() { return RunRegisteredTests(); }

void RunMainForm(TNordForm& /*form*/) {}

}  // namespace toolkit
