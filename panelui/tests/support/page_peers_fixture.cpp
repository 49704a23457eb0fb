/*
 * Brings up the pages with a mixer peer, an engine link and a sandboxed device root. The
 * constructor waits for the mixer link before it builds the screens, then discards the start-up
 * traffic, so tests see only what their own actions send.
 */
#include "panelui/tests/support/page_peers_fixture.h"

#include "panelui/devices/usb_disk_table.h"
#include "panelui/mixer/a53_link_handler.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/overlay.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"

std::string PagePeersTest::key_folder(testing_support::SandboxRoot& root) {
    root.write("tmp/.keep", "");
    return root.path() + "/tmp";
}

PagePeersTest::PagePeersTest() : engine(engine_testing::FakeEngineLink::get()) {
    settings_records_clear();
    settings_defaults();
    user_pref_defaults();
    view_working_copy_reload();
    overlay_sizes_reset();
    soft_timer_table().clear();
    root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
    // Given relative to the device root, this names the same folder that the peer got as a full
    // path.
    mixer_link_key_path_set("/tmp");
    EXPECT_TRUE(peer.ok() && mixer_link_attach());
    peer.start();
    peer.inject_frame(0, 0, 0, 0, 0, mixer_link_port().tx_serial);  // the link comes up
    testing_support::wait_until(
        [] {
            // The peer's frame counts only once this side has parsed it, so each try polls the
            // link first.
            link_poll_a53();
            return mixer_link_up();
        },
        std::chrono::seconds(5));
    start_gui(true);
    engine.pump();
    engine.clear();
    peer.clear_received();
}

PagePeersTest::~PagePeersTest() {
    peer.stop();
    mixer_link_detach();
    mixer_link_key_path_set("");
    disk_table_clear();
    soft_timer_table().clear();
}

void PagePeersTest::disk_in() {
    root.write("sys/block/sda/dev", "8:0\n");
    root.write("etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
    root.write("run/media/udisk-sda1/.keep", "");
    // The refresh has to find exactly the one disk described above.
    ASSERT_EQ(disk_table_refresh(), 1);
}

std::vector<std::vector<int>> PagePeersTest::mixer_sent(uint8_t cmd, uint8_t sub) {
    std::vector<std::vector<int>> out;
    for (const mixer_testing::PeerFrame& f : peer.received(cmd, sub))
        out.push_back({f.frame.d1, f.frame.d2, f.frame.d3});
    return out;
}
