// The pages against the fake mixer peer on real shared memory: a fresh toolkit with every screen
// built and bound, the settings at their defaults, the program's hooks installed and the mixer
// link attached to a peer that answers on its own thread.
#pragma once

#include <vector>

#include "panelui/tests/support/fake_mixer_peer.h"
#include "panelui/tests/support/screens_fixture.h"

class PageMixerTest : public ScreensTest {
  protected:
    PageMixerTest();
    ~PageMixerTest() override;

    // The output size the pages read (output slot 0).
    void output_size(int w, int h);
    // Waits until the peer has received at least `count` frames of cmd/sub.
    bool wait_frames(uint8_t cmd, int sub, size_t count);
    // Taps the middle of a widget and lets the release be read.
    void tap_on(lv_obj_t* obj);

    mixer_testing::FakeMixerPeer peer;
};
