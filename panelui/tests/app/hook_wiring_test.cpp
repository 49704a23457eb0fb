// The control program's wiring: after module_hooks_install no entry of the tables through which
// the lower rooms, the pages and the cloud commands reach the rooms above is still a stand-in
// that notes the call or does nothing, no binder bound a callback to a widget that was not
// built, and the records of widgets (the front panel's record of the screens, which the panel
// tests fill with plain screens, and the tips pop-up's widgets) hold every screen and widget of
// the screens the program built.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "panelui/app/module_hooks.h"
#include "panelui/cloud/update_monitor.h"
#include "panelui/devices/board_link.h"
#include "panelui/devices/device_hooks.h"
#include "panelui/gui/pages/binders.h"
#include "panelui/gui/pages/page_hooks.h"
#include "panelui/gui/pages/page_panel_ops.h"
#include "panelui/gui/pages/page_setting_hooks.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/mixer/a53_link_handler.h"
#include "panelui/mixer/mixer_hooks.h"
#include "panelui/panel/key_test.h"
#include "panelui/panel/keypad.h"
#include "panelui/panel/panel_screens.h"
#include "panelui/remote/remote_hooks.h"
#include "panelui/remote/zel_ops.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/testing/sandbox.h"

namespace {

using Slots = std::vector<uintptr_t>;

// A table of function pointers as its entries in declaration order.
template <typename Table>
Slots slots_of(const Table& table) {
    static_assert(sizeof(Table) % sizeof(uintptr_t) == 0, "a table holds only pointers");
    Slots s(sizeof(Table) / sizeof(uintptr_t));
    std::memcpy(s.data(), &table, sizeof(Table));
    return s;
}

// The stand-in entries each table starts with. Every test program fills the tables before main
// (as the program's start-up does), so the stand-ins are taken by resetting a copy and putting the
// installed table back.
template <typename Table>
Slots stand_ins_of(Table& table, void (*reset)()) {
    const Table installed = table;
    reset();
    const Slots s = slots_of(table);
    table = installed;
    return s;
}

// Entries still null, or still equal to their stand-in where `stand_in` has one (a null entry of
// `stand_in` is a real default and may stay).
std::vector<size_t> unwired(const Slots& installed, const Slots& stand_in) {
    std::vector<size_t> left;
    for (size_t i = 0; i < installed.size(); ++i)
        if (installed[i] == 0 || (stand_in[i] != 0 && installed[i] == stand_in[i]))
            left.push_back(i);
    return left;
}

TEST(HookWiring, StartUpReplacesEveryStandIn) {
    module_hooks_install();
    struct Case {
        const char* table;
        Slots installed;
        Slots stand_in;
    } cases[] = {
        {"zel_ops", slots_of(zel_ops()), slots_of(zel_ops_stand_ins())},
        {"page_hooks", slots_of(page_hooks()), slots_of(page_hooks_idle())},
        {"page_setting_hooks", slots_of(setting_page_hooks()),
         Slots(sizeof(SettingPageHooks) / sizeof(uintptr_t))},
        {"page_panel_ops", slots_of(page_panel_ops()),
         stand_ins_of(page_panel_ops(), page_panel_ops_reset)},
        {"device_hooks", slots_of(device_hooks()), slots_of(device_hooks_idle())},
        {"mixer_hooks", slots_of(mixer_hooks()), slots_of(mixer_hooks_idle())},
        {"remote_hooks", slots_of(remote_hooks()), slots_of(remote_hooks_idle())},
        {"update_ui_hooks", slots_of(update_ui_hooks()), slots_of(update_ui_hooks_noted())},
        // Tables handed over whole: empty until then.
        {"board_take_ops", slots_of(board_take_ops()),
         Slots(sizeof(BoardTakeOps) / sizeof(uintptr_t))},
        {"engine_reply_parsers", slots_of(a53_engine_reply_parsers()),
         Slots(sizeof(EngineReplyParsers) / sizeof(uintptr_t))},
    };
    for (const Case& c : cases) {
        std::string left;
        for (size_t i : unwired(c.installed, c.stand_in))
            left += " #" + std::to_string(i);
        EXPECT_EQ(left, "") << c.table << ": entries (in declaration order) not wired";
    }
}

TEST(HookWiring, StandInsAreKnownToTheCheck) {
    // The check above relies on the stand-ins being told apart from the real defaults: the
    // panel keys, the PTZ actions and the picture sizes are stand-ins until start-up.
    const ZelOps s = zel_ops_stand_ins();
    EXPECT_NE(s.panel_key_action, nullptr);
    EXPECT_NE(s.ptz_action, nullptr);
    EXPECT_NE(s.picture_size_get, nullptr);
    EXPECT_EQ(s.fan_speed_set, nullptr);  // the device's own setter: a real default
}

class BinderWiring : public ScreensTest {
  protected:
    testing_support::SandboxRoot root;
};

TEST_F(BinderWiring, EveryBoundCallbackHasItsWidget) {
    binder_calls_clear();
    start_gui(true);
    // Screens the start-up does not build come with their first visit.
    for (ScreenBuilder build : {setup_screen_update, setup_screen_tips})
        build(ui);
    const std::vector<std::string> places = binder_null_binds();
    std::string text;
    for (const std::string& p : places)
        text += " " + p;
    EXPECT_TRUE(places.empty()) << "bound to a widget that was not built:" << text;
}

// The record the panel tests fill themselves (PanelScreensSession), filled by the program from
// the screens it built: no entry is left null, each is a live object, the screens are screens and
// the key-test label is a label of the settings screen, which the key test writes.
TEST_F(BinderWiring, PanelScreensHoldTheBuiltScreens) {
    start_gui(true);
    panel_screens_link();
    const Slots linked = slots_of(panel_screens());
    const char* const names[] = {"home",
                                 "input",
                                 "ndi_decoder",
                                 "img_lib",
                                 "output",
                                 "record_config",
                                 "views",
                                 "effect",
                                 "ptz",
                                 "ptz_setting",
                                 "setting",
                                 "update",
                                 "chroma_key",
                                 "pip",
                                 "pip_adjust",
                                 "audio",
                                 "audio_advanced",
                                 "audio_effect",
                                 "custom_format",
                                 "setting_key_test_label"};
    static_assert(sizeof names / sizeof names[0] == sizeof(PanelScreens) / sizeof(uintptr_t),
                  "a name for every entry of the record");
    const size_t label_slot = sizeof names / sizeof names[0] - 1;
    for (size_t i = 0; i < linked.size(); ++i) {
        SCOPED_TRACE(names[i]);
        lv_obj_t* obj = reinterpret_cast<lv_obj_t*>(linked[i]);
        ASSERT_NE(obj, nullptr) << "left empty by the program";
        ASSERT_TRUE(lv_obj_is_valid(obj));
        if (i == label_slot) {
            EXPECT_TRUE(lv_obj_check_type(obj, &lv_label_class));
            EXPECT_EQ(lv_obj_get_screen(obj), ui->setting_scr);
        } else {
            EXPECT_EQ(lv_obj_get_parent(obj), nullptr) << "not a screen";
        }
    }
    // The key test writes the label the settings screen shows.
    key_test_mode_set(true);
    for (const PanelKeyEvent& e :
         {PanelKeyEvent{51, KEY_STATE_PRESSED, 1}, PanelKeyEvent{51, KEY_STATE_PRESSED_UP, 1}}) {
        lv_label_set_text(ui->setting_key_name_label, "");
        menu_test_process_key_callback(e, e.key_step);
        EXPECT_STREQ(lv_label_get_text(ui->setting_key_name_label), "PVW-1") << e.key_state;
    }
    keypad_state_reset();
    panel_screens() = PanelScreens{};
}

// The tips pop-up's record of its widgets, filled by its binder when the tips screen is built on
// its first visit (start_gui(true) binds as the program does).
TEST_F(BinderWiring, TipsWidgetsHoldTheBuiltWidgets) {
    start_gui(true);
    setup_screen_tips(ui);
    const Slots widgets = slots_of(tips_widgets());
    for (size_t i = 0; i < widgets.size(); ++i) {
        SCOPED_TRACE(i);
        lv_obj_t* obj = reinterpret_cast<lv_obj_t*>(widgets[i]);
        ASSERT_NE(obj, nullptr) << "left empty by the binder";
        EXPECT_TRUE(lv_obj_is_valid(obj));
        EXPECT_EQ(lv_obj_get_screen(obj), ui->tips_scr);
    }
}

}  // namespace
