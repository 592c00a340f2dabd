/*
 * Tests a gate that runs a write handed to Pass while an int flag is not 0, and lets a closing
 * thread wait, up to a bound, for a write already inside. The tests close in the order the gate
 * expects: first the flag goes to 0, then WaitForLineInProgress is called. Where a write must
 * overlap the close, a second thread makes it and a promise tells when it is inside.
 */
#include "notify/LogLineGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(LogLineGateTest, WritesWhileRunningAndNoneAfter) {
    std::atomic<int> running{1};
    CLogLineGate gate(running);
    int writes = 0;
    EXPECT_TRUE(gate.Pass([&] { ++writes; }));
    running.store(0);
    EXPECT_TRUE(gate.WaitForLineInProgress(1s));
    EXPECT_FALSE(gate.Pass([&] { ++writes; }));
    EXPECT_EQ(writes, 1);
}

TEST(LogLineGateTest, WaitLetsALineInProgressFinish) {
    std::atomic<int> running{1};
    CLogLineGate gate(running);
    std::promise<void> inside;
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        gate.Pass([&] {
            inside.set_value();
            // Keep writing until the program has begun to close.
            for (int i = 0; i < 2000 && running.load() != 0; ++i) std::this_thread::sleep_for(5ms);
            // Keeps the write going after the flag has dropped, so a wait that returned at once
            // would find finished still false.
            std::this_thread::sleep_for(50ms);
            finished.store(true);
        });
    });
    inside.get_future().wait();
    running.store(0);
    EXPECT_TRUE(gate.WaitForLineInProgress(10s));
    EXPECT_TRUE(finished.load()) << "the wait returned while the line was still being written";
    writer.join();
}

TEST(LogLineGateTest, WaitGivesUpAfterItsBoundOnAStuckWrite) {
    std::atomic<int> running{1};
    CLogLineGate gate(running);
    std::promise<void> inside;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread writer([&] {
        gate.Pass([&] {
            inside.set_value();
            // Bounded, so the writer ends even if it is never released, yet far longer than the
            // 100 ms wait below.
            released.wait_for(20s);
        });
    });
    inside.get_future().wait();
    running.store(0);
    EXPECT_FALSE(gate.WaitForLineInProgress(100ms));
    release.set_value();
    writer.join();
    EXPECT_FALSE(gate.Pass([] {}));
}

TEST(LogLineGateTest, WriteThatThrowsLeavesTheGateUsable) {
    std::atomic<int> running{1};
    CLogLineGate gate(running);
    // The exception reaches the caller, and the flag is still 1, so the next write must pass and
    // the last wait must find nothing in progress.
    EXPECT_THROW(gate.Pass([] { throw std::runtime_error("disk full"); }), std::runtime_error);
    int writes = 0;
    EXPECT_TRUE(gate.Pass([&] { ++writes; }));
    EXPECT_EQ(writes, 1);
    running.store(0);
    EXPECT_TRUE(gate.WaitForLineInProgress(1s));
}

}  // namespace
