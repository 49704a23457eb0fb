/*
 * Runs the playback and capture threads of the audio logic against fake register ports, so that
 * what they read, write and hand on can be compared word by word. ScriptedPort answers from queued
 * values or a simple draining FIFO and notes each access; TimedFifoPort is a capture FIFO whose
 * virtual clock moves only with the sleeps passed to it. A fixture puts a port in place before a
 * test starts its threads. Captured words then travel as blocks to a tap and as encoded frames to
 * the noting outputs, under mutexes, since the threads run beside the test body.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/audio/logic/audio_play_ctrl.h"
#include "mediacore/audio/logic/fpga_audio_ctrl.h"
#include "mediacore/audio/logic/fpga_audio_regs.h"
#include "mediacore/outputs/h264/output_registry.h"
#include "mediacore/runtime/logger.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;

// For a load, value is 0 and not the answer, because the entry is made before the answer is worked
// out.
struct Access {
    bool store;
    int reg;
    uint64_t value;
};

// A register file driven by a script: loads of a register answer its queued values in order and
// then its default; every access is recorded. A playback set can be a FIFO that the logic drains
// by `drain_per_read` words at every level read.
class ScriptedPort : public AudioRegisterPort {
  public:
    uint64_t load(int reg) override {
        std::lock_guard<std::mutex> guard(lock_);
        accesses_.push_back({false, reg, 0});
        auto fifo = fifos_.find(reg);
        if (fifo != fifos_.end()) {
            // The drain comes before the answer: with a fill of 350 and 48 words drained per read,
            // the reader is told 302. The min keeps the unsigned fill from wrapping below zero.
            Fifo& f = fifo->second;
            if (!f.frozen) f.fill -= std::min(f.fill, f.drain_per_read);
            f.levels.push_back(f.fill);
            return f.fill;
        }
        std::deque<uint64_t>& queue = scripts_[reg];
        // A script that has run out answers 0 unless a default was set, which on a level register
        // reads as an empty FIFO. Threads can therefore go on polling after the scripted part of a
        // test is over.
        if (queue.empty()) return defaults_[reg];
        const uint64_t value = queue.front();
        queue.pop_front();
        return value;
    }
    void store(int reg, uint64_t value) override {
        std::lock_guard<std::mutex> guard(lock_);
        accesses_.push_back({true, reg, value});
        auto fifo = data_to_level_.find(reg);
        // A word is taken even when the FIFO is at its ceiling, so the peak shows whether the
        // player itself held back.
        if (fifo != data_to_level_.end()) {
            Fifo& f = fifos_[fifo->second];
            ++f.fill;
            f.peak = std::max(f.peak, f.fill);
            f.words.push_back(value);
        }
    }

    void script(int reg, std::vector<uint64_t> values) {
        std::lock_guard<std::mutex> guard(lock_);
        scripts_[reg].insert(scripts_[reg].end(), values.begin(), values.end());
    }
    // The FIFO is keyed by its level register, which is why words, peak and freeze take that
    // number and not the data register's. Call it before the player starts, or the first writes
    // are not counted.
    void fifo(int data_reg, int level_reg, uint64_t drain_per_read, uint64_t fill = 0) {
        std::lock_guard<std::mutex> guard(lock_);
        data_to_level_[data_reg] = level_reg;
        Fifo& f = fifos_[level_reg];
        f.fill = fill;
        f.drain_per_read = drain_per_read;
    }
    void freeze(int level_reg, bool frozen) {
        std::lock_guard<std::mutex> guard(lock_);
        fifos_[level_reg].frozen = frozen;
    }
    std::vector<Access> accesses() {
        std::lock_guard<std::mutex> guard(lock_);
        return accesses_;
    }
    std::vector<uint64_t> words(int level_reg) {
        std::lock_guard<std::mutex> guard(lock_);
        return fifos_[level_reg].words;
    }
    uint64_t peak(int level_reg) {
        std::lock_guard<std::mutex> guard(lock_);
        return fifos_[level_reg].peak;
    }
    // Counts in the copy that accesses() returns. Taking lock_ here as well would deadlock, as
    // accesses() locks it and a std::mutex is not recursive.
    size_t count(bool store, int reg) {
        size_t n = 0;
        for (const Access& a : accesses())
            n += a.store == store && a.reg == reg;
        return n;
    }

  private:
    struct Fifo {
        uint64_t fill = 0;
        uint64_t drain_per_read = 0;
        bool frozen = false;
        uint64_t peak = 0;
        std::vector<uint64_t> words;
        std::vector<uint64_t> levels;
    };
    std::mutex lock_;
    std::vector<Access> accesses_;
    std::map<int, std::deque<uint64_t>> scripts_;
    std::map<int, uint64_t> defaults_;
    std::map<int, Fifo> fifos_;
    std::map<int, int> data_to_level_;
};

class LogicAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        logger_instance().set_path(root_.path() + "/vaskolt.log");
        fpga_regs_use_port(&port_);
    }
    // Runs after the test body's local players and captures are destroyed, so the port is not
    // taken away while they still use it.
    void TearDown() override {
        fpga_regs_use_port(nullptr);
        logger_instance().set_path("");
    }
    testing_support::TempDir root_;
    ScriptedPort port_;
};

TEST_F(LogicAudioTest, AccessorsUseTheirOwnRegisters) {
    struct Case {
        const char* what;
        void (*call)();
        bool store;
        int reg;
    };
    // Capture channel c has its start, data and level registers at 9 + 3c, 10 + 3c and 11 + 3c, so
    // channel 4 has 21, 22 and 23. Playback does not follow the set number: set 1 lies at 6 to 8
    // and set 2 at 3 to 5. The lambdas capture nothing, which lets them convert to the plain
    // function pointer in Case.
    const Case cases[] = {
        {"capture 4 start", [] { fpga_capture_start(4); }, true, 21},
        {"capture 4 data", [] { fpga_capture_data(4); }, false, 22},
        {"capture 4 level", [] { fpga_capture_level(4); }, false, 23},
        {"capture 0 start", [] { fpga_capture_start(0); }, true, 9},
        {"playback 0 data", [] { fpga_play_fifo_write(0, 1); }, true, 1},
        {"playback 0 level", [] { fpga_play_fifo_level(0); }, false, 2},
        {"playback 1 data", [] { fpga_play_fifo_write(1, 1); }, true, 7},
        {"playback 1 level", [] { fpga_play_fifo_level(1); }, false, 8},
        {"playback 1 start", [] { fpga_play_start(1); }, true, 6},
        {"playback 2 data", [] { fpga_play_fifo_write(2, 1); }, true, 4},
        {"playback 2 level", [] { fpga_play_fifo_level(2); }, false, 5},
        {"playback 2 start", [] { fpga_play_start(2); }, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = port_.accesses().size();
        c.call();
        const std::vector<Access> all = port_.accesses();
        // One access per call and no more: a stray access to another register ahead of the right
        // one would slip past the two checks of the last entry.
        ASSERT_EQ(all.size(), before + 1);
        EXPECT_EQ(all.back().store, c.store);
        EXPECT_EQ(all.back().reg, c.reg);
    }
    // Out of range: nothing is touched.
    const size_t before = port_.accesses().size();
    fpga_capture_start(5);
    fpga_capture_data(-1);
    fpga_play_fifo_write(3, 1);
    fpga_reg_write(8192, 1);
    EXPECT_EQ(port_.accesses().size(), before);
}

TEST_F(LogicAudioTest, NothingIsTouchedWhileUnmapped) {
    fpga_regs_use_port(nullptr);
    EXPECT_FALSE(fpga_regs_mapped());
    EXPECT_EQ(fpga_capture_level(0), 0u);
    fpga_play_fifo_write(0, 1);
    {
        // The queue has to empty with nothing mapped too, or the player would sit on its first
        // packet for good. The scope ends both objects before the accesses are checked, so a late
        // access would still be seen.
        audio_play_ctrl play;
        play.start();
        const uint8_t block[64] = {};
        play.push_pcm(0, block, sizeof block);
        fpga_audio_ctrl capture(CaptureReceivers{});
        capture.start_program_channel();
        ASSERT_TRUE(wait_until([&] { return play.queued(0) == 0; }));
    }
    EXPECT_TRUE(port_.accesses().empty());
}

TEST_F(LogicAudioTest, PlaybackWordsPackBytesZeroToThreeIntoTheHighHalf) {
    const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Each group of four bytes is read as little-endian: bytes 0 to 3 give 0x04030201 for the high
    // half, bytes 4 to 7 give 0x08070605 for the low half.
    EXPECT_EQ(playback_word(bytes), 0x0403020108070605ull);
    port_.fifo(1, 2, 48);
    audio_play_ctrl play;
    play.start();
    play.push_pcm(0, bytes, sizeof bytes);  // one word; the last 4 bytes are not played
    ASSERT_TRUE(wait_until([&] { return port_.words(2).size() == 1; }));
    // The wait above ends at the first word; this pause gives a wrong second word, made from the 4
    // spare bytes, time to appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(port_.words(2), std::vector<uint64_t>{0x0403020108070605ull});
}

TEST_F(LogicAudioTest, ABlockAtLevelZeroGoesOutAs350WordsThenSmallBursts) {
    // The logic drains 48 words between two level reads (2 ms of playback).
    port_.fifo(7, 8, 48);
    audio_play_ctrl play;
    play.start();
    std::vector<uint8_t> block(4096);
    // Word j is filled with the byte j modulo 256, so neighbouring words differ and a swapped or
    // doubled one shows in the comparison at the end.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i / 8);
    play.push_pcm(1, block.data(), static_cast<int>(block.size()));
    ASSERT_TRUE(wait_until([&] { return port_.words(8).size() == 512; }));
    EXPECT_LE(port_.peak(8), kPlaybackFifoCeiling);
    // Bursts: writes between level reads.
    std::vector<int> bursts;
    // A level read opens an entry and the data writes up to the next read are counted in it. The
    // first read finds 0 and 350 words go out; the next finds 302, which leaves room for 48. The
    // 512 words can thus leave as 350, 48, 48, 48 and 18.
    for (const Access& a : port_.accesses()) {
        if (!a.store && a.reg == 8) bursts.push_back(0);
        if (a.store && a.reg == 7) ++bursts.back();
    }
    ASSERT_GE(bursts.size(), 2u);
    // This also shows that the level is not read before a packet is waiting, since such a read
    // would put a 0 in front.
    EXPECT_EQ(bursts[0], 350);
    for (size_t i = 1; i < bursts.size(); ++i)
        EXPECT_LE(bursts[i], 48);
    const std::vector<uint64_t> words = port_.words(8);
    for (size_t j = 0; j < words.size(); ++j)
        ASSERT_EQ(words[j], playback_word(block.data() + 8 * j)) << j;
}

TEST_F(LogicAudioTest, AnEleventhWaitingPacketIsDroppedAndTheTenPlayInOrder) {
    port_.fifo(4, 5, 48, 350);
    port_.freeze(5, true);  // full FIFO: the first packet is held in its burst loop
    audio_play_ctrl play;
    play.start();
    // The vector is a temporary that is gone once the push statement ends, so push_pcm has to keep
    // its own copy of the bytes for the words checked below to match.
    auto packet = [](uint8_t tag) { return std::vector<uint8_t>(8, tag); };
    play.push_pcm(2, packet(0).data(), 8);
    // Packet 0 must have left the queue before the others come. Still waiting, it would take one
    // of the ten places and packet 10 would be dropped too.
    ASSERT_TRUE(wait_until([&] { return play.queued(2) == 0; }));
    for (uint8_t tag = 1; tag <= 11; ++tag)
        play.push_pcm(2, packet(tag).data(), 8);
    // Eleven packets were pushed and ten kept. The one refused is the newest, tag 11; with the
    // held packet 0, the words that play are tags 0 to 10.
    EXPECT_EQ(play.queued(2), 10);
    port_.freeze(5, false);
    ASSERT_TRUE(wait_until([&] { return port_.words(5).size() == 11; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<uint64_t> words = port_.words(5);
    ASSERT_EQ(words.size(), 11u);
    for (uint8_t tag = 0; tag <= 10; ++tag)
        EXPECT_EQ(words[tag], playback_word(packet(tag).data()));
}

// Capture words: bits 63-32 the earlier frame, each frame left in the low half.
TEST(CaptureWordTest, FramesLandAsLittleEndianInterleavedPcm) {
    uint8_t out[8];
    capture_append_word(out, 0x2222111144443333ull);
    // The high half 0x22221111 comes out first, low byte first, as 11 11 22 22; the low half
    // 0x44443333 follows as 33 33 44 44.
    const uint8_t expected[8] = {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(expected, expected + 8));
}

class CaptureTest;
// The output table holds plain functions that cannot carry the fixture, so note_frame finds the
// running test here. It is atomic because frames are noted from capture threads.
std::atomic<CaptureTest*> g_capture_test{nullptr};

// Outputs in the engine's order that note every frame they are given; ndi_hx's gate is down,
// ndi_tx's up.
template <const char* Name>
void note_frame(void*, const OutputAudio& frame);
// The names are arrays with static storage because a string literal cannot be a template argument;
// each one gives note_frame its own instance.
constexpr char kRecord[] = "record";
constexpr char kRtmp[] = "rtmp";
constexpr char kNdiHx[] = "ndi_hx";
constexpr char kNdiTx[] = "ndi_tx";
constexpr char kRtsp[] = "rtsp";
// Table order is the order in which a frame is handed round, which the mute test checks. An output
// without a gate counts as open: record, rtmp and rtsp have none and still get their frames.
const OutputDescriptor kNotingOutputs[] = {
    {kRecord, OutputTakes::Every, nullptr, nullptr, nullptr, note_frame<kRecord>, nullptr, nullptr},
    {kRtmp, OutputTakes::Programme, nullptr, nullptr, nullptr, note_frame<kRtmp>, nullptr, nullptr},
    {kNdiHx, OutputTakes::Programme, nullptr, [](void*) { return false; }, nullptr,
     note_frame<kNdiHx>, nullptr, nullptr},
    {kNdiTx, OutputTakes::Programme, nullptr, [](void*) { return true; }, nullptr,
     note_frame<kNdiTx>, nullptr, nullptr},
    {kRtsp, OutputTakes::Programme, nullptr, nullptr, nullptr, note_frame<kRtsp>, nullptr, nullptr},
};

class CaptureTest : public LogicAudioTest {
  public:
    // The base goes first so that the port and the log are ready. The registry is given pointers
    // into the static table, which outlives the local vector.
    void SetUp() override {
        LogicAudioTest::SetUp();
        g_capture_test = this;
        std::vector<const OutputDescriptor*> outputs;
        for (const OutputDescriptor& d : kNotingOutputs)
            outputs.push_back(&d);
        output_registry_install(outputs);
    }
    void TearDown() override {
        output_registry_clear();
        g_capture_test = nullptr;
        LogicAudioTest::TearDown();
    }
    // Called on a capture thread. The output name and the channel make one key, such as "record1",
    // and the bytes are copied so that they can be compared after the call has returned.
    void note(const std::string& to, int channel, const uint8_t* frame, int length) {
        std::lock_guard<std::mutex> guard(lock_);
        frames_.push_back(
            {to + std::to_string(channel), std::vector<uint8_t>(frame, frame + length)});
    }

  protected:
    CaptureReceivers receivers() {
        CaptureReceivers r;
        // Reads enabled_ without the lock, so a test has to fill the set before it starts a
        // channel and leave it alone afterwards.
        r.record_channel_enabled = [this](int c) { return enabled_.count(c) > 0; };
        r.audio_mute = [this] { return mute_.load(); };
        r.block_tap = [this](int c, const uint8_t* pcm, int n) {
            std::lock_guard<std::mutex> guard(lock_);
            blocks_.emplace_back(c, std::vector<uint8_t>(pcm, pcm + n));
        };
        r.real_time = [] { return true; };  // as on the device
        return r;
    }
    size_t frames_to(const std::string& to) {
        std::lock_guard<std::mutex> guard(lock_);
        size_t n = 0;
        for (const auto& f : frames_)
            n += f.first == to;
        return n;
    }
    // With k from 1 the high half is not zero, so a word cannot equal a small level word by chance
    // and be skipped. word(1) is 0x0000000100010001.
    static uint64_t word(uint32_t k) { return static_cast<uint64_t>(k) << 32 | (k + 0x10000); }

    std::mutex lock_;
    std::set<int> enabled_;
    std::atomic<bool> mute_{false};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> frames_;
    std::vector<std::pair<int, std::vector<uint8_t>>> blocks_;
};

template <const char* Name>
void note_frame(void*, const OutputAudio& frame) {
    // Null outside SetUp and TearDown, in which case the frame is dropped.
    if (CaptureTest* test = g_capture_test.load())
        test->note(Name, frame.channel, frame.data, frame.size);
}

TEST_F(CaptureTest, LevelWordsAndTheDiscardRule) {
    // Level 0x10000 is empty (no data read); 700 takes 512 now and the rest next; a word equal to
    // the level word (5) is skipped and one more read.
    port_.script(11, {0x10000, 5, 700, 188 + 0});
    // At level 5 the reads are word(1), the 5 that is skipped, then word(2) to word(5): six reads
    // for five words. The 700 words that follow are numbered 6 to 705 and are taken as 512 and
    // 188.
    std::vector<uint64_t> data = {word(1), 5, word(2), word(3), word(4), word(5)};
    for (uint32_t k = 6; k < 6 + 700; ++k)
        data.push_back(word(k));
    port_.script(10, data);
    auto capture = std::make_unique<fpga_audio_ctrl>(receivers());
    capture->start_program_channel();
    // Four scripted levels and two zeros after them: by the sixth read the burst of 188 is over,
    // so its count is complete.
    ASSERT_TRUE(wait_until([&] { return port_.count(false, 11) >= 6; }));
    capture.reset();

    std::vector<int> reads;  // data reads after each level read
    for (const Access& a : port_.accesses()) {
        if (!a.store && a.reg == 11) reads.push_back(0);
        if (!a.store && a.reg == 10) ++reads.back();
    }
    ASSERT_GE(reads.size(), 5u);
    EXPECT_EQ(reads[0], 0);    // 0x10000
    EXPECT_EQ(reads[1], 6);    // 5 words and the skipped one
    EXPECT_EQ(reads[2], 512);  // 700 capped
    EXPECT_EQ(reads[3], 188);
    EXPECT_EQ(port_.count(true, 9), 1u);
    std::lock_guard<std::mutex> guard(lock_);
    ASSERT_GE(blocks_.size(), 1u);
    const std::vector<uint8_t>& block = blocks_[0].second;
    // The first block spans two passes: words 1 to 5 from the level of 5 and words 6 to 512 from
    // the capped burst. The skipped word must leave no gap between them.
    for (uint32_t k = 1; k <= 512; ++k) {
        uint8_t expected[8];
        capture_append_word(expected, word(k));
        ASSERT_EQ(std::vector<uint8_t>(block.begin() + 8 * (k - 1), block.begin() + 8 * k),
                  std::vector<uint8_t>(expected, expected + 8))
            << k;
    }
    EXPECT_NE(root_.read("vaskolt.log").find("audio num>512 chn:0"), std::string::npos);
}

TEST_F(CaptureTest, MutedProgrammeSendsTheSilentFrameToEveryOutput) {
    mute_ = true;
    std::vector<uint64_t> levels, data;
    // Each round is one whole block: 512 words of 8 bytes, or 1024 stereo frames, which is what
    // one AAC frame holds. Three blocks therefore give three frames per output.
    for (int block = 0; block < 3; ++block) {
        levels.push_back(512);
        for (uint32_t k = 1; k <= 512; ++k)
            data.push_back(word(k));
    }
    port_.script(11, levels);
    port_.script(10, data);
    fpga_audio_ctrl capture(receivers());
    capture.start_program_channel();
    // rtsp is last in the table, so once its third frame is noted the other outputs have theirs.
    ASSERT_TRUE(wait_until([&] { return frames_to("rtsp0") == 3; }));
    const std::vector<uint8_t> silent(kSilentAacFrame, kSilentAacFrame + 6);
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> order;
    for (const auto& f : frames_) {
        EXPECT_EQ(f.second, silent) << f.first;
        if (order.size() < 4) order.push_back(f.first);
    }
    // ndi_hx is missing because its gate answers false, while ndi_tx, whose gate answers true,
    // keeps its place.
    EXPECT_EQ(order, (std::vector<std::string>{"record0", "rtmp0", "ndi_tx0", "rtsp0"}));
}

// An input's sound goes to its own recording only, and the programme's mute leaves it as it is.
TEST_F(CaptureTest, InputFramesReachOnlyTheirRecordingAndAreNeverMuted) {
    mute_ = true;
    enabled_ = {1};
    constexpr int kInputData = 13, kInputLevel = 14;  // capture channel 1
    std::vector<uint64_t> levels, data;
    for (int block = 0; block < 6; ++block) {
        levels.push_back(512);
        // The factor 37 and the block number make the samples vary, so the encoder is not fed the
        // same block again and again.
        for (uint32_t k = 1; k <= 512; ++k)
            data.push_back(word(k * 37 + block));
    }
    port_.script(kInputLevel, levels);
    port_.script(kInputData, data);
    fpga_audio_ctrl capture(receivers());
    capture.start_input_channels();
    // Two frames out of six blocks are enough, which leaves room for an encoder that holds some
    // input back.
    ASSERT_TRUE(wait_until([&] { return frames_to("record1") >= 2; }));
    capture.stop_input_channels();
    const std::vector<uint8_t> silent(kSilentAacFrame, kSilentAacFrame + 6);
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& f : frames_) {
        EXPECT_EQ(f.first, "record1");
        EXPECT_NE(f.second, silent);
    }
}

TEST_F(CaptureTest, RecordStartRunsTheEnabledInputChannelsOnly) {
    enabled_ = {2, 4};
    fpga_audio_ctrl capture(receivers());
    capture.start_program_channel();
    capture.start_input_channels();
    // Channel 0 runs although it is not in enabled_, as that set only decides about the inputs.
    const int running[] = {0, 2, 4};
    for (int c : running)
        EXPECT_TRUE(capture.running(c)) << c;
    EXPECT_FALSE(capture.running(1));
    EXPECT_FALSE(capture.running(3));
    // Start registers are 9 + 3c: 21 for channel 4 and 15 for channel 2, while the 12 and 18 below
    // belong to channels 1 and 3. The writes are waited for because they may come after the start
    // call has returned.
    ASSERT_TRUE(
        wait_until([&] { return port_.count(true, 21) == 1 && port_.count(true, 15) == 1; }));
    EXPECT_EQ(port_.count(true, 12), 0u);
    EXPECT_EQ(port_.count(true, 18), 0u);
    capture.stop_input_channels();
    EXPECT_FALSE(capture.running(2));
    EXPECT_TRUE(capture.running(0));
}

TEST_F(CaptureTest, AnIdleChannelIsLoggedWhenItEmptiesNotEveryPoll) {
    fpga_audio_ctrl capture(receivers());
    capture.start_program_channel();
    // Nothing is scripted, so each of these 50 polls reads level 0, and just the first may leave a
    // line in the log.
    ASSERT_TRUE(wait_until([&] { return port_.count(false, 11) >= 50; }));
    const std::string log = root_.read("vaskolt.log");
    size_t lines = 0;
    for (size_t at = log.find("audio num=0 chn:0"); at != std::string::npos;
         at = log.find("audio num=0 chn:0", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
}

// A FIFO that empties between the logic's bursts (every other poll here) is noted once, not at
// every change to empty: the repeats wait for the next 10 s.
TEST_F(CaptureTest, AFifoEmptyingBetweenBurstsIsLoggedOnce) {
    std::vector<uint64_t> levels, data;
    // Sixty rounds of level 0 and level 2 make 120 level reads and 60 changes to empty. The 120
    // words in all stay short of a block, so no frame is involved.
    for (int burst = 0; burst < 60; ++burst) {
        levels.push_back(0);
        levels.push_back(2);
        data.push_back(word(2 * burst + 1));
        data.push_back(word(2 * burst + 2));
    }
    port_.script(11, levels);
    port_.script(10, data);
    fpga_audio_ctrl capture(receivers());
    capture.start_program_channel();
    ASSERT_TRUE(wait_until([&] { return port_.count(false, 11) >= 120; }));
    const std::string log = root_.read("vaskolt.log");
    size_t lines = 0;
    for (size_t at = log.find("audio num=0 chn:0"); at != std::string::npos;
         at = log.find("audio num=0 chn:0", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
}

// The logic's capture FIFO of channel 0 on a virtual clock: from `start` on it fills at 24 words a
// millisecond (smoothly, or in 1 ms steps as the stand-in logic does) up to its 896 words, and
// words that find it full are lost. The capture thread's sleeps advance the clock, so seconds of
// capture take a moment and every time is exact.
class TimedFifoPort : public AudioRegisterPort {
  public:
    // At 24 words a millisecond this is about 37 ms of sound.
    static constexpr uint64_t kSize = 896;
    TimedFifoPort(bool steps, int64_t late_at_us, int64_t late_by_us)
        : steps_(steps), late_at_(late_at_us), late_by_(late_by_us) {}

    uint64_t load(int reg) override {
        std::lock_guard<std::mutex> guard(lock_);
        // Brings the FIFO up to the clock before it answers. The clock stands still between
        // sleeps, so a burst sees no new words arrive while it reads.
        fill();
        if (reg == 11) {
            ++level_reads_;
            return level();
        }
        if (reg == 10 && level() > 0) {
            peak_ = std::max(peak_, level());
            // Words are numbered as they are taken, not as they arrive. The order check thus finds
            // words the capture drops or swaps, while an overflow shows only in lost().
            return CaptureTestWord(++popped_);
        }
        return 0;
    }
    void store(int reg, uint64_t) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (reg == 9) started_ = true;
    }
    int64_t now_us() {
        std::lock_guard<std::mutex> guard(lock_);
        return now_;
    }
    void sleep_us(int64_t us) {
        std::lock_guard<std::mutex> guard(lock_);
        // One sleep between bursts wakes late (a busy machine), once.
        if (late_by_ > 0 && now_ >= late_at_ && us > kCaptureStepUs) {
            us += late_by_;
            late_by_ = 0;
        }
        now_ += us;
    }
    void set_filling(bool filling) {
        std::lock_guard<std::mutex> guard(lock_);
        // Words due up to now are counted under the old setting, then the count restarts from the
        // present time. Without the restart, 2 s of silence would turn into 48000 words due at
        // once when filling resumes.
        fill();
        filling_ = filling;
        filled_at_ = now_;
        fill_count_ = 0;
    }
    uint64_t level_reads() {
        std::lock_guard<std::mutex> guard(lock_);
        return level_reads_;
    }
    uint64_t lost() {
        std::lock_guard<std::mutex> guard(lock_);
        return lost_;
    }
    uint64_t peak() {
        std::lock_guard<std::mutex> guard(lock_);
        return peak_;
    }

    // The capture word k (from 1): never equal to a level word.
    static uint64_t CaptureTestWord(uint64_t k) { return k << 32 | (k & 0xFFFF); }

  private:
    // pushed_ counts the lost words too, so they are taken off again. A word that finds the FIFO
    // full raises both counters and leaves the level at kSize.
    uint64_t level() const { return pushed_ - popped_ - lost_; }
    void fill() {
        if (!started_ || !filling_) return;
        // In steps the time is rounded down to whole milliseconds: after 1500 us, 24 words are due
        // instead of the 36 of a smooth fill.
        const int64_t since = steps_ ? (now_ - filled_at_) / 1000 * 1000 : now_ - filled_at_;
        const uint64_t due = static_cast<uint64_t>(since) * 24 / 1000;
        for (; fill_count_ < due; ++fill_count_) {
            if (level() >= kSize) ++lost_;
            ++pushed_;
        }
    }
    std::mutex lock_;
    bool steps_;
    int64_t late_at_, late_by_;
    int64_t now_ = 0;
    int64_t filled_at_ = 0;
    bool started_ = false;
    bool filling_ = true;
    uint64_t fill_count_ = 0;
    uint64_t pushed_ = 0, popped_ = 0, lost_ = 0;
    uint64_t level_reads_ = 0;
    uint64_t peak_ = 0;
};

// Ten seconds of sound through the paced capture: every word arrives in order in the blocks, the
// FIFO never holds more than 512 words, the thread looks at the level about 60 times a second
// instead of 500, and the blocks leave at an even pace (no hole of a frame and a half between two).
TEST_F(CaptureTest, PacedCaptureLosesNothingAndWakesAboutOncePerBlock) {
    struct Case {
        const char* what;
        bool steps;
        int64_t late_at_us, late_by_us;
        bool late;  // the late wake finds more than 512 words and holds one block back
    };
    const Case cases[] = {
        {"smooth fill", false, 0, 0, false},
        {"fill in 1 ms steps", true, 0, 0, false},
        {"one wake 12 ms late", true, 4000000, 12000, true},
    };
    // On time the FIFO holds at most the budget and one 1 ms step of fill: below 512.
    constexpr uint64_t kOnTimePeak = kCapturePaceBudgetWords + 24;
    constexpr int64_t kRunUs = 10000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimedFifoPort fifo(c.steps, c.late_at_us, c.late_by_us);
        fpga_regs_use_port(&fifo);
        std::vector<int64_t> handed_at;
        uint64_t next_word = 1;
        bool in_order = true;
        CaptureReceivers r = receivers();
        // The capture's time and sleeps both go through the port, so the level it finds depends on
        // the sleep it chose and not on the speed of the machine.
        r.clock_us = [&] { return fifo.now_us(); };
        r.sleep_us = [&](int64_t us) { fifo.sleep_us(us); };
        r.block_tap = [&](int, const uint8_t* pcm, int n) {
            handed_at.push_back(fifo.now_us());
            for (int at = 0; at < n; at += 8) {
                uint8_t expected[8];
                capture_append_word(expected, TimedFifoPort::CaptureTestWord(next_word++));
                in_order = in_order && std::memcmp(expected, pcm + at, 8) == 0;
            }
        };
        // Emptied for each case, or a message left by an earlier one could satisfy the log checks
        // at the end.
        root_.write("vaskolt.log", "");
        {
            // The scope ends the capture before handed_at, next_word and in_order are read, as its
            // callbacks write them without a lock.
            fpga_audio_ctrl capture(r);
            capture.start_program_channel();
            ASSERT_TRUE(wait_until([&] { return fifo.now_us() >= kRunUs; }));
        }
        const int64_t ran = fifo.now_us();
        EXPECT_TRUE(in_order);
        EXPECT_EQ(fifo.lost(), 0u);
        // Waking 12 ms late adds 288 words to the budget of 464. With a 1 ms step of fill that
        // makes 776, still under the 800 allowed here.
        EXPECT_LE(fifo.peak(), c.late ? TimedFifoPort::kSize - 96 : kOnTimePeak);
        // Every word that came in is in a block, but for the last block's worth.
        EXPECT_GE(static_cast<int64_t>(next_word - 1), ran * 24 / 1000 - 2 * 512);
        const double per_second = fifo.level_reads() * 1e6 / ran;
        std::printf("%s: %.1f level reads a second, peak %llu words\n", c.what, per_second,
                    static_cast<unsigned long long>(fifo.peak()));
        // A block lasts about 21.3 ms, or some 46.9 blocks a second. Fewer reads than that could
        // not keep up, as one pass takes at most 512 words.
        EXPECT_GE(per_second, 46.0);
        EXPECT_LE(per_second, 66.0);
        ASSERT_GT(handed_at.size(), 400u);
        // Starts at the second gap, so the first one, which belongs to the start-up, is not
        // judged.
        for (size_t i = 2; i < handed_at.size(); ++i) {
            const int64_t gap = handed_at[i] - handed_at[i - 1];
            if (c.late) {
                // The late block is the one hole; the blocks behind it follow at once.
                ASSERT_LE(gap, kCaptureBlockUs + c.late_by_us + 6000) << i;
            } else {
                ASSERT_GE(gap, kCaptureBlockUs - 6000) << i;
                ASSERT_LE(gap, kCaptureBlockUs * 3 / 2) << i;
            }
        }
        const std::string log = root_.read("vaskolt.log");
        EXPECT_EQ(log.find("audio num>512") != std::string::npos, c.late);
        EXPECT_EQ(log.find("fpga audio capture chn:0: woke 12 ms late") != std::string::npos,
                  c.late);
    }
}

// A capture thread refused real-time priority may wake tens of milliseconds late: it looks every
// 2 ms, so that a wake 30 ms late (which would overflow a FIFO left holding a burst) loses nothing.
TEST_F(CaptureTest, WithoutRealTimePriorityTheFifoIsReadEvery2Ms) {
    TimedFifoPort fifo(true, 0, 0);
    fpga_regs_use_port(&fifo);
    uint64_t words = 0;
    bool late_done = false;
    CaptureReceivers r = receivers();
    r.real_time = [] { return false; };
    r.clock_us = [&] { return fifo.now_us(); };
    // The delay is added here because the port delays only sleeps longer than the shortest step,
    // and without priority the thread sleeps just that step.
    r.sleep_us = [&](int64_t us) {
        if (!late_done && fifo.now_us() >= 1000000) {
            late_done = true;
            us += 30000;
        }
        fifo.sleep_us(us);
    };
    r.block_tap = [&](int, const uint8_t*, int n) { words += n / 8; };
    {
        fpga_audio_ctrl capture(r);
        capture.start_program_channel();
        ASSERT_TRUE(wait_until([&] { return fifo.now_us() >= 2000000; }));
    }
    const int64_t ran = fifo.now_us();
    EXPECT_TRUE(late_done);
    EXPECT_EQ(fifo.lost(), 0u);
    // A 2 ms sleep that lasts 32 ms lets in 768 words, under the limit of 800. Had 464 words been
    // left to gather first, the same delay would have brought 720 more and passed the 896 the FIFO
    // holds.
    EXPECT_LE(fifo.peak(), TimedFifoPort::kSize - 96);
    EXPECT_GE(static_cast<int64_t>(words), ran * 24 / 1000 - 2 * 512);
    const double per_second = fifo.level_reads() * 1e6 / ran;
    EXPECT_GE(per_second, 450.0);
    EXPECT_LE(per_second, 510.0);
    EXPECT_NE(root_.read("vaskolt.log").find("no real-time priority"), std::string::npos);
}

// A logic that stops sending: the empty FIFO is noted, and the thread still wakes about once per
// block's time, not every 2 ms; once sound comes back it is all taken.
TEST_F(CaptureTest, AnEmptyFifoIsPolledAboutOncePerBlock) {
    TimedFifoPort fifo(true, 0, 0);
    fpga_regs_use_port(&fifo);
    uint64_t words = 0;
    CaptureReceivers r = receivers();
    r.clock_us = [&] { return fifo.now_us(); };
    r.sleep_us = [&](int64_t us) { fifo.sleep_us(us); };
    r.block_tap = [&](int, const uint8_t*, int n) { words += n / 8; };
    // Set before the capture starts, so the first level it reads is already that of a silent
    // logic.
    fifo.set_filling(false);
    int64_t back = 0;
    {
        fpga_audio_ctrl capture(r);
        capture.start_program_channel();
        ASSERT_TRUE(wait_until([&] { return fifo.now_us() >= 2000000; }));
        const uint64_t reads = fifo.level_reads();
        // An empty FIFO is given the budget's time, 464 words or 19.3 ms, which comes to about 52
        // reads a second; polling every 2 ms would give 500.
        const double per_second = reads * 1e6 / fifo.now_us();
        EXPECT_GE(per_second, 45.0);
        EXPECT_LE(per_second, 60.0);
        EXPECT_NE(root_.read("vaskolt.log").find("audio num=0 chn:0"), std::string::npos);
        fifo.set_filling(true);
        // The capture thread may move the clock on between these two calls. That only lengthens
        // the filling time, so at least 2 s of sound is due at the end.
        back = fifo.now_us();
        ASSERT_TRUE(wait_until([&] { return fifo.now_us() >= back + 2000000; }));
    }
    EXPECT_EQ(fifo.lost(), 0u);
    // 2 s bring 48000 words. Two blocks are allowed for what is still in the FIFO or in a block
    // not yet full, which leaves 46976.
    EXPECT_GE(words, static_cast<uint64_t>(2000000 * 24 / 1000 - 2 * 512));
}

}  // namespace
