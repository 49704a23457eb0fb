// The cloud state thread itself (a program of its own: the thread runs until the process ends).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/cloud/cloud_settings.h"
#include "panelui/remote/command_channel.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/test_mosquitto.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

constexpr const char* kStateThreadSerial = "ABCDEFGHIJKLMNOPQRST";

// The first login about 5 s after the thread starts, a reconnect within about 10 s of the
// broker's return.
TEST(CloudStateThread, ConnectsAndReconnects) {
    SandboxRoot root;
    root.write("/sys/class/net/eth0/carrier", "1");
    command_channels_init();
    auto broker = std::make_unique<TestMosquitto>();
    ASSERT_TRUE(broker->start());
    const int port = broker->port();
    setenv("PEMO_CLOUD_BROKER", broker->broker_setting().c_str(), 1);
    cloud_settings_reload();
    std::memcpy(dev_info_get()->serial, kStateThreadSerial, 20);
    zel_state_start();
    // The login marks the client online a moment before the pass records state 1.
    ASSERT_TRUE(wait_until([] { return zel_mqtt_online_get() && zel_state_get() == 1; },
                           std::chrono::seconds(30)));
    broker->stop();
    ASSERT_TRUE(wait_until([] { return !zel_mqtt_online_get(); }, std::chrono::seconds(30)));
    broker = std::make_unique<TestMosquitto>(nullptr, port);
    ASSERT_TRUE(broker->start());
    // Loss noticed within 5 s, a reconnect tried every 5 s: about 10 s, more on a loaded machine.
    ASSERT_TRUE(wait_until([] { return zel_mqtt_online_get(); }, std::chrono::seconds(60)));
    zel_mqtt_close();
}

}  // namespace
