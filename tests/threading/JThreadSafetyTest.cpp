/*
 * Tests JThreadSatefy's mutex setup and its guarded runs, and the JLockService and
 * JLockVariableService lock wrappers. A replaceable mutex-init hook makes each setup failure code
 * happen on demand. Holder and raw threads keep a lock held on another thread, so try-lock,
 * release and waiting behaviour can be checked from the test thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/dispatch/Semaphore.h"
#include "threading/JLockService.h"
#include "threading/JLockVariableService.h"
#include "threading/JThreadSafety.h"

using threadloom::JLockService;
using threadloom::JLockVariableService;
using threadloom::JThreadSatefy;
using LOCKERROR = JThreadSatefy::LOCKERROR;
using THREADRUNERROR = JThreadSatefy::THREADRUNERROR;
using platform::dispatch::Semaphore;
using namespace std::chrono_literals;

namespace {

// Chooses fakeInit's result; 0 delegates to the real pthread_mutex_init, so the success case gets
// a working mutex.
int initResult = 0;
int fakeInit(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
    if (initResult == 0) return pthread_mutex_init(mutex, attributes);
    return initResult;
}

// Holds a lock on another thread until released.
class Holder {
public:
    // The constructor returns only after take() has run on the other thread. The destructor
    // releases and joins, so the lock stays held for exactly the Holder's scope.
    template <typename Take, typename Give>
    Holder(Take take, Give give)
        : thread_([this, take, give] {
              take();
              held_.signal();
              release_.wait();
              give();
          }) {
        held_.wait();
    }
    ~Holder() {
        release_.signal();
        thread_.join();
    }

private:
    Semaphore held_{0}, release_{0};
    std::thread thread_;
};

}  // namespace

TEST(JThreadSatefy, InitLockMapsReturnCodesByMeaning) {
    JThreadSatefy::setMutexInitForTesting(fakeInit);
    struct Case {
        int code;
        LOCKERROR expected;
        std::optional<std::string> text;
    };
    // ENOMEM, EINVAL and EAGAIN each map to their own LOCKERROR value with no text. Any other code
    // maps to OHTER with the code as decimal text; for example, EBUSY gives std::to_string(EBUSY).
    for (const auto& c : std::vector<Case>{{0, LOCKERROR::SUCCESS, std::nullopt},
                                           {ENOMEM, LOCKERROR::ENOMEN, std::nullopt},
                                           {EINVAL, LOCKERROR::EINVAL_, std::nullopt},
                                           {EAGAIN, LOCKERROR::EAGAIN_, std::nullopt},
                                           {EBUSY, LOCKERROR::OHTER, std::to_string(EBUSY)},
                                           {EPERM, LOCKERROR::OHTER, std::to_string(EPERM)}}) {
        SCOPED_TRACE(c.code);
        initResult = c.code;
        JThreadSatefy safety;
        auto [error, text] = safety.initLock(JThreadSatefy::LOCKKIND::NORMAL);
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(text, c.text);
        bool ran = false;
        // Any failed init leaves threadRun returning EINVAL_ without running the block.
        EXPECT_EQ(safety.threadRun([&] { ran = true; }),
                  c.code == 0 ? THREADRUNERROR::SUCCESS : THREADRUNERROR::EINVAL_);
        EXPECT_EQ(ran, c.code == 0);
    }
    // The hook is reset so that later tests build real mutexes.
    JThreadSatefy::setMutexInitForTesting(nullptr);
}

TEST(JThreadSatefy, UninitialisedMutexRunsNothing) {
    JThreadSatefy safety;
    bool ran = false;
    // Without initLock, both kinds of run report EINVAL_ and skip the block, and releaseLock
    // fails.
    EXPECT_EQ(safety.threadRun([&] { ran = true; }), THREADRUNERROR::EINVAL_);
    THREADRUNERROR reported = THREADRUNERROR::SUCCESS;
    safety.threadTryRun([&] { ran = true; }, [&](THREADRUNERROR error) { reported = error; });
    EXPECT_EQ(reported, THREADRUNERROR::EINVAL_);
    EXPECT_FALSE(ran);
    EXPECT_EQ(safety.releaseLock(), JThreadSatefy::RELEASELOCKERROR::FAIL);
}

TEST(JThreadSatefy, BusyMutexFailsTryRunAndReleaseButThreadRunWaits) {
    JThreadSatefy safety;
    ASSERT_EQ(safety.initLock(JThreadSatefy::LOCKKIND::NORMAL).first, LOCKERROR::SUCCESS);
    // On a free mutex releaseLock succeeds and leaves it free, so a second call succeeds too;
    // while another thread holds it, it fails.
    EXPECT_EQ(safety.releaseLock(), JThreadSatefy::RELEASELOCKERROR::SUCCESS);
    EXPECT_EQ(safety.releaseLock(), JThreadSatefy::RELEASELOCKERROR::SUCCESS) << "left free";

    Semaphore inside(0), leave(0);
    std::thread holder([&] {
        safety.threadRun([&] {
            inside.signal();
            leave.wait();
        });
    });
    inside.wait();
    bool ran = false;
    int failures = 0;
    THREADRUNERROR reported = THREADRUNERROR::SUCCESS;
    // A try-run on the held mutex skips its block and calls the failure callback exactly once,
    // with UNKOWN.
    safety.threadTryRun([&] { ran = true; }, [&](THREADRUNERROR error) {
        ++failures;
        reported = error;
    });
    EXPECT_FALSE(ran);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(reported, THREADRUNERROR::UNKOWN);
    EXPECT_EQ(safety.releaseLock(), JThreadSatefy::RELEASELOCKERROR::FAIL);

    std::atomic<bool> waitedRun{false};
    // threadRun blocks instead of failing; the 20 ms sleep checks that it has not run while the
    // holder is inside.
    std::thread waiter([&] { EXPECT_EQ(safety.threadRun([&] { waitedRun = true; }), THREADRUNERROR::SUCCESS); });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(waitedRun) << "threadRun waits for the holder";
    leave.signal();
    holder.join();
    waiter.join();
    EXPECT_TRUE(waitedRun);

    // Once the holder has left, the try-run runs its block, and failures stays at 1.
    safety.threadTryRun([&] { ran = true; }, [&](THREADRUNERROR) { ++failures; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(failures, 1);
}

TEST(JThreadSatefy, RecursiveKindAllowsNestedRunsOnOneThread) {
    JThreadSatefy safety;
    ASSERT_EQ(safety.initLock(JThreadSatefy::LOCKKIND::RECURSIVE).first, LOCKERROR::SUCCESS);
    bool inner = false;
    // Relocking a normal POSIX mutex from the thread that holds it would deadlock; the RECURSIVE
    // kind lets the inner run proceed.
    EXPECT_EQ(safety.threadRun([&] { EXPECT_EQ(safety.threadRun([&] { inner = true; }), THREADRUNERROR::SUCCESS); }),
              THREADRUNERROR::SUCCESS);
    EXPECT_TRUE(inner);
}

// lockVariable never waits: it returns UNKOWN whenever the lock is held, even by the calling
// thread. checkVariable reports the same state and leaves the lock as it found it.
TEST(JLockService, TakeNeverWaitsAndCheckLeavesTheLockAsItWas) {
    JLockService lock;
    ASSERT_TRUE(lock.canLock());
    EXPECT_EQ(lock.checkVariable(), THREADRUNERROR::SUCCESS);
    EXPECT_EQ(lock.lockVariable(), THREADRUNERROR::SUCCESS) << "check left it free";
    EXPECT_EQ(lock.lockVariable(), THREADRUNERROR::UNKOWN) << "held by this thread";
    EXPECT_EQ(lock.checkVariable(), THREADRUNERROR::UNKOWN);
    lock.unLockVariable();
    {
        // The lock is taken on another thread and held until this scope ends, so both calls inside
        // must fail rather than wait.
        Holder other([&] { EXPECT_EQ(lock.lockVariable(), THREADRUNERROR::SUCCESS); }, [&] { lock.unLockVariable(); });
        EXPECT_EQ(lock.lockVariable(), THREADRUNERROR::UNKOWN);
        EXPECT_EQ(lock.checkVariable(), THREADRUNERROR::UNKOWN);
    }
    EXPECT_EQ(lock.lockVariable(), THREADRUNERROR::SUCCESS);
    lock.unLockVariable();
}

TEST(JLockVariableService, KeepsTheValueOnlyWhileHeld) {
    JLockVariableService lock;
    auto value = std::make_shared<int>(7);
    std::weak_ptr<int> watch = value;
    // The service keeps the value alive only while it holds the lock; a refused value is dropped,
    // and unlocking releases the held one.
    ASSERT_EQ(lock.lockVariable(std::move(value)), THREADRUNERROR::SUCCESS);
    EXPECT_FALSE(watch.expired());

    auto refused = std::make_shared<int>(8);
    std::weak_ptr<int> watchRefused = refused;
    EXPECT_EQ(lock.lockVariable(std::move(refused)), THREADRUNERROR::UNKOWN);
    EXPECT_TRUE(watchRefused.expired()) << "a refused value is not kept";

    lock.unLockVariable();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(lock.checkVariable(), THREADRUNERROR::SUCCESS);
}

TEST(JLockService, FailedInitialisationGivesCannotLock) {
    // initResult is set before the hook is installed, so both services are built with a failed
    // mutex: locking gives CANNOTLOCK, and checking gives EINVAL_.
    initResult = ENOMEM;
    JThreadSatefy::setMutexInitForTesting(fakeInit);
    JLockService lock;
    JLockVariableService variableLock;
    JThreadSatefy::setMutexInitForTesting(nullptr);
    EXPECT_FALSE(lock.canLock());
    EXPECT_EQ(lock.lockVariable(), THREADRUNERROR::CANNOTLOCK);
    EXPECT_EQ(lock.checkVariable(), THREADRUNERROR::EINVAL_);
    EXPECT_FALSE(variableLock.canLock());
    EXPECT_EQ(variableLock.lockVariable(1), THREADRUNERROR::CANNOTLOCK);
}
