// NDI reception on the in-process network: search and probe, start and stop, the frame callbacks.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ndi_search_time.h"
#include "common/time_util.h"
#include "common/virtual_clock.h"
#include "mediacore/inputs/ndi/ndi_ptz_example.h"
#include "mediacore/inputs/ndi/ndi_rx_ctrl.h"
#include "mediacore/runtime/logger.h"
#include "platform/ndi/ndi_lib.h"
#include "platform/ndi/ndi_sim.h"
#include "platform/testing/ndi_source_folder.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;
using namespace std::chrono_literals;

// What the callbacks handed on.
struct Fed {
    // Guards every member below except calls, since the receive threads write them while the test
    // reads. It is not recursive: note(), count() and pcm_frames() lock it themselves, so a test
    // that holds it must read the members directly.
    std::mutex lock;
    // In order of arrival. Alloc, push and stop leave a line here; the two audio callbacks leave
    // none and are seen through pcm and aac_frames.
    std::vector<std::string> events;  // "alloc 0 1280x720 30 31", "stop 0"
    std::vector<std::vector<uint8_t>> packets;
    // Left and right samples interleaved, so two entries make one frame.
    std::map<int, std::vector<int16_t>> pcm;  // by playback index
    std::map<int, size_t> aac_frames;         // by record channel
    // Counts the three push callbacks, not alloc or stop. Atomic, so a test can compare two
    // readings without the lock.
    std::atomic<int> calls{0};
    // By decode channel. decode_alloc sets it and decode_stop clears it, and decode_allocated
    // reports it back to the code under test; this is what lets a restarted input allocate a
    // second time.
    bool allocated[2] = {false, false};

    void note(const std::string& e) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(e);
    }
    // rfind from position 0 can match at the start only, so "alloc" counts the events of both
    // channels and "alloc 0" those of channel 0.
    size_t count(const std::string& prefix) {
        std::lock_guard<std::mutex> guard(lock);
        size_t n = 0;
        for (const auto& e : events)
            n += e.rfind(prefix, 0) == 0;
        return n;
    }
    // Needs the lock even to read: operator[] adds an empty entry for an index that has played
    // nothing, which then gives 0.
    size_t pcm_frames(int index) {
        std::lock_guard<std::mutex> guard(lock);
        return pcm[index].size() / 2;
    }
};

// Builds sinks that record instead of decoding, recording or playing. The lambdas hold a reference
// to fed, so it must outlive their use; the fixtures put the default sinks back in TearDown,
// before their members are destroyed.
NdiInputSinks fake_sinks(Fed& fed) {
    NdiInputSinks s;
    s.decode_allocated = [&fed](int c) {
        std::lock_guard<std::mutex> guard(fed.lock);
        return fed.allocated[c];
    };
    s.decode_alloc = [&fed](int c, int w, int h, int fps, int level) {
        {
            // The inner scope lets go of the lock before note() takes it again; holding it across
            // that call would lock the same mutex twice on one thread.
            std::lock_guard<std::mutex> guard(fed.lock);
            fed.allocated[c] = true;
        }
        fed.note("alloc " + std::to_string(c) + " " + std::to_string(w) + "x" + std::to_string(h) +
                 " " + std::to_string(fps) + " " + std::to_string(level));
        return 0;
    };
    s.decode_push = [&fed](int c, const uint8_t* data, int length) {
        ++fed.calls;
        // Packet and event are stored under one lock, so whoever has counted a "push" will also
        // find its packet. The event is appended directly because note() would lock again.
        std::lock_guard<std::mutex> guard(fed.lock);
        fed.packets.emplace_back(data, data + length);
        fed.events.push_back("push " + std::to_string(c));
    };
    s.decode_stop = [&fed](int c) {
        {
            std::lock_guard<std::mutex> guard(fed.lock);
            fed.allocated[c] = false;
        }
        fed.note("stop " + std::to_string(c));
    };
    s.record_push = [&fed](int channel, const uint8_t*, int) {
        ++fed.calls;
        std::lock_guard<std::mutex> guard(fed.lock);
        ++fed.aac_frames[channel];
    };
    // length is in bytes: a block of 4096 bytes is 2048 samples, or 1024 stereo frames.
    s.play_push = [&fed](int index, const uint8_t* pcm, int length) {
        ++fed.calls;
        std::lock_guard<std::mutex> guard(fed.lock);
        const auto* samples = reinterpret_cast<const int16_t*>(pcm);
        fed.pcm[index].insert(fed.pcm[index].end(), samples, samples + length / 2);
    };
    return s;
}

// Linux lists one directory per thread of the process under /proc/self/task; the test on the
// leading dot leaves out "." and "..". Gives 0 if the folder can't be opened.
int thread_count() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// Runs the real search and receive code against the simulated network, with a sandbox folder as
// the device root and fed_ in place of the decoder, recorder and player.
class NdiInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ndi_sim::reset();
        // The table of found sources outlives a test, and ndi_start() takes its sources from it,
        // so one left over from an earlier test could still be started.
        ndi_sources_clear();
        logger_instance().set_path(root_.path() + "/tmp/vaskolt.log");
        root_.write("/tmp/.keep", "");
        ndi_input_sinks() = fake_sinks(fed_);
    }
    void TearDown() override {
        // Both inputs are stopped while the fake sinks are still in place. With the sinks put back
        // first, a receive thread still running would feed the default ones.
        ndi_stop(0);
        ndi_stop(1);
        ndi_input_sinks() = ndi_input_sinks_default();
        logger_instance().set_path("");
        ndi_sim::reset();
    }
    std::string log() { return root_.read("/tmp/vaskolt.log"); }

    testing_support::SandboxRoot root_;
    Fed fed_;
};

TEST_F(NdiInputTest, TwentyOneSourcesStoreTwentyAndAFinderFailureKeepsThem) {
    for (int i = 0; i < 21; ++i)
        ndi_test::write_source(root_.path(), "s" + std::to_string(i), "Cam " + std::to_string(i),
                               ndi_test::tiny_h264(2), "", "640x360");
    // The count returned is what the table holds, not what the network has: 21 sources are written
    // and 20 are kept, at indexes 0 to 19.
    EXPECT_EQ(ndi_find_source(2), 20u);
    ndi_found_source record;
    ASSERT_TRUE(ndi_source_at(19, &record));
    EXPECT_FALSE(ndi_source_at(20, &record));
    ASSERT_TRUE(ndi_source_at(0, &record));
    EXPECT_EQ(record.fourcc, ndi_fourcc('H', '2', '6', '4'));
    EXPECT_EQ(record.width, 640);
    EXPECT_STREQ(record.address, "127.0.0.1:5961");

    // A finder that can't be made gives 0, as an empty network does, but leaves the table as it
    // was: index 19 is still there afterwards. The test of the emptied table below shows the other
    // case.
    ndi_sim::force_null_finder(1);
    EXPECT_EQ(ndi_find_source(2), 0u);
    EXPECT_TRUE(ndi_source_at(19, &record));
    EXPECT_FALSE(ndi_source_lookup("Cam", &record));  // exact names only
    // ndi_start() gives 1 when it has begun to receive and 0 when the name leads to no entry in
    // the table; an empty and a null name are refused in the same way.
    EXPECT_EQ(ndi_start(0, "No Such Cam"), 0);
    EXPECT_EQ(ndi_start(0, ""), 0);
    EXPECT_EQ(ndi_start(0, nullptr), 0);
}

// Nine sources that send no picture: each probe would wait 4.5 s, 40 s in all, past the control
// program's wait for the list. The probes share the search's time instead, on the test clock.
TEST_F(NdiInputTest, ASearchAmongSilentSourcesEndsWithinItsAnswerTime) {
    for (int i = 0; i < 9; ++i)
        ndi_test::write_source(root_.path(), "q" + std::to_string(i), "Quiet " + std::to_string(i),
                               "", "", "64x32");
    ndi_test::write_source(root_.path(), "a", "Live", ndi_test::tiny_h264(2), "", "640x360");
    // Must exist before start is read, so that both readings of now_ms() come from the test clock
    // and the waits in between cost no real time.
    VirtualClock clock;
    const uint64_t start = now_ms();
    EXPECT_EQ(ndi_find_source(5), 10u) << "every source listed, probed or not";
    EXPECT_LE(now_ms() - start, kNdiSearchAnswerMs);
    EXPECT_NE(log().find("not probed (or not to the end): the search's time was up"),
              std::string::npos)
        << log();
    ndi_found_source record;
    // A source whose probe was cut short still has its entry and can be looked up by name.
    EXPECT_TRUE(ndi_source_lookup("Quiet 8", &record));
    EXPECT_TRUE(ndi_source_lookup("Live", &record));
}

// A search that finds the network empty empties the table (a source gone is not started from it).
TEST_F(NdiInputTest, ASearchFindingNoSourceEmptiesTheTable) {
    ndi_test::write_source(root_.path(), "a", "Cam A", ndi_test::tiny_h264(2), "", "640x360");
    // The table has to hold the source first; otherwise the failed lookup at the end would prove
    // nothing.
    ASSERT_EQ(ndi_find_source(1), 1u);
    ndi_test::remove_source(root_.path(), "a");
    EXPECT_EQ(ndi_find_source(1), 0u);
    ndi_found_source record;
    EXPECT_FALSE(ndi_source_lookup("Cam A", &record));
}

TEST_F(NdiInputTest, ASilentProbeKeepsZeroAndIsReceivedUncompressed) {
    ndi_test::write_source(root_.path(), "plain", "Plain Cam", "", "", "64x32");
    ASSERT_EQ(ndi_find_source(1), 1u);
    ndi_found_source record;
    ASSERT_TRUE(ndi_source_lookup("Plain Cam", &record));
    // The source is written as 64x32, yet the entry keeps zeros: codec and size are taken from a
    // picture received during the probe, and none came.
    EXPECT_EQ(record.fourcc, 0u);
    EXPECT_EQ(record.width, 0);
    ASSERT_EQ(ndi_start(1, "Plain Cam"), 1);
    ASSERT_TRUE(wait_until([&] { return fed_.count("push 1") > 0; }, 10s));
    // Decode channels are allocated on an H.264 sequence parameter set, which raw pictures don't
    // contain.
    EXPECT_EQ(fed_.count("alloc"), 0u);
    // The wait above has seen a push, so packets[0] exists. UYVY takes two bytes per pixel: 64 x
    // 32 x 2 = 4096.
    std::lock_guard<std::mutex> guard(fed_.lock);
    EXPECT_EQ(fed_.packets[0].size(), 64u * 32 * 2);  // a UYVY picture, passed on as it came
}

TEST_F(NdiInputTest, RestartStopsTheDecodeChannelFirstAndStopLeavesNoThread) {
    ndi_test::write_source(root_.path(), "a", "Cam A", ndi_test::tiny_h264(30), "", "1280x720");
    ndi_test::write_source(root_.path(), "b", "Cam B", ndi_test::tiny_h264(30), "", "1280x720");
    ASSERT_EQ(ndi_find_source(1), 2u);
    // Taken after the search and before the first start, so the comparison at the end covers just
    // the threads that starting and stopping the input leave behind.
    const int before = thread_count();
    ASSERT_EQ(ndi_start(0, "Cam A"), 1);
    // The 31 is the level carried in the stream's parameter set, handed to decode_alloc with size
    // and rate.
    ASSERT_TRUE(wait_until([&] { return fed_.count("alloc 0 1280x720 30 31") == 1; }, 10s));
    // Starting an input that is already running stops it first. The check below doesn't wait: by
    // the time ndi_start() returns, the old source must have had its last callback and the channel
    // its stop.
    ASSERT_EQ(ndi_start(0, "Cam B"), 1);
    {
        std::lock_guard<std::mutex> guard(fed_.lock);
        ASSERT_FALSE(fed_.events.empty());
        EXPECT_EQ(fed_.events.back(), "stop 0");  // nothing of the old source after the stop
    }
    // A second allocation is possible because the stop cleared the allocated flag; with it still
    // set, the new stream would just be pushed.
    ASSERT_TRUE(wait_until([&] { return fed_.count("alloc 0") == 2; }, 10s));
    ndi_stop(0);
    // One stop came from the restart, the other from ndi_stop().
    EXPECT_EQ(fed_.count("stop 0"), 2u);
    const int calls = fed_.calls;
    // At 30 pictures a second a thread still receiving would add about three calls in this time.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fed_.calls, calls);
    EXPECT_EQ(thread_count(), before);
    ndi_stop(0);  // nothing to stop: the message only
    EXPECT_EQ(fed_.count("stop 0"), 2u);
}

TEST_F(NdiInputTest, ASourceAppearingLateIsConnected) {
    ndi_test::write_source(root_.path(), "late", "Late Cam", ndi_test::tiny_h264(30), "");
    ASSERT_EQ(ndi_find_source(1), 1u);
    // The table still has the source although the network no longer does, so the start succeeds
    // and the connecting is left to the receiver, which keeps looking.
    ndi_test::remove_source(root_.path(), "late");
    ASSERT_EQ(ndi_start(0, "Late Cam"), 1);
    // Waiting for this line makes sure that an attempt has failed before the source comes back;
    // without it the test might see a plain first connection.
    ASSERT_TRUE(wait_until(
        [&] { return log().find("ndi source not found: Late Cam") != std::string::npos; }, 10s));
    ndi_test::write_source(root_.path(), "late", "Late Cam", ndi_test::tiny_h264(30), "");
    EXPECT_TRUE(wait_until([&] { return fed_.count("push 0") > 0; }, 10s));
}

// A source that goes away mid-stream is said lost once, with why, in the log and the appliance's
// story, and the input's status tells it; when it comes back that is said once too. A source still
// listed but sending nothing is told apart.
TEST_F(NdiInputTest, ASourceLostMidStreamIsSaidOnceAndTheStatusTellsIt) {
    const std::string video = ndi_test::tiny_h264(30);
    ndi_test::write_source(root_.path(), "v", "Vanishing Cam", video, "", "1280x720", "",
                           "192.0.2.7:5961");
    // The search fills in the address that the status and the messages below show next to the
    // name.
    ASSERT_EQ(ndi_find_source(1), 1u);
    EXPECT_EQ(ndi_input_status_text(1), "off");
    ASSERT_EQ(ndi_start(1, "Vanishing Cam"), 1);
    const std::string source = "\"Vanishing Cam\" (192.0.2.7:5961)";
    ASSERT_TRUE(wait_until(
        [&] { return ndi_input_status_text(1) == source + ": receiving 1280x720 at 30/s"; }, 10s))
        << ndi_input_status_text(1);
    const std::string story = "/tmp/appliance.log";
    // Said: in the log, then in the story.
    const auto told = [&](const std::string& line) {
        // The story file need not exist before its first line is written, hence the check before
        // reading. Requiring both places means that neither is still behind when the counts are
        // taken.
        return log().find(line) != std::string::npos && root_.exists(story) &&
               root_.read(story).find(line) != std::string::npos;
    };
    // Input index 1 appears as IN 6 in the messages, the same number as its record channel.
    const std::string lost = "IN 6: NDI source " + source + " lost: gone from the network";
    const std::string back = "IN 6: NDI source " + source + " back: receiving again";

    ndi_test::remove_source(root_.path(), "v");
    ASSERT_TRUE(wait_until([&] { return told(lost); }, 20s)) << log();
    // Checked without waiting: once the story has the line, the status must already agree with it.
    EXPECT_EQ(ndi_input_status_text(1), source + ": lost (gone from the network)");

    ndi_test::write_source(root_.path(), "v", "Vanishing Cam", video, "", "1280x720", "",
                           "192.0.2.7:5961");
    ASSERT_TRUE(wait_until([&] { return told(back); }, 20s)) << log();
    EXPECT_EQ(ndi_input_status_text(1), source + ": receiving 1280x720 at 30/s");
    // Every watch between the two said nothing more.
    EXPECT_EQ(testing_support::occurrences(log(), lost), 1u);
    // Waiting for a line shows that it was said; counting it shows that the repeated watches did
    // not say it again.
    EXPECT_EQ(testing_support::occurrences(root_.read(story), lost), 1u);
    EXPECT_EQ(testing_support::occurrences(root_.read(story), back), 1u);

    // Listed but silent: a source whose stream is gone but whose name and address stay.
    ndi_test::write_source(root_.path(), "v", "Vanishing Cam", "", "", "1280x720", "",
                           "192.0.2.7:5961");
    // Same word "lost", another reason: the name is still listed, so the silence is judged by the
    // time without pictures.
    EXPECT_TRUE(wait_until(
        [&] {
            return ndi_input_status_text(1) ==
                   source + ": lost (still listed, but no pictures for 3 s)";
        },
        20s))
        << ndi_input_status_text(1);
    ndi_stop(1);
    EXPECT_EQ(ndi_input_status_text(1), "off");
    // A refused start is not "off": the status keeps the name that was asked for and says why
    // nothing is received.
    EXPECT_EQ(ndi_start(1, "Nowhere Cam"), 0);
    EXPECT_EQ(ndi_input_status_text(1), "\"Nowhere Cam\": not among the sources last found");
}

// Two sources of one name are two sources: each is listed, and found, with its own address.
TEST_F(NdiInputTest, TwoSourcesOfOneNameAreListedEachWithItsAddress) {
    // The two sources differ in size as well as address, so the width in each entry tells which of
    // them was really probed: 640 for the first, 1280 for the second.
    ndi_test::write_source(root_.path(), "a", "Studio Cam", ndi_test::tiny_h264(2), "", "640x360",
                           "", "10.0.0.1:5961");
    ndi_test::write_source(root_.path(), "b", "Studio Cam", ndi_test::tiny_h264(2), "", "1280x720",
                           "", "10.0.0.2:5961");
    ASSERT_EQ(ndi_find_source(1), 2u);
    ndi_found_source first, second;
    ASSERT_TRUE(ndi_source_at(0, &first));
    ASSERT_TRUE(ndi_source_at(1, &second));
    EXPECT_STREQ(first.name, "Studio Cam");
    EXPECT_STREQ(second.name, "Studio Cam");
    EXPECT_STREQ(first.address, "10.0.0.1:5961");
    EXPECT_STREQ(second.address, "10.0.0.2:5961");
    // Each probed at its own address.
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(second.width, 1280);
    // Found, and received, at the address asked for; the name alone finds the first.
    ndi_found_source found;
    ASSERT_TRUE(ndi_source_lookup("Studio Cam", &found, "10.0.0.2:5961"));
    EXPECT_STREQ(found.address, "10.0.0.2:5961");
    ASSERT_TRUE(ndi_source_lookup("Studio Cam", &found, ""));
    EXPECT_STREQ(found.address, "10.0.0.1:5961");
    // An address that matches no entry fails even though the name is known; there is no falling
    // back to the name alone. ndi_start() follows the same rule.
    EXPECT_FALSE(ndi_source_lookup("Studio Cam", &found, "10.0.0.3:5961"));
    EXPECT_EQ(ndi_start(0, "Studio Cam", "10.0.0.3:5961"), 0);
    ASSERT_EQ(ndi_start(0, "Studio Cam", "10.0.0.2:5961"), 1);
    EXPECT_TRUE(wait_until(
        [&] {
            return ndi_input_status_text(0) ==
                   "\"Studio Cam\" (10.0.0.2:5961): receiving 1280x720 at 30/s";
        },
        10s))
        << ndi_input_status_text(0);
    ndi_stop(0);
}

// A HEVC source is received but never decoded: the log says so once and names the codec in its
// receive lines, instead of the input staying black without a word.
TEST_F(NdiInputTest, AHevcSourceIsNotedOnceAsNotDecoded) {
    // The source is put together outside the sources folder and moved in with one rename, so a
    // search can't meet it half written.
    const std::string staging = root_.path() + "/var/ndi/staging-hevc";
    std::filesystem::create_directories(staging);
    root_.write("var/ndi/staging-hevc/name", "Hevc Cam\n");
    // The codec is taken from this label and not from the video bytes, which are H.264 here; for
    // this test the label is enough.
    root_.write("var/ndi/staging-hevc/fourcc", "HEVC\n");
    root_.write("var/ndi/staging-hevc/video.h264", ndi_test::tiny_h264(30));
    std::filesystem::create_directories(root_.path() + "/var/ndi/sources");
    std::filesystem::rename(staging, root_.path() + "/var/ndi/sources/hevc");
    ASSERT_EQ(ndi_find_source(1), 1u);
    ASSERT_EQ(ndi_start(0, "Hevc Cam"), 1);
    // Counts occurrences in the log as it is at that moment, reading it anew on each call, so it
    // can be polled.
    auto lines_with = [&](const std::string& text) {
        const std::string l = log();
        size_t n = 0;
        for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1))
            ++n;
        return n;
    };
    // Two receive lines are awaited so that a notice repeated with each of them would show up as a
    // count of 2 below.
    ASSERT_TRUE(wait_until([&] { return lines_with(" HEVC fps:") >= 2; }, 30s)) << log();
    EXPECT_EQ(lines_with("Hevc Cam: HEVC video is not decoded"), 1u) << log();
    EXPECT_EQ(lines_with("H264 fps:"), 0u);
}

// The audio thread asks the synchroniser for a block at least 14 ms after the last one ended.
TEST(NdiAudioPace, CapturesAreAtLeastFourteenMillisecondsApart) {
    // 1013 is one millisecond short and 1014 exactly on the limit, so the limit itself counts as
    // due.
    const struct {
        uint64_t last, now;
        bool due;
    } cases[] = {{1000, 1000, false},
                 {1000, 1013, false},
                 {1000, 1014, true},
                 {1000, 1500, true},
                 {1000, 999, true}};  // a clock set back does not stall
    for (const auto& c : cases)
        EXPECT_EQ(ndi_audio_capture_due(c.last, c.now), c.due) << c.last << " " << c.now;
}

// 440 Hz left and 1 kHz right, the second of every three silent: the blocks that come carry the
// left channel on both sides, and none of the silent blocks comes at all. The synchroniser is
// asked more often than it has blocks to give.
TEST_F(NdiInputTest, TheFirstChannelGoesToBothSidesAndSilentBlocksAreDropped) {
    ndi_test::write_source(root_.path(), "tone", "Tone Cam", ndi_test::tiny_h264(30),
                           ndi_test::wav_bytes(ndi_test::stereo_tone(3, 440, 1000, 1, 2), 2));
    ASSERT_EQ(ndi_find_source(1), 1u);
    ASSERT_EQ(ndi_start(1, "Tone Cam"), 1);
    // Two seconds of sound need the source to have passed its silent second.
    ASSERT_TRUE(wait_until([&] { return fed_.pcm_frames(1) >= 2 * 48000; }, 30s));
    // Stopped before anything is counted, so that the number of requests and the blocks received
    // no longer change.
    ndi_stop(1);
    const uint64_t asked = ndi_sim::call_count("NDIlib_framesync_capture_audio_v2");
    std::lock_guard<std::mutex> guard(fed_.lock);
    const std::vector<int16_t>& pcm = fed_.pcm[1];
    // A block is 1024 frames of two samples, and blocks arrive whole or not at all.
    ASSERT_EQ(pcm.size() % 2048, 0u);
    const size_t blocks = pcm.size() / 2048;
    EXPECT_GT(asked, blocks);
    for (size_t b = 0; b < blocks; ++b) {
        bool silent = true;
        for (size_t i = 0; i < 1024; ++i) {
            // Index of the left sample of frame i in block b; the right one follows it. In block
            // 1, frame 3 is at 2048 + 6 = 2054.
            const size_t at = b * 2048 + 2 * i;
            ASSERT_EQ(pcm[at], pcm[at + 1]) << "block " << b << " frame " << i;
            silent = silent && pcm[at] == 0;
        }
        EXPECT_FALSE(silent) << "block " << b;
    }
    // The first 48000 frames are the left channel's tone: 2 x 440 sign changes.
    int changes = 0;
    // Compares each left sample with the left sample one frame before. The silence begins after
    // the first second, so these frames are unbroken tone; the right channel's 1 kHz would give
    // about 2000 changes instead of 880.
    for (size_t i = 1; i < 48000; ++i)
        changes += (pcm[2 * i] >= 0) != (pcm[2 * i - 2] >= 0);
    EXPECT_NEAR(changes, 2 * 440, 20);
    // Every block that came went to the recording too (the encoder's first block only opens it).
    EXPECT_GE(fed_.aac_frames[6] + 3, blocks - 1);
    // Input 1 records on channel 6, channel 5 belongs to input 0. count() is used because
    // operator[] would create the entry it looks for.
    EXPECT_EQ(fed_.aac_frames.count(5), 0u);
}

// Operations nothing in the engine calls: the test search and play, the flag print and received
// size of a receive object, and the PTZ receiver example.
TEST_F(NdiInputTest, SearchAndPlayReceivesTheFirstSourceNamed232OnInputZero) {
    const std::string tone = ndi_test::wav_bytes(ndi_test::stereo_tone(2, 440, 1000, 0, 0), 2);
    ndi_test::write_source(root_.path(), "studio", "Studio Cam", ndi_test::tiny_h264(30), tone);
    // Written second, and the one whose name contains 232; the printed "test play:" line shows
    // that the name decides and not the order of writing.
    ndi_test::write_source(root_.path(), "desk", "Desk 232", ndi_test::tiny_h264(30), tone);
    testing::internal::CaptureStdout();
    const int played = ndi_test_search_and_play();
    // Waits while stdout is still being captured, and for picture and sound both, since they
    // arrive through different callbacks.
    ASSERT_TRUE(
        wait_until([&] { return fed_.count("push 0") > 0 && fed_.pcm_frames(0) > 0; }, 20s));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(played, 1);
    EXPECT_NE(printed.find("g_ndi_sources_found num=2\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("].name=Studio Cam\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("test play:[Desk 232]\n"), std::string::npos) << printed;
    EXPECT_EQ(fed_.count("push 1"), 0u);
    // The once-a-second line names what the source sends.
    EXPECT_TRUE(wait_until(
        [&] { return log().find("NDI ndi_rec_pull0 H264 fps:") != std::string::npos; }, 20s));
}

TEST_F(NdiInputTest, SearchAndPlayWithoutA232SourceReceivesNothing) {
    ndi_test::write_source(root_.path(), "studio", "Studio Cam", ndi_test::tiny_h264(30), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ndi_test_search_and_play(), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("test play:"), std::string::npos) << printed;
}

TEST_F(NdiInputTest, FlagPrintAndReceivedSizeFollowTheReceiveObject) {
    ndi_test::write_source(root_.path(), "cam", "Cam", ndi_test::tiny_h264(30), "");
    ASSERT_EQ(ndi_find_source(1), 1u);
    // A receive object of the test's own, driven directly instead of through ndi_start(). Name and
    // callbacks are set before it connects, as pictures may arrive from then on.
    ndi_rx_ctrl receiver(1);
    receiver.set_name("probe");
    receiver.set_callbacks(ndi_pull_decode_video, ndi_pull_decode_audio);
    // Starting at -1 shows that received_size() writes both values, 0 and 0, while nothing has
    // been received.
    int width = -1, height = -1;
    receiver.received_size(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    ASSERT_EQ(receiver.connect_source("Cam"), 1);
    const ndi_found_source probed = [] {
        ndi_found_source r{};
        ndi_source_lookup("Cam", &r);
        return r;
    }();
    // The size becomes known with the first picture received and must then equal what the search's
    // probe had found.
    ASSERT_TRUE(wait_until(
        [&] {
            receiver.received_size(&width, &height);
            return width > 0;
        },
        20s));
    EXPECT_EQ(width, probed.width);
    EXPECT_EQ(height, probed.height);
    testing::internal::CaptureStdout();
    // The flag is 1 while the object is connected and 0 once disconnect_source() has returned; the
    // value is both returned and printed after the given prefix.
    EXPECT_EQ(receiver.process_flag_print("test"), 1);
    receiver.disconnect_source();
    EXPECT_EQ(receiver.process_flag_print("test"), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("test g_ndi_rx_ctrl_process_flag=1\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("test g_ndi_rx_ctrl_process_flag=0\n"), std::string::npos) << printed;
}

// The PTZ receiver example on the in-process network: the third listed source is received and,
// when it takes PTZ commands, moved once its status changes.
TEST_F(NdiInputTest, PtzExampleMovesTheThirdSourceWhenItTakesPtz) {
    struct Case {
        bool ptz;
        size_t commands;
    };
    for (const Case c : {Case{true, 2}, Case{false, 0}}) {
        SCOPED_TRACE(c.ptz ? "ptz" : "no ptz");
        // The second round expects no PTZ command at all, so the calls recorded in the first must
        // not be carried over.
        ndi_sim::reset();
        for (const char* name : {"Cam A", "Cam B", "Cam C"}) {
            // name[4] is the letter after "Cam ", which gives the folders ptz-A, ptz-B and ptz-C.
            const std::string folder = std::string("ptz-") + name[4];
            ndi_test::write_source(root_.path(), folder, name, ndi_test::tiny_h264(3), "");
            if (c.ptz) root_.write("var/ndi/sources/" + folder + "/ptz", "");
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(ndi_ptz_receiver_example(2), 0);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("no_sources=3\n"), std::string::npos) << printed;
        const size_t at = printed.find("p_sources[2].name=");
        ASSERT_NE(at, std::string::npos) << printed;
        // 18 is the length of "p_sources[2].name=", so this takes the rest of that line. The name
        // is read from the output rather than assumed, and the commands must have gone to that
        // very source.
        const std::string third = printed.substr(at + 18, printed.find('\n', at) - at - 18);
        std::vector<std::string> commands;
        for (const auto& record : ndi_sim::calls())
            if (record.function.rfind("NDIlib_recv_ptz_", 0) == 0) {
                EXPECT_EQ(record.source, third);
                commands.push_back(record.config);
            }
        EXPECT_EQ(commands.size(), c.commands);
        if (c.ptz) {
            // Order matters as well as content: the pan and tilt move comes before the zoom.
            EXPECT_EQ(commands, (std::vector<std::string>{"pan=-0.1 tilt=0.5", "zoom=0"}));
            for (const char* line : {"This source supports PTZ functionality. Moving to preset #3.",
                                     "00 retf=1\n", "11 retf=1\n"})
                EXPECT_NE(printed.find(line), std::string::npos) << line;
        } else {
            EXPECT_EQ(printed.find("supports PTZ"), std::string::npos) << printed;
        }
    }
}

TEST_F(NdiInputTest, PtzExampleWithoutTheLibrarySaysSo) {
    ndi_sim::set_library_missing(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ndi_ptz_receiver_example(1), -1);
    const std::string printed = testing::internal::GetCapturedStdout();
    ndi_sim::set_library_missing(false);
    EXPECT_NE(printed.find("Cannot run NDI.\n"), std::string::npos) << printed;
}

// The result is the position of the first four-byte start code followed by a unit type that is
// taken, with the type in the low five bits of the next byte. 0 means either that it is at the
// very start or that there is none. In {0, 0, 0, 0, 0, 1, 0x41} the code's three zeros are the
// last three before the 1, hence 2.
TEST(NdiH264OffsetTest, StartCodesOfUnitsTheDecoderTakes) {
    struct Case {
        std::vector<uint8_t> data;
        int offset;
    };
    const Case cases[] = {
        {{}, 0},
        {{0, 0, 0, 1, 0x67, 1}, 0},
        {{0xAB, 0, 0, 0, 1, 0x09, 0xF0}, 1},
        {{0, 0, 1, 0x67, 0, 0, 0, 1, 0x68}, 4},        // three-byte start codes do not count
        {{0, 0, 0, 1, 0x06, 5, 0, 0, 0, 1, 0x65}, 6},  // SEI is not taken
        {{0, 0, 0, 0, 0, 1, 0x41}, 2},
        {{0, 0, 0, 1}, 0},  // nothing after the start code
        {{1, 2, 3}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ndi_h264_start_offset(c.data.data(), static_cast<int>(c.data.size())), c.offset);
}

// Calls the callbacks directly on the test's own thread, without network or receiver, so most
// checks here can read fed_ without its lock.
class NdiCallbackTest : public ::testing::Test {
  protected:
    void SetUp() override { ndi_input_sinks() = fake_sinks(fed_); }
    void TearDown() override { ndi_input_sinks() = ndi_input_sinks_default(); }
    Fed fed_;
};

TEST_F(NdiCallbackTest, ALeadingDelimiterIsRemovedAndTheSpsAllocatesWithItsLevel) {
    // The delimiter unit takes the first six bytes. In the parameter set after it, 0x67 is the
    // unit header, 0x64 the profile, 0 the constraint flags and 42 the level, which is the last
    // number of the alloc event. The rate of 59.94 is cut to 59, not rounded.
    const std::vector<uint8_t> packet = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x64, 0, 42};
    ndi_pull_decode_video(1, packet.data(), static_cast<int>(packet.size()), 1920, 1080,
                          ndi_fourcc('H', '2', '6', '4'), 59.94f);
    ASSERT_EQ(fed_.packets.size(), 1u);
    EXPECT_EQ(fed_.packets[0], std::vector<uint8_t>(packet.begin() + 6, packet.end()));
    EXPECT_EQ(fed_.count("alloc 1 1920x1080 59 42"), 1u);
    // Allocated now: the next SPS only pushes.
    ndi_pull_decode_video(1, packet.data(), static_cast<int>(packet.size()), 1920, 1080, 0, 59.94f);
    EXPECT_EQ(fed_.count("alloc"), 1u);
    EXPECT_EQ(fed_.packets.size(), 2u);
}

TEST_F(NdiCallbackTest, HevcNeverAllocates) {
    // The first byte after each start code is an HEVC unit header: 0x40 is type 32, a parameter
    // set, and 0x26 is type 19, a key picture. Both are pushed as they come, without an
    // allocation.
    const std::vector<uint8_t> vps = {0, 0, 0, 1, 0x40, 0x01, 0x0C, 0x01, 0xFF};
    const std::vector<uint8_t> idr = {0, 0, 0, 1, 0x26, 0x01, 0xAF, 0x09, 0x40};
    for (const auto& unit : {vps, idr})
        ndi_pull_decode_video(0, unit.data(), static_cast<int>(unit.size()), 1920, 1080,
                              ndi_fourcc('H', 'E', 'V', 'C'), 30);
    EXPECT_EQ(fed_.count("alloc"), 0u);
    EXPECT_EQ(fed_.packets.size(), 2u);
}

TEST_F(NdiCallbackTest, ShortPacketsStayInBoundsAndNeverAllocate) {
    // A parameter set behind a four-byte start code has its level at index 7, so eight bytes are
    // the least that could allocate; lengths 0 to 7 all fall short.
    for (int length = 0; length < 8; ++length) {
        for (uint8_t fill : {uint8_t{0x09}, uint8_t{0x67}, uint8_t{0}}) {
            // Exactly `length` bytes on the heap, so ASan sees any read past them.
            std::unique_ptr<uint8_t[]> data(new uint8_t[length > 0 ? length : 1]);
            std::memset(data.get(), fill, length > 0 ? length : 1);
            // For length 0 the first call passes a null pointer and the second a valid one;
            // neither may push an empty packet.
            ndi_pull_decode_video(0, length > 0 ? data.get() : nullptr, length, 64, 64, 0, 30);
            ndi_pull_decode_video(0, data.get(), length, 64, 64, 0, 30);
        }
    }
    EXPECT_EQ(fed_.count("alloc"), 0u);
    std::lock_guard<std::mutex> guard(fed_.lock);
    for (const auto& packet : fed_.packets)
        EXPECT_FALSE(packet.empty());
}

TEST_F(NdiCallbackTest, AudioGoesToPlaybackAndFromTheSecondBlockToItsRecordChannel) {
    // 2048 samples are 4096 bytes, or 1024 stereo frames, which is also the length of one AAC
    // frame.
    std::vector<int16_t> block(2048, 100);
    for (int i = 0; i < 8; ++i)
        ndi_pull_decode_audio(0, reinterpret_cast<const uint8_t*>(block.data()), 4096);
    // Asked before the guard below is taken, because pcm_frames() locks the same mutex.
    EXPECT_EQ(fed_.pcm_frames(0), 8u * 1024);
    std::lock_guard<std::mutex> guard(fed_.lock);
    EXPECT_GE(fed_.aac_frames[5], 1u);
    // Input 0 records on channel 5, so channel 6 must not even have an entry.
    EXPECT_EQ(fed_.aac_frames.count(6), 0u);
}

}  // namespace
