// Remote round trip of the control program: starts the built `panelui` in a sandbox (every port
// moved to a free one), sends 1,000 remote 0x68/03 frames to its UDP remote port on the loopback
// one after another and prints the median and 99th percentile of the time to each answer; then
// leaves it idle and prints its CPU time per second.
//
// Usage: remote_bench [requests] [idle seconds]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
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
#include "platform/testing/bench_measures.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    using testing_support::print_idle_cpu;
    using testing_support::print_round_trips;
    const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int idle_seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    using testing_support::free_tcp_port;
    using testing_support::free_udp_port;
    // The program is found next to this one (bin/ of the same build).
    const auto bin = std::filesystem::canonical("/proc/self/exe").parent_path();
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/root/tmp");
    const std::string program = dir.path() + "/" + testing_support::unique_program_name("rbench");
    if (symlink((bin / "panelui").c_str(), program.c_str()) != 0) return 1;
    const int port = free_udp_port();
    const testing_support::EnvList env = {
        {"PEMO_DEVICE_ROOT", dir.path() + "/root"},
        {"PEMO_PORT_9998", std::to_string(free_tcp_port())},
        {"PEMO_PORT_1000", std::to_string(port)},
        {"PEMO_PORT_2000", std::to_string(free_udp_port())},
        {"PEMO_PORT_10000", std::to_string(free_udp_port())},
        {"PEMO_PORT_1259", std::to_string(free_udp_port())},
        {"PEMO_PORT_8099", std::to_string(free_tcp_port())},
    };
    testing_support::ChildProcess panel;
    if (!panel.start({program}, env, dir.path() + "/panel.log", dir.path() + "/root")) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return 1;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    auto ask = [&](uint8_t serial, int wait_ms) {
        const std::string bytes = remote_request(serial, 0x68, 0x03);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return answer_of(fd, serial, wait_ms);
    };
    uint8_t serial = 0;
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i)
        up = ask(++serial, 200);
    if (!up) {
        std::fprintf(stderr, "the control program does not answer 0x68/03\n");
        return 1;
    }
    print_round_trips("panelui 0x68/03", requests, serial, ask);
    print_idle_cpu("panelui", panel.pid(), idle_seconds);
    close(fd);
    return 0;
}
