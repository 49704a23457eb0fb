/*
 * Pins down, byte by byte, the requests that are built for the media engine. The builders fill a
 * command byte, the bytes d0 to d3 and a payload; where there is a payload, d2 and d3 hold its
 * length, low byte first, and its last byte is a trailer, the sum of the bytes before it modulo
 * 256. Builders that can fail return an empty optional, so the tests check for a value before
 * reading one. The last test follows state kept between calls: a camera switch is sent, the
 * engine's answer is compared with it, and a mismatch is read back from the story file.
 */
#include "panelui/engine/engine_requests.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numeric>

#include "common/appliance_story.h"
#include "common/push_url.h"
#include "panelui/engine/engine_requests_send.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Works out the expected trailer apart from the builders. Each character goes through uint8_t
// first, because a signed char above 0x7F would otherwise be added as a negative number; the outer
// cast keeps the sum modulo 256.
uint8_t sum_of(const std::string& text) {
    return static_cast<uint8_t>(
        std::accumulate(text.begin(), text.end(), 0u,
                        [](unsigned a, char c) { return a + static_cast<uint8_t>(c); }));
}

// One row of the JSON table: code is compared with d0 and sub with d1. The request is built while
// the table is being initialised, so a refusal only shows up in the loop.
struct JsonCase {
    const char* name;
    std::optional<EngineRequest> request;
    uint8_t cmd, code, sub;
    std::string text;
};

TEST(EngineRequests, JsonRequestsCarryExactTextLengthAndTrailer) {
    EngineVideoSize uhd{3840, 2160, 60};
    // In the list of four, "status" follows the bool and not the number: the first entry has 7 and
    // true and is sent as 1, and the last is sent as 1 although its URL is empty.
    std::array<EngineStreamUrl, 4> urls{{{"rtmp://a/live/k1", 7, true},
                                         {"rtmp://b/live/k2", 0, false},
                                         {"rtmp://", 0, false},
                                         {"", 0, true}}};
    // The braces zero the channels, so 2 to 5, which are not set below, still appear in the
    // expected text with size and frequency 0.
    std::array<EngineRecordChannel, kRecordChannels> channels{};
    channels[0] = {true, 76, 3, 3840, 2160, 60};
    channels[1] = {true, 12, 1, 1920, 1080, 50};
    // A disabled channel keeps its settings in the request: only isEnable is 0, while format 124,
    // bitrate 2 and the size are sent as given.
    channels[6] = {false, 124, 2, 1000, 600, 30};

    // The texts are compared character for character, so key order and spacing count, and
    // "language" does not stand in the same place in all requests. Resolution ids are sent as
    // codes: 76 becomes 3 in res_Select and in format.
    const JsonCase cases[] = {
        {"video cfg", engine_video_cfg_request(3, 1, 76, uhd), 0xE0, 0x01, 0x00,
         R"({"bitrate_Select":3,"display_mode_Select":1,"res_Select":3,"language":1,)"
         R"("res_width":3840,"res_height":2160,"res_freq":60})"},
        {"push on", engine_stream_push_request(true), 0xE0, 0x01, 0x05,
         R"({"ispush":true,"language":1})"},
        {"push off", engine_stream_push_request(false), 0xE0, 0x01, 0x05,
         R"({"ispush":false,"language":1})"},
        {"urls", engine_stream_urls_request(urls), 0xE0, 0x01, 0x06,
         R"({"deviceData":[{"url":"rtmp://a/live/k1","status":1},)"
         R"({"url":"rtmp://b/live/k2","status":0},{"url":"rtmp://","status":0},)"
         R"({"url":"","status":1}],"language":1})"},
        {"ndi on", engine_ndi_push_request(true), 0xE0, 0x04, 0x02,
         R"({"isPush":true,"language":1})"},
        {"record start", engine_record_request(true), 0xE0, 0x08, 0x01,
         R"({"language":1,"isStart":true})"},
        {"multi config", engine_multi_config_request(channels), 0xE0, 0x08, 0x02,
         R"({"isEnable":[1,1,0,0,0,0,0],"format":[3,0,0,0,0,0,124],"bitrate":[3,1,0,0,0,0,2],)"
         R"("resolution":[{"index":0,"width":3840,"height":2160,"freq":60},)"
         R"({"index":1,"width":1920,"height":1080,"freq":50},)"
         R"({"index":2,"width":0,"height":0,"freq":0},{"index":3,"width":0,"height":0,"freq":0},)"
         R"({"index":4,"width":0,"height":0,"freq":0},{"index":5,"width":0,"height":0,"freq":0},)"
         R"({"index":6,"width":1000,"height":600,"freq":30}]})"},
        {"push query", engine_query_request(0x01, 0x01), 0xE1, 0x01, 0x01, R"({"language":1})"},
        {"success query", engine_query_request(0x08, 0x55), 0xE1, 0x08, 0x55, R"({"language":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An assertion and not an expectation, since the next line dereferences the optional. It
        // ends the whole test, so the rows after a failing one are not run.
        ASSERT_TRUE(c.request.has_value());
        const EngineRequest& r = *c.request;
        EXPECT_EQ(r.kind, EngineRequestKind::Json);
        EXPECT_EQ(r.cmd, c.cmd);
        EXPECT_EQ(r.d0, c.code);
        EXPECT_EQ(r.d1, c.sub);
        EXPECT_EQ(r.text(), c.text);
        // The length counts the trailer as well as the text. The multi config text is longer than
        // 255 characters, so that row needs d3 too.
        size_t length = c.text.size() + 1;
        EXPECT_EQ(r.d2 + 256u * r.d3, length);
        // Must hold before back() is called, which is undefined on an empty vector.
        ASSERT_EQ(r.payload.size(), length);
        EXPECT_EQ(r.payload.back(), sum_of(c.text));
    }
}

TEST(EngineRequests, PushOnGoldenBytes) {
    auto r = engine_stream_push_request(true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->d2, 0x1D);
    EXPECT_EQ(r->d3, 0x00);
    std::vector<uint8_t> expected = bytes_of(R"({"ispush":true,"language":1})");
    // Written out rather than taken from sum_of, so an error shared by helper and builder would
    // show. The 28 characters add up to 2545, and 2545 - 9 * 256 = 241 = 0xF1; with the trailer
    // the length is 29 = 0x1D.
    expected.push_back(0xF1);
    EXPECT_EQ(r->payload, expected);
}

TEST(EngineRequests, ResolutionCodes) {
    // Five ids have codes of their own and the others pass through unchanged. The mapping cannot
    // be reversed: 12 and 0 both give 0.
    const std::pair<uint8_t, uint8_t> table[] = {{12, 0},  {10, 1},   {75, 2},  {76, 3},
                                                 {74, 4},  {0, 0},    {11, 11}, {124, 124},
                                                 {77, 77}, {255, 255}};
    for (auto [id, code] : table)
        EXPECT_EQ(engine_resolution_code(id), code) << int(id);
}

// Four long URLs make a request far above 1023 characters: it goes out whole.
TEST(EngineRequests, LongUrlListIsSentWholeNotCut) {
    std::array<EngineStreamUrl, 4> urls;
    // Each URL has 27 + 800 = 827 characters, so the four alone make 3308, above the 3200 checked
    // below.
    for (int i = 0; i < 4; ++i)
        urls[i] = {"rtmp://ingest.example/live/" + std::string(800, char('a' + i)), 0, true};
    auto r = engine_stream_urls_request(urls);
    ASSERT_TRUE(r);
    std::string text = r->text();
    EXPECT_GT(text.size(), 3200u);
    // The closing part is exactly 15 characters long; a text cut anywhere would lose it.
    EXPECT_EQ(text.substr(text.size() - 15), R"(],"language":1})");
    EXPECT_EQ(r->d2 + 256u * r->d3, text.size() + 1);
}

// The longest URLs the push URL rule takes, each character one the JSON text escapes: the list of
// four still fits one request of the engine's payload, so a list the rule takes always goes out.
TEST(EngineRequests, FourLongestUrlsFitTheEnginesPayload) {
    // The prefix has 9 characters, so the URL is exactly kPushUrlMax long. Each quote takes two
    // characters in JSON, which nearly doubles the URL in the request.
    const std::string url = "rtmp://h/" + std::string(kPushUrlMax - 9, '"');
    ASSERT_TRUE(push_url_usable(url));
    std::array<EngineStreamUrl, 4> urls;
    for (auto& u : urls)
        u = {url, 1, true};
    const auto r = engine_stream_urls_request(urls);
    ASSERT_TRUE(r);
    EXPECT_LE(r->payload.size(), kEnginePayloadMax);
}

TEST(EngineRequests, RequestAboveEnginePayloadLimitIsRefused) {
    std::array<EngineStreamUrl, 4> urls;
    // Four URLs of 14 + 1100 characters come to 4456 before any JSON is added, which is over the
    // payload limit.
    for (auto& u : urls)
        u = {"rtmp://x/live/" + std::string(1100, 'k'), 0, true};
    // The capture has to begin before the call, because the refusal is reported on standard output
    // while the request is being built.
    testing::internal::CaptureStdout();
    auto r = engine_stream_urls_request(urls);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r);
    EXPECT_NE(out.find("too long"), std::string::npos) << out;
    // The refusal must not leak the keys.
    EXPECT_EQ(out.find("kkkk"), std::string::npos);
}

TEST(EngineRequests, BinaryRequests) {
    auto ndi = engine_ndi_connect_request(1, "A", true);
    ASSERT_TRUE(ndi);
    EXPECT_EQ(ndi->kind, EngineRequestKind::FrameThenBytes);
    EXPECT_EQ(ndi->cmd, 0xF0);
    EXPECT_EQ(ndi->d0, 0x62);
    EXPECT_EQ(ndi->d1, 1);
    EXPECT_EQ(ndi->d2, 3);
    EXPECT_EQ(ndi->d3, 0);
    // The on flag, the name "A" (0x41) and the trailer 0x01 + 0x41 = 0x42; d2 counts all three.
    EXPECT_EQ(ndi->payload, (std::vector<uint8_t>{0x01, 0x41, 0x42}));

    auto off = engine_ndi_connect_request(4, "", false);
    ASSERT_TRUE(off);
    // An empty name is allowed: the off flag alone, followed by its sum, 0.
    EXPECT_EQ(off->payload, (std::vector<uint8_t>{0x00, 0x00}));
    EXPECT_EQ(off->d2, 2);

    // The flag and the trailer are added to the name, so a name of kEnginePayloadMax bytes ends up
    // two bytes over the limit.
    EXPECT_FALSE(engine_ndi_connect_request(1, std::string(kEnginePayloadMax, 'n'), true));

    EngineRequest refresh = engine_ndi_refresh_request();
    EXPECT_EQ(refresh.cmd, 0xF0);
    EXPECT_EQ(refresh.d0, 0x69);
    EXPECT_EQ(refresh.d1, 0);
    EXPECT_EQ(refresh.d2, 2);
    EXPECT_EQ(refresh.payload, (std::vector<uint8_t>{0x01, 0x01}));

    // This kind has no payload and so no trailer; d2 is not a length here but carries the on
    // state.
    EngineRequest uvc = engine_uvc_switch_request(1, true);
    EXPECT_EQ(uvc.kind, EngineRequestKind::FrameOnly);
    EXPECT_EQ(uvc.cmd, 0xC0);
    EXPECT_EQ(uvc.d0, 0xE1);
    EXPECT_EQ(uvc.d1, 1);
    EXPECT_EQ(uvc.d2, 1);
    EXPECT_EQ(uvc.d3, 0);
    EXPECT_TRUE(uvc.payload.empty());
}

// Unlike the list of four, a request for one entry sends the entry's number as "status": 7 here,
// not 1.
TEST(EngineRequests, OneEntryUrlRequest) {
    const EngineStreamUrl entry{"rtmp://a/live/k1", 7, true};
    struct Case {
        int index;
        std::string text;
    };
    // Indexes count from 1 to 4. Outside that range the request is still built, with an empty
    // deviceData list, so callers cannot take a returned request as proof that the index was
    // valid.
    const Case cases[] = {
        {1, R"({"deviceData":[{"url":"rtmp://a/live/k1","status":7}],"language":1})"},
        {4, R"({"deviceData":[{"url":"rtmp://a/live/k1","status":7}],"language":1})"},
        {0, R"({"deviceData":[],"language":1})"},
        {5, R"({"deviceData":[],"language":1})"},
    };
    for (const Case& c : cases) {
        auto request = engine_stream_url_request(c.index, entry);
        ASSERT_TRUE(request) << c.index;
        EXPECT_EQ(request->cmd, 0xE0);
        EXPECT_EQ(request->d0, 0x01);
        EXPECT_EQ(request->d1, 0x06);
        EXPECT_EQ(request->text(), c.text) << c.index;
        EXPECT_EQ(request->d2 + 256 * request->d3, static_cast<int>(c.text.size() + 1));
        EXPECT_EQ(request->payload.back(), sum_of(c.text));
    }
}

TEST(EngineRequests, AnyPayloadGetsItsTrailer) {
    // The last byte only reserves room for the trailer: the request carries 0x10 + 0x20 + 0x30 =
    // 0x60 there, and the length stays 4.
    const uint8_t bytes[] = {0x10, 0x20, 0x30, 0x00};
    auto request = engine_payload_request(0xF0, 0x70, 0x01, bytes, sizeof bytes);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->cmd, 0xF0);
    EXPECT_EQ(request->d0, 0x70);
    EXPECT_EQ(request->d1, 0x01);
    EXPECT_EQ(request->d2, 4);
    EXPECT_EQ(request->d3, 0);
    EXPECT_EQ(request->payload, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x60}));

    std::vector<uint8_t> large(kEnginePayloadMax + 1, 1);
    struct Refused {
        const char* what;
        const uint8_t* bytes;
        size_t size;
    };
    // Each of these must come back empty and also leave "refused" on standard output, so the
    // capture is started anew for each row.
    const Refused refused[] = {
        {"empty", bytes, 0},
        {"no bytes", nullptr, 4},
        {"above the engine's limit", large.data(), large.size()},
    };
    for (const Refused& r : refused) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(engine_payload_request(0xF0, 0x70, 0, r.bytes, r.size)) << r.what;
        EXPECT_NE(testing::internal::GetCapturedStdout().find("refused"), std::string::npos);
    }
    // The limit is inclusive and counts the trailer's byte: kEnginePayloadMax bytes pass, one more
    // does not.
    EXPECT_TRUE(engine_payload_request(0xF0, 0x70, 0, large.data(), kEnginePayloadMax));
}

TEST(EngineRequests, UrlMaskHidesStreamKey) {
    // Everything after the slash that follows the application name is masked, query included. The
    // "u=a/b" row shows that the last slash of the whole text is not the place to cut. A URL with
    // no key comes back unchanged.
    const std::pair<const char*, const char*> table[] = {
        {"rtmp://a.example.com/live2/abcd-efgh-1234", "rtmp://a.example.com/live2/****"},
        {"rtmp://h/app/key?auth=secret", "rtmp://h/app/****"},
        {"rtmp://h/app/key?u=a/b", "rtmp://h/app/****"},
        {"rtmp://host", "rtmp://host"},
        {"rtmp://", "rtmp://"},
        {"rtmp://host/live/", "rtmp://host/live/"},
        {"", ""},
    };
    for (auto [url, masked] : table)
        EXPECT_EQ(url_mask_key(url), masked) << url;
}

}  // namespace

// The engine's answer to a USB camera switch: one that is not what was asked is told in the story
// (once per answer), one that is, or one nobody asked for, tells nothing.
TEST(UsbCameraSwitch, AnAnswerThatIsNotWhatWasAskedIsTold) {
    // Opens the file anew on each call, so it sees what was appended since the last one; a file
    // that cannot be opened reads as empty.
    const auto story = [] {
        std::ifstream in(story_path());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The rows depend on their order: "nothing asked" uses index 1 again and holds only because
    // the first row's request has already been used up by its answer.
    struct Case {
        const char* what;
        int asked;  // -1 nothing asked, 0 off, 1 on
        uint8_t index;
        bool answered_on;
        bool taken;
        const char* told;  // nullptr: nothing told
    } cases[] = {
        {"on answered on", 1, 1, true, true, nullptr},
        {"off answered off", 0, 0, false, true, nullptr},
        {"nothing asked", -1, 1, false, true, nullptr},
        {"on for IN 5 answered off", 1, 1, false, false,
         "USB camera switch refused: the media engine runs the USB camera of IN 5 off, not on as "
         "asked"},
        {"off for IN 6 answered on", 0, 0, true, false,
         "USB camera switch refused: the media engine runs the USB camera of IN 6 on, not off as "
         "asked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asked >= 0) stream_control_send_cmd_uvc_switch(c.index, c.asked == 1);
        // Measured after the switch is sent, so that only text added by the answer is compared.
        const size_t before = story().size();
        // False only for an answer that contradicts the request; with nothing asked the answer is
        // accepted as it is.
        EXPECT_EQ(usb_camera_switch_answered(c.index, c.answered_on), c.taken);
        // Relies on the story only growing during the test: substr throws if the start lies beyond
        // the end.
        const std::string added = story().substr(before);
        if (c.told)
            EXPECT_NE(added.find(c.told), std::string::npos) << added;
        else
            EXPECT_EQ(added, "");
        // The answer is taken once: the same again tells nothing more.
        EXPECT_TRUE(usb_camera_switch_answered(c.index, c.answered_on));
    }
}
