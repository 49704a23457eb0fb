// Which camera each path that sends a camera command reaches, on the running control program with
// two fake VISCA cameras: camera A on IN 1 (the camera the PTZ page shows, enabled), camera B on
// IN 4, pointed at and disabled by the remote's camera write. The PTZ page's taps and the panel's
// PTZ keys go to A whatever the remote wrote in between; the remote's PTZ command goes to the
// camera it names, and only while that camera is enabled, without taking the page over.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "panelui/network/camera_channels.h"
#include "panelui/tests/support/fake_visca_camera.h"
#include "panelui/tests/support/panel_program.h"
#include "panelui/tests/support/remote_pc.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;
using namespace panel_testing;

namespace {

constexpr std::chrono::seconds kCameraStepWait(120);
constexpr uint8_t kWrite = 0xE0;

// The commands a camera got (moves, zoom, focus, presets: 81 01 04 and 81 01 06), oldest first,
// a command sent again right after itself counted once (a stop whose reply came after the wait
// on a loaded machine is sent again). The protocol check's inquiries and the tally are not
// counted: they are no operator's action.
std::vector<std::string> commands_of(const FakeViscaCamera& camera) {
    std::vector<std::string> out;
    for (const Bytes& p : camera.packets()) {
        if (p.size() < 4 || p[1] != 0x01 || (p[2] != 0x04 && p[2] != 0x06)) continue;
        const std::string text = hex_of(p);
        if (out.empty() || out.back() != text) out.push_back(text);
    }
    return out;
}

// Speed 9 (the remote's camera write sets it).
const std::string kZoomIn = "81 01 04 07 24 FF";
const std::string kZoomOut = "81 01 04 07 34 FF";
const std::string kZoomStop = "81 01 04 07 00 FF";
const std::string kRight = "81 01 06 01 09 09 02 03 FF";
const std::string kPanStop = "81 01 06 01 01 01 03 03 FF";
const std::string kFar = "81 01 04 08 24 FF";
const std::string kFocusStop = "81 01 04 08 00 FF";
const std::string kManualFocus = "81 01 04 38 03 FF";
const std::string kZoomWideEnd = "81 01 04 47 00 00 00 00 FF";
const std::string kHome = "81 01 06 04 FF";
const std::string kFocusNearEnd = "81 01 04 48 00 00 00 00 FF";
const std::string kRecallPreset2 = "81 01 04 3F 02 02 FF";

struct Request {
    uint8_t group, sub;
    std::string json;
    std::string answer;  // a part of the answer
};

struct Member {
    const char* path;
    std::vector<Request> remote;    // the remote's requests, in order
    const char* drive;              // then the gui_drive steps ("" none)
    std::vector<std::string> a, b;  // the commands camera A and camera B get
    int view = -1;  // a stored view the remote recalls after its requests (its cameras' presets)
};

// The program with camera 1 enabled at `camera_port` on the loopback, its PTZ screen opened from
// the home menu and drawn (ptz.png in the sandbox).
void open_ptz_screen(GuiDriveSandbox& box, uint16_t camera_port) {
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    CameraControl cameras;
    camera_control_defaults(&cameras);
    cameras.enable[0] = 1;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::copy(loopback, loopback + 4, cameras.net[0].ip);
    cameras.net[0].port = camera_port;
    box.dir().write(PanelProgram::data_file("Camera_Control.sav"),
                    std::string(reinterpret_cast<const char*>(&cameras), sizeof cameras));
    ASSERT_TRUE(box.begin()) << box.output();
    const std::string shot = box.dir().path() + "/ptz.png";
    ASSERT_TRUE(box.send("ready\nkey MENU\nchanged 60000\ntap 1742 933\nchanged 60000\nsnap " +
                         shot + "\n"));
    ASSERT_TRUE(box.said("snap " + shot, kCameraStepWait)) << box.output();
}

TEST(PtzCamerasE2e, EveryPathDrivesItsOwnCameraAndOnlyAnEnabledOne) {
    FakeViscaCamera a, b;
    ASSERT_TRUE(a.ok() && b.ok());
    GuiDriveSandbox box("zpanel");
    ASSERT_NO_FATAL_FAILURE(open_ptz_screen(box, a.port()));
    const std::string shots = box.dir().path() + "/";
    RemotePc pc(box.port("PEMO_PORT_1000"));
    ASSERT_TRUE(pc.wait_started());

    const std::string b_at = R"({"cameraIndex":3,"ipaddress":"127.0.0.1","port":)" +
                             std::to_string(b.port()) + R"(,"btnSpeed":9,"btnEnable":)";
    const Request write_b_off{18, 1, b_at + "false}", R"("btnEnable":0)"};
    const Request write_b_on{18, 1, b_at + "true}", R"("btnEnable":1)"};
    const Request b_right{18, 2, R"({"keyValue":9,"keyStatus":1,"cameraIndex":3})", "success"};
    const Request b_right_end{18, 2, R"({"keyValue":9,"keyStatus":0,"cameraIndex":3})", "success"};
    const Request b_refused{18, 2, R"({"keyValue":9,"keyStatus":1,"cameraIndex":3})",
                            R"("msg":"camera 3 is not enabled","code":1)"};
    const Request a_right{18, 2, R"({"keyValue":9,"keyStatus":1,"cameraIndex":0})", "success"};
    const Request a_right_end{18, 2, R"({"keyValue":9,"keyStatus":0,"cameraIndex":0})", "success"};
    // Zoom-in at 589 789, reset at 784 790, the right arrow's area at 1623 804.
    const Member members[] = {
        {"page zoom-in after a write to camera 4",
         {write_b_off},
         "tap 589 789",
         {kZoomIn, kZoomStop},
         {}},
        {"page reset after a write to camera 4",
         {write_b_off},
         "tap 784 790",
         {kZoomWideEnd, kHome, kFocusNearEnd},
         {}},
        {"page pan right after a write to camera 4",
         {write_b_off},
         "tap 1623 804",
         {kRight, kPanStop},
         {}},
        {"panel UP key (zoom)", {write_b_off}, "key UP", {kZoomIn, kZoomStop}, {}},
        {"panel rocker", {write_b_off}, "key ROCKER_RIGHT", {kRight, kPanStop}, {}},
        {"panel FOCUS_FAR key", {write_b_off}, "key FOCUS_FAR", {kFar, kFocusStop}, {}},
        {"panel ENTER_FOCUS key (auto focus off)",
         {write_b_off},
         "key ENTER_FOCUS",
         {kManualFocus},
         {}},
        {"remote PTZ naming disabled camera 4", {b_refused}, "", {}, {}},
        {"remote PTZ naming camera 1",
         {write_b_off, a_right, a_right_end},
         "",
         {kRight, kPanStop},
         {}},
        // The remote drives camera 4 and the page's next tap still drives camera 1.
        {"remote PTZ naming enabled camera 4, then the page's pan right",
         {write_b_on, b_right, b_right_end},
         "tap 1623 804",
         {kRight, kPanStop},
         {kRight, kPanStop}},
        // A preview source change picks its input's camera for the page; a view recall sends the
        // preset to the cameras of the preview's layers alone.
        {"remote view recall with camera 4 in the preview",
         {write_b_on, {16, 0, R"({"index":1,"inputPort":3})", "success"}},
         "",
         {},
         {kRecallPreset2},
         2},
        {"remote source change back to IN 1",
         {{16, 0, R"({"index":1,"inputPort":0})", "success"}},
         "",
         {},
         {}},
        {"page pan right after a preset on camera 4 and a write enabling it",
         {write_b_on},
         "tap 1623 804",
         {kRight, kPanStop},
         {}},
    };
    // Behind each member, a zoom-out to A through the remote: what the member sent has arrived
    // by the time it has. B is read once at the end, behind a last zoom-out of its own.
    const Request fence_a{18, 2, R"({"keyValue":0,"keyStatus":1,"cameraIndex":0})", "success"};
    const Request fence_a_end{18, 2, R"({"keyValue":0,"keyStatus":0,"cameraIndex":0})", "success"};
    std::vector<std::string> b_wanted;
    int step = 0;
    for (const Member& m : members) {
        SCOPED_TRACE(m.path);
        a.clear_received();
        const size_t b_before = commands_of(b).size();
        for (const Request& r : m.remote) {
            const std::string answer = pc.ask(kWrite, r.group, r.sub, r.json);
            EXPECT_NE(answer.find(r.answer), std::string::npos) << r.json << " -> " << answer;
        }
        if (m.view >= 0) {
            EXPECT_TRUE(pc.frame(0x68, 24, static_cast<uint8_t>(m.view)));
        }
        if (*m.drive) {
            const std::string done = shots + "member" + std::to_string(++step) + ".png";
            ASSERT_TRUE(box.send(std::string(m.drive) + "\nsnap " + done + "\n"));
            ASSERT_TRUE(box.said("snap " + done, kCameraStepWait)) << box.output();
            // A tap is read by the program's next input pass: wait for what it sends.
            EXPECT_TRUE(wait_until([&] { return commands_of(a).size() >= m.a.size(); },
                                   std::chrono::seconds(30)))
                << testing::PrintToString(commands_of(a));
        }
        for (const Request& r : {fence_a, fence_a_end})
            pc.ask(kWrite, r.group, r.sub, r.json);
        ASSERT_TRUE(wait_until(
            [&] {
                const auto got = commands_of(a);
                return !got.empty() && got.back() == kZoomStop && got.size() >= 2 &&
                       got[got.size() - 2] == kZoomOut;
            },
            kProgramWait))
            << testing::PrintToString(commands_of(a));
        std::vector<std::string> got = commands_of(a);
        got.resize(got.size() - 2);
        EXPECT_EQ(got, m.a);
        b_wanted.insert(b_wanted.end(), m.b.begin(), m.b.end());
        if (!m.b.empty()) {
            EXPECT_TRUE(wait_until([&] { return commands_of(b).size() >= b_before + m.b.size(); },
                                   kProgramWait))
                << testing::PrintToString(commands_of(b));
        }
    }
    // B's own zoom-out closes its record: everything sent to it has arrived.
    pc.ask(kWrite, 18, 1, b_at + "true}");
    pc.ask(kWrite, 18, 2, R"({"keyValue":0,"keyStatus":1,"cameraIndex":3})");
    ASSERT_TRUE(wait_until(
        [&] {
            const auto got = commands_of(b);
            return !got.empty() && got.back() == kZoomOut;
        },
        kProgramWait));
    b_wanted.push_back(kZoomOut);
    EXPECT_EQ(commands_of(b), b_wanted);
    EXPECT_EQ(box.end(std::chrono::seconds(60)), 0) << box.output();
}

}  // namespace

namespace {

// Each way a camera that was sent a move stops being where its release goes, on the running
// program: a stop reaches it at once, at the address it moved at, and its release sends nothing
// more to it. Camera A on IN 1 (the page's camera), B and C for camera 4.
struct Halt {
    const char* path;
    const char* drive;              // a gui_drive step that holds a key ("" none)
    std::vector<Request> moving;    // the remote's requests that start the move
    std::vector<Request> retarget;  // then the remote's requests that take the camera away
    std::vector<Request> release;   // then the remote's release
    std::vector<std::string> a, b, c;
};

TEST(PtzCamerasE2e, AStopReachesEveryCameraThatWasSentAMove) {
    FakeViscaCamera a, b, c;
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    GuiDriveSandbox box("zpanelhalt");
    ASSERT_NO_FATAL_FAILURE(open_ptz_screen(box, a.port()));
    const std::string shots = box.dir().path() + "/";
    RemotePc pc(box.port("PEMO_PORT_1000"));
    ASSERT_TRUE(pc.wait_started());

    auto camera_write = [](int index, uint16_t port, bool on) {
        return Request{18, 1,
                       R"({"cameraIndex":)" + std::to_string(index) +
                           R"(,"ipaddress":"127.0.0.1","port":)" + std::to_string(port) +
                           R"(,"btnSpeed":9,"btnEnable":)" + (on ? "true}" : "false}"),
                       on ? R"("btnEnable":1)" : R"("btnEnable":0)"};
    };
    const Request b_right{18, 2, R"({"keyValue":9,"keyStatus":1,"cameraIndex":3})", "success"};
    const Request b_release_refused{18, 2, R"({"keyValue":9,"keyStatus":0,"cameraIndex":3})",
                                    R"("msg":"camera 3 is not enabled","code":1)"};
    const Request b_release{18, 2, R"({"keyValue":9,"keyStatus":0,"cameraIndex":3})", "success"};
    const Request pvw_camera_4{16, 0, R"({"index":1,"inputPort":3})", "success"};
    const Request pvw_camera_1{16, 0, R"({"index":1,"inputPort":0})", "success"};
    const Halt members[] = {
        {"rocker held, camera 1 disabled by the remote",
         "hold ROCKER_RIGHT 6000",
         {camera_write(0, a.port(), true)},
         {camera_write(0, a.port(), false)},
         {camera_write(0, a.port(), true)},
         {kRight, kPanStop},
         {},
         {}},
        {"rocker held, the page's camera switched by a preview change",
         "hold ROCKER_RIGHT 6000",
         {camera_write(3, b.port(), false)},
         {pvw_camera_4},
         {pvw_camera_1},
         {kRight, kPanStop},
         {},
         {}},
        {"remote move on camera 4, camera 4 disabled by the remote",
         "",
         {camera_write(3, b.port(), true), b_right},
         {camera_write(3, b.port(), false)},
         {b_release_refused},
         {},
         {kRight, kPanStop},
         {}},
        {"remote move on camera 4, its port changed to camera C's",
         "",
         {camera_write(3, b.port(), true), b_right},
         {camera_write(3, c.port(), true)},
         {b_release},
         {},
         {kRight, kPanStop},
         {kPanStop}},
    };
    int step = 0;
    for (const Halt& m : members) {
        SCOPED_TRACE(m.path);
        a.clear_received();
        b.clear_received();
        c.clear_received();
        for (const Request& r : m.moving) {
            const std::string answer = pc.ask(kWrite, r.group, r.sub, r.json);
            EXPECT_NE(answer.find(r.answer), std::string::npos) << r.json << " -> " << answer;
        }
        const std::string done = shots + "halt" + std::to_string(++step) + ".png";
        if (*m.drive) {
            ASSERT_TRUE(box.send(std::string(m.drive) + "\nsnap " + done + "\n"));
            ASSERT_TRUE(wait_until([&] { return !commands_of(a).empty(); }, kProgramWait));
        } else {
            ASSERT_TRUE(wait_until([&] { return !commands_of(b).empty(); }, kProgramWait));
        }
        for (const Request& r : m.retarget) {
            const std::string answer = pc.ask(kWrite, r.group, r.sub, r.json);
            EXPECT_NE(answer.find(r.answer), std::string::npos) << r.json << " -> " << answer;
        }
        // The stop comes while the key is still held.
        EXPECT_TRUE(wait_until(
            [&] {
                const auto got = commands_of(*m.drive ? a : b);
                return !got.empty() && got.back() == kPanStop;
            },
            kProgramWait));
        if (*m.drive) {
            ASSERT_TRUE(box.said("snap " + done, kCameraStepWait)) << box.output();
        }
        for (const Request& r : m.release) {
            const std::string answer = pc.ask(kWrite, r.group, r.sub, r.json);
            EXPECT_NE(answer.find(r.answer), std::string::npos) << r.json << " -> " << answer;
        }
        // A zoom-out and its stop from the remote to each camera close its record: everything
        // sent before has arrived.
        for (const Request& r : {camera_write(0, a.port(), true), camera_write(3, b.port(), true)})
            pc.ask(kWrite, r.group, r.sub, r.json);
        for (int index : {0, 3})
            for (int status : {1, 0})
                pc.ask(kWrite, 18, 2,
                       R"({"keyValue":0,"keyStatus":)" + std::to_string(status) +
                           R"(,"cameraIndex":)" + std::to_string(index) + "}");
        auto record_of = [&](const FakeViscaCamera& cam) {
            std::vector<std::string> got;
            EXPECT_TRUE(wait_until(
                [&] {
                    got = commands_of(cam);
                    return got.size() >= 2 && got.back() == kZoomStop &&
                           got[got.size() - 2] == kZoomOut;
                },
                kProgramWait))
                << testing::PrintToString(commands_of(cam));
            got.resize(got.size() >= 2 ? got.size() - 2 : 0);
            return got;
        };
        // A held key's long press after the stop sends nothing: the camera is not the page's
        // or not enabled any more.
        EXPECT_EQ(record_of(a), m.a);
        EXPECT_EQ(record_of(b), m.b);
        EXPECT_EQ(commands_of(c), m.c);
    }
    EXPECT_EQ(box.end(std::chrono::seconds(60)), 0) << box.output();
}

}  // namespace
