// The media engine's command port for a running control program, on loopback: every frame that
// reaches it gets the answer the test's responder gives (by default the bare 0x68 acknowledgement
// with the frame's serial, which the link waits for), and every datagram is kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/link_frame.h"

namespace testing_support {

class FakeEnginePort {
  public:
    // The bytes to send back for one request frame; empty: nothing.
    using Responder = std::function<std::string(const LinkFrame& request)>;

    // On `port`, or on a free port when it is 0.
    explicit FakeEnginePort(int port = 0, Responder respond = bare_ack);
    ~FakeEnginePort();
    FakeEnginePort(const FakeEnginePort&) = delete;
    FakeEnginePort& operator=(const FakeEnginePort&) = delete;

    bool bound() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }
    // Whether any datagram so far holds `text`.
    bool heard(const std::string& text);

    // The bare acknowledgement of `request`.
    static std::string bare_ack(const LinkFrame& request);
    // An answer frame to `request` with its JSON payload (the text and one trailing byte).
    static std::string json_answer(const LinkFrame& request, const std::string& json);
    // An engine that takes what it is asked: the push and record switches and the streaming
    // configuration (a push, a record start and a format change are answered to the PC once the
    // engine answered them) get a JSON success; every other frame the bare acknowledgement.
    static std::string taking_answer(const LinkFrame& request);

  private:
    void listen();

    Responder respond_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> datagrams_;
    std::thread thread_;
};

}  // namespace testing_support
