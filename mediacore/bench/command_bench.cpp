// Command round trip of the engine program: starts the built `mediacore` in a sandbox, sends
// 1,000 E1/01/00 requests to its command port on the loopback one after another and prints the
// median and 99th percentile of the time to each answer; then leaves it idle and prints its CPU
// time per second.
//
// Usage: command_bench [requests] [idle seconds]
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
#include "mediacore/tests/support/engine_program.h"
#include "platform/port_settings.h"
#include "platform/testing/bench_args.h"
#include "platform/testing/bench_measures.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frame, JSON text and its sum byte, as one datagram.
std::string json_request(uint8_t serial, uint8_t cmd, uint8_t code, uint8_t sub,
                         const std::string& json) {
    const size_t length = json.size() + 1;
    LinkFrame f{
        0, serial, cmd, code, sub, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
        0};
    const LinkFrameText text = frame_text(f, 'T');
    std::string bytes(text.data(), text.size());
    uint8_t sum = 0;
    for (char c : json)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return bytes + json + static_cast<char>(sum);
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
    // The programs it starts take the port settings of its environment: a bad one is named here.
    if (!host::port_settings_usable("command_bench")) return 2;
    using testing_support::bench_number;
    using testing_support::print_idle_cpu;
    using testing_support::print_round_trips;
    constexpr const char* kUsage = "usage: command_bench [requests] [idle seconds]";
    if (testing_support::bench_help_asked(argc, argv, kUsage)) return 0;
    int requests = 1000;
    int idle_seconds = 10;
    if (argc > 3 || (argc > 1 && !bench_number(argv[1], 1, requests, kUsage)) ||
        (argc > 2 && !bench_number(argv[2], 1, idle_seconds, kUsage)))
        return 2;
    // The engine is found next to this program (bin/ of the same build).
    const auto bin = std::filesystem::canonical("/proc/self/exe").parent_path();
    setenv("APPLIANCE_BUILD_DIR", bin.parent_path().c_str(), 1);

    testing_support::SandboxRoot root;
    const int port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), port});
    if (!engine.failure().empty()) {
        std::fprintf(stderr, "%s\n", engine.failure().c_str());
        return 1;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    auto ask = [&](uint8_t serial, int wait_ms) {
        const std::string bytes = json_request(serial, 0xE1, 0x01, 0x00, R"({"language":1})");
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return answer_of(fd, serial, wait_ms);
    };
    uint8_t serial = 0;
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i)
        up = ask(++serial, 200);
    if (!up) {
        std::fprintf(stderr, "the engine does not answer E1/01/00\n");
        return 1;
    }
    print_round_trips("engine E1/01/00", requests, serial, ask);
    print_idle_cpu("engine", engine.pid(), idle_seconds);
    close(fd);
    return 0;
}
