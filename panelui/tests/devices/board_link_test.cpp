// The board links over real pseudo-terminals: a fake keypad board and a fake audio-effect board sit
// on the master side of two ptys whose slaves stand in the device root as the boards' ports.
#include "panelui/devices/board_link.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/link_frame.h"
#include "panelui/devices/device_hooks.h"
#include "panelui/devices/serial_port.h"
#include "panelui/remote/command_channel.h"
#include "platform/testing/sandbox.h"

namespace {

// The test plays the board on the master end while the program opens the slave through its path.
// The slave descriptor is held for the whole suite, because on Linux a master reports a hang-up
// once no slave end is open.
struct FakeBoard {
    int master = -1;
    int slave = -1;
};

std::unique_ptr<testing_support::SandboxRoot> g_root;
FakeBoard g_boards[2];

// Returns the text form that travels on the line, not the raw struct. Kind 'F' marks what the
// boards send as events and answers; the tests expect 'T' on frames the program writes.
std::vector<uint8_t> frame_bytes(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3,
                                 char kind = 'F', uint8_t serial = 0) {
    LinkFrame frame{0, serial, cmd, d0, d1, d2, d3, 0};
    LinkFrameText text = frame_text(frame, kind);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A write may take only part of the bytes, so the loop goes on from where the last one stopped. A
// failed assertion leaves just this helper; the calling test carries on.
void board_write(int board, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(g_boards[board].master, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
}

// What the program wrote to a board, `count` bytes or less after the time-out.
std::vector<uint8_t> board_read(int board, size_t count, int timeout_ms = 2000) {
    std::vector<uint8_t> bytes;
    uint8_t buffer[2048];
    // The time-out starts again for each chunk, so it limits the silence between bytes and not the
    // whole call. Tests use this to drain a board: a count of 4096 with 50 ms reads until the line
    // has been quiet for that long.
    while (bytes.size() < count) {
        pollfd p{g_boards[board].master, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) break;
        // Asking for no more than is still missing leaves later bytes in the terminal for the next
        // call, so one frame can be read without eating into the following one.
        ssize_t n =
            read(g_boards[board].master, buffer, std::min(sizeof(buffer), count - bytes.size()));
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

// Runs the main loop's board poll until `done` holds.
template <typename Done>
bool poll_links_until(Done done, int timeout_ms = 2000) {
    // The condition is tested right after each poll, so it may consume what that poll delivered,
    // as the event tests do when they empty g_seen.
    return testing_support::wait_until(
        [&] {
            uart_link_poll();
            return done();
        },
        std::chrono::milliseconds(timeout_ms));
}

// What the link handed to the front panel, through the device hooks this test installs.
struct SeenEvent {
    // The name of the hook that was called; a, b and c hold its arguments in order, widened to
    // int, with 0 where the hook has none.
    std::string kind;
    int a = 0, b = 0, c = 0;
};
std::vector<SeenEvent> g_seen;
bool g_locked = false;
DeviceHooks g_saved_hooks;

void seen(const char* kind, int a, int b, int c) {
    g_seen.push_back(SeenEvent{kind, a, b, c});
}

// Saves the whole hook table before changing it, so the suite's teardown can put it back in one
// assignment. Entries not set here keep what they had. The lock hook records nothing and answers
// with g_locked, which lets a test lock the keypad by setting a flag.
void recording_hooks_install() {
    DeviceHooks& h = device_hooks();
    g_saved_hooks = h;
    h.keypad_key_event_put = [](uint8_t k, uint8_t s, uint8_t st) { seen("key", k, s, st); };
    h.fader_event_put = [](uint8_t i, uint8_t lo, uint8_t hi) { seen("fader", i, lo, hi); };
    h.rocker_event_put = [](uint8_t f, uint8_t x, uint8_t y) { seen("rocker", f, x, y); };
    h.rotary_encoder_event_put = [](int e, uint8_t d, uint16_t n) { seen("encoder", e, d, n); };
    h.tbar_event_put = [](uint8_t st, uint8_t lo, uint8_t hi) { seen("t-bar", st, lo, hi); };
    h.tbar_mode_exit = [] { seen("t-bar mode exit", 0, 0, 0); };
    h.keypad_lock_check = [] { return g_locked; };
}

std::vector<SeenEvent> taken_events() {
    std::vector<SeenEvent> events;
    // The swap hands over the events and empties the global list at once, so the next call returns
    // just what came later.
    events.swap(g_seen);
    return events;
}

// The payload check byte: the sum of the bytes modulo 256. For 1, 2, 3 and 250 the sum is 256,
// which gives 0.
uint8_t sum_of(const std::vector<uint8_t>& bytes) {
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return static_cast<uint8_t>(sum);
}

struct TakeLog {
    std::vector<std::string> calls;
};
TakeLog g_takes;

// The terminals, ports and links are set up once for the suite, so serial numbers, link state and
// unread bytes carry over from one test to the next. Tests therefore drain a board before reading
// exact bytes from it, and work out expected serials from the current ones.
class BoardLink : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        g_root = std::make_unique<testing_support::SandboxRoot>();
        mkdir((g_root->path() + "/dev").c_str(), 0755);
        // The position in this list is the port number used everywhere below: 0 is the keypad
        // board and 1 the audio board. The symlinks must stand before UARTInit runs, since the
        // ports are reached through these names.
        const char* devices[2] = {"/dev/ttyUL1", "/dev/ttyPS1"};
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(openpty(&g_boards[i].master, &g_boards[i].slave, nullptr, nullptr, nullptr),
                      0);
            char name[64];
            ASSERT_EQ(ttyname_r(g_boards[i].slave, name, sizeof(name)), 0);
            ASSERT_EQ(symlink(name, (g_root->path() + devices[i]).c_str()), 0);
        }
        command_channels_init();
        UARTInit(0);
        UARTInit(1);
        uart_links_init();
        recording_hooks_install();
        board_take_ops_set(BoardTakeOps{
            [](uint8_t mode) { g_takes.calls.push_back("take " + std::to_string(mode)); },
            [] { g_takes.calls.push_back("manual start"); },
            [](uint32_t alpha) { g_takes.calls.push_back("alpha " + std::to_string(alpha)); },
        });
    }
    static void TearDownTestSuite() {
        // The hooks go back first, then the ports are shut down while both ends of the terminals
        // still exist. The root goes last because it holds the symlinks.
        device_hooks() = g_saved_hooks;
        serial_ports_shutdown();
        for (auto& b : g_boards) {
            close(b.master);
            close(b.slave);
        }
        g_root.reset();
    }
    void SetUp() override {
        // Without an open port a test would only run into its time-outs, so it stops here instead.
        // What follows clears the recordings and the lock flag, not the state of the links.
        ASSERT_GE(serial_port_fd(0), 0);
        ASSERT_GE(serial_port_fd(1), 0);
        g_seen.clear();
        g_locked = false;
        g_takes.calls.clear();
    }
};

// One frame from a board and the single hook call it must cause.
struct EventCase {
    const char* name;
    int board;
    std::vector<uint8_t> frame;
    const char* kind;
    int a, b, c;
};

TEST_F(BoardLink, EventFramesReachTheirSinks) {
    // In a 0x22 frame the first data byte selects the sink and the rest are its arguments.
    // Selectors 4 and 5 are encoders 0 and 1, whose count arrives low byte first: 0x02, 0x01
    // becomes 0x102. Fader and t-bar get their two bytes unjoined. The last row shows that board 1
    // feeds the same key sink.
    const EventCase cases[] = {
        {"key", 0, frame_bytes(0x22, 1, 17, 2, 1), "key", 17, 2, 1},
        {"fader", 0, frame_bytes(0x22, 2, 3, 0x10, 0x02), "fader", 3, 0x10, 0x02},
        {"rocker", 0, frame_bytes(0x22, 3, 0x11, 5, 9), "rocker", 0x11, 5, 9},
        {"encoder 0", 0, frame_bytes(0x22, 4, 1, 0x02, 0x01), "encoder", 0, 1, 0x102},
        {"encoder 1", 0, frame_bytes(0x22, 5, 0, 3, 0), "encoder", 1, 0, 3},
        {"t-bar", 0, frame_bytes(0xA2, 0x18, 1, 0x00, 0x04), "t-bar", 1, 0, 4},
        {"t-bar mode exit", 0, frame_bytes(0x78, 0, 0, 3, 0), "t-bar mode exit", 0, 0, 0},
        {"key from audio board", 1, frame_bytes(0x22, 1, 40, 2, 1), "key", 40, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board_write(c.board, c.frame);
        std::vector<SeenEvent> events;
        ASSERT_TRUE(poll_links_until([&] {
            // Each look empties the global list, so the events are gathered here; otherwise the
            // check for exactly one event could miss some.
            auto more = taken_events();
            events.insert(events.end(), more.begin(), more.end());
            return !events.empty();
        }));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, c.kind);
        EXPECT_EQ(events[0].a, c.a);
        EXPECT_EQ(events[0].b, c.b);
        EXPECT_EQ(events[0].c, c.c);
    }
}

TEST_F(BoardLink, FramesCarryTheirLinkIndex) {
    // The link prints its line while it parses, so the capture has to start before the first poll.
    testing::internal::CaptureStdout();
    board_write(1, frame_bytes(0x68, 1, 0, 0, 0, 'F', 0x31));
    board_write(0, frame_bytes(0x68, 1, 0, 0, 0, 'F', 0x32));
    // A parsed frame leaves its serial in ack_serial. With a different serial per board, frames
    // credited to the wrong link would never meet this condition.
    ASSERT_TRUE(poll_links_until(
        [] { return uart_link(0).ack_serial == 0x32 && uart_link(1).ack_serial == 0x31; }));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("0x68 0x01 read uart port--1"), std::string::npos) << out;
    EXPECT_NE(out.find("0x68 0x01 read uart port--0"), std::string::npos) << out;
}

// The expected calls are the texts the fake take operations log; an empty list means the frame
// must be parsed yet do nothing.
struct TakeCase {
    const char* name;
    std::vector<uint8_t> frame;
    bool locked;
    std::vector<std::string> calls;
};

TEST_F(BoardLink, TakeFramesObeyTheKeypadLock) {
    // With 0 in the first data byte, the third picks the action: 0 or 1 takes with the mode from
    // the second, 2 is the manual start and 255 does nothing. With 8 first, the next two bytes are
    // the alpha, low byte first: 0x00, 0x02 gives 512. The locked rows repeat working frames and
    // expect no call.
    const TakeCase cases[] = {
        {"take 0", frame_bytes(0x78, 0, 7, 0, 0), false, {"take 7"}},
        {"take 1", frame_bytes(0x78, 0, 2, 1, 0), false, {"take 2"}},
        {"manual start", frame_bytes(0x78, 0, 0, 2, 0), false, {"manual start"}},
        {"nothing on 255", frame_bytes(0x78, 0, 0, 255, 0), false, {}},
        {"alpha", frame_bytes(0x78, 8, 0x00, 0x02, 0), false, {"alpha 512"}},
        {"locked take", frame_bytes(0x78, 0, 7, 0, 0), true, {}},
        {"locked start", frame_bytes(0x78, 0, 0, 2, 0), true, {}},
        {"locked alpha", frame_bytes(0x78, 8, 0x00, 0x02, 0), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_takes.calls.clear();
        g_locked = c.locked;
        uint8_t serial_before = uart_link(0).ack_serial;
        std::vector<uint8_t> frame = c.frame;
        // A distinct serial per frame tells when this one was parsed.
        LinkFrame f{};
        // The case already holds text, so it is decoded, given its serial and encoded again. The
        // cast wraps 255 to 0, which still differs from the serial before.
        frame_hex_decode(reinterpret_cast<const char*>(frame.data()), f);
        f.serial = static_cast<uint8_t>(serial_before + 1);
        LinkFrameText text = frame_text(f, 'F');
        board_write(0, std::vector<uint8_t>(text.begin(), text.end()));
        // Several rows expect no call, so there is no event to wait for; the acknowledged serial
        // shows that the frame has been handled and the empty log means something.
        ASSERT_TRUE(poll_links_until([&] { return uart_link(0).ack_serial == f.serial; }));
        EXPECT_EQ(g_takes.calls, c.calls);
        EXPECT_TRUE(taken_events().empty());
    }
}

// The announced length includes the check byte and expected_len does not, so 1048 announced gives
// 1047 stored. A null message means that the output is not checked.
struct PayloadCase {
    const char* name;
    uint16_t announced;
    size_t sent;  // bytes written after the frame
    bool good_sum;
    size_t expected_len;
    const char* message;
};

TEST_F(BoardLink, PayloadAnswers) {
    // 1048 is the largest length accepted and 1049 the first refused; the refused lengths send no
    // payload, so nothing is left over for the next row. A single byte is just the check byte of
    // an empty payload: length 0 without an expected message. 0xFFFF gets its own message, not the
    // length error.
    const PayloadCase cases[] = {
        {"largest", 1048, 1048, true, 1047, nullptr},
        {"one too long", 1049, 0, true, 0, "read input len error = 1049"},
        {"empty", 0, 0, true, 0, "read input len error = 0"},
        {"bad sum", 20, 20, false, 0, "read input 0 checksum error"},
        {"single byte", 1, 1, true, 0, nullptr},
        {"no payload marker", 0xFFFF, 0, true, 0, "receive input 0 error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker that cannot be a real result, as it lies above the largest length. The link
        // must overwrite it even when it refuses a payload, and that change ends the wait below.
        uart_payload_len = 12345;
        std::vector<uint8_t> payload;
        // Leaves room for the check byte: 20 sent means 19 data bytes and one sum. Writing the
        // test as i + 1 keeps a count of 0 from wrapping around, as sent - 1 would.
        for (size_t i = 0; i + 1 < c.sent; ++i)
            payload.push_back(static_cast<uint8_t>(i * 7));
        if (c.sent) payload.push_back(static_cast<uint8_t>(sum_of(payload) + (c.good_sum ? 0 : 1)));
        // The length travels in the last two data bytes, low byte first: 1048 is 0x0418 and goes
        // out as 0x18, 0x04.
        std::vector<uint8_t> bytes =
            frame_bytes(0xF1, 0x10, 0, c.announced & 0xFF, c.announced >> 8);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        testing::internal::CaptureStdout();
        board_write(0, bytes);
        ASSERT_TRUE(poll_links_until([] { return uart_payload_len != 12345; }));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(uart_payload_len, c.expected_len);
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
        if (c.expected_len) {
            EXPECT_TRUE(std::equal(payload.begin(), payload.end() - 1, uart_payload_buf));
        }
    }
}

TEST_F(BoardLink, CompositeKeyPayload) {
    std::vector<uint8_t> payload = {0x00, 0x00, 0x33, 0x46, 2, 1};
    payload.push_back(sum_of(payload));
    // The announced 7 is the six data bytes plus the check byte.
    std::vector<uint8_t> bytes = frame_bytes(0xF1, 0x22, 0, 7, 0);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    board_write(0, bytes);
    std::vector<SeenEvent> events;
    ASSERT_TRUE(poll_links_until([&] {
        events = taken_events();
        return !events.empty();
    }));
    EXPECT_EQ(events[0].kind, "key");
    // None of the payload bytes is 160: the link works the key number out from the payload, while
    // the last two data bytes, 2 and 1, pass through unchanged.
    EXPECT_EQ(events[0].a, 160);
    EXPECT_EQ(events[0].b, 2);
    EXPECT_EQ(events[0].c, 1);
}

// A command frame from the keypad board goes to the remote-command channel of the serial source;
// the board link itself ignores it.
TEST_F(BoardLink, CommandFrameFromKeypadGoesToRemoteChannel) {
    // Looks the channel up by its source type on each use, since it may not exist yet; -1 means
    // not found, and callers test for that before draining.
    auto serial_channel = [] {
        for (int i = 0; i < kCommandChannelCount; ++i)
            if (command_channel(i).type == kSourceSerial) return i;
        return -1;
    };
    auto drain = [](int channel, std::vector<uint8_t>& into) {
        command_channel_handover_take(channel);
        uint8_t b;
        while (command_channel_get(channel, b) > 0)
            into.push_back(b);
    };
    // Bytes left in the channel by earlier traffic would spoil the exact comparison with the
    // command, so they are read out first.
    std::vector<uint8_t> earlier;
    if (serial_channel() >= 0) drain(serial_channel(), earlier);

    std::vector<uint8_t> command = frame_bytes(0x68, 1, 0, 0, 0, 'T', 9);
    board_write(0, command);
    std::vector<uint8_t> got;
    // This wait does not poll the board links, so the command has to reach the channel without
    // uart_link_poll.
    ASSERT_TRUE(testing_support::wait_until([&] {
        if (serial_channel() >= 0) drain(serial_channel(), got);
        return got.size() >= command.size();
    }));
    EXPECT_EQ(got, command);
    EXPECT_EQ(command_channel(serial_channel()).key.load(), 0u);
    // Gives the link ample chances to pick the frame up by mistake. An unchanged event list and a
    // serial other than 9 show that it did not parse it.
    for (int i = 0; i < 20; ++i)
        uart_link_poll();
    EXPECT_TRUE(taken_events().empty());
    EXPECT_NE(uart_link(0).ack_serial, 9);
}

TEST_F(BoardLink, SendsGoToTheRightBoard) {
    board_read(1, 4096, 50);  // drop anything left over
    // The number is read before sending because the frame carries the next one, tx + 1.
    uint8_t tx = uart_link(1).tx_serial;
    // The first argument is 5, not a board index from 0 to 1, and the frame is still expected on
    // board 1, with board 0 silent.
    uart_link_write(5, 0x69, 3, 0x12, 0x34, 0x56);
    std::vector<uint8_t> out = board_read(1, 19);
    LinkFrame expected{1, static_cast<uint8_t>(tx + 1), 0x69, 3, 0x12, 0x34, 0x56, 0};
    LinkFrameText text = frame_text(expected, 'T');
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string(text.begin(), text.end()));
    EXPECT_TRUE(board_read(0, 1, 50).empty());
}

TEST_F(BoardLink, RequestsReadTheAnswerParts) {
    // The link counts as up after this frame from the board. Whatever it wrote by then is drained,
    // because the responder reads in steps of 19 bytes and a leftover piece would shift every
    // request after it.
    board_write(1, frame_bytes(0x68, 0, 0, 0, 0));
    ASSERT_TRUE(poll_links_until([] { return uart_link(1).up != 0; }));
    board_read(1, 4096, 50);
    std::atomic<bool> stop{false};
    // The fake audio board answers every command with fixed data bytes.
    std::thread responder([&] {
        while (!stop) {
            // The short time-out lets the thread look at the stop flag again when no request
            // comes.
            std::vector<uint8_t> in = board_read(1, 19, 50);
            if (in.size() < 19) continue;
            LinkFrame request{};
            frame_hex_decode(reinterpret_cast<const char*>(in.data()), request);
            // Copying the request keeps its serial, command and first data byte, so the answer
            // matches what was asked; just the three value bytes change.
            LinkFrame answer = request;
            answer.d1 = 0x56;
            answer.d2 = 0x34;
            answer.d3 = 0x12;
            LinkFrameText text = frame_text(answer, 'F');
            board_write(1, std::vector<uint8_t>(text.begin(), text.end()));
        }
    });
    // The same answer bytes 0x56, 0x34, 0x12 are joined differently. Versions use the last two,
    // low byte first: 0x1234. The ADC value uses all three: 0x123456. The board mode puts the
    // first byte high: 0x5634. These checks are EXPECT and not ASSERT, as an early return would
    // destroy a running thread and end the program.
    EXPECT_EQ(uart_board_version_read(1, 3), 0x1234u);
    EXPECT_EQ(uart_adc_read(1, 2, 1), 0x123456u);
    EXPECT_EQ(uart_board_mode_read(1), 0x56u * 256 + 0x34);
    EXPECT_EQ(uart_fw_version_read(1, 1), 0x1234u);
    EXPECT_EQ(uart_fw_version2_read(1), 0x1234u);
    uint32_t v = 0;
    // The query forms report success apart from the value. The two expected values differ, so a
    // second call that left v untouched would be noticed.
    EXPECT_TRUE(uart_adc_query(1, 2, 1, v));
    EXPECT_EQ(v, 0x123456u);
    EXPECT_TRUE(uart_board_version_query(1, 3, v));
    EXPECT_EQ(v, 0x1234u);
    stop = true;
    responder.join();
}

TEST_F(BoardLink, FirmwareBlockIsBoundedAndPadded) {
    board_read(0, 4096, 50);
    // One byte over the limit: the call must return 0, print an error and send nothing at all, not
    // a shortened block.
    std::vector<uint8_t> too_long(kBoardBlockSize + 1, 0xAB);
    testing::internal::CaptureStdout();
    EXPECT_EQ(uart_update_block_send(0, 0xA6, 0, 3, too_long.data(), too_long.size()), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("length error"), std::string::npos);
    EXPECT_TRUE(board_read(0, 1, 50).empty());

    std::vector<uint8_t> data = {1, 2, 3, 250};
    uint8_t tx = uart_link(0).tx_serial;
    EXPECT_EQ(uart_update_block_send(0, 0xA6, 0, 0x0102, data.data(), data.size()), 1);
    // A full transfer is the 19-byte frame, the block at its fixed size and one check byte,
    // however short the data was.
    std::vector<uint8_t> out = board_read(0, 19 + kBoardBlockSize + 1);
    ASSERT_EQ(out.size(), 19 + kBoardBlockSize + 1);
    // The fourth argument, 0x0102, goes out low byte first as 0x02, 0x01.
    LinkFrame expected{0, static_cast<uint8_t>(tx + 1), 154, 0xA6, 0, 0x02, 0x01, 0};
    LinkFrameText text = frame_text(expected, 'T');
    EXPECT_EQ(std::string(out.begin(), out.begin() + 19), std::string(text.begin(), text.end()));
    std::vector<uint8_t> block(out.begin() + 19, out.end());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), block.begin()));
    for (size_t i = data.size(); i < kBoardBlockSize; ++i)
        ASSERT_EQ(block[i], 0) << i;
    // The padding is zero and adds nothing, so the sum covers the four data bytes: 256, which is 0
    // in one byte.
    EXPECT_EQ(block.back(), static_cast<uint8_t>(1 + 2 + 3 + 250));
}

}  // namespace

namespace {

TEST_F(BoardLink, ToolHelpersOfTheLinks) {
    board_write(1, frame_bytes(0x68, 0, 0, 0, 0));
    ASSERT_TRUE(poll_links_until([] { return uart_link_up(1) == 1; }));
    board_read(1, 4096, 50);

    // The last answer counts only while every frame sent is acknowledged.
    uart_link_write(1, 0x69, 3, 1, 2, 3);
    // The frame just sent is not acknowledged yet, so all bits set stands for no answer.
    EXPECT_EQ(uart_link_last_answer(1), 0xFFFFFFFFu);
    board_read(1, 19);
    const uint8_t serial = uart_link(1).tx_serial;
    // The answer must carry the serial of the last frame sent; with that the link is fully
    // acknowledged and the answer counts.
    board_write(1, frame_bytes(0x69, 3, 7, 8, 9, 'F', serial));
    ASSERT_TRUE(poll_links_until([&] { return uart_link(1).ack_serial == serial; }));
    // The first data byte is the lowest: 3, 7, 8, 9 read as 0x09080703.
    EXPECT_EQ(uart_link_last_answer(1), 3u | 7u << 8 | 8u << 16 | 9u << 24);

    // Bytes a tool puts into the ring are read back by the second read entry.
    for (uint8_t b : {'x', 'y', 'z'})
        EXPECT_TRUE(uart_link_put_byte(0, b));
    uint8_t buffer[4] = {};
    EXPECT_EQ(uart_link_read_bytes_2(0, buffer, 3, 100), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "xyz");
    EXPECT_EQ(uart_link_read_bytes_2(0, buffer, 1, 20), 0u);  // silent board

    // The second payload entry sends the frame and the payload with its sum.
    board_read(0, 4096, 50);
    // The last element is the place of the check byte and is counted in the length of 3. It goes
    // out as 5 + 6 = 11, not as the 0 given here.
    uint8_t payload[] = {5, 6, 0};
    uart_link_payload_send_2(0, 0xF0, 0x81, 0, 3, 0, payload, sizeof payload);
    const std::vector<uint8_t> out = board_read(0, 19 + 3);
    ASSERT_EQ(out.size(), 22u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 19, out.end()), (std::vector<uint8_t>{5, 6, 11}));
}

}  // namespace
