#include "panelui/cloud/board_update.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panelui/devices/board_link.h"
#include "panelui/devices/serial_port.h"
#include "panelui/mixer/audio_board.h"
#include "panelui/tests/support/fake_audio_board.h"
#include "platform/testing/sandbox.h"

using testing_support::BoardFrame;
using testing_support::FakeAudioBoard;

namespace {

constexpr uint8_t kBoardKind[16] = {0x57, 0x59, 0xad, 0xa8, 0x5c, 0xbb, 0x40, 0x77,
                                    0x92, 0xd9, 0x8d, 0xfb, 0x63, 0x14, 0x5a, 0xe7};
constexpr uint8_t kAudioKind[16] = {0x62, 0x05, 0x7f, 0x97, 0x28, 0x63, 0x45, 0xec,
                                    0x8a, 0x7b, 0xd2, 0xb3, 0x8d, 0x90, 0x14, 0xec};
constexpr uint8_t kDropKind[16] = {0x14, 0xdf, 0xfe, 0x0b, 0xc3, 0xca, 0x4d, 0xce,
                                   0xb7, 0xd2, 0xab, 0xa0, 0x38, 0x53, 0x9e, 0x14};

// A firmware file: header of `kind` with the device id and size, then `size` data bytes.
std::vector<uint8_t> firmware(const uint8_t* kind, uint8_t device, uint32_t size, uint8_t fill) {
    std::vector<uint8_t> file(128 + size, fill);
    std::copy(kind, kind + 16, file.begin());
    for (int i = 16; i < 128; ++i)
        file[static_cast<size_t>(i)] = 0x11;
    file[48] = static_cast<uint8_t>(size >> 24);
    file[49] = static_cast<uint8_t>(size >> 16);
    file[50] = static_cast<uint8_t>(size >> 8);
    file[51] = static_cast<uint8_t>(size);
    file[52] = device;
    return file;
}

int g_keep_alive_calls = 0;

// The updater against a fake audio-effect board on link 1 (device ids 11-13 and kind 2).
class BoardUpdate : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = std::make_unique<testing_support::SandboxRoot>();
        board_ = std::make_unique<FakeAudioBoard>(root_->path());
        ASSERT_TRUE(board_->ok());
        UARTInit(1);
        uart_links_init();
        board_update_keep_alive_set([] { ++g_keep_alive_calls; });
    }
    static void TearDownTestSuite() {
        serial_ports_shutdown();
        board_.reset();
        root_.reset();
    }
    void SetUp() override {
        board_->set_silent(false);
        while (link_parse(uart_link(1))) {
        }
        board_->clear();
        mcu_update_stream_reset();
        g_keep_alive_calls = 0;
    }
    // The block frames the board got, in order.
    std::vector<BoardFrame> blocks(size_t expected) {
        if (expected) board_->wait_frames(expected, 10000);
        return board_->frames(0x9A);
    }
    void stream(const std::vector<uint8_t>& bytes) {
        mcu_update_stream_reset();
        for (size_t pos = 0; pos < bytes.size(); pos += 1024) {
            const size_t n = std::min<size_t>(1024, bytes.size() - pos);
            mcu_update_stream_feed(bytes.data() + pos, n);
        }
    }
    static std::unique_ptr<testing_support::SandboxRoot> root_;
    static std::unique_ptr<FakeAudioBoard> board_;
};
std::unique_ptr<testing_support::SandboxRoot> BoardUpdate::root_;
std::unique_ptr<FakeAudioBoard> BoardUpdate::board_;

uint16_t block_number(const BoardFrame& f) {
    return static_cast<uint16_t>(f.frame.d2 | (f.frame.d3 << 8));
}

TEST_F(BoardUpdate, BlockCountsBySize) {
    struct Case {
        uint32_t size;
        size_t blocks;
        size_t last_data;  // bytes of the last block before its zero fill
    };
    for (const Case c : {Case{896, 1, 1024}, Case{2000, 3, 80}, Case{500, 1, 628}}) {
        SCOPED_TRACE(c.size);
        board_->clear();
        const std::vector<uint8_t> file = firmware(kBoardKind, 11, c.size, 0x5A);
        stream(file);
        const std::vector<BoardFrame> got = blocks(c.blocks);
        ASSERT_EQ(got.size(), c.blocks);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].frame.d0, 0xA0);
            EXPECT_EQ(got[i].frame.d1, 11);
            EXPECT_EQ(block_number(got[i]), i);
            ASSERT_EQ(got[i].payload.size(), 1025u);
        }
        EXPECT_EQ(std::vector<uint8_t>(got[0].payload.begin(), got[0].payload.begin() + 128),
                  std::vector<uint8_t>(file.begin(), file.begin() + 128));
        const std::vector<uint8_t>& last = got.back().payload;
        EXPECT_EQ(last[c.last_data - 1], 0x5A);
        if (c.last_data < 1024) {
            EXPECT_EQ(last[c.last_data], 0);  // zero fill
        }
        EXPECT_EQ(mcu_update_stream_status(), kBoardUpdateOk);
    }
}

TEST_F(BoardUpdate, AudioBoardIdByVersionAndGarbage) {
    AudioEffect_CheckBoadVersion();  // the fake reports version 1: only id 82 is taken
    ASSERT_EQ(audio_board_version_get(), 1);
    stream(firmware(kAudioKind, 81, 896, 1));
    EXPECT_TRUE(blocks(0).empty());
    EXPECT_EQ(mcu_update_stream_status(), kBoardUpdateUnsupported);

    stream(firmware(kAudioKind, 82, 896, 1));
    ASSERT_EQ(blocks(1).size(), 1u);
    EXPECT_EQ(blocks(1)[0].frame.d0, 0xA2);
    EXPECT_EQ(blocks(1)[0].frame.d1, 82);

    board_->clear();
    std::vector<uint8_t> garbage(3000, 0x42);
    stream(garbage);
    stream(firmware(kBoardKind, 99, 2000, 1));  // unknown device: consumed, nothing sent
    EXPECT_EQ(mcu_update_stream_status(), kBoardUpdateUnsupported);
    std::vector<uint8_t> huge = firmware(kBoardKind, 11, 0, 1);
    huge[49] = 0x40;  // 0x400000 bytes: over the limit, refused
    stream(huge);
    EXPECT_TRUE(blocks(0).empty());
}

TEST_F(BoardUpdate, BackToBackFilesAndDroppedKinds) {
    std::vector<uint8_t> both = firmware(kDropKind, 0, 1500, 7);  // dropped, nothing sent
    const std::vector<uint8_t> first = firmware(kBoardKind, 12, 2000, 1);
    const std::vector<uint8_t> second = firmware(kBoardKind, 13, 300, 2);
    both.insert(both.end(), first.begin(), first.end());
    both.insert(both.end(), second.begin(), second.end());
    stream(both);
    const std::vector<BoardFrame> got = blocks(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].frame.d1, 12);
    EXPECT_EQ(got[2].frame.d1, 12);
    EXPECT_EQ(got[3].frame.d1, 13);
    EXPECT_EQ(block_number(got[3]), 0);  // the second file starts at block 0
    EXPECT_EQ(got[3].payload[52], 13);
}

TEST_F(BoardUpdate, FileRoadAndAnUnacknowledgedBlock) {
    const std::vector<uint8_t> file = firmware(kBoardKind, 11, 2000, 3);
    root_->write("/home/petalinux/MCU_KEY.bin", std::string(file.begin(), file.end()));
    EXPECT_TRUE(mcu_firmware_update());
    EXPECT_EQ(blocks(3).size(), 3u);

    board_->clear();
    board_->set_silent(true);
    const std::vector<uint8_t> one = firmware(kBoardKind, 11, 896, 3);
    root_->write("/home/petalinux/MCU_KEY.bin", std::string(one.begin(), one.end()));
    EXPECT_EQ(mcu_update_file(root_->path() + "/home/petalinux/MCU_KEY.bin"), 1);
    EXPECT_EQ(mcu_update_stream_status(), kBoardUpdateBlockFailed);
    EXPECT_EQ(blocks(2).size(), 2u);    // sent and resent once
    EXPECT_GE(g_keep_alive_calls, 10);  // 2 x 10 s in slices of 1 s

    root_->write("/home/petalinux/MCU_KEY.bin", "short");
    EXPECT_FALSE(mcu_firmware_update());
}

// A header that cannot be read whole is refused with the reader's own line; a folder in place of
// the file is not opened at all (only a regular file is read; a read error of one prints "Read
// File Header Error"); nothing is sent.
TEST_F(BoardUpdate, FileHeaderFaults) {
    root_->write("/home/petalinux/short.bin", std::string(100, 'x'));
    root_->write("/home/petalinux/folder.bin/inside", "x");  // a folder where the file should be
    struct Case {
        const char* what;
        const char* file;
        const char* printed;
    };
    const Case cases[] = {
        {"missing", "missing.bin", "Open File "},
        {"shorter than a header", "short.bin", "Read File Header Size = 100\r\n"},
        {"a folder", "folder.bin", "refused: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        EXPECT_EQ(mcu_update_file(root_->path() + "/home/petalinux/" + c.file), 1);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(c.printed), std::string::npos);
    }
    EXPECT_TRUE(blocks(0).empty());
}

// The helpers kept for the board tools: the running test, the state, the refused target.
TEST_F(BoardUpdate, UploadStateHelpers) {
    const std::vector<uint8_t> file = firmware(kBoardKind, 11, 896, 3);
    stream(std::vector<uint8_t>(file.begin(), file.begin() + 200));
    EXPECT_TRUE(mcu_update_running());
    EXPECT_EQ(mcu_update_state_get(), 1);  // header read, waiting for the first block
    mcu_update_unsupported_set(99);
    EXPECT_EQ(mcu_update_stream_status(), kBoardUpdateUnsupported);
}

// The constant answers hold in any state, and the idle operations change none.
TEST_F(BoardUpdate, ConstantAnswersAndIdleOperationsLeaveTheStateAlone) {
    mcu_update_unsupported_set(99);
    const int state = mcu_update_state_get();
    for (void (*idle)() :
         {mcu_update_idle_1, mcu_update_idle_2, mcu_update_idle_3, mcu_update_idle_4,
          mcu_update_idle_5, mcu_update_idle_6, mcu_update_idle_7, mcu_update_idle_8,
          mcu_update_idle_9, mcu_update_idle_10, mcu_update_idle_11})
        idle();
    EXPECT_EQ(mcu_update_answer_zero(), 0);
    EXPECT_EQ(mcu_update_answer_one(), 1);
    EXPECT_EQ(mcu_update_state_get(), state);
    EXPECT_EQ(mcu_update_stream_status(), kBoardUpdateUnsupported);
}

}  // namespace
