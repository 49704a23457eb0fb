// End to end: the engine program in a sandbox with the simulated logic records the programme as
// the control program asks; the recording is then cut short the hard ways, by SIGKILL and by a
// disk that fills up (with the programme alone, and with the programme and three inputs), and
// what is left on the disk is read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "mediacore/tests/support/engine_session.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/loop_disk.h"
#include "platform/testing/own_tmpfs.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;

const char kDisk[] = "run/media/udisk-sda1";

// What a person would look at when a recording does not read: its size and ffprobe's complaint.
std::string describe(const std::string& file) {
    return run_capture("ls -l '" + file + "'; ffprobe -v error -show_format '" + file + "' 2>&1");
}

// The recordings of a channel ("PGM", "IN2", ...) in `folder`.
std::vector<std::string> recordings(const std::string& folder, const std::string& channel) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error))
        if (e.path().filename().string().rfind("VID_" + channel + "_", 0) == 0)
            files.push_back(e.path().string());
    return files;
}

std::vector<std::string> programme_recordings(const std::string& folder) {
    return recordings(folder, "PGM");
}

// Time of the last video packet of a file (0 without one).
double last_picture_time(const std::string& file) {
    return std::atof(run_capture("ffprobe -v error -select_streams v:0 -show_entries "
                                 "packet=pts_time -of csv=p=0 '" +
                                 file + "' 2>/dev/null | tail -n 1")
                         .c_str());
}

class RecordSurvival : public ::testing::Test {
  protected:
    SandboxRoot root;
    engine_test::EngineSession session{root};

    std::string disk() const { return root.path() + "/" + kDisk; }
    std::string folder() const { return disk() + "/pemo-dax/record"; }

    void start_engine() {
        ASSERT_EQ(session.start(R"({"wight":640,"height":360,"fps":60,"BitRate":1000})", {}, false),
                  "");
    }
    std::string ask(uint8_t cmd, uint8_t code, uint8_t sub, const std::string& request) {
        return session.ask(cmd, code, sub, request);
    }
    // The end of the engine's log, its settings texts left out.
    std::string engine_log_tail() {
        return run_capture("grep -v '^[A-Z][A-Za-z.0-9]*=' '" + root.path() +
                           "/tmp/vaskolt.log' | tail -n 40");
    }
    std::string record_state() { return ask(0xE1, 0x08, 0x00, R"({"language":1})"); }
    // Seconds recorded so far as the record state says, -1 while no recording runs or without an
    // answer.
    int recorded_seconds() {
        const std::string state = record_state();
        if (state.find(R"("isStart":"true")") == std::string::npos) return -1;
        const size_t at = state.find(R"("timeDuration":")");
        return at == std::string::npos ? -1 : std::atoi(state.c_str() + at + 16);
    }
    void start_recording() {
        // The programme alone, as the record configuration page sends it before every start.
        const std::string settings = engine_test::programme_only_record_settings(640, 360, 60);
        ASSERT_TRUE(session.acknowledged(0x08, 0x02, settings)) << session.json();
        // Channel 0 takes a moment to start; the start is asked until it is acknowledged.
        ASSERT_TRUE(session.acknowledged(0x08, 0x01, R"({"language":1,"isStart":true})",
                                         std::chrono::seconds(60)))
            << session.json();
    }
    // The record state says stopped at once; each channel then closes its file, which it logs
    // before and after ("stop record chn:N" twice). The engine's log once they all have.
    std::string log_once_closed(std::initializer_list<const char*> numbers) {
        std::string log;
        const bool closed = wait_until(
            [&] {
                log = root.read("tmp/vaskolt.log");
                for (const char* number : numbers)
                    if (occurrences(log, std::string("stop record chn:") + number + "\r\n") < 2)
                        return false;
                return true;
            },
            std::chrono::seconds(60));
        EXPECT_TRUE(closed) << engine_log_tail();
        return log;
    }
    bool recorded_at_least(int seconds) {
        return wait_until([&] { return recorded_seconds() >= seconds; },
                          std::chrono::seconds(seconds + 60));
    }
};

// The time of the first engine log line holding `what` ("[I][YYYY-MM-DD hh:mm:ss.mmm]...", local
// time); nullopt without one.
std::optional<std::chrono::system_clock::time_point> logged_at(const std::string& log,
                                                               const std::string& what) {
    const size_t at = log.find(what);
    if (at == std::string::npos) return std::nullopt;
    const size_t line = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    std::tm when{};
    int ms = 0;
    if (std::sscanf(log.c_str() + line, "[%*c][%d-%d-%d %d:%d:%d.%d]", &when.tm_year, &when.tm_mon,
                    &when.tm_mday, &when.tm_hour, &when.tm_min, &when.tm_sec, &ms) != 7)
        return std::nullopt;
    when.tm_year -= 1900;
    when.tm_mon -= 1;
    when.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&when)) +
           std::chrono::milliseconds(ms);
}

// Killed, the file keeps everything from its first key frame (the recording waits for the
// encoder's next one, up to a group of 60 encoded pictures after the start: longer when a busy
// machine lets the encoder take fewer pictures) up to its last whole fragment: a fragment ends at
// each key frame and after 2 s at the latest.
TEST_F(RecordSurvival, AKilledEngineLeavesAPlayableRecording) {
    std::filesystem::create_directories(disk());
    start_engine();
    const auto asked = std::chrono::system_clock::now();
    start_recording();
    ASSERT_TRUE(recorded_at_least(20)) << record_state();
    const auto killed = std::chrono::system_clock::now();
    session.stop();  // SIGKILL: no trailer, no close

    const std::vector<std::string> files = programme_recordings(folder());
    ASSERT_EQ(files.size(), 1u);
    const ProbeResult probe = ffprobe(files[0]);
    EXPECT_EQ(probe.video_codec, "h264");
    EXPECT_EQ(probe.width, 640);
    const auto first_key = logged_at(root.read("tmp/vaskolt.log"), "first key frame chn_name:");
    ASSERT_TRUE(first_key.has_value()) << engine_log_tail();
    const auto seconds = [](std::chrono::system_clock::duration d) {
        return std::chrono::duration<double>(d).count();
    };
    const double from_key = seconds(killed - *first_key);
    std::printf(
        "killed %.2f s after the start was asked: the first key frame after %.2f s, then %.2f s "
        "to the kill; %.2f s in the file\n",
        seconds(killed - asked), seconds(*first_key - asked), from_key, probe.duration);
    EXPECT_GE(probe.duration, from_key - 2.5) << describe(files[0]) << engine_log_tail();
    // The file's times are those the pictures were taken; the first key frame reaches the
    // recorder an encode later, so the bound above is the request, not the log line.
    EXPECT_LE(probe.duration, seconds(killed - asked) + 0.5) << describe(files[0]);
}

TEST_F(RecordSurvival, AFullDiskEndsTheRecordingWithItsReasonAndKeepsTheFile) {
    // A disk must have more than 500 MiB free for a recording to start.
    testing_support::LoopDisk loop(root.path() + "/disk.img", disk(), 600);
    if (!loop.mounted()) GTEST_SKIP() << "no loop device can be mounted here";
    start_engine();
    start_recording();
    ASSERT_TRUE(recorded_at_least(10)) << record_state();
    const int recorded = recorded_seconds();
    ASSERT_TRUE(loop.fill(64 * 1024));

    // The state says stopped (a query left unanswered on a busy machine says nothing).
    std::string state;
    ASSERT_TRUE(wait_until(
        [&] {
            state = record_state();
            return state.find(R"("isStart":"false")") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << state;
    EXPECT_NE(state.find(R"("isStart":"false")"), std::string::npos) << state;
    EXPECT_NE(state.find(R"("msg":"record no space left")"), std::string::npos) << state;
    const std::string log = log_once_closed({"0"});
    const size_t first = log.find("record no space left");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(first, log.rfind("record no space left")) << "logged more than once";

    const std::vector<std::string> files = programme_recordings(folder());
    ASSERT_EQ(files.size(), 1u);
    const ProbeResult probe = ffprobe(files[0]);
    EXPECT_EQ(probe.video_codec, "h264");
    EXPECT_GE(probe.duration, recorded - 3) << describe(files[0]) << engine_log_tail();

    // A new start is refused (the disk is still full) and says so in place of the old reason.
    ask(0xE0, 0x08, 0x01, R"({"language":1,"isStart":true})");
    EXPECT_NE(record_state().find(R"("msg":"less than 500 MB free on the USB disk")"),
              std::string::npos)
        << record_state();
}

// The programme and inputs 2, 4 and 5 recorded on a USB disk that fills up (a tmpfs of the test's
// own, filled as `dd` would): the first channel whose write fails ends the recording, and the
// others end their files on the full disk too, with a last fragment that no longer fits. Every
// file is whole all the same: ffmpeg reads each to its end without a complaint, each keeps every
// fragment it had on the disk when the disk filled (one ends at each key frame, after 2 s at the
// latest), and its length is that of its pictures.
TEST_F(RecordSurvival, AFullDiskLeavesEveryRecordingWhole) {
    // A disk must have more than 500 MiB free for a recording to start.
    OwnTmpfs tmpfs(disk(), 600ull << 20);
    if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.why();
    start_engine();
    const char* const channels[] = {"PGM", "IN2", "IN4", "IN5"};
    const std::string settings =
        R"({"isEnable":[1,0,1,0,1,1,0],"format":[1,1,1,1,1,1,1],"bitrate":[1,3,3,3,3,3,3],)"
        R"("resolution":[{"width":640,"height":360,"freq":60},{"width":640,"height":360,"freq":30},)"
        R"({"width":640,"height":360,"freq":30},{"width":640,"height":360,"freq":30},)"
        R"({"width":640,"height":360,"freq":30},{"width":640,"height":360,"freq":30},)"
        R"({"width":640,"height":360,"freq":30}]})";
    ASSERT_TRUE(session.acknowledged(0x08, 0x02, settings)) << session.json();
    ASSERT_TRUE(session.acknowledged(0x08, 0x01, R"({"language":1,"isStart":true})",
                                     std::chrono::seconds(60)))
        << session.json();
    // Every channel has some 4 s of pictures in whole fragments on the disk.
    ASSERT_TRUE(wait_until(
        [&] {
            for (const char* channel : channels) {
                const std::vector<std::string> files = recordings(folder(), channel);
                if (files.size() != 1 || last_picture_time(files[0]) < 4) return false;
            }
            return true;
        },
        std::chrono::seconds(120)))
        << engine_log_tail();
    ASSERT_NE(recorded_seconds(), -1) << record_state();
    // What each file holds in whole fragments as the disk fills.
    std::map<std::string, double> on_disk;
    for (const char* channel : channels)
        on_disk[channel] = last_picture_time(recordings(folder(), channel)[0]);
    const auto filled = std::chrono::system_clock::now();
    ASSERT_TRUE(tmpfs.fill());

    std::string state;
    ASSERT_TRUE(wait_until(
        [&] {
            state = record_state();
            return state.find(R"("isStart":"false")") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << state;
    const auto stopped = std::chrono::system_clock::now();
    EXPECT_NE(state.find(R"("msg":"record no space left")"), std::string::npos) << state;
    const std::string log = log_once_closed({"0", "2", "4", "5"});

    std::printf("%s", lines_with(log, {"cut back", "writes failed", "no space left"}).c_str());
    const auto seconds = [](std::chrono::system_clock::duration d) {
        return std::chrono::duration<double>(d).count();
    };
    for (const char* channel : channels) {
        SCOPED_TRACE(channel);
        const std::vector<std::string> files = recordings(folder(), channel);
        ASSERT_EQ(files.size(), 1u);
        const std::string& file = files[0];
        EXPECT_EQ(run_capture("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1"), "")
            << describe(file);
        const ProbeResult probe = ffprobe(file);
        EXPECT_EQ(probe.video_codec, "h264");
        const auto first_key = logged_at(log, std::string("first key frame chn_name:") + channel);
        ASSERT_TRUE(first_key.has_value());
        // Everything that was on the disk when it filled (only the fragment then on its way, and
        // what the encoder still held, found no room); no more than the recording's whole length.
        EXPECT_GE(last_picture_time(file), on_disk[channel]) << describe(file);
        EXPECT_LE(probe.duration, seconds(stopped - *first_key) + 0.5) << describe(file);
        // The length is that of the pictures, not of a fragment's header that promised more.
        EXPECT_LE(probe.duration - last_picture_time(file), 0.5) << describe(file);
        std::printf("%s: %.2f s in the file, %.2f s from its first key frame to the fill\n",
                    channel, probe.duration, seconds(filled - *first_key));
    }
}

}  // namespace

namespace {

// What `mediacore_cmd status` prints, as a person would read it.
std::string status_text(engine_test::EngineSession& session) {
    return run_capture(build_dir() + "/bin/mediacore_cmd --port " +
                       std::to_string(session.command_port()) + " status 2>&1");
}

// The simulated logic held still for a scope: no picture reaches the encoder meanwhile.
struct HeldLogic {
    pid_t pid;
    explicit HeldLogic(pid_t p) : pid(p) { kill(pid, SIGSTOP); }
    ~HeldLogic() { kill(pid, SIGCONT); }
};

// A recording started on the running engine while the logic hands over no pictures: it waits for
// its first key picture, which cannot come while `held` lasts.
void start_before_first_key_picture(engine_test::EngineSession& session, SandboxRoot& root,
                                    std::unique_ptr<HeldLogic>& held) {
    const std::string settings = engine_test::programme_only_record_settings(640, 360, 60);
    ASSERT_TRUE(session.acknowledged(0x08, 0x02, settings)) << session.json();
    root.write(std::string(kDisk) + "/.keep", "");
    // Channel 0 encodes; then the logic stops handing over pictures, and once the encoder has
    // done every picture it had, no key picture can come.
    std::string status;
    ASSERT_TRUE(wait_until(
        [&] { return (status = status_text(session)).find("(encoding)") != std::string::npos; },
        std::chrono::seconds(90)))
        << status;
    held = std::make_unique<HeldLogic>(session.engine().peer_pid());
    std::string encoded, before;
    ASSERT_TRUE(wait_until(
        [&] {
            before = encoded;
            status = status_text(session);
            const size_t at = status.find("encoded ");
            encoded =
                at == std::string::npos ? "" : status.substr(at, status.find(' ', at + 8) - at);
            return !encoded.empty() && encoded == before;
        },
        std::chrono::seconds(60)))
        << status;

    ASSERT_TRUE(session.acknowledged(0x08, 0x01, R"({"language":1,"isStart":true})",
                                     std::chrono::seconds(60)))
        << session.json();
    EXPECT_TRUE(wait_until([&] {
        return (status = status_text(session)).find("waiting for the first key picture") !=
               std::string::npos;
    })) << status;
}

const char kNothing[] = "nothing recorded: stopped before the first key picture";

}  // namespace

// A recording stopped before its first key picture keeps no file: the stop's answer, the record
// state, the status view and the story say so, and no line names a file that never was.
TEST_F(RecordSurvival, AStopBeforeTheFirstKeyPictureSaysNothingWasRecorded) {
    start_engine();
    std::unique_ptr<HeldLogic> held;
    start_before_first_key_picture(session, root, held);
    if (HasFatalFailure()) return;
    const std::string stop = ask(0xE0, 0x08, 0x01, R"({"language":1,"isStart":false})");
    EXPECT_NE(stop.find(R"("code":"0")"), std::string::npos) << stop;
    EXPECT_NE(stop.find(std::string(R"("msg":")") + kNothing + "\""), std::string::npos) << stop;
    EXPECT_NE(record_state().find(std::string(R"("msg":")") + kNothing + "\""), std::string::npos);
    EXPECT_NE(status_text(session).find(std::string("record     off (") + kNothing + ")"),
              std::string::npos);
    EXPECT_TRUE(wait_until([&] {
        return root.read("tmp/appliance.log").find(std::string("recording ended: ") + kNothing) !=
               std::string::npos;
    })) << root.read("tmp/appliance.log");
    EXPECT_EQ(programme_recordings(folder()), std::vector<std::string>{});
    const std::string log = root.read("tmp/vaskolt.log");
    EXPECT_EQ(log.find("VID_PGM_"), std::string::npos) << "a file that never was is named:\n"
                                                       << engine_log_tail();
    EXPECT_EQ(root.read("tmp/appliance.log").find("recording to "), std::string::npos);
}

// The engine stopped (SIGTERM, as the supervisor stops it) before the recording's first key
// picture: the story says that nothing was recorded, as a stop request's answer does, and names
// no file.
TEST_F(RecordSurvival, AStopSignalBeforeTheFirstKeyPictureSaysNothingWasRecorded) {
    start_engine();
    std::unique_ptr<HeldLogic> held;
    start_before_first_key_picture(session, root, held);
    if (HasFatalFailure()) return;
    ASSERT_EQ(kill(session.engine().pid(), SIGTERM), 0);
    EXPECT_TRUE(wait_until([&] {
        return root.read("tmp/appliance.log").find(": stopped\n") != std::string::npos;
    })) << root.read("tmp/appliance.log");
    const std::string story = root.read("tmp/appliance.log");
    EXPECT_TRUE(std::regex_search(
        story,
        std::regex(std::string(": recording closed after [0-9]+\\.[0-9] s: ") + kNothing + "\n")))
        << story;
    EXPECT_EQ(story.find("recording to "), std::string::npos) << story;
    EXPECT_EQ(programme_recordings(folder()), std::vector<std::string>{});
}

// Stopped by SIGTERM, the engine's story tells how long the closed file plays, as ffprobe reads
// it: not the time since the start was asked, which the wait for the first key picture and the
// close stretch.
TEST_F(RecordSurvival, AStopSignalTellsHowLongTheClosedFilePlays) {
    std::filesystem::create_directories(disk());
    start_engine();
    start_recording();
    ASSERT_TRUE(recorded_at_least(3)) << record_state();
    ASSERT_EQ(kill(session.engine().pid(), SIGTERM), 0);
    std::string story;
    ASSERT_TRUE(wait_until([&] {
        story = root.read("tmp/appliance.log");
        return story.find(": stopped\n") != std::string::npos;
    })) << story;
    std::smatch told;
    ASSERT_TRUE(std::regex_search(
        story, told, std::regex(": recording closed after ([0-9]+\\.[0-9]) s: ([^\n]*)\n")))
        << story;
    const std::vector<std::string> files = programme_recordings(folder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(told[2].str().find(std::filesystem::path(files[0]).filename().string()),
              std::string::npos)
        << told[0];
    const ProbeResult probe = ffprobe(files[0]);
    std::printf("the story says %s s, ffprobe %.3f s\n", told[1].str().c_str(), probe.duration);
    EXPECT_NEAR(std::stod(told[1].str()), probe.duration, 0.15) << describe(files[0]);
    // The close is the recording's one end line: the story's look does not tell it again.
    EXPECT_EQ(story.find(": recording ended"), std::string::npos) << story;
}

// A stop and a start that follow each other at once: the story ends the first recording before
// it tells the next one, and ends that one too.
TEST_F(RecordSurvival, AStopAndAStartTogetherEndTheFirstRecordingInTheStory) {
    std::filesystem::create_directories(disk());
    start_engine();
    start_recording();
    ASSERT_TRUE(recorded_at_least(2)) << record_state();
    // The stop goes out, and the start right behind it, before the stop is answered.
    session.send(0xE0, 0x08, 0x01, R"({"language":1,"isStart":false})");
    ASSERT_TRUE(session.acknowledged(0x08, 0x01, R"({"language":1,"isStart":true})",
                                     std::chrono::seconds(60)))
        << session.json();
    ASSERT_TRUE(recorded_at_least(2)) << record_state();
    EXPECT_NE(ask(0xE0, 0x08, 0x01, R"({"language":1,"isStart":false})").find(R"("code":"0")"),
              std::string::npos);
    std::string story;
    EXPECT_TRUE(wait_until([&] {
        story = root.read("tmp/appliance.log");
        return occurrences(story, ": recording ended") == 2;
    })) << story;
    EXPECT_EQ(occurrences(story, ": recording ended"), 2u) << story;
}
