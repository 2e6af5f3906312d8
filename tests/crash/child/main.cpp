// crash-child MODE [--worker]: installs the crash capture (on a worker thread with --worker) and
// then faults on the main thread as MODE says: null, abort, illegal, recursion, or both (a second
// watched thread faults at the same time).
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "crash/capture/CrashService.h"

namespace {

volatile int* volatile nowhere = nullptr;
volatile int stopAt = -1;

// Each frame keeps a buffer the optimiser cannot drop, so the stack runs out.
int recurse(int depth) {
    if (depth == stopAt) {
        return 0;
    }
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return recurse(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: crash-child null|abort|illegal|recursion|both [--worker]\n";
        return 2;
    }
    const std::string mode = argv[1];
    crashwell::CrashService service;
    if (argc > 2 && std::strcmp(argv[2], "--worker") == 0) {
        std::thread([&] { service.start("Kelvra Virezar", "1.2.3"); }).join();
    } else {
        service.start("Kelvra Virezar", "1.2.3");
    }
    if (mode == "null") {
        *nowhere = 1;
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "illegal") {
        __builtin_trap();
    } else if (mode == "recursion") {
        return recurse(0);
    } else if (mode == "both") {
        // A second watched thread faults at the same moment as the main thread.
        std::atomic<int> ready{0};
        std::thread other([&] {
            crashwell::CrashService second;
            second.start("Kelvra Virezar", "1.2.3");
            ++ready;
            while (ready.load() < 2) {
            }
            *nowhere = 2;
        });
        ++ready;
        while (ready.load() < 2) {
        }
        *nowhere = 1;
        other.join();
    }
    return 3;
}
