/*
 * Brings an engine up in a prepared sandbox and talks to it over its command link. Starting writes
 * the settings and disk files, runs the test's own step, creates the engine program, then the
 * link, and repeats one request until an answer comes. Later requests share that link and the
 * stored frame and JSON text, so the last answer stays readable afterwards. The free helpers build
 * record settings and look at the recorded files.
 */
#include "mediacore/tests/support/engine_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/testing/sandbox.h"

namespace engine_test {

// A folder that does not exist gives an empty iteration rather than an exception. With several
// matches the directory's own order decides which one is returned, so a test should expect a
// single recording.
std::string programme_recording(const std::string& folder) {
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error))
        if (e.path().filename().string().rfind("VID_PGM_", 0) == 0) return e.path().string();
    return "";
}

// The resolution list repeats one entry for seven channels: 1920, 1080 and 30 give
// {"width":1920,"height":1080,"freq":30} seven times, with a comma before each but the first.
std::string programme_only_record_settings(int width, int height, int fps) {
    const std::string one = R"({"width":)" + std::to_string(width) + R"(,"height":)" +
                            std::to_string(height) + R"(,"freq":)" + std::to_string(fps) + "}";
    std::string all;
    for (int channel = 0; channel < 7; ++channel)
        all += (channel ? "," : "") + one;
    return R"({"isEnable":[1,0,0,0,0,0,0],"format":[1,1,1,1,1,1,1],"bitrate":[1,3,3,3,3,3,3],)"
           R"("resolution":[)" +
           all + "]}";
}

off_t file_bytes(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

using testing_support::wait_until;

std::string EngineSession::start(const std::string& common_json, EngineOptions options,
                                 bool disk_folder) {
    root_.write("run/media/udisk-mmcblk0p1/config/common.json", common_json);
    root_.write("sys/block/sda/size", "1000\n");
    root_.write("etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
    if (disk_folder) root_.write("run/media/udisk-sda1/.keep", "");
    // Set whatever the caller passed: a session runs with the simulated logic.
    options.logic_peer = true;
    if (before_engine_) before_engine_();
    const int command_port = testing_support::free_udp_port();
    command_port_ = command_port;
    engine_ = std::make_unique<EngineProgram>(
        root_, EnginePorts{testing_support::free_tcp_port(), command_port}, options);
    if (!engine_->failure().empty()) return engine_->failure();
    link_ = std::make_unique<PanelLink>(command_port);
    // Each request waits a second for its answer: an engine starting on a loaded machine is not
    // flooded with requests, and an answer that comes late is passed over by the next wait.
    const bool up = wait_until(
        [&] {
            link_->send_json(0xE1, 0x08, 0x55, R"({"language":1})");
            return link_->answer(frame_, json_, 5);
        },
        std::chrono::seconds(90));
    if (up) return "";
    // What the engine said, to tell a crash or a taken port from a slow start.
    const std::string output = engine_->output();
    // At most the last 3000 characters are shown: an output of 5000 starts at 2000, a shorter one
    // is given whole.
    return std::string("no answer on the command port; the engine ") +
           (engine_->running() ? "still runs" : "has ended") + ", its last output:\n" +
           output.substr(output.size() > 3000 ? output.size() - 3000 : 0);
}

void EngineSession::stop() {
    if (engine_) engine_->stop();
}

// The wait is turned into tries of 200 ms, so the default 2 s gives 10. After a time-out json()
// still holds the previous answer's text, while frame() may already hold the header of a late
// answer that was passed over.
std::string EngineSession::ask(uint8_t cmd, uint8_t code, uint8_t sub, const std::string& request,
                               std::chrono::seconds wait) {
    if (!link_) return "<no engine>";
    link_->send_json(cmd, code, sub, request);
    const int tries = static_cast<int>(std::chrono::milliseconds(wait) / PanelLink::kTry);
    return link_->answer(frame_, json_, tries) ? json_ : std::string("<no answer>");
}

void EngineSession::send(uint8_t cmd, uint8_t code, uint8_t sub, const std::string& request) {
    if (link_) link_->send_json(cmd, code, sub, request);
}

bool EngineSession::acknowledged(uint8_t code, uint8_t sub, const std::string& request,
                                 std::chrono::seconds deadline) {
    if (!link_) return false;
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + deadline;
    return wait_until(
        [&] {
            link_->send_json(0xE0, code, sub, request);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            // Worked out anew for each request from the time left: 90 s give 450 tries. The
            // minimum of 1 lets a request sent at the very end still wait 200 ms.
            const int tries = std::max(1, static_cast<int>(left.count() / 200));
            return link_->answer(frame_, json_, tries) &&
                   json_.find(R"("code":"0")") != std::string::npos;
        },
        deadline);
}

}  // namespace engine_test
