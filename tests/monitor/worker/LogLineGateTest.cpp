#include "monitor/LogLineGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(LogLineGateTest, WritesUntilClosedAndNoneAfter) {
    CLogLineGate gate;
    int writes = 0;
    EXPECT_TRUE(gate.Pass([&] { ++writes; }));
    EXPECT_TRUE(gate.Close(1s));
    EXPECT_TRUE(gate.IsClosed());
    EXPECT_FALSE(gate.Pass([&] { ++writes; }));
    EXPECT_EQ(writes, 1);
}

TEST(LogLineGateTest, CloseLetsALineInProgressFinish) {
    CLogLineGate gate;
    std::promise<void> inside;
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        gate.Pass([&] {
            inside.set_value();
            // Keep writing until the program has begun to close.
            for (int i = 0; i < 2000 && !gate.IsClosed(); ++i) std::this_thread::sleep_for(5ms);
            std::this_thread::sleep_for(50ms);
            finished.store(true);
        });
    });
    inside.get_future().wait();
    EXPECT_TRUE(gate.Close(10s));
    EXPECT_TRUE(finished.load()) << "Close returned while the line was still being written";
    writer.join();
}

TEST(LogLineGateTest, CloseGivesUpAfterItsBoundOnAStuckWrite) {
    CLogLineGate gate;
    std::promise<void> inside;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread writer([&] {
        gate.Pass([&] {
            inside.set_value();
            released.wait_for(20s);
        });
    });
    inside.get_future().wait();
    EXPECT_FALSE(gate.Close(100ms));
    release.set_value();
    writer.join();
    EXPECT_FALSE(gate.Pass([] {}));
}

TEST(LogLineGateTest, WriteThatThrowsLeavesTheGateUsable) {
    CLogLineGate gate;
    EXPECT_THROW(gate.Pass([] { throw std::runtime_error("disk full"); }), std::runtime_error);
    int writes = 0;
    EXPECT_TRUE(gate.Pass([&] { ++writes; }));
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(gate.Close(1s));
}

}  // namespace
