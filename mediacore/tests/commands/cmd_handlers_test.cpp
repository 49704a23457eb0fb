// The JSON command handlers against recording controllers.
#include <gtest/gtest.h>

#include <thread>

#include "common/push_url.h"
#include "mediacore/commands/engine_status.h"
#include "mediacore/commands/main_channel_retry.h"
#include "mediacore/tests/support/cmd_test_harness.h"

namespace {

using cmd_test::Harness;
using cmd_test::request_of;
using cmd_test::sender;

// One panel identity serves the whole suite: handler_ask sends from it, and the Dispatch test
// hands it to the harness directly. Since the sender does not vary, differences between answers
// come from the command, its payload or the harness's settings.
const uint64_t kHandlerPanel = sender(41000);

std::string handler_ask(Harness& h, uint8_t cmd, uint8_t code, uint8_t sub,
                        const std::string& json) {
    return cmd_test::ask(h, kHandlerPanel, cmd, code, sub, json);
}

// Builds the complete text expected from a set command, so tests can compare whole answers and a
// changed key order or spacing shows up. The code travels as quoted text. The tests expect 0 for
// success, 1 for a bad request, 2 for a failed save, 3 for a URL refusal and 4 for something that
// did not start.
std::string ack(int code, const char* msg) {
    std::string escaped;
    for (const char* p = msg; *p; ++p) {
        // Reasons may quote a key, as in "ispush" must be true or false, and those quotes arrive
        // escaped inside the JSON text. Nothing else is escaped here, so a msg holding a backslash
        // or a control character would not give valid JSON.
        if (*p == '"') escaped += '\\';
        escaped += *p;
    }
    return R"({"code":")" + std::to_string(code) + R"(","deviceUuid":")" + kDeviceUuid +
           R"(","msg":")" + escaped + R"("})";
}
// Compared for equality, so an accepted command must answer exactly this and carry no extra
// reason.
const std::string kSuccess = ack(0, "success");

// The answer with its "msg" cut before the reason (": ..."), for tests of the kind of refusal.
std::string kind_of(const std::string& answer) {
    // The search for the separator starts at the msg key, so text before it cannot be cut by
    // mistake. The key's own colon has no space after it, which leaves ": " to mark where the
    // reason begins.
    const std::string::size_type msg = answer.find(R"("msg":")");
    // An answer without a msg, or with a msg that has no reason, comes back whole. A comparison
    // that then fails prints the full answer.
    if (msg == std::string::npos) return answer;
    const std::string::size_type reason = answer.find(": ", msg);
    if (reason == std::string::npos) return answer;
    // The cut also drops the closing quote and brace, so they are put back. For example "msg":"no
    // url: no URL is in use"} becomes "msg":"no url"}, which equals ack(3, "no url"). This relies
    // on msg being the last key of the answer, as it is in ack.
    return answer.substr(0, reason) + R"("})";
}

// Four different destinations, all in use, so a test can tell from the key k1 to k4 which slot a
// URL ended up in. Sending this list stores the URLs; the push itself is switched by a separate
// command, 0xE0 01 05.
const char kFourUrls[] = R"({"deviceData":[{"url":"rtmp://a.example/live/k1","status":1},)"
                         R"({"url":"rtmp://b.example/live/k2","status":1},)"
                         R"({"url":"rtmp://c.example/live/k3","status":1},)"
                         R"({"url":"rtmp://d.example/live/k4","status":1}],"language":1})";

// Push on with no URL in use switches the push off and is answered "no url": before any URL
// nothing pushes. A running push keeps its destinations: a list that takes them all out of use is
// refused (cmd_output_rules_test.cpp), and the push goes on.
TEST(PushHandlers, PushOnWithoutAnyUrlInUseSwitchesThePushOff) {
    Harness h;
    EXPECT_EQ(handler_ask(h, 0xE0, 0x01, 0x05, R"({"ispush":true,"language":1})"),
              ack(3, "no url: no URL is in use"));
    // The refusal still reaches the push controller: four empty slots are how a switched-off push
    // is handed over. The saved switch and the pushing flag below must agree with it.
    EXPECT_TRUE(h.called("push_urls(,,,)"));
    EXPECT_FALSE(config_ctrl::instance()->cfg_common.rtmp_switch.load());
    EXPECT_FALSE(command_handler_state().pushing);

    handler_ask(h, 0xE0, 0x01, 0x06, kFourUrls);
    EXPECT_EQ(handler_ask(h, 0xE0, 0x01, 0x05, R"({"ispush":true,"language":1})"), kSuccess);
    EXPECT_TRUE(command_handler_state().pushing);
    // This time a push is running, and the list has all four entries out of use. Applying it would
    // leave the push without a destination, so it is refused with the same kind as above and
    // pushing stays true.
    EXPECT_EQ(kind_of(handler_ask(h, 0xE0, 0x01, 0x06,
                                  R"({"deviceData":[{"url":"","status":0},{"url":"","status":0},)"
                                  R"({"url":"","status":0},{"url":"","status":0}],"language":1})")),
              ack(3, "no url"));
    EXPECT_TRUE(command_handler_state().pushing);
    h.clear_calls();
    // Asking on again succeeds without a new list, which shows that the refused list did not empty
    // the stored URLs.
    EXPECT_EQ(handler_ask(h, 0xE0, 0x01, 0x05, R"({"ispush":true,"language":1})"), kSuccess);
    EXPECT_TRUE(command_handler_state().pushing);
    const std::string state_answer = handler_ask(h, 0xE1, 0x01, 0x01, R"({"language":1})");
    EXPECT_NE(state_answer.find(R"("pushStatus":"true")"), std::string::npos) << state_answer;
}

TEST(PushHandlers, UrlsThenPushOnHandsTheUrlsOverAndSavesTheSwitch) {
    Harness h;
    EXPECT_EQ(handler_ask(h, 0xE0, 0x01, 0x06, kFourUrls), kSuccess);
    EXPECT_EQ(handler_ask(h, 0xE0, 0x01, 0x05, R"({"ispush":true,"language":1})"), kSuccess);
    // The recorded call lists the four slots in order, separated by commas without spaces. An
    // unused slot would appear as nothing between two commas, so a URL in the wrong slot changes
    // this text.
    EXPECT_TRUE(h.called(
        "push_urls(rtmp://a.example/live/k1,rtmp://b.example/live/k2,rtmp://c.example/live/k3,"
        "rtmp://d.example/live/k4)"));
    std::string saved = h.common_json();
    // The saved text is searched for fragments, so settings this test does not care about may
    // change without breaking it. The fourth URL is looked up because it shows that the list was
    // stored to its end.
    EXPECT_NE(saved.find("\"rtmp_switch\":true"), std::string::npos);
    EXPECT_NE(saved.find("\"rtmp4_url\":\"rtmp://d.example/live/k4\""), std::string::npos);

    // 0x105 is binary 1 0000 0101. Keeping the low 8 bits gives 0x05, so the query below must say
    // "val":"5" and not 261.
    h.connected_mask = 0x105;  // only the low 8 bits are answered
    std::string state = handler_ask(h, 0xE1, 0x01, 0x01, R"({"language":1})");
    // The switch and the destinations in use as set, for a control program that did not set them.
    EXPECT_EQ(state, std::string(R"({"pushStatus":"true","deviceUuid":")") + kDeviceUuid +
                         R"(","msg":"success","val":"5","timeDuration":"0","isPush":"true",)"
                         R"("pushUrl1":"rtmp://a.example/live/k1","pushUrl2":"rtmp://b.example/)"
                         R"(live/k2","pushUrl3":"rtmp://c.example/live/k3","pushUrl4":"rtmp://)"
                         R"(d.example/live/k4"})");

    EXPECT_EQ(handler_ask(h, 0xE0, 0x01, 0x05, R"({"ispush":false,"language":1})"), kSuccess);
    // Off hands over four empty slots and saves the switch as false, but the stored URLs stay. The
    // next query therefore says "isPush":"false" and still lists k1, and a later push-on needs no
    // new list.
    EXPECT_TRUE(h.called("push_urls(,,,)"));
    EXPECT_NE(h.common_json().find("\"rtmp_switch\":false"), std::string::npos);
    state = handler_ask(h, 0xE1, 0x01, 0x01, R"({"language":1})");
    EXPECT_NE(state.find(R"("isPush":"false","pushUrl1":"rtmp://a.example/live/k1")"),
              std::string::npos)
        << state;
}

// The push's time is one clock, read alike by the push query and the status: it counts from the
// push-on that found the push off, goes on through a push asked on again (a new URL list during a
// push comes with one), and starts anew only after an off.
TEST(PushHandlers, PushTimeIsOneClockFromThePushOnThatFoundThePushOff) {
    Harness h;
    // The clock starts far from zero so that a duration counted from zero, and not from the
    // push-on, would give a number that matches none of the steps.
    h.clock_set(5000000);
    handler_ask(h, 0xE0, 0x01, 0x06, kFourUrls);
    const char* const kOn = R"({"ispush":true,"language":1})";
    const char* const kOff = R"({"ispush":false,"language":1})";
    // Each step sends its list first, then its switch, then moves the clock, and checks last. One
    // harness runs through all the steps, so each builds on the time and the push left by the one
    // before.
    struct Step {
        const char* name;
        const char* urls;  // E0 01 06 first (nullptr: none)
        const char* push;  // then E0 01 05 (nullptr: none)
        uint32_t advance_ms;
        const char* seconds;  // "timeDuration" and the status's "on for" afterwards (nullptr: off)
    };
    // The 75999 ms of the first step must read 75: seconds are cut, not rounded. The 999 ms stay
    // in the sum: 85999 ms reads 85, 719999 reads 719 and 779999 reads 779. A count restarted by a
    // repeated push-on would read 10 at the second step. After the off, 4000 ms read 4, so nothing
    // of the first push is carried over.
    const Step steps[] = {
        {"switched on", nullptr, kOn, 75999, "75"},
        {"a new list and the push asked on again", kFourUrls, kOn, 10000, "85"},
        {"asked on again alone", nullptr, kOn, 634000, "719"},
        {"a minute later", nullptr, nullptr, 60000, "779"},
        {"switched off", nullptr, kOff, 5000, nullptr},
        {"switched on after the off", nullptr, kOn, 4000, "4"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.urls) handler_ask(h, 0xE0, 0x01, 0x06, step.urls);
        if (step.push) {
            EXPECT_EQ(handler_ask(h, 0xE0, 0x01, 0x05, step.push), kSuccess);
        }
        h.clock_advance(step.advance_ms);
        const std::string state = handler_ask(h, 0xE1, 0x01, 0x01, R"({"language":1})");
        const std::string status = engine_status_text();
        // With the push off there is no time to compare: the query must give false and 0, and the
        // status says off with no duration at all.
        if (!step.seconds) {
            EXPECT_NE(state.find(R"("pushStatus":"false")"), std::string::npos) << state;
            EXPECT_NE(state.find(R"("timeDuration":"0")"), std::string::npos) << state;
            EXPECT_NE(status.find("push       off\n"), std::string::npos) << status;
            continue;
        }
        // The closing quote belongs to the searched text, so an expected "4" does not match an
        // answer of "40". The status line below gets the same effect from the " s" after the
        // number.
        EXPECT_NE(state.find(std::string(R"("timeDuration":")") + step.seconds + "\""),
                  std::string::npos)
            << state;
        EXPECT_NE(status.find(std::string("push       on for ") + step.seconds + " s\n"),
                  std::string::npos)
            << status;
        // The JSON form of the status gives the seconds as a bare number, unlike the query's
        // quoted text.
        EXPECT_NE(engine_status_json().find(std::string(R"("pushSeconds":)") + step.seconds),
                  std::string::npos);
    }
}

TEST(PushHandlers, SecondUrlOutOfUseIsClearedAndTheOthersKept) {
    Harness h;
    handler_ask(h, 0xE0, 0x01, 0x06, kFourUrls);
    // The second list mixes the accepted forms: status as a number and as text, and a URL with a
    // line end. In this raw string \r\n are JSON escapes, so the handler meets the real characters
    // after decoding and must drop them. Entries with status 0 carry a URL here on purpose, to
    // show that status decides and the URL is not kept.
    EXPECT_EQ(handler_ask(h, 0xE0, 0x01, 0x06,
                          R"({"deviceData":[{"url":"rtmp://a.example/live/k1","status":1},)"
                          R"({"url":"rtmp://b.example/live/k2","status":0},)"
                          R"({"url":"rtmp://c.example/live/k3\r\n","status":"1"},)"
                          R"({"url":"rtmp://d.example/live/k4","status":0}]})"),
              kSuccess);
    // Held by reference, so these checks read the handlers' state as it now stands. Slots count
    // from 0, while the saved keys count from 1: push_urls[1] is rtmp2_url.
    const CommandHandlerState& s = command_handler_state();
    EXPECT_EQ(s.push_urls[0], "rtmp://a.example/live/k1");
    EXPECT_EQ(s.push_urls[1], "");
    EXPECT_EQ(s.push_urls[2], "rtmp://c.example/live/k3");
    EXPECT_EQ(s.push_urls[3], "");
    EXPECT_TRUE(s.push_url_in_use[0]);
    EXPECT_FALSE(s.push_url_in_use[1]);
    EXPECT_TRUE(s.push_url_in_use[2]);
    EXPECT_FALSE(s.push_url_in_use[3]);
    std::string saved = h.common_json();
    // All four keys are looked up as one fragment, which also fixes their order and shows that an
    // unused slot is saved as an empty text, not left out.
    EXPECT_NE(saved.find(R"("rtmp1_url":"rtmp://a.example/live/k1","rtmp2_url":"","rtmp3_url":)"
                         R"("rtmp://c.example/live/k3","rtmp4_url":"")"),
              std::string::npos)
        << saved;
}

TEST(PushHandlers, UnreadableUrlRequestKeepsTheStoredUrls) {
    Harness h;
    handler_ask(h, 0xE0, 0x01, 0x06, kFourUrls);
    // The first 60 characters end just after the closing brace of the first entry, so the cut
    // holds one complete, usable entry in a list that is not closed. None of it may be applied.
    std::string cut = std::string(kFourUrls).substr(0, 60);
    EXPECT_EQ(kind_of(handler_ask(h, 0xE0, 0x01, 0x06, cut)), ack(1, "bad request"));
    // The fourth slot is the telling one: the cut text has no fourth entry, so applying what could
    // be read of it would have emptied this slot.
    EXPECT_EQ(command_handler_state().push_urls[3], "rtmp://d.example/live/k4");
    EXPECT_TRUE(command_handler_state().push_url_in_use[3]);
    EXPECT_NE(h.common_json().find("rtmp://d.example/live/k4"), std::string::npos);
}

// The engine judges a URL by the rule the control program applies (common/push_url.h), and its
// refusal names the entry and the rule's reason.
TEST(PushHandlers, UrlsAreJudgedByTheSharedRule) {
    // Usable and unusable URLs are mixed, and the table does not say which is which: the
    // expectation comes from push_url_problem. This shows that the engine and the shared rule
    // agree, not that the rule itself is right. The last URL has 17 characters before its key, so
    // it is 17 longer than kPushUrlMax.
    const std::string urls[] = {
        "rtmp://127.0.0.1:1935/live/n1",
        "rtmps://live.example.com:443/app/key",
        "RTMP://host/live",
        "ht tp://bad url",
        "http://127.0.0.1/live/x",
        "rtmp://127.0.0.1:99999/live/x",
        "rtmp://127.0.0.1:0/live/x",
        "rtmp:///live/x",
        "rtmp://user@host/live",
        "rtmp://a.example/" + std::string(kPushUrlMax, 'k'),
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url.substr(0, 80));
        // A new harness for each URL keeps an accepted one from being mistaken for the result of
        // the next.
        Harness h;
        // The URL under test sits in the second entry, behind one that is out of use. The refusal
        // must therefore say entry 2: entries count from 1, and those out of use are counted too.
        const std::string request =
            R"({"deviceData":[{"url":"","status":0},{"url":")" + url + R"(","status":1}]})";
        const char* problem = push_url_problem(url);
        // push_url_problem returns null for a usable URL and otherwise the reason, which the
        // engine must repeat word for word after the entry's number.
        const std::string expected =
            problem ? ack(3, ("bad url: entry 2 " + std::string(problem)).c_str()) : kSuccess;
        EXPECT_EQ(handler_ask(h, 0xE0, 0x01, 0x06, request), expected);
        EXPECT_EQ(command_handler_state().push_url_in_use[1], problem == nullptr);
    }
    // A NUL byte the kit's text would stop at is seen, and named.
    Harness h;
    EXPECT_EQ(
        handler_ask(h, 0xE0, 0x01, 0x06,
                    R"({"deviceData":[{"url":"rtmp://a.example/live/k\u0000ey","status":1}]})"),
        ack(3, "bad url: entry 1 holds a space or a control character"));
}

TEST(PushHandlers, UnusableUrlIsReported) {
    // A scheme with nothing after it, an empty URL marked as in use, and another scheme. An empty
    // URL is accepted elsewhere in these tests with status 0; it is status 1 that makes it an
    // error.
    const char* bad[] = {R"({"deviceData":[{"url":"rtmp://","status":1}]})",
                         R"({"deviceData":[{"url":"","status":1}]})",
                         R"({"deviceData":[{"url":"http://x/y","status":1}]})"};
    for (const char* request : bad) {
        Harness h;
        EXPECT_EQ(kind_of(handler_ask(h, 0xE0, 0x01, 0x06, request)), ack(3, "bad url")) << request;
    }
}

// A refused entry changes nothing: not the module's URLs, not "common.json" (byte for byte), and
// a later push-on pushes to the URLs from before.
TEST(PushHandlers, RefusedUrlChangesNothing) {
    // The prefix has 22 characters, and 1002 more make 1024, which the assertion pins so that an
    // edit of the host or path cannot shift the length unnoticed.
    const std::string too_long = "rtmp://a.example/live/" + std::string(1002, 'k');
    ASSERT_EQ(too_long.size(), 1024u);
    // Each request holds an entry that must be refused: a URL that is a number, a list or null,
    // one that is too long, or one that breaks the URL rule. Two of them begin with a usable
    // entry, so a handler that stored entries while still judging the list would be caught.
    const std::string cases[] = {
        R"({"deviceData":[{"url":5,"status":1},{"status":0},{"status":0},{"status":0}]})",
        R"({"deviceData":[{"url":"rtmp://z.example/live/new","status":1},)"
        R"({"url":")" +
            too_long + R"(","status":1}]})",
        R"({"deviceData":[{"status":0},{"url":"rtmp://","status":1}]})",
        R"({"deviceData":[{"url":["rtmp://a.example/live/k9"],"status":1}]})",
        R"({"deviceData":[{"url":null,"status":1}]})",
        // A usable first entry does not carry an unusable second one.
        R"({"deviceData":[{"url":"rtmp://127.0.0.1:1935/live/n1","status":1},)"
        R"({"url":"ht tp://bad url","status":1}]})",
        R"({"deviceData":[{"url":"rtmp://127.0.0.1:99999/live/x","status":1}]})",
        R"({"deviceData":[{"url":"rtmp://a.example/live/k\u0000ey","status":1}]})",
    };
    for (const std::string& request : cases) {
        SCOPED_TRACE(request.substr(0, 80));
        Harness h;
        // Asserted, because the comparisons below mean nothing unless four known URLs are stored
        // first.
        ASSERT_EQ(handler_ask(h, 0xE0, 0x01, 0x06, kFourUrls), kSuccess);
        const std::string before = h.common_json();
        // A copy and not a reference: through a reference the comparisons below would hold the
        // state against itself and pass whatever the refused request did.
        const CommandHandlerState kept = command_handler_state();
        h.clear_calls();
        EXPECT_EQ(kind_of(handler_ask(h, 0xE0, 0x01, 0x06, request)), ack(3, "bad url"));
        EXPECT_EQ(h.common_json(), before);
        EXPECT_TRUE(h.calls().empty());  // not even a save
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(command_handler_state().push_urls[i], kept.push_urls[i]);
            EXPECT_EQ(command_handler_state().push_url_in_use[i], kept.push_url_in_use[i]);
        }
        // The proof in use: the push-on still succeeds and hands over the four URLs from before
        // the refusal.
        EXPECT_EQ(handler_ask(h, 0xE0, 0x01, 0x05, R"({"ispush":true})"), kSuccess);
        EXPECT_TRUE(h.called(
            "push_urls(rtmp://a.example/live/k1,rtmp://b.example/live/k2,rtmp://c.example/live/"
            "k3,rtmp://d.example/live/k4)"));
    }
}

// Valid JSON that is not an object is a bad request to every set command: nothing is called or
// saved, and pushing stays on.
TEST(SetHandlers, JsonThatIsNoObjectChangesNothing) {
    struct Command {
        uint8_t code, sub;
    };
    // The set commands used in this file: video settings, push switch, push URLs, audio mute, NDI
    // switch, record switch and record settings.
    const Command commands[] = {{0x01, 0x00}, {0x01, 0x05}, {0x01, 0x06}, {0x03, 0x21},
                                {0x04, 0x02}, {0x08, 0x01}, {0x08, 0x02}};
    // The payloads are valid JSON that a lax reader might take for something: the quoted "ispush"
    // is a text that spells a key, and the bare true looks like a switch value without its key.
    const char* payloads[] = {"[1,2,3]", "5", R"("ispush")", "null", "true"};
    for (const Command& c : commands) {
        for (const char* payload : payloads) {
            SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.sub) + " " + payload);
            Harness h;
            ASSERT_EQ(handler_ask(h, 0xE0, 0x01, 0x06, kFourUrls), kSuccess);
            // A push is started first so that a payload wrongly read as "off", or as an empty URL
            // list, would be seen in the checks on pushing and push_url_in_use.
            ASSERT_EQ(handler_ask(h, 0xE0, 0x01, 0x05, R"({"ispush":true})"), kSuccess);
            const std::string before = h.common_json();
            h.clear_calls();
            EXPECT_EQ(kind_of(handler_ask(h, 0xE0, c.code, c.sub, payload)), ack(1, "bad request"));
            EXPECT_EQ(h.common_json(), before);
            EXPECT_TRUE(h.calls().empty());
            EXPECT_TRUE(command_handler_state().pushing);
            EXPECT_TRUE(command_handler_state().push_url_in_use[0]);
        }
    }
}

// A controller that did not start is answered with its failure, the state query says off, and
// whatever the start had begun is undone.
TEST(StandInBackedCommands, FailuresAreAnsweredAndTheStateSaysOff) {
    // One failing start: fail sets the harness so that the start cannot succeed, answer is the
    // full refusal, and calls is the exact list of controller calls in order. An empty calls means
    // the command was refused before any recorded call was made.
    struct Case {
        const char* name;
        void (*fail)(Harness&);
        uint8_t code, sub;
        const char* request;
        std::string answer;
        std::vector<std::string> calls;
        uint8_t query_sub;  // 0xFF: none
        const char* state;
    };
    // The three plain record cases show how far the undoing reaches. Without encode channel 0
    // nothing was begun, so there are no calls. If the input channels fail, stop_encode follows
    // but no audio stop, since audio was not started. If the recorder fails, everything is taken
    // back: stop_record, stop_encode, audio_inputs_stop.
    const Case cases[] = {
        {"record start without encode channel 0",
         [](Harness& h) { h.encoder_running = false; },
         0x08,
         0x01,
         R"({"isStart":true})",
         ack(4, "record failed: encode channel 0 does not run"),
         {},
         0x00,
         R"({"isStart":"false")"},
        {"record start, input channels not started",
         [](Harness& h) { h.layers_result = -1; },
         0x08,
         0x01,
         R"({"isStart":true})",
         ack(4, "record failed: the input encode channels did not start"),
         {"restart_layers", "stop_encode"},
         0x00,
         R"({"isStart":"false")"},
        {"record start, recorder failed",
         [](Harness& h) { h.start_record_result = RecordStart::NoDisk; },
         0x08,
         0x01,
         R"({"isStart":true})",
         ack(4, "record failed: no USB disk"),
         {"restart_layers", "audio_inputs_start", "start_record", "stop_record", "stop_encode",
          "audio_inputs_stop"},
         0x00,
         R"({"isStart":"false")"},
        {"NDI output on, no sender",
         [](Harness& h) { h.ndi_status = 0; },
         0x04,
         0x02,
         R"({"isPush":true})",
         ack(4, "ndi failed: the NDI|HX sender did not start within 1 s"),
         {"ndi_push_restart"},
         0x00,
         R"({"isPush":"false")"},
        // For want of a thread (the system is out of them) every refusal says so.
        {"NDI output on, no thread for its sender",
         [](Harness& h) {
             // The sender's status is 0 as in the case before, and the calls are the same. The
             // flag alone turns the answer from "did not start within 1 s" to the want of a
             // thread.
             h.ndi_status = 0;
             h.ndi_no_thread = true;
         },
         0x04,
         0x02,
         R"({"isPush":true})",
         ack(4, "ndi failed: no thread could be started for the NDI|HX sender"),
         {"ndi_push_restart"},
         0x00,
         R"({"isPush":"false")"},
        {"record start, encode channel 0 without its thread",
         [](Harness& h) {
             // The channel does not run, as in the first case, but the second setting adds the
             // cause and the promise of another try to the answer.
             h.encoder_running = false;
             h.main_without_thread = true;
         },
         0x08,
         0x01,
         R"({"isStart":true})",
         ack(4,
             "record failed: encode channel 0 does not run: no thread could be started for it, "
             "trying again every 3 s"),
         {},
         0x00,
         R"({"isStart":"false")"},
        {"record start, no thread for an input channel",
         [](Harness& h) {
             // The same failure and the same undoing as for input channels that did not start; the
             // flag changes the reason given.
             h.layers_result = -1;
             h.layers_no_thread = true;
         },
         0x08,
         0x01,
         R"({"isStart":true})",
         ack(4, "record failed: no thread could be started for an input encode channel"),
         {"restart_layers", "stop_encode"},
         0x00,
         R"({"isStart":"false")"},
        {"push on, encode channel 0 without its thread",
         [](Harness& h) {
             // A push needs encode channel 0 just as a recording does. The URLs were stored
             // beforehand, so the missing channel is what refuses this push, and push_urls is not
             // called.
             h.encoder_running = false;
             h.main_without_thread = true;
         },
         0x01,
         0x05,
         R"({"ispush":true})",
         ack(4,
             "push failed: encode channel 0 does not run: no thread could be started for it, "
             "trying again every 3 s"),
         {},
         0x01,
         R"({"pushStatus":"false")"},
        {"push on, no thread for the push",
         [](Harness& h) { h.push_thread_result = -1; },
         0x01,
         0x05,
         R"({"ispush":true})",
         ack(4, "push failed: no thread could be started for the push"),
         {},
         0x01,
         R"({"pushStatus":"false")"},
        {"main video settings, no thread for encode channel 0 on either format",
         [](Harness& h) {
             // The result applies to every restart, so both the new format and the return to the
             // old one fail, and the answer reports both. Choice 1 stands for 4096 kbit/s, hence
             // the first record_update; the second puts back 3840 x 2160 at 60 with 16384. The
             // file is saved again before the second restart, so it ends up with the old settings
             // even though the channel does not run.
             h.encoder_result = -1;
             h.main_without_thread = true;
         },
         0x01,
         0x00,
         R"({"bitrate_Select":1,"display_mode_Select":0,"res_Select":1,"res_width":1280,)"
         R"("res_height":720,"res_freq":50})",
         ack(4,
             "encoder failed: no thread could be started for encode channel 0; nor for the format "
             "it ran, which is tried again every 3 s"),
         {"record_update(0,1,1280,720,50,4096)", "save", "restart_main_channel",
          "record_update(0,0,3840,2160,60,16384)", "save", "restart_main_channel"},
         0xFF,
         ""},
        {"push on without encode channel 0",
         [](Harness& h) { h.encoder_running = false; },
         0x01,
         0x05,
         R"({"ispush":true})",
         ack(4, "push failed: encode channel 0 does not run"),
         {},
         0x01,
         R"({"pushStatus":"false")"},
        {"main video settings, encoder restart failed",
         [](Harness& h) { h.encoder_result = -1; },
         0x01,
         0x00,
         R"({"bitrate_Select":1,"display_mode_Select":0,"res_Select":1,"res_width":1280,)"
         R"("res_height":720,"res_freq":50})",
         ack(4, "encoder failed: encode channel 0 did not start on that format"),
         // Undone: the file as before, the recorder's channel 0 back to the video the channel ran
         // (the common settings; its recording switch as it was), the channel started again.
         {"record_update(0,1,1280,720,50,4096)", "save", "restart_main_channel",
          "record_update(0,0,3840,2160,60,16384)", "save", "restart_main_channel"},
         0xFF,
         ""},
        {"the bit rate alone, encoder restart failed",
         [](Harness& h) { h.encoder_result = -1; },
         0x01,
         0x00,
         R"({"bitrate_Select":1,"display_mode_Select":0,"res_Select":3,"res_width":3840,)"
         R"("res_height":2160,"res_freq":60})",
         ack(4, "encoder failed: encode channel 0 did not start on that bit rate"),
         {"record_update(0,1,3840,2160,60,4096)", "save", "restart_main_channel",
          "record_update(0,0,3840,2160,60,16384)", "save", "restart_main_channel"},
         0xFF,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // The URL list goes in before the failure is set up. Without it the push cases would be
        // refused with "no url" and would not reach the failure they are about.
        ASSERT_EQ(handler_ask(h, 0xE0, 0x01, 0x06, kFourUrls), kSuccess);
        c.fail(h);
        // Drops what storing the list recorded, so that the exact comparison of calls covers the
        // one command under test.
        h.clear_calls();
        EXPECT_EQ(handler_ask(h, 0xE0, c.code, c.sub, c.request), c.answer);
        EXPECT_EQ(h.calls(), c.calls);
        // Changing the video settings has no on/off state to ask for, so those cases end here.
        if (c.query_sub == 0xFF) continue;
        // A find result of 0 means the answer begins with the expected state; the keys after it
        // are left to other tests.
        EXPECT_EQ(handler_ask(h, 0xE1, c.code, c.query_sub, R"({"language":1})").find(c.state), 0u);
    }
}

// A start that comes while encode channel 0 restarts (after a changed video setting) waits for
// the channel; one that never comes up is refused once the wait ends.
TEST(StandInBackedCommands, StartsWaitForARestartingMainChannel) {
    struct Case {
        const char* name;
        uint8_t code, sub;
        const char* request;
        bool comes_up;
        std::string answer;
        const char* call;  // made only when the start is taken
    };
    const Case cases[] = {
        {"record, channel comes up", 0x08, 0x01, R"({"isStart":true})", true, kSuccess,
         "start_record"},
        {"push, channel comes up", 0x01, 0x05, R"({"ispush":true})", true, kSuccess,
         "push_urls(rtmp://a.example/live/k1,rtmp://b.example/live/k2,rtmp://c.example/live/k3,"
         "rtmp://d.example/live/k4)"},
        {"record, channel never comes up", 0x08, 0x01, R"({"isStart":true})", false,
         ack(4, "record failed: encode channel 0 does not run"), "start_record"},
        {"push, channel never comes up", 0x01, 0x05, R"({"ispush":true})", false,
         ack(4, "push failed: encode channel 0 does not run"),
         "push_urls(rtmp://a.example/live/k1,rtmp://b.example/live/k2,rtmp://c.example/live/k3,"
         "rtmp://d.example/live/k4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        ASSERT_EQ(handler_ask(h, 0xE0, 0x01, 0x06, kFourUrls), kSuccess);
        // Not running but starting is the state to wait for. With encoder_starting left false, the
        // same requests are refused, as the failure cases above show.
        h.encoder_running = false;
        h.encoder_starting = true;
        h.clear_calls();
        // The channel's run takes its pictures once the handler is waiting for it.
        std::thread channel([&] {
            // For a channel that does not come up the thread ends at once and leaves
            // encoder_starting true, so the handler has to end its wait by itself.
            if (!c.comes_up) return;
            // Waits until the handler has asked at least once whether the channel is starting.
            // Bringing the channel up earlier could let the start succeed without any waiting, and
            // the test would show nothing.
            testing_support::wait_until([&] { return h.starting_asks > 0; });
            // Running is set before starting is cleared. In the other order the handler could ask
            // in between, find a channel that neither runs nor starts, and refuse.
            h.encoder_running = true;
            h.encoder_starting = false;
        });
        EXPECT_EQ(handler_ask(h, 0xE0, c.code, c.sub, c.request), c.answer);
        // The thread uses the harness and the case by reference, so it must have ended before
        // either goes away.
        channel.join();
        // One check for both outcomes: the controller is called if the channel came up, and is not
        // touched if the wait ended in a refusal.
        EXPECT_EQ(h.called(c.call), c.comes_up);
    }
}

// The state queries report what runs, not what was asked for.
TEST(StandInBackedCommands, QueriesFollowWhatRuns) {
    Harness h;
    ASSERT_EQ(handler_ask(h, 0xE0, 0x01, 0x06, kFourUrls), kSuccess);
    ASSERT_EQ(handler_ask(h, 0xE0, 0x01, 0x05, R"({"ispush":true})"), kSuccess);
    ASSERT_EQ(handler_ask(h, 0xE0, 0x04, 0x02, R"({"isPush":true})"), kSuccess);
    // Both outputs were switched on with success, and no command has switched them off since. The
    // queries must still say false, because they look at the encoder and the sender and not at the
    // stored switches.
    h.encoder_running = false;  // the encoder stopped since
    h.ndi_status = 0;           // and so did the sender
    EXPECT_EQ(
        handler_ask(h, 0xE1, 0x01, 0x01, R"({"language":1})").find(R"({"pushStatus":"false")"), 0u);
    EXPECT_EQ(handler_ask(h, 0xE1, 0x04, 0x00, R"({"language":1})").find(R"({"isPush":"false")"),
              0u);
}

// A restart of encode channel 0 pauses the stream but does not end the push.
TEST(StandInBackedCommands, PushStaysOnWhileTheMainChannelRestarts) {
    Harness h;
    ASSERT_EQ(handler_ask(h, 0xE0, 0x01, 0x06, kFourUrls), kSuccess);
    ASSERT_EQ(handler_ask(h, 0xE0, 0x01, 0x05, R"({"ispush":true})"), kSuccess);
    h.encoder_running = false;
    // This flag is what separates the test from the one before: a stopped channel that is starting
    // again still counts as pushing, while one that is not starting does not.
    h.encoder_starting = true;
    EXPECT_EQ(handler_ask(h, 0xE1, 0x01, 0x01, R"({"language":1})").find(R"({"pushStatus":"true")"),
              0u);
}

TEST(SetHandlers, SwitchKeysMatchInAnyCase) {
    struct Case {
        const char* json;
        bool on;
    };
    // Keys match in any mixture of cases, and the value may be a JSON boolean or the text "true"
    // or "false".
    const Case cases[] = {
        {R"({"isPush":true})", true},   {R"({"ispush":true})", true},
        {R"({"ISPUSH":true})", true},   {R"({"IsPuSh":"true"})", true},
        {R"({"isPush":false})", false}, {R"({"IsPush":"false"})", false},
    };
    for (const Case& c : cases) {
        Harness h;
        EXPECT_EQ(handler_ask(h, 0xE0, 0x04, 0x02, c.json), kSuccess) << c.json;
        EXPECT_EQ(config_ctrl::instance()->cfg_common.ndi_switch.load(), c.on) << c.json;
        // On and off go to different controller calls, so a value read the wrong way round would
        // show here even if the stored switch looked right.
        EXPECT_TRUE(h.called(c.on ? "ndi_push_restart" : "ndi_push_stop")) << c.json;
        // However the request spelled its key, the answer uses "isPush" and gives the value as
        // text.
        EXPECT_EQ(handler_ask(h, 0xE1, 0x04, 0x00, R"({"language":1})"),
                  std::string(R"({"isPush":")") + (c.on ? "true" : "false") +
                      R"(","deviceUuid":")" + kDeviceUuid + R"(","msg":"success"})")
            << c.json;
    }
}

TEST(SetHandlers, FailedSaveIsReported) {
    Harness h;
    // The command itself is readable and valid, so the failed save is the one thing left to
    // report. It has its own code, 2, apart from bad requests and failed starts.
    h.save_result = -1;
    EXPECT_EQ(handler_ask(h, 0xE0, 0x03, 0x21, R"({"mute":true})"), ack(2, "save failed"));
}

// Encode channel 0 restarts only for settings it does not run already (it starts on the saved
// 3840 x 2160 at 60 and 16384 kbit/s): an engine started again gets the same settings again.
TEST(VideoConfig, BitRateChoicesAndStoredTexts) {
    struct Case {
        const char* choice;
        int bitrate;
        bool restart;
    };
    // Choices 0, 3, 4 and 5 give 2048, 8192, 16384 and 32768. The values 7 and -1 come out at
    // 16384, the rate the channel already runs, so like choice 4 they cause no restart.
    const Case cases[] = {{"0", 2048, true},   {"3", 8192, true},   {"5", 32768, true},
                          {"4", 16384, false}, {"7", 16384, false}, {"-1", 16384, false}};
    for (const Case& c : cases) {
        Harness h;
        std::string request = std::string(R"({"bitrate_Select":)") + c.choice +
                              R"(,"display_mode_Select":1,"res_Select":3,"language":1,)"
                              R"("res_width":3840,"res_height":2160,"res_freq":60})";
        EXPECT_EQ(handler_ask(h, 0xE0, 0x01, 0x00, request), kSuccess) << c.choice;
        // The arguments of record_update are the channel, its recording switch, width, height,
        // frame rate and kbit/s. The recorder is told even when the channel need not restart.
        std::string update = "record_update(0,1,3840,2160,60," + std::to_string(c.bitrate) + ")";
        EXPECT_TRUE(h.called(update)) << c.choice;
        EXPECT_EQ(h.called("restart_main_channel"), c.restart) << c.choice;
        EXPECT_EQ(config_ctrl::instance()->cfg_common.BitRate.load(), c.bitrate) << c.choice;
        // The query repeats the choice as it was sent, so 7 and -1 come back unchanged next to the
        // bit rate of 16384 that is really in force.
        EXPECT_EQ(handler_ask(h, 0xE1, 0x01, 0x00, R"({"language":1})"),
                  std::string(R"({"bitrate_Select":")") + c.choice +
                      R"(","display_mode_Select":"1","res_width":"3840","res_height":"2160",)"
                      R"("res_freq":"60","bitrate":")" +
                      std::to_string(c.bitrate) + R"(","deviceUuid":")" + kDeviceUuid +
                      R"(","msg":"success"})")
            << c.choice;
    }
}

TEST(VideoConfig, AChannelThatDoesNotRunStartsOnTheSameSettings) {
    Harness h;
    // The request equals the settings in force, which for a running channel means no restart. A
    // channel that is down has to be started all the same, so equal settings alone may not skip
    // it.
    h.encoder_running = false;
    const std::string request =
        R"({"bitrate_Select":4,"display_mode_Select":1,"res_Select":3,"language":1,)"
        R"("res_width":3840,"res_height":2160,"res_freq":60})";
    EXPECT_EQ(handler_ask(h, 0xE0, 0x01, 0x00, request), kSuccess);
    EXPECT_TRUE(h.called("restart_main_channel"));
}

// An engine started again runs the saved settings: before any video settings the query answers
// the choice of the saved bit rate (the nearest one for a rate no choice has) and display mode.
TEST(VideoConfig, BeforeAnySettingTheQueryAnswersWhatRuns) {
    // Saved rates and the choice each is shown as. 5000 is 904 away from choice 1 (4096) and 3192
    // away from choice 3 (8192), so it reads "1"; 1000 lies below the lowest listed rate and reads
    // "0".
    struct Case {
        int32_t saved_kbps;
        const char* choice;
    } cases[] = {{16384, "4"}, {2048, "0"}, {32768, "5"}, {5000, "1"}, {1000, "0"}};
    for (const Case& c : cases) {
        Harness h;
        // Written straight into the settings, as if loaded from the file. Sending a video command
        // would store a choice, and the query would no longer have to work it out from the rate.
        config_ctrl::instance()->cfg_common.BitRate = c.saved_kbps;
        const std::string answer = handler_ask(h, 0xE1, 0x01, 0x00, R"({"language":1})");
        // rfind with position 0 can match at the very start alone, so this checks how the answer
        // begins without searching the rest of it.
        EXPECT_EQ(answer.rfind(std::string(R"({"bitrate_Select":")") + c.choice +
                                   R"(","display_mode_Select":"0","res_width":")",
                               0),
                  0u)
            << answer;
        // The rate is reported as saved and not moved to the choice's own value: 5000 stays 5000
        // although its choice is "1".
        EXPECT_NE(answer.find(R"(","bitrate":")" + std::to_string(c.saved_kbps) +
                              R"(","deviceUuid":")" + kDeviceUuid + R"(","msg":"success"})"),
                  std::string::npos)
            << answer;
    }
}

TEST(VideoConfig, MissingNumbersLeaveTheSettingsAlone) {
    Harness h;
    // The width is a text, and height and rate are missing. The bit rate choice is usable on its
    // own, yet it must not be applied, so a request is taken as a whole or not at all.
    EXPECT_EQ(
        kind_of(handler_ask(h, 0xE0, 0x01, 0x00, R"({"bitrate_Select":3,"res_width":"wide"})")),
        ack(1, "bad request"));
    EXPECT_TRUE(h.calls().empty());
    EXPECT_EQ(config_ctrl::instance()->cfg_common.wight.load(), 3840);
}

// Builds a record settings request for the seven channels. The enable flags and bit rate choices
// are passed as ready-made comma lists, and count sets the number of resolutions, so callers can
// make lists of the wrong length. Bit rates are choice numbers: 3 means 8192 kbit/s.
std::string record_config(const std::string& enable, const std::string& bitrate, int width0,
                          int count = 7) {
    std::string resolution;
    for (int i = 0; i < count; ++i) {
        if (i > 0) resolution += ",";
        // Only channel 0 gets the caller's width, because its values are also the common video
        // settings and decide whether encode channel 0 restarts. The others stay at 1920 x 1080.
        int w = i == 0 ? width0 : 1920;
        resolution += R"({"index":)" + std::to_string(i) + R"(,"width":)" + std::to_string(w) +
                      R"(,"height":1080,"freq":60})";
    }
    return R"({"isEnable":[)" + enable + R"(],"format":[1,1,1,1,1,1,1],"bitrate":[)" + bitrate +
           R"(],"resolution":[)" + resolution + "]}";
}

TEST(RecordConfig, RepeatedMainChannelValuesDoNotRestartEncodeChannelZero) {
    Harness h;
    const std::string first = record_config("1,1,0,0,0,0,0", "3,3,3,3,3,3,3", 1920);
    EXPECT_EQ(handler_ask(h, 0xE0, 0x08, 0x02, first), kSuccess);
    EXPECT_TRUE(h.called("restart_main_channel"));
    EXPECT_TRUE(h.called("record_update(0,1,1920,1080,60,8192)"));
    EXPECT_TRUE(h.called("record_update(1,1,1920,1080,60,8192)"));
    // A disabled channel is handed zeros, not the 1920 x 1080 the request carried for it.
    EXPECT_TRUE(h.called("record_update(2,0,0,0,0,0)"));
    // The values of channel 0 are written to the common settings as well, which is what the
    // repeated request is compared with.
    EXPECT_NE(h.common_json().find(R"("wight":1920,"height":1080,"fps":60,"BitRate":8192)"),
              std::string::npos);

    h.clear_calls();
    // The very same request again: channel 0 already has these values, so a restart would
    // interrupt the stream for nothing.
    handler_ask(h, 0xE0, 0x08, 0x02, first);
    EXPECT_FALSE(h.called("restart_main_channel"));

    struct Change {
        const char* what;
        std::string request;
    };
    // The changes are applied one after the other to the same harness. The second keeps the width
    // of 1280 from the first, so the bit rate, from 8192 to 16384, is the one value that differs.
    const Change changes[] = {
        {"width", record_config("1,1,0,0,0,0,0", "3,3,3,3,3,3,3", 1280)},
        {"bit rate", record_config("1,1,0,0,0,0,0", "4,3,3,3,3,3,3", 1280)},
    };
    for (const Change& c : changes) {
        h.clear_calls();
        handler_ask(h, 0xE0, 0x08, 0x02, c.request);
        EXPECT_TRUE(h.called("restart_main_channel")) << c.what;
    }
}

TEST(RecordConfig, WrongListLengthsChangeNothing) {
    // One list at a time is a value short: bit rates, enable flags, then resolutions. The last
    // request is JSON that breaks off. All of them must be refused before anything is applied.
    const std::string requests[] = {
        record_config("1,1,0,0,0,0,0", "3,3,3,3,3,3", 1920),
        record_config("1,1,0,0,0,0", "3,3,3,3,3,3,3", 1920),
        record_config("1,1,0,0,0,0,0", "3,3,3,3,3,3,3", 1920, 6),
        "{",
    };
    for (const std::string& r : requests) {
        Harness h;
        EXPECT_EQ(kind_of(handler_ask(h, 0xE0, 0x08, 0x02, r)), ack(1, "bad request")) << r;
        EXPECT_TRUE(h.calls().empty()) << r;
        EXPECT_EQ(config_ctrl::instance()->cfg_common.wight.load(), 3840) << r;
    }
}

TEST(RecordConfig, MainChannelDisabledLeavesTheCommonSettings) {
    Harness h;
    // Channel 0 is disabled but still carries a width of 1280, different from the 3840 in force.
    // The width must not get into the common settings or cause a restart; the recorder alone
    // learns that the channel is off.
    handler_ask(h, 0xE0, 0x08, 0x02, record_config("0,1,0,0,0,0,0", "3,3,3,3,3,3,3", 1280));
    EXPECT_TRUE(h.called("record_update(0,0,0,0,0,0)"));
    EXPECT_FALSE(h.called("restart_main_channel"));
    EXPECT_EQ(config_ctrl::instance()->cfg_common.wight.load(), 3840);
    EXPECT_EQ(command_handler_state().main_video_cfg.width, 0);
}

TEST(Recording, StartAndStopCallTheControllersInOrder) {
    Harness h;
    EXPECT_EQ(handler_ask(h, 0xE0, 0x08, 0x01, R"({"language":1,"isStart":true})"), kSuccess);
    // The order counts. The recorder starts last, after the input channels and the audio it
    // records, and below it stops first, so its sources are there for as long as it runs.
    EXPECT_EQ(h.calls(),
              (std::vector<std::string>{"restart_layers", "audio_inputs_start", "start_record"}));
    h.clear_calls();
    EXPECT_EQ(handler_ask(h, 0xE0, 0x08, 0x01, R"({"language":1,"isStart":false})"), kSuccess);
    EXPECT_EQ(h.calls(),
              (std::vector<std::string>{"stop_record", "stop_encode", "audio_inputs_stop"}));
}

// A refusal names what was wrong in its "msg", after the kind the code stands for; a switch
// given as anything but true, false or a text "true"/"false" is refused, never read as off.
TEST(Refusals, NameWhatWasWrong) {
    struct Case {
        uint8_t code, sub;
        const char* request;
        std::string answer;
    };
    const char kVideo[] =
        R"({"bitrate_Select":0,"display_mode_Select":0,"res_Select":0,"res_width":%d,)"
        R"("res_height":%d,"res_freq":%d})";
    // Fills the three numbers into the request. The fixed text is about 100 characters and an int
    // adds at most 11, so 200 bytes hold any result.
    auto video = [&](int w, int h, int f) {
        char text[200];
        std::snprintf(text, sizeof text, kVideo, w, h, f);
        return std::string(text);
    };
    // Named variables are needed because the cases keep plain pointers from c_str(), which stay
    // valid just as long as these strings live. Each has one value out of bounds, so the answer
    // can be traced to it.
    const std::string odd_width = video(1281, 720, 30), odd_height = video(1280, 721, 30);
    const std::string small = video(32, 720, 30), fast = video(1280, 720, 500);
    // Where the key is "isPush" the refusal still names it "ispush", the form the handlers use for
    // both commands. The number 1 and the texts "1", "on" and "yes" are all refused, although they
    // look like a switch turned on.
    const Case cases[] = {
        {0x01, 0x05, R"({"ispush":"yes"})",
         ack(1, R"(bad request: "ispush" must be true or false)")},
        {0x01, 0x05, R"({"ispush":1})", ack(1, R"(bad request: "ispush" must be true or false)")},
        {0x04, 0x02, R"({"isPush":"1"})", ack(1, R"(bad request: "ispush" must be true or false)")},
        {0x04, 0x02, R"({"isPush":"on"})",
         ack(1, R"(bad request: "ispush" must be true or false)")},
        {0x08, 0x01, R"({"isStart":"yes"})",
         ack(1, R"(bad request: "isStart" must be true or false)")},
        {0x03, 0x21, R"({"mute":null})", ack(1, R"(bad request: "mute" must be true or false)")},
        {0x01, 0x00, odd_width.c_str(), ack(1, "bad request: width must be even")},
        {0x01, 0x00, odd_height.c_str(), ack(1, "bad request: height must be even")},
        {0x01, 0x00, small.c_str(), ack(1, "bad request: width must be 64 to 8192")},
        {0x01, 0x00, fast.c_str(), ack(1, "bad request: rate must be 1 to 240")},
        {0x01, 0x05, "ispush", ack(1, "bad request: the request is not one JSON object")},
        {0x01, 0x06,
         R"({"deviceData":[{"url":"","status":"0"},{"url":"http://x/live/k","status":"1"}]})",
         ack(3, "bad url: entry 2 does not begin with rtmp:// or rtmps://")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        Harness h;
        EXPECT_EQ(handler_ask(h, 0xE0, c.code, c.sub, c.request), c.answer);
        EXPECT_TRUE(h.calls().empty()) << "a refused request changes nothing";
    }
    Harness h;
    // The counterpart to the refusals: a boolean and the texts "true" and "false" are the values
    // that are taken.
    for (const char* accepted : {R"({"mute":true})", R"({"mute":"false"})", R"({"mute":"true"})"})
        EXPECT_EQ(handler_ask(h, 0xE0, 0x03, 0x21, accepted), kSuccess) << accepted;
}

TEST(Recording, EveryRefusedStartIsReported) {
    for (RecordStart refused :
         {RecordStart::NoFolder, RecordStart::NoDisk, RecordStart::DiskFull,
          RecordStart::FolderNotWritable, RecordStart::WriterFailed, RecordStart::NoThread}) {
        SCOPED_TRACE(record_start_code(refused));
        Harness h;
        h.start_record_result = refused;
        // The text comes from record_start_reason, so the test checks that the answer carries that
        // reason, not how the reason is worded.
        const std::string reason = std::string("record failed: ") + record_start_reason(refused);
        EXPECT_EQ(handler_ask(h, 0xE0, 0x08, 0x01, R"({"language":1,"isStart":true})"),
                  ack(4, reason.c_str()));
        // The record state says why until the next start.
        EXPECT_NE(handler_ask(h, 0xE1, 0x08, 0x00, R"({"language":1})")
                      .find(std::string(R"("msg":")") + record_start_reason(refused)),
                  std::string::npos);
        // The partial start is undone.
        EXPECT_EQ(h.calls(),
                  (std::vector<std::string>{"restart_layers", "audio_inputs_start", "start_record",
                                            "stop_record", "stop_encode", "audio_inputs_stop"}));
    }
}

TEST(Recording, StateQueries) {
    Harness h;
    const std::string uuid = kDeviceUuid;
    EXPECT_EQ(
        handler_ask(h, 0xE1, 0x08, 0x00, R"({"language":1})"),
        R"({"isStart":"false","timeDuration":"0","deviceUuid":")" + uuid + R"(","msg":"success"})");
    h.recording = true;
    h.record_seconds = 75;
    EXPECT_EQ(
        handler_ask(h, 0xE1, 0x08, 0x00, R"({"language":1})"),
        R"({"isStart":"true","timeDuration":"75","deviceUuid":")" + uuid + R"(","msg":"success"})");
    // A recording that the disk ended says why in "msg" once it has stopped.
    h.record_end_reason = "record no space left";
    EXPECT_EQ(handler_ask(h, 0xE1, 0x08, 0x00, R"({"language":1})").find("record no space left"),
              std::string::npos);
    h.recording = false;
    EXPECT_EQ(handler_ask(h, 0xE1, 0x08, 0x00, R"({"language":1})"),
              R"({"isStart":"false","timeDuration":"0","deviceUuid":")" + uuid +
                  R"(","msg":"record no space left"})");
    // An unknown sub code of the record query is still answered, unlike an unknown code, and its
    // payload need not be JSON. The key is spelled "isSucess" in the answer, and control programs
    // see it in that form.
    EXPECT_EQ(handler_ask(h, 0xE1, 0x08, 0x55, "anything"),
              R"({"isSucess":"false","deviceUuid":")" + uuid + R"(","msg":"success"})");
}

TEST(AudioMute, SetAndQuery) {
    Harness h;
    EXPECT_EQ(handler_ask(h, 0xE0, 0x03, 0x21, R"({"mute":"true"})"), kSuccess);
    // This answer holds the switch alone, without the deviceUuid and msg that the other state
    // queries add. The text "true" from the request is saved as a JSON boolean.
    EXPECT_EQ(handler_ask(h, 0xE1, 0x03, 0x20, R"({"language":"1"})"), R"({"mute":"true"})");
    EXPECT_NE(h.common_json().find("\"audio_mute\":true"), std::string::npos);
}

TEST(Dispatch, UnknownCodesAreNotAnswered) {
    Harness h;
    // Sent without waiting for an answer, since none may come: an unknown sub code of a set
    // command, an unknown query code, and two frames with other command bytes. The check that no
    // datagram went out covers all four together.
    h.send(kHandlerPanel, request_of(0xE0, 0x01, 0x07, "{}", 1));
    h.send(kHandlerPanel, request_of(0xE1, 0x09, 0x00, R"({"language":1})", 2));
    h.send(kHandlerPanel, request_of(0xF1, 0x69, 0x00, "x", 3));
    h.send(kHandlerPanel, cmd_test::frame_text_of(0x68, 0x01, 0, 0, 0, 4));
    EXPECT_TRUE(h.datagrams().empty());
}

// Encode channel 0 without its thread is tried again every 3 s by the command thread's pass, and
// the status says so until it runs.
TEST(MainChannelRetry, TriedEveryThreeSecondsUntilItHasItsThread) {
    Harness h;
    // The retry keeps its state outside the harness, so it is cleared here and again at the end.
    // Otherwise a pending try would carry over from or into another test.
    main_channel_retry_reset();
    h.encoder_running = false;
    h.main_without_thread = true;
    struct Step {
        const char* name;
        uint64_t at;  // ms
        int try_result;
        int tries;      // tries made so far
        uint32_t wait;  // main_channel_retry_wait_ms afterwards (cap 60000)
        bool retried;   // still said to be tried again in the status
    };
    // Found at 1000, the channel is due 3000 ms later. At 3999 there is 1 ms left and nothing is
    // tried; at 4000 the try fails and the next is due at 7000. That one succeeds, so the wait
    // becomes the cap of 60000. At 20000 no further try is made, although it is set to fail.
    const Step steps[] = {
        {"found without its thread: said, tried 3 s on", 1000, -1, 0, 3000, true},
        {"not yet due", 3999, -1, 0, 1, true},
        {"due: tried, still none", 4000, -1, 1, 3000, true},
        {"tried again, it has its thread", 7000, 0, 2, 60000, false},
        {"nothing more to do", 20000, -1, 2, 60000, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Set before the step, because the step itself makes the try and takes this result.
        h.try_again_result = step.try_result;
        main_channel_retry_step(step.at);
        int tries = 0;
        // The recorded calls are not cleared between steps, so this counts the tries since the
        // start and compares them with a running total.
        for (const std::string& call : h.calls())
            tries += call == "main_channel_try_again";
        EXPECT_EQ(tries, step.tries);
        // The second argument is the longest wait the caller accepts. It comes back when no try is
        // pending, which lets the calling thread sleep for its usual time.
        EXPECT_EQ(main_channel_retry_wait_ms(step.at, 60000), step.wait);
        EXPECT_EQ(
            engine_status_text().find("(not encoding: no thread could be started for encode "
                                      "channel 0, trying again every 3 s)") != std::string::npos,
            step.retried)
            << engine_status_text();
    }
    main_channel_retry_reset();
}

// What has no thread is shown in the status with that reason, and tried again.
TEST(EngineStatusLines, WhatHasNoThreadIsShownWithTheReason) {
    struct Case {
        const char* name;
        void (*set)(Harness&);
        const char* line;
    };
    const Case cases[] = {
        {"encode channel 0",
         [](Harness& h) {
             h.encoder_running = false;
             h.main_without_thread = true;
         },
         "kbit/s (not encoding: no thread could be started for encode channel 0, trying again "
         "every 3 s)\n"},
        {"the NDI|HX output switched on",
         [](Harness& h) {
             h.ndi_status = 0;
             h.ndi_no_thread = true;
             // The switch is set directly, because asking for the output by command would be
             // refused in this state. It makes the output one that is wanted but not running,
             // which is what the status has to explain.
             config_ctrl::instance()->cfg_common.ndi_switch = true;
         },
         "ndi        off (no thread could be started for the NDI|HX sender)\n"},
        {"an RTMP destination",
         [](Harness&) {
             command_handler_state().pushing = true;
             // Replaces the controller that lists the destinations with one that reports a single
             // failed entry. The status must print its label as given and put the failure text in
             // brackets.
             command_controllers().push_destinations = [] {
                 RtmpDestinationStatus d;
                 d.label = "a.example/live ...key1";
                 d.failing = true;
                 d.no_thread = true;
                 d.failure = "no thread could be started for it";
                 return std::vector<RtmpDestinationStatus>{d};
             };
         },
         "  a.example/live ...key1  not started (no thread could be started for it), trying "
         "every 3 s\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.set(h);
        // On a failure the whole status text is printed, since the searched line may differ by no
        // more than a space.
        EXPECT_NE(engine_status_text().find(c.line), std::string::npos) << engine_status_text();
    }
}

}  // namespace
