// COM start-up of a thread.
#include "platform/com.h"

#include <objbase.h>

namespace platform {
namespace {

// Balances a successful start when its thread ends (for the main thread: at exit).
class ThreadCom {
public:
    ThreadCom() {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_FALSE: already started the same way, which still has to be balanced. RPC_E_CHANGED_MODE:
        // started in the other apartment kind by someone else, who also ends it.
        started_ = SUCCEEDED(hr);
    }
    ~ThreadCom() {
        if (started_) CoUninitialize();
    }
    ThreadCom(const ThreadCom&) = delete;
    ThreadCom& operator=(const ThreadCom&) = delete;

private:
    bool started_ = false;
};

}  // namespace

void CoInitializeThread() {
    // Made on the first call of each thread, destroyed when the thread ends.
    thread_local ThreadCom com;
    (void)com;
}

}  // namespace platform
