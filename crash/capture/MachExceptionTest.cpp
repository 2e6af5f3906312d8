/*
 * Catches fatal signals on chosen threads, writes a crash report and launches an upload tool.
 * catchMACHExceptions builds a Watch for the calling thread with everything precomputed, gives
 * that thread an alternate signal stack and starts a detached watcher thread that blocks on a wake
 * pipe. It installs onFault once for six signals process-wide, then publishes the Watch in a table
 * of sixteen slots. When a watched thread faults, onFault writes the report with raw system calls
 * and wakes the watcher, which spawns the tool and answers on a second pipe. onFault waits up to
 * the answer limit, then re-raises the signal with its default action; faults on unwatched threads
 * go to the action that was installed before.
 */
#include "crash/capture/MachExceptionTest.h"

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "crash/capture/CrashReportName.h"
#include "platform/foundation/KnownLocations.h"

// Passed to posix_spawn so the tool inherits the process environment.
extern char** environ;

namespace crashwell {

// Everything the fault handler and the watcher use is made here at installation: in the handler
// nothing may allocate, format with stdio or read the time zone, and once woken the watcher may not
// allocate either, since the faulting thread can hold the allocator's lock. Never freed: the handler
// may run until the process ends.
struct Watch {
    // The kernel thread id this Watch serves; watchOf matches the faulting thread against it.
    pid_t tid = 0;
    // The handler writes one byte to wakeWrite and the watcher blocks reading wakeRead; the answer
    // pipe carries the watcher's reply back the other way.
    int wakeRead = -1;
    int wakeWrite = -1;
    int answerRead = -1;
    int answerWrite = -1;
    std::string reportTemporary;
    std::string reportPath;  // the time stamp is written in at kStampOffset
    // The index in reportPath where the 17-character stamp begins; writeReport overwrites its
    // digits in place, so the path never changes length and nothing is allocated.
    size_t stampOffset = 0;
    std::string header;  // product, version and process lines
    // Read once at installation, so a later change of time zone or daylight saving does not show
    // in reports.
    long utcOffset = 0;  // seconds east of UTC at installation
    std::vector<std::string> arguments;
    // Points into the buffers of `arguments`, so `arguments` must not change after `argv` is
    // built; ends with a null pointer.
    std::vector<char*> argv;
    // Prepared at installation so the woken watcher only has to call posix_spawn.
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

namespace {

// Also the set of signals reset to their default actions in the spawned tool.
constexpr std::array<int, 6> kSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
// The handler runs on this separate stack, so it can still run when the fault came from
// overflowing the thread's own stack.
constexpr size_t kAlternateStackSize = 256 * 1024;
// At most 16 threads can be watched; nothing in this file empties a slot, so a seventeenth
// installation returns 3.
constexpr int kMaxWatches = 16;

std::array<std::atomic<Watch*>, kMaxWatches> watches{};
// The first watched thread to fault sets this and writes the report; any other faulting watched
// thread waits instead.
std::atomic<bool> claimed{false};
// Set once the reporting thread has had its answer or timed out, which releases the waiting
// threads.
std::atomic<bool> reported{false};
// Atomic because setAnswerLimit may run while a handler reads it.
std::atomic<int> answerLimitMs{5000};
std::atomic<bool> actionsInstalled{false};
// Indexed by signal number; only the six entries for kSignals are filled, at installation.
struct sigaction previousActions[NSIG];

pid_t currentThread() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// Each slot is loaded atomically, and a Watch is only stored after it is complete, so the handler
// never sees one half built.
Watch* watchOf(pid_t tid) {
    for (auto& slot : watches) {
        Watch* watch = slot.load();
        if (watch != nullptr && watch->tid == tid) {
            return watch;
        }
    }
    return nullptr;
}

// Async-signal-safe output: raw writes, numbers formatted by hand.
void put(int fd, const char* text) {
    // Retries after EINTR, continues after partial writes and silently stops on any other error or
    // on a zero-length write.
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// Digits come out least significant first and are reversed, with zeros padding to `width`: 7 at
// width 2 gives "07", 255 in base 16 gives "ff"; output is capped at 31 characters.
void putNumber(int fd, unsigned long long value, unsigned base = 10, int width = 1) {
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && n < 31);
    while (n < width && n < 31) {
        digits[n++] = '0';
    }
    char text[32];
    for (int i = 0; i < n; ++i) {
        text[i] = digits[n - 1 - i];
    }
    text[n] = '\0';
    put(fd, text);
}

void putSigned(int fd, long long value) {
    if (value < 0) {
        put(fd, "-");
        putNumber(fd, static_cast<unsigned long long>(-value));
    } else {
        putNumber(fd, static_cast<unsigned long long>(value));
    }
}

// Signals outside kSignals fall back to the word "signal".
const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGTRAP:
            return "SIGTRAP";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

struct Civil {
    long long year;
    unsigned month, day, hour, minute, second;
};

// Days since 1970-01-01 to a Gregorian date (H. Hinnant's civil_from_days), so the handler needs no
// localtime.
Civil civilFrom(long long seconds) {
    // Days are floored and the remainder is kept non-negative: -1 second gives day -1 and 86399
    // seconds.
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Shifting by 719468 days counts from 0000-03-01, so each computed year starts in March and
    // its leap day comes last.
    days += 719468;
    // An era is 400 years of 146097 days; the subtraction makes the division floor for negative
    // days.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // mp counts months from March: 0 is March, 10 is January, 11 is February.
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // For 0 seconds: days 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, mp 10, so
    // day 1, month 1 and year 369+1600+1 = 1970.
    const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year,
            month,
            day,
            static_cast<unsigned>(rest / 3600),
            static_cast<unsigned>(rest / 60 % 60),
            static_cast<unsigned>(rest % 60)};
}

// Fills exactly `width` characters from the right, with no terminator and higher digits dropped.
void writeDigits(char* at, unsigned long long value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

void writeReport(Watch& watch, int signal, const siginfo_t* info, pid_t tid) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Local time comes from the offset stored at installation, so the handler needs no time zone
    // lookup.
    const Civil time = civilFrom(static_cast<long long>(now.tv_sec) + watch.utcOffset);
    // Stamp positions 4, 7 and 10 keep their template dashes; hour, minute and second sit together
    // at 11, 13 and 15.
    char* stamp = watch.reportPath.data() + watch.stampOffset;
    writeDigits(stamp, static_cast<unsigned long long>(time.year), 4);
    writeDigits(stamp + 5, time.month, 2);
    writeDigits(stamp + 8, time.day, 2);
    writeDigits(stamp + 11, time.hour, 2);
    writeDigits(stamp + 13, time.minute, 2);
    writeDigits(stamp + 15, time.second, 2);

    // The report goes to a temporary name first and is renamed once complete, so a finished .crash
    // name never holds a partial report; O_NOFOLLOW refuses a symbolic link at that name.
    const int fd =
        ::open(watch.reportTemporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    put(fd, watch.header.c_str());
    // PR_GET_NAME fills at most 16 bytes including its terminator; the extra zeroed byte keeps the
    // text terminated.
    char threadName[17] = {};
    ::prctl(PR_GET_NAME, threadName, 0, 0, 0);
    put(fd, "           TID: ");
    putNumber(fd, static_cast<unsigned long long>(tid));
    put(fd, " (");
    put(fd, threadName);
    put(fd, ")\n        Signal: ");
    putNumber(fd, static_cast<unsigned long long>(signal));
    put(fd, " (");
    put(fd, signalName(signal));
    put(fd, ")\n       si_code: ");
    putSigned(fd, info != nullptr ? info->si_code : 0);
    put(fd, "\n Fault address: 0x");
    putNumber(fd, reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr), 16);
    put(fd, "\n     Timestamp: ");
    putNumber(fd, static_cast<unsigned long long>(time.year), 10, 4);
    put(fd, "-");
    putNumber(fd, time.month, 10, 2);
    put(fd, "-");
    putNumber(fd, time.day, 10, 2);
    put(fd, " ");
    putNumber(fd, time.hour, 10, 2);
    put(fd, ":");
    putNumber(fd, time.minute, 10, 2);
    put(fd, ":");
    putNumber(fd, time.second, 10, 2);
    put(fd, " (UTC");
    // The offset is printed as sign, hours and minutes: 19800 seconds east prints "+0530".
    put(fd, watch.utcOffset < 0 ? "-" : "+");
    const long offset = watch.utcOffset < 0 ? -watch.utcOffset : watch.utcOffset;
    putNumber(fd, static_cast<unsigned long long>(offset / 3600), 10, 2);
    putNumber(fd, static_cast<unsigned long long>(offset / 60 % 60), 10, 2);
    put(fd, ")\n\nStack trace of thread ");
    putNumber(fd, static_cast<unsigned long long>(tid));
    put(fd, ":\n");
    void* frames[64];
    // backtrace_symbols_fd writes the frames straight to the descriptor without allocating; at
    // most 64 frames are taken.
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    put(fd, "\nMemory map:\n");
    // The memory map is copied raw in 4 KiB chunks; a failed write abandons that chunk and moves
    // on to the next read.
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(maps, buffer, sizeof buffer)) > 0) {
            ssize_t done = 0;
            while (done < n) {
                const ssize_t written = ::write(fd, buffer + done, static_cast<size_t>(n - done));
                if (written <= 0) {
                    break;
                }
                done += written;
            }
        }
        ::close(maps);
    }
    ::close(fd);
    ::rename(watch.reportTemporary.c_str(), watch.reportPath.c_str());
}

// Ends the thread by `signal` with `action` in place: the signal stays blocked while the handler
// runs and arrives as soon as it returns.
void reraise(int signal, const struct sigaction& action, pid_t tid) {
    ::sigaction(signal, &action, nullptr);
    ::syscall(SYS_tgkill, ::getpid(), tid, signal);
}

void onFault(int signal, siginfo_t* info, void*) {
    // errno is saved so every path out of the handler puts it back.
    const int savedErrno = errno;
    const pid_t tid = currentThread();
    Watch* watch = watchOf(tid);
    if (watch == nullptr) {
        // The signal stays blocked while the handler runs, so it arrives under the earlier action
        // as soon as this returns; sigaction is process-wide, so that earlier action is now in
        // place for every thread.
        reraise(signal, previousActions[signal], tid);
        errno = savedErrno;
        return;
    }
    // exchange lets exactly one watched thread write the report.
    if (!claimed.exchange(true)) {
        writeReport(*watch, signal, info, tid);
        const char wake = 1;
        // Only when the wake byte went out does the handler wait, up to the answer limit, for the
        // watcher's reply.
        if (::write(watch->wakeWrite, &wake, 1) == 1) {
            pollfd answer{watch->answerRead, POLLIN, 0};
            ::poll(&answer, 1, answerLimitMs.load());
        }
        // Set even when the wait timed out, so waiting threads are always released.
        reported = true;
    } else {
        // Another watched thread is reporting: let it finish before the process ends.
        const timespec step{0, 10 * 1000 * 1000};
        // Sleeps in 10 ms steps until the report is done or the limit passes: the default 5000 ms
        // allows at most 500 steps.
        for (int waited = 0; waited < answerLimitMs.load() && !reported.load(); waited += 10) {
            ::nanosleep(&step, nullptr);
        }
    }
    // With the default action, the re-raised signal ends the process as an unhandled fault would.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    reraise(signal, standard, tid);
    errno = savedErrno;
}

// Uses stdio, so it is called only during installation and never from the handler.
void printStep(const char* message) {
    std::fputs(message, stdout);
    std::fflush(stdout);
}

}  // namespace

// Only values that are present are stored, under the keys given in the table below.
MachExceptionTest::MachExceptionTest(const std::optional<std::string>& programeName,
                                     const std::optional<std::string>& version,
                                     const std::optional<std::string>& userID,
                                     const std::optional<std::string>& deviceName,
                                     const std::optional<std::string>& systemVersion,
                                     const std::optional<std::string>& programepath) {
    const std::pair<const char*, const std::optional<std::string>*> values[] = {
        {"programe_name", &programeName},   {"prouct_version", &version},
        {"system_version", &systemVersion}, {"userID", &userID},
        {"deviceName", &deviceName},        {"programepath", &programepath}};
    for (const auto& [key, value] : values) {
        if (*value) {
            reportSet[key] = **value;
        }
    }
}

void MachExceptionTest::setAnswerLimit(std::chrono::milliseconds limit) {
    // The limit is shared by every watch and is stored as whole milliseconds in an int.
    answerLimitMs = static_cast<int>(limit.count());
}

// Returns 0 once installed, 1 when the stack or pipes cannot be made, 2 when the alternate stack
// or watcher thread fails, and 3 when an action cannot be set or no slot is free.
int32_t MachExceptionTest::catchMACHExceptions() {
    auto* watch = new Watch;
    // Only the calling thread is watched; sigaltstack below also applies to the calling thread
    // alone.
    watch->tid = currentThread();

    // The launch: the tool and, in the order it reads them, the values up to the first absent one.
    reportSet["content"] = "error code";
    const auto tool = reportSet.find("programepath");
    // The tool path is both argv[0] and the program spawned; it is empty without "programepath",
    // and runApp then launches nothing.
    watch->arguments.push_back(tool == reportSet.end() ? std::string() : tool->second);
    // Stopping at the first missing value keeps every value in its position: without "userID",
    // neither "deviceName" nor "content" is passed.
    for (const char* key :
         {"programe_name", "prouct_version", "system_version", "userID", "deviceName", "content"}) {
        const auto found = reportSet.find(key);
        if (found == reportSet.end()) {
            break;
        }
        watch->arguments.push_back(found->second);
    }
    // Built only after `arguments` is complete, since a later push could move the strings'
    // buffers.
    for (auto& argument : watch->arguments) {
        watch->argv.push_back(argument.data());
    }
    watch->argv.push_back(nullptr);
    posix_spawn_file_actions_init(&watch->actions);
    // The tool's standard streams go to /dev/null and every other descriptor from 3 up is closed
    // in it, so no pipe end leaks into it.
    posix_spawn_file_actions_addopen(&watch->actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&watch->actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&watch->actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&watch->actions, 3);
    posix_spawnattr_init(&watch->attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // The tool starts with an empty signal mask and these six signals at their defaults, whatever
    // the watcher thread had.
    for (int signal : kSignals) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigmask(&watch->attributes, &none);
    posix_spawnattr_setsigdefault(&watch->attributes, &defaults);
    // POSIX_SPAWN_SETSID puts the tool in a session of its own.
    posix_spawnattr_setflags(&watch->attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The report: "<folder>/<product>_<stamp>_<host>.crash", written under a temporary name first.
    const std::string folder = platform::foundation::KnownLocations::crashReports();
    // Creates each parent in turn, ignoring errors for folders that already exist: "/a/b/c" makes
    // "/a", then "/a/b", then "/a/b/c".
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(folder.c_str(), 0700);
    const auto name = reportSet.find("programe_name");
    const std::string product = CrashReportName::product(name == reportSet.end() ? "" : name->second);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string prefix = folder + "/" + product + "_";
    // With folder "/r" and product "P" the prefix is "/r/P_", so the stamp starts at offset 5.
    watch->stampOffset = prefix.size();
    watch->reportPath =
        prefix + "0000-00-00-000000_" + (host[0] != '\0' ? host : "localhost") + CrashReportName::kSuffix;
    // The leading dot and ".partial" ending keep the temporary name from matching a report; the
    // process id keeps processes from sharing it.
    watch->reportTemporary = folder + "/." + product + "-" + std::to_string(::getpid()) + ".crash.partial";
    const auto version = reportSet.find("prouct_version");
    watch->header = "       Product: " + product +
                    "\n       Version: " + (version == reportSet.end() ? std::string() : version->second) +
                    "\n           PID: " + std::to_string(::getpid()) + "\n";
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    // tm_gmtoff is seconds east of UTC.
    watch->utcOffset = local.tm_gmtoff;
    // Its first call loads a library, which must not happen in the handler.
    void* frame = nullptr;
    ::backtrace(&frame, 1);

    void* stack =
        ::mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    int wake[2] = {-1, -1};
    int answer[2] = {-1, -1};
    // All three resources must exist before any state is published.
    if (stack == MAP_FAILED || ::pipe2(wake, O_CLOEXEC) != 0 || ::pipe2(answer, O_CLOEXEC) != 0) {
        printStep("------->Fail to allocate exception port\n");
        return 1;
    }
    watch->wakeRead = wake[0];
    watch->wakeWrite = wake[1];
    watch->answerRead = answer[0];
    watch->answerWrite = answer[1];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = kAlternateStackSize;
    pthread_t thread{};
    if (::sigaltstack(&alternate, nullptr) != 0 ||
        ::pthread_create(&thread, nullptr, exc_handler, watch) != 0) {
        printStep("-------->Fail to insert right");
        return 2;
    }
    ::pthread_detach(thread);

    // The actions are process-wide and installed once; what was there before serves unwatched threads.
    if (!actionsInstalled.exchange(true)) {
        struct sigaction action {};
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signal : kSignals) {
            // The earlier action is saved for the unwatched-thread path in onFault.
            if (::sigaction(signal, &action, &previousActions[signal]) != 0) {
                actionsInstalled = false;
                printStep("-------->Fail to  set exception\n");
                return 3;
            }
        }
    }
    // The Watch is published last, once its stack, pipes, thread and handler are all in place.
    for (auto& slot : watches) {
        Watch* empty = nullptr;
        if (slot.compare_exchange_strong(empty, watch)) {
            return 0;
        }
    }
    // Every one of the 16 slots is taken.
    printStep("-------->Fail to  set exception\n");
    return 3;
}

// Blocks for one byte, retrying after EINTR; end of file or an error ends the thread without
// spawning anything.
void* MachExceptionTest::exc_handler(void* argument) {
    auto* watch = static_cast<Watch*>(argument);
    char byte = 0;
    ssize_t n = 0;
    do {
        n = ::read(watch->wakeRead, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) {
        // The reply is sent as soon as the tool is spawned, without waiting for it to finish, so
        // the handler's wait ends then.
        runApp(*watch);
        const char done = 1;
        [[maybe_unused]] const ssize_t answered = ::write(watch->answerWrite, &done, 1);
        syslog(LOG_DEBUG, "QVTest-1 Finish");
    }
    return nullptr;
}

// With an empty tool path nothing is spawned; the spawn's result and the child's pid are not
// looked at, and the child is never waited for.
void MachExceptionTest::runApp(const Watch& watch) {
    if (watch.arguments.front().empty()) {
        return;
    }
    pid_t pid = 0;
    ::posix_spawn(&pid, watch.argv.front(), &watch.actions, &watch.attributes, watch.argv.data(), environ);
}

}  // namespace crashwell
