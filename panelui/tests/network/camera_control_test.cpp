// Camera control against fake VISCA cameras on loopback: the settings file, the protocol check
// (the real ping to 127.0.0.1), presets on every camera and speeds.
#include "panelui/network/camera_control.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/time_util.h"
#include "common/virtual_clock.h"
#include "panelui/network/camera_extras.h"
#include "panelui/network/visca.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/settings/settings_files.h"
#include "panelui/tests/support/camera_fixture.h"

using namespace camera_testing;

namespace {

const std::string kFile =
    "run/media/udisk-mmcblk0p1/sddata/variva"
    "Camera_Control.sav";

void expect_defaults(const CameraControl& r) {
    EXPECT_EQ(r.id, kCameraControlId);
    EXPECT_EQ(r.current_channel, 0);
    EXPECT_EQ(r.ptz_speed, 13);
    for (int ch = 0; ch < kCameraSlots; ++ch) {
        EXPECT_EQ(r.enable[ch], 0);
        EXPECT_EQ(r.protocol[ch], 0);
        EXPECT_EQ(r.net[ch].visca_address, 1);
        EXPECT_EQ(std::memcmp(r.net[ch].ip, "\xC0\xA8\x05\xA3", 4), 0);
        EXPECT_EQ(r.net[ch].port, 1259);
    }
}

using CameraControlTest = CameraTest;

// The camera got `packet`, and nothing else: once, or twice when its reply came after the call
// stopped waiting and the call sent it again.
testing::AssertionResult got_only(const FakeViscaCamera& camera, const std::string& packet) {
    const std::vector<std::string> got = packets_hex(camera);
    const bool only = !got.empty() && got.size() <= 2 &&
                      std::all_of(got.begin(), got.end(), [&](auto& p) { return p == packet; });
    if (only) return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(got);
}

TEST_F(CameraControlTest, MissingOrForeignFileGivesTheDefaults) {
    camera_control_load();
    expect_defaults(*camera_state_get());
    EXPECT_EQ(root->read(kFile).size(), 124u);

    CameraControl foreign{};
    foreign.id = 0x12345678;
    foreign.ptz_speed = 3;
    root->write(kFile, std::string(reinterpret_cast<char*>(&foreign), sizeof foreign));
    camera_control_load();
    expect_defaults(*camera_state_get());

    // A good file is taken as it stands.
    camera_state_get()->ptz_speed = 5;
    camera_control_save();
    camera_control_test_reset();
    camera_control_load();
    EXPECT_EQ(camera_state_get()->ptz_speed, 5);
}

TEST_F(CameraControlTest, SavedOnlyWhenChanged) {
    camera_control_load();
    const std::string path = root->path() + "/" + kFile;
    ASSERT_EQ(unlink(path.c_str()), 0);
    camera_control_save_if_changed();
    EXPECT_FALSE(root->exists(kFile));
    camera_state_get()->ptz_speed = 9;
    camera_control_save_if_changed();
    ASSERT_TRUE(root->exists(kFile));
    EXPECT_EQ(static_cast<uint8_t>(root->read(kFile)[5]), 9);
    ASSERT_EQ(unlink(path.c_str()), 0);
    camera_control_save_if_changed();
    EXPECT_FALSE(root->exists(kFile));
}

TEST_F(CameraControlTest, AddressChangeClearsValidAndTheNextCheckSetsIt) {
    FakeViscaCamera camera;
    attach(0, camera);
    carrier("1\n");
    camera_check_channels();
    EXPECT_EQ(camera_valid_get(0), 1);
    EXPECT_EQ(camera_found_get(0), 1);
    EXPECT_EQ(packets_hex(camera).at(0), "81 09 04 38 FF");

    const uint8_t same[4] = {127, 0, 0, 1};
    camera_ip_set(0, same);
    EXPECT_EQ(camera_valid_get(0), 0);
    camera_check_channels();
    EXPECT_EQ(camera_valid_get(0), 1);

    camera_port_set(0, camera.port());
    EXPECT_EQ(camera_valid_get(0), 0);
}

TEST_F(CameraControlTest, CheckRunsOnlyAfterQuietAndWithCarrier) {
    struct Case {
        const char* carrier;  // nullptr: no file
        bool recent_command;
        bool due;
    };
    const Case cases[] = {
        {"1\n", false, true},
        {"0\n", false, false},
        {nullptr, false, false},
        {"1\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carrier ? c.carrier : "missing");
        const std::string file = "sys/class/net/eth0/carrier";
        if (c.carrier)
            carrier(c.carrier);
        else
            unlink((root->path() + "/" + file).c_str());
        if (c.recent_command)
            camera_last_command_mark();
        else
            camera_last_command_time_set(static_cast<uint32_t>(now_ms() - 5000));
        EXPECT_EQ(camera_check_due(), c.due);
    }
}

TEST_F(CameraControlTest, SilentCameraSwitchesFramingAndEndsNotFound) {
    FakeViscaCamera camera;
    camera.set_silent(true);
    attach(0, camera);
    camera_check_channels();
    EXPECT_EQ(camera_valid_get(0), 0);
    EXPECT_EQ(camera_protocol_get(0), 1);  // the other framing next time
    for (const Bytes& d : camera.received())
        EXPECT_EQ(d.at(0), 0x81);

    camera.clear_received();
    camera_check_channels();
    EXPECT_EQ(camera_valid_get(0), 1);  // settled: not checked again
    EXPECT_EQ(camera_found_get(0), 0);  // but not found
    ASSERT_FALSE(camera.received().empty());
    for (const Bytes& d : camera.received())
        EXPECT_EQ(hex_of(Bytes(d.begin(), d.begin() + 2)), "01 10");

    camera.clear_received();
    camera_check_channels();
    EXPECT_TRUE(camera.received().empty());
}

TEST_F(CameraControlTest, PresetOnChannel8ReachesEveryEnabledCamera) {
    FakeViscaCamera cam0, cam1, cam2;
    attach(0, cam0);
    attach(1, cam1);
    attach(2, cam2);
    camera_enable_set(1, 0);
    camera_state_get()->current_channel = 0;
    camera_channel_set(5);

    EXPECT_EQ(camera_preset_recall(8, 3), 0);  // answers the record's current channel
    EXPECT_EQ(camera_channel_get(), 0);
    // Under load a call may go on before the camera took its datagram (a late reply to an
    // earlier call can end its wait), so each camera is read once something arrived.
    ASSERT_TRUE(cam0.wait_received(1));
    ASSERT_TRUE(cam2.wait_received(1));
    EXPECT_TRUE(got_only(cam0, "81 01 04 3F 02 03 FF"));
    EXPECT_TRUE(got_only(cam2, "81 01 04 3F 02 03 FF"));
    EXPECT_TRUE(cam1.received().empty());
    EXPECT_EQ(camera_state_get()->last_preset[0], 3);
    EXPECT_EQ(camera_state_get()->last_preset[2], 3);
    EXPECT_EQ(camera_state_get()->last_preset[1], 0);

    // One camera: stored with wait mode 2, and the active channel is back to what it was (the
    // PTZ page's camera stays the one it drives); a disabled one is left alone.
    cam2.clear_received();
    camera_channel_set(5);
    EXPECT_EQ(camera_preset_save(2, 4), 0);
    EXPECT_EQ(camera_channel_get(), 5);
    ASSERT_TRUE(cam2.wait_received(1));
    EXPECT_TRUE(got_only(cam2, "81 01 04 3F 01 04 FF"));
    EXPECT_EQ(camera_preset_save(1, 4), 0);
    EXPECT_TRUE(cam1.received().empty());
}

// Every write and operation that names its own camera leaves the active channel (where the PTZ
// page's commands go) as it was: a settings write to another camera, a preset on one camera, the
// preset reset, the camera's address change and the protocol check.
TEST_F(CameraControlTest, OperationsOnANamedCameraLeaveTheActiveChannel) {
    FakeViscaCamera cam0, cam2;
    attach(0, cam0);
    attach(2, cam2);
    static const uint8_t kOther[4] = {127, 0, 0, 1};
    struct Case {
        const char* what;
        void (*run)();
    } cases[] = {
        {"address", [] { camera_ip_set(2, kOther); }},
        {"port", [] { camera_port_set(2, static_cast<uint16_t>(camera_port_get(2))); }},
        {"enable", [] { camera_enable_set(2, 1); }},
        {"preset recall", [] { camera_preset_recall(2, 1); }},
        {"preset save", [] { camera_preset_save(2, 1); }},
        {"preset reset", [] { camera_preset_reset(2, 1); }},
        {"address change", [] { camera_ip_change(2, kOther); }},
        {"protocol check", [] { camera_check_channels(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera_state_get()->current_channel = 0;
        camera_channel_set(0);
        c.run();
        EXPECT_EQ(camera_channel_get(), 0);
        EXPECT_EQ(camera_state_get()->current_channel, 0);
    }
}

TEST_F(CameraControlTest, SpeedsAndCommandsOfTheOperations) {
    FakeViscaCamera camera;
    attach(0, camera);
    camera_channel_set(0);
    struct Case {
        const char* name;
        uint8_t (*run)();
        const char* packet;
    };
    const Case cases[] = {
        {"zoom tele 17", [] { return camera_zoom_tele(17); }, "81 01 04 07 27 FF"},
        {"zoom tele 9", [] { return camera_zoom_tele(9); }, "81 01 04 07 24 FF"},
        {"zoom wide 1", [] { return camera_zoom_wide(1); }, "81 01 04 07 30 FF"},
        {"focus far 15", [] { return camera_focus_far(15); }, "81 01 04 08 27 FF"},
        {"move up 18", [] { return camera_move_up(18); }, "81 01 06 01 12 11 03 01 FF"},
        {"move down-right 5", [] { return camera_move_down_right(5); },
         "81 01 06 01 05 05 02 02 FF"},
        {"stop", camera_pan_tilt_stop, "81 01 06 01 01 01 03 03 FF"},
        {"home", camera_pan_tilt_home, "81 01 06 04 FF"},
        {"zoom reset", camera_zoom_reset, "81 01 04 47 00 00 00 00 FF"},
        {"focus manual", [] { return camera_focus_auto_set(0); }, "81 01 04 38 03 FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.clear_received();
        EXPECT_EQ(c.run(), kViscaOk);
        ASSERT_TRUE(camera.wait_received(1));
        EXPECT_EQ(packets_hex(camera).at(0), c.packet);
    }
    EXPECT_EQ(camera_state_get()->ptz_speed, 18);  // the diagonal move keeps the last speed
    EXPECT_EQ(camera_state_get()->focus_mode[0], 0);
}

TEST_F(CameraControlTest, SilentCameraGetsTheRetries) {
    FakeViscaCamera camera;
    camera.set_silent(true);
    attach(0, camera);
    camera_channel_set(0);
    EXPECT_EQ(camera_zoom_stop(), kViscaFail);
    ASSERT_TRUE(camera.wait_received(2));
    EXPECT_EQ(camera.received().size(), 2u);
    camera.clear_received();
    camera_pan_tilt_stop();  // two waits, then once without waiting
    EXPECT_TRUE(camera.wait_received(3));
}

}  // namespace

namespace {

using CameraExtras = CameraTest;

TEST_F(CameraExtras, InformationPowerAndBrightness) {
    FakeViscaCamera camera;
    attach(0, camera);
    camera_protocol_set(0, 1);  // the version inquiry still goes out in raw VISCA
    camera_channel_set(0);
    ViscaVersion version{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(camera_info_read(&version), kViscaOk);
    const std::string info = testing::internal::GetCapturedStdout();
    char line[160];
    std::snprintf(line, sizeof line,
                  "camera vendor=0x0001,model=0x050d,rom_version=0x0123,soket_num=0x0002,"
                  "address=0x%04x\r\n",
                  camera_state_get()->net[0].visca_address);
    EXPECT_NE(info.find("get camera info successful\n"), std::string::npos) << info;
    EXPECT_NE(info.find(line), std::string::npos) << info;
    EXPECT_EQ(version.vendor, 0x0001);
    EXPECT_EQ(version.model, 0x050D);
    EXPECT_EQ(version.rom_version, 0x0123);
    EXPECT_EQ(version.socket_count, 2);
    EXPECT_EQ(hex_of(camera.received().at(0)), "81 09 00 02 FF");
    camera_protocol_set(0, 0);

    EXPECT_EQ(camera_power_get(), 2);
    EXPECT_EQ(CameraBrightnessGet(), 9);
    struct Case {
        const char* name;
        uint8_t (*run)();
        int stored;
        const char* packet;
    };
    const Case cases[] = {
        {"set above the range", [] { return camera_brightness_set(20); }, 14,
         "81 01 04 A1 00 00 00 0E FF"},
        {"up at the top", CameraBrightnessUp, 14, "81 01 04 A1 00 00 00 0E FF"},
        {"down", CameraBrightnessDown, 13, "81 01 04 A1 00 00 00 0D FF"},
        {"reset", camera_brightness_reset, 7, "81 01 04 A1 00 00 00 07 FF"},
        {"power off", [] { return camera_power_set(0); }, 7, "81 01 04 00 03 FF"},
        {"relative move", [] { return camera_move_relative(5, 6, 0x0123, -2); }, 7,
         "81 01 06 03 05 06 00 01 02 03 0F 0F 0F 0E FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.clear_received();
        c.run();
        ASSERT_TRUE(camera.wait_received(1));
        EXPECT_EQ(packets_hex(camera).at(0), c.packet);
        EXPECT_EQ(camera_state_get()->brightness[0], c.stored);
    }

    camera.set_silent(true);
    EXPECT_EQ(camera_power_get(), 0);
    EXPECT_EQ(CameraBrightnessGet(), 7);  // the stored value
}

}  // namespace

namespace {

using CameraExtraOps = CameraTest;
using CameraOneOps = OneCameraTest;

// Each relative move carries the stored speed and its amount on one axis only.
TEST_F(CameraOneOps, RelativeMovesByDirection) {
    camera_state_get()->ptz_speed = 13;
    struct Case {
        const char* what;
        uint8_t (*move)(int);
        int amount;
        const char* packet;
    };
    const Case cases[] = {
        {"up", camera_move_relative_up, 0x20, "81 01 06 03 0D 0D 00 00 00 00 00 00 02 00 FF"},
        {"down", camera_move_relative_down, 0x20, "81 01 06 03 0D 0D 00 00 00 00 0F 0F 0E 00 FF"},
        {"left", camera_move_relative_left, 1, "81 01 06 03 0D 0D 0F 0F 0F 0F 00 00 00 00 FF"},
        {"right", camera_move_relative_right, 0x1234,
         "81 01 06 03 0D 0D 01 02 03 04 00 00 00 00 FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera.clear_received();
        c.move(c.amount);
        ASSERT_TRUE(camera.wait_received(1));
        EXPECT_EQ(packets_hex(camera).at(0), c.packet);
    }
}

TEST_F(CameraOneOps, ViscaAddressSetterRefusesOutOfRange) {
    struct Case {
        int channel, address;
        bool taken;
    };
    const Case cases[] = {{0, 3, true},  {0, 0, false},  {0, 8, false},
                          {9, 3, false}, {-1, 3, false}, {8, 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channel) + "/" + std::to_string(c.address));
        const int before = camera_visca_address_get(c.channel);
        testing::internal::CaptureStdout();
        EXPECT_EQ(camera_visca_address_set(c.channel, c.address), c.taken);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.taken) {
            EXPECT_EQ(printed, "SetCameraAddr = " + std::to_string(c.address) + "\r\n");
            EXPECT_EQ(camera_visca_address_get(c.channel), c.address);
        } else {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(camera_visca_address_get(c.channel), before);
        }
    }
    // Commands go to the new address: header 0x83.
    camera_zoom_stop();
    ASSERT_TRUE(camera.wait_received(1));
    EXPECT_EQ(packets_hex(camera).at(0), "83 01 04 07 00 FF");
}

TEST_F(CameraExtraOps, IpChangeMovesTheChannelOnlyWhenTheCameraTookIt) {
    FakeViscaCamera camera;
    attach(2, camera);
    camera_channel_set(0);
    const uint8_t new_ip[4] = {127, 0, 0, 9};
    uint8_t ip[4] = {};

    // Not acknowledged: the command goes twice, the channel keeps its address.
    testing::internal::CaptureStdout();
    EXPECT_EQ(camera_ip_change(2, new_ip), kViscaFail);
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(camera.wait_received(3));
    EXPECT_NE(printed.find("channel=2,host ip = 127_0_0_1\r\n"), std::string::npos);
    EXPECT_NE(printed.find("config ng ip=127,0,0,9"), std::string::npos);
    EXPECT_NE(printed.find("Config network = 127_0_0_9\r\n"), std::string::npos);
    EXPECT_EQ(packets_hex(camera), (std::vector<std::string>{
                                       "81 09 04 38 FF",
                                       "81 0A 01 23 07 0F 00 00 00 00 00 09 FF",
                                       "81 0A 01 23 07 0F 00 00 00 00 00 09 FF",
                                   }));
    camera_ip_get(2, ip);
    EXPECT_EQ(ip[3], 1);
    EXPECT_EQ(camera_channel_get(), 0);

    // Acknowledged: the channel points at the new address; the active channel stays.
    camera.clear_received();
    camera.script_next({{0x90, 0x50, 0x02, 0xFF}});
    camera.script_next({{0x90, 0x41, 0xFF}});
    testing::internal::CaptureStdout();
    EXPECT_EQ(camera_ip_change(2, new_ip), kViscaOk);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("config ok ip=127,0,0,9"), std::string::npos);
    camera_ip_get(2, ip);
    EXPECT_EQ(ip[3], 9);
    EXPECT_EQ(camera_valid_get(2), 0);
    EXPECT_EQ(camera_channel_get(), 0);

    // A camera that does not answer the check is not sent the address at all.
    camera_ip_set(2, std::array<uint8_t, 4>{127, 0, 0, 1}.data());
    camera.set_silent(true);
    camera.clear_received();
    EXPECT_EQ(camera_ip_change(2, new_ip), kViscaFail);
    ASSERT_TRUE(camera.wait_received(1));
    EXPECT_EQ(packets_hex(camera), (std::vector<std::string>{"81 09 04 38 FF"}));
    EXPECT_EQ(camera_ip_change(8, new_ip), kViscaFail);  // not a camera channel
}

// The stop timer sends its stop to one channel or to every enabled camera, then the active
// channel is back; the repeat timer sends its stored command once more.
TEST_F(CameraExtraOps, StopAndRepeatTimers) {
    FakeViscaCamera cam0, cam1, cam2;
    attach(0, cam0);
    attach(1, cam1);
    attach(2, cam2);
    camera_enable_set(2, 0);
    camera_channel_set(5);

    camera_stop_repeat_arm(CameraStop::Zoom, kCameraAllChannels, 0);
    EXPECT_TRUE(cam0.received().empty());  // nothing before the timer falls due
    soft_timer_run();
    ASSERT_TRUE(cam0.wait_received(1));
    ASSERT_TRUE(cam1.wait_received(1));
    EXPECT_EQ(packets_hex(cam0).at(0), "81 01 04 07 00 FF");
    EXPECT_EQ(packets_hex(cam1).at(0), "81 01 04 07 00 FF");
    EXPECT_TRUE(cam2.received().empty());
    EXPECT_EQ(camera_channel_get(), 5);

    cam0.clear_received();
    cam1.clear_received();
    camera_stop_repeat_arm(CameraStop::PanTilt, 1, 0);
    soft_timer_run();
    ASSERT_TRUE(cam1.wait_received(1));
    EXPECT_EQ(packets_hex(cam1).at(0), "81 01 06 01 01 01 03 03 FF");
    EXPECT_TRUE(cam0.received().empty());

    cam1.clear_received();
    const uint32_t speed[] = {5};
    EXPECT_TRUE(camera_repeat_arm("zoom_tele", speed, 1, 1, 0));
    soft_timer_run();
    ASSERT_TRUE(cam1.wait_received(1));
    EXPECT_EQ(packets_hex(cam1).at(0), "81 01 04 07 25 FF");
    EXPECT_EQ(camera_channel_get(), 5);

    EXPECT_FALSE(camera_repeat_arm("no such command", nullptr, 0, 1, 0));
    EXPECT_FALSE(camera_repeat_arm("zoom_tele", nullptr, 0, 1, 0));  // its speed is missing
    EXPECT_FALSE(camera_repeat_arm("zoom_stop", nullptr, 0, 8, 0));  // one camera only
    EXPECT_EQ(soft_timer_armed(CameraExecRepeatFunc), 0);
    EXPECT_EQ(soft_timer_armed(CameraExecStopFunc), 0);
}

TEST_F(CameraExtraOps, ProtocolCheckOnEveryTwentiethCall) {
    FakeViscaCamera camera;
    attach(0, camera);
    carrier("1\n");
    camera_last_command_time_set(static_cast<uint32_t>(now_ms() - 5000));
    // The count may stand anywhere when this test starts: find the first pass, then the next one
    // comes exactly 20 calls later.
    int calls = 0;
    while (!camera_check_every_20_calls() && calls < 20)
        ++calls;
    ASSERT_LT(calls, 20);
    camera_last_command_time_set(static_cast<uint32_t>(now_ms() - 5000));
    for (int call = 1; call < 20; ++call)
        EXPECT_FALSE(camera_check_every_20_calls()) << call;
    EXPECT_TRUE(camera_check_every_20_calls());
    EXPECT_EQ(camera_valid_get(0), 1);
}

// A sender no slot knows takes the slot whose last reply is oldest; a known sender keeps its own.
TEST(CameraSlots, LeastRecentlyUsedSlotChangesHands) {
    VirtualClock clock;
    camera_control_test_reset();
    auto word = [](uint8_t last) { return htonl(0x7F000000u | last); };
    for (int ch = 0; ch < kCameraChannels; ++ch) {
        VirtualClock::advance(10);
        camera_slot_put(ch, CameraReply{0x90, 0x41, 0xFF});  // slot 0 oldest, 7 newest
    }
    VirtualClock::advance(10);
    camera_slot_put(0, CameraReply{0x90, 0x51, 0xFF});  // now slot 1 is oldest
    EXPECT_EQ(camera_slot_find(word(50), 4000), -1);
    EXPECT_EQ(camera_slot_allocate(word(50), 4000), 1);
    EXPECT_EQ(camera_slot_find(word(50), 4000), 1);
    CameraReply reply;
    EXPECT_FALSE(camera_slot_take(1, reply, 0));  // the slot was emptied for its new sender
    VirtualClock::advance(10);
    EXPECT_EQ(camera_slot_allocate(word(50), 4000), 1);  // known: its own slot
    EXPECT_EQ(camera_slot_allocate(word(51), 4000), 2);  // next oldest
    camera_control_test_reset();
}

}  // namespace
