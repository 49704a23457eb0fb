// The engine's heartbeat to the supervisor: "Hello" every 2 seconds on TCP 127.0.0.1:9999.
#pragma once

#include "mediacore/runtime/tcp_client.h"

// Thread body; runs for ever.
void heartbeat_thread();

// One pass: sends "Hello"; when that fails (not connected, or the peer went away) connects again.
void heartbeat_pass(TcpClient& client, const char* address, int port);
