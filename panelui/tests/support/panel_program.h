// The control program as a process in a sandbox of the test's own: the device root below a
// temporary folder (tmp, the SD card's data folder, the Ethernet carrier up), every port on a free
// loopback port, the settings files the test puts in place, and optionally the cloud on a
// mosquitto broker of the test's own. The program is stopped and the shared-memory segments it
// attached below the root are removed when the fixture goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "panelui/tests/support/fake_mixer_peer.h"
#include "panelui/tests/support/test_mosquitto.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace panel_testing {

// Every port the control program opens, each moved to a free loopback port, so that program
// runs side by side never meet.
testing_support::EnvList panel_free_ports();

constexpr auto kProgramWait = std::chrono::seconds(60);

// One remote 0x68/03 frame to a program's remote port; true when its answer comes back.
bool remote_answers(uint16_t port, uint8_t serial);
// The key the program derives its cloud password from.
constexpr const char* kProgramCloudKey = "fedcba9876543210fedcba9876543210";

class PanelProgram {
  public:
    PanelProgram();
    ~PanelProgram();
    PanelProgram(const PanelProgram&) = delete;
    PanelProgram& operator=(const PanelProgram&) = delete;

    testing_support::TempDir& dir() { return dir_; }
    const std::string& root() const { return root_; }
    // A settings file of the SD card's data folder, relative to dir() and as an absolute path.
    static std::string data_file(const std::string& name);
    std::string data_path(const std::string& name) const;
    void write_data(const std::string& name, const std::string& bytes) const;

    // The device information file with this 20-character serial number.
    void serial_set(const std::string& serial) const;
    // Camera channel `channel` enabled at 127.0.0.1:`port` in the camera settings file.
    void camera_set(int channel, uint16_t port) const;
    // The same for several channels, {channel, port} each; the others are as the defaults.
    void cameras_set(const std::vector<std::pair<int, uint16_t>>& channel_ports) const;
    // An extra environment setting (or a port of the test's choosing) for start().
    void env_set(const std::string& name, const std::string& value);

    // Starts the program under a process-table name made from `stem`.
    bool start(const std::string& stem);
    testing_support::ChildProcess& process() { return process_; }
    // The screen as the program last drew it: the overlay memory's 1920 x 1080 pixels (empty
    // before the program has made its memory file).
    std::vector<uint32_t> overlay() const;
    std::string output() const { return process_.output(); }
    void stop();

  private:
    testing_support::TempDir dir_;
    std::string root_;
    testing_support::EnvList env_;
    testing_support::ChildProcess process_;
};

// The size of the pictures gui_drive's "snap" step saves (the whole screen).
constexpr int kSnapWidth = 1920;
constexpr int kSnapHeight = 1080;

// A file's whole content ("" when it cannot be read): a log or a settings file a run left.
std::string file_text(const std::string& path);

// A finger and the panel keys on the control program, end to end: gui_drive starts the program
// (--start) in a sandbox of the test's own (the device root below dir(), the SD card's data
// folder, every port free) beside the fake mixer peer on the root's segments, and runs the steps
// of a script against it. `with_engine` starts the media engine too, before the program, on the
// sandbox's ports (its own free as well).
class GuiDriveSandbox {
  public:
    explicit GuiDriveSandbox(const std::string& stem, bool with_engine = false);
    GuiDriveSandbox(const GuiDriveSandbox&) = delete;
    GuiDriveSandbox& operator=(const GuiDriveSandbox&) = delete;

    // The mixer peer has its shared memory.
    bool ok() const { return peer_.ok(); }
    testing_support::TempDir& dir() { return dir_; }
    const std::string& root() const { return root_; }
    mixer_testing::FakeMixerPeer& peer() { return peer_; }
    ~GuiDriveSandbox();
    // Runs gui_drive on `steps` (the script's text) until it ends: its wait status (0 when every
    // step was done), -1 when it did not end within `wait` or could not start.
    int drive(const std::string& steps, std::chrono::seconds wait);
    std::string output() const { return drive_.output(); }

    // The same in parts, for a test that acts between steps: gui_drive starts the program and
    // reads its steps from a FIFO, the program running until end().
    bool begin();
    bool send(const std::string& steps);
    // Waits until gui_drive has printed `line` (a snap's "snap FILE", say): the steps before it
    // are done.
    bool said(const std::string& line, std::chrono::seconds wait);
    // No more steps: gui_drive stops the program and ends. Its wait status, as drive() gives.
    int end(std::chrono::seconds wait);
    // The control program gui_drive started, -1 while it does not run.
    pid_t program_pid() const;
    // A port the program is given (PEMO_PORT_1000: its remote port), 0 for a name it is not.
    int port(const std::string& name) const;

  private:
    testing_support::TempDir dir_;
    std::string root_;
    testing_support::EnvList ports_ = panel_free_ports();
    mixer_testing::FakeMixerPeer peer_;
    std::string program_;
    bool with_engine_ = false;
    testing_support::ChildProcess drive_;
    int steps_ = -1;  // the FIFO's writing end
};

// The cloud of a PanelProgram: a broker of the test's own and a peer on it that plays the cloud
// service. Make it before the program starts (it sets the program's broker and key).
class ProgramCloud {
  public:
    ProgramCloud(PanelProgram& program, const std::string& serial);
    // The broker runs and the peer listens on the device's update topic.
    bool ok() const { return ok_; }
    const std::string& client_id() const { return client_id_; }
    TestMosquitto& broker() { return broker_; }
    MqttPeer& peer() { return *peer_; }
    // Waits until the program has logged in and subscribed to its command topic.
    bool wait_subscribed();

    // A cloud command as the cloud frames it: the text frame, the JSON and its sum.
    static std::string command(uint8_t cmd, uint8_t group, uint8_t sub, const std::string& json,
                               uint8_t serial);
    // Publishes one command (with a fresh serial) and returns the first "<F" answer carrying the
    // same command, group and sub-code that arrives after it, or "" when none arrives in time.
    std::string run(uint8_t cmd, uint8_t group, uint8_t sub, const std::string& json);
    // Every message the peer received from index `from` on.
    std::vector<std::string> received_since(size_t from);

  private:
    PanelProgram& program_;
    TestMosquitto broker_;
    std::string client_id_;
    std::unique_ptr<MqttPeer> peer_;
    bool ok_ = false;
    uint8_t serial_ = 0;
};

}  // namespace panel_testing
