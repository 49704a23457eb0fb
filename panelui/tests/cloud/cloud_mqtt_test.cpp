/*
 * Tests the cloud's MQTT session from its parts upward: the SHA-256 code, the identity made from
 * the serial, the reading of the broker setting, then sessions against local brokers. Session
 * tests choose the broker through environment variables and a settings reload, then call
 * zel_state_pass() themselves, where 0 is not connected and 1 is connected. Incoming messages end
 * up in the cloud's command channel, and outgoing ones start at zel_publish(). The session
 * outlives a single call, so the fixture closes it after each test.
 */
#include "panelui/cloud/cloud_mqtt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "panelui/cloud/cloud_settings.h"
#include "panelui/cloud/sha256.h"
#include "panelui/remote/command_channel.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/test_mosquitto.h"
#include "panelui/tests/support/test_tls.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

// Twenty characters, which with the eight of "pemo_dax" make the 28 of the client id.
constexpr const char* kMqttSerial = "ABCDEFGHIJKLMNOPQRST";
constexpr const char* kClientId = "pemo_daxABCDEFGHIJKLMNOPQRST";
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// Only the digest comes from OpenSSL; the hex text is made by the code's own sha256_hex().
// Comparing the two helpers therefore tests the hashing, while the fixed vectors also test the hex
// form.
std::string openssl_sha256_hex(const std::string& bytes) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return cloud::sha256_hex(digest);
}

std::string own_sha256_hex(const std::string& bytes) {
    uint8_t digest[32];
    cloud::sha256_digest(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), digest);
    return cloud::sha256_hex(digest);
}

TEST(Sha256, FipsVectorsAndOpenSslAgree) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // The 56-letter input is the shortest length whose padding spills into a second block (56 + 1
    // + 8 = 65 bytes). The million letters fill exactly 15625 blocks of 64, so their padding takes
    // a block of its own.
    const Case cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(own_sha256_hex(c.input), c.digest) << c.input.substr(0, 20);
    // Every padding boundary around one and two blocks.
    std::string text;
    // The text gains one letter after each check, so its size equals length. With 55 bytes the
    // marker byte and the 8 length bytes still fit one block (55 + 1 + 8 = 64); 56 needs a second,
    // and 119 to 120 is the same step one block later.
    for (int length = 0; length < 200; ++length) {
        EXPECT_EQ(own_sha256_hex(text), openssl_sha256_hex(text)) << length;
        text += static_cast<char>('A' + length % 26);
    }
    // Fed in pieces, the same digest.
    cloud::Sha256Context context;
    cloud::SHA256_Init(&context);
    const std::string whole(1000, 'z');
    // Seven does not divide 64, so pieces straddle block edges and the context must keep the
    // remainder. 1000 bytes make 142 pieces of 7 and one of 6; the min keeps that last one inside
    // the string.
    for (size_t i = 0; i < whole.size(); i += 7)
        cloud::SHA256_Update(&context, reinterpret_cast<const uint8_t*>(whole.data()) + i,
                             std::min<size_t>(7, whole.size() - i));
    uint8_t digest[32];
    cloud::SHA256_Final(&context, digest);
    EXPECT_EQ(cloud::sha256_hex(digest), openssl_sha256_hex(whole));
}

TEST(CloudIdentity, FromTheSerial) {
    const CloudIdentity id = cloud_identity_make("pemo_dax", kMqttSerial, kKey);
    EXPECT_EQ(id.client_id, kClientId);
    EXPECT_EQ(id.client_id.size(), 28u);
    EXPECT_EQ(id.subscribe_topic, std::string("edge_sub/") + kClientId);
    EXPECT_EQ(id.publish_topic, std::string("edge_update/") + kClientId);
    // The hash runs over the client id followed directly by the key, with no separator.
    EXPECT_EQ(id.password, openssl_sha256_hex(std::string(kClientId) + kKey));
    // Checked separately because the expected password above uses the same hex conversion:
    // upper-case digits would pass that comparison.
    EXPECT_EQ(id.password.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(CloudSettings, BrokerUriAndHttpsBase) {
    struct Case {
        const char* setting;
        const char* uri;
        bool tls;
    };
    const Case cases[] = {
        {"", "", false},
        {"broker.local", "tcp://broker.local:1883", false},
        {"127.0.0.1:4000", "tcp://127.0.0.1:4000", false},
        {"tcp://10.0.0.2", "tcp://10.0.0.2:1883", false},
        {"ssl://cloud.local", "ssl://cloud.local:1883", true},
        {"ssl://cloud.local:8883", "ssl://cloud.local:8883", true},
        {"ssl://", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cloud_broker_uri(c.setting), c.uri) << c.setting;
        EXPECT_EQ(cloud_broker_is_tls(c.setting), c.tls) << c.setting;
    }
    EXPECT_EQ(cloud_https_base(""), "");
    EXPECT_EQ(cloud_https_base("svc.local:8443"), "https://svc.local:8443");
}

// A session against a broker of the test's own; the state thread's table is driven pass by pass.
struct CloudSession : ::testing::Test {
    // Holds the carrier file written by set_carrier(), so the link state is the test's choice and
    // not the machine's.
    SandboxRoot root;
    void SetUp() override {
        command_channels_init();
        set_carrier("1");
        setenv("PEMO_CLOUD_KEY", kKey, 1);
        unsetenv("PEMO_TLS_CA");
    }
    // Brokers are locals of the test bodies and are gone by now, so the close must cope with a
    // vanished broker. The reload at the end keeps this test's settings from reaching the next
    // one.
    void TearDown() override {
        zel_mqtt_close();
        unsetenv("PEMO_CLOUD_BROKER");
        unsetenv("PEMO_CLOUD_KEY");
        unsetenv("PEMO_TLS_CA");
        cloud_settings_reload();
    }
    void set_carrier(const char* value) { root.write("/sys/class/net/eth0/carrier", value); }
    void use_broker(const std::string& setting, const std::string& ca = "") {
        setenv("PEMO_CLOUD_BROKER", setting.c_str(), 1);
        // Without a CA the variable is left as it is, not cleared, so a CA from an earlier call in
        // the same test stays in force.
        if (!ca.empty()) setenv("PEMO_TLS_CA", ca.c_str(), 1);
        cloud_settings_reload();
    }
    // Passes of the state table until it reaches `state` (a pass every 200 ms).
    bool passes_until(int state, std::chrono::milliseconds timeout) {
        int current = zel_state_get();
        return wait_until(
            [&] {
                // Each pass gets the state the last one returned. At least one pass is made, even
                // if the session starts out in the wanted state.
                current = zel_state_pass(current, kMqttSerial);
                if (current == state) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return false;
            },
            timeout);
    }
    // Bytes that arrived in the cloud's command channel.
    std::string cloud_channel_bytes() {
        // Reading empties the channel: a second call returns only what has arrived since, so a
        // caller waiting for a whole frame must join the results.
        std::string bytes;
        for (int i = 0; i < kCommandChannelCount; ++i) {
            if (command_channel(i).type != kSourceCloud) continue;
            command_channel_handover_take(i);
            uint8_t b;
            while (command_channel_get(i, b) > 0)
                bytes += static_cast<char>(b);
        }
        return bytes;
    }
};

TEST_F(CloudSession, NoCarrierNoAttempt) {
    TestMosquitto broker;
    ASSERT_TRUE(broker.start());
    use_broker(broker.broker_setting());
    set_carrier("0");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(zel_state_pass(0, kMqttSerial), 0);
    EXPECT_FALSE(zel_mqtt_online_get());
    // The client id missing from the broker's log shows that no login was even tried, which the 0
    // alone would not tell.
    EXPECT_EQ(broker.log().find(kClientId), std::string::npos);
    set_carrier("1");
    // Same broker, carrier up: one pass now connects, so the carrier was all that held it back.
    EXPECT_EQ(zel_state_pass(0, kMqttSerial), 1);
}

// A message's bytes reach the command channel as they came; the console gets their console form,
// which stays UTF-8.
TEST_F(CloudSession, ARawMessageIsPrintedInItsConsoleForm) {
    // Five bytes: a lone FF, an "a", the valid pair C3 A9 and a C3 without its second byte. The
    // literal is split because "a" is a hex digit and would otherwise be read as part of the \xFF
    // escape.
    const std::string payload =
        "\xFF"
        "a\xC3\xA9\xC3";
    testing::internal::CaptureStdout();
    cloud_message_take("t", 1, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    const std::string out = testing::internal::GetCapturedStdout();
    // The 5 counts the bytes received, not the characters printed. The valid pair passes
    // unchanged, while FF and the unfinished C3 are written out as escapes.
    EXPECT_NE(out.find("message: 5, \\xFFa\xC3\xA9\\xC3"), std::string::npos) << out;
    EXPECT_EQ(out.find('\xFF'), std::string::npos) << out;
    EXPECT_EQ(cloud_channel_bytes(), payload);
}

TEST_F(CloudSession, EmptyBrokerLeavesTheClientIdle) {
    use_broker("");
    EXPECT_EQ(zel_state_pass(0, kMqttSerial), 0);
    EXPECT_FALSE(zel_mqtt_online_get());
}

TEST_F(CloudSession, LogsInRunsReceivedFramesAndPublishesAnswers) {
    TestMosquitto broker;
    ASSERT_TRUE(broker.start());
    use_broker(broker.broker_setting());

    // Offline: nothing is queued, and that is said.
    const uint8_t early[] = "early";
    testing::internal::CaptureStdout();
    // The length 5 leaves out the array's terminating zero.
    zel_publish(early, 5);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("cloud offline: message not sent\n"), std::string::npos) << said;
    EXPECT_EQ(safe_list_count(&cloud_msg_queue()), 0);

    ASSERT_EQ(zel_state_pass(0, kMqttSerial), 1);
    EXPECT_TRUE(zel_mqtt_online_get());
    // The broker is a separate process, so its log may trail the connection. This wait also
    // ensures that the login is logged before the search for the password.
    EXPECT_TRUE(wait_until([&] { return broker.log().find(kClientId) != std::string::npos; }));
    // The login's user name is the client id; the password never reaches the broker's log.
    EXPECT_EQ(broker.log().find(zel_password_get()), std::string::npos);

    // This peer plays the cloud with the topics mirrored: it listens where the device publishes
    // and publishes where the device listens. It subscribes before the device answers, so that the
    // answer is not missed.
    MqttPeer cloud("tcp://127.0.0.1:" + std::to_string(broker.port()), "test-cloud");
    ASSERT_TRUE(cloud.connect());
    ASSERT_TRUE(cloud.subscribe(std::string("edge_update/") + kClientId));
    const std::string frame = "<T0001E1030000008A>";
    ASSERT_TRUE(cloud.publish(std::string("edge_sub/") + kClientId, frame));
    std::string arrived;
    EXPECT_TRUE(wait_until([&] {
        // Appended, because each call drains the channel and the frame may arrive in parts.
        arrived += cloud_channel_bytes();
        return arrived == frame;
    })) << arrived;

    const std::string answer = "<F0001E1030000008B>{}a";
    zel_publish(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
    // The whole list is compared, so the answer must be the only message: the "early" one sent
    // while offline must not turn up late.
    EXPECT_TRUE(wait_until([&] { return cloud.received() == std::vector<std::string>{answer}; },
                           std::chrono::seconds(10)));
}

TEST_F(CloudSession, RefusedSubscriptionLeavesTheSessionNotConnected) {
    RefusingBroker broker;
    ASSERT_NE(broker.port(), 0);
    use_broker("127.0.0.1:" + std::to_string(broker.port()));
    EXPECT_EQ(zel_state_pass(0, kMqttSerial), 0);
    EXPECT_FALSE(zel_mqtt_online_get());
    EXPECT_EQ(safe_list_count(&cloud_msg_queue()), 0);
    EXPECT_EQ(zel_state_pass(0, kMqttSerial), 0);  // tried again
    // Two passes, two refusals: each pass makes a complete new attempt, and a refused subscription
    // does not stop later ones.
    EXPECT_EQ(broker.subscriptions_refused(), 2);
}

TEST_F(CloudSession, ReconnectsAfterTheBrokerRestarts) {
    auto broker = std::make_unique<TestMosquitto>();
    ASSERT_TRUE(broker->start());
    // Kept so that the second broker can listen on the same port; the settings are not changed
    // again in this test.
    const int port = broker->port();
    use_broker(broker->broker_setting());
    ASSERT_EQ(zel_state_pass(0, kMqttSerial), 1);
    broker->stop();
    // No state pass runs here, so the session has to notice the loss by itself.
    ASSERT_TRUE(wait_until([] { return !zel_mqtt_online_get(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(zel_mqtt_lost_get());
    // Queued while offline: nothing.
    const uint8_t during[] = "during";
    zel_publish(during, 6);
    EXPECT_EQ(safe_list_count(&cloud_msg_queue()), 0);

    // The new object is built before the old one is destroyed, so the port is free only because
    // stop() was called above.
    broker = std::make_unique<TestMosquitto>(nullptr, port);
    ASSERT_TRUE(broker->start());
    EXPECT_TRUE(passes_until(1, std::chrono::seconds(30)));
    EXPECT_TRUE(zel_mqtt_online_get());
    EXPECT_FALSE(zel_mqtt_lost_get());
}

TEST_F(CloudSession, TlsBrokerWithTheTestCaConnectsAForeignCaFails) {
    TestTls tls;
    ASSERT_TRUE(tls.ok());
    TestMosquitto broker(&tls);
    ASSERT_TRUE(broker.start());

    // The wrong CA goes first, against the same running broker: the connection that follows with
    // the right CA shows that the refusal was due to the CA and not to the broker.
    use_broker(broker.broker_setting(), tls.foreign_ca_cert());
    EXPECT_EQ(zel_state_pass(0, kMqttSerial), 0);
    EXPECT_FALSE(zel_mqtt_online_get());

    use_broker(broker.broker_setting(), tls.ca_cert());
    EXPECT_EQ(zel_state_pass(0, kMqttSerial), 1);
    EXPECT_TRUE(zel_mqtt_online_get());
}

}  // namespace
