// The stream address store: its defaults, slot and setting access with their refusals, the
// changed flag's watcher and the rtmp.ini synchroniser on a sandboxed device root.
#include "panelui/engine/stream_addrs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/time_util.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

// The store is shared by all tests in the process. Init resets it but also starts the watcher, so
// SetUp stops that again and the tests drive watch steps and file passes by hand.
class StreamAddrsTest : public testing::Test {
  protected:
    void SetUp() override {
        stream_addrs_init();
        stream_addrs_stop();  // the store at its defaults, no watcher
    }
    void TearDown() override { stream_addrs_stop(); }
};

TEST_F(StreamAddrsTest, DefaultsAfterInit) {
    // Puts other values in first, so that the defaults below prove a reset and not just an
    // untouched store.
    stream_addrs_set("rtmp://x/live/k", "https://p/1", "https://p/2");
    stream_addrs_init();
    const StreamAddrs a = stream_addrs_get();
    EXPECT_EQ(a.name, "pemo_dax");
    for (int slot = 0; slot < kStreamUrlSlots; ++slot) {
        EXPECT_EQ(a.local[slot].url, "rtmp://");
        EXPECT_EQ(a.cloud[slot].url, "rtmp://");
        EXPECT_EQ(a.cloud[slot].in_use, 0);
    }
    EXPECT_EQ(a.play_url_1, "https://");
    EXPECT_EQ(a.settings, (std::array<int32_t, kStreamSettings>{0, 0, 8000, 1, 100, 850}));
    EXPECT_FALSE(a.changed);
    EXPECT_TRUE(stream_addrs_watching());
    stream_addrs_stop();  // returns at once although the watcher waits 10 s before its first pass
    EXPECT_FALSE(stream_addrs_watching());
}

TEST_F(StreamAddrsTest, SlotsAndSettingsWithTheirRefusals) {
    EXPECT_TRUE(stream_addrs_url_set(0, 3, "rtmp://a/live/1", true));
    EXPECT_EQ(stream_addrs_url_get(0, 3), "rtmp://a/live/1");
    EXPECT_TRUE(stream_addrs_url_in_use(0, 3));
    EXPECT_TRUE(stream_addrs_get().changed);
    struct Bad {
        const char* what;
        int table, slot;
        std::string url;
    };
    // Each row breaks one limit: tables are 0 and 1, slots 0 to 3, and 1024 characters are already
    // too many.
    const Bad bad[] = {
        {"table 2", 2, 0, "rtmp://b"},
        {"slot 4", 1, 4, "rtmp://b"},
        {"slot -1", 0, -1, "rtmp://b"},
        {"1024 characters", 1, 0, std::string(1024, 'u')},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(stream_addrs_url_set(b.table, b.slot, b.url, true)) << b.what;
        // A table or slot that does not exist reads as an empty string. The overlong URL names a
        // real slot, which must still hold its default.
        EXPECT_EQ(stream_addrs_url_get(b.table, b.slot),
                  b.table > 1 || b.slot < 0 || b.slot > 3 ? "" : "rtmp://")
            << b.what;
    }
    EXPECT_TRUE(stream_addrs_setting_set(5, 900));
    EXPECT_EQ(stream_addrs_setting_get(5), 900);
    // Settings are numbered 0 to 5. Reading any other number gives -1.
    EXPECT_FALSE(stream_addrs_setting_set(6, 1));
    EXPECT_EQ(stream_addrs_setting_get(6), -1);
    EXPECT_EQ(stream_addrs_setting_get(-1), -1);
}

TEST_F(StreamAddrsTest, ChangedFlagClearsHalfASecondAfterItRose) {
    // The clock is pinned only while the setting is stored, because that call stamps the rise of
    // the flag. The watch steps below get their time as an argument.
    set_test_clock(+[]() -> uint64_t { return 50000; });  // the flag rises at 50000
    stream_addrs_setting_set(0, 1);
    set_test_clock(nullptr);
    struct Step {
        uint32_t at;
        bool changed;
    };
    // The limit is inclusive: 499 ms after the rise the flag still stands, at 500 ms it drops. The
    // times must ascend, as all steps act on the same flag.
    for (const Step s : {Step{50100, true}, Step{50499, true}, Step{50500, false}}) {
        stream_addrs_watch_step(s.at);
        EXPECT_EQ(stream_addrs_get().changed, s.changed) << s.at;
    }
}

// Adds a sandboxed root for the USB and device files. As a member, it outlives TearDown, so the
// watcher is stopped before the root goes away.
class StreamAddrsFile : public StreamAddrsTest {
  protected:
    void write_usb(const std::string& text) {
        // mkdir makes one level at a time, so the parent comes first. On a second call it merely
        // fails, and the file is written anew.
        mkdir((root.path() + "/mnt").c_str(), 0755);
        mkdir((root.path() + "/mnt/udisk").c_str(), 0755);
        std::ofstream(host::device_path(kStreamIniUsb)) << text;
    }
    // A missing file gives an empty string, just as an empty one does.
    std::string device_file() {
        std::ifstream in(host::device_path(kStreamIniDevice));
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    testing_support::SandboxRoot root;
};

TEST_F(StreamAddrsFile, NewUrlsComeInAndEveryUrlIsWrittenBack) {
    // The synchroniser does not create the device file's directory; without it the pass fails, as
    // the next test shows.
    mkdir((root.path() + "/usr").c_str(), 0755);
    mkdir((root.path() + "/usr/bin").c_str(), 0755);
    stream_addrs_set("rtmp://cloud/live/c", nullptr, nullptr);
    // Mixed line endings: the carriage return must not end up in a stored URL.
    write_usb(
        "short\r\nrtmp://one/live/1\r\nrtmp://cloud/live/c\nrtmp://two/live/2\nrtmp://three\n");
    EXPECT_EQ(stream_addrs_sync_file(),
              2);  // at most two a time; "short" and the known one skipped
    EXPECT_EQ(stream_addrs_url_get(0, 0), "rtmp://one/live/1");
    EXPECT_EQ(stream_addrs_url_get(0, 1), "rtmp://two/live/2");
    EXPECT_EQ(stream_addrs_url_get(0, 2), "rtmp://");
    EXPECT_EQ(device_file(), "rtmp://one/live/1\nrtmp://two/live/2\nrtmp://cloud/live/c\n");
    // A second pass takes what is left.
    EXPECT_EQ(stream_addrs_sync_file(), 1);
    // The USB file is unchanged, but its first two URLs are now known, so only the third is new
    // and takes the next unused slot.
    EXPECT_EQ(stream_addrs_url_get(0, 2), "rtmp://three");
}

TEST_F(StreamAddrsFile, MissingFilesAreReported) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(stream_addrs_sync_file(), -1);  // no USB file
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open rtmp set file wrong\n");
    write_usb("rtmp://one/live/1\n");
    testing::internal::CaptureStdout();
    // Both failures answer -1, and only the printed line tells them apart. The USB file now opens,
    // so this pass gets as far as writing.
    EXPECT_EQ(stream_addrs_sync_file(), -1);  // no /usr/bin below the root
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to open file\n");
}

}  // namespace
