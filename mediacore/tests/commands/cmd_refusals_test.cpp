// A refused set command changes nothing: whatever was wrong with the request (a value out of
// range, of the wrong type, a member missing, text after the object) or whatever failed while it
// was carried out (the save, encode channel 0), every query answers as before, the recorder
// channels are as before and "common.json" holds the same bytes.
#include <gtest/gtest.h>

#include <functional>

#include "mediacore/tests/support/cmd_test_harness.h"

namespace {

using cmd_test::Harness;

// Each request in this file goes out under this one sender, so the setup, the refused request and
// the queries around it all come from the same peer.
const uint64_t kRefusalPanel = cmd_test::sender(41100);

// Leaves a caller only the command, its two code bytes and the JSON to state. 0xE0 is passed for a
// set command and 0xE1 for a query.
std::string refusal_ask(Harness& h, uint8_t cmd, uint8_t code, uint8_t sub,
                        const std::string& json) {
    return cmd_test::ask(h, kRefusalPanel, cmd, code, sub, json);
}

// Returns the single character after the key. In {"code":"0",... the key starts at 1 and is 8
// characters long, so the character at 9, "0", comes back. An answer without the key is returned
// whole, so the comparison fails and prints what was received.
std::string code_of(const std::string& ack) {
    const std::string key = R"("code":")";
    const size_t at = ack.find(key);
    return at == std::string::npos ? ack : ack.substr(at + key.size(), 1);
}

// What a person comparing the engine before and after would look at.
std::string everything(Harness& h) {
    struct Query {
        uint8_t code, sub;
    };
    // Only state that one of these queries, the channel fields or the file shows can make a test
    // fail. A new set command needs its query added here, or an unwanted change of its state would
    // go unseen.
    const Query queries[] = {{0x01, 0x00}, {0x01, 0x01}, {0x03, 0x20},
                             {0x04, 0x00}, {0x08, 0x00}, {0x08, 0x55}};
    std::string out;
    // Language 1 matters: a query without it is answered with the trailer alone, and two such
    // answers would be equal whatever the engine holds.
    for (const Query& q : queries)
        out += refusal_ask(h, 0xE1, q.code, q.sub, R"({"language":1})") + "\n";
    // The recorder channels are read from the harness and not through a query, so a channel that
    // was reconfigured shows even if the query answers stayed the same.
    for (const RecordChannel& r : h.record_channels)
        out += std::to_string(r.enable) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height) + "@" + std::to_string(r.fps) + " " +
               std::to_string(r.bitrate) + "\n";
    // The file goes in unparsed, so a rewrite that only reorders or reformats members counts as a
    // change too.
    return out + h.common_json();
}

// The starting format is 1920x1080 at 60. The cases below ask for other sizes and rates, such as
// 1280x720 at 50, so a request wrongly carried out leaves a visible difference.
const char kVideo[] = R"({"bitrate_Select":3,"display_mode_Select":1,"res_Select":1,"language":1,)"
                      R"("res_width":1920,"res_height":1080,"res_freq":60})";

// Builds a request for seven channels in which just the entry at position 3 is the caller's; the
// others are a plain 1280x720 at 30. Both arguments are pasted in as raw JSON text, which lets a
// case put a string among the switches or leave a member out of the entry.
std::string record_config(const std::string& enable, const std::string& channel3) {
    std::string resolution;
    for (int i = 0; i < 7; ++i) {
        if (i > 0) resolution += ",";
        resolution += i == 3 ? channel3
                             : R"({"index":)" + std::to_string(i) +
                                   R"(,"width":1280,"height":720,"freq":30})";
    }
    return R"({"isEnable":[)" + enable +
           R"(],"format":[1,1,1,1,1,1,1],"bitrate":[1,1,1,1,1,1,1],)" + R"("resolution":[)" +
           resolution + "]}";
}

// An engine with something set everywhere: video settings, URLs, push and NDI on, mute on,
// record channels.
void busy(Harness& h) {
    h.clock_set(7000000);
    ASSERT_EQ(code_of(refusal_ask(h, 0xE0, 0x01, 0x00, kVideo)), "0");
    ASSERT_EQ(code_of(refusal_ask(h, 0xE0, 0x01, 0x06,
                                  R"({"deviceData":[{"url":"rtmp://a.example/live/k1","status":1},)"
                                  R"({"url":"rtmp://","status":0}],"language":1})")),
              "0");
    // Push, NDI and mute are switched on here because the refused requests that carry a usable
    // switch value ask for false. Starting from off, a request wrongly carried out would change
    // nothing and pass.
    ASSERT_EQ(code_of(refusal_ask(h, 0xE0, 0x01, 0x05, R"({"ispush":true})")), "0");
    ASSERT_EQ(code_of(refusal_ask(h, 0xE0, 0x04, 0x02, R"({"isPush":true})")), "0");
    ASSERT_EQ(code_of(refusal_ask(h, 0xE0, 0x03, 0x21, R"({"mute":true})")), "0");
    // Channels 0, 1 and 3 are on, and channel 3 records 640x360 at 25. The failing save below asks
    // for the same size at 30, so the rate alone would give it away.
    ASSERT_EQ(code_of(refusal_ask(
                  h, 0xE0, 0x08, 0x02,
                  record_config("1,1,0,1,0,0,0", R"({"width":640,"height":360,"freq":25})"))),
              "0");
}

struct Refusal {
    const char* name;
    uint8_t code, sub;
    // A std::string and not a const char*, because two cases carry a NUL byte inside the request
    // and a C string would end there.
    std::string request;
    const char* answer;  // the acknowledgement's code
    // Rows that leave this out have no fault: the request itself is what gets refused.
    std::function<void(Harness&)> fault = nullptr;
};

// Adds the braces separately so that a case can append text after the closing one.
std::string video(const std::string& members) {
    return "{" + members + "}";
}
// Valid members ending in a comma, to be followed by the three res_ members. With these in order,
// only the res_ part of a case can be the reason for its refusal.
const std::string kVideoRest = R"("display_mode_Select":0,"res_Select":1,"bitrate_Select":1,)";

TEST(Refusals, ChangeNoQueryAnswerNoRecorderChannelAndNoByteOfTheFile) {
    const auto save_fails = [](Harness& h) { h.save_result = -1; };
    const auto encoder_fails = [](Harness& h) { h.encoder_result = -1; };
    // The answers fall into groups: "1" for a request that is malformed or out of range, "2" for a
    // failed save, "3" for a list entry whose url is missing, not a text or not rtmp, and "4" for
    // a failed encoder. The rows with a fault send well-formed requests, so they get past the
    // checks and fail while being carried out. The last row turns on channel 0 alone and leaves
    // the other six entries empty; its "4" shows that empty entries of switched-off channels are
    // not what refuses it.
    const Refusal cases[] = {
        // E0 01 00, main video settings.
        {"video: width 0", 1, 0,
         video(kVideoRest + R"("res_width":0,"res_height":720,"res_freq":50)"), "1"},
        {"video: width -1280", 1, 0,
         video(kVideoRest + R"("res_width":-1280,"res_height":720,"res_freq":50)"), "1"},
        {"video: width 99999", 1, 0,
         video(kVideoRest + R"("res_width":99999,"res_height":720,"res_freq":50)"), "1"},
        {"video: width 1e20", 1, 0,
         video(kVideoRest + R"("res_width":1e20,"res_height":720,"res_freq":50)"), "1"},
        {"video: width 1280.5", 1, 0,
         video(kVideoRest + R"("res_width":1280.5,"res_height":720,"res_freq":50)"), "1"},
        {"video: rate 0", 1, 0,
         video(kVideoRest + R"("res_width":1280,"res_height":720,"res_freq":0)"), "1"},
        {"video: rate 1000", 1, 0,
         video(kVideoRest + R"("res_width":1280,"res_height":720,"res_freq":1000)"), "1"},
        {"video: bit rate choice text", 1, 0,
         video(
             R"("display_mode_Select":0,"res_Select":1,"bitrate_Select":"abc","res_width":1280,"res_height":720,"res_freq":50)"),
         "1"},
        {"video: width true", 1, 0,
         video(kVideoRest + R"("res_width":true,"res_height":720,"res_freq":50)"), "1"},
        {"video: width in a list", 1, 0,
         video(kVideoRest + R"("res_width":[1280],"res_height":720,"res_freq":50)"), "1"},
        {"video: rate missing", 1, 0, video(kVideoRest + R"("res_width":1280,"res_height":720)"),
         "1"},
        {"video: display mode missing", 1, 0,
         video(
             R"("res_Select":1,"bitrate_Select":1,"res_width":1280,"res_height":720,"res_freq":50)"),
         "1"},
        {"video: text after the object", 1, 0,
         video(kVideoRest + R"("res_width":1280,"res_height":720,"res_freq":50)") + "xyz", "1"},
        {"video: save failed", 1, 0,
         video(kVideoRest + R"("res_width":1280,"res_height":720,"res_freq":50)"), "2", save_fails},
        {"video: encoder failed", 1, 0,
         video(kVideoRest + R"("res_width":1280,"res_height":720,"res_freq":50)"), "4",
         encoder_fails},
        // E0 01 05, push.
        {"push: switch missing", 1, 5, R"({"language":1})", "1"},
        {"push: switch a number", 1, 5, R"({"ispush":0})", "1"},
        {"push: switch null", 1, 5, R"({"ispush":null})", "1"},
        {"push: text after the object", 1, 5, R"({"ispush":false}xyz)", "1"},
        // A NUL byte would end the text early and hide what follows it.
        {"push: a NUL and text after the object", 1, 5,
         std::string(R"({"ispush":false})") + '\0' + "xyz", "1"},
        {"urls: a NUL inside a URL", 1, 6,
         std::string(R"({"deviceData":[{"url":"rtmp://a.example/live/k1)") + '\0' +
             R"(x","status":1}]})",
         "1"},
        {"push: save failed", 1, 5, R"({"ispush":false})", "2", save_fails},
        // E0 01 06, push URLs.
        {"urls: list missing", 1, 6, R"({"language":1})", "1"},
        {"urls: list a text", 1, 6, R"({"deviceData":"x"})", "1"},
        {"urls: list an object", 1, 6,
         R"({"deviceData":{"url":"rtmp://b.example/live/k","status":1}})", "1"},
        {"urls: entry a number", 1, 6, R"({"deviceData":[1,2]})", "1"},
        {"urls: entry without status", 1, 6,
         R"({"deviceData":[{"url":"rtmp://b.example/live/k"}]})", "1"},
        {"urls: url a number", 1, 6, R"({"deviceData":[{"url":5,"status":1}]})", "3"},
        {"urls: url missing", 1, 6, R"({"deviceData":[{"status":1}]})", "3"},
        {"urls: url null", 1, 6, R"({"deviceData":[{"url":null,"status":1}]})", "3"},
        {"urls: url not rtmp", 1, 6, R"({"deviceData":[{"url":"http://b.example/k","status":1}]})",
         "3"},
        {"urls: text after the object", 1, 6, R"({"deviceData":[]} {})", "1"},
        {"urls: save failed", 1, 6,
         R"({"deviceData":[{"url":"rtmp://b.example/live/k","status":1}]})", "2", save_fails},
        // E0 03 21, audio mute.
        {"mute: missing", 3, 0x21, R"({"language":1})", "1"},
        {"mute: a number", 3, 0x21, R"({"mute":0})", "1"},
        {"mute: an object", 3, 0x21, R"({"mute":{}})", "1"},
        {"mute: text after the object", 3, 0x21, R"({"mute":false}xyz)", "1"},
        {"mute: save failed", 3, 0x21, R"({"mute":false})", "2", save_fails},
        // E0 04 02, NDI output.
        {"ndi: switch missing", 4, 2, R"({"language":1})", "1"},
        {"ndi: switch a list", 4, 2, R"({"isPush":[false]})", "1"},
        {"ndi: text after the object", 4, 2, R"({"isPush":false},)", "1"},
        {"ndi: save failed", 4, 2, R"({"isPush":false})", "2", save_fails},
        // E0 08 01, record start or stop.
        {"record: switch missing", 8, 1, R"({"language":1})", "1"},
        {"record: switch a number", 8, 1, R"({"isStart":1})", "1"},
        {"record: text after the object", 8, 1, R"({"isStart":false}]])", "1"},
        // E0 08 02, record channels.
        {"record channels: width -5", 8, 2,
         record_config("1,1,0,1,0,0,0", R"({"width":-5,"height":360,"freq":25})"), "1"},
        {"record channels: 0x0@0", 8, 2,
         record_config("1,1,0,1,0,0,0", R"({"width":0,"height":0,"freq":0})"), "1"},
        {"record channels: rate 1000", 8, 2,
         record_config("1,1,0,1,0,0,0", R"({"width":640,"height":360,"freq":1000})"), "1"},
        {"record channels: width a text", 8, 2,
         record_config("1,1,0,1,0,0,0", R"({"width":"wide","height":360,"freq":25})"), "1"},
        {"record channels: rate missing", 8, 2,
         record_config("1,1,0,1,0,0,0", R"({"width":640,"height":360})"), "1"},
        {"record channels: switch a text", 8, 2,
         record_config("1,1,0,\"x\",0,0,0", R"({"width":640,"height":360,"freq":25})"), "1"},
        {"record channels: text after the object", 8, 2,
         record_config("1,1,0,1,0,0,0", R"({"width":640,"height":360,"freq":30})") + "x", "1"},
        {"record channels: save failed", 8, 2,
         record_config("1,1,0,1,0,0,0", R"({"width":640,"height":360,"freq":30})"), "2",
         save_fails},
        {"record channels: encoder failed", 8, 2,
         R"({"isEnable":[1,0,0,0,0,0,0],"format":[1,1,1,1,1,1,1],"bitrate":[4,1,1,1,1,1,1],"resolution":[)"
         R"({"width":800,"height":600,"freq":30},{},{},{},{},{},{}]})",
         "4", encoder_fails},
    };
    // A fresh engine for each row keeps a row that did change something from upsetting the rows
    // after it.
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        busy(h);
        // Taken before the fault is set, so it shows the engine in working order.
        const std::string before = everything(h);
        // The check is needed because calling an empty std::function throws.
        if (c.fault) c.fault(h);
        EXPECT_EQ(code_of(refusal_ask(h, 0xE0, c.code, c.sub, c.request)), c.answer);
        // Both faults are cleared before the second look, so the two looks are taken under the
        // same conditions and a difference can only come from the request.
        h.save_result = 0;
        h.encoder_result = 0;
        EXPECT_EQ(everything(h), before);
    }
}

// The same requests without the fault are taken: the table above refuses for the reason named,
// not for another one.
TEST(Refusals, TheFaultlessFormsAreTaken) {
    // These rows also mark how far the reading of values stretches: "1280" as text, 720.0, "false"
    // as text and a blank after the object are taken, while the table above refuses "abc", 1280.5,
    // the number 0 for a switch and "xyz" after the object.
    const Refusal cases[] = {
        {"video", 1, 0,
         video(kVideoRest + R"("res_width":"1280","res_height":720.0,"res_freq":50)"), "0"},
        {"push off", 1, 5, R"({"ispush":"false"})", "0"},
        {"urls", 1, 6, R"({"deviceData":[{"url":"rtmp://b.example/live/k","status":"1"}]} )", "0"},
        {"mute", 3, 0x21, R"({"mute":false})", "0"},
        {"record channels", 8, 2,
         record_config("1,1,0,1,0,0,0", R"({"width":640,"height":360,"freq":30})"), "0"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        busy(h);
        const std::string before = everything(h);
        EXPECT_EQ(code_of(refusal_ask(h, 0xE0, c.code, c.sub, c.request)), c.answer);
        // Proves that the comparison can see these commands at work. Without it, the equality in
        // the test above would also hold if everything() missed the state concerned.
        EXPECT_NE(everything(h), before);
    }
}

}  // namespace
