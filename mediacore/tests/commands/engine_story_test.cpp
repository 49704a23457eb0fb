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

TEST(EngineStory, FormatChangesAndRemovedDestinationsAreTold) {
    cmd_test::Harness h;
    std::filesystem::create_directories(host::device_path("/tmp"));
    command_controllers().push_destinations = [] { return g_destinations; };
    cfg_common_t& common = config_ctrl::instance()->cfg_common;
    common.wight = 1920;
    common.height = 1080;
    common.fps = 60;
    common.BitRate = 8192;
    g_destinations = {{"a.example/live ...ey1", true, false, "", 2000},
                      {"b.example/live ...ey2", false, true, "unknown host b.example", 0}};
    command_handler_state().pushing = true;
    struct Step {
        const char* what;
        void (*change)();
        std::vector<std::string> told;  // lines added, in order (each a part of its line)
    };
    const Step steps[] = {
        {"the start tells the format and the push",
         [] {},
         {"format 1920x1080 at 60/s, 8192 kbit/s", "push on",
          "push to a.example/live ...ey1: connected",
          "push to b.example/live ...ey2: connect failed (unknown host b.example)"}},
        {"nothing changed: nothing told", [] {}, {}},
        {"a destination taken out of the list",
         [] { g_destinations.pop_back(); },
         {"push to b.example/live ...ey2: removed"}},
        // Lost and connected again between two looks: connected at both, a new connection.
        {"a connection lost and made again at once",
         [] { ++g_destinations[0].connects; },
         {"push to a.example/live ...ey1: connection lost, connected again"}},
        {"a connection lost",
         [] { g_destinations[0].connected = false; },
         {"push to a.example/live ...ey1: connection lost, connecting again"}},
        {"connected again",
         [] {
             g_destinations[0].connected = true;
             ++g_destinations[0].connects;
         },
         {"push to a.example/live ...ey1: connected"}},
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
    engine_story_reset();
    uint64_t now = 1'000'000;
    std::string before = story_text();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        engine_story_step(now);
        now += 1000;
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

}  // namespace
