// Round trip of a camera command that waits for its completion (wait mode 2: the fake camera
// answers an acknowledgement and a completion, each its own datagram) against a bare UDP echo on
// the loopback, to show what the VISCA layer (framing, receive thread, reply queue, lock) adds.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "panelui/network/camera_control.h"
#include "panelui/network/visca.h"
#include "panelui/tests/support/fake_visca_camera.h"
#include "platform/host_paths.h"
#include "platform/port_settings.h"
#include "platform/testing/sandbox.h"

namespace {

void BM_ViscaCommandWaitCompletion(benchmark::State& state) {
    testing_support::SandboxRoot root;
    testing_support::FakeViscaCamera camera;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    camera_control_test_reset();
    camera_port_set(0, camera.port());
    camera_ip_set(0, loopback);
    camera_enable_set(0, 1);
    camera_channel_set(0);
    int failed = 0;
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> guard(camera_lock());
        ViscaContext ctx;
        ctx.wait_mode = kViscaWaitCompletion;
        camera_slot_clear(0);
        if (visca_zoom_stop(ctx, 1) != kViscaOk) ++failed;
    }
    state.counters["failed"] = failed;
}

void BM_LoopbackUdpEcho(benchmark::State& state) {
    const int server = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        uint8_t buffer[64];
        while (!stop.load()) {
            pollfd p{server, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            sockaddr_in from{};
            socklen_t from_length = sizeof from;
            const ssize_t n = recvfrom(server, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&from), &from_length);
            if (n > 0)
                sendto(server, buffer, static_cast<size_t>(n), 0,
                       reinterpret_cast<sockaddr*>(&from), from_length);
        }
    });
    const int client = socket(AF_INET, SOCK_DGRAM, 0);
    const uint8_t packet[] = {0x81, 0x01, 0x04, 0x07, 0x00, 0xFF};
    uint8_t reply[64];
    for (auto _ : state) {
        sendto(client, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&address),
               sizeof address);
        benchmark::DoNotOptimize(recv(client, reply, sizeof reply, 0));
    }
    stop.store(true);
    echo.join();
    close(client);
    close(server);
}

}  // namespace

BENCHMARK(BM_ViscaCommandWaitCompletion)->UseRealTime();
BENCHMARK(BM_LoopbackUdpEcho)->UseRealTime();

int main(int argc, char** argv) {
    // The VISCA side reads the port settings of its environment: a bad one is named here.
    if (!host::port_settings_usable("visca_bench")) return 2;
    // Before the console is taken away: --help prints the usage, an unknown argument is refused.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    // The VISCA layer prints every datagram; the figures go to the error stream.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    host::set_port(kViscaPort, testing_support::free_udp_port());
    testing_support::SandboxRoot root;
    if (!visca_udpecho_init()) return 1;
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    visca_udpecho_shutdown();
    return 0;
}
