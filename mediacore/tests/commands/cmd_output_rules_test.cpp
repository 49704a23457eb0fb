// The rules that protect the running outputs, kept by the engine whoever sends the request: a
// recording takes no change of its programme's format, rate or bit rate nor of its channels, a
// push takes them; a running push takes no list that leaves it no destination.
#include <gtest/gtest.h>

#include "common/output_rules.h"
#include "mediacore/tests/support/cmd_test_harness.h"

namespace {

using cmd_test::Harness;
using cmd_test::sender;

const uint64_t kRulesPanel = sender(41000);

std::string rules_ask(Harness& h, uint8_t code, uint8_t sub, const std::string& json) {
    return cmd_test::ask(h, kRulesPanel, 0xE0, code, sub, json);
}

bool answered(const std::string& answer, const char* code, const std::string& msg) {
    return answer.find(std::string(R"("code":")") + code + "\"") != std::string::npos &&
           answer.find(std::string(R"("msg":")") + msg + "\"") != std::string::npos;
}

std::string video(int width, int height, int fps, int choice) {
    return R"({"bitrate_Select":)" + std::to_string(choice) +
           R"(,"display_mode_Select":"x","res_Select":"x","res_width":)" + std::to_string(width) +
           R"(,"res_height":)" + std::to_string(height) + R"(,"res_freq":)" + std::to_string(fps) +
           R"(,"language":1})";
}

// Channel 0 at 1280 x 720 at 30 with `choice0`, channel 1 at `in1` and with `choice1`,
// channel 2 on when `in2_on`; the others off.
std::string channels(int width0, int fps0, int choice0, int fps1, int choice1, bool in2_on) {
    std::string resolution;
    for (int c = 0; c < 7; ++c) {
        const int w = c == 0 ? width0 : 1920, h = c == 0 ? 720 : 1080;
        const int f = c == 0 ? fps0 : c == 1 ? fps1 : 60;
        resolution += std::string(c ? "," : "") + R"({"index":)" + std::to_string(c) +
                      R"(,"width":)" + std::to_string(w) + R"(,"height":)" + std::to_string(h) +
                      R"(,"freq":)" + std::to_string(f) + "}";
    }
    return std::string(R"({"isEnable":[1,1,)") + (in2_on ? "1" : "0") +
           R"(,0,0,0,0],"format":[1,1,1,1,1,1,1],"bitrate":[)" + std::to_string(choice0) + "," +
           std::to_string(choice1) + R"(,3,3,3,3,3],"resolution":[)" + resolution + "]}";
}

// A recording runs on the programme at 1280 x 720 at 30, 2 Mbit/s, and on IN 1 at 1920 x 1080
// at 60, 8 Mbit/s.
void recording_runs(Harness& h) {
    ASSERT_NE(rules_ask(h, 0x08, 0x02, channels(1280, 30, 0, 60, 3, false)).find(R"("code":"0")"),
              std::string::npos);
    ASSERT_NE(rules_ask(h, 0x01, 0x00, video(1280, 720, 30, 0)).find(R"("code":"0")"),
              std::string::npos);
    ASSERT_NE(rules_ask(h, 0x08, 0x01, R"({"isStart":true,"language":1})").find(R"("code":"0")"),
              std::string::npos);
    h.recording = true;
}

struct Change {
    const char* what;
    uint8_t sub;  // 0x01 0x00 the programme's video, 0x08 0x02 the record channels
    std::string request;
    bool changes;  // false: the request repeats what runs
};

std::vector<Change> changes() {
    return {
        {"the same programme video", 0x00, video(1280, 720, 30, 0), false},
        {"the same channels", 0x02, channels(1280, 30, 0, 60, 3, false), false},
        {"programme size", 0x00, video(640, 360, 30, 0), true},
        {"programme rate", 0x00, video(1280, 720, 25, 0), true},
        {"programme bit rate", 0x00, video(1280, 720, 30, 3), true},
        {"channel 0 size", 0x02, channels(640, 30, 0, 60, 3, false), true},
        {"channel 0 rate", 0x02, channels(1280, 25, 0, 60, 3, false), true},
        {"channel 0 bit rate", 0x02, channels(1280, 30, 4, 60, 3, false), true},
        {"channel 1 rate", 0x02, channels(1280, 30, 0, 50, 3, false), true},
        {"channel 1 bit rate", 0x02, channels(1280, 30, 0, 60, 5, false), true},
        {"channel 2 switched on", 0x02, channels(1280, 30, 0, 60, 3, true), true},
    };
}

uint8_t code_of(const Change& c) {
    return c.sub == 0x00 ? 0x01 : 0x08;
}

TEST(OutputRules, ARunningRecordingRefusesEveryChangeOfWhatItRecords) {
    for (const Change& c : changes()) {
        SCOPED_TRACE(c.what);
        Harness h;
        recording_runs(h);
        h.clear_calls();
        const std::string file = h.common_json();
        const std::string answer = rules_ask(h, code_of(c), c.sub, c.request);
        if (!c.changes) {
            EXPECT_TRUE(answered(answer, "0", "success")) << answer;
            EXPECT_FALSE(h.called("restart_main_channel"));
            continue;
        }
        EXPECT_TRUE(answered(answer, "4", kRecordingTakesNoChange)) << answer;
        // Nothing changed: no channel set up again, no setting written, the queries as before.
        EXPECT_TRUE(h.calls().empty()) << h.calls().front();
        EXPECT_EQ(h.common_json(), file);
        const std::string query =
            cmd_test::ask(h, kRulesPanel, 0xE1, 0x01, 0x00, R"({"language":1})");
        EXPECT_NE(query.find(R"("bitrate_Select":"0")"), std::string::npos) << query;
        EXPECT_NE(query.find(R"("res_width":"1280","res_height":"720","res_freq":"30")"),
                  std::string::npos)
            << query;
    }
}

// Without a recording the same changes are taken, a push running or not: the push takes a new
// format (it pauses while channel 0 starts again and sends the new parameter sets).
TEST(OutputRules, WithoutARecordingTheChangesAreTakenAlsoDuringAPush) {
    for (const bool pushing : {false, true}) {
        for (const Change& c : changes()) {
            if (!c.changes) continue;
            SCOPED_TRACE(std::string(c.what) + (pushing ? " during a push" : ""));
            Harness h;
            recording_runs(h);
            h.recording = false;
            if (pushing) {
                rules_ask(h, 0x01, 0x06,
                          R"({"deviceData":[{"url":"rtmp://a.example/live/k","status":1}]})");
                ASSERT_NE(rules_ask(h, 0x01, 0x05, R"({"ispush":true})").find(R"("code":"0")"),
                          std::string::npos);
            }
            const std::string answer = rules_ask(h, code_of(c), c.sub, c.request);
            EXPECT_TRUE(answered(answer, "0", "success")) << answer;
            EXPECT_FALSE(h.calls().empty());
        }
    }
}

// The query answers the programme video that runs, so that the control program learns a change
// another sender made.
TEST(OutputRules, TheVideoQueryAnswersTheProgrammeThatRuns) {
    Harness h;
    rules_ask(h, 0x01, 0x00, video(640, 360, 25, 4));
    const std::string query = cmd_test::ask(h, kRulesPanel, 0xE1, 0x01, 0x00, R"({"language":1})");
    EXPECT_NE(
        query.find(R"("res_width":"640","res_height":"360","res_freq":"25","bitrate":"16384")"),
        std::string::npos)
        << query;
}

const char kEmpty[] = R"({"deviceData":[],"language":1})";
const char kNoneInUse[] =
    R"({"deviceData":[{"url":"rtmp://a.example/live/k","status":0},{"url":"","status":0}]})";
const char kOne[] = R"({"deviceData":[{"url":"rtmp://a.example/live/k","status":1}]})";
const char kOther[] = R"({"deviceData":[{"url":"","status":0},)"
                      R"({"url":"rtmp://b.example/live/n","status":1}]})";

// A running push keeps a destination: a list that leaves it none is refused with the reason and
// nothing changes (the URLs pushed, stored and answered). Without a push the list is stored as it
// comes, an empty one clearing the URLs. A list with a destination goes to the running push at
// once.
TEST(OutputRules, ARunningPushRefusesAListThatLeavesItNoDestination) {
    for (const char* list : {kEmpty, kNoneInUse}) {
        SCOPED_TRACE(list);
        Harness h;
        rules_ask(h, 0x01, 0x06, kOne);
        ASSERT_NE(rules_ask(h, 0x01, 0x05, R"({"ispush":true})").find(R"("code":"0")"),
                  std::string::npos);
        h.clear_calls();
        const std::string file = h.common_json();
        const std::string answer = rules_ask(h, 0x01, 0x06, list);
        EXPECT_TRUE(answered(answer, "3", kPushListLeavesNone)) << answer;
        EXPECT_TRUE(h.calls().empty());
        EXPECT_EQ(h.common_json(), file);
        EXPECT_TRUE(command_handler_state().pushing);
        EXPECT_EQ(command_handler_state().push_urls[0], "rtmp://a.example/live/k");

        // A list with a destination is pushed to at once.
        EXPECT_TRUE(answered(rules_ask(h, 0x01, 0x06, kOther), "0", "success"));
        EXPECT_TRUE(h.called("push_urls(,rtmp://b.example/live/n,,)"));
        EXPECT_NE(h.common_json().find(R"("rtmp2_url":"rtmp://b.example/live/n")"),
                  std::string::npos);

        // Without a push the list is stored as it comes.
        rules_ask(h, 0x01, 0x05, R"({"ispush":false})");
        h.clear_calls();
        EXPECT_TRUE(answered(rules_ask(h, 0x01, 0x06, list), "0", "success"));
        for (const std::string& call : h.calls())
            EXPECT_NE(call.rfind("push_urls", 0), 0u) << "nothing pushes";
        EXPECT_NE(h.common_json().find(R"("rtmp2_url":"")"), std::string::npos);
    }
}

}  // namespace
