/*
 * Tests TimeDown, which runs work on one thread while a ticker fires at a set interval. Once the
 * tick limit passes, the ticker raises the work's flag. The work and the over-time answer compete
 * through Flag::claimAnswer, so exactly one answer is given. run() returns only after both sides
 * are done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "helper-tool/TimeDown.h"

using helper::TimeDown;
using namespace std::chrono_literals;

namespace {

// Both the work and the answer callback add entries, possibly from different threads, so the mutex
// guards the list.
struct Answers {
    std::mutex mutex;
    std::vector<std::string> list;
    void add(const std::string& text) {
        std::lock_guard lock(mutex);
        list.push_back(text);
    }
};

}  // namespace

TEST(TimeDown, WorkThatFinishesInTimeIsTheOnlyAnswer) {
    Answers answers;
    // A limit of 1000 ticks at 1 ms leaves far more time than the 5 ms of work, so the work claims
    // the answer first.
    TimeDown guard(1ms);
    guard.run(
        1000,
        [&](TimeDown::Flag& flag) {
            std::this_thread::sleep_for(5ms);
            if (flag.claimAnswer()) {
                answers.add("work");
            }
        },
        [&](bool success, const std::string& text) { answers.add((success ? "yes " : "no ") + text); });
    // run() has joined its ticker: nothing can answer any more.
    EXPECT_EQ(answers.list, std::vector<std::string>{"work"});
}

TEST(TimeDown, OverrunAnswersOnceWithOverTimeAndTheWorkStops) {
    Answers answers;
    std::atomic<int> stepsAfterFlag{0};
    TimeDown guard(1ms);
    guard.run(
        3,
        [&](TimeDown::Flag& flag) {
            // The work waits for the flag, so the ticker always wins the claim and the work's own
            // claim fails.
            while (!flag.raised()) {
                std::this_thread::sleep_for(1ms);
            }
            ++stepsAfterFlag;
            if (flag.claimAnswer()) {
                answers.add("work");
            }
        },
        [&](bool success, const std::string& text) { answers.add((success ? "yes " : "no ") + text); });
    EXPECT_EQ(answers.list, std::vector<std::string>{"no Over Time"});
    // The work body ran once and stopped after the flag, so it produced no further steps.
    EXPECT_EQ(stepsAfterFlag, 1);
}

TEST(TimeDown, ALimitOfOneFiresOnTheFirstTick) {
    Answers answers;
    TimeDown guard(1h);  // only the immediate first tick can come
    guard.run(
        1,
        [&](TimeDown::Flag& flag) {
            while (!flag.raised()) {
                std::this_thread::sleep_for(1ms);
            }
        },
        [&](bool, const std::string& text) { answers.add(text); });
    EXPECT_EQ(answers.list, std::vector<std::string>{"Over Time"});
}
