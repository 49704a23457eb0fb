// The engine program in a sandbox with the simulated logic and a USB disk, up and answering on its
// command link: what the end-to-end tests of pushing and recording start from.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/link_frame.h"
#include "mediacore/tests/support/engine_link.h"
#include "mediacore/tests/support/engine_program.h"
#include "platform/testing/sandbox.h"

namespace engine_test {

// Where the recordings of the sandbox's USB disk land, below the device root.
constexpr char kUsbRecordFolder[] = "run/media/udisk-sda1/pemo-dax/record";

// The record channel settings (E0 08 02) as the record configuration page sends them for the
// programme alone: channel 0 on, every channel at width x height and `fps`.
std::string programme_only_record_settings(int width, int height, int fps);
// The programme's recording ("VID_PGM_...") in `folder`; empty while there is none.
std::string programme_recording(const std::string& folder);
// The bytes of the file at `path` so far; 0 when it is missing or `path` is empty.
off_t file_bytes(const std::string& path);

class EngineSession {
  public:
    explicit EngineSession(const testing_support::SandboxRoot& root) : root_(root) {}
    ~EngineSession() { stop(); }

    // Writes the engine's common settings and a USB disk (sda1) into the mount table, starts the
    // engine with the simulated logic and waits until its command port answers (a loaded machine
    // may take many seconds to bring the sanitised engine up). Empty when it answers, else why
    // not. `disk_folder` false leaves the disk's folder to the test (one that mounts a disk there).
    std::string start(const std::string& common_json, EngineOptions options = {},
                      bool disk_folder = true);
    void stop();
    // Called by start() after it wrote the sandbox's files and before the engine starts (a test
    // that plants something among them).
    void before_engine(std::function<void()> step) { before_engine_ = std::move(step); }

    // One request and its answer's JSON text ("<no answer>" when none came within `wait`: a set
    // that restarts an encode channel answers after the restart, seconds on a loaded machine).
    std::string ask(uint8_t cmd, uint8_t code, uint8_t sub, const std::string& request,
                    std::chrono::seconds wait = std::chrono::seconds(2));
    // Sends one request without waiting for its answer (one that must reach the engine together
    // with the next); the answer is passed over by the next ask.
    void send(uint8_t cmd, uint8_t code, uint8_t sub, const std::string& request);
    // Asks until the engine acknowledges with code 0 (a channel takes a moment to start); the
    // last answer stays in json(). Each request's answer is awaited for the rest of the deadline
    // before it is sent again: a set that restarts an encode channel answers after the restart,
    // which takes seconds on a loaded machine, and every resend would restart it once more. Under
    // the sanitizers on two busy cores, an engine that has just started and is asked to restart
    // channel 0 took more than 30 s to answer; the deadline is that of the engine's start.
    bool acknowledged(uint8_t code, uint8_t sub, const std::string& request,
                      std::chrono::seconds deadline = std::chrono::seconds(90));

    EngineProgram& engine() { return *engine_; }
    // The engine's command port (for the tools a person would point at it).
    int command_port() const { return command_port_; }
    const std::string& json() const { return json_; }
    const LinkFrame& frame() const { return frame_; }

  private:
    const testing_support::SandboxRoot& root_;
    std::unique_ptr<EngineProgram> engine_;
    std::unique_ptr<PanelLink> link_;
    LinkFrame frame_{};
    std::string json_;
    int command_port_ = 0;
    std::function<void()> before_engine_;
};

}  // namespace engine_test
