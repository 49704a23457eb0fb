#include "common/stop_request.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace {

// A signal made a stop request reaches the waiting thread as its number, and the program goes on
// (the signal's default action would have ended the test).
TEST(StopRequest, TheSignalReachesTheWaitingThread) {
    ASSERT_TRUE(stop_request_install({SIGUSR1, SIGUSR2}));
    for (int signal_number : {SIGUSR2, SIGUSR1}) {
        std::atomic<int> got{0};
        std::thread waiter([&] { got = stop_request_wait(); });
        ASSERT_EQ(raise(signal_number), 0);
        waiter.join();
        EXPECT_EQ(got, signal_number);
    }
    signal(SIGUSR1, SIG_DFL);
    signal(SIGUSR2, SIG_DFL);
}

}  // namespace
