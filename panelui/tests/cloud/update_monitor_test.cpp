/*
 * Drives the update monitor with fake dependencies instead of a real network, then checks the
 * table that turns a status and a version comparison into what the screen shows. The fakes read
 * plain globals, so the test changes the outside world by assigning one and running more passes.
 * The clock is a number that grows by 1000 per pass, so no real seconds go by. Status and version
 * name come back through global getters, which is why the fixture resets the status along with the
 * fakes.
 */
#include "panelui/cloud/update_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panelui/cloud/main_tasks.h"

namespace {

bool g_waited = false;
bool g_carrier = false;
int g_ping = -1;
int g_fetch = -1;
int g_fetches = 0;

const UpdateMonitorDeps kFakes{
    [] { return true; },
    [] { return g_waited; },
    [] { return g_carrier; },
    [] { return g_ping; },
    [](UpdateInfo* info) {
        // Counts failed tries too, so the test can check how often the monitor retries.
        ++g_fetches;
        if (g_fetch == 0) info->version_name = "V2.40";
        return g_fetch;
    },
};

struct Monitor : ::testing::Test {
    UpdateMonitor m;
    uint64_t now = 100000;
    void SetUp() override {
        g_waited = g_carrier = false;
        g_ping = g_fetch = -1;
        g_fetches = 0;
        update_status_set(-1);
    }
    // Passes once per second for `seconds`.
    void run(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            update_monitor_pass(m, kFakes, now);
            now += 1000;
        }
    }
};

TEST_F(Monitor, WaitsForStartUpThenFollowsLinkServiceAndInformation) {
    run(5);
    EXPECT_EQ(m.state, -1);
    g_waited = true;
    run(1);
    EXPECT_EQ(m.state, 0);
    run(3);  // cable out: "no network" within 3 s
    EXPECT_EQ(update_status_get(), kUpdateNoNetwork);
    EXPECT_EQ(m.state, 0);

    g_carrier = true;
    run(3);
    EXPECT_EQ(update_status_get(), kUpdateConnecting);
    EXPECT_EQ(m.state, 1);
    run(2);  // no answer to the ping with the carrier up
    EXPECT_EQ(update_status_get(), kUpdateUnreachable);
    EXPECT_EQ(m.state, 1);
    g_ping = 1;
    run(2);
    EXPECT_EQ(update_status_get(), kUpdateFetching);
    EXPECT_EQ(m.state, 2);
    run(4);  // failed fetches are retried every 2 s; the status stays
    // The counter is not reset inside the test, so 2 is the total since it began.
    EXPECT_EQ(g_fetches, 2);
    EXPECT_EQ(update_status_get(), kUpdateFetching);
    g_fetch = 0;
    run(2);
    EXPECT_EQ(update_status_get(), kUpdateReady);
    EXPECT_EQ(m.state, 3);
    EXPECT_EQ(update_version_name_get(), "V2.40");
    // Losing the carrier takes even a finished monitor from state 3 back to 0.
    g_carrier = false;
    run(10);
    EXPECT_EQ(m.state, 0);
}

TEST(UpdateStatusView, Table) {
    struct Case {
        int status;
        VersionCompare compare;
        bool button, spinner;
        int text;
    };
    // The rows with a non-zero status all pass Newer and still expect no button: a newer version
    // may be offered only at status 0.
    const Case cases[] = {
        {0, VersionCompare::Newer, true, false, kTextNewVersion},
        {0, VersionCompare::Latest, false, false, kTextLatest},
        {0, VersionCompare::ParseError, false, false, kTextVersionError},
        {1, VersionCompare::Newer, false, true, 139},
        {2, VersionCompare::Newer, false, true, 137},
        {3, VersionCompare::Newer, false, true, 140},
        {4, VersionCompare::Newer, false, true, 138},
        {-1, VersionCompare::Newer, false, true, 141},
    };
    for (const Case& c : cases) {
        const UpdateStatusView v = update_status_view(c.status, c.compare);
        EXPECT_EQ(v.download_button, c.button) << c.status;
        EXPECT_EQ(v.spinner, c.spinner) << c.status;
        EXPECT_TRUE(v.status_label);
        EXPECT_EQ(v.text, c.text) << c.status;
    }
    EXPECT_STREQ(update_text_english(139), "Network is not available!");
    EXPECT_STREQ(update_text_english(kTextSizeMismatch), "Update error! Size mismatch");
}

}  // namespace
