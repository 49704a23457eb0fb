// Threads the control program starts while it runs, when the system cannot start one: each start
// prints "pthread_create" and the program goes on, and what waited for the thread is answered.
// The limit is real: a child process whose user may run no further task.
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "panelui/cloud/cloud_http.h"
#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/cloud/main_tasks.h"
#include "panelui/cloud/update_monitor.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/runtime/thread_start.h"

namespace {

// In a death-test child: gives root's rights up (the limit does not hold for root), allows the
// user no further task (RLIMIT_NPROC of 1; this process is its one) and ends with body()'s status.
[[noreturn]] void without_threads(const std::function<int()>& body) {
    if (geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(120);
    }
    const rlimit one{1, 1};
    if (setrlimit(RLIMIT_NPROC, &one) != 0) _exit(121);
    // _exit: the leak check at a normal exit would need a thread of its own.
    _exit(body());
}

// A child's check: prints what failed and answers 1, else 0.
int check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "FAILED: %s\n", what);
    return ok ? 0 : 1;
}

int g_tip = -1;
int g_result = -1;

TEST(ThreadStart, WithoutThreadsEachStartPrintsAndTheProgramGoesOn) {
    struct Case {
        const char* name;
        std::function<int()> body;  // runs in the child after the start
    };
    const Case cases[] = {
        {"the helper",
         [] {
             bool ran = false;
             const bool started = thread_start_detached([&ran] { ran = true; });
             return check(!started && !ran, "no thread, nothing run");
         }},
        {"USB update",
         [] {
             update_ui_hooks().tip_show = [](int text, const std::string&) { g_tip = text; };
             const bool taken = firmware_update_usb_start(0);
             main_tasks_run();
             return check(taken, "request taken") +
                    check(g_tip == kTextUpdateError, "the tip's spinner gets the error") +
                    check(!update_worker_running(), "a later update may start");
         }},
        {"download",
         [] {
             update_ui_hooks().download_result_show = [](int text, const std::string&) {
                 g_result = text;
             };
             firmware_download_start(UpdateInfo{}, 0);
             main_tasks_run();
             return check(g_result == kTextUpdateError, "the download screen gets the error") +
                    check(!update_worker_running(), "a later update may start");
         }},
        {"update monitor",
         [] {
             update_http_state_monitor_start();
             return 0;
         }},
        {"cloud state",
         [] {
             zel_state_start();
             return 0;
         }},
        {"cloud publisher",
         [] { return check(zel_mqtt_init("pemo_dax", "SN") == 1, "no session without it"); }},
        {"cloud post",
         [] {
             zel_bind_request();
             return check(cloud_posts_running() == 0, "nothing counted as running");
         }},
        {"stream file loader",
         [] {
             bool done = false;
             stream_urls_load_start([&done] { done = true; });
             stream_urls_step();
             return check(done, "the load is answered") +
                    check(!stream_urls_loading(), "no load left waiting");
         }},
    };
    // Each child is this program started afresh, so no earlier test has started a thread yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(without_threads(c.body), testing::ExitedWithCode(0), "pthread_create");
    }
}

}  // namespace
