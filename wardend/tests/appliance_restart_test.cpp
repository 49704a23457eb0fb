// The whole appliance on this machine: the supervisor with the real media engine and control
// program, the simulated logic, a fake USB disk and a private nginx-rtmp. A push switched on
// through the remote port is killed with the engine (SIGKILL); the supervisor starts the engine
// again, and the control program notices it and sends the settings again: the push reaches nginx
// again within 20 s of the new engine's start, and meanwhile and afterwards the remote's push
// status is what the engine reports. A URL change during the push reaches nginx at once. With
// a recording as well: a request every 100 ms is answered throughout the engine's kills and its
// push and record state match the engine's once it answers again; a control program killed
// during both takes them up when it is started again, and a remote stop stops the recording;
// malformed URLs and formats are refused and change nothing. With the consoles copied into the
// supervisor's pipe (as scripts/run.sh runs them), a supervisor killed after its run script
// leaves both programs running: the push goes on and each keeps its own console file. A wall
// clock set back or forward by an hour or a day stops, hastens or restarts nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/lvgl/testkit/png_io.h"
#include "platform/phys_mem.h"
#include "platform/testing/child_process.h"
#include "platform/testing/clock_shift.h"
#include "platform/testing/loop_disk.h"
#include "platform/testing/nginx_rtmp.h"
#include "support/appliance_tools.h"
#include "support/supervised_run.h"

using namespace testing_support;

namespace {

using Clock = std::chrono::steady_clock;

// The control program's answer to the remote's stream query: "true", "false" or "" (none).
std::string remote_push_status(const SupervisedRun& run) {
    const std::string out = tool(run, "remote_cmd --wait 2000 e1 01 01 " + quoted("{}"));
    if (out.find("\"pushStatus\":true") != std::string::npos) return "true";
    if (out.find("\"pushStatus\":false") != std::string::npos) return "false";
    return "";
}

// The engine's own push state: "true", "false" or "" (no answer).
std::string engine_push_status(const SupervisedRun& run) {
    const std::string out = tool(run, "mediacore_cmd json E1 01 01 " + quoted(R"({"language":1})"));
    if (out.find("\"pushStatus\":\"true\"") != std::string::npos) return "true";
    if (out.find("\"pushStatus\":\"false\"") != std::string::npos) return "false";
    return "";
}

std::string urls_json(const std::string& url) {
    return R"({"deviceData":[{"url":")" + url +
           R"("},{"url":""},{"url":""},{"url":""}],"language":1})";
}

std::string remote_ask(const SupervisedRun& run, uint8_t cmd, uint8_t d0, uint8_t d1,
                       const std::string& json, int wait_ms = 2000) {
    return link_ask(run, "PEMO_PORT_1000", cmd, d0, d1, json, wait_ms);
}

// A query to the engine, whose answer is awaited `wait_ms` (short where a sampler must keep its
// pace).
std::string engine_ask(const SupervisedRun& run, uint8_t d0, uint8_t d1, int wait_ms = 300) {
    return link_ask(run, "PEMO_PORT_10000", 0xE1, d0, d1, R"({"language":1})", wait_ms);
}

class ApplianceRestart : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
        run.link_program(run.engine_name(), built_program("mediacore"));
        run.link_program(run.panel_name(), built_program("panelui"));
        run.link_program("logic_peer", built_program("logic_peer"));
        ASSERT_TRUE(appliance_root_prepare(run.root(), with_codec()));
        ASSERT_TRUE(run.start_program(logic, "logic_peer")) << logic.output();
        ASSERT_TRUE(run.start()) << run.output();
        // Both programs answer: the remote port and the engine's command port.
        ASSERT_TRUE(
            wait_until([&] { return !remote_push_status(run).empty(); }, std::chrono::seconds(120)))
            << run.output();
        ASSERT_TRUE(
            wait_until([&] { return !engine_push_status(run).empty(); }, std::chrono::seconds(120)))
            << run.output();
        // A programme this machine encodes at once: 1280 x 720 at 30 as the custom format,
        // answered once the engine took it.
        remote_ask(run, 0xE0, 16, 21, R"({"outputFormat":"1280x720x30 CUSTOM"})", 35000);
    }

    // The control program's stream URL file, "" before it wrote one.
    std::string stream_url_file() {
        std::error_code error;
        for (const auto& e : std::filesystem::recursive_directory_iterator(run.root(), error))
            if (e.path().filename() == "rtmp.ini") return e.path().string();
        return "";
    }

    // The files below a folder of the device root, one name a line ("" for none or no folder).
    std::string files_below(const std::string& folder) {
        std::string names;
        std::error_code error;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder, error))
            names += e.path().string() + "\n";
        return names;
    }

    // Without the codec device the engine encodes no programme: it refuses a push and a recording.
    virtual bool with_codec() const { return true; }

    pid_t engine_pid() {
        const std::vector<pid_t> pids = pids_named(run.engine_name());
        return pids.size() == 1 ? pids[0] : -1;
    }
    pid_t panel_pid() {
        const std::vector<pid_t> pids = pids_named(run.panel_name());
        return pids.size() == 1 ? pids[0] : -1;
    }
    // Waits until one process other than `old_pid` runs under the name (the supervisor started
    // the program again).
    bool started_again(const std::string& name, pid_t old_pid) {
        return wait_until(
            [&] {
                const std::vector<pid_t> pids = pids_named(name);
                return pids.size() == 1 && pids[0] != old_pid;
            },
            std::chrono::seconds(60));
    }

    // The engine's and the remote's record state: 1, 0, or -1 (no answer).
    int engine_recording() {
        return static_cast<int>(answer_value(engine_ask(run, 8, 0), "isStart"));
    }
    int remote_recording() {
        return static_cast<int>(answer_value(remote_ask(run, 0xE1, 8, 0, "{}"), "isStart"));
    }

    // A recording through the remote, asked again until the engine runs it.
    void record_on() {
        ASSERT_TRUE(wait_until(
            [&] {
                tool(run, "remote_cmd e0 08 01 " + quoted(R"({"isStart":true})"));
                return wait_until([&] { return engine_recording() == 1; },
                                  std::chrono::seconds(15));
            },
            std::chrono::seconds(120)))
            << run.output();
    }

    // The push through the remote, asked again until the engine runs it (a push asked while the
    // engine's programme channel still starts is refused, and the switch goes off).
    void push_on(const std::string& stream) {
        ASSERT_TRUE(wait_until(
            [&] {
                tool(run, "remote_cmd e0 01 06 " + quoted(urls_json(nginx.url(stream))));
                tool(run, "remote_cmd e0 01 05 " + quoted(R"({"ispush":true})"));
                return wait_until([&] { return remote_push_status(run) == "true"; },
                                  std::chrono::seconds(15));
            },
            std::chrono::seconds(120)))
            << run.output();
    }

    // A push to `stream` that reaches nginx and a recording, both reported by the remote.
    void push_and_record_on(const std::string& stream) {
        ASSERT_NO_FATAL_FAILURE(push_on(stream));
        const std::string flv = nginx.recording(stream);
        ASSERT_TRUE(
            wait_until([&] { return published_after(flv, FileMark{}); }, std::chrono::seconds(60)));
        ASSERT_NO_FATAL_FAILURE(record_on());
        ASSERT_TRUE(
            wait_until([&] { return remote_recording() == 1 && remote_push_status(run) == "true"; },
                       std::chrono::seconds(30)));
    }

    NginxRtmp nginx;
    SupervisedRun run;
    ChildProcess logic;
};

TEST_F(ApplianceRestart, APushComesBackAfterTheEngineIsKilled) {
    ASSERT_NO_FATAL_FAILURE(push_on("restart"));
    const std::string flv = nginx.recording("restart");
    ASSERT_TRUE(
        wait_until([&] { return published_after(flv, FileMark{}); }, std::chrono::seconds(60)))
        << run.output();
    ASSERT_TRUE(
        wait_until([&] { return remote_push_status(run) == "true"; }, std::chrono::seconds(10)));

    constexpr int kKills = 10;
    int kills = 1;
    if (const char* n = std::getenv("APPLIANCE_RESTART_KILLS")) kills = std::atoi(n);
    kills = std::max(1, std::min(kills, kKills));
    for (int k = 0; k < kills; ++k) {
        const pid_t old_pid = engine_pid();
        ASSERT_GT(old_pid, 0);
        const FileMark at_kill = mark_of(flv);
        const auto killed = Clock::now();
        ASSERT_EQ(kill(old_pid, SIGKILL), 0);
        // While no engine runs the remote is told no push runs.
        ASSERT_TRUE(wait_until([&] { return remote_push_status(run) == "false"; },
                               std::chrono::seconds(30)));
        ASSERT_TRUE(started_again(run.engine_name(), old_pid)) << run.output();
        const auto restarted = Clock::now();
        ASSERT_TRUE(
            wait_until([&] { return published_after(flv, at_kill); }, std::chrono::seconds(60)))
            << "the push did not come back";
        const auto resumed = Clock::now();
        const auto ms = [](Clock::duration d) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
        };
        std::printf("kill %d: engine started again after %lld ms, push back after %lld ms\n", k + 1,
                    static_cast<long long>(ms(restarted - killed)),
                    static_cast<long long>(ms(resumed - killed)));
        EXPECT_LE(resumed - restarted, std::chrono::seconds(20));
        // The remote's push query matches the engine's.
        ASSERT_TRUE(wait_until([&] { return engine_push_status(run) == "true"; },
                               std::chrono::seconds(10)));
        EXPECT_TRUE(wait_until([&] { return remote_push_status(run) == "true"; },
                               std::chrono::seconds(10)));
    }
}

TEST_F(ApplianceRestart, AUrlChangeDuringAPushReachesNginxAtOnce) {
    ASSERT_NO_FATAL_FAILURE(push_on("first"));
    const std::string first = nginx.recording("first");
    ASSERT_TRUE(
        wait_until([&] { return published_after(first, FileMark{}); }, std::chrono::seconds(60)))
        << run.output();
    // The control program sends the list and the push to the engine before it answers the
    // remote: the change counts from that answer.
    const std::string second = nginx.recording("second");
    Clock::time_point answered{};
    {
        std::string line = "PEMO_PORT_1000=" + env_value(run, "PEMO_PORT_1000") + " " +
                           built_program("remote_cmd") + " e0 01 06 " +
                           quoted(urls_json(nginx.url("second"))) + " 2>&1";
        FILE* p = popen(line.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            if (answered == Clock::time_point{}) answered = Clock::now();
        pclose(p);
    }
    ASSERT_NE(answered, Clock::time_point{}) << "the remote got no answer";
    // nginx opens its recording of a stream when the stream is published.
    ASSERT_TRUE(wait_until([&] { return mark_of(second).size >= 0; }, std::chrono::seconds(30)));
    const auto published = Clock::now();
    ASSERT_TRUE(
        wait_until([&] { return published_after(second, FileMark{}); }, std::chrono::seconds(30)));
    const auto flowing = Clock::now();
    const auto ms = [](Clock::duration d) {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    std::printf(
        "URL change: new stream published %lld ms after the remote's answer, pictures "
        "flowing after %lld ms (they start at a key picture)\n",
        ms(published - answered), ms(flowing - answered));
    // About 1.4 s on a quiet machine, 2.3 s on two busy cores; the bound allows for a loaded one.
    EXPECT_LE(published - answered, std::chrono::seconds(4));
    // The old stream ended.
    const FileMark old_end = mark_of(first);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(mark_of(first).size, old_end.size);
}

// What one sample every 100 ms saw: the remote's answers (or none) and the engine's.
struct Sample {
    Clock::time_point at;
    bool remote_answered = false;
    long long remote_ms = 0;  // the longer of the two remote answers' waits
    long remote_record = -1, remote_seconds = -1, remote_push = -1;
    long engine_record = -1, engine_seconds = -1, engine_push = -1;
    int kill = 0;  // the kills done before it
};

// Each long run of the appliance is a suite of its own, so that ctest runs them side by side.
class ApplianceEngineKills : public ApplianceRestart {};
class ApplianceControlRestart : public ApplianceRestart {};
class ApplianceRefusals : public ApplianceRestart {};
class AppliancePulledDisk : public ApplianceRestart {};

TEST_F(ApplianceEngineKills, TheRemoteAnswersThroughEngineKillsAndTellsWhatTheEngineRuns) {
    ASSERT_NO_FATAL_FAILURE(push_on("truth"));
    const std::string flv = nginx.recording("truth");
    ASSERT_TRUE(
        wait_until([&] { return published_after(flv, FileMark{}); }, std::chrono::seconds(60)));
    ASSERT_NO_FATAL_FAILURE(record_on());

    // A request is sent again after kRemoteRetryMs without an answer, as a PC does over UDP, and
    // counts as unanswered after kRemoteWaitMs.
    constexpr int kRemoteWaitMs = 10000;
    constexpr int kRemoteRetryMs = 2000;
    int resent = 0;
    const auto remote_ask_resending = [&](uint8_t d0, uint8_t d1) {
        const auto until = Clock::now() + std::chrono::milliseconds(kRemoteWaitMs);
        for (;;) {
            const std::string text = remote_ask(run, 0xE1, d0, d1, "{}", kRemoteRetryMs);
            if (!text.empty() || Clock::now() >= until) return text;
            ++resent;
        }
    };
    std::vector<Sample> samples;
    std::atomic<bool> stop{false};
    std::atomic<int> kills_done{0};
    std::thread sampler([&] {
        while (!stop) {
            Sample s;
            s.at = Clock::now();
            s.kill = kills_done;
            const auto timed = [&s](const std::function<std::string()>& request) {
                const auto t0 = Clock::now();
                std::string text = request();
                s.remote_ms = std::max<long long>(
                    s.remote_ms,
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0)
                        .count());
                return text;
            };
            const std::string r8 = timed([&] { return remote_ask_resending(8, 0); });
            const std::string e8 = engine_ask(run, 8, 0);
            const std::string r1 = timed([&] { return remote_ask_resending(1, 1); });
            const std::string e1 = engine_ask(run, 1, 1);
            s.remote_answered = !r8.empty() && !r1.empty();
            s.remote_record = answer_value(r8, "isStart");
            s.remote_seconds = answer_value(r8, "timeDuration");
            s.remote_push = answer_value(r1, "pushStatus");
            s.engine_record = answer_value(e8, "isStart");
            s.engine_seconds = answer_value(e8, "timeDuration");
            s.engine_push = answer_value(e1, "pushStatus");
            samples.push_back(s);
            std::this_thread::sleep_until(s.at + std::chrono::milliseconds(100));
        }
    });
    int kills = 1;
    if (const char* n = std::getenv("APPLIANCE_RESTART_KILLS")) kills = std::atoi(n);
    kills = std::max(1, std::min(kills, 10));
    std::vector<Clock::time_point> killed_at(static_cast<size_t>(kills) + 1);
    for (int k = 0; k < kills; ++k) {
        const pid_t old_pid = engine_pid();
        ASSERT_GT(old_pid, 0);
        const FileMark at_kill = mark_of(flv);
        killed_at[static_cast<size_t>(k) + 1] = Clock::now();
        kills_done = k + 1;
        ASSERT_EQ(kill(old_pid, SIGKILL), 0);
        EXPECT_TRUE(started_again(run.engine_name(), old_pid));
        EXPECT_TRUE(
            wait_until([&] { return published_after(flv, at_kill); }, std::chrono::seconds(60)))
            << "the push did not come back";
        EXPECT_TRUE(wait_until([&] { return engine_recording() == 1; }, std::chrono::seconds(60)))
            << "the recording did not come back";
        // The sampler goes on for 3 s with both outputs back: that stretch is what is compared,
        // not a wait for something to happen.
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    stop = true;
    sampler.join();

    // Remote silence: the longest time between two answered samples; every request answered.
    long long longest_ms = 0;
    long long slowest_answer_ms = 0;
    int unanswered = 0;
    Clock::time_point last_answer = samples.front().at;
    for (const Sample& s : samples) {
        slowest_answer_ms = std::max(slowest_answer_ms, s.remote_ms);
        if (!s.remote_answered) {
            ++unanswered;
            continue;
        }
        longest_ms = std::max<long long>(
            longest_ms,
            std::chrono::duration_cast<std::chrono::milliseconds>(s.at - last_answer).count());
        last_answer = s.at;
    }
    // Once the engine answers again after a kill, the remote tells its state at every sample.
    std::vector<int> differing(static_cast<size_t>(kills) + 1, 0);
    std::vector<bool> engine_back(static_cast<size_t>(kills) + 1, false);
    int seconds_off = 0;
    engine_back[0] = true;
    for (const Sample& s : samples) {
        const bool engine_answered = s.engine_record >= 0 && s.engine_push >= 0;
        if (!engine_answered || !s.remote_answered) continue;
        engine_back[s.kill] = true;
        if (s.remote_record != s.engine_record || s.remote_push != s.engine_push)
            ++differing[s.kill];
        if (s.remote_record == 1 && s.engine_record == 1 &&
            std::labs(s.remote_seconds - s.engine_seconds) > 2)
            ++seconds_off;
    }
    std::string per_kill;
    for (int k = 1; k <= kills; ++k)
        per_kill += (k > 1 ? " " : "") + std::to_string(differing[static_cast<size_t>(k)]);
    std::printf(
        "%zu samples over %d engine kills: longest remote silence %lld ms (between answered "
        "samples), slowest remote answer %lld ms, %d requests unanswered; samples where the "
        "remote's push or record state differed from the engine's, "
        "per kill: %s (before the first kill: %d); record time more than 2 s off: %d; requests "
        "sent again: %d\n",
        samples.size(), kills, longest_ms, slowest_answer_ms, unanswered, per_kill.c_str(),
        differing[0], seconds_off, resent);
    // How long after each kill the remote still told the PC that a push or a recording runs: the
    // last such answer before its first "neither" (a figure, not a bound: it depends on the load).
    std::string told_on;
    for (int k = 1; k <= kills; ++k) {
        long long longest = -1;
        for (const Sample& s : samples) {
            if (s.kill != k || !s.remote_answered) continue;
            if (s.remote_push == 0 && s.remote_record == 0) break;
            longest = std::chrono::duration_cast<std::chrono::milliseconds>(
                          s.at + std::chrono::milliseconds(s.remote_ms) -
                          killed_at[static_cast<size_t>(k)])
                          .count();
        }
        told_on += (k > 1 ? " " : "") + std::to_string(longest);
    }
    std::printf("after each kill the PC was told push or record on for up to (ms): %s\n",
                told_on.c_str());
    // A killed engine's closed port is noticed at the next request to it, not after its polls
    // have waited out.
    EXPECT_GE(occurrences(run.output(), "media engine quiet: its port is closed"),
              static_cast<size_t>(kills))
        << lines_with(run.output(), {"media engine quiet"});
    // Every request is answered, if need be sent again. How soon is a figure printed above, not a
    // bound here: alone on two busy cores ten kills give a few hundred ms, while with the rest of
    // the suite on the same two cores and an engine coming back under the sanitizers an answer
    // comes seconds late. A main loop that waits for the engine (3 s at every return) is caught
    // by the link's own test, which does not depend on time. When a request went unanswered, the
    // control program's slow passes, link waits and channel notes are printed.
    const std::string slow_lines = lines_with(
        run.output(), {"time out = ", "can't receive", "getFreeChannel", "IsrReceiveBuffer"});
    EXPECT_EQ(unanswered, 0) << slow_lines;
    EXPECT_LT(longest_ms, kRemoteWaitMs) << slow_lines;
    if (resent > 0) std::printf("%s", slow_lines.c_str());
    // A sample may fall between the engine's change and its report reaching the control program:
    // a few per kill, never a lasting difference.
    for (int k = 0; k <= kills; ++k)
        EXPECT_LE(differing[static_cast<size_t>(k)], 5) << "kill " << k;
    EXPECT_EQ(seconds_off, 0);
}

// A label's box on the home screen, as the screen lays it out.
struct LabelBox {
    const char* name;
    int x, y, w, h;
};
constexpr LabelBox kRecLabel{"REC", 1545, 961, 270, 48};
constexpr LabelBox kOnAirLabel{"ON AIR", 1545, 845, 270, 48};
constexpr int kScreenWidth = 1920;

// The pixels of a snapped screen inside a box that are drawn red (a lit indicator; white when
// off).
int red_pixels(const std::vector<uint32_t>& argb, int width, const LabelBox& box) {
    int red = 0;
    for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
            red += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
        }
    return red;
}

// "000:01:02" as seconds; -1 for a time not read.
long seconds_of(const std::string& text) {
    unsigned h = 0, m = 0, sec = 0;
    if (std::sscanf(text.c_str(), "%u:%u:%u", &h, &m, &sec) != 3) return -1;
    return static_cast<long>(h) * 3600 + m * 60 + sec;
}

// How an indicator showed over one blink period: lit throughout, lit and dark (it blinks: pending,
// lit one second and dark the next) or dark throughout.
enum class Lit { Steady, Blinking, Dark };

const char* lit_name(Lit l) {
    return l == Lit::Steady ? "steady" : l == Lit::Blinking ? "blinking" : "dark";
}

// What the home screen showed of REC and ON AIR: how each label was lit over one blink period, and
// a snap taken as a person takes it with gui_drive, with the running times gui_drive reads off it.
struct HomeShown {
    Lit rec = Lit::Dark, on_air = Lit::Dark;
    int rec_red = 0, on_air_red = 0;  // the red pixels of each label in the snap
    long rec_seconds = -1, on_air_seconds = -1;
    std::string said;  // gui_drive's output
};

// The engine's running times of its recording and its push (-1 when it did not answer).
struct EngineTimes {
    long record = -1, push = -1;
};

// A blink period is looked at by reading the two labels straight from the overlay memory that
// the screen shows (what a snap of gui_drive encodes), every 150 ms for 2.4 s: a blinking
// indicator is lit for one second and dark for the next, so both show.
constexpr auto kBlinkPeriod = std::chrono::milliseconds(2400);
constexpr auto kBlinkSample = std::chrono::milliseconds(150);

Lit lit_of(int lit_samples, int samples) {
    return lit_samples == samples ? Lit::Steady : lit_samples > 0 ? Lit::Blinking : Lit::Dark;
}

// The red pixels of a label as the overlay holds it now; -1 when it cannot be read.
int red_pixels_shown(const std::string& root, const LabelBox& box) {
    const int fd = open((root + "/dev/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<uint32_t> argb(static_cast<size_t>(kScreenWidth) * (box.y + box.h));
    bool read_all = true;
    for (int y = box.y; y < box.y + box.h && read_all; ++y) {
        const size_t at = static_cast<size_t>(y) * kScreenWidth + box.x;
        const size_t bytes = static_cast<size_t>(box.w) * 4;
        read_all = pread(fd, &argb[at], bytes, static_cast<off_t>(host::kOverlayPhys + at * 4)) ==
                   static_cast<ssize_t>(bytes);
    }
    close(fd);
    return read_all ? red_pixels(argb, kScreenWidth, box) : -1;
}

class HomeScreenLook {
  public:
    explicit HomeScreenLook(const SupervisedRun& run) : run_(run) {}

    // Watches the home screen's labels over a blink period, then snaps it as a person does with
    // gui_drive and reads the running times off the snap; the engine's times are asked just
    // before the period and just after the snap.
    HomeShown look(EngineTimes* before, EngineTimes* after) {
        *before = engine_times();
        int rec_lit = 0, on_air_lit = 0, samples = 0;
        const auto end = Clock::now() + kBlinkPeriod;
        for (auto next = Clock::now(); next < end; next += kBlinkSample) {
            std::this_thread::sleep_until(next);
            const int rec = red_pixels_shown(run_.root(), kRecLabel);
            const int on_air = red_pixels_shown(run_.root(), kOnAirLabel);
            if (rec < 0 || on_air < 0) continue;
            ++samples;
            rec_lit += rec > 50;
            on_air_lit += on_air > 50;
        }
        const std::string said = snap(1, 0);
        *after = engine_times();
        HomeShown shown = read(1)[0];
        shown.said = said + shown.said;
        shown.rec = lit_of(rec_lit, samples);
        shown.on_air = lit_of(on_air_lit, samples);
        return shown;
    }

    EngineTimes engine_times() {
        return EngineTimes{answer_value(engine_ask(run_, 8, 0, 5000), "timeDuration"),
                           answer_value(engine_ask(run_, 1, 1, 5000), "timeDuration")};
    }

    // One gui_drive run that takes `count` snaps `pace_ms` apart: gui_drive's output. The engine
    // is not asked (it may be gone); read() reads them afterwards.
    std::string snap(int count, int pace_ms) {
        const std::string steps = run_.root() + "/tmp/home-snap.steps";
        std::ofstream out(steps);
        for (int i = 0; i < count; ++i) {
            if (i > 0 && pace_ms > 0) out << "wait " << pace_ms << "\n";
            out << "snap " << png(i) << "\n";
        }
        out.close();
        return tool(run_, "gui_drive --root '" + run_.root() + "' '" + steps + "'");
    }

    // The red pixels of both labels in each of the last snaps, and the times gui_drive reads off
    // them (one "times" line per snap, in order).
    std::vector<HomeShown> read(int count) {
        std::vector<HomeShown> shown(static_cast<size_t>(count));
        const std::string steps = run_.root() + "/tmp/home-times.steps";
        std::ofstream out(steps);
        for (int i = 0; i < count; ++i) {
            out << "times " << png(i) << "\n";
            std::vector<uint32_t> argb;
            int width = 0, height = 0;
            if (!lvgl_testkit::read_png(png(i), &argb, &width, &height) || width != kScreenWidth ||
                height != 1080)
                continue;
            shown[static_cast<size_t>(i)].rec_red = red_pixels(argb, width, kRecLabel);
            shown[static_cast<size_t>(i)].on_air_red = red_pixels(argb, width, kOnAirLabel);
        }
        out.close();
        // Reading the times builds the screen headless: after the engine was asked.
        const std::string times =
            tool(run_, "gui_drive --root '" + run_.root() + "' '" + steps + "'");
        std::string::size_type at = 0;
        for (HomeShown& one : shown) {
            one.said = times;
            at = times.find("times REC ", at);
            if (at == std::string::npos) break;
            char rec[32] = "", on_air[32] = "";
            if (std::sscanf(times.c_str() + at, "times REC %31s ON AIR %31s", rec, on_air) == 2) {
                one.rec_seconds = seconds_of(rec);
                one.on_air_seconds = seconds_of(on_air);
            }
            ++at;
        }
        return shown;
    }

  private:
    std::string png(int i) const { return run_.root() + "/tmp/home-" + std::to_string(i) + ".png"; }

    const SupervisedRun& run_;
};

// Looks at the home screen, each over a blink period, `looks` of them at least: REC and ON AIR
// are lit, steady or blinking. An indicator blinks while its output is pending: the recording
// until the engine confirmed it, the push until the engine reports every destination in use
// connected (a destination still connecting), and both while the engine's answers to the control
// program are late (it says "media engine quiet" on its console). So a blink is taken until both
// were first seen steady, and afterwards only with such a late answer; the looks go on (for up to
// a minute) until they have been. A steady indicator shows the engine's running time within
// `slack` seconds (between its time before the look and after it); a blinking one holds the time
// it had when it began to blink.
void expect_home_shows_both_running(const SupervisedRun& run, int looks, int slack,
                                    const char* when) {
    HomeScreenLook home(run);
    bool settled = false;
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    // A late answer counts from the look before: a quiet time that began then may last into this
    // one.
    size_t console_at = run.output().size();
    for (int i = 0; i < looks || (!settled && Clock::now() < give_up); ++i) {
        SCOPED_TRACE(std::string(when) + ", look " + std::to_string(i + 1));
        const size_t look_at = run.output().size();
        EngineTimes before, after;
        const HomeShown shown = home.look(&before, &after);
        const bool late_answers =
            run.output().find("media engine quiet", console_at) != std::string::npos;
        console_at = look_at;
        std::printf(
            "%s: home screen REC %ld s (%s), ON AIR %ld s (%s)%s; engine record %ld-%ld s, push "
            "%ld-%ld s\n",
            when, shown.rec_seconds, lit_name(shown.rec), shown.on_air_seconds,
            lit_name(shown.on_air), late_answers ? ", the engine's answers late" : "",
            before.record, after.record, before.push, after.push);
        struct Indicator {
            const char* name;
            Lit lit;
            long seconds, engine_before, engine_after;
        };
        for (const Indicator& ind :
             {Indicator{"REC", shown.rec, shown.rec_seconds, before.record, after.record},
              Indicator{"ON AIR", shown.on_air, shown.on_air_seconds, before.push, after.push}}) {
            SCOPED_TRACE(ind.name);
            EXPECT_NE(ind.lit, Lit::Dark) << shown.said;
            if (ind.lit == Lit::Blinking) {
                EXPECT_TRUE(!settled || late_answers) << "blinks after it was steady";
                continue;
            }
            if (late_answers) continue;  // it may have held its time meanwhile
            EXPECT_GE(ind.seconds, ind.engine_before - slack) << shown.said;
            EXPECT_LE(ind.seconds, ind.engine_after + slack) << shown.said;
        }
        settled = settled || (shown.rec == Lit::Steady && shown.on_air == Lit::Steady);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    EXPECT_TRUE(settled) << "REC and ON AIR never both steady";
}

TEST_F(ApplianceControlRestart, ARestartedControlProgramTakesUpThePushAndTheRecording) {
    // A plain run: once the remote reports both, the home screen shows them with the engine's
    // running times, within a second.
    ASSERT_NO_FATAL_FAILURE(push_and_record_on("takeup"));
    const std::string flv = nginx.recording("takeup");
    expect_home_shows_both_running(run, 4, 1, "plain run");
    const pid_t old_pid = panel_pid();
    ASSERT_GT(old_pid, 0);
    const FileMark at_kill = mark_of(flv);
    // The restarted program's disk checks, the one 3 s after its start-up and the key lights'
    // first pass, each print a line; the old program printed its own long before.
    const size_t output_at_kill = run.output().size();
    const auto disk_checks = [&] {
        return occurrences(run.output().substr(output_at_kill), "Live_RecordDiskStatusCheck");
    };
    ASSERT_EQ(kill(old_pid, SIGKILL), 0);
    ASSERT_TRUE(started_again(run.panel_name(), old_pid)) << run.output();
    const auto restarted = Clock::now();
    // The outputs went on meanwhile.
    EXPECT_TRUE(published_after(flv, at_kill));
    EXPECT_EQ(engine_recording(), 1);
    // The restarted program reports both running, with the engine's record time.
    ASSERT_TRUE(
        wait_until([&] { return remote_recording() == 1 && remote_push_status(run) == "true"; },
                   std::chrono::seconds(30)))
        << run.output();
    const auto reported = Clock::now();
    std::printf(
        "restarted control program reports the running outputs %lld ms after it started\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(reported - restarted).count()));
    // The remote's record time lies between the engine's before and after it, give or take its
    // whole seconds (a loaded machine answers each ask late).
    // The engine's time is asked until it names one: an answer lost to a loaded machine, or a
    // recording the restarted program stopped (a disk it found late once did), shows as 0 or -1.
    long engine_before = -1;
    wait_until(
        [&] {
            engine_before = answer_value(engine_ask(run, 8, 0, 5000), "timeDuration");
            return engine_before > 0;
        },
        std::chrono::seconds(10));
    const long remote_seconds = answer_value(remote_ask(run, 0xE1, 8, 0, "{}"), "timeDuration");
    const long engine_after = answer_value(engine_ask(run, 8, 0, 5000), "timeDuration");
    EXPECT_GT(engine_before, 0) << file_text(run.root() + "/tmp/vaskolt.log");
    EXPECT_GE(remote_seconds, engine_before - 2);
    EXPECT_LE(remote_seconds, engine_after + 2);
    // Its home screen shows them, at any moment after the take-up: REC and ON AIR lit, their
    // times the engine's within 2 s (the first look once the home screen is up, some 3 s after the
    // start, and on for a few seconds). No keypad board is served in this run, so gui_drive's
    // ready (which waits for the keys to be read) could only run out: the screen is waited for.
    {
        const std::string home = run.root() + "/tmp/home-shown.steps";
        std::ofstream(home) << "shows home 60000\n";
        const std::string said = tool(run, "gui_drive --root '" + run.root() + "' '" + home + "'");
        ASSERT_EQ(said.find("gui_drive: "), std::string::npos) << "no home screen: " << said;
    }
    expect_home_shows_both_running(run, 5, 2, "after the restart");
    // The restarted program's start-up disk checks leave the recording it took up running.
    EXPECT_TRUE(wait_until([&] { return disk_checks() >= 2; }, std::chrono::seconds(30)))
        << run.output();
    EXPECT_EQ(engine_recording(), 1);
    // A remote stop stops the engine's recording.
    tool(run, "remote_cmd e0 08 01 " + quoted(R"({"isStart":false})"));
    EXPECT_TRUE(wait_until([&] { return engine_recording() == 0; }, std::chrono::seconds(30)));
    EXPECT_TRUE(wait_until([&] { return remote_recording() == 0; }, std::chrono::seconds(10)));
}

// ON AIR across a repeated push-on: with the push on and ON AIR counting, one more push-on from
// the remote finds the push on, so the push and its time go on: the engine's push time never
// starts again, and the home screen's ON AIR time follows it and goes on counting.
class ApplianceOnAir : public ApplianceRestart {};

TEST_F(ApplianceOnAir, OnAirCountsOnAcrossARepeatedPushOn) {
    // Two destinations, as the tour pushes.
    ASSERT_TRUE(wait_until(
        [&] {
            tool(run,
                 "remote_cmd e0 01 06 " +
                     quoted(R"({"deviceData":[{"url":")" + nginx.url("onair") + R"("},{"url":")" +
                            nginx.url("onair2") + R"("},{"url":""},{"url":""}],"language":1})"));
            tool(run, "remote_cmd e0 01 05 " + quoted(R"({"ispush":true})"));
            return wait_until([&] { return remote_push_status(run) == "true"; },
                              std::chrono::seconds(15));
        },
        std::chrono::seconds(120)))
        << run.output();
    const std::string flv = nginx.recording("onair");
    ASSERT_TRUE(
        wait_until([&] { return published_after(flv, FileMark{}); }, std::chrono::seconds(60)));
    HomeScreenLook home(run);
    // The push runs for a while, so that a time from its new start tells itself apart.
    ASSERT_TRUE(
        wait_until([&] { return home.engine_times().push >= 8; }, std::chrono::seconds(60)));
    EngineTimes before, after;
    HomeShown shown = home.look(&before, &after);
    EXPECT_GE(shown.on_air_seconds, before.push - 1) << shown.said;
    EXPECT_LE(shown.on_air_seconds, after.push + 1) << shown.said;
    const long first_run = after.push;

    tool(run, "remote_cmd e0 01 05 " + quoted(R"({"ispush":true})"));
    long lowest = first_run;
    ASSERT_TRUE(wait_until(
        [&] {
            const long t = home.engine_times().push;
            if (t >= 0) lowest = std::min(lowest, t);
            return t >= first_run + 3;
        },
        std::chrono::seconds(60)))
        << run.output();
    EXPECT_GE(lowest, first_run) << "the engine started its push time again";
    // ON AIR is the engine's running time, at each look, and it goes on counting.
    long last_shown = -1;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("look " + std::to_string(i + 1));
        shown = home.look(&before, &after);
        std::printf("after the repeated push-on: ON AIR %ld s (red %d), engine push %ld-%ld s\n",
                    shown.on_air_seconds, shown.on_air_red, before.push, after.push);
        EXPECT_GE(shown.on_air_seconds, before.push - 1) << shown.said;
        EXPECT_LE(shown.on_air_seconds, after.push + 1) << shown.said;
        EXPECT_GT(shown.on_air_seconds, last_shown) << shown.said;
        last_shown = shown.on_air_seconds;
        // The next look a whole second later at least, so the time has moved on.
        const long engine_now = after.push;
        wait_until([&] { return home.engine_times().push > engine_now; }, std::chrono::seconds(10));
    }
}

// The home screen when the engine is killed during a push and a recording: once the PC is told
// both are off, REC and ON AIR stop showing them running (dark, then blinking) and keep the
// running times they showed, not 000:00:00, while no engine runs. When the supervisor has started
// the engine again and the recording and the push start anew, their times count from the new
// start.
class ApplianceHomeAfterKill : public ApplianceRestart {};

TEST_F(ApplianceHomeAfterKill, RecAndOnAirGoDarkAndKeepTheirTimesWhileTheEngineIsGone) {
    ASSERT_NO_FATAL_FAILURE(push_and_record_on("home"));
    HomeScreenLook home(run);
    // Running a few seconds, so that a time from zero tells itself apart.
    ASSERT_TRUE(wait_until(
        [&] {
            const EngineTimes t = home.engine_times();
            return t.record >= 6 && t.push >= 6;
        },
        std::chrono::seconds(60)));
    EngineTimes before, after;
    const HomeShown running = home.look(&before, &after);
    ASSERT_GT(running.rec_red, 50) << running.said;
    ASSERT_GT(running.on_air_red, 50) << running.said;
    ASSERT_GE(running.rec_seconds, 3) << running.said;
    ASSERT_GE(running.on_air_seconds, 3) << running.said;

    const pid_t old_pid = engine_pid();
    ASSERT_GT(old_pid, 0);
    // The supervisor held while the screen is looked at, so that no engine is started again
    // meanwhile (it starts one 10 s after the last is gone, which a loaded machine may reach
    // before the looks end); it goes on at the end of the looks, also when one fails.
    const pid_t supervisor = run.wardend().pid();
    ASSERT_EQ(kill(supervisor, SIGSTOP), 0);
    struct Resume {
        explicit Resume(pid_t p) : pid(p) {}
        Resume(const Resume&) = delete;
        Resume& operator=(const Resume&) = delete;
        ~Resume() { kill(pid, SIGCONT); }
        pid_t pid;
    };
    std::optional<Resume> resume;
    resume.emplace(supervisor);
    const EngineTimes at_kill = home.engine_times();
    ASSERT_EQ(kill(old_pid, SIGKILL), 0);
    ASSERT_TRUE(
        wait_until([&] { return remote_push_status(run) == "false"; }, std::chrono::seconds(30)));
    // Snaps a third of a second apart for a few seconds, read afterwards.
    home.snap(8, 330);
    const std::vector<HomeShown> gone = home.read(8);
    int dark = 0;
    for (size_t i = 0; i < gone.size(); ++i) {
        const HomeShown& shown = gone[i];
        SCOPED_TRACE("snap " + std::to_string(i + 1));
        std::printf("engine gone, snap %zu: REC %ld s (red %d), ON AIR %ld s (red %d)\n", i + 1,
                    shown.rec_seconds, shown.rec_red, shown.on_air_seconds, shown.on_air_red);
        dark += shown.rec_red <= 50 && shown.on_air_red <= 50;
        // The times stay where they were when the engine was killed, give or take the seconds
        // the control program took to notice.
        EXPECT_GE(shown.rec_seconds, running.rec_seconds) << shown.said;
        EXPECT_LE(shown.rec_seconds, at_kill.record + 3) << shown.said;
        EXPECT_GE(shown.on_air_seconds, running.on_air_seconds) << shown.said;
        EXPECT_LE(shown.on_air_seconds, at_kill.push + 3) << shown.said;
    }
    resume.reset();
    EXPECT_GT(dark, 0) << "REC and ON AIR went dark";
    // Started again: the push and the recording start anew, and the home screen shows the new
    // engine's running times (lit, or in a blink's dark phase while a start settles).
    ASSERT_TRUE(
        wait_until([&] { return remote_recording() == 1 && remote_push_status(run) == "true"; },
                   std::chrono::seconds(90)))
        << run.output();
    EXPECT_TRUE(wait_until(
        [&] {
            const HomeShown shown = home.look(&before, &after);
            std::printf(
                "engine back: REC %ld s, ON AIR %ld s; engine record %ld-%ld s, push "
                "%ld-%ld s\n",
                shown.rec_seconds, shown.on_air_seconds, before.record, after.record, before.push,
                after.push);
            return before.record >= 0 && before.push >= 0 &&
                   shown.rec_seconds >= before.record - 2 &&
                   shown.rec_seconds <= after.record + 2 &&
                   shown.on_air_seconds >= before.push - 2 &&
                   shown.on_air_seconds <= after.push + 2;
        },
        std::chrono::seconds(60)));
}

// Requests the control program must refuse: the answer's code is not 0 and names the reason, and
// the stored destinations, their file, the engine's "common.json", the push and the format stay as
// they were. A URL list with one entry the engine could not push to is refused whole by the rule
// both programs apply, so a push switched on afterwards still goes where the remote, the file and
// the engine all say.
TEST_F(ApplianceRefusals, RefusedUrlsAndFormatsChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(push_on("refuse"));
    std::string ini;
    ASSERT_TRUE(
        wait_until([&] { return !(ini = stream_url_file()).empty(); }, std::chrono::seconds(10)));
    const std::string ini_before = file_text(ini);
    const std::string common_json = run.root() + "/run/media/udisk-mmcblk0p1/config/common.json";
    const std::string common_before = file_text(common_json);
    ASSERT_NE(common_before.find(nginx.url("refuse")), std::string::npos) << common_before;
    const std::string urls_before = remote_ask(run, 0xE1, 1, 1, "{}");
    ASSERT_NE(urls_before.find(nginx.url("refuse")), std::string::npos) << urls_before;
    const std::string format_before = remote_ask(run, 0xE1, 16, 6, "{}");
    ASSERT_NE(format_before.find("\"outputFormat\""), std::string::npos) << format_before;
    struct Case {
        uint8_t d0, d1;
        std::string json;
        const char* reason;
    };
    const Case cases[] = {
        {1, 6, R"({"deviceData":[{"url":"rtmp://\u0000\n\r/x"},{"url":"rtmp://a/b"}]})",
         "malformed JSON"},
        {1, 6, R"({"deviceData":[{"url":"rtmp://a/\u0007/x"}]})",
         "url 1 holds a space or a control character"},
        {1, 6, R"({"deviceData":[{"url":")" + nginx.url("n1") + R"("},{"url":"ht tp://bad url"}]})",
         "url 2 holds a space or a control character"},
        {1, 6, R"({"deviceData":[{"url":"http://127.0.0.1/live/n1"}]})",
         "url 1 does not begin with rtmp:// or rtmps://"},
        {1, 6, R"({"deviceData":[{"url":"rtmp://127.0.0.1:99999/live/n1"}]})",
         "url 1 has a port outside 1-65535"},
        {1, 5, R"({"ispush":false} trailing)", "malformed JSON"},
        {16, 21, R"({"outputFormat":"banana"})", "unknown output format"},
        {16, 21, R"({"outputFormat":"4096x2160x60"})", "unknown output format"},
        {16, 21, R"({"outputFormat":"1234x567x30 CUSTOM"})", "height must be even"},
    };
    for (const Case& c : cases) {
        const std::string answer = remote_ask(run, 0xE0, c.d0, c.d1, c.json);
        EXPECT_NE(answer.find(c.reason), std::string::npos) << c.json << ": " << answer;
        EXPECT_EQ(answer.find("\"code\":0"), std::string::npos) << c.json << ": " << answer;
    }
    EXPECT_EQ(file_text(ini), ini_before);
    EXPECT_EQ(file_text(common_json), common_before) << "the engine was sent no list";
    const std::string urls_after = remote_ask(run, 0xE1, 1, 1, "{}");
    EXPECT_NE(urls_after.find(nginx.url("refuse")), std::string::npos) << urls_after;
    EXPECT_EQ(urls_after.find("live/n1"), std::string::npos) << urls_after;
    EXPECT_EQ(remote_ask(run, 0xE1, 16, 6, "{}"), format_before);
    EXPECT_EQ(engine_push_status(run), "true");
    EXPECT_EQ(remote_push_status(run), "true");
    // The push switched on again goes to the destination all of them name.
    const FileMark before_push = mark_of(nginx.recording("refuse"));
    const std::string on = remote_ask(run, 0xE0, 1, 5, R"({"ispush":true})");
    EXPECT_NE(on.find("\"code\":0"), std::string::npos) << on;
    EXPECT_TRUE(wait_until([&] { return published_after(nginx.recording("refuse"), before_push); },
                           std::chrono::seconds(30)));
    EXPECT_EQ(mark_of(nginx.recording("n1")).size, -1) << "nothing was pushed to n1";
    EXPECT_EQ(file_text(common_json).find("live/n1"), std::string::npos);
}

// A recording ended by pulling the disk says why in the engine's record state, whether the
// control program's stop or the engine's own check came first.
TEST_F(AppliancePulledDisk, APulledDiskGivesTheReasonTheRecordingEnded) {
    ASSERT_NO_FATAL_FAILURE(record_on());
    ASSERT_TRUE(wait_until([&] { return remote_recording() == 1; }, std::chrono::seconds(30)));
    if (std::FILE* f = std::fopen((run.root() + "/etc/mtab").c_str(), "w")) std::fclose(f);
    std::system(("rm -rf '" + run.root() + "/sys/block/sda'").c_str());
    std::string state;
    EXPECT_TRUE(wait_until(
        [&] {
            state = engine_ask(run, 8, 0);
            return answer_value(state, "isStart") == 0;
        },
        std::chrono::seconds(30)));
    EXPECT_NE(state.find(R"("msg":"record not find disk")"), std::string::npos) << state;
    // The PC is told the same reason, until the next start.
    std::string remote;
    EXPECT_TRUE(wait_until(
        [&] {
            remote = remote_ask(run, 0xE1, 8, 0, "{}");
            return remote.find(R"("msg":"record not find disk")") != std::string::npos;
        },
        std::chrono::seconds(10)))
        << remote;
    EXPECT_NE(remote.find(R"("isStart":false)"), std::string::npos) << remote;
}

// A USB disk with less than 500 MB free: the engine refuses the recording, and the PC hears its
// reason, not success; nothing is recorded and nothing runs.
class ApplianceSmallDisk : public ApplianceRestart {};

TEST_F(ApplianceSmallDisk, TooLittleFreeSpaceIsRefusedWithItsReason) {
    const std::string disk = run.root() + "/run/media/udisk-sda1";
    testing_support::LoopDisk loop(run.root() + "/tmp/disk.img", disk, 600);
    if (!loop.mounted()) GTEST_SKIP() << "no loop device can be mounted here";
    ASSERT_TRUE(loop.fill(100ull << 20));
    // The control program sees the disk with its little free space.
    ASSERT_TRUE(wait_until(
        [&] {
            const long free = answer_value(remote_ask(run, 0xE1, 8, 0, "{}"), "availableSize");
            return free > 0 && free < (500l << 20);
        },
        std::chrono::seconds(60)))
        << remote_ask(run, 0xE1, 8, 0, "{}");
    const std::string answer = remote_ask(run, 0xE0, 8, 1, R"({"isStart":true})", 20000);
    EXPECT_NE(
        answer.find(R"("msg":"record failed: less than 500 MB free on the USB disk","code":4)"),
        std::string::npos)
        << answer << "\n"
        << lines_with(run.output(), {"refused", "g_record_status"});
    EXPECT_EQ(engine_recording(), 0);
    EXPECT_EQ(remote_recording(), 0);
    EXPECT_EQ(files_below(disk + "/pemo-dax/record"), "");
}

// Without the codec device the engine refuses a push and a recording; without a USB disk the
// control program refuses the recording itself. Each refusal reaches the PC with its reason, not
// as success, and changes nothing: the engine runs neither, the remote reports neither, the
// stream URL file and the record folder stay as they were.
class ApplianceOutputRefusals : public ApplianceRestart {
  protected:
    bool with_codec() const override { return false; }
};

TEST_F(ApplianceOutputRefusals, RefusedPushesAndRecordingsSayWhyAndChangeNothing) {
    tool(run, "remote_cmd e0 01 06 " + quoted(urls_json(nginx.url("refused"))));
    std::string ini;
    ASSERT_TRUE(
        wait_until([&] { return !(ini = stream_url_file()).empty(); }, std::chrono::seconds(10)));
    const std::string ini_before = file_text(ini);
    const std::string folder = run.root() + "/run/media/udisk-sda1/pemo-dax/record";
    const auto recordings = [&] { return files_below(folder); };
    const std::string recordings_before = recordings();
    // The control program sees the disk before a start is asked.
    ASSERT_TRUE(
        wait_until([&] { return answer_value(remote_ask(run, 0xE1, 8, 0, "{}"), "capacity") > 0; },
                   std::chrono::seconds(30)));
    struct Case {
        const char* name;
        uint8_t d0, d1;
        const char* json;
        bool unplug_first;
        const char* answer;
    };
    const Case cases[] = {
        {"push", 1, 5, R"({"ispush":true})", false,
         R"("msg":"push failed: encode channel 0 does not run","code":4)"},
        // The record channel settings sent before the start are refused first (channel 0 cannot
        // start on them), and the start is refused with that reason.
        {"recording", 8, 1, R"({"isStart":true})", false,
         R"("msg":"record failed: the record channel settings were refused: encoder failed: )"
         R"(encode channel 0 did not start on that bit rate","code":4)"},
        {"recording without a disk", 8, 1, R"({"isStart":true})", true,
         R"("msg":"record failed: no USB disk","code":4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unplug_first) {
            if (std::FILE* f = std::fopen((run.root() + "/etc/mtab").c_str(), "w")) std::fclose(f);
            std::system(("rm -rf '" + run.root() + "/sys/block/sda'").c_str());
            ASSERT_TRUE(wait_until(
                [&] { return answer_value(remote_ask(run, 0xE1, 8, 0, "{}"), "capacity") == 0; },
                std::chrono::seconds(30)));
        }
        // A refused start may take the engine its wait for the programme's channel.
        const std::string answer = remote_ask(run, 0xE0, c.d0, c.d1, c.json, 20000);
        EXPECT_NE(answer.find(c.answer), std::string::npos)
            << answer << "\n"
            << lines_with(run.output(), {"refused", "isStart", "g_record_status"});
        EXPECT_EQ(engine_push_status(run), "false");
        EXPECT_EQ(remote_push_status(run), "false");
        EXPECT_EQ(engine_recording(), 0);
        EXPECT_EQ(remote_recording(), 0);
        EXPECT_EQ(file_text(ini), ini_before);
        EXPECT_EQ(recordings(), recordings_before);
    }
    EXPECT_NE(run.output().find("remote record start refused: no USB disk"), std::string::npos);
}

// What the engine's status view says ("" when it did not answer).
std::string engine_status(const SupervisedRun& run) {
    return tool(run, "mediacore_cmd status");
}

// A record start soon after a stop records: whether it comes right at the stop's answer or once
// the PC's record state says the recording ended, and the PC hears code 1 when the recording runs.
// The stop's answer comes once the engine has answered the stop, its file closed. While a
// recording runs, the output format is not changed (one file, one picture size): the PC hears the
// page's reason and the programme keeps its format.
class ApplianceRecordAgain : public ApplianceRestart {};

TEST_F(ApplianceRecordAgain, AStartSoonAfterAStopRecordsAndTheFormatWaits) {
    ASSERT_NO_FATAL_FAILURE(record_on());
    const std::string format_before = remote_ask(run, 0xE1, 16, 6, "{}");
    ASSERT_NE(format_before.find(R"("outputFormat":"1280x720x30 CUSTOM")"), std::string::npos)
        << format_before;
    const std::string change =
        remote_ask(run, 0xE0, 16, 21, R"({"outputFormat":"1920x1080x60"})", 35000);
    EXPECT_NE(change.find(R"("msg":"Recording active! Stop first.","code":4)"), std::string::npos)
        << change;
    EXPECT_EQ(remote_ask(run, 0xE1, 16, 6, "{}"), format_before);
    EXPECT_NE(engine_status(run).find("format     1280x720 at 30/s"), std::string::npos)
        << engine_status(run);

    for (const bool at_the_answer : {true, false}) {
        SCOPED_TRACE(at_the_answer ? "start at the stop's answer" : "start once it ended");
        ASSERT_TRUE(wait_until([&] { return engine_recording() == 1; }, std::chrono::seconds(30)));
        const std::string stop = remote_ask(run, 0xE0, 8, 1, R"({"isStart":false})", 20000);
        EXPECT_NE(stop.find(R"("code":0)"), std::string::npos) << stop;
        if (!at_the_answer) {
            // The stop is answered once the engine has answered it, the file closed: the engine
            // records no more (a format change from here on is taken).
            EXPECT_EQ(engine_recording(), 0);
            ASSERT_TRUE(
                wait_until([&] { return remote_recording() == 0; }, std::chrono::seconds(10)));
        }
        const std::string start = remote_ask(run, 0xE0, 8, 1, R"({"isStart":true})", 20000);
        EXPECT_NE(start.find(R"("code":1)"), std::string::npos)
            << start << "\n"
            << lines_with(run.output(), {"refused", "g_record_status", "recording"});
        EXPECT_TRUE(wait_until([&] { return engine_recording() == 1; }, std::chrono::seconds(30)))
            << "the start was answered but nothing records";
        // The control program learns it from its next once-a-second poll of the engine.
        EXPECT_TRUE(wait_until([&] { return remote_recording() == 1; }, std::chrono::seconds(10)));
    }
    EXPECT_EQ(remote_ask(run, 0xE1, 16, 6, "{}"), format_before);
}

// A format change cut off by the engine's stop (SIGTERM, as the supervisor stops it, right after
// the request): the PC hears that the engine stopped before it answered, not that it did not
// answer, and the story says the same.
TEST_F(ApplianceRestart, AFormatCutOffByTheEnginesStopSaysTheEngineStopped) {
    const pid_t engine = engine_pid();
    ASSERT_GT(engine, 0);
    const std::string answer =
        link_ask(run, "PEMO_PORT_1000", 0xE0, 16, 21, R"({"outputFormat":"1920x1080x30 CUSTOM"})",
                 40000, [&] { kill(engine, SIGTERM); });
    const std::string said = "format failed: the media engine stopped before it answered";
    EXPECT_NE(answer.find(R"("msg":")" + said + R"(","code":4)"), std::string::npos) << answer;
    EXPECT_NE(file_text(run.root() + "/tmp/appliance.log").find(said), std::string::npos)
        << file_text(run.root() + "/tmp/appliance.log");
}

// A push asked while the engine is held up (SIGSTOP) is answered "failed" after 10 s; the
// supervisor starts the engine again, and the push stays off, as the answer said: the control
// program sends the new engine no push, and nginx never gets the stream.
class ApplianceFailedPush : public ApplianceRestart {};

TEST_F(ApplianceFailedPush, APushAnsweredFailedStaysOffWhenTheEngineComesBack) {
    tool(run, "remote_cmd e0 01 06 " + quoted(urls_json(nginx.url("held"))));
    const pid_t held = engine_pid();
    ASSERT_GT(held, 0);
    ASSERT_EQ(kill(held, SIGSTOP), 0);
    const std::string answer = remote_ask(run, 0xE0, 1, 5, R"({"ispush":true})", 30000);
    // The push gives up after 10 s, and the supervisor replaces an engine silent for 10 s: which
    // comes first decides the reason, and the answer gives the true one (the engine is replaced
    // either way, below).
    const bool unanswered =
        answer.find(R"("msg":"push failed: the media engine did not answer","code":4)") !=
        std::string::npos;
    const bool stopped =
        answer.find(
            R"("msg":"push failed: the media engine stopped before it answered","code":4)") !=
        std::string::npos;
    EXPECT_TRUE(unanswered || stopped) << answer;
    ASSERT_TRUE(started_again(run.engine_name(), held)) << run.output();
    // The control program took the new engine's return (and sent what it lost in that pass), and
    // the engine encodes, so a push sent to it would run by now.
    ASSERT_TRUE(wait_until([&] { return run.output_has("media engine was started again"); },
                           std::chrono::seconds(60)))
        << run.output();
    ASSERT_TRUE(
        wait_until([&] { return engine_status(run).find("(encoding)") != std::string::npos; },
                   std::chrono::seconds(60)));
    EXPECT_EQ(engine_push_status(run), "false");
    EXPECT_EQ(remote_push_status(run), "false");
    EXPECT_EQ(mark_of(nginx.recording("held")).size, -1) << "nginx got the stream";
    EXPECT_EQ(lines_with(run.output(), {"mediacore: push on"}), "");
}

// An output format the engine refuses is answered with its reason and undone: the PC reads the
// format that runs, also after the engine is started again.
class ApplianceFormatRefused : public ApplianceRestart {};

TEST_F(ApplianceFormatRefused, AFormatTheEngineRefusesIsAnsweredAndUndone) {
    const std::string before = remote_ask(run, 0xE1, 16, 6, "{}");
    ASSERT_NE(before.find(R"("outputFormat":"1280x720x30 CUSTOM")"), std::string::npos) << before;
    const std::string answer =
        remote_ask(run, 0xE0, 16, 21, R"({"outputFormat":"8192x8192x240 CUSTOM"})", 35000);
    EXPECT_NE(answer.find("encoder failed"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"("code":4)"), std::string::npos) << answer;
    EXPECT_EQ(remote_ask(run, 0xE1, 16, 6, "{}"), before);
    EXPECT_NE(engine_status(run).find("format     1280x720 at 30/s"), std::string::npos)
        << engine_status(run);

    const pid_t old_pid = engine_pid();
    ASSERT_GT(old_pid, 0);
    ASSERT_EQ(kill(old_pid, SIGKILL), 0);
    ASSERT_TRUE(started_again(run.engine_name(), old_pid)) << run.output();
    ASSERT_TRUE(
        wait_until([&] { return !engine_push_status(run).empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(remote_ask(run, 0xE1, 16, 6, "{}"), before);
    EXPECT_NE(engine_status(run).find("format     1280x720 at 30/s"), std::string::npos)
        << engine_status(run);
}

// Destinations a new URL list brings during a push are pushed to at once: the new good one gets
// the stream, and the engine tries the others, each with the reason it fails.
class ApplianceUrlsDuringPush : public ApplianceRestart {};

TEST_F(ApplianceUrlsDuringPush, NewDestinationsArePushedToAtOnce) {
    ASSERT_NO_FATAL_FAILURE(push_on("kept"));
    ASSERT_TRUE(wait_until([&] { return published_after(nginx.recording("kept"), FileMark{}); },
                           std::chrono::seconds(60)))
        << run.output();
    const std::string port = std::to_string(nginx.port());
    const std::string list = R"({"deviceData":[{"url":")" + nginx.url("kept") + R"("},{"url":")" +
                             nginx.url("added") +
                             R"("},{"url":"rtmp://127.0.0.1:1/live/closed"},)" +
                             R"({"url":"rtmp://127.0.0.1:)" + port + R"(/nosuchapp/x"}]})";
    const std::string answer = remote_ask(run, 0xE0, 1, 6, list, 20000);
    EXPECT_NE(answer.find(R"("code":0)"), std::string::npos) << answer;
    EXPECT_TRUE(wait_until([&] { return published_after(nginx.recording("added"), FileMark{}); },
                           std::chrono::seconds(30)))
        << engine_status(run);
    std::string status;
    EXPECT_TRUE(wait_until(
        [&] {
            status = engine_status(run);
            size_t failing = 0;
            for (size_t at = status.find("connect failed ("); at != std::string::npos;
                 at = status.find("connect failed (", at + 1))
                ++failing;
            return failing == 2;
        },
        std::chrono::seconds(30)))
        << status;
    EXPECT_NE(status.find("nosuchapp"), std::string::npos) << status;
    EXPECT_TRUE(published_after(nginx.recording("kept"), FileMark{})) << "the first one goes on";
}

}  // namespace

namespace {

// The consoles go through the copy of scripts/run.sh: each program's "terminal" is the
// supervisor's pipe.
class ApplianceSupervisorLoss : public ApplianceRestart {
  protected:
    void SetUp() override {
        run.set_env("PEMO_CONSOLE_COPY", "1");
        ApplianceRestart::SetUp();
    }

    pid_t panel_pid() {
        const std::vector<pid_t> pids = pids_named(run.panel_name());
        return pids.size() == 1 ? pids[0] : -1;
    }

    // How a program that is gone ended, for the failure message.
    static std::string ending_of(pid_t pid) {
        const int status = reap_if_ended(pid);
        if (status < 0) return "running";
        if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
};

TEST_F(ApplianceSupervisorLoss, TheOutputsGoOnWhenTheSupervisorDies) {
    ASSERT_NO_FATAL_FAILURE(push_on("orphan"));
    const std::string flv = nginx.recording("orphan");
    ASSERT_TRUE(
        wait_until([&] { return published_after(flv, FileMark{}); }, std::chrono::seconds(60)))
        << run.output();
    const pid_t engine = engine_pid();
    const pid_t panel = panel_pid();
    ASSERT_GT(engine, 0);
    ASSERT_GT(panel, 0);
    const std::string engine_out = run.root() + "/tmp/mediacore.out";
    const std::string panel_out = run.root() + "/tmp/panelui.out";

    // The run script is not there (wardend is our child); the supervisor goes the hard way.
    ASSERT_EQ(kill(run.wardend().pid(), SIGKILL), 0);
    ASSERT_NE(run.wardend().wait_exit(std::chrono::seconds(10)), -1);
    const FileMark at_kill = mark_of(flv);

    // Each program's console reaches its file only after the copy has offered it to the pipe
    // nobody reads any more. The requests give both something to print; two rounds of growth
    // after the kill are writes that began after it.
    const auto grows = [&](const std::string& out, const std::string& request) {
        for (int round = 0; round < 2; ++round) {
            const off_t before = mark_of(out).size;
            if (!wait_until(
                    [&] {
                        tool(run, request);
                        return mark_of(out).size > before;
                    },
                    std::chrono::seconds(30)))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(grows(engine_out, "mediacore_cmd json E1 01 01 " + quoted(R"({"language":1})")))
        << "the engine's console file stopped";
    EXPECT_TRUE(grows(panel_out, "remote_cmd --wait 2000 e1 01 01 " + quoted("{}")))
        << "the control program's console file stopped";
    ASSERT_EQ(engine_pid(), engine) << "engine: " << ending_of(engine);
    ASSERT_EQ(panel_pid(), panel) << "control program: " << ending_of(panel);
    EXPECT_TRUE(wait_until([&] { return published_after(flv, at_kill); }, std::chrono::seconds(10)))
        << "the push stopped with the supervisor";
    EXPECT_EQ(remote_push_status(run), "true");
}

// The appliance whose wall clock is set back and forward, by an hour and by a day, while it
// pushes, records and is driven (a preload shifts the clock of the supervisor, both programs and
// the tools, never the machine's): nothing stops, fires early or restarts. Over each stretch the
// engine's push and record times grow by the seconds that passed, the control program's answers
// and home screen follow them, the push reaches nginx, and both programs keep their processes.
class ApplianceClockSet : public ApplianceRestart {
  protected:
    void SetUp() override {
        for (const auto& [name, value] : shift.env())
            run.set_env(name, value);
        ApplianceRestart::SetUp();
    }
    ClockShift shift;
};

TEST_F(ApplianceClockSet, NothingStopsFiresEarlyOrRestartsWhenTheClockIsSet) {
    // The control program's start kept the running clock, later than the stored date, and said so.
    EXPECT_TRUE(wait_until([&] {
        return file_text(run.root() + "/tmp/appliance.log").find("clock kept at") !=
               std::string::npos;
    })) << file_text(run.root() + "/tmp/appliance.log");
    EXPECT_EQ(file_text(run.root() + "/tmp/host-commands.log").find("settimeofday"),
              std::string::npos)
        << file_text(run.root() + "/tmp/host-commands.log");
    ASSERT_NO_FATAL_FAILURE(push_and_record_on("clock"));
    const std::string flv = nginx.recording("clock");
    const pid_t engine = engine_pid();
    const pid_t panel = panel_pid();
    for (const pid_t pid : {engine, panel, run.wardend().pid()})
        ASSERT_TRUE(ClockShift::moves(pid)) << pid << ": its clock does not follow the shift";
    // The engine's push or record time, asked again until it answers (a loaded machine loses an
    // answer now and then).
    const auto engine_seconds = [&](uint8_t d0, uint8_t d1) {
        long value = -1;
        wait_until(
            [&] {
                value = answer_value(engine_ask(run, d0, d1, 2000), "timeDuration");
                return value >= 0;
            },
            std::chrono::seconds(20));
        return value;
    };
    for (const ClockSet& s : clock_sets()) {
        SCOPED_TRACE(s.what);
        ReadingSpan first{Clock::now(), {}};
        const long push_before = engine_seconds(1, 1);
        const long record_before = engine_seconds(8, 0);
        first.answered = Clock::now();
        ASSERT_GT(push_before, 0);
        ASSERT_GT(record_before, 0);
        const FileMark mark = mark_of(flv);
        shift.set(s.seconds);
        // Past the supervisor's silence limit and several of every program's 1-s and 3-s periods:
        // that stretch is what is compared, not a wait for something to happen.
        std::this_thread::sleep_for(std::chrono::seconds(12));
        ReadingSpan second{Clock::now(), {}};
        const long push_after = engine_seconds(1, 1);
        const long record_after = engine_seconds(8, 0);
        const long remote_record = answer_value(remote_ask(run, 0xE1, 8, 0, "{}"), "timeDuration");
        second.answered = Clock::now();
        EXPECT_EQ(grown_as_time_passed(push_before, push_after, first, second), "") << "push time";
        EXPECT_EQ(grown_as_time_passed(record_before, record_after, first, second), "")
            << "record time";
        // The control program answers with the engine's record time.
        EXPECT_EQ(grown_as_time_passed(record_before, remote_record, first, second), "")
            << "the control program's record time";
        EXPECT_TRUE(published_after(flv, mark)) << "the push stopped";
        EXPECT_EQ(engine_pid(), engine) << "the engine was started again";
        EXPECT_EQ(panel_pid(), panel) << "the control program was started again";
        expect_home_shows_both_running(run, 2, 2, s.what);
    }
    EXPECT_TRUE(run.wardend().running());
    EXPECT_EQ(engine_recording(), 1);
    EXPECT_EQ(remote_push_status(run), "true");
}

}  // namespace
