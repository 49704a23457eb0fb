// Threads the control program starts while it runs, when the system cannot start one: each start
// prints "pthread_create" and the program goes on, and what waited for the thread is answered.
// The limit is real: a child process whose user may run no further task.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "panelui/cloud/cloud_http.h"
#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/cloud/main_tasks.h"
#include "panelui/cloud/update_monitor.h"
#include "panelui/engine/stream_urls.h"
#include "platform/testing/thread_limit.h"
#include "platform/thread_start.h"

namespace {

using testing_support::child_check;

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
             const bool started = host::thread_start_detached([&ran] { ran = true; });
             return child_check(!started && !ran, "no thread, nothing run");
         }},
        {"USB update",
         [] {
             update_ui_hooks().tip_show = [](int text, const std::string&) { g_tip = text; };
             const bool taken = firmware_update_usb_start(0);
             main_tasks_run();
             return child_check(taken, "request taken") +
                    child_check(g_tip == kTextUpdateError, "the tip's spinner gets the error") +
                    child_check(!update_worker_running(), "a later update may start");
         }},
        {"download",
         [] {
             update_ui_hooks().download_result_show = [](int text) { g_result = text; };
             firmware_download_start(UpdateInfo{}, 0);
             main_tasks_run();
             return child_check(g_result == kTextUpdateError,
                                "the download screen gets the error") +
                    child_check(!update_worker_running(), "a later update may start");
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
         [] { return child_check(zel_mqtt_init("pemo_dax", "SN") == 1, "no session without it"); }},
        {"cloud post",
         [] {
             zel_bind_request();
             return child_check(cloud_posts_running() == 0, "nothing counted as running");
         }},
        {"stream file loader",
         [] {
             bool done = false;
             stream_urls_load_start([&done] { done = true; });
             stream_urls_step();
             return child_check(done, "the load is answered") +
                    child_check(!stream_urls_loading(), "no load left waiting");
         }},
    };
    // Each child is this program started afresh, so no earlier test has started a thread yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(testing_support::run_without_threads(c.body), testing::ExitedWithCode(0),
                    "pthread_create");
    }
}

}  // namespace
