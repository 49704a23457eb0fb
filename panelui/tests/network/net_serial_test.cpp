// The MAC address from the serial number, the commands it gives, and the serial's characters.
#include <gtest/gtest.h>

#include <array>

#include <cstring>
#include <string>
#include <vector>

#include "common/time_util.h"
#include "panelui/network/net_serial.h"
#include "panelui/runtime/user_setting.h"
#include "platform/command_runner.h"
#include "platform/testing/sandbox.h"

namespace {

// Follows a serial number from the shared device record to the MAC address and to the commands
// that set it. set_serial must fill the record before net_start_from_serial or serial_digit_get
// reads it. The fixture saves that record and restores it afterwards, so one test's serial does
// not reach the next, and mac_commands narrows the recorded commands to those for eth0 and the
// name server.
void set_serial(const char* text) {
    devInfo* d = dev_info_get();
    // Clearing first removes the tail of a longer serial. The copy stops at the field's size, so a
    // text that fills the field leaves no terminating zero.
    std::memset(d->serial, 0, sizeof d->serial);
    std::memcpy(d->serial, text, std::min(std::strlen(text), sizeof d->serial));
}

class NetSerial : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = *dev_info_get();
        // The empty delay keeps waits that go through this hook from taking real time.
        set_test_delay([](uint32_t) {});
        host::clear_recorded();
    }
    void TearDown() override {
        *dev_info_get() = saved;
        set_test_delay(nullptr);
        unsetenv("PEMO_NAME_SERVER");
    }
    std::vector<std::string> mac_commands() {
        std::vector<std::string> out;
        for (const std::string& c : host::recorded_commands())
            if (c.rfind("ifconfig eth0 ", 0) == 0 || c.rfind("echo nameserver", 0) == 0)
                out.push_back(c);
        return out;
    }
    devInfo saved;
    testing_support::SandboxRoot root;
};

TEST_F(NetSerial, MacAddressTable) {
    // The last six digits are read as a decimal number and its low 16 bits fill bytes 4 and 5,
    // high byte first: 57920 is 0xE240, so E2 and 40. 065536 wraps to 0 and gives the same address
    // as 000000.
    struct Case {
        const char* serial;
        bool present;
        uint8_t b4, b5;
    } cases[] = {
        {"2026000000001A123456", true, 0xE2, 0x40},  // 123456 mod 65536 = 57920
        {"2026000000001A000000", true, 0x00, 0x00},
        {"2026000000001A065535", true, 0xFF, 0xFF},
        {"2026000000001A065536", true, 0x00, 0x00},
        {"2026000000001A", false, 0, 0},  // character 14 is 0: no serial number
    };
    for (const Case& c : cases) {
        // Exactly 20 characters without room for a terminator, so the reader must go by position.
        // A shorter serial is padded with zeros.
        char serial[20] = {};
        std::memcpy(serial, c.serial, std::min<size_t>(std::strlen(c.serial), 20));
        std::array<uint8_t, 6> mac{};
        ASSERT_EQ(mac_from_serial(serial, &mac), c.present) << c.serial;
        if (!c.present) continue;
        EXPECT_EQ(mac[0], 0x8E);
        EXPECT_EQ(mac[3], 0x16);
        EXPECT_EQ(mac[4], c.b4) << c.serial;
        EXPECT_EQ(mac[5], c.b5) << c.serial;
    }
}

TEST_F(NetSerial, CommandsForASerialEndingIn123456) {
    set_serial("2026000000001A123456");
    net_start_from_serial();
    auto commands = mac_commands();
    ASSERT_GE(commands.size(), 4u);
    // The size is asserted before this, because resize would otherwise pad a short list with empty
    // strings.
    commands.resize(4);  // then the stored network settings
    EXPECT_EQ(commands, (std::vector<std::string>{
                            "echo nameserver 8.8.8.8 > /etc/resolv.conf",
                            "ifconfig eth0 down",
                            "ifconfig eth0 hw  ether  8e:1f:64:16:e2:40",
                            "ifconfig eth0 up",
                        }));
    EXPECT_EQ(net_mac_get(), (std::array<uint8_t, 6>{0x8E, 0x1F, 0x64, 0x16, 0xE2, 0x40}));
}

TEST_F(NetSerial, NoSerialLeavesTheMacAndAppliesThePreferences) {
    set_serial("");
    net_start_from_serial();
    for (const std::string& c : mac_commands()) {
        EXPECT_EQ(c.find("hw  ether"), std::string::npos) << c;
        // The redirect sign is part of the search, so a name server written through tee to the
        // same file does not count here.
        EXPECT_EQ(c.find("> /etc/resolv.conf"), std::string::npos) << c;
    }
    EXPECT_FALSE(host::recorded_commands().empty()) << "the stored network settings still apply";
    EXPECT_EQ(net_mac_get(), (std::array<uint8_t, 6>{})) << "no MAC address was set";
}

TEST_F(NetSerial, NameServerSettingMustBeAnAddress) {
    setenv("PEMO_NAME_SERVER", "1.1.1.1", 1);
    EXPECT_EQ(fallback_name_server(), "1.1.1.1");
    setenv("PEMO_NAME_SERVER", "1.1.1.1; rm -rf /", 1);
    EXPECT_EQ(fallback_name_server(), "8.8.8.8");
}

TEST_F(NetSerial, SerialDigitsWrapAtTwenty) {
    set_serial("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(serial_digit_get(0), 'A');
    EXPECT_EQ(serial_digit_get(19), 'T');
    EXPECT_EQ(serial_digit_get(20), 'A');
    // -1 must wrap to position 19. A plain remainder in C++ would leave it at -1.
    EXPECT_EQ(serial_digit_get(-1), 'T');
}

}  // namespace
