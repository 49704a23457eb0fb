// The cloud session: identity, the MQTT client, the publish thread and the state thread.
//
// The state thread waits for the Ethernet carrier, logs in to the broker with the device's
// serial-derived identity, subscribes to "edge_sub/<client id>" and watches the session, trying a
// reconnect every 5 s after a loss. Received messages are remote-command bytes: they go to the
// command channels (source type 4) and are executed and answered by the main loop. Answers are
// queued by zel_publish (main thread) on CloudMsgQueue and sent to "edge_update/<client id>" by
// the publish thread. The password, its source and the login constant are never logged.
//
// Threads: the state thread (one pass per 5 s), the publish thread (10 ms polling) and the MQTT
// library's callback thread. The online and lost flags are atomic; the identity is written only
// by zel_mqtt_init before the threads that read it start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <MQTTClient.h>

#include "common/safe_list.h"

constexpr int kCloudQueueDepth = 20;
constexpr size_t kPublishBufferSize = 102400;

struct CloudIdentity {
    std::string client_id;
    std::string password;  // 64 lower-case hex digits
    std::string subscribe_topic;
    std::string publish_topic;
};
// Client id = word + serial; password = SHA-256 of word + serial + key as hex.
CloudIdentity cloud_identity_make(const std::string& device_word, const std::string& serial,
                                  const std::string& key);

// Session (see the header's contract). 0 on success, 1 on failure.
int zel_mqtt_init(const char* device_word, const char* serial);
int zel_mqtt_connect();
int zel_mqtt_reconnect();
void zel_mqtt_uninit();
// An operation of the session module that does nothing.
void zel_mqtt_idle();
// Disconnects and destroys the client and clears the flags (tests and tools; the program's
// session runs until it ends).
void zel_mqtt_close();
// Queues a copy for the publish thread while online; dropped otherwise.
void zel_publish(const uint8_t* message, size_t length);
// Waits, at most `within_ms`, until the publish thread has sent everything queued (the program
// stops: its last answers still reach the cloud). False when some is left.
bool zel_publish_flush(uint32_t within_ms);

bool zel_mqtt_online_get();
void zel_mqtt_online_set(bool online);
bool zel_mqtt_lost_get();
void zel_mqtt_lost_set(bool lost);
std::string zel_client_id_get();
std::string zel_password_get();
SafeList& cloud_msg_queue();

// The state thread, started once at start-up (after the command channels exist). An empty broker
// setting leaves it idle.
void zel_state_start();
// One pass of the state thread's table (tests drive it without the 5 s sleep); the new state.
int zel_state_pass(int state, const std::string& serial);
int zel_state_get();

// What the message callback does with a message: logs it (bounded, keys masked) and hands the
// payload to the command channels as the cloud's (source type 4).
void cloud_message_take(const char* topic, size_t topic_length, const uint8_t* payload,
                        size_t length);

// The library callbacks.
int zel_mqtt_msg_arrived(void* context, char* topic, int topic_length, MQTTClient_message* message);
void zel_mqtt_conn_lost(void* context, char* cause);
void zel_mqtt_delivered(void* context, int token);
