// The tally server: a TCP server that answers every read of its one client with the tally reply.
//
// One client is served at a time; others wait in the listen queue. A client that stays silent for
// the idle time-out is dropped so that the next one can be served. When the port cannot be opened
// the server reports it and does not run; the control program goes on without tally.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

constexpr int kTallyPort = 8099;
constexpr uint32_t kTallyIdleTimeoutMs = 10000;
constexpr uint32_t kTallyStartDelayMs = 5000;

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

  private:
    void run();
    // Serves one accepted client until it closes, fails or stays idle too long.
    void serve(int client, const std::string& address, int port);
    // Waits for `fd` to become readable: 1 readable, 0 timed out, -1 stop requested or error.
    int wait_readable(int fd, int timeout_ms);

    int port_;
    std::string bind_address_;
    uint32_t idle_timeout_ms_;
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Soft-timer callback armed for kTallyStartDelayMs by the late start-up: starts the program's
// tally server on port 8099 with a real-time thread. A port that cannot be opened is reported and
// the program runs on without the server.
void tally_server_start();
