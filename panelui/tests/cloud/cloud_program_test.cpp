// The control program as a process with the cloud on a broker of the test's own: it logs in with
// its serial-derived identity once the carrier is up, runs a framed command published to its
// command topic and publishes the answer on its update topic; the login constant and the password
// never reach its output.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "common/link_frame.h"
#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/tests/support/panel_program.h"
#include "platform/testing/unfinished_senders.h"

using namespace panel_testing;

namespace {

constexpr const char* kProgramSerial = "ABCDEFGHIJKLMNOPQRST";

TEST(CloudProgram, AnswersACloudCommandOnItsUpdateTopic) {
    PanelProgram program;
    ProgramCloud cloud(program, kProgramSerial);
    ASSERT_TRUE(cloud.ok());
    ASSERT_TRUE(program.start("cpanel"));

    EXPECT_TRUE(testing_support::wait_until(
        [&] { return cloud.broker().log().find(cloud.client_id()) != std::string::npos; },
        kProgramWait))
        << cloud.broker().log() << program.output();
    ASSERT_TRUE(cloud.wait_subscribed()) << cloud.broker().log();

    const std::string answer = cloud.run(0xE1, 3, 48, "{}");
    ASSERT_FALSE(answer.empty()) << program.output();
    EXPECT_NE(answer.find("\"devicename\":\"pemo_dax\""), std::string::npos) << answer;
    EXPECT_NE(answer.find(std::string("\"serialnumber\":\"") + kProgramSerial), std::string::npos);
    EXPECT_EQ(answer.back(), 'a');

    const std::string password =
        cloud_identity_make("pemo_dax", kProgramSerial, kProgramCloudKey).password;
    const std::string output = program.output();
    EXPECT_EQ(output.find(kProgramCloudKey), std::string::npos);
    EXPECT_EQ(output.find(password), std::string::npos);
    EXPECT_EQ(cloud.broker().log().find(password), std::string::npos);
}

// Answers whether the PC's socket got the answer that begins like `answer` (its first 10
// characters: command, serial, sub-code), polling for at most `wait_ms`.
bool pc_answered(int pc, const LinkFrameText& answer, int wait_ms) {
    pollfd p{pc, POLLIN, 0};
    char buffer[256];
    if (poll(&p, 1, wait_ms) <= 0) return false;
    const ssize_t n = recv(pc, buffer, sizeof buffer, 0);
    return n >= 10 && std::string(buffer, 10) == std::string(answer.data(), 10);
}

// The cloud and a PC that never spoke before send a command at the same moment, once every channel
// has an owner and the cloud's channel is the one idle longest (four new PCs asked after it), so
// that the cloud is a new source itself: both are answered, the cloud on its update topic and the
// PC to its socket.
TEST(CloudProgram, TheCloudAndANewPcAskingAtOnceAreBothAnswered) {
    PanelProgram program;
    ProgramCloud cloud(program, kProgramSerial);
    ASSERT_TRUE(cloud.ok());
    const int remote_port = testing_support::free_udp_port();
    program.env_set("PEMO_PORT_1000", std::to_string(remote_port));
    ASSERT_TRUE(program.start("cpanel"));
    ASSERT_TRUE(cloud.wait_subscribed()) << cloud.broker().log();
    ASSERT_FALSE(cloud.run(0xE1, 3, 48, "{}").empty()) << program.output();

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(remote_port));
    const auto ask = [&](int pc, uint8_t serial) {
        LinkFrame frame{0, serial, 0x68, 1, 0, 0, 0, 0};
        const LinkFrameText request = frame_text(frame, 'T');
        sendto(pc, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
        return frame_text(frame, 'F');
    };
    const int rounds = 30;
    int pcs_answered = 0, cloud_answered = 0;
    for (int round = 0; round < rounds; ++round) {
        const uint8_t serial = static_cast<uint8_t>(round + 1);
        for (int warm = 0; warm < 4; ++warm) {
            const int pc = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const LinkFrameText answer = ask(pc, serial);
            EXPECT_TRUE(pc_answered(pc, answer, 20000)) << round << " " << warm;
            close(pc);
        }
        const int pc = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const size_t before = cloud.peer().received().size();
        const LinkFrameText answer = ask(pc, serial);
        cloud.peer().publish("edge_sub/" + cloud.client_id(),
                             ProgramCloud::command(0xE1, 3, 48, "{}", serial), 0);
        bool pc_got = false, cloud_got = false;
        testing_support::wait_until(
            [&] {
                pc_got = pc_got || pc_answered(pc, answer, 5);
                for (const std::string& m : cloud.received_since(before)) {
                    LinkFrame f{};
                    if (m.size() < kLinkFrameTextSize || m.rfind("<F", 0) != 0) continue;
                    frame_hex_decode(m.data(), f);
                    cloud_got = cloud_got ||
                                (f.serial == serial && f.cmd == 0xE1 && f.d0 == 3 && f.d1 == 48);
                }
                return pc_got && cloud_got;
            },
            std::chrono::seconds(20));
        pcs_answered += pc_got;
        cloud_answered += cloud_got;
        close(pc);
    }
    std::printf("the cloud and a new PC at once: PC %d of %d answered, cloud %d of %d\n",
                pcs_answered, rounds, cloud_answered, rounds);
    EXPECT_EQ(pcs_answered, rounds) << program.output();
    EXPECT_EQ(cloud_answered, rounds);
}

// The cloud's commands are answered in time while PCs on port 1000 trickle half frames, and again
// soon after a flood of headers whose payload never comes: other sources' unfinished frames cost
// only themselves. In time is the cloud's own round trip through the broker asked alone (half a
// second on a quiet machine, two on two busy cores) and 1.5 s, at least 2 s: an ask that waits for
// the flood (its senders' 2-s payloads, or a pass for every few of them) takes longer.
TEST(CloudProgram, TheCloudIsAnsweredWhileOtherSendersLeaveFramesUnfinished) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    PanelProgram program;
    ProgramCloud cloud(program, kProgramSerial);
    ASSERT_TRUE(cloud.ok());
    const int remote_port = testing_support::free_udp_port();
    program.env_set("PEMO_PORT_1000", std::to_string(remote_port));
    ASSERT_TRUE(program.start("cpanel"));
    ASSERT_TRUE(cloud.wait_subscribed()) << cloud.broker().log();
    ASSERT_FALSE(cloud.run(0xE1, 3, 48, "{}").empty()) << program.output();
    long long alone_ms = 0;
    for (int ask = 0; ask < 3; ++ask) {
        const auto asked_at = Clock::now();
        ASSERT_FALSE(cloud.run(0xE1, 3, 48, "{}").empty()) << program.output();
        alone_ms = std::max<long long>(
            alone_ms, std::chrono::duration_cast<milliseconds>(Clock::now() - asked_at).count());
    }
    const long long held_ms = std::max<long long>(2000, alone_ms + 1500);

    LinkFrame header{0, 0x33, 0xE1, 0x01, 0x01, 99, 0, 0};
    const LinkFrameText header_text = frame_text(header, 'T');
    struct Case {
        const char* name;
        testing_support::UnfinishedSending sending;
        milliseconds settle;  // the asks from this long after the sending on are held in time
    };
    const Case cases[] = {
        {"ten PCs trickling half frames",
         {"<T0001e103", 10, 80, milliseconds(8000)},
         milliseconds(-8000)},
        {"500 PCs sending headers without payload in 2 s",
         {std::string(header_text.data(), header_text.size()), 0, 500, milliseconds(2000)},
         milliseconds(2000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = Clock::now();
        testing_support::UnfinishedSenders senders(remote_port, c.sending);
        const auto held_from = start + c.sending.duration + c.settle;
        const auto until = start + c.sending.duration + milliseconds(6000);
        int asked = 0, answered = 0;
        long long slowest_ms = 0;
        while (Clock::now() < until) {
            const auto asked_at = Clock::now();
            const std::string answer = cloud.run(0xE1, 3, 48, "{}");
            const long long ms =
                std::chrono::duration_cast<milliseconds>(Clock::now() - asked_at).count();
            if (asked_at >= held_from) {
                ++asked;
                if (!answer.empty() && ms <= held_ms) ++answered;
                if (ms > slowest_ms) slowest_ms = ms;
            }
            std::this_thread::sleep_until(asked_at + milliseconds(1000));
        }
        senders.join();
        std::printf(
            "the cloud, %s: %d of %d answered within %lld ms (alone: %lld ms), slowest "
            "%lld ms\n",
            c.name, answered, asked, held_ms, alone_ms, slowest_ms);
        EXPECT_EQ(answered, asked) << program.output();
    }
}

// Whether the cloud got the error answer of the command with `serial` since message `before`.
bool refusal_came(ProgramCloud& cloud, size_t before, uint8_t serial) {
    for (const std::string& m : cloud.received_since(before)) {
        if (m.size() < kLinkFrameTextSize || m.rfind("<F", 0) != 0) continue;
        LinkFrame f{};
        frame_hex_decode(m.data(), f);
        if (f.serial == serial && f.d0 == 0xFF && f.d3 == 0xFF) return true;
    }
    return false;
}

// The running program answers the cloud as it answers a PC: a device command that ran (68 01, its
// values), the serial number read (F1 44, the frame and its payload in one message) and a refused
// one (68 7E) each publish their answer; a command that answers a PC nothing publishes nothing (the
// cloud once heard only refusals and JSON answers).
TEST(CloudProgram, TheCloudIsAnsweredAsAPcIs) {
    PanelProgram program;
    ProgramCloud cloud(program, kProgramSerial);
    ASSERT_TRUE(cloud.ok());
    ASSERT_TRUE(program.start("cpanel"));
    ASSERT_TRUE(cloud.wait_subscribed()) << cloud.broker().log();
    ASSERT_FALSE(cloud.run(0xE1, 3, 52, "{}").empty()) << program.output();
    struct Case {
        const char* name;
        LinkFrame request;
        std::string answer;  // the message expected, "" for none
    };
    auto text = [](LinkFrame f, char kind) {
        const LinkFrameText t = frame_text(f, kind);
        return std::string(t.data(), t.size());
    };
    uint8_t sum = 0;
    for (char c : std::string(kProgramSerial))
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    const Case cases[] = {
        {"device type",
         {0, 0x61, 0x68, 1, 0, 0, 0, 0},
         text({0, 0x61, 0x68, 1, 0x41, 5, 0, 0}, 'F')},
        {"serial number",
         {0, 0x62, 0xF1, 0x44, 3, 0, 0, 0},
         text({0, 0x62, 0xF1, 0x44, 3, 21, 0, 0}, 'F') + kProgramSerial + static_cast<char>(sum)},
        {"a device command without a row",
         {0, 0x63, 0x68, 0x7E, 0, 0, 0, 0},
         text({0, 0x63, 0x68, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 'F')},
        {"another F1 code: nothing", {0, 0x64, 0xF1, 0x45, 0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = cloud.peer().received().size();
        ASSERT_TRUE(cloud.peer().publish("edge_sub/" + cloud.client_id(), text(c.request, 'T'), 0));
        // A JSON read after it: once its answer came, every answer of the case has come.
        ASSERT_FALSE(cloud.run(0xE1, 3, 52, "{}").empty()) << program.output();
        std::vector<std::string> got;
        for (const std::string& m : cloud.received_since(before)) {
            LinkFrame f{};
            if (m.size() >= kLinkFrameTextSize) frame_hex_decode(m.data(), f);
            if (f.serial == c.request.serial) got.push_back(m);
        }
        EXPECT_EQ(got, c.answer.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{c.answer});
    }
}

// A cloud command whose payload came short is refused once its time is up; the cloud's next
// command (from anyone: the cloud is one source) is then read as a command. It was once taken for
// the rest of the payload and lost, 2.5-3.9 s after the short one.
TEST(CloudProgram, ACommandAfterARefusedShortPayloadIsAnswered) {
    using std::chrono::milliseconds;
    PanelProgram program;
    ProgramCloud cloud(program, kProgramSerial);
    ASSERT_TRUE(cloud.ok());
    ASSERT_TRUE(program.start("cpanel"));
    ASSERT_TRUE(cloud.wait_subscribed()) << cloud.broker().log();
    ASSERT_FALSE(cloud.run(0xE1, 3, 52, "{}").empty()) << program.output();
    const milliseconds afters[] = {milliseconds(0), milliseconds(1500)};
    uint8_t serial = 0x60;
    for (const milliseconds after : afters) {
        SCOPED_TRACE(std::to_string(after.count()) + " ms");
        ++serial;
        const std::string whole = ProgramCloud::command(0xE1, 3, 52, "{}", serial);
        const size_t before = cloud.peer().received().size();
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(cloud.peer().publish("edge_sub/" + cloud.client_id(),
                                         whole.substr(0, whole.size() - 2), 0));
        // The refusal: the error answer of that command.
        const bool refused = testing_support::wait_until(
            [&] { return refusal_came(cloud, before, serial); }, std::chrono::seconds(20));
        const long long refused_ms =
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - sent)
                .count();
        ASSERT_TRUE(refused) << program.output();
        std::this_thread::sleep_for(after);  // the time after the refusal is the case
        const bool answered = !cloud.run(0xE1, 3, 52, "{}").empty();
        std::printf("the cloud, %lld ms after the refusal (%lld ms): %s\n",
                    static_cast<long long>(after.count()), refused_ms,
                    answered ? "answered" : "not answered");
        EXPECT_TRUE(answered) << program.output();
    }
}

// A cloud message whose command cannot be run (a payload announced at 65,535 bytes, about 1 MB
// carried) costs only itself: it is refused with the error answer and a line in the story, and a
// command sent right after it is answered (it was once taken for the refused message's payload,
// with no answer and no line, when sent within about 2 s).
TEST(CloudProgram, ACommandRightAfterAnOversizeMessageIsAnswered) {
    PanelProgram program;
    ProgramCloud cloud(program, kProgramSerial);
    ASSERT_TRUE(cloud.ok());
    ASSERT_TRUE(program.start("cpanel"));
    ASSERT_TRUE(cloud.wait_subscribed()) << cloud.broker().log();
    ASSERT_FALSE(cloud.run(0xE1, 3, 52, "{}").empty()) << program.output();

    const uint8_t serial = 0x71;
    LinkFrame frame{0, serial, 0xE1, 3, 52, 0xFF, 0xFF, 0};
    const LinkFrameText text = frame_text(frame, 'T');
    const size_t before = cloud.peer().received().size();
    ASSERT_TRUE(
        cloud.peer().publish("edge_sub/" + cloud.client_id(),
                             std::string(text.data(), text.size()) + std::string(1 << 20, 'x'), 0));
    EXPECT_FALSE(cloud.run(0xE1, 3, 52, "{}").empty()) << program.output();
    // The refusal is answered from the main loop, maybe after the command that followed it.
    EXPECT_TRUE(testing_support::wait_until([&] { return refusal_came(cloud, before, serial); }))
        << program.output();
    std::ifstream in(program.root() + "/tmp/appliance.log");
    const std::string story((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(story.find("cloud command E1 refused: its payload is longer than 4096 bytes"),
              std::string::npos)
        << story;
}

// The messages the program's output says its full send queue dropped: one for a line without a
// count, N for "(N dropped since the last line)" and for "N more messages dropped".
uint64_t said_dropped(const std::string& output) {
    uint64_t total = 0;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        unsigned long long n = 0;
        if (line.rfind("cloud send queue full", 0) == 0) {
            const size_t count = line.find(" (", line.find("dropped"));
            total += count == std::string::npos ? 1 : std::stoull(line.substr(count + 2));
        } else if (std::sscanf(line.c_str(), "cloud send queue: %llu more messages dropped", &n) ==
                   1) {
            total += n;
        }
    }
    return total;
}

// A burst of 300 cloud commands (the language read; all of them fit the arrival backlog, 8 KB a
// source, so each one runs): the answers the 20-deep send queue could not hold are said dropped,
// with their count, so what reached the cloud and what was said dropped add up to 300.
TEST(CloudProgram, AnswersABurstCannotHoldAreSaidDropped) {
    PanelProgram program;
    ProgramCloud cloud(program, kProgramSerial);
    ASSERT_TRUE(cloud.ok());
    ASSERT_TRUE(program.start("cpanel"));
    ASSERT_TRUE(cloud.wait_subscribed()) << cloud.broker().log();
    ASSERT_FALSE(cloud.run(0xE1, 3, 48, "{}").empty()) << program.output();

    const size_t before = cloud.peer().received().size();
    constexpr int kBurst = 300;
    for (int i = 0; i < kBurst; ++i)
        ASSERT_TRUE(cloud.peer().publish(
            "edge_sub/" + cloud.client_id(),
            ProgramCloud::command(0xE1, 3, 52, "{}", static_cast<uint8_t>(i)), 0));
    const auto answered = [&] {
        size_t n = 0;
        for (const std::string& m : cloud.received_since(before)) {
            LinkFrame f{};
            if (m.size() < kLinkFrameTextSize || m.rfind("<F", 0) != 0) continue;
            frame_hex_decode(m.data(), f);
            n += f.cmd == 0xE1 && f.d0 == 3 && f.d1 == 52;
        }
        return n;
    };
    size_t got = 0;
    uint64_t dropped = 0;
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            got = answered();
            dropped = said_dropped(program.output());
            return got + dropped >= kBurst;
        },
        std::chrono::seconds(120)));
    std::printf("a burst of %d cloud commands: %zu answers reached the cloud, %llu said dropped\n",
                kBurst, got, static_cast<unsigned long long>(dropped));
    const std::string output = program.output();
    EXPECT_EQ(got + dropped, static_cast<uint64_t>(kBurst))
        << testing_support::occurrences(output, "Message arrived") << " arrived, "
        << testing_support::occurrences(output, "Waiting for up to") << " published\n"
        << testing_support::lines_with(output, {"cloud", "dropped", "refused"}).substr(0, 20000);
    EXPECT_GT(dropped, 0u);
    // The appliance's story tells the drops too.
    std::ifstream in(program.root() + "/tmp/appliance.log");
    const std::string story((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(
        story.find("panelui: cloud send queue full (20 messages): the oldest message dropped"),
        std::string::npos)
        << story;
}

}  // namespace
