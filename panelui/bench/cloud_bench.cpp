// Round trip of a cloud command (a framed E1 language read published to the device's command
// topic, run by the remote-command poll, answered on its update topic through the publish
// thread) against a bare pub/sub echo through the same mosquitto, to show what the cloud path
// (command channel, JSON answer, message queue, 10 ms publish polling, QoS 1 delivery) adds. The
// test peers publish with QoS 0, so their own acknowledgement waits are not counted.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "panelui/app/module_hooks.h"
#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/cloud/cloud_settings.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_cmd.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/test_mosquitto.h"
#include "platform/testing/sandbox.h"

namespace {

constexpr const char* kSerial = "ABCDEFGHIJKLMNOPQRST";

std::string frame(uint8_t serial) {
    // <T addr serial E1 03 34 03 00 sum> followed by "{}" and its sum byte.
    const uint8_t bytes[7] = {0, serial, 0xE1, 3, 52, 3, 0};
    unsigned sum = 0;
    char text[20];
    int n = std::snprintf(text, sizeof text, "<T");
    for (uint8_t b : bytes) {
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%02X", b);
        sum += b;
    }
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%02X>", sum & 0xFF);
    return std::string(text) + "{}" + static_cast<char>('{' + '}');
}

bool wait_count(MqttPeer& peer, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (peer.received().size() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        remote_cmd_poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void BM_CloudCommandRoundTrip(benchmark::State& state) {
    testing_support::SandboxRoot root;
    root.write("/sys/class/net/eth0/carrier", "1");
    TestMosquitto broker;
    if (!broker.start()) {
        state.SkipWithError("no broker");
        return;
    }
    room_hooks_install();
    command_channels_init();
    std::memcpy(dev_info_get()->serial, kSerial, 20);
    setenv("PEMO_CLOUD_BROKER", broker.broker_setting().c_str(), 1);
    cloud_settings_reload();
    if (zel_state_pass(0, kSerial) != 1) {
        state.SkipWithError("no session");
        return;
    }
    MqttPeer cloud("tcp://127.0.0.1:" + std::to_string(broker.port()), "bench-cloud");
    cloud.connect();
    cloud.subscribe(std::string("edge_update/pemo_dax") + kSerial);
    size_t expected = 0;
    uint8_t serial = 0;
    for (auto _ : state) {
        if (state.range(0) > 0) {
            // Apart: the publish thread has finished waiting for the last delivery.
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
            state.ResumeTiming();
        }
        cloud.publish(std::string("edge_sub/pemo_dax") + kSerial, frame(++serial), 0);
        if (!wait_count(cloud, ++expected)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    zel_mqtt_close();
}

void BM_MosquittoEcho(benchmark::State& state) {
    TestMosquitto broker;
    if (!broker.start()) {
        state.SkipWithError("no broker");
        return;
    }
    const std::string uri = "tcp://127.0.0.1:" + std::to_string(broker.port());
    MqttPeer echo(uri, "bench-echo");
    MqttPeer cloud(uri, "bench-cloud");
    echo.connect();
    cloud.connect();
    echo.subscribe("ping");
    cloud.subscribe("pong");
    std::atomic<bool> stop{false};
    std::thread echoer([&] {
        size_t seen = 0;
        while (!stop) {
            const auto got = echo.received();
            for (; seen < got.size(); ++seen)
                echo.publish("pong", got[seen], 0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    size_t expected = 0;
    for (auto _ : state) {
        cloud.publish("ping", frame(1), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        ++expected;
        while (cloud.received().size() < expected && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    echoer.join();
}

BENCHMARK(BM_MosquittoEcho)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// Argument: pause between commands in ms. Back to back (0), each answer waits for the publish
// thread's delivery wait of the one before; 300 ms apart shows one command's own round trip.
BENCHMARK(BM_CloudCommandRoundTrip)
    ->Arg(0)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
