// Whether a server listens on a loopback port, for tests that wait for a program's server.
#pragma once

namespace testing_support {

// True when a TCP connection to `port` on 127.0.0.1 is taken now (a server listens there).
bool tcp_port_accepts(int port);

}  // namespace testing_support
