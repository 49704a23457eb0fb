// The recording controller: disk choice, routing, record time, a real recording of two channels
// onto a sandboxed USB disk, and the disk monitor.
#include "mediacore/outputs/record/recorder.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "mediacore/outputs/h264/channel_plan.h"
#include "mediacore/outputs/record/record_mp4_ffmpeg.h"
#include "mediacore/runtime/logger.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/thread_names.h"

namespace {

using namespace testing_support;
// Decimal units, unlike the recorder's free-space limit, which the disk table writes out in bytes
// as 500 * 1024 * 1024 = 524288000. So 400 * MB, 400000000 bytes, lies below that limit.
constexpr uint64_t GB = 1000ull * 1000 * 1000;
constexpr uint64_t MB = 1000ull * 1000;

// A folder that can't be opened gives an empty list, the same as an empty folder. Names starting
// with a dot are skipped, which covers "." and ".." as well as the .keep files the fixture writes.
// Sorting matters because readdir gives no order and one test relies on names[0] and names[1].
std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Looks through the commands recorded since the last clear_recorded(), so a true result may come
// from any earlier stop in the same test unless the list was cleared in between.
bool sync_recorded() {
    const auto commands = host::recorded_commands();
    return std::find(commands.begin(), commands.end(), "sync &") != commands.end();
}

class RecorderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Keeps stops short in the tests. SevenChannelsStopSideBySide raises this to 1000, and the
        // next SetUp brings it back to 50.
        record_mp4_set_close_wait_ms(50);
        // Written for the sake of its folder: the log file set on the next line goes into tmp.
        root.write("tmp/.keep", "");
        logger_instance().set_path(root.path() + "/tmp/vaskolt.log");
        // Drops commands left by earlier tests, which would otherwise make sync_recorded() true
        // too soon.
        host::clear_recorded();
    }
    // The recorder is one instance shared by all tests, so a probe, clock or tick left on it would
    // reach the next test. Some of those lambdas also refer to locals of the test body, which has
    // ended by now.
    void TearDown() override {
        ctrl.reset_for_tests();
        ctrl.set_disk_probe(nullptr);
        ctrl.set_uptime_source(nullptr);
        ctrl.set_monitor_tick_ms(1000);
    }
    // A USB disk "sda" mounted at /run/media/udisk-sda1 below the device root.
    std::string mount_fake_disk() {
        // Two block devices are set up, and the mmcblk0 partition comes first in mtab, yet
        // RoutingAndRecordTime expects the folder on sda1. Calling this again rewrites mtab, which
        // puts back a disk that a test took away.
        root.write("sys/block/sda/size", "1000\n");
        root.write("sys/block/mmcblk0/size", "1000\n");
        root.write("etc/mtab",
                   "/dev/mmcblk0p1 /mnt/sd vfat rw 0 0\n"
                   "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
        root.write("run/media/udisk-sda1/.keep", "");
        // The path inside the sandbox rather than the device's own path, so it can be compared
        // with record_folder() directly.
        return host::device_path("/run/media/udisk-sda1");
    }
    // Google Test builds a new fixture for every test, so each starts with its own root. As a
    // member it outlives TearDown, where the recorder is reset.
    SandboxRoot root;
    recorder& ctrl = recorder::instance();
};

// One row of the disk choice table. The numbers of a RecordDisk are its total size, then its free
// space, both in bytes.
struct DiskCase {
    const char* name;
    std::vector<RecordDisk> disks;
    RecordStart result;
    const char* chosen;  // mount path of the chosen disk, "" when none is used
};

TEST_F(RecorderTest, DiskChoiceTable) {
    TempDir big, small;
    // The rows fix the order of the rules. A disk with a total of 0 doesn't count as a disk. The
    // largest total is picked first and its free space checked afterwards, so 64 GB with 400 MB
    // free gives DiskFull although the 32 GB disk has 20 GB free. Free space must exceed
    // 524288000: that number fails and 524288001 starts. On equal totals the earlier disk wins,
    // even with 2 GB free against 4 GB.
    const DiskCase cases[] = {
        {"no disk", {}, RecordStart::NoDisk, ""},
        {"only a zero-sized disk", {{"/z", 0, 0}}, RecordStart::NoDisk, ""},
        {"largest total chosen even with too little free",
         {{big.path(), 64 * GB, 400 * MB}, {small.path(), 32 * GB, 20 * GB}},
         RecordStart::DiskFull,
         ""},
        {"exactly 500 MiB free is too little",
         {{big.path(), 8 * GB, 524288000ull}},
         RecordStart::DiskFull,
         ""},
        {"one byte more is enough",
         {{big.path(), 8 * GB, 524288001ull}},
         RecordStart::Started,
         "big"},
        {"equal totals: the earlier disk",
         {{small.path(), 8 * GB, 2 * GB}, {big.path(), 8 * GB, 4 * GB}},
         RecordStart::Started,
         "small"},
        {"larger total later in the list",
         {{small.path(), 8 * GB, 6 * GB}, {big.path(), 16 * GB, 1 * GB}},
         RecordStart::Started,
         "big"},
    };
    channel_plan::instance().update(0, {1, 320, 240, 25, 2000});
    for (const DiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The probe captures its own copy of the list, so it doesn't depend on the loop variable.
        const std::vector<RecordDisk> disks = c.disks;
        ctrl.set_disk_probe([disks] { return disks; });
        EXPECT_EQ(ctrl.start_record(), c.result);
        if (c.result == RecordStart::Started) {
            // The table can't hold the temporary paths, so chosen carries the label "big" or
            // "small", which is turned into the real path here.
            const std::string expect = std::string(c.chosen) == "big" ? big.path() : small.path();
            EXPECT_EQ(ctrl.record_folder(), expect + "/pemo-dax/record");
            EXPECT_TRUE(ctrl.recording());
        } else {
            EXPECT_FALSE(ctrl.recording());
        }
        // Runs after refused starts too, so stop_record() has to cope with nothing to stop. It
        // leaves the next row to begin without a recording.
        ctrl.stop_record();
    }
}

TEST_F(RecorderTest, RoutingAndRecordTime) {
    const std::string disk = mount_fake_disk();
    // Captured by reference below, so adding to this variable moves the recorder's clock without
    // waiting.
    int64_t uptime = 1000;
    ctrl.set_uptime_source([&uptime] { return uptime; });
    channel_plan::instance().update(0, {1, 320, 240, 25, 2000});
    channel_plan::instance().update(3, {1, 320, 240, 25, 2000});
    // A start code followed by 0x41, whose low five bits are 1: a slice of an ordinary picture,
    // not a key picture. Routing accepts it all the same, since the pushes below expect 0.
    const uint8_t unit[] = {0, 0, 0, 1, 0x41, 0x9A, 0, 1};
    EXPECT_EQ(ctrl.push_video(0, unit, sizeof unit), -1);  // not recording
    ASSERT_EQ(ctrl.start_record(), RecordStart::Started);
    EXPECT_EQ(ctrl.record_folder(), disk + "/pemo-dax/record");
    EXPECT_EQ(ctrl.push_video(0, unit, sizeof unit), 0);
    EXPECT_EQ(ctrl.push_video(3, unit, sizeof unit), 0);
    // Channel 1 is in range but has no plan in this test, so it isn't recorded and refuses data.
    // Audio on 6 is refused likewise, while 7 and -1 lie just outside the valid channels 0 to 6.
    EXPECT_EQ(ctrl.push_video(1, unit, sizeof unit), -1);
    EXPECT_EQ(ctrl.push_audio(6, unit, sizeof unit), -1);
    EXPECT_EQ(ctrl.push_video(7, unit, sizeof unit), -1);
    EXPECT_EQ(ctrl.push_audio(-1, unit, sizeof unit), -1);
    EXPECT_TRUE(ctrl.is_channel_recording(3));
    EXPECT_FALSE(ctrl.is_channel_recording(1));
    // The recording's threads can be told apart (top -H, the benches).
    EXPECT_TRUE(wait_until([] {
        // Two planned channels give two writer threads, and one monitor serves both. The counts
        // are polled because a new thread may need a moment to appear under its name.
        return testing_support::threads_named("rec-writer") == 2 &&
               testing_support::threads_named("rec-monitor") == 1;
    }));
    // The recording began at 1000 and the clock now reads 1090, so record_time() is 90. After the
    // stop it is 0, although the clock still reads 1090.
    uptime += 90;
    EXPECT_EQ(ctrl.record_time(), 90);
    ctrl.stop_record();
    EXPECT_EQ(ctrl.record_time(), 0);
    EXPECT_EQ(ctrl.push_video(0, unit, sizeof unit), -1);
    EXPECT_TRUE(sync_recorded());
}

// Pushes from feeding threads while the command thread starts and stops over and over.
TEST_F(RecorderTest, PushesRaceStartAndStopSafely) {
    mount_fake_disk();
    channel_plan::instance().update(0, {1, 320, 240, 25, 2000});
    channel_plan::instance().update(2, {1, 320, 240, 25, 2000});
    // 25 pictures, one second of video, which the feeders repeat for as long as the test runs.
    const auto units = make_h264_units(320, 240, 25, 25, 25);
    std::atomic<bool> done{false};
    std::vector<std::thread> feeders;
    for (int chn : {0, 2}) {
        // The channel is captured by value because the loop variable changes; the rest is shared
        // by reference, which holds because the threads are joined before those locals go away.
        feeders.emplace_back([&, chn] {
            size_t i = 0;
            while (!done) {
                // The result is ignored: between a stop and the next start a push is refused, and
                // that is expected here.
                ctrl.push_video(chn, units[i % units.size()].data(),
                                static_cast<int>(units[i % units.size()].size()));
                // These bytes are the start of a video unit, not real audio. They serve to
                // exercise the call, as this test doesn't inspect the files.
                ctrl.push_audio(chn, units[0].data(), 16);
                ++i;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    // Stopping on odd rounds covers both kinds of start. Rounds 1 and 3 start over a running
    // recording, while round 2 starts after a stop.
    for (int round = 0; round < 4; ++round) {
        EXPECT_EQ(ctrl.start_record(), RecordStart::Started);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (round % 2) ctrl.stop_record();
    }
    // Round 3 has already stopped, so this is a stop with nothing running, made while the feeders
    // are still pushing. They are told to finish only afterwards.
    ctrl.stop_record();
    done = true;
    for (auto& t : feeders)
        t.join();
    EXPECT_FALSE(ctrl.recording());
}

TEST_F(RecorderTest, TenSecondsOfProgrammeAndInputThree) {
    mount_fake_disk();
    channel_plan::instance().update(0, {1, 320, 240, 25, 2000});
    channel_plan::instance().update(3, {1, 320, 240, 25, 2000});
    const int kFps = 25, kSeconds = 10;
    // 250 pictures, with a key picture every 25.
    const auto units = make_h264_units(320, 240, kFps, kFps * kSeconds, kFps);
    // 10 * 48000 / 1024 is 468 in whole numbers, plus one makes 469 frames of 1024 samples, or
    // about 10.005 seconds, enough to cover the video.
    const auto aac = make_aac_frames(1000, kSeconds * 48000 / 1024 + 1);
    ASSERT_EQ(ctrl.start_record(), RecordStart::Started);
    const std::string folder = ctrl.record_folder();
    const auto start = std::chrono::steady_clock::now();
    size_t v = 0, a = 0;
    while (v < units.size()) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        // Feeds in real time: picture v is due at v * 40 ms, so picture 5 goes out at 200 ms. At
        // most one picture goes out per pass, and with a 2 ms sleep a late loop soon catches up.
        if (v * 1000.0 / kFps <= ms) {
            for (int chn : {0, 3})
                ctrl.push_video(chn, units[v].data(), int(units[v].size()));
            ++v;
        }
        // Audio frame a is due at a * 21.33 ms, on the same clock as the video. The loop ends with
        // the last picture, due at 9960 ms, so a final frame or two of audio may stay unsent.
        if (a < aac.size() && a * 1024 * 1000.0 / 48000 <= ms) {
            for (int chn : {0, 3})
                ctrl.push_audio(chn, aac[a].data(), int(aac[a].size()));
            ++a;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Leaves the writer threads some time to take in the last units before the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ctrl.stop_record();
    const auto names = files_in(folder);
    ASSERT_EQ(names.size(), 2u);
    // Channel 3 is named IN3 and channel 0 PGM, and sorting puts IN3 first. rfind with position 0
    // matches at the very start, so it tests the prefix.
    EXPECT_EQ(names[0].rfind("VID_IN3_", 0), 0u);
    EXPECT_EQ(names[1].rfind("VID_PGM_", 0), 0u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The date and time differ from run to run, so the name is compared by length with a
        // sample.
        EXPECT_EQ(name.size(), std::string("VID_PGM_20260305_140307.mp4").size());
        const ProbeResult probe = ffprobe(folder + "/" + name);
        EXPECT_EQ(probe.video_codec, "h264");
        EXPECT_EQ(probe.audio_codec, "aac");
        EXPECT_EQ(probe.width, 320);
        EXPECT_EQ(probe.sample_rate, 48000);
        EXPECT_EQ(probe.channels, 2);
        EXPECT_NEAR(probe.duration, kSeconds, 0.5);
        std::string errors;
        EXPECT_TRUE(ffmpeg_decodes_cleanly(folder + "/" + name, &errors)) << errors;
    }
    EXPECT_TRUE(sync_recorded());
}

// A stop says which channels had no key picture yet (their files are not kept), and names a
// channel's file only once it holds one.
TEST_F(RecorderTest, AStopSaysWhichChannelsKeptNoFile) {
    // The reason is expected to be empty when all channels kept a file, to name no channel when
    // none did, and otherwise to list those without one.
    struct Case {
        const char* name;
        std::vector<int> pictured;  // channels that got a key picture before the stop
        const char* reason;
    };
    const Case cases[] = {
        {"every channel", {0, 2, 3}, ""},
        {"none", {}, "nothing recorded: stopped before the first key picture"},
        {"some", {0}, "nothing recorded on IN2, IN3: stopped before the first key picture"},
    };
    mount_fake_disk();
    for (int chn : {0, 2, 3})
        channel_plan::instance().update(chn, {1, 320, 240, 25, 2000});
    // A single unit, which holds the key picture that opens a file.
    const auto units = make_h264_units(320, 240, 25, 1, 25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ctrl.start_record(), RecordStart::Started);
        const std::string folder = ctrl.record_folder();
        // Started, but without a key picture channel 0 has no file to name yet.
        EXPECT_EQ(ctrl.channel_file(0), "");
        for (int chn : c.pictured) {
            ctrl.push_video(chn, units[0].data(), int(units[0].size()));
            // Checked without waiting: the name must be known by the time push_video returns, even
            // if the writer thread hasn't written anything.
            EXPECT_NE(ctrl.channel_file(chn), "");
        }
        ctrl.stop_record();
        EXPECT_EQ(ctrl.end_reason(), c.reason);
        EXPECT_EQ(files_in(folder).size(), c.pictured.size());
        // Empties the folder, since the next case counts the files in it.
        for (const std::string& name : files_in(folder))
            std::remove((folder + "/" + name).c_str());
    }
}

// Every channel waits a second before its trailer; the seven close side by side, so the stop
// answers in about that second rather than seven of them (the bound is generous for a loaded
// machine, and still well under the one-after-another time).
TEST_F(RecorderTest, SevenChannelsStopSideBySide) {
    // Makes the wait long enough to tell the two outcomes apart: about 1 second when the channels
    // close together, about 7 when they close in turn.
    record_mp4_set_close_wait_ms(1000);
    mount_fake_disk();
    for (int chn = 0; chn < recorder::kChannels; ++chn)
        channel_plan::instance().update(chn, {1, 320, 240, 25, 2000});
    const auto units = make_h264_units(320, 240, 25, 10, 25);
    ASSERT_EQ(ctrl.start_record(), RecordStart::Started);
    const std::string folder = ctrl.record_folder();
    for (const Unit& unit : units)
        for (int chn = 0; chn < recorder::kChannels; ++chn)
            ctrl.push_video(chn, unit.data(), int(unit.size()));
    // Every file has its header (the first key unit went through its writer).
    ASSERT_TRUE(wait_until(
        [&] {
            // The count is tested before the sizes because all_of is true for an empty list.
            const auto names = files_in(folder);
            return names.size() == 7u && std::all_of(names.begin(), names.end(), [&](auto& n) {
                       return read_file(folder + "/" + n).size() > 0;
                   });
        },
        std::chrono::seconds(30)));

    // The clock starts only once all seven files have content, so starting the writers doesn't
    // count towards the time of the stop.
    const auto asked = std::chrono::steady_clock::now();
    ctrl.stop_record();
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(took, std::chrono::seconds(4));
    EXPECT_FALSE(ctrl.recording());
    const auto names = files_in(folder);
    ASSERT_EQ(names.size(), 7u);
    for (const std::string& name : names)
        EXPECT_EQ(ffprobe(folder + "/" + name).video_codec, "h264") << name;
}

// A channel that cannot start is logged with the system error of its failed start.
TEST_F(RecorderTest, AChannelThatCannotStartLogsItsSystemError) {
    // A plain file takes the name of the folder, so making pemo-dax/record below it fails with
    // error 20, ENOTDIR on Linux.
    root.write("disk/pemo-dax", "a file where the record folder would be made");
    const std::string disk = root.path() + "/disk";
    // 8 GB in total with 4 GB free passes the disk checks, so the start gets as far as making the
    // folder.
    ctrl.set_disk_probe([disk] { return std::vector<RecordDisk>{{disk, 8 * GB, 4 * GB}}; });
    channel_plan::instance().update(0, {1, 320, 240, 25, 2000});
    EXPECT_EQ(ctrl.start_record(), RecordStart::FolderNotWritable);
    EXPECT_FALSE(ctrl.recording());
    const std::string log = root.read("tmp/vaskolt.log");
    EXPECT_NE(log.find("start_record error:20,Not a directory\r\n"), std::string::npos) << log;
}

TEST_F(RecorderTest, RemovedDiskStopsRecordingWithinEightSeconds) {
    mount_fake_disk();
    channel_plan::instance().update(0, {1, 320, 240, 25, 2000});
    ASSERT_EQ(ctrl.start_record(), RecordStart::Started);
    const auto started = std::chrono::steady_clock::now();
    // Taking the sda1 line out of mtab stands for pulling the disk. No stop_record() follows, so
    // the monitor has to end the recording by itself.
    root.write("etc/mtab", "/dev/mmcblk0p1 /mnt/sd vfat rw 0 0\n");
    EXPECT_TRUE(wait_until([this] { return !ctrl.recording(); }, std::chrono::seconds(8)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    // Polled separately, because recording() may turn false before the sync command has been
    // issued.
    EXPECT_TRUE(wait_until([] { return sync_recorded(); }, std::chrono::seconds(3)));
    const std::string log = root.read("tmp/vaskolt.log");
    EXPECT_NE(log.find("record not find disk"), std::string::npos);
}

// A recording the disk ends says why, once in the log, and keeps saying it until the next start;
// a stop by command leaves no reason, unless the disk went away before it.
TEST_F(RecorderTest, TheDiskThatEndsARecordingGivesTheReason) {
    struct Case {
        const char* name;
        std::vector<RecordDisk> later;  // what the probe finds once the recording runs
        const char* reason;
    };
    const std::string disk = mount_fake_disk();
    const uint64_t kGiB = 1ull << 30;
    // 100 << 20 is 104857600 bytes free, well under the 524288000 a start needs.
    const Case cases[] = {
        {"disk removed", {}, "record not find disk"},
        {"disk full", {{disk, 8 * kGiB, 100 << 20}}, "record no space left"},
    };
    // A look every 20 ms lets the monitor notice the changed disk quickly.
    ctrl.set_monitor_tick_ms(20);
    channel_plan::instance().update(0, {1, 320, 240, 25, 2000});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RecordDisk> now = {{disk, 8 * kGiB, 4 * kGiB}};
        // The monitor thread calls the probe while the test replaces the list, so both take this
        // lock.
        std::mutex lock;
        ctrl.set_disk_probe([&] {
            std::lock_guard<std::mutex> guard(lock);
            return now;
        });
        // A log for each case, so that the count below sees only this case's lines.
        logger_instance().set_path(root.path() + "/tmp/" + c.name + ".log");
        ASSERT_EQ(ctrl.start_record(), RecordStart::Started);
        // The second case begins with the first one's reason still set, so this also shows that a
        // start clears it.
        EXPECT_EQ(ctrl.end_reason(), "");
        {
            std::lock_guard<std::mutex> guard(lock);
            now = c.later;
        }
        ASSERT_TRUE(wait_until([this] { return !ctrl.recording() && !ctrl.started(); }));
        EXPECT_EQ(ctrl.end_reason(), c.reason);
        const std::string log = root.read(std::string("tmp/") + c.name + ".log");
        // The first and last match at the same place means the text isn't repeated. That would
        // also hold if it were missing, which the next check rules out.
        EXPECT_EQ(log.find(c.reason), log.rfind(c.reason)) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        // The probe refers to now and lock, which end with this pass of the loop, so it is taken
        // off first.
        ctrl.set_disk_probe(nullptr);
    }
    mount_fake_disk();
    ASSERT_EQ(ctrl.start_record(), RecordStart::Started);
    EXPECT_EQ(ctrl.end_reason(), "");
    // Stopped before any picture came: it kept no file, and says so.
    ctrl.stop_record();
    EXPECT_EQ(ctrl.end_reason(), "nothing recorded: stopped before the first key picture");
    // A stop that comes after the disk went away (before the monitor's next look) says so.
    ctrl.set_monitor_tick_ms(60000);
    mount_fake_disk();
    // With a tick of 60000 ms the monitor won't see the removal in time, so stop_record() has to
    // check the disk itself. No picture was pushed either, so the missing disk takes precedence
    // over "nothing recorded".
    ASSERT_EQ(ctrl.start_record(), RecordStart::Started);
    ctrl.set_disk_probe([] { return std::vector<RecordDisk>{}; });
    ctrl.stop_record();
    EXPECT_EQ(ctrl.end_reason(), "record not find disk");
    ctrl.set_disk_probe(nullptr);
}

TEST_F(RecorderTest, SecondStartStopsTheFirstRecording) {
    mount_fake_disk();
    channel_plan::instance().update(0, {1, 320, 240, 25, 2000});
    ASSERT_EQ(ctrl.start_record(), RecordStart::Started);
    // Cleared after the first start, so the sync found below must come from the second start
    // ending the first recording.
    host::clear_recorded();
    ASSERT_EQ(ctrl.start_record(), RecordStart::Started);
    EXPECT_TRUE(sync_recorded());
    EXPECT_TRUE(ctrl.recording());
    // With a recording running, toggle() stops it and returns 0.
    EXPECT_EQ(ctrl.toggle(), 0);
    EXPECT_FALSE(ctrl.started());
}

}  // namespace
