// The whole appliance on this machine: the supervisor with the real media engine and control
// program, the simulated logic and a private nginx-rtmp. A push switched on through the remote
// port is killed with the engine (SIGKILL); the supervisor starts the engine again, and the
// control program notices it and sends the settings again: the push reaches nginx again within
// 20 s of the new engine's start, and meanwhile and afterwards the remote's push status is what the
// engine reports. A URL change during the push reaches nginx within 2 s. With the consoles copied
// into the supervisor's pipe (as scripts/run.sh runs them), a supervisor killed after its run
// script leaves both programs running: the push goes on and each keeps its own console file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/testing/child_process.h"
#include "platform/testing/nginx_rtmp.h"
#include "support/supervised_run.h"

using namespace testing_support;

namespace {

using Clock = std::chrono::steady_clock;

std::string env_value(const SupervisedRun& run, const std::string& name) {
    for (const auto& kv : run.env())
        if (kv.first == name) return kv.second;
    return "";
}

// A tool's output, run with the run's ports and device root.
std::string tool(const SupervisedRun& run, const std::string& command) {
    std::string line = "PEMO_DEVICE_ROOT='" + run.root() + "'";
    for (const char* port : {"PEMO_PORT_1000", "PEMO_PORT_10000"})
        line += std::string(" ") + port + "=" + env_value(run, port);
    line += " " + built_program("") + command + " 2>&1";
    std::string out;
    if (FILE* p = popen(line.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

std::string quoted(const std::string& json) {
    return "'" + json + "'";
}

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

struct FileMark {
    off_t size = -1;
    struct timespec mtime {};
};

FileMark mark_of(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return FileMark{st.st_size, st.st_mtim};
}

bool later(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// nginx records a stream while it is published: written after `since` and still growing.
bool published_after(const std::string& flv, const FileMark& since) {
    const FileMark a = mark_of(flv);
    if (a.size <= 0 || !later(a.mtime, since.mtime)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const FileMark b = mark_of(flv);
    return b.size > a.size;
}

class ApplianceRestart : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
        run.link_program(run.engine_name(), built_program("mediacore"));
        run.link_program(run.panel_name(), built_program("panelui"));
        run.link_program("logic_peer", built_program("logic_peer"));
        // The codec device, so the programme is encoded; the logic follows its rate.
        std::FILE* codec = std::fopen((run.root() + "/dev/hwcodecIP").c_str(), "w");
        if (!codec) {
            std::system(("mkdir -p '" + run.root() + "/dev'").c_str());
            codec = std::fopen((run.root() + "/dev/hwcodecIP").c_str(), "w");
        }
        ASSERT_NE(codec, nullptr);
        std::fclose(codec);
        // The engine starts on a light programme too (its default is 3840 x 2160 at 60).
        std::system(("mkdir -p '" + run.root() + "/run/media/udisk-mmcblk0p1/config'").c_str());
        if (std::FILE* f = std::fopen(
                (run.root() + "/run/media/udisk-mmcblk0p1/config/common.json").c_str(), "w")) {
            std::fputs(R"({"wight":1280,"height":720,"fps":30,"BitRate":2048})", f);
            std::fclose(f);
        }
        ASSERT_TRUE(run.start_program(logic, "logic_peer")) << logic.output();
        ASSERT_TRUE(run.start()) << run.output();
        // Both programs answer: the remote port and the engine's command port.
        ASSERT_TRUE(
            wait_until([&] { return !remote_push_status(run).empty(); }, std::chrono::seconds(120)))
            << run.output();
        ASSERT_TRUE(
            wait_until([&] { return !engine_push_status(run).empty(); }, std::chrono::seconds(120)))
            << run.output();
        // A programme this machine encodes at once: 1280 x 720 at 30 as the custom format.
        tool(run, "remote_cmd e0 10 15 " + quoted(R"({"outputFormat":"1280x720x30 CUSTOM"})"));
    }

    pid_t engine_pid() {
        const std::vector<pid_t> pids = pids_named(run.engine_name());
        return pids.size() == 1 ? pids[0] : -1;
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
        pid_t new_pid = -1;
        ASSERT_TRUE(wait_until(
            [&] {
                new_pid = engine_pid();
                return new_pid > 0 && new_pid != old_pid;
            },
            std::chrono::seconds(60)))
            << run.output();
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

TEST_F(ApplianceRestart, AUrlChangeDuringAPushReachesNginxWithinTwoSeconds) {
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
    EXPECT_LE(published - answered, std::chrono::seconds(2));
    // The old stream ended.
    const FileMark old_end = mark_of(first);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(mark_of(first).size, old_end.size);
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

}  // namespace
