// A mosquitto broker of the test's own on a free loopback port, plain TCP or TLS (test CA), with
// its log (connections and subscriptions) in a temporary folder. Killed when the object goes.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "panelui/tests/support/test_tls.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

class TestMosquitto {
  public:
    // Plain TCP without `tls`; TLS with the server certificate of `tls` otherwise. A port of 0
    // takes a free one (give the old port to start a broker again where clients expect it).
    explicit TestMosquitto(const TestTls* tls = nullptr, int port = 0);

    ~TestMosquitto();
    bool start();  // waits until the port accepts
    void stop();
    bool running() { return process_ && process_->running(); }
    int port() const { return port_; }
    // "127.0.0.1:<port>", or "ssl://localhost:<port>" for TLS.
    std::string broker_setting() const;
    std::string log() const;

  private:
    testing_support::TempDir dir_;
    const TestTls* tls_;
    int port_;
    std::unique_ptr<testing_support::ChildProcess> process_;
};

// A broker that accepts every login and refuses every subscription (SUBACK 0x80), which
// mosquitto does not do for MQTT 3.1.1 clients. One client at a time; runs on its own thread.
class RefusingBroker {
  public:
    RefusingBroker();
    ~RefusingBroker();
    int port() const { return port_; }
    int subscriptions_refused() const { return refused_; }

  private:
    void serve();
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> refused_{0};
    std::thread thread_;
};

// A subscriber/publisher peer through the Paho client (stands in for the cloud).
class MqttPeer {
  public:
    MqttPeer(const std::string& uri, const std::string& client_id);
    ~MqttPeer();
    bool connect();
    bool subscribe(const std::string& topic);
    // QoS 1 waits for the broker's acknowledgement; QoS 0 returns once sent.
    bool publish(const std::string& topic, const std::string& payload, int qos = 1);
    // Messages received so far (thread-safe copy).
    std::vector<std::string> received();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
