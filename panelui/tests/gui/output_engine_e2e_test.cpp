// The OUTPUT screen against the real media engine: the record button starts a recording on the
// USB disk folder, the status text counts the engine's duration, a file appears, and the button
// stops it again. An engine whose encode channel 0 does not run refuses the start: then the page
// gives up after its sixth unconfirmed check and ends with the record state 0.
#include <dirent.h>

#include <string>
#include <vector>

#include "panelui/devices/indicators.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/stream_link.h"
#include "panelui/gui/pages/page_output.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/host_paths.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::wait_until;

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

class OutputEngineEndToEnd : public ScreensTest {
  protected:
    void SetUp() override {
        host::set_port(10000, testing_support::free_udp_port());
        host::set_port(9999, testing_support::free_tcp_port());
        root.write("tmp/.keep", "");
        root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
        root.write("sys/block/sda/dev", "8:0\n");
        root.write("etc/mtab", "/dev/sda1 /run/media/udisk-sda1 vfat rw 0 0\n");
        root.write("run/media/udisk-sda1/.keep", "");
        ASSERT_EQ(disk_table_refresh(), 1);
        const std::string engine = testing_support::build_dir() + "/bin/mediacore";
        ASSERT_TRUE(engine_.start({engine}, {}, root.path() + "/engine.log", root.path()));
        // A loaded machine (or a sanitizer build) starts the engine slowly.
        ASSERT_TRUE(wait_until([&] { return root.exists(kCommonJson); }, std::chrono::seconds(30)))
            << engine_.output();
        stream_link_init();
        indicators_reset();
        engine_reply_state_reset();
        start_gui(true);
        show(ui->output_scr);
    }
    void TearDown() override { disk_table_clear(); }

    // Main-loop passes (link, page task, toolkit) until `done` or the time-out.
    bool run_until(const std::function<bool()>& done, int seconds) {
        return wait_until(
            [&] {
                stream_link_poll();
                page_output_task();
                hx.run(10);
                return done();
            },
            std::chrono::seconds(seconds));
    }
    void tap_on(lv_obj_t* obj) {
        const lv_area_t a = area(obj);
        hx.tap(static_cast<lv_coord_t>((a.x1 + a.x2) / 2),
               static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
        hx.run(50);
    }
    std::string status() { return lv_label_get_text(ui->output_record_state_label); }

    static constexpr const char* kCommonJson = "run/media/udisk-mmcblk0p1/config/common.json";
    testing_support::SandboxRoot root;
    testing_support::ChildProcess engine_;
};

TEST_F(OutputEngineEndToEnd, RecordButtonRecordsAndStops) {
    tap_on(ui->output_record_btn);
    ASSERT_FALSE(lv_obj_has_flag(ui->output_record_cont, LV_OBJ_FLAG_HIDDEN));
    // The engine may still be opening its port: the page's start is sent once, so wait for it.
    ASSERT_TRUE(run_until([] { return engine_record_active_get() >= 0; }, 30)) << engine_.output();
    tap_on(ui->output_record_status_btn);
    EXPECT_EQ(page_output_record_status_get(), 1);
    EXPECT_EQ(record_state_get(), 2);
    const bool recording = run_until(
        [] { return record_state_get() == 1 || page_output_record_status_get() == -1; }, 30);
    ASSERT_TRUE(recording) << engine_.output();
    if (record_state_get() != 1) {
        // The engine refused: "record failed", no confirmation, the page ends the attempt.
        EXPECT_TRUE(run_until(
            [&] { return engine_.output().find("record start refused") != std::string::npos; }, 5));
        EXPECT_TRUE(run_until([] { return page_output_record_status_get() == -2; }, 5));
        EXPECT_EQ(record_state_get(), 0);
        EXPECT_EQ(status(), "Stop");
        return;
    }
    EXPECT_EQ(page_output_record_status_get(), 2);
    ASSERT_TRUE(run_until([&] { return status() == "00:00:02"; }, 15)) << status();
    const std::string folder = root.path() + "/run/media/udisk-sda1/pemo-dax/record";
    ASSERT_TRUE(run_until(
        [&] {
            for (const std::string& f : files_in(folder))
                if (f.rfind("VID_PGM_", 0) == 0 && f.size() > 4 && f.substr(f.size() - 4) == ".mp4")
                    return true;
            return false;
        },
        10))
        << engine_.output();

    tap_on(ui->output_record_status_btn);
    EXPECT_EQ(page_output_record_status_get(), 0);
    ASSERT_TRUE(run_until([] { return engine_record_active_get() == 0; }, 10));
    EXPECT_TRUE(run_until([] { return record_state_get() == 0; }, 25));
    EXPECT_EQ(status(), "Stop");
}

}  // namespace
