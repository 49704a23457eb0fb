// The device identifier: a build setting of 20 digits and capital letters, read one character at
// a time and carried whole by the common acknowledgement.
#include "mediacore/commands/device_uuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mediacore/commands/command_replies.h"

namespace {

TEST(DeviceUuid, TheBuildSettingIsTwentyDigitsAndCapitals) {
    EXPECT_EQ(std::strlen(device_uuid), kDeviceUuidLength);
    EXPECT_TRUE(device_uuid_valid(device_uuid));
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"PD20260000000000001A", true},   {"01234567890123456789", true},
        {"PD2026000000000001A", false},    // 19 characters
        {"PD20260000000000001AB", false},  // 21 characters
        {"pd20260000000000001a", false},   // small letters
        {"PD2026000000000000-A", false},  {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device_uuid_valid(c.text), c.valid) << c.text;
}

TEST(DeviceUuid, CharactersByPosition) {
    std::string joined;
    for (int i = 0; i < static_cast<int>(kDeviceUuidLength); ++i)
        joined.push_back(device_uuid_char(i));
    EXPECT_EQ(joined, device_uuid);
    for (int outside : {-1, 20, 21, 1000})
        EXPECT_EQ(device_uuid_char(outside), '\0') << outside;
}

TEST(DeviceUuid, TheAcknowledgementCarriesIt) {
    const int length = engine_ack_build();
    const std::string ack(json_reply_buffer(), static_cast<size_t>(length));
    EXPECT_EQ(ack,
              std::string(R"({"code":"0","deviceUuid":")") + device_uuid + R"(","msg":"success"})");
}

}  // namespace
