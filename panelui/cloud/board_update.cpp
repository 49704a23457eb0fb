/*
 * Takes a firmware image as a byte stream, cuts it into numbered blocks and sends them to the
 * board its header names, waiting for an answer to each. Bytes gather in one 1024-byte buffer;
 * feeding it runs a state machine that reads the header, picks a target, then sends or drops the
 * data until the announced size is used up. The file update drives the same stream functions from
 * disk. All of them share one global updater, so calls must not overlap, and a feed blocks while
 * it waits for a board. A reset must come before each new stream.
 */
#include "panelui/cloud/board_update.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/appliance_story.h"
#include "common/regular_file.h"
#include "common/time_util.h"
#include "panelui/cloud/board_header.h"
#include "panelui/devices/board_link.h"
#include "panelui/mixer/audio_board.h"
#include "platform/host_paths.h"

namespace {

constexpr size_t kHeader = kBoardHeaderBytes;
constexpr size_t kBlock = 1024;
constexpr uint32_t kBlockZeroData = kBlock - kHeader;  // 896
// The largest board firmware file read: the most data a header may announce, with its header.
constexpr uint64_t kBoardFileMaxBytes = kBoardUpdateMaxData + kBlock;
constexpr uint32_t kWaitSliceMs = 1000;
constexpr uint32_t kModeUpdateWord = 0x4102;
constexpr uint8_t kBlockCommand = 0x9A;
constexpr uint8_t kSubBoard = 0xA0;
constexpr uint8_t kSubAudioBoard = 0xA2;
constexpr uint8_t kNoKind = kBoardKindNone;
constexpr uint64_t kUploadActiveMs = 10000;

// mcu_update_state_get hands these out as numbers, WaitHeader 0 to Drop 3, so their order matters
// to its callers.
enum class State { WaitHeader, Dispatch, Send, Drop };

// How blocks reach one target.
struct Target {
    bool ok = false;  // false: the data is consumed, nothing sent
    int link = 0;
    uint8_t sub = kSubBoard;
    uint8_t d1 = 0;
    bool mode_check = false;
    uint32_t first_wait_ms = 0;
    // False means block 0 goes out once only, with the whole first_wait_ms to answer; later blocks
    // still get two tries.
    bool first_resend = true;
    uint32_t wait_ms = 0;
};

// Kind 0 targets by device id.
struct DeviceRow {
    uint8_t ids[3];
    int count;
    Target target;
};
// A d1 of 0xFF is a marker that mcu_update_start replaces with the device id: device 12 is sent on
// link 1 with d1 = 12.
const DeviceRow kBoardDevices[] = {
    {{0, 1}, 2, {true, 0, kSubBoard, 0, true, 60000, false, 6000}},
    {{10, 20}, 2, {true, 1, kSubBoard, 0, true, 6000, true, 6000}},
    {{11, 12, 13}, 3, {true, 1, kSubBoard, 0xFF, false, 10000, true, 10000}},  // d1 = id
};

// fill never exceeds kBlock. sent counts data bytes without the header, so data_size - sent is
// what the image still owes. A failure in status stays until a reset or the next image's start.
struct Updater {
    State state = State::WaitHeader;
    uint8_t kind = kNoKind;
    uint8_t device = 0;
    uint32_t data_size = 0;
    uint8_t buffer[kBlock] = {};
    size_t fill = 0;
    uint32_t sent = 0;
    uint16_t block = 0;
    uint8_t status = kBoardUpdateOk;
    uint64_t start_ms = 0;
    uint64_t last_ms = 0;
    Target target;
};

Updater g;
void (*g_keep_alive)() = nullptr;

// Moves the bytes that follow to the front, where the next step expects them; the ranges can
// overlap, hence memmove.
void consume(size_t count) {
    count = std::min(count, g.fill);
    std::memmove(g.buffer, g.buffer + count, g.fill - count);
    g.fill -= count;
}

// Waits for the answer carrying `block` in slices, keeping the heartbeat going.
bool block_acknowledged(int link, uint16_t block, uint32_t timeout_ms) {
    const uint64_t start = now_ms();
    for (;;) {
        const uint64_t spent = now_ms() - start;
        if (spent >= timeout_ms) return false;
        // The last slice is cut to the time left: a 2500 ms timeout waits 1000, 1000 and 500 ms.
        const uint32_t slice =
            static_cast<uint32_t>(std::min<uint64_t>(kWaitSliceMs, timeout_ms - spent));
        if (uart_link_wait_ack(link, slice)) {
            // An answer for another block does not end the wait, nor does it extend the timeout.
            // The number comes low byte first: d2 = 0x2C and d3 = 0x01 mean block 300.
            const LinkFrame& answer = uart_link(link).last_frame;
            if (static_cast<uint16_t>(answer.d2 | (answer.d3 << 8)) == block) return true;
        }
        if (g_keep_alive) g_keep_alive();
    }
}

// A block without an answer marks the status, but numbering and sending go on with the next one.
// With no target it returns at once, and the caller still consumes the bytes.
void block_send(const uint8_t* data, size_t length) {
    if (!g.target.ok) return;
    const bool first = g.block == 0;
    const uint32_t wait = first ? g.target.first_wait_ms : g.target.wait_ms;
    const int tries = first && !g.target.first_resend ? 1 : 2;
    bool acknowledged = false;
    for (int t = 0; t < tries && !acknowledged; ++t) {
        uart_update_block_send(g.target.link, g.target.sub, g.target.d1, g.block, data, length);
        acknowledged = block_acknowledged(g.target.link, g.block, wait);
    }
    if (!acknowledged) {
        g.status = kBoardUpdateBlockFailed;
        std::printf("update blockIndex = %d error\r\n", g.block);
        story_refusal("board firmware update failed: the board did not acknowledge a block");
    }
    ++g.block;
}

// Acts only when the board reports the update word; then it sends the request twice, each followed
// by a wait of up to a second whose outcome is not looked at.
void mode_check(int link, uint8_t device) {
    if (uart_board_mode_read(link) != kModeUpdateWord) return;
    for (int i = 0; i < 2; ++i) {
        uart_update_mode_request(link, device);
        uart_link_wait_ack(link, 1000);
        if (g_keep_alive) g_keep_alive();
    }
}

// Clearing the target silences block_send while the states go on consuming the image, so the
// stream stays in step with the next header.
void unsupported() {
    std::printf("no devId = %d\r\n", g.device);
    story_refusal("board firmware refused: no board here takes device id " +
                  std::to_string(g.device));
    g.status = kBoardUpdateUnsupported;
    g.target = Target{};
}

void mcu_update_start(uint8_t device) {
    g.block = 0;
    g.status = kBoardUpdateOk;
    g.target = Target{};
    // The search is bounded by count because unused ids are 0: without it device 0 would also
    // match the {10, 20} row, and the later match would win.
    for (const DeviceRow& row : kBoardDevices)
        for (int i = 0; i < row.count; ++i)
            if (row.ids[i] == device) {
                g.target = row.target;
                if (g.target.d1 == 0xFF) g.target.d1 = device;
            }
    if (!g.target.ok) {
        unsupported();
        return;
    }
    if (g.target.mode_check) mode_check(g.target.link, device);
}

void audio_board_update_start(uint8_t device) {
    g.block = 0;
    g.status = kBoardUpdateOk;
    if (device != audio_board_update_device_id()) {
        unsupported();
        return;
    }
    g.target = Target{true, 1, kSubAudioBoard, device, false, 10000, true, 10000};
}

// One pass of the table; true when the step should run again at once.
bool step_once() {
    switch (g.state) {
        case State::WaitHeader: {
            // A partial header stays in the buffer until more bytes come.
            if (g.fill < kHeader) return false;
            g.kind = board_header_kind(g.buffer);
            if (g.kind == kNoKind) {
                g.fill = 0;
                return false;
            }
            g.device = board_header_device(g.buffer);
            g.data_size = board_header_data_size(g.buffer);
            if (g.data_size > kBoardUpdateMaxData) {
                std::printf(":file size failed\r\n");
                story_refusal("board firmware refused: its data size is above " +
                              std::to_string(kBoardUpdateMaxData) + " bytes");
                // Clearing the kind is how mcu_update_file learns of this refusal, as no status is
                // set here.
                g.kind = kNoKind;
                g.fill = 0;
                return false;
            }
            g.state = State::Dispatch;
            g.sent = 0;
            return true;
        }
        case State::Dispatch: {
            // Only the header is consumed here; sent is still 0, so Drop counts off the full data
            // size.
            if (g.kind == 3 || g.kind == 4) {
                consume(kHeader);
                g.target = Target{};
                g.state = State::Drop;
                return true;
            }
            // Block 0: the header and up to 896 data bytes.
            const uint32_t data0 = std::min(g.data_size, kBlockZeroData);
            // Nothing starts until block 0 is complete. 500 data bytes need 628 and end the image
            // at once; 5000 need 1024, leaving 4104 for Send.
            const size_t need = kHeader + data0;
            if (g.fill < need) return false;
            if (g.kind == 0)
                mcu_update_start(g.device);
            else if (g.kind == 2)
                audio_board_update_start(g.device);
            else
                unsupported();
            block_send(g.buffer, need);
            consume(need);
            g.sent = data0;
            g.state = g.sent >= g.data_size ? State::WaitHeader : State::Send;
            return true;
        }
        case State::Send:
        case State::Drop: {
            // With 3000 data bytes, block 0 takes 896, two full blocks take 2048 and the last one
            // holds 56.
            const uint32_t remaining = g.data_size - g.sent;
            if (g.fill >= remaining) {
                if (g.state == State::Send) block_send(g.buffer, remaining);
                if (g.state == State::Drop)
                    std::printf("updateSize = %d\r\n", int(g.fill - remaining));
                // Only the image's own bytes go; whatever follows stays and is tried as the next
                // header.
                consume(remaining);
                g.sent = g.data_size;
                g.state = State::WaitHeader;
                return true;
            }
            if (g.fill < kBlock) return false;
            if (g.state == State::Send) block_send(g.buffer, kBlock);
            g.sent += kBlock;
            // The fill is exactly kBlock here, so the whole buffer was used and there is nothing
            // to run again for.
            g.fill = 0;
            return false;
        }
    }
    return false;
}

}  // namespace

void board_update_keep_alive_set(void (*keep_alive)()) {
    g_keep_alive = keep_alive;
}

void mcu_update_step() {
    g.last_ms = now_ms();
    while (step_once()) {
    }
}

// Target, block number and data size are left alone: the header and dispatch states set them
// before a block can be sent.
void mcu_update_stream_reset() {
    g.state = State::WaitHeader;
    g.kind = kNoKind;
    g.device = 0;
    g.fill = 0;
    g.sent = 0;
    g.status = kBoardUpdateOk;
    g.start_ms = now_ms();
}

void mcu_update_stream_feed(const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const size_t take = std::min(length, kBlock - g.fill);
        std::memcpy(g.buffer + g.fill, bytes, take);
        g.fill += take;
        bytes += take;
        length -= take;
        // A step on a full buffer must free room in every state, or take would be 0 and this loop
        // would never end.
        if (g.fill == kBlock) mcu_update_step();
    }
    // Handles what does not fill the buffer, such as a header alone or a short last block.
    mcu_update_step();
}

uint8_t mcu_update_stream_status() {
    return g.status;
}

int mcu_update_file(const std::string& path) {
    // A regular file only, never a link, FIFO or device, and at most what a header may announce.
    RegularFileResult refused;
    const int fd = regular_file_open(path, kBoardFileMaxBytes, &refused);
    FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    // When fdopen fails, the descriptor is still ours to close.
    if (fd >= 0 && !file) close(fd);
    if (fd < 0 && refused != RegularFileResult::Missing) {
        std::printf("board firmware %s refused: %s\r\n", path.c_str(),
                    regular_file_result_text(refused));
        story_refusal("board firmware " + path + " refused: " + regular_file_result_text(refused));
    }
    if (!file) {
        std::printf("Open File %s Error = %d\r\n", path.c_str(), -1);
        return 1;
    }
    uint8_t piece[kBlock];
    const size_t header = std::fread(piece, 1, kHeader, file);
    if (header != kHeader && std::ferror(file)) {
        std::printf("Read File Header Error = %d\r\n", -1);
        std::fclose(file);
        return 1;
    }
    if (header != kHeader) {
        std::printf("Read File Header Size = %d\r\n", static_cast<int>(header));
        std::fclose(file);
        return 1;
    }
    mcu_update_stream_reset();
    // The header goes in alone so that an unknown kind or excessive size ends the update before
    // any data is read. An unsupported device shows here only if the data size is 0; otherwise it
    // is found with block 0, the rest is read unsent, and the status makes the result 1.
    mcu_update_stream_feed(piece, kHeader);
    if (g.kind == kNoKind || g.status == kBoardUpdateUnsupported) {
        std::printf("Update error step = %d\r\n", 1);
        std::fclose(file);
        return 1;
    }
    uint32_t counted = 0;
    while (g.state != State::WaitHeader) {
        const size_t n = std::fread(piece, 1, kBlock, file);
        if (n == 0) break;
        counted += static_cast<uint32_t>(n);
        mcu_update_stream_feed(piece, n);
    }
    std::fclose(file);
    // Bytes read past the data belong to nothing: count only the data.
    if (counted > g.data_size) counted = g.data_size;
    // A file cut short fails here: the reads run out while the state is still Send or Drop. The
    // piece left in the buffer is discarded by the next reset.
    const bool all_read = counted == g.data_size && g.state == State::WaitHeader;
    const int result = all_read && g.status == kBoardUpdateOk ? 0 : 1;
    std::printf("Update res=%d,file_size=0x%x,write size=0x%x\r\n", result, g.data_size, counted);
    return result;
}

bool mcu_firmware_update() {
    const uint64_t start = now_ms();
    std::printf("MCU update start time =%d\r\n", static_cast<int>(start));
    const int result =
        mcu_update_file(host::device_path(std::string("/home/petalinux/") + "MCU_KEY" + ".bin"));
    const uint64_t end = now_ms();
    std::printf("MCU update end time =%d\r\n", static_cast<int>(end));
    std::printf("MCU update use time =%d\r\n", static_cast<int>(end - start));
    return result == 0;
}

// Read when an audio board image starts: version 0 gives 81, any other 82, and an image for the
// other id is refused.
uint8_t audio_board_update_device_id() {
    return audio_board_version_get() != 0 ? 82 : 81;
}

// Each step stamps last_ms, and a reset does not clear it, so an upload counts as running until 10
// seconds after its latest step. 0 means no step has run yet.
bool mcu_update_running() {
    return g.last_ms != 0 && now_ms() - g.last_ms < kUploadActiveMs;
}

int mcu_update_state_get() {
    return static_cast<int>(g.state);
}

// Also clears the current target, so calling it during a transfer stops the sending while the data
// is still consumed.
void mcu_update_unsupported_set(uint8_t device) {
    g.device = device;
    unsupported();
}

int mcu_update_answer_zero() {
    return 0;
}
int mcu_update_answer_one() {
    return 1;
}
// These empty functions neither read nor change the updater.
void mcu_update_idle_1() {}
void mcu_update_idle_2() {}
void mcu_update_idle_3() {}
void mcu_update_idle_4() {}
void mcu_update_idle_5() {}
void mcu_update_idle_6() {}
void mcu_update_idle_7() {}
void mcu_update_idle_8() {}
void mcu_update_idle_9() {}
void mcu_update_idle_10() {}
void mcu_update_idle_11() {}
