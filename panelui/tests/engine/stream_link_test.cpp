// The stream-control link against a fake media engine: a UDP socket on a free loopback port that
// stands for port 10000, records what the link sends and answers from that port.
#include "panelui/engine/stream_link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "common/engine_datagram.h"
#include "common/link_frame.h"
#include "common/link_port.h"
#include "common/time_util.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/engine/engine_watch.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/stream_link_tools.h"
#include "panelui/engine/stream_outputs_extras.h"
#include "panelui/engine/stream_session.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/loopback_sockets.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

class FakeEngine {
  public:
    FakeEngine() { fd_ = testing_support::loopback_udp_socket(&port_); }
    ~FakeEngine() { close(fd_); }
    uint16_t port() const { return port_; }

    // Datagrams that arrive within the time-out (sizes), joined into `bytes`.
    std::vector<size_t> receive(std::string* bytes, int timeout_ms = 500) {
        std::vector<size_t> sizes;
        char buffer[8192];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, timeout_ms) <= 0) break;
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            ssize_t n = recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                                 &length);
            if (n < 0) break;
            link_address_ = from;
            sizes.push_back(static_cast<size_t>(n));
            if (bytes) bytes->append(buffer, static_cast<size_t>(n));
            timeout_ms = 50;
        }
        return sizes;
    }
    // Answers to the link's socket from `fd` (the engine's own socket by default).
    void answer(const std::string& bytes, int fd = -1) const {
        sendto(fd < 0 ? fd_ : fd, bytes.data(), bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&link_address_), sizeof(link_address_));
    }
    bool knows_link() const { return link_address_.sin_port != 0; }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
    sockaddr_in link_address_{};
};

FakeEngine* g_engine = nullptr;
std::vector<std::string> g_ndi_lists;

std::string frame_string(uint8_t serial, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
                         uint8_t d3, char kind = 'F') {
    LinkFrame frame{0, serial, cmd, d0, d1, d2, d3, 0};
    LinkFrameText text = frame_text(frame, kind);
    return std::string(text.begin(), text.end());
}

std::string with_sum(const std::string& bytes) {
    unsigned sum = 0;
    for (unsigned char c : bytes)
        sum += c;
    return bytes + static_cast<char>(sum & 0xFF);
}

// An engine answer: frame announcing the payload, then the payload.
std::string answer_with_payload(uint8_t cmd, uint8_t code, uint8_t sub, const std::string& payload,
                                uint8_t serial = 0x40) {
    size_t length = payload.size();
    return frame_string(serial, cmd, code, sub, length & 0xFF, length >> 8) + payload;
}

// Runs the main loop's link poll until the link has taken the frame with `serial`.
bool poll_until_serial(uint8_t serial) {
    return testing_support::wait_until([&] {
        stream_link_poll();
        return stream_link().ack_serial == serial;
    });
}

class StreamLink : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        g_engine = new FakeEngine;
        host::set_port(kEngineCommandPort, g_engine->port());
        ASSERT_TRUE(stream_link_init());
        stream_ndi_list_sink_set([](const uint8_t* list, size_t count) {
            g_ndi_lists.emplace_back(reinterpret_cast<const char*>(list), count);
        });
        // The engine learns the link's address from its first request.
        engine_record_status_query();
        g_engine->receive(nullptr);
    }
    static void TearDownTestSuite() {
        delete g_engine;
        g_engine = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(g_engine->knows_link());
        g_engine->receive(nullptr, 20);
        engine_reply_state_reset();
        g_ndi_lists.clear();
    }
    uint8_t next_serial() { return static_cast<uint8_t>(stream_link().tx_serial + 1); }
    // The engine echoes the serial of the request it answers: each answer gets a request of its
    // own, so that its serial tells when the link has taken it.
    uint8_t fresh_serial() {
        stream_link_send_frame(0x68, 0x01, 0, 0, 0);
        return stream_link().tx_serial;
    }
};

TEST_F(StreamLink, PushOnGoesOutAsFrameAndPayload) {
    uint8_t serial = next_serial();
    ASSERT_TRUE(engine_stream_push_send(true));
    std::string bytes;
    g_engine->receive(&bytes);
    std::string text = R"({"ispush":true,"language":1})";
    EXPECT_EQ(bytes, frame_string(serial, 0xE0, 0x01, 0x05, 0x1D, 0x00, 'T') + text + "\xF1");
}

TEST_F(StreamLink, BinaryRequestsOnTheWire) {
    uint8_t serial = next_serial();
    ASSERT_TRUE(stream_control_send_cmd_connect_ndi_hx(1, "A", true));
    std::string bytes;
    g_engine->receive(&bytes);
    EXPECT_EQ(bytes, frame_string(serial, 0xF0, 0x62, 0x01, 0x03, 0x00, 'T') + "\x01\x41\x42");

    bytes.clear();
    ASSERT_TRUE(stream_control_send_cmd_set_ndi_hx_refresh());
    g_engine->receive(&bytes);
    EXPECT_EQ(bytes, frame_string(serial + 1, 0xF0, 0x69, 0x00, 0x02, 0x00, 'T') +
                         std::string("\x01\x01"));

    bytes.clear();
    ASSERT_TRUE(stream_control_send_cmd_uvc_switch(1, true));
    g_engine->receive(&bytes);
    EXPECT_EQ(bytes, frame_string(serial + 2, 0xC0, 0xE1, 0x01, 0x01, 0x00, 'T'));
}

// The connect line shows the payload up to its first zero byte, control bytes as '.'.
TEST_F(StreamLink, NdiConnectLineShowsThePayloadAsText) {
    struct Case {
        const char* name;
        bool on;
        const char* buf;
    } cases[] = {
        {"A", true, ".AB"},     // 01 'A', sum 0x42
        {"CAM 1", false, ""},   // the off switch byte ends the text at once
        {"\x1b", true, "..."},  // 01 ESC, sum 0x1C: no control byte reaches the console
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        ASSERT_TRUE(stream_control_send_cmd_connect_ndi_hx(0, c.name, c.on));
        const std::string out = testing::internal::GetCapturedStdout();
        std::string bytes;
        g_engine->receive(&bytes);
        const size_t line = out.find("--stream_control_send_cmd_connect_ndi_hx,");
        ASSERT_NE(line, std::string::npos) << out;
        const size_t buf = out.find(",buf:", line);
        ASSERT_NE(buf, std::string::npos) << out;
        EXPECT_EQ(out.substr(buf, out.find('\n', buf) + 1 - buf),
                  std::string(",buf:") + c.buf + " --\n")
            << c.name;
    }
}

TEST_F(StreamLink, NdiRefreshOnlyWithAFlag) {
    std::string bytes;
    EXPECT_FALSE(ndi_source_refresh_request(0));
    g_engine->receive(&bytes, 100);
    EXPECT_TRUE(bytes.empty());

    uint8_t serial = next_serial();
    EXPECT_TRUE(ndi_source_refresh_request(3));
    g_engine->receive(&bytes);
    EXPECT_EQ(bytes,
              frame_string(serial, 0xF0, 0x69, 0x00, 0x02, 0x00, 'T') + std::string("\x01\x01"));
}

TEST_F(StreamLink, OneUrlAndAnyPayloadOnTheWire) {
    uint8_t serial = next_serial();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(engine_stream_url_send(2, EngineStreamUrl{"rtmp://h/app/secretkey", 1, true}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("secretkey"), std::string::npos);  // the console shows no stream key
    std::string bytes;
    g_engine->receive(&bytes);
    const std::string text =
        R"({"deviceData":[{"url":"rtmp://h/app/secretkey","status":1}],"language":1})";
    EXPECT_EQ(bytes, frame_string(serial, 0xE0, 0x01, 0x06, static_cast<uint8_t>(text.size() + 1),
                                  0x00, 'T') +
                         with_sum(text));

    bytes.clear();
    const uint8_t payload[] = {'a', 'b', 0};
    ASSERT_TRUE(engine_payload_send(0xF0, 0x70, 0x02, payload, sizeof payload));
    g_engine->receive(&bytes);
    EXPECT_EQ(bytes, frame_string(serial + 1, 0xF0, 0x70, 0x02, 0x03, 0x00, 'T') + "ab\xC3");
    EXPECT_FALSE(engine_payload_send(0xF0, 0x70, 0x02, payload, 0));
}

// The JSON requests among the bytes the engine got, as "code/sub text".
std::vector<std::string> json_requests(const std::string& bytes) {
    std::vector<std::string> out;
    for (size_t at = bytes.find("<T"); at != std::string::npos && at + 19 <= bytes.size();
         at = bytes.find("<T", at + 1)) {
        LinkFrame f{};
        frame_hex_decode(bytes.data() + at, f);
        if (f.cmd != 0xE0) continue;
        const size_t length = f.d2 + 256u * f.d3;
        if (length == 0 || at + 19 + length > bytes.size()) continue;
        char head[16];
        std::snprintf(head, sizeof head, "%d/%d ", f.d0, f.d1);
        out.push_back(head + bytes.substr(at + 19, length - 1));
    }
    return out;
}

TEST_F(StreamLink, StopRemembersWhatRanAndRestartsIt) {
    stream_outputs_extras_reset();
    struct Case {
        const char* what;
        bool push, ndi;
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        {"both ran",
         true,
         true,
         {R"(1/5 {"ispush":false,"language":1})", R"(4/2 {"isPush":false,"language":1})"}},
        {"only NDI ran", false, true, {R"(4/2 {"isPush":false,"language":1})"}},
        {"nothing ran", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string push =
            std::string(R"({"pushStatus":)") + (c.push ? "true" : "false") + R"(,"val":0})";
        engine_push_state_parse(push.data(), push.size());
        const std::string ndi = std::string(R"({"isPush":)") + (c.ndi ? "true" : "false") + "}";
        engine_ndi_state_parse(ndi.data(), ndi.size());
        stream_outputs_stop_remember();
        std::string bytes;
        g_engine->receive(&bytes, c.stops.empty() ? 100 : 500);
        EXPECT_EQ(json_requests(bytes), c.stops);
        EXPECT_EQ(stream_outputs_push_remembered(), c.push);
        EXPECT_EQ(stream_outputs_ndi_remembered(), c.ndi);

        bytes.clear();
        EXPECT_EQ(stream_outputs_restart(), c.push || c.ndi);
        g_engine->receive(&bytes, c.stops.empty() ? 100 : 500);
        std::vector<std::string> starts;
        for (std::string text : c.stops)
            starts.push_back(text.replace(text.find("false"), 5, "true"));
        EXPECT_EQ(json_requests(bytes), starts);
        EXPECT_FALSE(stream_outputs_push_remembered() || stream_outputs_ndi_remembered());
    }
}

// The engine's answer to a push or NDI start, as mediacore builds it, reaches the stream session
// in the poll that takes it: a refusal turns the switch off at once, an acceptance leaves it on.
TEST_F(StreamLink, SwitchAnswersReachTheStreamSession) {
    struct Case {
        const char* what;
        StreamSwitch which;
        const char* answer;
        bool on_after;
        const char* line;  // on the console, or nullptr
    };
    const Case cases[] = {
        {"push refused", StreamSwitch::Push, R"({"code":"4","deviceUuid":"X","msg":"push failed"})",
         false, "engine refused push: code 4 push failed"},
        {"push accepted", StreamSwitch::Push, R"({"code":"0","deviceUuid":"X","msg":"success"})",
         true, nullptr},
        {"push without a URL", StreamSwitch::Push,
         R"({"code":"3","deviceUuid":"X","msg":"no url"})", false,
         "engine refused push: code 3 no url"},
        {"NDI refused", StreamSwitch::Ndi, R"({"code":"4","deviceUuid":"X","msg":"ndi failed"})",
         false, "engine refused ndi: code 4 ndi failed"},
        {"NDI accepted", StreamSwitch::Ndi, R"({"code":"0","deviceUuid":"X","msg":"success"})",
         true, nullptr},
    };
    const std::string url = "rtmp://a.example/live/key";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stream_session_reset();
        indicators_reset();
        page_output_stream_urls_reset();
        page_output_stream_url_set(0, url.c_str(), url.size());
        if (c.which == StreamSwitch::Push) {
            stream_session_url_toggle(0);  // row 0 in use: the list and the push asked at once
        } else {
            stream_session_ndi_toggle();
            stream_session_engine_ndi(true);  // as the switch's timer asks
        }
        const uint8_t serial = stream_link().tx_serial;
        g_engine->receive(nullptr, 100);
        const bool push = c.which == StreamSwitch::Push;
        ASSERT_TRUE(push ? stream_session_view().push_on : stream_session_view().ndi_on);
        testing::internal::CaptureStdout();
        g_engine->answer(answer_with_payload(0xE0, push ? 0x01 : 0x04, push ? 0x05 : 0x02,
                                             std::string(c.answer) + "a", serial));
        const bool taken = poll_until_serial(serial);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(taken);
        EXPECT_EQ(push ? stream_session_view().push_on : stream_session_view().ndi_on, c.on_after);
        if (c.line) {
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        }
    }
    stream_session_reset();
    indicators_reset();
    page_output_stream_urls_reset();
}

TEST_F(StreamLink, DisplayModeSetterSendsTheConfigurationAgain) {
    for (int on : {1, 0}) {
        testing::internal::CaptureStdout();
        stream_display_mode_set(on ? 7 : 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(settings_get()->stream_display_mode, on);
        std::string bytes;
        g_engine->receive(&bytes);
        const auto sent = json_requests(bytes);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].rfind("1/0 ", 0), 0u);
        EXPECT_NE(sent[0].find(std::string("\"display_mode_Select\":") + (on ? "1" : "0")),
                  std::string::npos);
    }
}

TEST_F(StreamLink, StatePollAsksInOrder) {
    engine_state_queries_send();
    std::string bytes;
    g_engine->receive(&bytes);
    std::vector<std::pair<int, int>> asked;
    for (size_t at = bytes.find("<T"); at != std::string::npos; at = bytes.find("<T", at + 1)) {
        LinkFrame f{};
        frame_hex_decode(bytes.data() + at, f);
        asked.emplace_back(f.d0, f.d1);
    }
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{8, 0}, {8, 0x55}, {4, 0}, {1, 1}}));
}

// Every request goes out as one datagram, its payload with its frame: a request in two datagrams
// made the control program count, between them, as a sender in the middle of a frame on the
// engine's port. Only bytes longer than the engine's datagram (no request is) are cut.
TEST_F(StreamLink, EachRequestIsOneDatagram) {
    const std::string long_url = "rtmp://a.example/live/" + std::string(900, 'k');
    struct Case {
        const char* name;
        bool (*send)(const std::string& url);
        size_t least;  // bytes of the request at least
    };
    const Case cases[] = {
        {"push on (JSON)", [](const std::string&) { return engine_stream_push_send(true); }, 19},
        {"the URL list with four long URLs (the largest request)",
         [](const std::string& url) {
             std::array<EngineStreamUrl, 4> urls{
                 {{url, 0, true}, {url, 0, true}, {url, 0, true}, {url, 0, true}}};
             return engine_stream_urls_send(urls);
         },
         3600},
        {"an NDI input's source (frame, then raw bytes)",
         [](const std::string&) {
             return stream_control_send_cmd_connect_ndi_hx(1, std::string(900, 'S'), true);
         },
         900},
        {"a firmware block",
         [](const std::string&) {
             const uint8_t data[3] = {1, 2, 3};
             stream_link_block_send_a0(7, data, sizeof data);  // answers whether the link is up
             return true;
         },
         19 + 1025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.send(long_url));
        std::string bytes;
        const std::vector<size_t> sizes = g_engine->receive(&bytes);
        ASSERT_EQ(sizes.size(), 1u) << bytes.substr(0, 40);
        EXPECT_GE(sizes[0], c.least);
        EXPECT_LE(sizes[0], kEngineDatagramMax);
        EXPECT_EQ(bytes.rfind("<T", 0), 0u);
    }
    const std::string data(kEngineDatagramMax + 100, 'd');
    stream_link_send_bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    std::string bytes;
    EXPECT_EQ(g_engine->receive(&bytes), (std::vector<size_t>{kEngineDatagramMax, 100}));
    EXPECT_EQ(bytes, data);
}

struct AnswerCase {
    const char* name;
    std::string bytes;
    size_t count;  // payload count after the answer
    const char* message;
};

TEST_F(StreamLink, AnswersAndTheirFaults) {
    std::string list =
        std::string("\x01\x02", 2) + "CAM (1);192.168.1.5:5961;CAM (2);10.0.0.2:5961;";
    std::string json = R"({"isSucess":true})";
    // Twenty sources as the engine reports them, longer than the old 1680-byte buffer.
    std::string long_list = std::string("\x01\x14", 2);
    for (int i = 0; i < 20; ++i)
        long_list += "STUDIO-PC-" + std::to_string(i) + " (" + std::string(70, 'N') +
                     ");192.168.100." + std::to_string(i) + ":5961;";
    const AnswerCase cases[] = {
        {"record success", answer_with_payload(0xE1, 0x08, 0x55, json + "a", fresh_serial()), 17,
         nullptr},
        {"set ack",
         answer_with_payload(0xE0, 0x01, 0x05,
                             R"({"code":"0"})"
                             "a",
                             fresh_serial()),
         12, "input_buf {\"code\":\"0\"}\n"},
        {"ndi list", answer_with_payload(0xF1, 0x69, 0, with_sum(list), fresh_serial()),
         list.size(), "ndi_list:"},
        {"ndi list bad sum",
         answer_with_payload(0xF1, 0x69, 0, list + std::string(1, '\x00'), fresh_serial()), 0,
         "read stream 0 checksum error: dat1=0x69, dat2=0x0"},
        {"f1 without payload", frame_string(fresh_serial(), 0xF1, 0x69, 0, 0xFF, 0xFF), 0,
         "f1 receive stream 0 error: f1 69 00 ff ff"},
        {"ndi list of 20 long names",
         answer_with_payload(0xF1, 0x69, 0, with_sum(long_list), fresh_serial()), long_list.size(),
         "ndi_list:"},
        {"too long", frame_string(fresh_serial(), 0xE1, 0x01, 0x01, 5000 & 0xFF, 5000 >> 8), 0,
         "1. read stream 0 len error = 5000"},
        {"error answer", frame_string(fresh_serial(), 0xE1, 0xFF, 0xFF, 0xFF, 0xFF), 0, nullptr},
        {"short query answer", frame_string(fresh_serial(), 0xE1, 0x08, 0x00, 10, 0) + "{\"is", 0,
         "2. read stream 0 len error: readLen=4, len=10, dat1=0x8, dat2=0x0"},
        {"short set answer", frame_string(fresh_serial(), 0xE0, 0x01, 0x05, 10, 0) + "{\"co", 0,
         "2. write stream 0 len error: readLen=4, len=10, dat1=0x1, dat2=0x5"},
        {"connect", frame_string(fresh_serial(), 0x68, 1, 0, 0, 0), 0,
         "stream_control connect to 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFrame f{};
        frame_hex_decode(c.bytes.data(), f);
        testing::internal::CaptureStdout();
        g_engine->answer(c.bytes);
        ASSERT_TRUE(poll_until_serial(f.serial));
        std::string out = testing::internal::GetCapturedStdout();
        if (f.cmd != 0x68) {
            EXPECT_EQ(stream_link_payload_count(), c.count);
        }
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
    EXPECT_EQ(engine_record_success_get(), 1);
    ASSERT_EQ(g_ndi_lists.size(), 2u);
    EXPECT_EQ(g_ndi_lists[0], list);
    EXPECT_EQ(g_ndi_lists[1], long_list) << "twenty long sources come whole";
}

TEST_F(StreamLink, QueryAnswersReachTheirParsers) {
    std::string push = R"({"pushStatus":"true","val":"3"})";
    std::string ndi = R"({"isPush":"true"})";
    std::string record = R"({"isStart":"true","timeDuration":"61"})";
    uint8_t s1 = fresh_serial();
    uint8_t s2 = fresh_serial();
    uint8_t s3 = fresh_serial();
    std::string all = answer_with_payload(0xE1, 0x01, 0x01, push + "a", s1) +
                      answer_with_payload(0xE1, 0x04, 0x00, ndi + "a", s2) +
                      answer_with_payload(0xE1, 0x08, 0x00, record + "a", s3);
    g_engine->answer(all);  // three answers in one datagram
    ASSERT_TRUE(poll_until_serial(s3));
    EXPECT_EQ(engine_push_status_get(), 1);
    EXPECT_EQ(engine_push_val_get(), 3);
    EXPECT_EQ(engine_ndi_push_get(), 1);
    EXPECT_EQ(engine_record_active_get(), 1);
    EXPECT_EQ(engine_record_elapsed_get(), 61);
}

// Only the engine's port may speak on the link; a stranger's frames are dropped unread and do
// not change where requests go.
TEST_F(StreamLink, DatagramsFromAForeignPortAreDropped) {
    uint16_t stranger_port = 0;
    int stranger = testing_support::loopback_udp_socket(&stranger_port);
    uint8_t serial = fresh_serial();
    g_engine->answer(answer_with_payload(0xE1, 0x01, 0x01,
                                         R"({"pushStatus":true,"val":1})"
                                         "a",
                                         serial),
                     stranger);
    EXPECT_FALSE(testing_support::wait_until(
        [&] {
            stream_link_poll();
            return stream_link().ack_serial == serial;
        },
        std::chrono::milliseconds(300)));
    EXPECT_EQ(engine_push_status_get(), 0);
    close(stranger);

    std::string bytes;
    ASSERT_TRUE(engine_ndi_status_query());
    EXPECT_FALSE(g_engine->receive(&bytes).empty());
}

}  // namespace

namespace {

// Push URLs carry stream keys: the console never shows one, the engine gets them whole.
TEST_F(StreamLink, UrlListPrintsMaskedKeysAndSendsThemWhole) {
    std::array<EngineStreamUrl, 4> urls{{{"rtmp://a.example/live2/secret-key-1", 0, true},
                                         {"rtmp://b.example/app/other?auth=secret2", 0, true},
                                         {"rtmp://", 0, false},
                                         {"rtmp://", 0, false}}};
    testing::internal::CaptureStdout();
    ASSERT_TRUE(engine_stream_urls_send(urls));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;
    EXPECT_NE(out.find("rtmp://a.example/live2/****"), std::string::npos) << out;
    EXPECT_NE(out.find("--stream cmd -- url_list_en[0] =1, status =0"), std::string::npos);
    std::string bytes;
    g_engine->receive(&bytes);
    EXPECT_NE(bytes.find("rtmp://a.example/live2/secret-key-1"), std::string::npos);
    EXPECT_NE(bytes.find("rtmp://b.example/app/other?auth=secret2"), std::string::npos);
}

TEST_F(StreamLink, AnswerSplitAcrossDatagramsIsParsed) {
    uint8_t serial = fresh_serial();
    std::string answer = answer_with_payload(0xE1, 0x04, 0x00,
                                             R"({"isPush":true})"
                                             "a",
                                             serial);
    g_engine->answer(answer.substr(0, 9));
    g_engine->answer(answer.substr(9, 15));
    g_engine->answer(answer.substr(24));
    ASSERT_TRUE(poll_until_serial(serial));
    EXPECT_EQ(engine_ndi_push_get(), 1);
}

}  // namespace

namespace {

TEST_F(StreamLink, FirmwareBlocksOnTheWire) {
    const std::string data(3, '\x01');
    uint8_t serial = next_serial();
    stream_link_block_send_a0(0x0102, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    std::string bytes;
    g_engine->receive(&bytes);
    std::string payload = data + std::string(1021, '\0');
    EXPECT_EQ(bytes, frame_string(serial, 0x9A, 0xA0, 0x00, 0x02, 0x01, 'T') + with_sum(payload));

    serial = next_serial();
    bytes.clear();
    stream_link_block_send_a6(0x0102, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    g_engine->receive(&bytes);
    EXPECT_EQ(bytes.substr(0, 19), frame_string(serial, 0x9A, 0xA6, 0x02, 0x01, 0x00, 'T'));
    EXPECT_EQ(bytes.size(), 19u + 1025u);

    // A block longer than 1024 bytes is not sent.
    const std::string too_long(1025, 'x');
    EXPECT_EQ(stream_link_block_send_a0(1, reinterpret_cast<const uint8_t*>(too_long.data()),
                                        too_long.size()),
              0);
    EXPECT_TRUE(g_engine->receive(nullptr, 100).empty());
}

TEST_F(StreamLink, AcknowledgedBlockAndSilentEngine) {
    const uint8_t data[] = {1, 2, 3};
    // The engine acknowledges the block's serial a moment later.
    const uint8_t serial = next_serial();
    std::thread engine([&] {
        g_engine->receive(nullptr);
        g_engine->answer(frame_string(serial, 0x9A, 0xA0, 0, 5, 0));
    });
    EXPECT_EQ(stream_link_block_send_a0_acked(5, data, sizeof data), 1);
    engine.join();

    testing::internal::CaptureStdout();
    EXPECT_EQ(stream_link_block_send_a0_acked(6, data, sizeof data), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("1. stream control no ack"),
              std::string::npos);
    g_engine->receive(nullptr);
}

// An engine that stops answering (killed, or starting again) never holds the sender: requests
// beyond the flow limit go out at once, and the link is not taken down by a wait that ran out.
TEST_F(StreamLink, ASilentEngineNeverHoldsTheSender) {
    const uint8_t serial = fresh_serial();
    g_engine->answer(frame_string(serial, 0x68, 0x01, 0, 0, 0));
    ASSERT_TRUE(poll_until_serial(serial));
    testing::internal::CaptureStdout();
    uint8_t payload[] = {'{', '}', 0, 0};
    for (int i = 0; i < kLinkMaxOutstanding + 5; ++i)
        EXPECT_EQ(stream_link_send_payload(0xE1, 8, 0, 3, 0, payload, sizeof payload), 1) << i;
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("can't receive"), std::string::npos);
    g_engine->receive(nullptr);
    // The engine answers again: the link is back in step for the next test.
    const uint8_t last = stream_link().tx_serial;
    g_engine->answer(frame_string(last, 0xE1, 8, 0, 0, 0));
    ASSERT_TRUE(poll_until_serial(last));
}

// A request to an engine port nobody listens on (the engine was killed) comes back refused: the
// engine is quiet at once, before any poll waited out, and an answer makes it heard again. A
// request sent before the port closed is said to be cut off by the engine's stop; one sent after
// its return, left unanswered, is not.
TEST_F(StreamLink, AClosedEnginePortMakesTheEngineQuietAtOnce) {
    engine_watch_reset();
    const uint32_t before = static_cast<uint32_t>(now_ms());
    EXPECT_EQ(engine_unanswered_reason(before), "the media engine did not answer");
    uint16_t closed_port = 0;
    close(testing_support::loopback_udp_socket(&closed_port));
    host::set_port(kEngineCommandPort, closed_port);
    ASSERT_TRUE(stream_link_init());
    EXPECT_FALSE(engine_watch_quiet());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(testing_support::wait_until([] {
        engine_record_status_query();
        stream_link_poll();
        return engine_watch_quiet();
    }));
    EXPECT_EQ(engine_watch_polled(1000), EngineWatchEvent::Quiet);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("media engine quiet: its port is closed"),
              std::string::npos);
    EXPECT_EQ(engine_unanswered_reason(before), "the media engine stopped before it answered");
    // Back on the engine's port: its answer is its return.
    host::set_port(kEngineCommandPort, g_engine->port());
    ASSERT_TRUE(stream_link_init());
    const uint8_t serial = fresh_serial();
    g_engine->receive(nullptr);
    g_engine->answer(frame_string(serial, 0x68, 0x01, 0, 0, 0));
    ASSERT_TRUE(poll_until_serial(serial));
    EXPECT_FALSE(engine_watch_quiet());
    EXPECT_EQ(engine_watch_polled(2000), EngineWatchEvent::Back);
    const uint64_t back = now_ms();
    ASSERT_TRUE(testing_support::wait_until([&] { return now_ms() > back; }));
    EXPECT_EQ(engine_unanswered_reason(static_cast<uint32_t>(now_ms())),
              "the media engine did not answer");
    engine_watch_reset();
}

TEST_F(StreamLink, RateLimitedRequestGoesOutOncePerSecond) {
    // Nobody answers: the link is down, as a silent engine leaves it, so the request waits only
    // the short time of a link that is down.
    stream_link().up = 0;
    stream_link_rate_limited_request(7);  // may answer 0 (nobody answers); it was sent
    std::string bytes;
    g_engine->receive(&bytes);
    EXPECT_NE(bytes.find(frame_string(stream_link().tx_serial, 0x68, 0x52, 7, 0, 0, 'T')),
              std::string::npos);
    const uint8_t serial = stream_link().tx_serial;
    EXPECT_EQ(stream_link_rate_limited_request(8), 0u);  // within 1000 ms: not sent
    EXPECT_EQ(stream_link().tx_serial, serial);
}

TEST_F(StreamLink, OneDatagramAndTheRingHelpers) {
    const uint8_t data[] = {'a', 'b', 'c'};
    EXPECT_TRUE(stream_link_send_datagram(data, sizeof data));
    std::string bytes;
    EXPECT_EQ(g_engine->receive(&bytes), (std::vector<size_t>{3}));
    EXPECT_EQ(bytes, "abc");

    ByteRing* ring = stream_link_ring_alloc();
    EXPECT_EQ(ring->end, 4095u);
    delete ring;

    // Fed bytes are parsed like received ones.
    const uint8_t serial = fresh_serial();
    g_engine->receive(nullptr);
    const std::string answer = frame_string(serial, 0x68, 0x01, 0x11, 0x22, 0x33);
    stream_link_feed(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
    ASSERT_TRUE(poll_until_serial(serial));
    EXPECT_EQ(stream_link_answer_word(), 0x33221101u);
    EXPECT_EQ(stream_link_up(), 1);
}

}  // namespace
