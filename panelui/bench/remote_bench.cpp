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
#include "platform/testing/child_process.h"
#include "platform/testing/process_cpu.h"
#include "platform/testing/sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    unsigned long utime = 0, stime = 0;
    // After the name: state and 10 more fields, then utime and stime.
    std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                &utime, &stime);
    return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}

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
    using testing_support::percentile;
    using testing_support::thread_cpu;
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
    std::vector<double> ms;
    int lost = 0;
    for (int i = 0; i < requests; ++i) {
        const auto sent = Clock::now();
        if (!ask(++serial, 1000)) {
            ++lost;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    std::printf(
        "panelui 0x68/03 round trip, %d requests: median %.3f ms, p99 %.3f ms, "
        "%d unanswered\n",
        requests, percentile(ms, 0.5), percentile(ms, 0.99), lost);

    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double before = cpu_seconds_of(panel.pid());
    const auto threads_before = thread_cpu(panel.pid());
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    for (const auto& [name, after] : thread_cpu(panel.pid())) {
        double was = 0;
        for (const auto& [n, v] : threads_before)
            if (n == name) was = v;
        if (after - was > 0)
            std::printf("  thread %s: %.4f CPU s per s\n", name.c_str(),
                        (after - was) / idle_seconds);
    }
    const double idle = cpu_seconds_of(panel.pid()) - before;
    std::printf("panelui idle: %.4f CPU s per s (%d s)\n", idle / idle_seconds, idle_seconds);
    close(fd);
    return 0;
}
