// Kit events and the console printer's verbosity and colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "platform/vcu/kit_rtos.h"

namespace {

TEST(Event, WaitEndsOnSetOrAfterItsTime) {
    AL_EVENT e = Rtos_CreateEvent(false);
    // Nothing has set the event yet, so this bounded wait has to run out and report false.
    EXPECT_FALSE(Rtos_WaitEvent(e, 20));
    std::thread setter([e] { Rtos_SetEvent(e); });
    EXPECT_TRUE(Rtos_WaitEvent(e, AL_WAIT_FOREVER));
    setter.join();
    EXPECT_TRUE(Rtos_WaitEvent(e, 0)) << "a set event stays set";
    Rtos_ResetEvent(e);
    EXPECT_FALSE(Rtos_WaitEvent(e, 0));
    Rtos_DeleteEvent(e);
}

TEST(Console, VerbosityChoosesTheLinesAndFilesGetNoColourCodes) {
    char text[256] = {};
    // The last byte of the zeroed array is kept out of the stream, so the text stays terminated
    // however much is printed.
    FILE* out = fmemopen(text, sizeof text - 1, "w");
    SetConsoleOutput(out);
    // The verbosity is a global, so it is saved here and restored below for the tests that follow.
    const int previous = g_Verbosity;
    g_Verbosity = 5;
    LogVerbose(5, "picture %d\n", 1);
    LogVerbose(7, "banner\n");
    SetConsoleColor(CC_YELLOW);
    EXPECT_EQ(GetConsoleColor(), CC_YELLOW);
    LogWarning("careful\n");
    SetConsoleColor(CC_DEFAULT);
    std::fflush(out);
    // The console lets go of the stream before fclose, so no later print can reach a closed FILE.
    SetConsoleOutput(nullptr);
    std::fclose(out);
    g_Verbosity = previous;
    EXPECT_STREQ(text, "picture 1\ncareful\n");
}

TEST(Clock, MicrosecondsMoveForward) {
    const uint64_t a = Rtos_GetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(Rtos_GetTime() - a, 2000u);
}

}  // namespace
