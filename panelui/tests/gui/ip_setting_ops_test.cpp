// The IP Setting panel's operations that no widget reaches yet: the selection cleared, the DHCP
// flag set in memory, and the network lock taken and given back by hand.
#include <cstring>
#include <future>

#include "panelui/gui/pages/page_ip_setting.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "panelui/tests/support/setting_fixture.h"
#include "platform/command_runner.h"

namespace {

using setting_testing::SettingPageTest;

class IpSettingOps : public SettingPageTest {
  protected:
    IpSettingOps() {
        UserPref* p = user_pref_get();
        p->dhcp = 0;
        const uint8_t ip[4] = {10, 0, 0, 7};
        std::memcpy(p->ip, ip, 4);
        carrier(true);
        open_settings();
        focus(ui->setting_ip_item_btn);
        click(ui->setting_ip_item_btn);
        hx.run(10);
        host::clear_recorded();
    }
    static constexpr const char* kPrefFile = "run/media/udisk-mmcblk0p1/sddata/varivaUserPref.sav";
};

TEST_F(IpSettingOps, SelectionClearStopsTheSteps) {
    click(ui->setting_ip_4_btn);
    ASSERT_EQ(page_ip_setting_selected_octet(), 4);
    page_ip_setting_selection_clear();
    EXPECT_EQ(page_ip_setting_selected_octet(), 0);
    page_ip_setting_octet_step(78, 1);
    EXPECT_EQ(page_ip_setting_octets()[3], 7);
}

// Only the flag changes: nothing saved, nothing applied, but octet clicks now select nothing.
TEST_F(IpSettingOps, DhcpFlagSetInMemoryOnly) {
    page_ip_setting_dhcp_flag_set(5);
    EXPECT_EQ(user_pref_get()->dhcp, 1);
    EXPECT_FALSE(root.exists(kPrefFile));
    hx.run(1000, 50);
    EXPECT_EQ(recorded("udhcpc"), 0);
    EXPECT_EQ(recorded("ifconfig"), 0);
    click(ui->setting_ip_2_btn);
    EXPECT_EQ(page_ip_setting_selected_octet(), 0);
    page_ip_setting_dhcp_flag_set(0);
    EXPECT_EQ(user_pref_get()->dhcp, 0);
}

TEST_F(IpSettingOps, NetLockExcludesOtherThreads) {
    auto other_gets_it = [] {
        return std::async(std::launch::async,
                          [] {
                              std::unique_lock<std::mutex> lock(page_ip_setting_net_mutex(),
                                                                std::try_to_lock);
                              return lock.owns_lock();
                          })
            .get();
    };
    page_ip_setting_net_lock();
    EXPECT_FALSE(other_gets_it());
    page_ip_setting_net_unlock();
    EXPECT_TRUE(other_gets_it());
}

}  // namespace
