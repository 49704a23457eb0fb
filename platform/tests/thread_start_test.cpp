// The one starter of threads, in a child whose user may start no further task: each form says
// "pthread_create" with the system's reason, runs nothing and tells its caller so.
#include "platform/thread_start.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "platform/testing/thread_limit.h"

namespace {

using testing_support::child_check;

// Matches the pthread body signature; the argument is the caller's bool, set only if the body
// really runs.
void* note_ran(void* ran) {
    *static_cast<bool*>(ran) = true;
    return nullptr;
}

// Each case body runs under run_without_threads and returns its child_check result, which the exit
// code 0 below stands for when the checks hold. Printing the reason is tested separately, by
// matching standard error.
TEST(ThreadStarter, WithoutThreadsEachFormSaysItAndRunsNothing) {
    struct Case {
        const char* name;
        std::function<int()> body;
    };
    const Case cases[] = {
        {"joinable",
         [] {
             // With no thread started, nothing else can write this local, so it can be read
             // without a join.
             bool ran = false;
             std::thread thread = host::thread_start([&ran](int) { ran = true; }, 1);
             return child_check(!thread.joinable() && !ran, "an empty thread, nothing run") +
                    child_check(errno == EAGAIN, "errno is the reason");
         }},
        {"detached",
         [] {
             bool ran = false;
             const bool started = host::thread_start_detached([&ran] { ran = true; });
             return child_check(!started && !ran, "false, nothing run");
         }},
        {"pthread handle",
         [] {
             bool ran = false;
             pthread_t thread;
             // On failure the handle is not filled in, so the test looks only at the returned
             // number.
             const int error = host::thread_create(&thread, nullptr, note_ran, &ran);
             return child_check(error == EAGAIN && !ran, "the error number, nothing run");
         }},
    };
    // This style runs the death test in a re-executed test program rather than in a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(testing_support::run_without_threads(c.body), testing::ExitedWithCode(0),
                    "pthread_create: Resource temporarily unavailable");
    }
}

TEST(ThreadStarter, StartsAndHandsBackTheThread) {
    int seen = 0;
    std::thread thread = host::thread_start([&seen](int value) { seen = value; }, 7);
    ASSERT_TRUE(thread.joinable());
    // The join makes the new thread's write to seen visible here; reading it earlier would be a
    // race.
    thread.join();
    EXPECT_EQ(seen, 7);
}

}  // namespace
