// Every thread the control program starts, when the system cannot start one: each start says
// "pthread_create" and the program goes on without that thread's work. Each case runs in a child
// whose user may start no further task (a real limit).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lvgl.h"
#include "panelui/app/heartbeat_client.h"
#include "panelui/devices/serial_port.h"
#include "panelui/devices/tcp_client.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/stream_addrs.h"
#include "panelui/engine/stream_link.h"
#include "panelui/gui/port/gui_start.h"
#include "panelui/gui/port/osd_display.h"
#include "panelui/network/camera_control.h"
#include "panelui/network/sys_stats.h"
#include "panelui/network/visca.h"
#include "panelui/panel/camera_tally.h"
#include "panelui/panel/input_event0.h"
#include "panelui/panel/tally_server.h"
#include "panelui/remote/remote_udp.h"
#include "panelui/tests/support/loopback_sockets.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/thread_limit.h"

namespace {

using testing_support::child_check;

// True when nothing listens on TCP `port` of the loopback.
bool refused(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    const bool result = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0;
    close(fd);
    return result;
}

// A pseudo-terminal that stands for the keypad board's serial port, open to the child's user.
void keypad_port_prepare(const std::string& root) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    const std::string slave = ptsname(master);
    chmod(slave.c_str(), 0666);
    mkdir((root + "/dev").c_str(), 0777);
    symlink(slave.c_str(), (root + "/dev/ttyUL1").c_str());
    // The master stays open for the child's life, so the line is not hung up.
}

TEST(PanelThreadStart, WithoutThreadsEachStartPrintsAndTheProgramGoesOn) {
    // The device root and every port of the program, open to the child's user.
    testing_support::DeathTestFolder folder_of_test;
    testing_support::TempDir& root = folder_of_test.dir();
    chmod(root.path().c_str(), 0777);
    root.write("sys/block/.keep", "");
    root.write("etc/mtab", "");
    const std::string previous_root = host::device_root();
    host::set_device_root(root.path());
    for (int port : {kRemotePort1000, kRemotePort2000, kTallyPort, kViscaPort, 9998})
        host::set_port(port, port == kTallyPort || port == 9998 ? testing_support::free_tcp_port()
                                                                : testing_support::free_udp_port());
    static std::vector<uint32_t> overlay(kOsdPixels, 0);

    struct Case {
        const char* name;
        std::function<int()> body;              // in the child, under the limit
        const char* said = "pthread_create: ";  // on standard error
        std::function<void()> prepare = [] {};  // in the child, before the limit
    };
    const Case cases[] = {
        {"GUI start: its tick, the disk scan and the clock synchronisation",
         [] {
             osd_draw_target_set(overlay.data());
             ui_start();
             // The main loop's GUI step brings the tick up to the clock itself.
             const uint32_t before = lv_tick_get();
             const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             while (lv_tick_elaps(before) < 20 && std::chrono::steady_clock::now() < deadline) {
                 gui_step();
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             }
             return child_check(gui_running(), "the GUI runs") +
                    child_check(lv_tick_elaps(before) >= 20, "the tick advances") +
                    child_check(!disk_scan_running(), "no disk scan is said to run");
         }},
        {"stream address watcher",
         [] {
             stream_addrs_init();
             return child_check(!stream_addrs_watching(), "not said to watch");
         }},
        {"engine link receiver",
         [] { return child_check(stream_link_init(), "the link is set up; requests still go"); }},
        {"camera check", [] { return camera_check_thread_start(), 0; }},
        {"VISCA receiver",
         [] {
             const int opened = visca_udpecho_init();
             const int port = visca_local_port();
             visca_udpecho_shutdown();
             return child_check(opened == 1 && port > 0, "the port sends without its receiver");
         }},
        {"system statistics", [] { return sys_stats_start(), 0; }},
        {"remote ports",
         [] {
             const PortOpen first = udp1000_server_start();
             const bool second = udp2000_server_start();
             return child_check(first == PortOpen::Ok && second, "both ports open") +
                    child_check(!testing_support::udp_bound_address(host::port(1000)).empty(),
                                "port 1000 stays bound: a second instance still stops at it");
         },
         "has no receiver"},
        {"tally server",
         [] {
             tally_server_start();
             return child_check(refused(host::port(kTallyPort)), "tally off, its port closed");
         }},
        {"encoder input events", [] { return input_event0_start(), 0; }},
        {"PTZ tally", [] { return camera_ptz_tally_start(), 0; }},
        {"keypad board's serial port",
         [] {
             UARTInit(0);
             serial_ports_shutdown();
             return 0;
         },
         "pthread_create: ", [] { keypad_port_prepare(host::device_root()); }},
        {"heartbeat", [] { return heartbeat_start(), 0; }},
        {"TCP client's receiver",
         [] {
             testing_support::LoopbackListener listener;
             return child_check(tcp_connect("127.0.0.1", listener.port()) == -1,
                                "no connection without its receiver");
         }},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                c.prepare();
                testing_support::run_without_threads(c.body);
            },
            testing::ExitedWithCode(0), c.said);
    }
    host::set_device_root(previous_root);
}

}  // namespace
