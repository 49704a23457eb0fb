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
        // Bytes that are no part of a UTF-8 character are written out; characters stay.
        {"caf\xC3\xA9 \xE4\xB8\xAD", 512, "caf\xC3\xA9 \xE4\xB8\xAD"},
        {"\xFF\xFE"
         "ab",
         512, R"(\xFF\xFEab)"},
        {"\xC0\xAF", 512, R"(\xC0\xAF)"},                  // overlong '/'
        {"\xED\xA0\x80", 512, R"(\xED\xA0\x80)"},          // a surrogate
        {"\xF4\x90\x80\x80", 512, R"(\xF4\x90\x80\x80)"},  // above U+10FFFF
        {"ab\xE4\xB8", 512, R"(ab\xE4\xB8)"},              // cut short by the sender
        {"ab\xE4\xB8\xAD"
         "cd",
         4, "ab..."},  // the limit takes no half character
        {"ab\xE4\xB8\xAD"
         "cd",
         5, "ab\xE4\xB8\xAD..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(log_text(c.in.data(), c.in.size(), c.limit), c.out) << c.in;
    EXPECT_EQ(log_text(nullptr, 5), "");
}

}  // namespace
