#include "platform/testing/port_reserve.h"
#include "platform/testing/port_block.h"
#include "platform/testing/sandbox.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// Whether another process (as another test program would be) can claim `port`.
bool another_process_claims(int port) {
    const pid_t child = fork();
    if (child == 0) _exit(port_reserve(port) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A port handed out to one test program is never handed to another one running beside it, while
// the first lives: every way of picking ports claims them.
TEST(PortReserve, APortHandedOutIsNoOtherTestProcesssPort) {
    struct Pick {
        const char* how;
        int first;
        int count;
    };
    const Pick picks[] = {{"tcp", free_tcp_port(), 1},
                          {"udp", free_udp_port(), 1},
                          {"block", free_port_block(14), 14}};
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.how);
        ASSERT_GT(p.first, 0);
        for (int port = p.first; port < p.first + p.count; ++port) {
            EXPECT_FALSE(another_process_claims(port)) << port;
            EXPECT_FALSE(port_reserve(port)) << port;
        }
    }
}
