/*
 * Checks that an IPv4 address and a port pack into one 64-bit key and come back unchanged, with
 * the address as inet_pton stores it in the low 32 bits and the port above it.
 */
#include "common/source_key.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

TEST(SourceKey, AddressBytesLowPortAboveAndBack) {
    struct Case {
        const char* address;
        uint16_t port;
        uint64_t key;
    } cases[] = {
        {"127.0.0.1", 1001, (uint64_t{1001} << 32) | 0x0100007Fu},
        {"192.168.1.20", 65535, (uint64_t{65535} << 32) | 0x1401A8C0u},
        {"0.0.0.0", 0, 0},
    };
    for (const Case& c : cases) {
        in_addr address{};
        ASSERT_EQ(inet_pton(AF_INET, c.address, &address), 1);
        const uint64_t key = udp_source_key(address.s_addr, c.port);
        EXPECT_EQ(key, c.key) << c.address;
        // Both start at 1, so the all-zero row passes only if they are really written.
        uint32_t back = 1;
        uint16_t port = 1;
        udp_key_address(key, back, port);
        EXPECT_EQ(back, address.s_addr) << c.address;
        EXPECT_EQ(port, c.port) << c.address;
    }
}

}  // namespace
