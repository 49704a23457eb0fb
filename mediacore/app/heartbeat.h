// The engine's heartbeat to the supervisor: "Hello" every 2 seconds on TCP 127.0.0.1:9999.
#pragma once

#include <atomic>

#include "mediacore/runtime/tcp_client.h"

// Thread body; runs for ever.
void heartbeat_thread();
// The same until `running` is false (seen after the current 2-second pause; tests).
void heartbeat_run(const std::atomic<bool>& running);

// One pass: sends "Hello"; when that fails (not connected, or the peer went away) connects again.
void heartbeat_pass(TcpClient& client, const char* address, int port);
