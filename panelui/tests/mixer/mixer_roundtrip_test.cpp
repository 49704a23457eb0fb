// Whole conversations with the fake mixer, whose state follows the commands it gets: the layers
// the control program shows are the ones the mixer reports back after an apply or a take.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/mixer_link.h"
#include "panelui/mixer/mixer_startup.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/mixer/takes.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/mixer_link_fixture.h"

using namespace mixer_testing;

class MixerRoundTrip : public MixerLinkTest {
  protected:
    // Runs the timers an operation armed, the way the main loop would over the next second.
    void settle() {
        const uint64_t now = VirtualPeerClock::now() - start_ms;
        for (uint64_t t = now; t <= now + 1200; t += 10)
            run_timers_at(t);
    }
};

TEST_F(MixerRoundTrip, EditedLayerComesBackFromTheMixer) {
    ViewSave* v = view_working_copy_get();
    v->layer_alpha[0] = v->layer_alpha[1] = kLayerOn;
    selected_layer_set(1);
    sel_layer_scale_x_set(1283);
    sel_layer_scale_y_set(61);
    sel_layer_scale_w_set(640);
    sel_layer_scale_h_set(360);
    layer_geometry_send(1);
    layer_states_send();
    // A stale local copy: only the mixer's answer may put the layer right again.
    const LayerState sent = v->layers[1];
    std::memset(&v->layers[1], 0, sizeof v->layers[1]);
    layer_apply_change();
    settle();
    EXPECT_EQ(v->layers[1].scale_x, 1280);
    EXPECT_EQ(v->layers[1].scale_y, 60);
    EXPECT_EQ(v->layers[1].scale_width, sent.scale_width);
    EXPECT_EQ(v->layers[1].source, sent.source);
    EXPECT_EQ(v->layer_alpha[1], kLayerOn);
    EXPECT_EQ(v->pip_on, 1);  // the layer check saw both layers on
}

TEST_F(MixerRoundTrip, TakeBringsThePresetOnAir) {
    pst_layer_input_send(0, 4);  // the mixer's business; its answer is what counts
    ViewSave* v = view_working_copy_get();
    v->layers[0].source = 4;
    v->layer_alpha[0] = kLayerOn;
    v->layer_alpha[1] = 0;
    layer_geometry_send(0);
    layer_states_send();
    take_cut();
    settle();
    EXPECT_EQ(peer.model().takes, 1);
    EXPECT_EQ(pgm_layer_input_get(0), 4);
    EXPECT_TRUE(pgm_layer_enabled(0));
    EXPECT_FALSE(pgm_layer_enabled(1));
    // The preset now holds what was on air before.
    EXPECT_EQ(pst_layer_input_get(0), 0);
}

TEST_F(MixerRoundTrip, StoredViewComesBack) {
    ViewSave* v = view_working_copy_get();
    v->layers[0].source = 3;
    v->layer_alpha[0] = kLayerOn;
    layer_geometry_send(0);
    pst_view_save(5);
    EXPECT_EQ(peer.model().empty[5], 0);

    v->layers[0].source = 2;
    layer_geometry_send(0);
    layer_apply_change();
    settle();
    ASSERT_EQ(pst_layer_input_get(0), 2);

    view_recall(5);
    settle();
    EXPECT_EQ(pst_layer_input_get(0), 3);
    EXPECT_EQ(current_view_get(), 5);
    EXPECT_EQ(view_empty_query(5), 0);
    EXPECT_EQ(view_empty_query(6), 1);
}

TEST_F(MixerRoundTrip, StatusQueryFillsTheInputs) {
    mixer_status_query();
    peer.pump();
    poll();
    poll();
    for (int i = 0; i < kVideoInputs; ++i) {
        EXPECT_EQ(input_width_get(i), 1920) << i;
        EXPECT_EQ(input_height_get(i), 1080) << i;
        EXPECT_EQ(input_frame_rate_get(i), 60) << i;
        EXPECT_EQ(page_pvw_input_format_label(i), "1920x1080x60") << i;
    }
}

TEST_F(MixerRoundTrip, StartUpWithAPeer) {
    peer.model().empty[4] = 0;
    peer.model().board_version = 0;
    mixer_link_detach();
    ASSERT_TRUE(mixer_startup_attach());
    EXPECT_EQ(main_board_version_get(), 0);
    const uint64_t t0 = VirtualPeerClock::now();
    mixer_startup_late_queries();
    // The main loop fetches the state, one request a pass: 27 answered requests, far from any
    // time-out.
    for (int pass = 0; pass < 100 && mixer_startup_state_pending(); ++pass) {
        mixer_loop_status_step();
        peer.pump();
        mixer_loop_poll_step();
    }
    EXPECT_FALSE(mixer_startup_state_pending());
    EXPECT_LT(VirtualPeerClock::now() - t0, 27u * 20u);
    for (int v = 0; v < kStoredViews; ++v)
        EXPECT_EQ(view_is_empty(v), v == 4 ? 0 : 1) << v;
    EXPECT_TRUE(mixer_link_up());
    link_request_a53(241, 68, 0, 0, 0);
    EXPECT_EQ(std::string(dev_info_get()->serial, kSerialLength), "MIXERPEER00000000001");
}
