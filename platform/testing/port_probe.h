// Whether a server listens on a loopback port, for tests that wait for a program's server.
#pragma once

namespace testing_support {

// A TCP connection to `port` on 127.0.0.1 (its descriptor, close-on-exec), or -1.
int tcp_connect_loopback(int port);

// True when a TCP connection to `port` on 127.0.0.1 is taken now (a server listens there).
bool tcp_port_accepts(int port);

}  // namespace testing_support
