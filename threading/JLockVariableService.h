#pragma once

#include <any>

#include "threading/JLockService.h"

namespace threadloom {

// JLockService that also keeps one value alive for as long as the lock is held.
class JLockVariableService {
public:
    using THREADRUNERROR = JThreadSatefy::THREADRUNERROR;

    JLockVariableService() = default;
    JLockVariableService(const JLockVariableService&) = delete;
    JLockVariableService& operator=(const JLockVariableService&) = delete;

    bool canLock() const { return lock_.canLock(); }
    // On SUCCESS `variable` is held until unLockVariable(); otherwise it is not kept.
    THREADRUNERROR lockVariable(std::any variable);
    // Releases the held value, then the lock.
    void unLockVariable();
    THREADRUNERROR checkVariable() { return lock_.checkVariable(); }

private:
    JLockService lock_;
    std::any variable_;  // written only by the thread that holds the lock
};

}  // namespace threadloom
