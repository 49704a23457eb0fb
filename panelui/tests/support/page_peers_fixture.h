// A page test with what the pages talk to: the built screens with their pages, a fake mixer peer
// on real shared memory answering on its own thread, the fake engine on loopback, settings at
// their defaults and a sandboxed device root (SD card and USB disk folders).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panelui/tests/support/fake_engine_link.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/testing/sandbox.h"

class PagePeersTest : public ScreensTest {
  protected:
    PagePeersTest();
    static std::string key_folder(testing_support::SandboxRoot& root);
    ~PagePeersTest() override;

    // A USB disk folder mounted in disk slot 0 (<root>/run/media/udisk-sda1).
    void disk_in();
    // Frames the peer received with this command and sub-code, as {d1, d2, d3}.
    std::vector<std::vector<int>> mixer_sent(uint8_t cmd, uint8_t sub);

    testing_support::SandboxRoot root;
    // Keyed on <root>/tmp, the folder the control program's link looks for below the device root.
    mixer_testing::FakeMixerPeer peer{key_folder(root)};
    engine_testing::FakeEngineLink& engine;
};
