/*
 * Runs the control program as a real process inside a temporary device root and talks to it from
 * outside. PanelProgram starts it directly: settings files and environment entries must be in
 * place before start(). GuiDriveSandbox leaves the start to gui_drive and feeds that its steps
 * through a FIFO, whose closing ends the run. ProgramCloud writes a broker address and key into a
 * PanelProgram's environment, then exchanges framed commands with it over MQTT. Programs run
 * through a symlink with a unique name, by which a process can be found again.
 */
#include "panelui/tests/support/panel_program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/link_frame.h"
#include "panelui/devices/logic_regs.h"
#include "panelui/network/camera_channels.h"
#include "panelui/runtime/settings_records.h"
#include "platform/phys_mem.h"

using namespace testing_support;

namespace panel_testing {

testing_support::EnvList panel_free_ports() {
    using testing_support::free_tcp_port;
    using testing_support::free_udp_port;
    return {
        {"PEMO_PORT_9998", std::to_string(free_tcp_port())},
        {"PEMO_PORT_1000", std::to_string(free_udp_port())},
        {"PEMO_PORT_2000", std::to_string(free_udp_port())},
        {"PEMO_PORT_10000", std::to_string(free_udp_port())},
        {"PEMO_PORT_1259", std::to_string(free_udp_port())},
        {"PEMO_PORT_8099", std::to_string(free_tcp_port())},
    };
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sends one request and reads datagrams until one carries the same serial, so a late answer to an
// earlier request does not count. The 200 ms wait starts afresh after each datagram and the
// function gives up at the first silent one.
bool remote_answers(uint16_t port, uint8_t serial) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    LinkFrame request{0, serial, 0x68, 0x03, 0, 0, 0, 0};
    const LinkFrameText text = frame_text(request, 'T');
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    bool answered = false;
    pollfd p{fd, POLLIN, 0};
    char buffer[512];
    while (!answered && poll(&p, 1, 200) > 0) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Requests are marked 'T' and answers 'F'. A length under 19 cannot hold a frame, and the
        // test also covers recv's -1.
        if (n < 19 || buffer[1] != 'F') continue;
        LinkFrame answer{};
        frame_hex_decode(buffer, answer);
        answered = answer.serial == serial;
    }
    close(fd);
    return answered;
}

namespace {

// Used as a prefix: names are appended with no slash between, so the files lie in sddata itself
// and their names begin with variva.
constexpr const char* kDataFolder = "root/run/media/udisk-mmcblk0p1/sddata/variva";

// The mixer link's two segments are keyed on <root>/tmp; they stay after the program ends.
void remove_segments(const std::string& tmp) {
    for (int id : {65, 66}) {
        // ftok needs the folder to exist, so this has to run before the temporary folder is
        // deleted. Without IPC_CREAT, shmget only finds a segment and does not make one; where
        // there is none, nothing is removed.
        const key_t key = ftok(tmp.c_str(), id);
        const int segment = key == -1 ? -1 : shmget(key, 0, 0);
        if (segment >= 0) shmctl(segment, IPC_RMID, nullptr);
    }
}

// The file is the record's memory image, padding included, so Record must be a plain type without
// pointers or owned data.
template <typename Record>
std::string bytes_of(const Record& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

}  // namespace

namespace {
// Called from the initialiser list: dir_ must be declared before root_, and root_ before peer_,
// whose key folder is created here.
std::string sandbox_root(TempDir& dir) {
    const std::string root = dir.path() + "/root";
    std::filesystem::create_directories(root + "/tmp");
    std::filesystem::create_directories(root + "/run/media/udisk-mmcblk0p1/sddata");
    return root;
}
}  // namespace

GuiDriveSandbox::GuiDriveSandbox(const std::string& stem, bool with_engine)
    : root_(sandbox_root(dir_)), peer_(root_ + "/tmp"), with_engine_(with_engine) {
    if (with_engine_)
        for (const char* port : {"PEMO_PORT_9999", "PEMO_PORT_1001", "PEMO_PORT_1002"})
            ports_.emplace_back(port, std::to_string(testing_support::free_udp_port()));
    if (with_engine_)
        ports_.emplace_back("PEMO_PORT_8554", std::to_string(testing_support::free_tcp_port()));
    program_ = dir_.path() + "/" + unique_program_name(stem);
    // An empty program_ marks the failure, and begin() then refuses to start.
    if (symlink((build_dir() + "/bin/panelui").c_str(), program_.c_str()) != 0) program_.clear();
    if (peer_.ok()) peer_.start();
}

GuiDriveSandbox::~GuiDriveSandbox() {
    // Covers a test that called begin() but left before end().
    if (steps_ >= 0) end(std::chrono::seconds(60));
}

// end() runs even when sending failed, so gui_drive is not left waiting for steps. In that case
// the result is -1 whatever its exit status.
int GuiDriveSandbox::drive(const std::string& steps, std::chrono::seconds wait) {
    if (!begin()) return -1;
    const bool sent = send(steps);
    const int status = end(wait);
    return sent ? status : -1;
}

bool GuiDriveSandbox::begin() {
    if (program_.empty() || steps_ >= 0) return false;
    const std::string script = dir_.path() + "/drive.steps";
    // A FIFO left by an earlier begin() is used again.
    if (mkfifo(script.c_str(), 0600) != 0 && errno != EEXIST) return false;
    std::vector<std::string> command = {build_dir() + "/bin/gui_drive", "--root", root_};
    // The engine is named first because gui_drive is to start it before the program.
    if (with_engine_) command.insert(command.end(), {"--start", build_dir() + "/bin/mediacore"});
    command.insert(command.end(), {"--start", program_, script});
    if (!drive_.start(command, ports_, dir_.path() + "/drive.log", dir_.path())) return false;
    // The FIFO opens for writing once gui_drive has opened it for reading.
    wait_until(
        [&] {
            // With no reader yet, a non-blocking open for writing fails at once instead of
            // hanging, so the loop can also notice that gui_drive has ended. O_CLOEXEC keeps the
            // writing end out of later child processes, which would otherwise hold back the end of
            // file that end() relies on.
            steps_ = open(script.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return steps_ >= 0 || !drive_.running();
        },
        std::chrono::seconds(30));
    if (steps_ < 0) return false;
    fcntl(steps_, F_SETFL, 0);  // writes block while gui_drive has not read the last
    return true;
}

// write may take only part of the text, so the loop goes on from what was accepted. Empty steps
// write nothing and just tell whether the FIFO is open.
bool GuiDriveSandbox::send(const std::string& steps) {
    for (size_t at = 0; steps_ >= 0 && at < steps.size();) {
        const ssize_t n = write(steps_, steps.data() + at, steps.size() - at);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return steps_ >= 0;
}

bool GuiDriveSandbox::said(const std::string& line, std::chrono::seconds wait) {
    // The newline makes sure the line is complete: "snap a" does not match "snap ab".
    auto printed = [&] { return drive_.output().find(line + "\n") != std::string::npos; };
    wait_until([&] { return printed() || !drive_.running(); }, wait);
    // Looks once more, since the line may have come just before gui_drive ended.
    return printed();
}

int GuiDriveSandbox::end(std::chrono::seconds wait) {
    // Closing the only writing end gives gui_drive an end of file, its sign that no steps follow.
    // Setting steps_ to -1 keeps the destructor from ending the run twice and allows another
    // begin().
    if (steps_ >= 0) close(steps_);
    steps_ = -1;
    return drive_.wait_exit(wait);
}

pid_t GuiDriveSandbox::program_pid() const {
    const std::vector<pid_t> pids = pids_named(std::filesystem::path(program_).filename().string());
    return pids.empty() ? -1 : pids.front();
}

int GuiDriveSandbox::port(const std::string& name) const {
    for (const auto& entry : ports_)
        if (entry.first == name) return std::stoi(entry.second);
    return 0;
}

PanelProgram::PanelProgram() : root_(dir_.path() + "/root") {
    become_subreaper();
    std::filesystem::create_directories(root_ + "/tmp");
    std::filesystem::create_directories(root_ + "/dev");
    // Only the parent of data_path() is made, so the file name "x" does not matter and no such
    // file appears.
    std::filesystem::create_directories(std::filesystem::path(data_path("x")).parent_path());
    dir_.write("root/sys/class/net/eth0/carrier", "1\n");
    env_ = panel_free_ports();
    env_.emplace_back("PEMO_DEVICE_ROOT", root_);
}

PanelProgram::~PanelProgram() {
    stop();
}

std::string PanelProgram::data_file(const std::string& name) {
    return kDataFolder + name;
}

std::string PanelProgram::data_path(const std::string& name) const {
    return dir_.path() + "/" + data_file(name);
}

void PanelProgram::write_data(const std::string& name, const std::string& bytes) const {
    dir_.write(data_file(name), bytes);
}

void PanelProgram::serial_set(const std::string& serial) const {
    devInfo info{};
    info.id = kDevInfoId;
    info.version = kDevInfoVersion;
    // A serial longer than the field is cut to its size; a shorter one is followed by the zeros of
    // info{}.
    std::copy_n(serial.begin(), std::min<size_t>(serial.size(), sizeof info.serial), info.serial);
    write_data("devInfo_0.sav", bytes_of(info));
}

void PanelProgram::camera_set(int channel, uint16_t port) const {
    cameras_set({{channel, port}});
}

// Each call starts again from the defaults, so calls do not add up: setting channel 1 and then
// channel 2 leaves only channel 2 changed. Channels are used as array indices without a check and
// must be within the record's range.
void PanelProgram::cameras_set(const std::vector<std::pair<int, uint16_t>>& channel_ports) const {
    CameraControl cameras;
    camera_control_defaults(&cameras);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    for (const auto& [channel, port] : channel_ports) {
        cameras.enable[channel] = 1;
        std::copy(loopback, loopback + 4, cameras.net[channel].ip);
        cameras.net[channel].port = port;
    }
    write_data("Camera_Control.sav", bytes_of(cameras));
}

// Replaces an entry of the same name, so a test can override one of the free ports. The list is
// handed over in start(), so a change made later does not reach a running program.
void PanelProgram::env_set(const std::string& name, const std::string& value) {
    for (auto& entry : env_)
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    env_.emplace_back(name, value);
}

bool PanelProgram::start(const std::string& stem) {
    const std::string program = dir_.path() + "/" + unique_program_name(stem);
    const std::string built = build_dir() + "/bin/panelui";
    // A start whose exec fails would only show as a program that never answers.
    if (access(built.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no program at %s (set APPLIANCE_BUILD_DIR)\n", built.c_str());
        return false;
    }
    if (symlink(built.c_str(), program.c_str()) != 0) return false;
    return process_.start({program}, env_, dir_.path() + "/panel.log", root_);
}

std::vector<uint32_t> PanelProgram::overlay() const {
    std::vector<uint32_t> pixels(static_cast<size_t>(kOverlayWidth) * kOverlayHeight);
    const int fd = open((root_ + "/dev/mem").c_str(), O_RDONLY);
    if (fd < 0) return {};
    const size_t want = pixels.size() * sizeof pixels[0];
    // The root's dev/mem file is addressed like physical memory, so the overlay's physical address
    // serves as the file offset. At 1920 x 1080 pixels of 4 bytes, 8294400 bytes are wanted; a
    // shorter read gives an empty result rather than half a picture.
    const ssize_t got = pread(fd, pixels.data(), want, static_cast<off_t>(host::kOverlayPhys));
    close(fd);
    if (got != static_cast<ssize_t>(want)) return {};
    return pixels;
}

void PanelProgram::stop() {
    // The process is stopped first, so that it no longer uses the segments when they are removed.
    process_.stop();
    remove_segments(root_ + "/tmp");
}

ProgramCloud::ProgramCloud(PanelProgram& program, const std::string& serial)
    : program_(program), client_id_("pemo_dax" + serial) {
    program_.serial_set(serial);
    // On this return peer_ is still null, so ok() has to be true before peer() is used.
    if (!broker_.start()) return;
    program_.env_set("PEMO_CLOUD_BROKER", broker_.broker_setting());
    program_.env_set("PEMO_CLOUD_KEY", kProgramCloudKey);
    peer_ = std::make_unique<MqttPeer>("tcp://127.0.0.1:" + std::to_string(broker_.port()),
                                       "test-cloud-" + std::to_string(getpid()));
    ok_ = peer_->connect() && peer_->subscribe("edge_update/" + client_id_);
}

bool ProgramCloud::wait_subscribed() {
    return ok_ &&
           wait_until(
               [&] { return broker_.log().find("edge_sub/" + client_id_) != std::string::npos; },
               kProgramWait);
}

// The length counts the sum byte too and is split low byte first: 600 bytes of JSON give 601, sent
// as 0x59 and 0x02. The sum is kept modulo 256, so "{}" gives 0x7B + 0x7D = 0xF8 and length 3. Two
// bytes hold at most 65535, which leaves 65534 for the JSON.
std::string ProgramCloud::command(uint8_t cmd, uint8_t group, uint8_t sub, const std::string& json,
                                  uint8_t serial) {
    uint8_t sum = 0;
    for (char c : json)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    const size_t length = json.size() + 1;
    LinkFrame frame{0,
                    serial,
                    cmd,
                    group,
                    sub,
                    static_cast<uint8_t>(length & 0xFF),
                    static_cast<uint8_t>(length >> 8),
                    0};
    const LinkFrameText text = frame_text(frame, 'T');
    return std::string(text.data(), text.size()) + json + std::string(1, static_cast<char>(sum));
}

std::string ProgramCloud::run(uint8_t cmd, uint8_t group, uint8_t sub, const std::string& json) {
    if (!ok_) return "";
    // Serials run from 1 to 250 and then start at 1 again, so 0 is not used.
    serial_ = static_cast<uint8_t>(serial_ % 250 + 1);
    const uint8_t serial = serial_;
    // Counted before publishing, so an answer that arrives at once is still among the new
    // messages.
    const size_t before = peer_->received().size();
    if (!peer_->publish("edge_sub/" + client_id_, command(cmd, group, sub, json, serial)))
        return "";
    std::string answer;
    wait_until(
        [&] {
            for (const std::string& m : received_since(before)) {
                // Other messages reach the same topic list, so anything too short for a frame or
                // without the "<F" mark is passed over before decoding.
                if (m.size() < kLinkFrameTextSize || m.rfind("<F", 0) != 0) continue;
                LinkFrame f{};
                frame_hex_decode(m.data(), f);
                if (f.serial == serial && f.cmd == cmd && f.d0 == group && f.d1 == sub) {
                    answer = m;
                    return true;
                }
            }
            return false;
        },
        kProgramWait);
    return answer;
}

// Works on a copy of the list; an index at or past its end gives an empty result.
std::vector<std::string> ProgramCloud::received_since(size_t from) {
    std::vector<std::string> all = peer_->received();
    if (from >= all.size()) return {};
    return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
}

}  // namespace panel_testing
