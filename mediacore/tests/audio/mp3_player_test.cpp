#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/audio/player/mp3_player.h"
#include "mediacore/audio/player/playback_fifo.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::ChildProcess;
using testing_support::occurrences;
using testing_support::TempDir;
using testing_support::wait_until;

// A FIFO that plays instantly at a scripted level and keeps every word.
struct ScriptedFifo {
    std::mutex lock;
    std::vector<uint64_t> words;
    std::vector<uint16_t> levels;  // the level of each read, then 0
    size_t reads = 0;
    PlaybackFifoPort port() {
        PlaybackFifoPort p;
        p.level = [this] {
            std::lock_guard<std::mutex> hold(lock);
            return reads < levels.size() ? levels[reads++] : uint16_t(0);
        };
        p.write = [this](uint64_t w) {
            std::lock_guard<std::mutex> hold(lock);
            words.push_back(w);
        };
        return p;
    }
    size_t count() {
        std::lock_guard<std::mutex> hold(lock);
        return words.size();
    }
};

TEST(PlaybackFifo, WordsAndBursts) {
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(playback_fifo_word(bytes), 0x0403020108070605ull);

    struct Case {
        const char* name;
        size_t length;
        std::vector<uint16_t> levels;
        size_t words;
        int bursts;
    } cases[] = {
        {"4096 bytes at level 0: 350 then the rest", 4096, {0, 0}, 512, 2},
        {"a full FIFO waits", 4096, {350, 400, 300, 0}, 512, 3},
        {"12 bytes write one word", 12, {}, 1, 1},
        {"under one word writes nothing", 7, {}, 0, 0},
    };
    for (const Case& c : cases) {
        ScriptedFifo fifo;
        fifo.levels = c.levels;
        std::vector<uint8_t> block(c.length, 0x11);
        std::atomic<bool> on{true};
        std::vector<int> sizes;
        const int bursts = playback_fifo_write_block(
            fifo.port(), block.data(), block.size(), on,
            [&](int, uint64_t, size_t) { sizes.push_back(int(fifo.count())); });
        EXPECT_EQ(fifo.count(), c.words) << c.name;
        EXPECT_EQ(bursts, c.bursts) << c.name;
        if (c.length == 4096 && c.levels[0] == 0) {
            EXPECT_EQ(sizes.at(1), 350) << c.name;
        }
    }
}

// An MP3 made by ffmpeg, played once, reaches the FIFO as 48 kHz stereo words.
TEST(Mp3Player, TwoSecondsOfMp3ReachTheFifoAs48kHzStereo) {
    TempDir dir;
    const std::string mp3 = dir.path() + "/tone.mp3";
    ChildProcess ffmpeg;
    ASSERT_TRUE(ffmpeg.start({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "1", "-c:a",
                              "libmp3lame", "-b:a", "64k", mp3},
                             {}, dir.path() + "/ffmpeg.log"));
    ASSERT_EQ(ffmpeg.wait_exit(std::chrono::seconds(60)), 0) << ffmpeg.output();

    ScriptedFifo fifo;
    mp3_player_set_fifo(0, fifo.port());
    mp3_pcm_play_start();
    EXPECT_EQ(mp3_play_once(mp3.c_str()), kMp3PlayEnded);
    EXPECT_EQ(get_vaskolt_mp3_play_file_open(), 0);
    ASSERT_TRUE(wait_until([] { return pcm_play_queue_count() == 0; }, std::chrono::seconds(20)));
    // One word is two stereo frames: 2 s at 48 kHz are 48000 words.
    ASSERT_TRUE(wait_until([&] { return fifo.count() >= 47520; }, std::chrono::seconds(20)));
    mp3_pcm_play_stop();
    EXPECT_NEAR(double(fifo.count()), 48000.0, 480.0);
    mp3_player_set_fifo(0, PlaybackFifoPort());
}

TEST(Mp3Player, MissingAndForeignFilesFailCleanly) {
    TempDir dir;
    EXPECT_EQ(mp3_play_once((dir.path() + "/none.mp3").c_str()), kMp3PlayNoFile);
    const std::string text = dir.write("notes.mp3", "not audio at all");
    EXPECT_LT(mp3_play_once(text.c_str()), 0);
    EXPECT_EQ(get_vaskolt_mp3_play_working(), 0);
    EXPECT_EQ(get_vaskolt_mp3_play_file_open(), 0);
}

TEST(Mp3Player, PushedBlocksAreRefusedBeyondTwoWaiting) {
    const std::vector<uint8_t> block(4096, 1);
    EXPECT_FALSE(pcm_play_queue2_push(block.data(), block.size()));  // not running
    mp3_pcm_play_start();  // queue 2 runs, but no thread takes from it
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(pcm_play_queue2_push(block.data(), block.size()));
    EXPECT_FALSE(pcm_play_queue2_push(block.data(), block.size()));
    EXPECT_FALSE(pcm_play_queue2_push(block.data(), 0));
    mp3_pcm_play_stop();
}

// The second PCM thread writes queue 2 into FIFO 1 and says so: its start, the first burst's word,
// the further bursts and a mark per word, the last two at most once per period (they would come
// every 2 ms and per word).
TEST(Mp3Player, TheSecondPcmThreadReportsItsBurstsBounded) {
    ScriptedFifo fifo;
    std::atomic<int> starts{0};
    PlaybackFifoPort port = fifo.port();
    port.start = [&starts] { ++starts; };
    mp3_player_set_fifo(1, port);
    testing::internal::CaptureStdout();
    const auto began = std::chrono::steady_clock::now();
    mp3_pcm_play_start();
    mp3_pcm_play_start_2();
    std::vector<uint8_t> block(4096);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(pcm_play_queue2_push(block.data(), block.size()));
    const bool played = wait_until([&] { return fifo.count() >= 512; });
    if (played) {
        ASSERT_TRUE(pcm_play_queue2_push(block.data(), block.size()));
    }
    const bool played_twice = played && wait_until([&] { return fifo.count() >= 1024; });
    mp3_pcm_play_stop();
    mp3_player_set_fifo(1, PlaybackFifoPort());
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(played_twice) << fifo.count() << "\n" << printed;
    EXPECT_EQ(starts.load(), 1);
    EXPECT_NE(printed.find("\r\ntask_mThread_pcm_run_2 start\r"), std::string::npos) << printed;
    // Word 0 of the block: bytes 0-3 are its high half, 4-7 its low half.
    const uint64_t first = playback_fifo_word(block.data());
    const std::string first_line = "task_mThread_pcm_run_2 value=" + std::to_string(first) +
                                   " low16=" + std::to_string(first & 0xFFFF) +
                                   " high16=" + std::to_string((first >> 16) & 0xFFFF) +
                                   " temp=350 \r\n";
    EXPECT_EQ(occurrences(printed, "task_mThread_pcm_run_2 value="), 1u) << printed;
    EXPECT_NE(printed.find(first_line), std::string::npos) << printed;
    // One line per started period (10 s) at most: a slow machine may see a second period.
    const size_t periods = 1 + static_cast<size_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                       std::chrono::steady_clock::now() - began)
                                                       .count() /
                                                   10);
    const size_t bursts = occurrences(printed, "task_mThread_pcm_run_2 11 value=");
    EXPECT_GE(bursts, 1u) << printed;
    EXPECT_LE(bursts, periods) << printed;
    const size_t marks = occurrences(printed, "AudioWriteFIFO3");
    EXPECT_GE(marks, 1u) << printed;
    EXPECT_LE(marks, periods) << printed;
}

std::string make_tone(const TempDir& dir, const char* name, const char* seconds) {
    const std::string path = dir.path() + "/" + name;
    ChildProcess ffmpeg;
    const std::string source =
        std::string("sine=frequency=440:sample_rate=48000:duration=") + seconds;
    if (!ffmpeg.start({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", source,
                       "-ac", "2", path},
                      {}, dir.path() + "/ffmpeg.log") ||
        ffmpeg.wait_exit(std::chrono::seconds(60)) != 0)
        return "";
    return path;
}

// The file plays again at its end until the working flag is cleared; nothing plays after that.
TEST(Mp3Player, LoopsUntilStopped) {
    TempDir dir;
    const std::string wav = make_tone(dir, "tone.wav", "0.3");
    ASSERT_FALSE(wav.empty());
    ScriptedFifo fifo;
    mp3_player_set_fifo(0, fifo.port());
    mp3_pcm_play_start();
    std::thread first([&] { vaskolt_mp3_play_init(wav.c_str()); });
    // 0.3 s are 7200 words; more than two passes show the loop.
    EXPECT_TRUE(wait_until([&] { return fifo.count() > 16000; }, std::chrono::seconds(20)));
    clear_vaskolt_mp3_play_working();
    first.join();
    ASSERT_TRUE(wait_until([] { return get_vaskolt_mp3_play_file_open() == 0; }));
    // Once every replay thread has ended, none can start another.
    ASSERT_TRUE(wait_until([] { return mp3_replay_threads() == 0; }));
    EXPECT_EQ(get_vaskolt_mp3_play_file_open(), 0);
    EXPECT_EQ(get_vaskolt_mp3_play_working(), 0);
    mp3_pcm_play_stop();
    mp3_player_set_fifo(0, PlaybackFifoPort());
}

}  // namespace
