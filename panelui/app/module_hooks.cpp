/*
 * Connects modules by storing functions of one in callback tables that another calls through;
 * apart from a few small adapters, nothing here has behaviour of its own. Seven tables are filled
 * in place through references, while the take and reply tables are built as locals and handed over
 * by a setter. room_hooks_install alone leaves out those two, which is how the cloud benchmark
 * uses it. The writes take no lock, so start-up installs them before it starts the heartbeat, the
 * links and the receivers. panel_screens_link is a separate, later step, as it copies handles that
 * exist only once the screens are built.
 */
#include "panelui/app/module_hooks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "panelui/app/cloud_page_ops.h"
#include "panelui/app/update_page.h"
#include "panelui/cloud/board_update.h"
#include "panelui/cloud/cloud_http.h"
#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/devices/board_link.h"
#include "panelui/devices/device_hooks.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_hooks.h"
#include "panelui/gui/pages/page_ip_setting.h"
#include "panelui/gui/pages/page_language.h"
#include "panelui/gui/pages/page_panel_ops.h"
#include "panelui/gui/pages/page_setting_hooks.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/gui/screens/screen_set.h"
#include "panelui/mixer/a53_link_handler.h"
#include "panelui/mixer/mixer_hooks.h"
#include "panelui/mixer/takes.h"
#include "panelui/panel/camera_select.h"
#include "panelui/panel/key_actions.h"
#include "panelui/panel/key_led_updaters.h"
#include "panelui/panel/keypad.h"
#include "panelui/panel/panel_screens.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/factory_reset.h"
#include "panelui/remote/remote_hooks.h"
#include "panelui/remote/zel_ops.h"

namespace {

// The PIP and views pages reach the panel's key actions through this.
void page_panel_ops_install() {
    PagePanelOps& o = page_panel_ops();
    o.view_key_recall = view_key_recall;
    o.pip_layout_key = pip_layout_key;
    o.layer_fullscreen_key = layer_fullscreen_key;
}

}  // namespace

// The operations are stored here, not called, so this can run before the screens, links and
// channels they work on exist. Calling it again writes the same entries into the tables filled
// here.
void room_hooks_install() {
    DeviceHooks& device = device_hooks();
    // The adapter fixes the source and the second argument, so the serial side passes only its
    // bytes and their count. The command channels are set up after this install but before the
    // serial ports are initialised, and that order must stay.
    device.keypad_command_bytes = [](const uint8_t* bytes, size_t count) {
        IsrReceiveStream(kSourceSerial, 0, bytes, count);
    };
    device.keypad_key_event_put = keypad_key_event_put;
    device.fader_event_put = fader_event_put;
    device.rocker_event_put = rocker_event_put;
    device.rotary_encoder_event_put = rotary_encoder_event_put;
    device.tbar_event_put = tbar_event_put;
    // The mixer and remote tables below get this same function, so T-bar mode is left in one way
    // whichever side asks. A replacement has to go into all three.
    device.tbar_mode_exit = tbar_mode_exit;
    device.keypad_lock_check = keypad_lock_check;

    MixerHooks& mixer = mixer_hooks();
    mixer.tbar_position_store = tbar_position_store;
    mixer.tbar_state_set = tbar_state_set;
    mixer.tbar_mode_exit = tbar_mode_exit;
    mixer.custom_key_leds_off = custom_key_leds_off;
    mixer.page_effect_refresh_if_shown = page_effect_refresh_if_shown;
    mixer.page_pvw_input_format_refresh = page_pvw_input_format_refresh;
    mixer.page_record_config_format_set = page_record_config_format_set;
    mixer.ndi_decoders_engine_tell = page_ndi_decoder_engine_tell;

    RemoteHooks& remote = remote_hooks();
    remote.tbar_mode_exit = tbar_mode_exit;
    // The remote table works with int and the key test with a truth value: any non-zero number
    // turns it on, so 2 is passed on as true, and the getter below gives back just 1 or 0.
    remote.key_test_mode_set = [](int on) { key_test_mode_set(on != 0); };
    remote.key_test_mode_get = [] { return key_test_mode_get() ? 1 : 0; };
    remote.zel_mqtt_online_get = zel_mqtt_online_get;
    remote.zel_publish = zel_publish;
    remote.zel_bind_request = zel_bind_request;
    remote.zel_reset_request = zel_reset_request;
    remote.zel_create_addr_request = zel_create_addr_request;
    remote.mcu_firmware_update = mcu_firmware_update;
    remote.mcu_update_stream_reset = mcu_update_stream_reset;
    remote.mcu_update_stream_feed = mcu_update_stream_feed;
    remote.mcu_update_stream_status = mcu_update_stream_status;
    remote.lang_dump_glyphs = lang_dump_glyphs;

    ZelOps& cloud = zel_ops();
    cloud.language_set = page_language_set;
    cloud.language_get = page_language_get;
    // The cloud's commands reach the pages as a touch on them would.
    cloud.audio_mix_in = page_mix_audio_input_event;
    cloud.audio_afv_in = page_afv_audio_input_event;
    cloud.audio_mix_off = page_mix_off_audio_input_event;
    cloud.audio_volume_refresh = page_afv_audio_input_volume_refresh;
    cloud.input_source_set = page_input_source_set;
    cloud.fore_img_set = page_img_lib_set_fore_img;
    cloud.pst_input_set = pst_input_set;

    PageHooks& pages = page_hooks();
    pages.keypad_lock_check = keypad_lock_check;
    pages.input_key_led_color_get = input_key_led_color_get;
    pages.ptz_camera_select_by_input = ptz_camera_select_by_input;

    // update_page_hooks_install, called at the end, adds the update entries to this same table and
    // one more to the page table above. Each place sets its own members, so assigning a whole new
    // table after that call would drop them.
    SettingPageHooks& setting = setting_page_hooks();
    setting.key_test_mode_set = [](int on) { key_test_mode_set(on != 0); };
    setting.key_test_mode_get = [] { return key_test_mode_get() ? 1 : 0; };
    setting.zel_online = zel_mqtt_online_get;
    setting.zel_bind_user_id = [] { return zel_bind_info_get().user_id; };
    // The code goes out as a string of its own, so the page's text does not hang on the binding
    // info staying unchanged.
    setting.zel_bind_code = [] { return std::string(zel_bind_info_get().code); };
    setting.zel_bind_request = zel_bind_request;
    setting.zel_reset_request = zel_reset_request;
    setting.factory_reset = factory_reset;
    // The cloud's network reset applies the cleared addresses as the IP panel does.
    zel_ops().ip_setting_apply = page_ip_setting_apply;
    page_panel_ops_install();
    cloud_page_ops_install();
    update_page_hooks_install();
}

// The handles are copied, not referred to: if the screens were built anew, the panel would keep
// the old ones until this ran again.
void panel_screens_link() {
    const ScreenSet& ui = g_screen_set;
    PanelScreens& p = panel_screens();
    p.home = ui.home_scr;
    p.input = ui.input_scr;
    p.ndi_decoder = ui.ndi_decoder_scr;
    p.img_lib = ui.img_lib_scr;
    p.output = ui.output_scr;
    p.record_config = ui.record_config_scr;
    p.views = ui.views_scr;
    p.effect = ui.effect_scr;
    p.ptz = ui.ptz_scr;
    p.ptz_setting = ui.ptz_setting_scr;
    p.setting = ui.setting_scr;
    p.update = ui.update_scr;
    p.chroma_key = ui.chroma_key_scr;
    p.pip = ui.pip_scr;
    p.pip_adjust = ui.pip_adjust_scr;
    p.audio = ui.audio_scr;
    p.audio_advanced = ui.audio_advanced_scr;
    p.audio_effect = ui.audio_effect_scr;
    p.custom_format = ui.custom_format_scr;
    // The one entry that is a label and not a screen; its name differs between the two sides.
    p.setting_key_test_label = ui.setting_key_name_label;
}

// Start-up runs this before it opens the engine link and attaches the mixer, so the takes and
// parsers are in place when the first request or reply comes.
void module_hooks_install() {
    room_hooks_install();

    BoardTakeOps takes;
    takes.program_take = [](uint8_t mode) { program_take(mode); };
    takes.manual_take_start = SetManualTakeStart;
    // The limit is applied while the value is still unsigned: 700 passes as it is, 1500 becomes
    // 1024, and 0xFFFFFFFF also becomes 1024, where casting first would give a negative number. No
    // lower limit is needed.
    takes.manual_alpha = [](uint32_t alpha) {
        SetManualAlpha(static_cast<int>(std::min<uint32_t>(alpha, 1024)));
    };
    board_take_ops_set(takes);

    EngineReplyParsers replies;
    replies.video_cfg = engine_video_cfg_parse;
    replies.push_state = engine_push_state_parse;
    replies.ndi_state = engine_ndi_state_parse;
    replies.record_state = engine_record_state_parse;
    replies.record_success = engine_record_success_parse;
    a53_engine_reply_parsers_set(replies);
}
