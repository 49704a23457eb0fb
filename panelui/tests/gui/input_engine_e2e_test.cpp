// The INPUT page against the real media engine: moving the USB camera from IN 6 (where it starts)
// to IN 5 by touch stops the capture of camera 1 and starts that of camera 0 in the engine.
#include <string>

#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/engine/stream_link.h"
#include "panelui/gui/pages/page_input.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/host_paths.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;

// Runs the built mediacore binary as a child process in a sandbox root and moves the USB camera by
// touching the INPUT page, judging the result by what the engine prints. SetUp has a fixed order:
// ports, folders, engine, link, default settings, an acknowledged query, and only then the
// screens. The test taps through tap_on, which also polls the link, and output_has waits for the
// engine's text.
class InputEngineEndToEnd : public ScreensTest {
  protected:
    void SetUp() override {
        host::set_port(10000, testing_support::free_udp_port());
        host::set_port(9999, testing_support::free_tcp_port());
        root.write("tmp/.keep", "");
        root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
        const std::string engine = testing_support::build_dir() + "/bin/mediacore";
        ASSERT_TRUE(engine_.start({engine}, {}, root.path() + "/engine.log", root.path()));
        ASSERT_TRUE(wait_until([&] { return root.exists(kCommonJson); }, std::chrono::seconds(30)))
            << engine_.output();
        ASSERT_TRUE(stream_link_init());
        // Old reply state and records go before the defaults are set, so the screens built below
        // find IN 6 holding the camera, which the test asserts first.
        engine_reply_state_reset();
        settings_records_clear();
        settings_defaults();
        // The engine's port may open a moment after its settings file: a query it answers.
        bool answered = false;
        // Each attempt sends a new query and polls for up to 1 s, about 30 s in all; it counts as
        // answered once the acknowledged serial equals the last one sent.
        for (int attempt = 0; attempt < 30 && !answered; ++attempt) {
            engine_record_status_query();
            answered = wait_until(
                [] {
                    stream_link_poll();
                    return stream_link().ack_serial == stream_link().tx_serial;
                },
                std::chrono::seconds(1));
        }
        ASSERT_TRUE(answered) << engine_.output();
        start_gui(true);
        show(ui->input_scr);
    }
    void tap_on(lv_obj_t* obj) {
        const lv_area_t a = area(obj);
        hx.tap(static_cast<lv_coord_t>((a.x1 + a.x2) / 2),
               static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
        hx.run(50);
        stream_link_poll();
    }
    // Searches everything printed since the engine started, so an earlier match counts too; gives
    // false after 10 s.
    bool output_has(const std::string& text) {
        return wait_until([&] { return engine_.output().find(text) != std::string::npos; },
                          std::chrono::seconds(10));
    }

    static constexpr const char* kCommonJson = "run/media/udisk-mmcblk0p1/config/common.json";
    // Members are destroyed in reverse order, so engine_ goes before the root it runs in.
    testing_support::SandboxRoot root;
    testing_support::ChildProcess engine_;
};

TEST_F(InputEngineEndToEnd, MovingTheCameraFromIn6ToIn5) {
    // Inputs count from 0: 5 is IN 6 and 4 is IN 5. The engine's camera index is 1 for IN 6 and 0
    // for IN 5.
    ASSERT_EQ(input_port_type_get(5), kPortUsbCamera);
    tap_on(ui->input_in6_btn);
    tap_on(ui->input_source_ndi_btn);
    EXPECT_EQ(input_port_type_get(5), kPortNdi);
    ASSERT_TRUE(output_has("stop uvc index:1")) << engine_.output();
    tap_on(ui->input_source_back_btn);
    tap_on(ui->input_in5_btn);
    ASSERT_FALSE(lv_obj_has_state(ui->input_source_uvc_btn, LV_STATE_DISABLED));
    tap_on(ui->input_source_uvc_btn);
    EXPECT_EQ(input_port_type_get(4), kPortUsbCamera);
    ASSERT_TRUE(output_has("start uvc index:0")) << engine_.output();
    // Both texts were found above, so neither find gives npos and the smaller offset is the one
    // printed first.
    const std::string out = engine_.output();
    EXPECT_LT(out.find("stop uvc index:1"), out.find("start uvc index:0"));
}

}  // namespace
