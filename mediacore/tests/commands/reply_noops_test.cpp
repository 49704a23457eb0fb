// The answer helpers' two (data, length) operations that nothing calls send nothing.
#include <gtest/gtest.h>

#include "mediacore/commands/command_replies.h"
#include "mediacore/tests/support/cmd_test_harness.h"

namespace {

TEST(ReplyNoops, SendNothing) {
    cmd_test::Harness harness;
    const uint8_t bytes[] = {'<', 'T', '0', '1'};
    reply_bytes_noop_1(bytes, sizeof bytes);
    reply_bytes_noop_2(bytes, sizeof bytes);
    reply_bytes_noop_1(nullptr, 0);
    EXPECT_TRUE(harness.datagrams().empty());
}

}  // namespace
