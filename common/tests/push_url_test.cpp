// The push URL rule both programs apply: what it takes, and the reason it gives for what it
// refuses.
#include "common/push_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PushUrl, Table) {
    struct Case {
        std::string url;
        const char* problem;  // nullptr: usable
    };
    const std::string nul_inside("rtmp://host/live/k\0ey", 22);
    const std::string longest = "rtmp://h/" + std::string(kPushUrlMax - 9, 'k');
    const Case cases[] = {
        {"rtmp://127.0.0.1:1935/live/n1", nullptr},
        {"rtmp://127.0.0.1/live/demo", nullptr},
        {"rtmps://live.example.com:443/app/key?token=1", nullptr},
        {"RTMP://Host_1.example-net/live", nullptr},
        {"rtmp://h", nullptr},
        {"rtmp://h:1/x", nullptr},
        {"rtmp://h:65535", nullptr},
        {longest, nullptr},
        {longest + "k", "is longer than 255 characters"},
        {"", "is empty"},
        {"ht tp://bad url", "holds a space or a control character"},
        {"rtmp://host/live/a b", "holds a space or a control character"},
        {"rtmp://host/live/x\r\n", "holds a space or a control character"},
        {"rtmp://host/live/\x7f", "holds a space or a control character"},
        {nul_inside, "holds a space or a control character"},
        {"http://127.0.0.1/live/x", "does not begin with rtmp:// or rtmps://"},
        {"rtmpt://127.0.0.1/live/x", "does not begin with rtmp:// or rtmps://"},
        {"rtmp:/127.0.0.1/live/x", "does not begin with rtmp:// or rtmps://"},
        {"127.0.0.1:1935/live/x", "does not begin with rtmp:// or rtmps://"},
        {"rtmp://", "names no host"},
        {"rtmps://", "names no host"},
        {"rtmp:///live/x", "names no host"},
        {"rtmp://:1935/live/x", "names no host"},
        {"rtmp://h_o.st/live/k@1", nullptr},
        {"rtmp://host/live?user=a@b", nullptr},
        {"rtmp://user@host/live",
         "has a user name or password before the host, which the RTMP client cannot send"},
        {"rtmp://user:pass@127.0.0.1/live/x",
         "has a user name or password before the host, which the RTMP client cannot send"},
        {"rtmp://:pass@127.0.0.1:1935/live/x",
         "has a user name or password before the host, which the RTMP client cannot send"},
        {"rtmp://[::1]:1935/live/x",
         "names an IPv6 address, which the RTMP client cannot connect to"},
        {"rtmp://[::ffff:127.0.0.1]/live",
         "names an IPv6 address, which the RTMP client cannot connect to"},
        {"rtmp://::1/live", "names no host"},
        {"rtmp://host]/live", "has a host name with a character no host name holds"},
        {"rtmp://127.0.0.1:99999/live/x", "has a port outside 1-65535"},
        {"rtmp://127.0.0.1:65536/live/x", "has a port outside 1-65535"},
        {"rtmp://127.0.0.1:0/live/x", "has a port outside 1-65535"},
        {"rtmp://127.0.0.1:/live/x", "has a port outside 1-65535"},
        {"rtmp://127.0.0.1:19350000000000000000/x", "has a port outside 1-65535"},
        {"rtmp://127.0.0.1:80x/live", "has a port outside 1-65535"},
        {"rtmp://127.0.0.1:-1/live", "has a port outside 1-65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const char* problem = push_url_problem(c.url);
        if (c.problem == nullptr) {
            EXPECT_EQ(problem, nullptr) << problem;
            EXPECT_TRUE(push_url_usable(c.url));
        } else {
            ASSERT_NE(problem, nullptr);
            EXPECT_STREQ(problem, c.problem);
            EXPECT_FALSE(push_url_usable(c.url));
        }
    }
}

TEST(PushUrl, BlankIsAnUnsetRowOnly) {
    for (const char* blank : {"", "rtmp://", "rtmps://", "RTMP://"})
        EXPECT_TRUE(push_url_blank(blank)) << blank;
    for (const char* set : {"rtmp://h", "rtmp:/", "abc", "rtmp:// ", "http://"})
        EXPECT_FALSE(push_url_blank(set)) << set;
}

}  // namespace
