/*
 * Prepares camera tests: a fresh sandbox root and reset camera control for each test, and one
 * VISCA socket shared by the whole test program. A test attaches fake cameras to channels, drives
 * the camera control and reads the packets each camera received.
 */
#include "panelui/tests/support/camera_fixture.h"

#include <cstdlib>

#include "panelui/network/visca.h"
#include "platform/host_paths.h"

namespace camera_testing {

void visca_socket_once() {
    // A local port other than 0 means an earlier test already opened the socket. The free port
    // must be set before the init that opens it.
    if (visca_local_port()) return;
    host::set_port(kViscaPort, testing_support::free_udp_port());
    ASSERT_EQ(visca_udpecho_init(), 1);
    std::atexit(visca_udpecho_shutdown);
}

void camera_attach(int channel, const FakeViscaCamera& camera, const uint8_t ip[4]) {
    static const uint8_t kLoopback[4] = {127, 0, 0, 1};
    camera_port_set(channel, camera.port());
    // Without an address the channel points at loopback, where the fake cameras listen.
    camera_ip_set(channel, ip ? ip : kLoopback);
    camera_enable_set(channel, 1);
    camera_slot_clear(channel);
}

void CameraTest::SetUp() {
    root = std::make_unique<testing_support::SandboxRoot>();
    root->write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
    visca_socket_once();
    camera_control_test_reset();
}

void CameraTest::TearDown() {
    camera_control_test_reset();
    root.reset();
}

void CameraTest::attach(int channel, const FakeViscaCamera& camera, const uint8_t ip[4]) {
    camera_attach(channel, camera, ip);
}

void OneCameraTest::SetUp() {
    CameraTest::SetUp();
    // Checked before attaching, since the channel takes over the camera's port.
    ASSERT_TRUE(camera.ok());
    attach(0, camera);
    camera_channel_set(0);
}

void CameraTest::carrier(const char* text) {
    root->write("sys/class/net/eth0/carrier", text);
}

std::vector<std::string> packets_hex(const FakeViscaCamera& camera) {
    std::vector<std::string> out;
    for (const Bytes& p : camera.packets())
        out.push_back(hex_of(p));
    return out;
}

}  // namespace camera_testing
