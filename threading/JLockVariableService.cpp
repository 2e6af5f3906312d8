/*
 * Stores the value only after a successful lock, and drops it before unlocking so the next locker
 * never sees it.
 */
#include "threading/JLockVariableService.h"

namespace threadloom {

JLockVariableService::THREADRUNERROR JLockVariableService::lockVariable(std::any variable) {
    THREADRUNERROR result = lock_.lockVariable();
    if (result == THREADRUNERROR::SUCCESS) variable_ = std::move(variable);
    return result;
}

void JLockVariableService::unLockVariable() {
    variable_.reset();
    lock_.unLockVariable();
}

}  // namespace threadloom
