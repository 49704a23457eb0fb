/*
 * Helpers that let tests drive a whole appliance in a sandbox: they lay out its device root, start
 * and stop the run script, question the running programs and pick values out of the replies.
 * Questions go either through the built command-line tools in a shell or straight over UDP, and
 * both ways take their ports from the run's environment. Failures mostly come back as an empty
 * string, -1, 0 or false, so that callers can poll until an answer appears. The script helpers
 * build on each other: starting, then answering, then up, with a separate step to take everything
 * down.
 */
#include "appliance_tools.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <rapidjson/document.h>

#include "common/link_answer.h"
#include "common/link_udp_client.h"

namespace testing_support {

// The first entry of that name wins. A missing name and an empty value both give "", which callers
// treat as not set.
std::string env_value(const SupervisedRun& run, const std::string& name) {
    for (const auto& kv : run.env())
        if (kv.first == name) return kv.second;
    return "";
}

std::string shell_output(const std::string& line) {
    std::string out;
    // The redirect mixes stderr into the result, so a tool's error message is returned like any
    // answer; the exit status is dropped. If popen fails the result is empty.
    if (FILE* p = popen((line + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

std::string tool(const SupervisedRun& run, const std::string& command) {
    // Assignments in front of the command reach that command alone, not the test process. The root
    // sits in single quotes, so it must not contain one.
    std::string line = "PEMO_DEVICE_ROOT='" + run.root() + "'";
    for (const char* port : {"PEMO_PORT_1000", "PEMO_PORT_10000"})
        line += std::string(" ") + port + "=" + env_value(run, port);
    // A run whose clock is set (clock_shift.h) sets the tools' clock too.
    if (!env_value(run, "PEMO_CLOCK_SHIFT_FILE").empty())
        for (const char* name : {"PEMO_CLOCK_SHIFT_FILE", "LD_PRELOAD", "ASAN_OPTIONS"})
            line += std::string(" ") + name + "='" + env_value(run, name) + "'";
    return shell_output(line + " " + built_program("") + command);
}

// Sends one request and returns the last payload received, or "" when the socket can't be opened,
// the send fails or nothing arrives. If only the acknowledgement comes, the result is "a".
std::string link_ask(const SupervisedRun& run, const char* port, uint8_t cmd, uint8_t d0,
                     uint8_t d1, const std::string& json, int wait_ms,
                     const std::function<void()>& sent) {
    LinkUdpClient client;
    std::string error;
    if (!client.open("127.0.0.1", std::atoi(env_value(run, port).c_str()), &error)) return "";
    std::vector<uint8_t> payload(json.begin(), json.end());
    // The extra byte must be there before payload_checksum runs, and it counts in the frame's
    // length: {"language":1} is 14 characters, so the length sent is 15, low byte first.
    payload.push_back(0);
    payload_checksum(payload.data(), payload.size());
    // Shared by all calls in this test process, so successive requests carry different numbers;
    // after 255 it wraps to 0.
    static uint8_t serial = 0;
    LinkFrame frame{0,
                    ++serial,
                    cmd,
                    d0,
                    d1,
                    static_cast<uint8_t>(payload.size()),
                    static_cast<uint8_t>(payload.size() >> 8),
                    0};
    if (!client.send(link_request_bytes(frame, payload))) return "";
    // Runs after the request has gone out and before the wait for answers, so a caller can act in
    // between.
    if (sent) sent();
    LinkAnswerReader reader;
    std::string text;
    client.collect(reader, wait_ms, wait_ms, [&](const LinkAnswer& a) {
        text = std::string(a.payload.begin(), a.payload.end());
        // A bare acknowledgement ("a" alone) comes before a record request's answer.
        return text.empty() || text == "a";
    });
    return text;
}

// Cuts off whatever follows the last closing brace, such as a trailing checksum byte, which would
// make the parser reject the text.
std::string json_text(const std::string& payload) {
    const size_t end = payload.rfind('}');
    return end == std::string::npos ? "" : payload.substr(0, end + 1);
}

std::string status_text(const std::string& json) {
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("text") || !doc["text"].IsString())
        return "";
    return doc["text"].GetString();
}

std::string engine_status_text(const SupervisedRun& run) {
    // As the tool waits for the first answer.
    return status_text(
        json_text(link_ask(run, "PEMO_PORT_10000", 0xE1, 0x7F, 0x00, R"({"language":1})", 3000)));
}

// Single quotes keep the JSON's double quotes intact through the shell; the JSON itself must hold
// no single quote.
std::string quoted(const std::string& json) {
    return "'" + json + "'";
}

// Expects compact JSON, with no space after the colon and no escaped quotes in the value.
std::string text_member(const std::string& answer, const std::string& key) {
    // A plain search: std::regex draws false warnings from gcc at this file's optimisation.
    const std::string start = "\"" + key + "\":\"";
    const size_t from = answer.find(start);
    if (from == std::string::npos) return "";
    const size_t begin = from + start.size();
    const size_t end = answer.find('"', begin);
    if (end == std::string::npos) return "";
    return answer.substr(begin, end - begin);
}

long answer_value(const std::string& text, const std::string& key) {
    std::string::size_type at = text.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    // Skips the key, its two quotes and the colon: for "fps" that is 3 + 3 = 6 characters. A quote
    // before the value is skipped too, so "30" and 30 both give 30.
    at += key.size() + 3;
    if (at < text.size() && text[at] == '"') ++at;
    if (text.compare(at, 4, "true") == 0) return 1;
    if (text.compare(at, 5, "false") == 0) return 0;
    // Text that is no number gives 0, while -1 stands for a missing key.
    return std::strtol(text.c_str() + at, nullptr, 10);
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

FileMark mark_of(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return FileMark{st.st_size, st.st_mtim};
}

namespace {

// Strictly later: equal times give false, and nanoseconds decide only within the same second.
bool later(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

// True only for a file modified since the mark and still growing: 1000 bytes now and 1000 again
// 300 ms later is a finished file and gives false.
bool published_after(const std::string& flv, const FileMark& since) {
    const FileMark a = mark_of(flv);
    if (a.size <= 0 || !later(a.mtime, since.mtime)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const FileMark b = mark_of(flv);
    return b.size > a.size;
}

namespace {

bool write_file(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

bool make_folder(const std::string& path) {
    std::error_code error;
    // The error code keeps this from throwing; the check below decides, so a folder that already
    // exists counts as success.
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path);
}

}  // namespace

// The mount folder and the mtab line must name the same path. The chain stops at the first step
// that fails.
bool appliance_root_prepare(const std::string& root, bool with_codec) {
    // The codec device, so the programme is encoded (the logic follows its rate); the engine
    // starts on a light programme too (its default is 3840 x 2160 at 60); a USB disk.
    return (with_codec ? write_file(root + "/dev/hwcodecIP", "") : make_folder(root + "/dev")) &&
           write_file(root + "/run/media/udisk-mmcblk0p1/config/common.json",
                      R"({"wight":1280,"height":720,"fps":30,"BitRate":2048})") &&
           make_folder(root + "/run/media/udisk-sda1") &&
           write_file(root + "/sys/block/sda/dev", "8:0\n") &&
           write_file(root + "/etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw,relatime 0 0\n");
}

// Returns once the script is launched, without waiting for the appliance. The programs are put in
// place first, and the additions go into a copy of the run's environment.
bool run_script_start(SupervisedRun& run, ChildProcess& script, const std::string& log,
                      const std::vector<std::string>& args, bool silent) {
    if (silent) {
        run.silent_program(run.engine_name());
        run.silent_program(run.panel_name());
    } else {
        run.link_program(run.engine_name(), built_program("mediacore"));
        run.link_program(run.panel_name(), built_program("panelui"));
    }
    EnvList env = run.env();
    env.push_back({"APPLIANCE_SKIP_BUILD", "1"});
    env.push_back({"BUILD_DIR", build_dir()});
    std::vector<std::string> argv = {source_dir() + "/scripts/run.sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return script.start(argv, env, log);
}

pid_t run_script_supervisor(const SupervisedRun& run) {
    const std::string text = file_text(run.root() + "/tmp/wardend.lock");
    // A missing or empty file reads as 0, which matches no running process.
    const pid_t pid = static_cast<pid_t>(std::atoi(text.c_str()));
    // The file outlives its holder: the id counts only while a supervisor has it.
    for (pid_t running : pids_named("wardend"))
        if (running == pid) return pid;
    return 0;
}

bool run_script_answering(SupervisedRun& run, ChildProcess& script, const std::string& log) {
    if (!run_script_start(run, script, log)) return false;
    const bool running = wait_until(
        [&] {
            // Counts only at the start of a line, the first line included.
            return script.output().find("\nappliance running") != std::string::npos ||
                   script.output().rfind("appliance running", 0) == 0;
        },
        std::chrono::seconds(120));
    auto answers = [&](const std::string& command) {
        // Asks again until the reply contains pushStatus, since a program may be running before it
        // can answer.
        return wait_until(
            [&] { return tool(run, command).find("pushStatus") != std::string::npos; },
            std::chrono::seconds(180));
    };
    if (!running || !answers("mediacore_cmd json E1 01 01 " + quoted(R"({"language":1})")) ||
        !answers("remote_cmd --wait 2000 e1 01 01 " + quoted("{}")))
        return false;
    return true;
}

bool run_script_up(SupervisedRun& run, ChildProcess& script, const std::string& log) {
    if (!run_script_answering(run, script, log)) return false;
    // The reply is not looked at, so true means the programs answered, not that the format was
    // accepted.
    tool(run, "remote_cmd e0 10 15 " + quoted(R"({"outputFormat":"1280x720x30 CUSTOM"})"));
    return true;
}

void run_script_down(SupervisedRun& run, ChildProcess& script) {
    if (script.running()) {
        kill(script.pid(), SIGTERM);
        script.wait_exit(std::chrono::seconds(60));
    }
    // The supervisor may outlive the script, so it is looked up afresh after each kill until the
    // lock file names no running one.
    for (pid_t pid = run_script_supervisor(run); pid > 0; pid = run_script_supervisor(run))
        kill_and_reap(pid);
}

}  // namespace testing_support
