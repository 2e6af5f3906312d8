/*
 * Holds one normal pthread mutex whose initialisation result decides whether locking and unlocking
 * touch it at all.
 */
#include "threading/JLockService.h"

namespace threadloom {

JLockService::JLockService() {
    canLock_ = JThreadSatefy::initMutex(lock_, JThreadSatefy::LOCKKIND::NORMAL).first ==
               JThreadSatefy::LOCKERROR::SUCCESS;
}

JLockService::~JLockService() {
    if (canLock_) pthread_mutex_destroy(&lock_);
}

JLockService::THREADRUNERROR JLockService::lockVariable() {
    if (!canLock_) return THREADRUNERROR::CANNOTLOCK;
    return JThreadSatefy::tryLock(lock_, true);
}

void JLockService::unLockVariable() {
    if (canLock_) pthread_mutex_unlock(&lock_);
}

JLockService::THREADRUNERROR JLockService::checkVariable() {
    THREADRUNERROR result = JThreadSatefy::tryLock(lock_, canLock_);
    // Undoes its own successful try-lock, so the call only probes; a held lock gives UNKOWN.
    if (result == THREADRUNERROR::SUCCESS) pthread_mutex_unlock(&lock_);
    return result;
}

}  // namespace threadloom
