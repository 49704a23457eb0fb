// Camera control against fake VISCA cameras on loopback: a sandbox device root, the VISCA socket
// on a free port (opened once per test program) and helpers that point channels at fake cameras.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "panelui/network/camera_control.h"
#include "panelui/tests/support/fake_visca_camera.h"
#include "platform/testing/sandbox.h"

namespace camera_testing {

using testing_support::Bytes;
using testing_support::FakeViscaCamera;
using testing_support::hex_of;

// The VISCA socket on a free port, opened once per test program (closed at exit).
void visca_socket_once();
// Points `channel` at the camera (127.0.0.1 or its address, its port), enabled, address 1.
void camera_attach(int channel, const FakeViscaCamera& camera, const uint8_t ip[4] = nullptr);

class CameraTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Points `channel` at the camera (127.0.0.1 or its address, its port), enabled, address 1.
    void attach(int channel, const FakeViscaCamera& camera, const uint8_t ip[4] = nullptr);
    // The carrier file of eth0 below the root ("1\n" up).
    void carrier(const char* text);

    std::unique_ptr<testing_support::SandboxRoot> root;
};

// One fake camera on channel 0, the active channel.
// How long a command of a test waits for each reply the fake camera sends (the program waits
// kViscaByteTimeoutMs): the camera's thread may be slow to run on a loaded machine.
constexpr uint32_t kReplyComesWithinMs = 5000;

class OneCameraTest : public CameraTest {
  protected:
    void SetUp() override;

    FakeViscaCamera camera;
};

// The VISCA packets a camera got, as hex texts.
std::vector<std::string> packets_hex(const FakeViscaCamera& camera);

}  // namespace camera_testing
