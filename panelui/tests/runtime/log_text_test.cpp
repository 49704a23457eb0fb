#include "panelui/runtime/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogText, MasksKeysBoundsAndHidesControlBytes) {
    struct Case {
        std::string in;
        size_t limit;
        const char* out;
    };
    const Case cases[] = {
        {R"({"rtmp":"rtmp://push.example/live/secret1","m3u8":"https://x/y/z.m3u8?t=1"})", 512,
         R"({"rtmp":"rtmp://push.example/live/****","m3u8":"https://x/y/****"})"},
        {"url rtmp://host only", 512, "url rtmp://host only"},
        {"a\nb\x01"
         "c",
         512, "a.b.c"},
        {"rtmp://h/app/key and more", 12, "rtmp://h/****..."},  // a cut URL masks its tail
        {"plain", 512, "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(log_text(c.in.data(), c.in.size(), c.limit), c.out) << c.in;
    EXPECT_EQ(log_text(nullptr, 5), "");
}

}  // namespace
