// The control program's heartbeat to the supervisor: "Hello" every 2 seconds on TCP
// 127.0.0.1:9998 while the main loop keeps raising the alive flag. A stalled main loop therefore
// stops the heartbeat and the supervisor restarts the program. Without a connection (no
// supervisor listens: it died and is being started again) it connects again every 2 seconds.
#pragma once

// Starts the heartbeat thread (detached); prints "create thread failed..." when it cannot.
void heartbeat_start();

// Raises the alive flag (main loop, every pass).
void heartbeat_alive_set();
