// Stand-ins keep no record of every call: a program that runs for weeks on them stays the size it
// was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_cmd.h"
#include "panelui/remote/remote_hooks.h"
#include "panelui/runtime/pending_calls.h"
#include "panelui/tests/support/remote_cmd_fixture.h"
#include "panelui/tests/support/stand_ins.h"

using namespace remote_testing;

namespace {

// AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing there; the
// bounds on what is kept are checked in every build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentMeaningful = false;
#else
constexpr bool kResidentMeaningful = true;
#endif
#else
constexpr bool kResidentMeaningful = true;
#endif

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class StandInMemory : public RemoteCmdTest {};

void feed_source(uint32_t type, uint64_t key, const std::string& bytes) {
    IsrReceiveBuffer(type, key, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    remote_cmd_poll();
}

TEST_F(StandInMemory, HundredThousandCallsLeaveResidentMemoryFlat) {
    mcu_update_stream_status_force(0);
    std::string block(1024, 'b');
    unsigned sum = 0;
    for (char c : block)
        sum += static_cast<uint8_t>(c);
    block.push_back(static_cast<char>(sum));
    const std::string glyphs = frame_text_of('T', 0x69, 50, 0, 0, 0);
    const std::string json = frame_text_of('T', 0xE0, 3, 0, 3, 0) + "{}" + "\xF6";
    // Warm up: every path once, so that buffers that are allocated once are there.
    for (int i = 0; i < 1000; ++i) {
        pending_note("warm-up %d", i);
        feed_source(kSourceCloud, 0, glyphs);
    }
    const long before = resident_kib();
    for (int i = 0; i < 100000; ++i) {
        feed_source(kSourceCloud, 0, glyphs);  // a noted call (its answer is not sent to the cloud)
        if (i % 5 == 0) feed_source(kSourceCloud, 0, json);
        if (i % 5 == 0) {
            // Firmware blocks n = 1, 2, ...: each is fed to the upload stand-in.
            const uint16_t n = static_cast<uint16_t>(1 + i / 5);
            feed_source(kSourceCloud, 0,
                        frame_text_of('T', 0x9A, 0xA0, 0, static_cast<uint8_t>(n),
                                      static_cast<uint8_t>(n >> 8)) +
                            block);
        }
        const uint8_t message[] = "published";
        remote_hooks().zel_publish(message, sizeof message);
    }
    const long grown = resident_kib() - before;
    EXPECT_LE(pending_calls().size(), 2 * kPendingCallsKept);
    EXPECT_LE(zel_published().size(), kPublishedKept);
    EXPECT_LE(mcu_update_stream_fed().size(), kFedKept);
    EXPECT_EQ(mcu_update_stream_fed_count(), 20000u);
    // 20,000 blocks alone would be 20 MB if they were kept.
    if (kResidentMeaningful) {
        EXPECT_LT(grown, 4096) << "resident memory grew by " << grown << " KiB";
    }
}

}  // namespace
