// The engine's part of the appliance's story, a pass a second: the programme's format at the start
// and at each change, the push and each destination's state, and a destination the list dropped
// during a push.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/appliance_story.h"
#include "mediacore/commands/engine_status.h"
#include "mediacore/tests/support/cmd_test_harness.h"
#include "platform/host_paths.h"

namespace {

std::string story_text() {
    std::ifstream in(story_path());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<RtmpDestinationStatus> g_destinations;

struct Step {
    const char* what;
    void (*change)();
    std::vector<std::string>
        told;                  // lines added, in order (each a part of its line); none: nothing
    uint64_t after_ms = 1000;  // since the step before
};

// Each step's change, then a story pass: the lines it adds.
template <size_t N>
void tell_steps(const Step (&steps)[N], uint64_t now) {
    engine_story_reset();
    std::string before = story_text();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        now += s.after_ms;
        engine_story_step(now);
        const std::string added = story_text().substr(before.size());
        size_t at = 0;
        for (const std::string& line : s.told) {
            const size_t found = added.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << " in\n" << added;
            if (found != std::string::npos) at = found;
        }
        if (s.told.empty()) {
            EXPECT_EQ(added, "");
        }
        before = story_text();
    }
    command_handler_state().pushing = false;
    engine_story_reset();
}

TEST(EngineStory, FormatChangesAndRemovedDestinationsAreTold) {
    cmd_test::Harness h;
    std::filesystem::create_directories(host::device_path("/tmp"));
    command_controllers().push_destinations = [] { return g_destinations; };
    cfg_common_t& common = config_ctrl::instance()->cfg_common;
    common.wight = 1920;
    common.height = 1080;
    common.fps = 60;
    common.BitRate = 8192;
    g_destinations = {{1, "#1 a.example/live ...ey1", true, false, "", 2000},
                      {2, "#2 b.example/live ...ey2", false, true, "unknown host b.example", 0}};
    command_handler_state().pushing = true;
    const Step steps[] = {
        {"the start tells the format and the push",
         [] {},
         {"format 1920x1080 at 60/s, 8192 kbit/s", "push on",
          "push to #1 a.example/live ...ey1: connected",
          "push to #2 b.example/live ...ey2: connect failed (unknown host b.example)"}},
        {"nothing changed: nothing told", [] {}, {}},
        {"a destination taken out of the list",
         [] { g_destinations.pop_back(); },
         {"push to #2 b.example/live ...ey2: removed"}},
        // Lost and connected again between two looks: connected at both, a new connection.
        {"a connection lost and made again at once",
         [] { ++g_destinations[0].connects; },
         {"push to #1 a.example/live ...ey1: connection lost, connected again"}},
        {"a connection lost",
         [] { g_destinations[0].connected = false; },
         {"push to #1 a.example/live ...ey1: connection lost, connecting again"}},
        {"connected again",
         [] {
             g_destinations[0].connected = true;
             ++g_destinations[0].connects;
         },
         {"push to #1 a.example/live ...ey1: connected"}},
        {"a format change",
         [] {
             cfg_common_t& c = config_ctrl::instance()->cfg_common;
             c.wight = 1280;
             c.height = 720;
             c.fps = 30;
             c.BitRate = 2048;
         },
         {"format 1280x720 at 30/s, 2048 kbit/s"}},
    };
    tell_steps(steps, 100'000'000);
}

// Destinations whose masked keys look alike (keys of four characters or fewer) are told apart by
// their slot: nothing is told while nothing changes, each one's own change is told, a connection
// that keeps dropping is held to the limit with its reconnects, and a push held while channel 0
// has no thread is told off with the reason and on again.
TEST(EngineStory, DestinationsAlikeAreToldApartAndRepeatsHeldToTheLimit) {
    cmd_test::Harness h;
    std::filesystem::create_directories(host::device_path("/tmp"));
    command_controllers().push_destinations = [] { return g_destinations; };
    RtmpDestinationStatus first;
    first.slot = 1;
    first.label = "#1 h.example/live ****";
    first.connected = true;
    RtmpDestinationStatus second;
    second.slot = 2;
    second.label = "#2 h.example/live ****";
    second.failing = second.no_thread = true;
    second.failure = "no thread could be started for it";
    g_destinations = {first, second};
    command_handler_state().pushing = true;
    static cmd_test::Harness* harness = &h;
    const Step steps[] = {
        {"the start",
         [] {},
         {"push on", "push to #1 h.example/live ****: connected",
          "push to #2 h.example/live ****: not started (no thread could be started for it), "
          "trying every 3 s"},
         0},
        {"nothing changed", [] {}, {}, 1000},
        {"nothing changed, again", [] {}, {}, 1000},
        {"the second has its thread and connects",
         [] {
             RtmpDestinationStatus& d = g_destinations[1];
             d.failing = d.no_thread = false;
             d.failure.clear();
             d.connected = true;
             d.connects = 1;
         },
         {"push to #2 h.example/live ****: connected"},
         1000},
        {"the first drops",
         [] { g_destinations[0].connected = false; },
         {"push to #1 h.example/live ****: connection lost, connecting again"},
         1000},
        {"and connects",
         [] {
             g_destinations[0].connected = true;
             ++g_destinations[0].connects;
         },
         {"push to #1 h.example/live ****: connected"},
         1000},
        {"drops again within the period: held back",
         [] { g_destinations[0].connected = false; },
         {},
         1000},
        {"and its connect with it",
         [] {
             g_destinations[0].connected = true;
             ++g_destinations[0].connects;
         },
         {},
         1000},
        {"a drop after the period, with the count",
         [] { g_destinations[0].connected = false; },
         {"push to #1 h.example/live ****: connection lost, connecting again (2 times since the "
          "last line)"},
         61000},
        {"connected",
         [] {
             g_destinations[0].connected = true;
             ++g_destinations[0].connects;
         },
         {"push to #1 h.example/live ****: connected"},
         1000},
        {"channel 0 without its thread holds the push",
         [] {
             harness->encoder_running = false;
             harness->main_without_thread = true;
         },
         {"push off (held: encode channel 0 does not run: no thread could be started for it, "
          "trying again every 3 s; goes on once it runs)"},
         1000},
        {"it runs again",
         [] {
             harness->encoder_running = true;
             harness->main_without_thread = false;
         },
         {"push on"},
         1000},
    };
    tell_steps(steps, 200'000'000);
}

}  // namespace
