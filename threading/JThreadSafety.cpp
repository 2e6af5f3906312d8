/*
 * Wraps a pthread mutex and turns its return codes into the class's enumerations. Initialisation
 * goes through a replaceable function pointer. Both run methods hold the mutex through a scope
 * guard, so each block runs between one successful lock and its matching unlock, even when it
 * throws.
 */
#include "threading/JThreadSafety.h"

#include <atomic>
#include <cerrno>

namespace threadloom {
namespace {
// Atomic so a test can swap it while other threads initialise mutexes.
std::atomic<JThreadSatefy::MutexInit> mutexInitForTesting{nullptr};

// Unlocks also when the block throws.
struct Unlock {
    pthread_mutex_t& mutex;
    ~Unlock() { pthread_mutex_unlock(&mutex); }
};
}  // namespace

void JThreadSatefy::setMutexInitForTesting(MutexInit init) { mutexInitForTesting = init; }

std::pair<JThreadSatefy::LOCKERROR, std::optional<std::string>> JThreadSatefy::initMutex(pthread_mutex_t& mutex,
                                                                                           LOCKKIND lockKind) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Only RECURSIVE changes the type; NORMAL and DEFAULT both give a normal mutex.
    pthread_mutexattr_settype(&attributes,
                              lockKind == LOCKKIND::RECURSIVE ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL);
    MutexInit init = mutexInitForTesting.load();
    int code = init ? init(&mutex, &attributes) : pthread_mutex_init(&mutex, &attributes);
    // The attributes are only needed during initialisation, so they are destroyed on every path
    // before the switch.
    pthread_mutexattr_destroy(&attributes);
    // Codes are matched by meaning; their numbers differ between systems.
    switch (code) {
        case 0:
            return {LOCKERROR::SUCCESS, std::nullopt};
        case ENOMEM:
            return {LOCKERROR::ENOMEN, std::nullopt};
        case EINVAL:
            return {LOCKERROR::EINVAL_, std::nullopt};
        case EAGAIN:
            return {LOCKERROR::EAGAIN_, std::nullopt};
        default:
            return {LOCKERROR::OHTER, std::to_string(code)};
    }
}

JThreadSatefy::THREADRUNERROR JThreadSatefy::runErrorFromCode(int code) {
    switch (code) {
        case 0:
            return THREADRUNERROR::SUCCESS;
        case EINVAL:
            return THREADRUNERROR::EINVAL_;
        case EDEADLK:
            return THREADRUNERROR::EDEADLK_;
        // Codes without their own enumerator, such as EBUSY from a try-lock on a held mutex, come
        // out as UNKOWN.
        default:
            return THREADRUNERROR::UNKOWN;
    }
}

JThreadSatefy::THREADRUNERROR JThreadSatefy::tryLock(pthread_mutex_t& mutex, bool initialised) {
    if (!initialised) return THREADRUNERROR::EINVAL_;
    return runErrorFromCode(pthread_mutex_trylock(&mutex));
}

JThreadSatefy::~JThreadSatefy() {
    if (initialised_) pthread_mutex_destroy(&lock_);
}

std::pair<JThreadSatefy::LOCKERROR, std::optional<std::string>> JThreadSatefy::initLock(LOCKKIND lockKind) {
    if (initialised_) {
        int code = pthread_mutex_destroy(&lock_);
        if (code != 0) return {LOCKERROR::OHTER, std::to_string(code)};  // held: keep the live mutex
        initialised_ = false;
    }
    // A failed re-initialisation leaves initialised_ false, so later runs report EINVAL_ instead
    // of touching the mutex.
    auto result = initMutex(lock_, lockKind);
    initialised_ = result.first == LOCKERROR::SUCCESS;
    return result;
}

JThreadSatefy::THREADRUNERROR JThreadSatefy::threadRun(const Block& block) {
    if (!initialised_) return THREADRUNERROR::EINVAL_;
    // A lock error such as EDEADLK_ is returned without running the block.
    THREADRUNERROR result = runErrorFromCode(pthread_mutex_lock(&lock_));
    if (result != THREADRUNERROR::SUCCESS) return result;
    Unlock unlock{lock_};
    block();
    return THREADRUNERROR::SUCCESS;
}

void JThreadSatefy::threadTryRun(const Block& block, const FailureCallback& failure) {
    // Never waits: a held mutex gives UNKOWN to failure, and an uninitialised one gives EINVAL_.
    THREADRUNERROR result = tryLock(lock_, initialised_);
    if (result != THREADRUNERROR::SUCCESS) {
        if (failure) failure(result);
        return;
    }
    Unlock unlock{lock_};
    block();
}

JThreadSatefy::RELEASELOCKERROR JThreadSatefy::releaseLock() {
    // Probes with a try-lock and unlocks only what that probe took, so it reports FAIL whenever
    // the mutex is already held.
    if (tryLock(lock_, initialised_) != THREADRUNERROR::SUCCESS) return RELEASELOCKERROR::FAIL;
    return pthread_mutex_unlock(&lock_) == 0 ? RELEASELOCKERROR::SUCCESS : RELEASELOCKERROR::FAIL;
}

}  // namespace threadloom
