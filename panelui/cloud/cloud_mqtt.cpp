/*
 * Keeps one MQTT session to the broker and carries bytes both ways over it. The state thread logs
 * in through zel_mqtt_init, notices a loss and reconnects. zel_publish copies outgoing messages
 * into g_queue, and the publish thread takes them off and sends them one at a time; incoming ones
 * go from the library's callback through cloud_message_take to the command channels. g_online and
 * g_lost link these threads, and g_client_mutex guards the client handle. zel_mqtt_init raises
 * g_online last, because the queue, identity and client must exist before a message is queued or
 * sent.
 */
#include "panelui/cloud/cloud_mqtt.h"

#include <MQTTClient.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/appliance_story.h"
#include "common/time_util.h"
#include "panelui/cloud/cloud_http.h"
#include "panelui/cloud/cloud_settings.h"
#include "panelui/cloud/sha256.h"
#include "panelui/network/net_state.h"
#include "panelui/remote/command_channel.h"
#include "panelui/runtime/log_text.h"
#include "panelui/runtime/user_setting.h"
#include "platform/repeat_limit.h"
#include "platform/thread_start.h"

namespace {

// Goes in front of the serial in the client id, and so into the password and both topics: changing
// it gives the device another identity at the broker.
constexpr const char* kDeviceWord = "pemo_dax";
constexpr int kQos = 1;
constexpr int kKeepAliveS = 20;
constexpr int kConnectTimeoutS = 30;
constexpr int kDisconnectMs = 10000;
constexpr int kDeliveryWaitMs = 2000;
constexpr uint32_t kStatePeriodMs = 5000;
constexpr uint32_t kPublishPollMs = 10;
constexpr uint64_t kDropLinePeriodMs = 10000;

// Gates both ends of the queue: zel_publish adds and the publish thread takes messages off just
// while it is set.
std::atomic<bool> g_online{false};
// Asks state 2 of zel_state_pass for a reconnect; being offline is not enough to start one.
std::atomic<bool> g_lost{false};
std::atomic<int> g_state{0};
std::atomic<bool> g_publisher_running{false};
// Set from before a message is taken off the queue until its publication ended.
std::atomic<bool> g_publishing{false};
// The client handle and identity: written by the state thread while the publish thread waits on
// the online flag; the mutex keeps a reconnect from racing a publish.
std::mutex g_client_mutex;
MQTTClient g_client = nullptr;
CloudIdentity g_identity;
SafeList g_queue;

void print_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // Flushed per line so that the log is current even when stdout is a pipe or a file, which the
    // C library buffers in blocks.
    std::fflush(stdout);
}

// Connect options shared by connect and reconnect. The strings live in g_identity/settings.
struct ConnectOptions {
    MQTTClient_connectOptions options = MQTTClient_connectOptions_initializer;
    MQTTClient_SSLOptions ssl = MQTTClient_SSLOptions_initializer;
};

// Call with g_client_mutex held: the options take bare pointers into g_identity, not copies. They
// also point at the ssl member of the same object, so `o` must stay in place, uncopied, until
// MQTTClient_connect has returned.
void options_fill(ConnectOptions& o) {
    const CloudSettings& settings = cloud_settings();
    o.options.keepAliveInterval = kKeepAliveS;
    o.options.cleansession = 1;
    o.options.connectTimeout = kConnectTimeoutS;
    o.options.username = g_identity.client_id.c_str();
    o.options.password = g_identity.password.c_str();
    if (cloud_broker_is_tls(settings.broker)) {
        o.ssl.enableServerCertAuth = 1;
        o.ssl.verify = 1;  // host name
        o.ssl.trustStore = settings.tls_ca.empty() ? nullptr : settings.tls_ca.c_str();
        o.options.ssl = &o.ssl;
    }
}

// The caller holds g_client_mutex. This is needed after each connect, not just the first, because
// a clean session makes the broker forget earlier subscriptions.
int subscribe_locked() {
    print_line("Subscribing to topic %s\nfor client %s using QoS%d\n\n",
               g_identity.subscribe_topic.c_str(), g_identity.client_id.c_str(), kQos);
    return MQTTClient_subscribe(g_client, g_identity.subscribe_topic.c_str(), kQos);
}

// Messages the cloud never gets: the oldest ones a full queue drops, and those made while offline.
// Each is said when it starts, then at most once per kDropLinePeriodMs with a count; what was held
// back is said once the queue is empty again (online).
struct DropLines {
    std::mutex mutex;
    RepeatLimit full{kDropLinePeriodMs};
    RepeatLimit offline{kDropLinePeriodMs};
};

DropLines& drop_lines() {
    static DropLines lines;
    return lines;
}

// `which` picks the limiter, so full-queue and offline drops are counted apart. note() is called
// once per dropped message, not once per call, so that the counts are of messages.
void drops_note(RepeatLimit DropLines::*which, int dropped, const char* line) {
    DropLines& lines = drop_lines();
    std::lock_guard<std::mutex> lock(lines.mutex);
    for (int i = 0; i < dropped; ++i) {
        uint64_t count = 0;
        if (!(lines.*which).note(now_ms(), &count)) continue;
        print_line("%s%s\n", line, repeat_suffix(count, "dropped").c_str());
        // Answers the cloud never gets are part of the story; a cloud that is not reached is not
        // (an appliance without one would say so once a minute).
        if (which == &DropLines::full) story_note(line + repeat_suffix(count, "dropped"));
    }
}

// The publish thread calls this on each poll that finds the queue empty while online, so with
// nothing held back it must print nothing.
void drops_held_say() {
    DropLines& lines = drop_lines();
    std::lock_guard<std::mutex> lock(lines.mutex);
    if (const uint64_t held = lines.full.take_held()) {
        print_line("cloud send queue: %llu more messages dropped while it was full\n",
                   static_cast<unsigned long long>(held));
        story_note("cloud send queue: " + std::to_string(held) +
                   " more messages dropped while it was full");
    }
    if (const uint64_t held = lines.offline.take_held())
        print_line("cloud offline: %llu more messages not sent\n",
                   static_cast<unsigned long long>(held));
}

// Sends at most one message. It leaves the queue before the client is tried and is not put back,
// so a missing client or a refused publish loses it. The lock is held through the delivery wait: a
// reconnect, a close or an identity getter can block here for up to kDeliveryWaitMs, 2 seconds.
void publish_one(std::vector<char>& buffer) {
    const size_t taken = safe_list_pop_copy(&g_queue, buffer.data(), buffer.size());
    if (taken == 0) return;
    std::lock_guard<std::mutex> lock(g_client_mutex);
    if (!g_client) return;
    MQTTClient_message message = MQTTClient_message_initializer;
    message.payload = buffer.data();
    message.payloadlen = static_cast<int>(taken);
    message.qos = kQos;
    message.retained = 0;
    MQTTClient_deliveryToken token = 0;
    const int rc =
        MQTTClient_publishMessage(g_client, g_identity.publish_topic.c_str(), &message, &token);
    if (rc != MQTTCLIENT_SUCCESS) {
        print_line("Failed to publish message, return code %d\n", rc);
        return;
    }
    print_line(
        "Waiting for up to %d seconds for publication of %s\non topic %s for client with "
        "ClientID: %s\n",
        kDeliveryWaitMs / 1000, log_text(buffer.data(), taken).c_str(),
        g_identity.publish_topic.c_str(), g_identity.client_id.c_str());
    const int done = MQTTClient_waitForCompletion(g_client, token, kDeliveryWaitMs);
    print_line("Message with delivery token %d delivered,rc:%d\n", token, done);
}

void mqtt_publish_thread() {
    // Allocated once and reused for each message; its size is also the limit handed to the queue
    // for one copy.
    std::vector<char> buffer(kPublishBufferSize);
    for (;;) {
        if (g_online && safe_list_count(&g_queue) > 0) {
            g_publishing = true;
            publish_one(buffer);
            g_publishing = false;
        } else if (g_online) {
            drops_held_say();
        }
        // The pause follows a sent message as well as an idle poll, so at most 100 messages leave
        // per second and a full queue of 20 needs at least 200 ms.
        delay_ms(kPublishPollMs);
    }
}

void zel_state_thread() {
    // One byte longer than the serial and zeroed, so the copied bytes end in a terminator when the
    // array becomes a std::string.
    char serial[kSerialLength + 1] = {};
    std::memcpy(serial, dev_info_get()->serial, kSerialLength);
    delay_ms(kStatePeriodMs);
    int state = 0;
    for (;;) {
        state = zel_state_pass(state, serial);
        delay_ms(kStatePeriodMs);
    }
}

}  // namespace

// For word "pemo_dax", serial "123" and key "k" the client id is "pemo_dax123", the password is
// the hash of "pemo_dax123k" and the subscribe topic is "edge_sub/pemo_dax123". Only the client
// id, and with it the topics, is cut to 255 characters; the hash takes the uncut word and serial.
CloudIdentity cloud_identity_make(const std::string& device_word, const std::string& serial,
                                  const std::string& key) {
    CloudIdentity id;
    id.client_id = (device_word + serial).substr(0, 255);
    const std::string source = device_word + serial + key;
    uint8_t digest[32];
    cloud::sha256_digest(reinterpret_cast<const uint8_t*>(source.data()), source.size(), digest);
    id.password = cloud::sha256_hex(digest);
    id.subscribe_topic = "edge_sub/" + id.client_id;
    id.publish_topic = "edge_update/" + id.client_id;
    return id;
}

SafeList& cloud_msg_queue() {
    return g_queue;
}

bool zel_mqtt_online_get() {
    return g_online;
}
void zel_mqtt_online_set(bool online) {
    g_online = online;
}
bool zel_mqtt_lost_get() {
    return g_lost;
}
void zel_mqtt_lost_set(bool lost) {
    g_lost = lost;
}
// Returns a copy made under the lock, because zel_mqtt_init may assign the identity anew on a
// later login attempt.
std::string zel_client_id_get() {
    std::lock_guard<std::mutex> lock(g_client_mutex);
    return g_identity.client_id;
}
std::string zel_password_get() {
    std::lock_guard<std::mutex> lock(g_client_mutex);
    return g_identity.password;
}
int zel_state_get() {
    return g_state;
}

// Builds a new client, connects and subscribes. Every failure path leaves g_client null, so the
// next attempt starts clean and publish_one finds no half-made client. It does not touch g_online;
// zel_mqtt_init raises that after success.
int zel_mqtt_connect() {
    std::lock_guard<std::mutex> lock(g_client_mutex);
    print_line("---dbg %s,%d start connect to mqtt server\n", "zel_mqtt_connect", __LINE__);
    if (g_client) {  // a client of an earlier failed attempt
        MQTTClient_destroy(&g_client);
        g_client = nullptr;
    }
    const std::string uri = cloud_broker_uri(cloud_settings().broker);
    if (uri.empty()) return 1;
    int rc = MQTTClient_create(&g_client, uri.c_str(), g_identity.client_id.c_str(),
                               MQTTCLIENT_PERSISTENCE_NONE, nullptr);
    if (rc != MQTTCLIENT_SUCCESS) {
        print_line("Failed to create client, return code %d\n", rc);
        g_client = nullptr;
        return 1;
    }
    // The library accepts callbacks only while the client is not connected, so this comes before
    // MQTTClient_connect.
    rc = MQTTClient_setCallbacks(g_client, nullptr, zel_mqtt_conn_lost, zel_mqtt_msg_arrived,
                                 zel_mqtt_delivered);
    if (rc != MQTTCLIENT_SUCCESS) {
        print_line("Failed to set callbacks, return code %d\n", rc);
        MQTTClient_destroy(&g_client);
        g_client = nullptr;
        return 1;
    }
    ConnectOptions o;
    options_fill(o);
    rc = MQTTClient_connect(g_client, &o.options);
    if (rc != MQTTCLIENT_SUCCESS) {
        print_line("Failed to connect, return code %d\n", rc);
        MQTTClient_destroy(&g_client);
        g_client = nullptr;
        return 1;
    }
    rc = subscribe_locked();
    if (rc == MQTTCLIENT_SUCCESS) return 0;
    print_line("Failed to subscribe, return code %d\n", rc);
    rc = MQTTClient_disconnect(g_client, kDisconnectMs);
    if (rc != MQTTCLIENT_SUCCESS) print_line("Failed to disconnect, return code %d\n", rc);
    MQTTClient_destroy(&g_client);
    g_client = nullptr;
    return 1;
}

// Reuses the client that zel_mqtt_connect made and keeps it on failure, so that the next pass can
// try again. g_lost stays set until both connect and subscribe succeed. Raising g_online is left
// to zel_state_pass.
int zel_mqtt_reconnect() {
    std::lock_guard<std::mutex> lock(g_client_mutex);
    print_line("--- %s,%d start connect to mqtt server\n", "zel_mqtt_reconnect", __LINE__);
    if (!g_client) {
        g_lost = true;
        return 1;
    }
    ConnectOptions o;
    options_fill(o);
    int rc = MQTTClient_connect(g_client, &o.options);
    if (rc != MQTTCLIENT_SUCCESS) {
        g_lost = true;
        return 1;
    }
    rc = subscribe_locked();
    if (rc == MQTTCLIENT_SUCCESS) {
        print_line("success to subscribe, return code %d\n", rc);
        g_lost = false;
        return 0;
    }
    g_lost = true;
    // Connected but not subscribed would receive no commands, so the connection is given up and
    // the next attempt connects afresh.
    MQTTClient_disconnect(g_client, kDisconnectMs);
    return 1;
}

// Called again on each pass in state 0 until it succeeds. Each failure destroys the queue it set
// up, so the next call can initialise it again. The publish thread outlives a failed connect: it
// idles while g_online is false, and g_publisher_running keeps a retry from starting a second one.
int zel_mqtt_init(const char* device_word, const char* serial) {
    safe_list_init(&g_queue, kCloudQueueDepth);
    {
        std::lock_guard<std::mutex> lock(g_client_mutex);
        g_identity = cloud_identity_make(device_word, serial, cloud_settings().key);
    }
    print_line("zel mqtt init: device %s serial %s client %s topic %s\n", device_word, serial,
               g_identity.client_id.c_str(), g_identity.subscribe_topic.c_str());
    // No session without its publisher: the state thread tries again at a later pass.
    if (!g_publisher_running.exchange(true) && !host::thread_start_detached(mqtt_publish_thread)) {
        g_publisher_running = false;
        safe_list_destroy(&g_queue);
        return 1;
    }
    if (zel_mqtt_connect() != 0) {
        safe_list_destroy(&g_queue);
        return 1;
    }
    g_lost = false;
    g_online = true;
    return 0;
}

void zel_mqtt_idle() {}

void zel_mqtt_uninit() {
    g_online = false;
    g_lost = false;
    delay_ms(100);
    safe_list_destroy(&g_queue);
    delay_ms(200);
}

// The flags drop first, so the publish thread begins no further message; the lock then waits for
// one already being sent. With g_lost clear, state 2 makes no reconnect attempt afterwards. The
// queue is left as it is.
void zel_mqtt_close() {
    g_online = false;
    g_lost = false;
    std::lock_guard<std::mutex> lock(g_client_mutex);
    if (!g_client) return;
    MQTTClient_disconnect(g_client, 1000);
    MQTTClient_destroy(&g_client);
    g_client = nullptr;
}

// Returns without waiting for the network. Lengths above 0x7FFFFFFF are refused because the queue
// takes an int. With 20 messages waiting, the new one goes in and the oldest is dropped and
// reported.
void zel_publish(const uint8_t* message, size_t length) {
    if (!message || length == 0 || length > 0x7FFFFFFF) return;
    if (!g_online) {
        drops_note(&DropLines::offline, 1, "cloud offline: message not sent");
        return;
    }
    const int dropped = safe_list_push_copy(&g_queue, message, static_cast<int>(length), 1, 0, 0);
    static const std::string full_line = "cloud send queue full (" +
                                         std::to_string(kCloudQueueDepth) +
                                         " messages): the oldest message dropped";
    if (dropped > 0) drops_note(&DropLines::full, dropped, full_line.c_str());
}

bool zel_publish_flush(uint32_t within_ms) {
    const uint32_t since = static_cast<uint32_t>(now_ms());
    // An empty queue is not enough: the last message has already left it while publish_one still
    // waits for its delivery, and g_publishing covers that time.
    while (g_online && (g_publishing || safe_list_count(&g_queue) > 0)) {
        if (elapsed_ms(since, within_ms)) return false;
        delay_ms(kPublishPollMs);
    }
    return true;
}

// State 0 waits for the first login, 1 is a running session and 2 a lost one. A pass makes at most
// one step, so a loss seen in one pass is answered with a reconnect in the next, 5 seconds later.
// Messages still queued at the loss stay there and are sent once g_online is up again.
int zel_state_pass(int state, const std::string& serial) {
    switch (state) {
        case 0:
            // The tests run left to right and the login comes last, so it is attempted only with a
            // broker set, the carrier up and no session. The bind request follows this first
            // login, not a reconnect.
            if (!cloud_broker_uri(cloud_settings().broker).empty() && net_eth0_link_up() &&
                !g_online && zel_mqtt_init(kDeviceWord, serial.c_str()) == 0) {
                zel_bind_request();
                state = 1;
            }
            break;
        case 1:
            if (!g_online) {
                print_line("zel state can't connect to server ---\n");
                state = 2;
            }
            break;
        case 2:
            if (g_lost) {
                print_line("zel state need reconnect to server ---\n");
                if (zel_mqtt_reconnect() == 0) {
                    print_line("zel state re connected to server ---\n");
                    g_online = true;
                    state = 1;
                }
            }
            break;
        default:
            state = 0;
    }
    g_state = state;
    return state;
}

void zel_state_start() {
    // exchange tests and claims in one step, so two callers at once cannot start two state
    // threads.
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return;
    // Without the thread the program runs on without the cloud; a later call tries again.
    if (!host::thread_start_detached(zel_state_thread)) started = false;
}

// Runs on the MQTT library's thread. An empty message is logged but not handed on.
void cloud_message_take(const char* topic, size_t topic_length, const uint8_t* payload,
                        size_t length) {
    const char* text = reinterpret_cast<const char*>(payload);
    print_line("Message arrived\n");
    print_line("     topic: %s\n", log_text(topic, topic_length, 255).c_str());
    print_line("   message: %d, %s\n", static_cast<int>(length), log_text(text, length).c_str());
    // A command with a payload of up to 4096 bytes is longer than a channel's ring: the rest
    // waits in the channels' backlog until the main loop has read the first part. Nothing here
    // waits, so the client's thread goes on taking messages.
    if (payload && length > 0) IsrReceiveWhole(kSourceCloud, 0, payload, length);
}

int zel_mqtt_msg_arrived(void* /*context*/, char* topic, int topic_length,
                         MQTTClient_message* message) {
    const int length = message && message->payloadlen > 0 ? message->payloadlen : 0;
    const auto* payload = message ? static_cast<const uint8_t*>(message->payload) : nullptr;
    // The library passes length 0 for a topic without embedded NUL characters, hence the strlen; a
    // positive length is used as given.
    const size_t topic_size =
        topic ? (topic_length > 0 ? static_cast<size_t>(topic_length) : std::strlen(topic)) : 0;
    cloud_message_take(topic, topic_size, payload, static_cast<size_t>(length));
    // The callback owns the message and the topic and must free both. Returning 1 tells the
    // library that the message was handled; 0 would make it deliver the message again.
    MQTTClient_freeMessage(&message);
    MQTTClient_free(topic);
    return 1;
}

// g_lost is set before g_online is cleared, so a pass that sees the session offline already finds
// the reconnect request. No lock is taken, so a publish in progress does not hold up this
// callback.
void zel_mqtt_conn_lost(void* /*context*/, char* cause) {
    print_line("\nConnection lost\n");
    if (cause) print_line("     cause: %s\n", log_text(cause, std::strlen(cause), 255).c_str());
    g_lost = true;
    g_online = false;
}

void zel_mqtt_delivered(void* /*context*/, int token) {
    print_line("Message with token value %d delivery confirmed\n", token);
}
