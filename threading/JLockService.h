#pragma once

#include <pthread.h>

#include "threading/JThreadSafety.h"

namespace threadloom {

// A mutex taken without waiting and released explicitly, for callers that hold a lock across
// several statements. On SUCCESS from lockVariable() the same thread calls unLockVariable().
class JLockService {
public:
    using THREADRUNERROR = JThreadSatefy::THREADRUNERROR;

    JLockService();
    ~JLockService();
    JLockService(const JLockService&) = delete;
    JLockService& operator=(const JLockService&) = delete;

    bool canLock() const { return canLock_; }
    THREADRUNERROR lockVariable();
    void unLockVariable();
    // Whether the lock is free now; leaves it as it was.
    THREADRUNERROR checkVariable();

private:
    pthread_mutex_t lock_ = {};
    bool canLock_ = false;
};

}  // namespace threadloom
