// The reason shown for a destination that could not be reached, by where the connect stopped and
// what the RTMP library said.
#include "mediacore/outputs/rtmp/rtmp_connect_reason.h"

#include <gtest/gtest.h>

namespace {

TEST(RtmpConnectReason, EachFailureHasItsOwnWords) {
    struct Case {
        RtmpConnectStage stage;
        const char* library_error;
        const char* reason;
    };
    const Case cases[] = {
        {RtmpConnectStage::Url, "", "not a usable RTMP URL"},
        {RtmpConnectStage::Resolve, "", "unknown host example.test"},
        {RtmpConnectStage::Connect,
         "RTMP_Connect0, failed to connect socket. 111 (Connection refused)",
         "refused: nothing listens on example.test:1935"},
        {RtmpConnectStage::Connect,
         "RTMP_Connect0, failed to connect socket. 101 (Network is unreachable)",
         "network unreachable for example.test:1935"},
        {RtmpConnectStage::Connect, "RTMP_Connect1, handshake failed.",
         "no answer from example.test:1935"},
        {RtmpConnectStage::Connect, "", "no answer from example.test:1935"},
        {RtmpConnectStage::Stream, "Closing connection: NetStream.Publish.BadName",
         "the server refused the stream (NetStream.Publish.BadName)"},
        {RtmpConnectStage::Stream, "RTMP_ReadPacket, failed to read RTMP packet header",
         "the server at example.test:1935 ended the connection: unknown application or stream "
         "key refused"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rtmp_connect_reason(c.stage, "example.test", 1935, c.library_error), c.reason)
            << c.library_error;
}

}  // namespace
