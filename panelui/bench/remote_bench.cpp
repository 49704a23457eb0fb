// Remote round trip of the control program: starts the built `panelui` in a sandbox (every port
// moved to a free one) and prints the time from its start to its first remote answer, once with no
// mixer at all and once with the fake mixer answering; then sends 1,000 remote 0x68/03 frames to
// its UDP remote port on the loopback one after another and prints the median and 99th percentile
// of the time to each answer; then leaves it idle and prints its CPU time per second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/link_frame.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "platform/port_settings.h"
#include "platform/testing/bench_args.h"
#include "platform/testing/bench_measures.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

constexpr const char* kUsage = "usage: remote_bench [requests] [idle seconds]";

using Clock = std::chrono::steady_clock;

// A remote frame without payload.
std::string remote_request(uint8_t serial, uint8_t cmd, uint8_t code) {
    LinkFrame f{0, serial, cmd, code, 0, 0, 0, 0};
    const LinkFrameText text = frame_text(f, 'T');
    return std::string(text.data(), text.size());
}

// Waits up to `ms` for an answer frame with the given serial.
bool answer_of(int fd, uint8_t serial, int ms) {
    char buffer[4096];
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 19 || buffer[0] != '<' || buffer[1] != 'F') continue;
        LinkFrame frame{};
        frame_hex_decode(buffer, frame);
        if (frame.serial == serial) return true;
    }
    return false;
}

// One sandboxed control program on ports of its own, and a socket to its remote port.
class Panel {
  public:
    Panel() {
        using testing_support::free_tcp_port;
        using testing_support::free_udp_port;
        std::filesystem::create_directories(dir_.path() + "/root/tmp");
        port_ = free_udp_port();
        env_ = {
            {"PEMO_DEVICE_ROOT", dir_.path() + "/root"},
            {"PEMO_PORT_9998", std::to_string(free_tcp_port())},
            {"PEMO_PORT_1000", std::to_string(port_)},
            {"PEMO_PORT_2000", std::to_string(free_udp_port())},
            {"PEMO_PORT_10000", std::to_string(free_udp_port())},
            {"PEMO_PORT_1259", std::to_string(free_udp_port())},
            {"PEMO_PORT_8099", std::to_string(free_tcp_port())},
        };
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(static_cast<uint16_t>(port_));
    }
    ~Panel() {
        close(fd_);
        process_.stop();
        // The mixer segments the program created stay in the system after it: removed here.
        for (int id : {kMixerKeyIdIncoming, kMixerKeyIdOutgoing}) {
            const key_t key = ftok((root() + "/tmp").c_str(), id);
            const int shm = key == -1 ? -1 : shmget(key, 0, 0);
            if (shm != -1) shmctl(shm, IPC_RMID, nullptr);
        }
    }
    std::string root() const { return dir_.path() + "/root"; }

    bool start() {
        // The program is found next to this one (bin/ of the same build).
        const auto bin = std::filesystem::canonical("/proc/self/exe").parent_path();
        const std::string program =
            dir_.path() + "/" + testing_support::unique_program_name("rbench");
        if (symlink((bin / "panelui").c_str(), program.c_str()) != 0) return false;
        if (!process_.start({program}, env_, dir_.path() + "/panel.log", root())) {
            std::fprintf(stderr, "cannot start %s\n", program.c_str());
            return false;
        }
        return true;
    }
    bool ask(uint8_t serial, int wait_ms) {
        const std::string bytes = remote_request(serial, 0x68, 0x03);
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_);
        return answer_of(fd_, serial, wait_ms);
    }
    pid_t pid() const { return process_.pid(); }

  private:
    testing_support::TempDir dir_;
    testing_support::EnvList env_;
    testing_support::ChildProcess process_;
    int port_ = 0;
    int fd_ = -1;
    sockaddr_in to_{};
};

// Milliseconds from the program's start to its first remote answer (asked every 10 ms), or -1
// when it has not answered within 30 s. `serial` is left at the last one used.
double ms_to_first_answer(Panel& panel, uint8_t& serial) {
    const auto t0 = Clock::now();
    if (!panel.start()) return -1;
    while (Clock::now() - t0 < std::chrono::seconds(30)) {
        if (panel.ask(++serial, 10))
            return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    // The programs it starts take the port settings of its environment: a bad one is named here.
    if (!host::port_settings_usable("remote_bench")) return 2;
    using testing_support::bench_number;
    using testing_support::print_idle_cpu;
    using testing_support::print_round_trips;
    if (testing_support::bench_help_asked(argc, argv, kUsage)) return 0;
    int requests = 1000;
    int idle_seconds = 10;
    if (argc > 3) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    if (argc > 1 && !bench_number(argv[1], 1, requests, kUsage)) return 2;
    if (argc > 2 && !bench_number(argv[2], 1, idle_seconds, kUsage)) return 2;

    uint8_t serial = 0;
    {
        Panel alone;
        const double ms = ms_to_first_answer(alone, serial);
        std::printf("panelui start to first remote answer, no mixer: %.0f ms\n", ms);
        std::fflush(stdout);
    }
    Panel panel;
    mixer_testing::FakeMixerPeer mixer(panel.root() + "/tmp");
    if (!mixer.ok()) {
        std::fprintf(stderr, "no shared memory for the fake mixer\n");
        return 1;
    }
    mixer.set_recording(false);
    mixer.start();
    const double ms = ms_to_first_answer(panel, serial);
    std::printf("panelui start to first remote answer, fake mixer answering: %.0f ms\n", ms);
    std::fflush(stdout);
    if (ms < 0) {
        std::fprintf(stderr, "the control program does not answer 0x68/03\n");
        return 1;
    }
    print_round_trips("panelui 0x68/03", requests, serial,
                      [&](uint8_t s, int wait_ms) { return panel.ask(s, wait_ms); });
    print_idle_cpu("panelui", panel.pid(), idle_seconds);
    return 0;
}
