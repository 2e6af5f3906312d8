#pragma once

#include <pthread.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace threadloom {

// A pthread mutex with lock-run-unlock and try-lock-run-unlock that report outcomes as small
// enumerations. Enumerators that share their name with an errno macro carry a trailing underscore.
class JThreadSatefy {
public:
    enum class LOCKKIND { NORMAL, DEFAULT, RECURSIVE };
    enum class LOCKERROR { EAGAIN_, EINVAL_, ENOMEN, OHTER, SUCCESS };
    enum class RELEASELOCKERROR { SUCCESS, FAIL };
    enum class THREADRUNERROR { EDEADLK_, EINVAL_, UNKOWN, CANNOTLOCK, SUCCESS };

    using Block = std::function<void()>;
    using FailureCallback = std::function<void(THREADRUNERROR)>;
    using MutexInit = int (*)(pthread_mutex_t*, const pthread_mutexattr_t*);

    JThreadSatefy() = default;
    ~JThreadSatefy();
    JThreadSatefy(const JThreadSatefy&) = delete;
    JThreadSatefy& operator=(const JThreadSatefy&) = delete;

    // The text is the decimal return code for OHTER, absent otherwise.
    std::pair<LOCKERROR, std::optional<std::string>> initLock(LOCKKIND lockKind);
    THREADRUNERROR threadRun(const Block& block);
    // `failure` is called only when the block did not run.
    void threadTryRun(const Block& block, const FailureCallback& failure);
    RELEASELOCKERROR releaseLock();

    // Shared by every mutex holder of the library. A zero-filled mutex is usable on this system,
    // so "not initialised" is tracked by the holder and reported as an invalid mutex.
    static std::pair<LOCKERROR, std::optional<std::string>> initMutex(pthread_mutex_t& mutex, LOCKKIND lockKind);
    static THREADRUNERROR runErrorFromCode(int code);
    static THREADRUNERROR tryLock(pthread_mutex_t& mutex, bool initialised);

    // Replaces pthread_mutex_init for mutexes initialised afterwards (nullptr restores it), so
    // tests can reach the paths of a failed initialisation.
    static void setMutexInitForTesting(MutexInit init);

private:
    pthread_mutex_t lock_ = {};
    bool initialised_ = false;
};

}  // namespace threadloom
