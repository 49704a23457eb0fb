/*
 * Checks that the engine's JSON replies turn into the right stored values. Each parser takes a
 * text and its length, updates state shared by the whole process, and a getter without arguments
 * reads it back, so tests reset that state before they rely on it. The table test first drives the
 * state to a known value through the same parser, then feeds the reply under test and compares
 * both the value and the console text. The remaining tests cover length limits, the kept recording
 * time, the JSON helpers and the fallback of short stream addresses.
 */
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/stream_addrs.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Parser = void (*)(const char*, size_t);
using Getter = int (*)();

// One row of the parser table: start from `before`, parse `text`, expect `after`. Where `before`
// equals `after`, the row proves that a bad or incomplete reply leaves the old value alone.
struct ReplyCase {
    const char* name;
    Parser parse;
    Getter get;
    int before;  // state value set up by a first good reply
    std::string text;
    int after;
    // With nullptr the output is not checked at all, so such a row does not prove that the parser
    // stayed silent.
    const char* message;  // expected console text, or nullptr
};

// The ASSERT here ends only this helper, not the calling test, so after a failed setup the table
// row still runs.
void set_state(Parser parse, Getter get, int value) {
    // Bring the state to `value` through the parsers themselves.
    std::string text;
    // The getter decides which key is written, because one parser can feed several getters. A new
    // getter needs its own branch, or the parser receives an empty text. For the on/off getters
    // `value` must be 0 or 1: a 2 would be sent as true and fail the comparison below.
    if (get == engine_push_status_get)
        text = std::string(R"({"pushStatus":)") + (value ? "true" : "false") + R"(,"val":0})";
    else if (get == engine_push_val_get)
        text = R"({"pushStatus":false,"val":)" + std::to_string(value) + "}";
    else if (get == engine_ndi_push_get)
        text = std::string(R"({"isPush":)") + (value ? "true" : "false") + "}";
    else if (get == engine_record_active_get)
        text = std::string(R"({"isStart":)") + (value ? "true" : "false") + "}";
    else if (get == engine_record_success_get)
        text = std::string(R"({"isSucess":)") + (value ? "true" : "false") + "}";
    parse(text.data(), text.size());
    ASSERT_EQ(get(), value);
}

TEST(EngineReplies, ParserTable) {
    // Key matching differs by reply: `pushStatus` must match in case, while `isPush`, `isStart`
    // and `isSucess` are found in any case. For `val`, -1 is a legal value and must be stored,
    // although json_get_int also returns -1 for an unreadable item; a bool, a missing key or "abc"
    // keeps the earlier 5 and prints a message.
    const ReplyCase cases[] = {
        // push status
        {"push missing key keeps off", engine_push_state_parse, engine_push_status_get, 0,
         R"({"val":0})", 0, nullptr},
        {"push missing key keeps on", engine_push_state_parse, engine_push_status_get, 1,
         R"({"val":0})", 1, nullptr},
        {"push FALSE string", engine_push_state_parse, engine_push_status_get, 1,
         R"({"pushStatus":"FALSE","val":0})", 0, nullptr},
        {"push True string", engine_push_state_parse, engine_push_status_get, 0,
         R"({"pushStatus":"True","val":0})", 1, nullptr},
        {"push bool", engine_push_state_parse, engine_push_status_get, 0,
         R"({"pushStatus":true,"val":0})", 1, nullptr},
        {"push number is unreadable", engine_push_state_parse, engine_push_status_get, 0,
         R"({"pushStatus":1,"val":0})", 0, nullptr},
        {"push key case matters", engine_push_state_parse, engine_push_status_get, 0,
         R"({"pushstatus":true,"val":0})", 0, nullptr},
        {"push parse error", engine_push_state_parse, engine_push_status_get, 0,
         R"({"pushStatus":tru)", 0, "JSON parse error near: ["},
        // push val
        {"val number", engine_push_state_parse, engine_push_val_get, 5, R"({"val":3})", 3, nullptr},
        {"val string", engine_push_state_parse, engine_push_val_get, 5, R"({"val":"42"})", 42,
         nullptr},
        {"val minus one", engine_push_state_parse, engine_push_val_get, 5, R"({"val":-1})", -1,
         nullptr},
        {"val minus one string", engine_push_state_parse, engine_push_val_get, 5, R"({"val":"-1"})",
         -1, nullptr},
        {"val bool", engine_push_state_parse, engine_push_val_get, 5, R"({"val":true})", 5,
         "val: invalid type/value"},
        {"val missing", engine_push_state_parse, engine_push_val_get, 5, R"({})", 5,
         "val: invalid type/value"},
        {"val text", engine_push_state_parse, engine_push_val_get, 5, R"({"val":"abc"})", 5,
         "val: invalid type/value"},
        // NDI output
        {"ndi missing keeps off", engine_ndi_state_parse, engine_ndi_push_get, 0, R"({})", 0,
         nullptr},
        {"ndi any case key", engine_ndi_state_parse, engine_ndi_push_get, 0, R"({"ISPUSH":"true"})",
         1, nullptr},
        {"ndi false", engine_ndi_state_parse, engine_ndi_push_get, 1, R"({"isPush":"false"})", 0,
         nullptr},
        {"ndi unreadable", engine_ndi_state_parse, engine_ndi_push_get, 1, R"({"isPush":"yes"})", 1,
         nullptr},
        {"ndi parse error", engine_ndi_state_parse, engine_ndi_push_get, 1, "not json", 1,
         "NDI JSON parse error: "},
        // recording
        {"record missing keeps off", engine_record_state_parse, engine_record_active_get, 0,
         R"({"timeDuration":"5"})", 0, nullptr},
        {"record on", engine_record_state_parse, engine_record_active_get, 0,
         R"({"isStart":"TRUE"})", 1, nullptr},
        {"record off", engine_record_state_parse, engine_record_active_get, 1,
         R"({"isstart":false})", 0, nullptr},
        {"record parse error", engine_record_state_parse, engine_record_active_get, 1, "[1,2", 1,
         "USB record JSON parse error: "},
        // record success
        {"success missing", engine_record_success_parse, engine_record_success_get, 1, R"({})", 1,
         "isSucess: invalid type/value or not found"},
        {"success false", engine_record_success_parse, engine_record_success_get, 1,
         R"({"isSucess":"false"})", 0, nullptr},
        {"success true", engine_record_success_parse, engine_record_success_get, 0,
         R"({"issucess":true})", 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine_reply_state_reset();
        set_state(c.parse, c.get, c.before);
        // Capture starts after set_state so that text printed during setup cannot satisfy the
        // message check. It must end before the next row, since only one stdout capture may be
        // active at a time.
        testing::internal::CaptureStdout();
        c.parse(c.text.data(), c.text.size());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.get(), c.after);
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
}

// The payload arrives with its trailer byte and no terminator: only `length` bytes are read.
TEST(EngineReplies, TextIsReadWithinItsLength) {
    engine_reply_state_reset();
    const char payload[] = R"({"isSucess":true}a{"garbage")";
    // 17 is the length of the object up to and including its closing brace; the `a` after it
    // stands for the trailer byte.
    engine_record_success_parse(payload, 17);
    EXPECT_EQ(engine_record_success_get(), 1);
}

TEST(EngineReplies, RecordDurationKeptUnlessUnreadable) {
    engine_reply_state_reset();
    std::string a = R"({"isStart":true,"timeDuration":"125"})";
    engine_record_state_parse(a.data(), a.size());
    EXPECT_EQ(engine_record_elapsed_get(), 125);
    std::string b = R"({"isStart":true,"timeDuration":130})";
    engine_record_state_parse(b.data(), b.size());
    EXPECT_EQ(engine_record_elapsed_get(), 130);
    // No duration in this reply, so the 130 from the previous one must survive.
    std::string c = R"({"isStart":true})";
    engine_record_state_parse(c.data(), c.size());
    EXPECT_EQ(engine_record_elapsed_get(), 130);
}

TEST(EngineReplies, VideoConfigChecksStrings) {
    std::string good = R"({"bitrate_Select":"3","display_mode_Select":"1"})";
    testing::internal::CaptureStdout();
    engine_video_cfg_parse(good.data(), good.size());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // One key has the wrong type and the other is absent. Both messages are expected, so the first
    // bad key must not stop the check of the second.
    std::string bad = R"({"bitrate_Select":3})";
    testing::internal::CaptureStdout();
    engine_video_cfg_parse(bad.data(), bad.size());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("bitrate_Select: invalid or missing"), std::string::npos);
    EXPECT_NE(out.find("display_mode_Select: invalid or missing"), std::string::npos);
    testing::internal::CaptureStdout();
    engine_video_cfg_parse("{", 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("video cfg parse error"),
              std::string::npos);
}

TEST(EngineReplies, JsonHelpers) {
    // A number is no bool (12 gives -1), and a numeric string is read up to its first non-digit,
    // so "-7x" gives -7.
    cJSON* root = cJSON_Parse(R"({"t":true,"f":"FaLsE","n":12,"s":"-7x","o":{}})");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(json_get_bool(cJSON_GetObjectItem(root, "t")), 1);
    EXPECT_EQ(json_get_bool(cJSON_GetObjectItem(root, "f")), 0);
    EXPECT_EQ(json_get_bool(cJSON_GetObjectItem(root, "n")), -1);
    EXPECT_EQ(json_get_bool(nullptr), -1);
    EXPECT_EQ(json_get_int(cJSON_GetObjectItem(root, "n")), 12);
    EXPECT_EQ(json_get_int(cJSON_GetObjectItem(root, "s")), -7);
    EXPECT_EQ(json_get_int(cJSON_GetObjectItem(root, "o")), -1);
    EXPECT_EQ(json_get_string(cJSON_GetObjectItem(root, "s")), "-7x");
    EXPECT_EQ(json_get_string(cJSON_GetObjectItem(root, "n")), "");
    // The items fetched above belong to this tree and are released with it.
    cJSON_Delete(root);
}

TEST(EngineReplies, JsonInt64Helper) {
    cJSON* root = cJSON_Parse(
        R"({"n":5000000000,"s":"-6000000000","f":2.9,"big":1e30,"o":{},"t":true,"bad":"x"})");
    ASSERT_NE(root, nullptr);
    struct Case {
        const char* key;
        int64_t expected;
    };
    const Case cases[] = {
        {"n", 5000000000LL}, {"s", -6000000000LL}, {"f", 2},   {"big", INT64_MAX}, {"o", -1},
        {"t", -1},           {"missing", -1},      {"bad", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_get_int64(cJSON_GetObjectItem(root, c.key)), c.expected) << c.key;
    EXPECT_EQ(json_get_int64(nullptr), -1);
    cJSON_Delete(root);
}

TEST(EngineReplies, StreamAddrsFallBackOnShortTexts) {
    stream_addrs_set("rtmp://x/live/k", "https://p/1", "http");
    const StreamAddrs a = stream_addrs_get();
    EXPECT_EQ(a.cloud[0].url, "rtmp://x/live/k");
    EXPECT_TRUE(a.cloud[0].in_use);
    EXPECT_EQ(a.play_url_1, "https://p/1");
    EXPECT_EQ(a.play_url_2, "https://");
    EXPECT_TRUE(a.changed);
    stream_addrs_set("rtmp:/", nullptr, nullptr);
    EXPECT_EQ(stream_addrs_get().cloud[0].url, "rtmp://");
}

}  // namespace
