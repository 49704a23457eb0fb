// The tally server: a TCP server that answers every request of a client with the tally reply.
//
// One thread serves the connected clients one request at a time, so no client can hold the others
// up: a request is a read of at most kTallyRequestMaxBytes; a client that sends more (a flood or
// another protocol), does not take its replies, or stays silent for the idle time-out is dropped.
// At most kTallyMaxClients are kept; a further one takes the place of the client idle longest. The
// thread sleeps in poll() between events and never spins. When the port cannot be opened the
// server reports it and does not run; the control program goes on without tally.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct sockaddr_in;

#include "platform/repeat_limit.h"

constexpr int kTallyPort = 8099;
constexpr uint32_t kTallyIdleTimeoutMs = 10000;
constexpr uint32_t kTallyStartDelayMs = 5000;
constexpr size_t kTallyRequestMaxBytes = 64;
constexpr size_t kTallyMaxClients = 128;

class TallyServer {
  public:
    // `bind_address` is an IPv4 address text; "0.0.0.0" listens on every address.
    TallyServer(int port, std::string bind_address = "0.0.0.0",
                uint32_t idle_timeout_ms = kTallyIdleTimeoutMs);
    ~TallyServer();
    TallyServer(const TallyServer&) = delete;
    TallyServer& operator=(const TallyServer&) = delete;

    // Creates, binds and listens; prints the failing step and answers false when one fails.
    bool open();
    // open() (when not yet open) and the serving thread; false when the port could not be opened.
    // `realtime` asks for FIFO scheduling on the thread.
    bool start(bool realtime);
    // Ends the serving thread and closes every socket (tests; the program's server runs for ever).
    void stop();

    bool running() const { return thread_.joinable(); }

    // Tests: the next `count` client records cannot be made, as when memory is exhausted.
    void client_record_failures_set(int count) { record_failures_ = count; }

  private:
    struct Client {
        int fd;
        std::string address;
        int port;
        uint64_t last_ms;  // connection or last request
        bool sent_garbage;
    };
    void run();
    void accept_pending();
    // Keeps an accepted connection; false (printed, the connection closed) when its record cannot
    // be made. The other clients and the server go on.
    bool client_add(int fd, const sockaddr_in& peer);
    // Reads one client's bytes and answers them; false when the client is to be dropped.
    bool serve(Client& client, uint64_t now);
    void drop(size_t index, const char* why);
    // The poll time-out until the next idle client is due, -1 when there is none.
    int idle_wait_ms(uint64_t now) const;

    std::vector<Client> clients_;
    RepeatLimit drop_log_{10000};

    int port_;
    std::string bind_address_;
    uint32_t idle_timeout_ms_;
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::atomic<int> record_failures_{0};
    std::thread thread_;
};

// Soft-timer callback armed for kTallyStartDelayMs by the late start-up: starts the program's
// tally server on port 8099 with a real-time thread. A port that cannot be opened is reported and
// the program runs on without the server.
void tally_server_start();
