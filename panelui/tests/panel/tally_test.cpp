/*
 * Checks the tally in two stages: how key LED colours become one state per input, and how a TCP
 * server reports those states as a line of text. The state tests store colours or states directly
 * and read them back through the reply builder and the camera getters. The server tests start a
 * TallyServer on a free loopback port and talk to it through Client, whose waits all have a limit.
 * LED colours and tally states are shared by the whole process, so the tests reset them before
 * relying on them.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "panelui/panel/key_led_updaters.h"
#include "panelui/panel/tally_server.h"
#include "panelui/panel/tally_state.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

// Takes the length from the builder's return value, so the string does not depend on a terminator.
// The reply is 17 bytes, "TALLY OK " plus six digits plus CR LF, and fits the buffer with room to
// spare.
std::string reply_text() {
    char buffer[64];
    int n = tally_reply_build(buffer);
    return std::string(buffer, static_cast<size_t>(n));
}

// One row of LED colours per bus, with the digits and camera values they must give. Digits and
// cameras use different codes for preview: input 2 on preview is digit 2 in the reply but 3 for
// its camera, while program is 1 in both. Only the first four inputs have a camera.
struct LedCase {
    const char* what;
    int preview[6];
    int program[6];
    const char* digits;
    int camera[4];
};

// Colours count only on their own row: 4 and 6 mean preview on row 0, and 1 means program on row
// 1. With 4 on row 0 and 1 on row 1 for the same input, the digit is 1, because program is the
// stronger state.
TEST(TallyStates, FollowTheInputKeyLeds) {
    const LedCase cases[] = {
        {"nothing lit", {10, 10, 10, 10, 10, 10}, {10, 10, 10, 10, 10, 10}, "000000", {0, 0, 0, 0}},
        {"keys idle (colour 9)", {9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}, "000000", {0, 0, 0, 0}},
        {"input 1 program, input 2 preview",
         {10, 4, 10, 10, 10, 10},
         {1, 10, 10, 10, 10, 10},
         "120000",
         {1, 3, 0, 0}},
        {"selected preview colour",
         {10, 10, 6, 10, 10, 10},
         {10, 10, 10, 10, 10, 10},
         "002000",
         {0, 0, 3, 0}},
        {"program wins over preview",
         {4, 10, 10, 10, 10, 10},
         {1, 10, 10, 10, 10, 10},
         "100000",
         {1, 0, 0, 0}},
        {"input 5 program leaves the cameras",
         {10, 10, 10, 10, 10, 4},
         {10, 10, 10, 10, 1, 10},
         "000012",
         {0, 0, 0, 0}},
        {"preview colour on the program row is no program",
         {10, 10, 10, 10, 10, 10},
         {4, 6, 10, 10, 10, 10},
         "000000",
         {0, 0, 0, 0}},
        {"program colour on the preview row is no preview",
         {1, 10, 10, 10, 10, 10},
         {10, 10, 10, 10, 10, 10},
         "000000",
         {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a state from the previous case could pass for a result of this one.
        tally_reset();
        for (int i = 0; i < 6; ++i) {
            input_key_led_color_store(0, i, c.preview[i]);
            input_key_led_color_store(1, i, c.program[i]);
        }
        // The states are worked out from the stored colours here, so both rows must be complete
        // before the call.
        tally_states_update();
        std::string reply = reply_text();
        EXPECT_EQ(reply, std::string("TALLY OK ") + c.digits + "\r\n");
        EXPECT_EQ(reply.size(), kTallyReplyLength);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(camera_tally_get(i), c.camera[i]) << i;
        // The value is 2 even in the cases that light no camera, so it does not tell whether a
        // tally is on.
        EXPECT_EQ(camera_tally_changed_get(), 2);
    }
    // The last case leaves a colour on input 1, which would outlive this test.
    input_key_leds_reset();
}

// Inputs run from 0 to 5. Index 5 is accepted and shows up as the last digit, while 6, -1 and the
// unknown state 7 change nothing, so the reply keeps its six single digits.
TEST(TallyStates, SetIgnoresWhatTheReplyCannotCarry) {
    tally_reset();
    tally_state_set(5, kTallyProgram);
    tally_state_set(6, kTallyProgram);
    tally_state_set(-1, kTallyProgram);
    tally_state_set(0, 7);
    EXPECT_EQ(tally_state_get(5), 1);
    EXPECT_EQ(tally_state_get(6), 0);
    EXPECT_EQ(tally_state_get(0), 0);
    EXPECT_EQ(reply_text(), "TALLY OK 000001\r\n");
    // Reading a column past the last key gives the off colour instead of a neighbouring value.
    EXPECT_EQ(input_key_led_color_get(0, 6), kKeyLedOff);
}

// A loopback client with bounded waits.
class Client {
  public:
    // The kernel completes the handshake for a listening socket, so connected() can be true before
    // the server has accepted or looked at this client.
    explicit Client(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { close(); }
    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    // MSG_NOSIGNAL turns a send to a closed connection into an error instead of a SIGPIPE that
    // would end the test program. The assertion leaves only this function; the calling test goes
    // on.
    void send_text(const std::string& text) {
        ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }
    // Everything that arrives within `ms` (stops early once `want` bytes are in); "<eof>" is
    // appended when the server closed the connection.
    std::string receive(int ms, size_t want = 1024) {
        std::string got;
        // One deadline covers the whole loop, so bytes that trickle in cannot stretch the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < want) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            // A timeout returns what has arrived so far without "<eof>", which is how a quiet
            // connection differs from a closed one.
            if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char buffer[256];
            // Reads may go past `want`: two replies that arrive together come back as 34 bytes and
            // fail the comparison with one.
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // A reset counts as closed too, not just an orderly end of stream.
            if (n <= 0) {
                got += "<eof>";
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Lets the destructor run after an explicit close without closing a descriptor number that
        // may be in use again.
        fd_ = -1;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

const std::string kZeros = "TALLY OK 000000\r\n";

class TallyServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tally_reset();
        port_ = testing_support::free_tcp_port();
    }
    int port_ = 0;
};

// The first receive returns as soon as 17 bytes are in, so the short receive after it is what
// would catch a second reply.
TEST_F(TallyServerTest, AnswersEveryReadWithOneReply) {
    TallyServer server(port_, "127.0.0.1");
    ASSERT_TRUE(server.start(false));
    Client client(port_);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.receive(150), "") << "a silent client gets nothing";
    client.send_text("?");
    EXPECT_EQ(client.receive(2000, kTallyReplyLength), kZeros);
    EXPECT_EQ(client.receive(100), "") << "exactly one reply per read";

    tally_state_set(0, kTallyProgram);
    tally_state_set(1, kTallyPreview);
    // The explicit length keeps the NUL and what follows it: 3 + 1 + 5 = 9 bytes. The content of a
    // request does not matter.
    client.send_text(std::string("any\0bytes", 9));
    EXPECT_EQ(client.receive(2000, kTallyReplyLength), "TALLY OK 120000\r\n");
}

TEST_F(TallyServerTest, AConnectedClientDoesNotHoldUpAnother) {
    TallyServer server(port_, "127.0.0.1");
    ASSERT_TRUE(server.start(false));
    Client first(port_);
    first.send_text("?");
    ASSERT_EQ(first.receive(2000, kTallyReplyLength), kZeros);

    Client second(port_);
    second.send_text("?");
    EXPECT_EQ(second.receive(2000, kTallyReplyLength), kZeros);
    first.send_text("?");
    EXPECT_EQ(first.receive(2000, kTallyReplyLength), kZeros) << "the first is still served";
}

// Tests both sides of the limit. One byte too many ends the connection with no reply before the
// "<eof>"; exactly the maximum is still answered.
TEST_F(TallyServerTest, MoreThanARequestDropsTheClient) {
    TallyServer server(port_, "127.0.0.1");
    ASSERT_TRUE(server.start(false));
    Client garbage(port_);
    garbage.send_text(std::string(kTallyRequestMaxBytes + 1, 'g'));
    EXPECT_EQ(garbage.receive(3000), "<eof>");
    Client next(port_);
    next.send_text(std::string(kTallyRequestMaxBytes, '?'));
    EXPECT_EQ(next.receive(2000, kTallyReplyLength), kZeros);
}

// A good client is answered within 2 s while a slow client, a client that floods garbage and 100
// silent connections are attached.
TEST_F(TallyServerTest, AGoodClientIsServedWhileOthersMisbehave) {
    TallyServer server(port_, "127.0.0.1");
    ASSERT_TRUE(server.start(false));
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<Client>(port_));
        ASSERT_TRUE(idle.back()->connected());
    }
    Client slow(port_);
    slow.send_text("?");  // and nothing more for a while
    ASSERT_EQ(slow.receive(5000, kTallyReplyLength), kZeros);
    Client garbage(port_);
    std::atomic<bool> flooding{true};
    std::atomic<long> flooded{0};
    std::atomic<bool> cut_off{false};
    // The flags are atomic because this thread and the test body both use them. A failed send
    // means the connection has ended, and the loop stops by itself.
    std::thread flood([&] {
        const std::string junk(4096, '\x55');
        while (flooding) {
            const ssize_t n = ::send(garbage.fd(), junk.data(), junk.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                cut_off = true;
                break;
            }
            flooded += n;
        }
    });
    // The good clients prove something only once the flood has really begun, or has already been
    // cut off.
    ASSERT_TRUE(testing_support::wait_until([&] { return flooded > 0 || cut_off; }));
    // Set after `slow` got its zeros, so its later reply also shows that the digits are taken at
    // each request and not at connect time.
    tally_state_set(2, kTallyProgram);
    for (int round = 0; round < 3; ++round) {
        Client good(port_);
        ASSERT_TRUE(good.connected());
        good.send_text("?");
        EXPECT_EQ(good.receive(2000, kTallyReplyLength), "TALLY OK 001000\r\n") << round;
    }
    flooding = false;
    flood.join();
    slow.send_text("?");
    EXPECT_EQ(slow.receive(2000, kTallyReplyLength), "TALLY OK 001000\r\n") << "still served";
    // The garbage sender was dropped: its sends failed, or its connection has ended.
    pollfd p{garbage.fd(), POLLIN, 0};
    // A closed or reset connection makes the socket readable, so poll returns 1 without any data
    // having come.
    EXPECT_TRUE(cut_off || poll(&p, 1, 5000) == 1);
}

// The third constructor argument, 200, is what differs from the other tests. The silent client
// must see the end of the connection and no reply bytes before it.
TEST_F(TallyServerTest, DropsAnIdleClientForTheNext) {
    TallyServer server(port_, "127.0.0.1", 200);
    ASSERT_TRUE(server.start(false));
    Client silent(port_);
    ASSERT_TRUE(silent.connected());
    Client next(port_);
    next.send_text("?");
    EXPECT_EQ(next.receive(3000, kTallyReplyLength), kZeros);
    EXPECT_EQ(silent.receive(1000), "<eof>");
}

TEST_F(TallyServerTest, PeerGoneBeforeTheReplyLeavesTheServerRunning) {
    TallyServer server(port_, "127.0.0.1");
    ASSERT_TRUE(server.start(false));
    {
        Client rude(port_);
        linger hard{1, 0};  // closing sends a reset
        ASSERT_EQ(setsockopt(rude.fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
        // The replies are left unread, so the server may still be writing when the end of this
        // block resets the connection.
        for (int i = 0; i < 20; ++i)
            rude.send_text("?");
    }
    Client next(port_);
    next.send_text("?");
    EXPECT_EQ(next.receive(3000, kTallyReplyLength), kZeros);
}

// A client whose record cannot be made is told so on the console and closed; the server and the
// program go on and serve the next client.
TEST_F(TallyServerTest, AClientWithoutRecordIsClosedAndTheNextServed) {
    TallyServer server(port_, "127.0.0.1");
    ASSERT_TRUE(server.start(false));
    // Must be set before the client connects, and covers one client only: the next one gets its
    // record.
    server.client_record_failures_set(1);
    testing::internal::CaptureStderr();
    Client refused(port_);
    ASSERT_TRUE(refused.connected());
    // Waiting for the close first gives the server time to print its message before the captured
    // text is collected.
    const std::string got = refused.receive(5000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, "<eof>");
    EXPECT_NE(err.find("malloc client data failed"), std::string::npos) << err;
    Client next(port_);
    next.send_text("?");
    EXPECT_EQ(next.receive(3000, kTallyReplyLength), kZeros);
    EXPECT_TRUE(server.running());
}

// A plain socket already listens on the same address and port, so the server's bind has to fail.
// start() must return false and leave the server not running.
TEST_F(TallyServerTest, PortTakenIsReportedAndTheProgramRunsOn) {
    int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(taken, 1), 0);

    TallyServer server(port_, "127.0.0.1");
    EXPECT_FALSE(server.start(false));
    EXPECT_FALSE(server.running());

    // The program's own server: its start reports the failure and returns.
    host::set_port(kTallyPort, port_);
    testing::internal::CaptureStdout();
    tally_server_start();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("tally server not started"), std::string::npos) << out;
    ::close(taken);
}

}  // namespace
