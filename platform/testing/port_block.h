// A block of free ports for tests that move every port with one base setting (PEMO_PORT_BASE).
#pragma once

namespace testing_support {

// The first of `count` consecutive loopback ports, each free for both TCP and UDP at the time of
// the call, below the kernel's range for the local ends of connections; -1 when none was found.
int free_port_block(int count);

}  // namespace testing_support
