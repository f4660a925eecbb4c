// Holds the program's single-instance lock the way a running program does, until told to stop:
// hold_instance NAME READY STOP takes the lock NAME, creates the file READY (or writes "failed"
// into it) and waits until the file STOP exists.
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/files.h"
#include "platform/instance.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: hold_instance NAME READY STOP\n");
        return 2;
    }
    platform::InstanceLock lock;
    const bool held = lock.Acquire(argv[1]) == platform::InstanceLock::Result::Acquired;
    platform::WriteWholeFile(argv[2], held ? "held\n" : "failed\n");
    if (!held) return 1;
    for (int i = 0; i < 3000 && !platform::FileExists(argv[3]); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
