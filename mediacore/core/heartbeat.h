// The engine's heartbeat to the supervisor: "Hello" every 2 seconds on TCP 127.0.0.1:9999.
#pragma once

// Thread body; runs for ever.
void heartbeat_thread();

// Starts heartbeat_thread detached; prints "create thread failed...\r" when it cannot.
void heartbeat_start();
