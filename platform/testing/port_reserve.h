// A claim on a loopback port among every test process of this machine.
#pragma once

namespace testing_support {

// Claims `port` for this process's life: true when no other test process (of this suite or of
// another one running beside it, from another clone) holds it. Checking that a port is free says
// nothing about the next moment; two test programs picking ports at random would now and then
// pick the same one and find it taken when their program starts. The claim is an abstract Unix
// socket named after the port, held open until the process ends: the kernel frees it whatever
// way the process ends, and it is seen across mount namespaces (each suite has its own /tmp).
bool port_reserve(int port);

}  // namespace testing_support
