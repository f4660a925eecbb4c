// Start-up of the component platform for a thread.
#pragma once

namespace platform {

// Makes the component platform usable on the calling thread, in a single-threaded apartment, as
// the program's main thread needs it. Once per thread: later calls on the same thread do nothing,
// and the platform is shut down for that thread when the thread ends. Failure is not reported: a
// thread the platform was already started on in another way stays as it is. Nothing to do where
// there is no component platform.
void CoInitializeThread();

}  // namespace platform
