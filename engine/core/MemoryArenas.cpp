#include <malloc.h>

#include <cstdlib>

namespace kelvra {
namespace {

// The scans build hundreds of thousands of small records on pool threads. By default glibc gives
// each of those threads an arena of its own, which grows one page at a time, each step an mprotect
// that holds the address-space lock against every other thread's page faults, and which keeps its
// freed memory to itself, so one stage's memory cannot serve the next stage's threads. One arena,
// grown in larger steps, does neither; small blocks still come from each thread's own cache.
// A user's own malloc settings in the environment win.
[[maybe_unused]] const bool arenasSet = [] {
    if (std::getenv("MALLOC_ARENA_MAX") != nullptr || std::getenv("GLIBC_TUNABLES") != nullptr) return false;
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
    return true;
}();

}  // namespace
}  // namespace kelvra
