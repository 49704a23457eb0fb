// VISCA framing and replies against fake cameras on loopback: raw and VISCA-over-IP datagrams,
// sequence numbers, the reply rules of the wait modes, datagram splitting, unknown senders and
// two threads on two cameras.
#include "panelui/network/visca.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "common/time_util.h"
#include "panelui/tests/support/camera_fixture.h"

using namespace camera_testing;
using testing_support::occurrences;

namespace {

// Runs one command builder at a time against the fake camera on channel 0. The context is a member
// and not a local of run(), so a test can look at the reply and its length after the call.
class Visca : public OneCameraTest {
  protected:
    // A reply that is not coming is waited for as the program waits.
    uint8_t run(int wait_mode, uint8_t (*builder)(ViscaContext&, uint8_t),
                uint32_t reply_timeout_ms = kReplyComesWithinMs) {
        std::lock_guard<std::recursive_mutex> guard(camera_lock());
        // Starts from a fresh context, so a reply or a flag left by an earlier command cannot
        // influence this one.
        ctx = ViscaContext{};
        ctx.wait_mode = wait_mode;
        ctx.reply_timeout_ms = reply_timeout_ms;
        return builder(ctx, 1);
    }

    ViscaContext ctx;
};

// Comparing sizes keeps the order of the datagrams and makes a failure print three numbers instead
// of thousands of bytes.
std::vector<size_t> sizes_of(const std::vector<Bytes>& datagrams) {
    std::vector<size_t> out;
    for (const Bytes& d : datagrams)
        out.push_back(d.size());
    return out;
}

TEST_F(Visca, RawZoomStopIsOnePacket) {
    EXPECT_EQ(run(kViscaSendOnly, visca_zoom_stop), kViscaOk);
    ASSERT_TRUE(camera.wait_received(1));
    EXPECT_EQ(hex_of(camera.received()[0]), "81 01 04 07 00 FF");
}

TEST_F(Visca, OverIpHeaderOnPort52381AndOnTheProtocolFlag) {
    // A camera on the documented VISCA-over-IP port, on an address of its own so that no other
    // test meets it.
    FakeViscaCamera over_ip(52381, "127.0.0.77");
    ASSERT_TRUE(over_ip.ok()) << "port 52381 of 127.0.0.77 is taken";
    const uint8_t ip[4] = {127, 0, 0, 77};
    attach(1, over_ip, ip);
    camera_channel_set(1);
    // The flag is off, so the header seen below can only come from the port number.
    EXPECT_EQ(camera_protocol_get(1), 0);
    EXPECT_EQ(run(kViscaWaitCompletion, visca_zoom_stop), kViscaOk);
    // The expected bytes are the type 01 00, the length 00 06 (the six bytes from 81 to FF), four
    // bytes of sequence number, then the plain VISCA message.
    ASSERT_TRUE(over_ip.wait_received(1));
    // The first packet of a channel after start carries sequence 0xFFFFFFF1.
    EXPECT_EQ(hex_of(over_ip.received()[0]), "01 00 00 06 FF FF FF F1 81 01 04 07 00 FF");

    // Protocol flag on a raw port: inquiries take type 01 10, and the over-IP reply is read.
    camera_channel_set(0);
    camera_protocol_set(0, 1);
    camera.set_focus_mode(3);
    uint32_t mode = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(camera_lock());
        // Only the wait mode changes; the reply timeout is still the one that run() set above.
        ctx.wait_mode = kViscaWaitReply;
        EXPECT_EQ(visca_focus_mode_inquiry(ctx, 1, &mode), kViscaOk);
    }
    EXPECT_EQ(mode, 3u);
    ASSERT_TRUE(camera.wait_received(1));
    // The sequence starts at FFFFFFF1 here too, although channel 1 has already sent a packet: each
    // channel counts for itself. The length is 00 05 for the shorter inquiry.
    EXPECT_EQ(hex_of(camera.received()[0]), "01 10 00 05 FF FF FF F1 81 09 04 38 FF");
}

TEST_F(Visca, ReplyRulesOfTheWaitModes) {
    struct Case {
        const char* name;
        int wait_mode;
        std::vector<Bytes> replies;
        // kViscaOk means that an answer came, not that the camera carried out the command: the
        // error reply 90 60 02 FF gives it as well.
        uint8_t result;
        // Compared without the over-IP header, and only for cases that succeed.
        const char* accepted;  // the reply taken
        // Mode 1 stops at 90 41 FF, so 90 51 FF is still to come and counts as 1. Mode 2 has used
        // up both replies, which leaves 0.
        int leftover;          // replies still to come after it
    };
    const Case cases[] = {
        {"mode 1 takes the acknowledgement",
         kViscaWaitReply,
         {{0x90, 0x41, 0xFF}, {0x90, 0x51, 0xFF}},
         kViscaOk,
         "90 41 FF",
         1},
        {"mode 2 skips it for the completion",
         kViscaWaitCompletion,
         {{0x90, 0x41, 0xFF}, {0x90, 0x51, 0xFF}},
         kViscaOk,
         "90 51 FF",
         0},
        {"error reply 6y is answered",
         kViscaWaitReply,
         {{0x90, 0x60, 0x02, 0xFF}},
         kViscaOk,
         "90 60 02 FF",
         0},
        {"over-IP reply",
         kViscaWaitReply,
         {{0x01, 0x11, 0x00, 0x03, 0, 0, 0, 1, 0x90, 0x51, 0xFF}},
         kViscaOk,
         "90 51 FF",
         0},
        {"answer with a zero data byte",
         kViscaWaitReply,
         {{0x90, 0x50, 0x00, 0x00, 0xFF}},
         kViscaOk,
         "90 50 00 00 FF",
         0},
        {"acknowledgement and completion in one datagram",
         kViscaWaitCompletion,
         {{0x90, 0x41, 0xFF, 0x90, 0x51, 0xFF}},
         kViscaOk,
         "90 51 FF",
         0},
        {"mode 2 with only an acknowledgement",
         kViscaWaitCompletion,
         {{0x90, 0x41, 0xFF}},
         kViscaFail,
         "",
         0},
        {"no terminator", kViscaWaitReply, {Bytes(70, 0x90)}, kViscaFail, "", 0},
        {"no reply", kViscaWaitReply, {}, kViscaFail, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera_slot_clear(0);
        camera.script_next(c.replies);
        EXPECT_EQ(run(c.wait_mode, visca_zoom_stop,
                      c.result == kViscaOk ? kReplyComesWithinMs : kViscaByteTimeoutMs),
                  c.result);
        if (c.result == kViscaOk) {
            EXPECT_EQ(hex_of(Bytes(ctx.reply, ctx.reply + ctx.reply_length)), c.accepted);
        }
        // A reply still on its way must not meet the next case.
        CameraReply late;
        // Clearing the slot at the start of the next case is not enough, because the late reply
        // may arrive after that and be taken for the next answer. So it is waited for and removed
        // here.
        for (int i = 0; i < c.leftover; ++i)
            EXPECT_TRUE(camera_slot_take(0, late, 5000));
    }
}

// 2500 = 2 * 1152 + 196, so the last datagram carries the rest and is not padded.
TEST_F(Visca, LongSendsAreCutInto1152ByteDatagrams) {
    const Bytes data(2500, 0x42);
    const uint8_t ip[4] = {127, 0, 0, 1};
    to_viscaudp(ip, camera.port(), data.data(), data.size());
    ASSERT_TRUE(camera.wait_received(3));
    EXPECT_EQ(sizes_of(camera.received()), (std::vector<size_t>{1152, 1152, 196}));
}

// Atomic because lines are also logged while replies are received, which need not happen on the
// test's own thread.
std::atomic<uint64_t> g_log_clock{7000000};
uint64_t log_clock() {
    return g_log_clock.load();
}

// Each sent and received datagram on the console: the first at once, then at most one per period
// with the count of those it stands for.
TEST_F(Visca, SendAndReceiveLinesAreBounded) {
    set_test_clock(log_clock);
    // Forgets what earlier tests logged, so that the first datagram here is printed at once.
    visca_console_reset();
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(kViscaWaitCompletion, visca_zoom_stop), kViscaOk);  // answered by ack, done
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run(kViscaWaitCompletion, visca_zoom_stop), kViscaOk);  // held back
    // Ends the period. Of the five commands sent in all, the first was printed and three were held
    // back, so the next line stands for 3 + 1 = 4. Each command brings two replies: one completion
    // and six further replies are held back, and the next acknowledgement makes 8.
    g_log_clock += kViscaLogPeriodMs;
    EXPECT_EQ(run(kViscaWaitCompletion, visca_zoom_stop), kViscaOk);
    // Every reply was read, so its lines (printed before the reply is queued) are out.
    const std::string out = testing::internal::GetCapturedStdout();
    set_test_clock(nullptr);

    const std::string port = std::to_string(camera.port());
    // The bytes 7F 00 00 01 read as a little-endian number are 0x0100007F, which is 16777343.
    const std::string loopback = "IP=16777343,0x100007f";  // 127.0.0.1 as the socket holds it
    EXPECT_NE(out.find("==dbg to_viscaudp,67 :81 01 04 07 00 ff \n"), std::string::npos) << out;
    EXPECT_NE(
        out.find("send_rem_port=" + port + "," + loopback + "\n\nto[127.0.0.1 : " + port + "]\n"),
        std::string::npos)
        << out;
    EXPECT_NE(
        out.find("send_rem_port=" + port + "," + loopback + " (4 datagrams since the last line)\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(occurrences(out, "send_rem_port="), 2u) << out;
    EXPECT_EQ(occurrences(out, "==dbg to_viscaudp,67 :"), 2u) << out;

    // The first reply (the acknowledgement 90 41 FF) shows in its console form: control bytes as
    // '.', bytes that are no part of a UTF-8 character as "\xNN".
    EXPECT_NE(
        out.find("[127.0.0.1 : " + port + "]#--rem_port=" + port +
                 "\n--recv:\\x90A\\xFF ,len:3\nrecv_rem_port=" + port + "," + loopback + "\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(" (8 datagrams since the last line)\n"), std::string::npos)
        << "the acknowledgement of the last command stands for the seven before it" << out;
    EXPECT_EQ(occurrences(out, "recv_rem_port="), 2u) << out;
}

// Each call has exactly one value out of range, with the others put back, so each refusal has a
// single cause. A receiver of 8 would otherwise turn the header into 88, which is the broadcast
// header.
TEST_F(Visca, AddressesOutOfRangeSendNothing) {
    ViscaPacket packet;
    packet.bytes[1] = 0x01;
    packet.length = 2;
    ViscaContext bad;
    EXPECT_EQ(visca_send_packet(bad, 8, packet), kViscaFail);
    bad.sender = 8;
    EXPECT_EQ(visca_send_packet(bad, 1, packet), kViscaFail);
    bad.sender = 0;
    bad.broadcast = 2;
    EXPECT_EQ(visca_send_packet(bad, 1, packet), kViscaFail);
    // Showing that nothing arrives needs a wait; 200 ms bounds it.
    EXPECT_FALSE(camera.wait_received(1, 200));
}

TEST_F(Visca, DatagramsOfUnknownSendersAreDropped) {
    // The camera must not answer, or its own reply would satisfy the wait below and hide what
    // happened to the stranger's datagram.
    camera.set_silent(true);
    uint16_t port = 0;
    // Never bound, so the system gives it a port of its own when it sends. The address is loopback
    // like the camera's, so the port is what tells the two apart.
    int stranger = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(stranger, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(visca_local_port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)port;
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    ViscaPacket packet;
    packet.bytes[1] = 0x01;
    packet.bytes[2] = 0x04;
    packet.bytes[3] = 0x07;
    packet.bytes[4] = 0x00;
    packet.length = 5;
    ctx.wait_mode = kViscaWaitReply;
    camera_slot_clear(0);
    ASSERT_EQ(visca_send_packet(ctx, 1, packet), kViscaOk);
    // A well-formed completion that would be accepted if it came from the camera; only its sender
    // makes the wait fail.
    const uint8_t reply[] = {0x90, 0x51, 0xFF};
    sendto(stranger, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    EXPECT_EQ(visca_get_reply(ctx), kViscaFail);
    close(stranger);
}

// The cameras report different focus modes, 2 and 3, so a reply that reached the wrong thread
// shows as a wrong value and not merely as a failure.
TEST_F(Visca, TwoThreadsOnTwoCamerasNeverSwapReplies) {
    FakeViscaCamera second;
    ASSERT_TRUE(second.ok());
    attach(1, second);
    camera.set_focus_mode(2);
    second.set_focus_mode(3);
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    auto drive = [&](int channel, uint32_t expected) {
        for (int i = 0; i < 40; ++i) {
            // Taken anew in each round, so the threads can alternate. The selected channel is
            // shared by both, so it must be chosen, used and restored under one hold of the lock.
            std::lock_guard<std::recursive_mutex> guard(camera_lock());
            const int previous = camera_channel_get();
            camera_channel_set(channel);
            ViscaContext c;
            c.wait_mode = kViscaWaitReply;
            camera_slot_clear(channel);
            uint32_t mode = 0;
            if (visca_focus_mode_inquiry(c, 1, &mode) != kViscaOk)
                ++failed;
            else if (mode != expected)
                ++wrong;
            camera_channel_set(previous);
        }
    };
    std::thread a(drive, 0, 2u);
    std::thread b(drive, 1, 3u);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(failed.load(), 0);
}

TEST(ViscaSplit, MessagesOfADatagram) {
    struct Case {
        const char* name;
        Bytes datagram;
        std::vector<std::string> messages;
    };
    // The split must tell raw from over-IP data by the first bytes and not by length: the raw
    // reply of eleven bytes is longer than the eight-byte header. A header that promises 9 bytes
    // when 2 follow yields nothing, not even the part that is there.
    const Case cases[] = {
        {"raw, two messages", {0x90, 0x41, 0xFF, 0x90, 0x51, 0xFF}, {"90 41 FF", "90 51 FF"}},
        {"raw, unterminated tail dropped", {0x90, 0x41, 0xFF, 0x90, 0x51}, {"90 41 FF"}},
        {"long raw reply is not taken for a header",
         {0x90, 0x50, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF},
         {"90 50 01 02 03 04 05 06 07 08 FF"}},
        {"over IP", {0x01, 0x11, 0x00, 0x04, 0, 0, 0, 9, 0x90, 0x50, 0x00, 0xFF}, {"90 50 00 FF"}},
        {"over IP, two messages",
         {0x01, 0x11, 0x00, 0x03, 0, 0, 0, 9, 0x90, 0x41, 0xFF,
          0x01, 0x11, 0x00, 0x03, 0, 0, 0, 9, 0x90, 0x51, 0xFF},
         {"90 41 FF", "90 51 FF"}},
        {"over IP, length beyond the datagram",
         {0x01, 0x11, 0x00, 0x09, 0, 0, 0, 9, 0x90, 0xFF},
         {}},
        {"over IP, zero length", {0x01, 0x11, 0x00, 0x00, 0, 0, 0, 9}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        visca_split_datagram(
            c.datagram.data(), c.datagram.size(),
            [](const uint8_t* m, size_t n, void* user) {
                // The callback is a lambda without captures, so the result list reaches it through
                // the user pointer.
                static_cast<std::vector<std::string>*>(user)->push_back(hex_of(Bytes(m, m + n)));
            },
            &got);
        EXPECT_EQ(got, c.messages);
    }
}

}  // namespace

namespace {

TEST_F(Visca, PacketHelpersAndTheBroadcastAddressSet) {
    ViscaPacket packet;
    size_t appended = 0;
    // Append returns false once the packet is full, which ends the loop. A fresh packet already
    // counts its header byte, as the length of 1 after the reset shows.
    while (visca_packet_append(packet, 0x01))
        ++appended;
    EXPECT_EQ(appended, kViscaPacketMax - 2);  // header and terminator keep their places
    visca_packet_reset(packet);
    EXPECT_EQ(packet.length, 1u);

    camera.script_next({{0x88, 0x30, 0x02, 0xFF}});
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    ViscaContext c;
    c.wait_mode = kViscaWaitReply;
    EXPECT_EQ(visca_address_set(c), kViscaOk);
    // The call sets the broadcast flag for its own send and must clear it again, or later commands
    // in this context would go to every camera.
    EXPECT_EQ(c.broadcast, 0);
    ASSERT_TRUE(camera.wait_received(1));
    EXPECT_EQ(hex_of(camera.received()[0]), "88 30 01 FF");

    // The byte after 30 is missing, so the reply is answered but too short to be accepted.
    camera.script_next({{0x88, 0x30, 0xFF}});
    EXPECT_EQ(visca_address_set(c), kViscaFail);
}

}  // namespace
