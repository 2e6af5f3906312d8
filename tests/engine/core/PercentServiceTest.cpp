/*
 * Drives PercentService both by hand and through its main-queue timer, and checks which progress
 * values reach the callback. A ticker takes a callback, a step total, and optionally a per-tick
 * increase and a tick interval. progressStep counts finished steps, updatePercent performs one
 * tick, stopTime and cancelTime end ticking, and startTime schedules timer ticks on the main
 * queue.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "engine/core/PercentService.h"
#include "platform/dispatch/Dispatch.h"

using kelvra::PercentService;
using namespace std::chrono_literals;

namespace {

// Collects reported values. The callback captures this, so a Reports must outlive the ticker it is
// given to.
struct Reports {
    std::vector<float> values;
    PercentService::ProgressFunc func() {
        return [this](float value) { values.push_back(value); };
    }
};

}  // namespace

TEST(PercentService, FiveStepsRiseByAFifthOfTheIncreasePerTickThenJumpToOne) {
    Reports reports;
    auto ticker = std::make_shared<PercentService>(reports.func(), 5);
    ticker->updatePercent();
    EXPECT_TRUE(reports.values.empty()) << "nothing before the first step";
    ticker->progressStep();
    for (int tick = 0; tick < 7; ++tick) ticker->updatePercent();
    ASSERT_EQ(reports.values.size(), 5u) << "waits at the finished count";
    // With one of five steps done, each tick adds a fifth of 0.2 and reaches 0.2 after five ticks.
    // The value then stays at that one-fifth share of finished steps, so the last two ticks report
    // nothing.
    const float expected[] = {0.04f, 0.08f, 0.12f, 0.16f, 0.2f};
    for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(reports.values[i], expected[i]);
    EXPECT_FLOAT_EQ(ticker->singleStep(), 1.0f) << "five increments of 0.2 in floats";
    // Finishing the remaining four steps lets the next tick report exactly 1.0 and stop.
    for (int step = 0; step < 4; ++step) ticker->progressStep();
    ticker->updatePercent();
    ASSERT_EQ(reports.values.size(), 6u);
    EXPECT_EQ(reports.values.back(), 1.0f);
    ticker->updatePercent();
    EXPECT_EQ(reports.values.size(), 6u) << "stopped";
}

TEST(PercentService, ZeroAndOneStepTickersReportOnlyTheFinalOne) {
    struct Case {
        std::int64_t total;
        int stepsBeforeTicks;
        std::vector<float> afterThreeTicks;
    };
    // A zero total reports 1.0 on the first tick with no steps. A total of one reports nothing
    // until its step is done. The trace label is total times ten plus steps, for example 11 for
    // one step of one.
    for (const auto& c : std::vector<Case>{{0, 0, {1.0f}}, {1, 0, {}}, {1, 1, {1.0f}}}) {
        SCOPED_TRACE(c.total * 10 + c.stepsBeforeTicks);
        Reports reports;
        auto ticker = std::make_shared<PercentService>(reports.func(), c.total);
        for (int i = 0; i < c.stepsBeforeTicks; ++i) ticker->progressStep();
        for (int tick = 0; tick < 3; ++tick) ticker->updatePercent();
        EXPECT_EQ(reports.values, c.afterThreeTicks);
    }
}

TEST(PercentService, StopAlwaysReportsOneAndCancelReportsNothing) {
    Reports reports;
    auto ticker = std::make_shared<PercentService>(reports.func(), 3);
    // stopTime reports 1.0 on every call, even when repeated, and ends ticking.
    ticker->stopTime();
    ticker->stopTime();
    EXPECT_EQ(reports.values, (std::vector<float>{1.0f, 1.0f}));
    ticker->progressStep();
    ticker->updatePercent();
    EXPECT_EQ(reports.values.size(), 2u) << "no tick reports after a stop";

    Reports cancelled;
    auto other = std::make_shared<PercentService>(cancelled.func(), 1, 0.2f, 1ms);
    other->startTime();
    other->cancelTime();
    other->progressStep();
    // The always-false predicate just pumps the main queue for 20 ms, giving the cancelled 1 ms
    // timer time to fire if it were still scheduled.
    platform::dispatch::runMainUntil([] { return false; }, 20ms);
    EXPECT_TRUE(cancelled.values.empty());
    EXPECT_FALSE(other->isTicking());
}

TEST(PercentService, TimerTicksOnTheMainQueueAndStopsItselfAfterTheLastStep) {
    std::vector<float> values;
    bool allOnMain = true;
    std::weak_ptr<PercentService> watch;
    {
        auto ticker = std::make_shared<PercentService>(
            [&](float value) {
                allOnMain = allOnMain && platform::dispatch::isMainThread();
                values.push_back(value);
            },
            2, 0.5f, 1ms);
        watch = ticker;
        ticker->startTime();
        ticker->progressStep();
        ticker->progressStep();
    }
    // Once the scope ends, only the scheduled timer holds the ticker.
    EXPECT_FALSE(watch.expired()) << "a scheduled timer keeps its ticker";
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !values.empty() && values.back() == 1.0f; }, 5s));
    platform::dispatch::runMainUntil([] { return false; }, 20ms);
    EXPECT_EQ(values.back(), 1.0f);
    EXPECT_EQ(values.size(), 1u) << "the finished count was reached before the first tick";
    EXPECT_TRUE(allOnMain);
    EXPECT_TRUE(watch.expired()) << "a stopped ticker is released";
}
