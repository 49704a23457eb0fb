// A test fixture with the control program's mixer link attached to a FakeMixerPeer on real shared
// memory, settings at their defaults and every mixer module's state at its start.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "panelui/tests/support/fake_mixer_peer.h"

namespace mixer_testing {

class MixerLinkTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Brings the link up the way a live peer does: any frame received.
    void bring_link_up();
    // Lets the control program parse what the peer has put into its ring.
    void poll();
    // Runs the soft timers at a virtual time (needs `clock`).
    void run_timers_at(uint64_t ms_after_start);

    FakeMixerPeer peer;
    std::unique_ptr<VirtualPeerClock> clock;
    uint64_t start_ms = 0;
};

// Data bytes of a frame as {d0, d1, d2, d3}.
struct Data4 {
    int d0, d1, d2, d3;
    bool operator==(const Data4& o) const {
        return d0 == o.d0 && d1 == o.d1 && d2 == o.d2 && d3 == o.d3;
    }
};
Data4 data_of(const PeerFrame& f);
void PrintTo(const Data4& d, std::ostream* os);

}  // namespace mixer_testing
