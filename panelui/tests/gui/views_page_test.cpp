// The views page against the fake mixer peer: saving into an empty and a stored slot (confirm,
// cancel), the long VIEW key opening the confirmation, and loading a view.
#include <string>

#include "panelui/gui/pages/page_views.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/tests/support/page_mixer_fixture.h"

namespace {

class ViewsPage : public PageMixerTest {
  protected:
    ViewsPage() {
        for (int v = 0; v < kStoredViews; ++v)
            view_empty_flag_set(v, 1);
    }
    lv_obj_t* slot(int n) { return field("views_slot_" + std::to_string(n + 1) + "_imgbtn"); }
    // The one pressed slot, or -1 when none or more than one is.
    int pressed_slot() {
        int found = -1;
        for (int n = 0; n < kViewButtons; ++n) {
            if (!lv_obj_has_state(slot(n), LV_STATE_PRESSED)) continue;
            if (found >= 0) return -1;
            found = n;
        }
        return found;
    }
    std::string question() { return lv_label_get_text(ui->views_save_question_label); }
    size_t saves(int v) {
        size_t n = 0;
        for (const auto& f : peer.received(104, 26))
            n += f.frame.d2 == v ? 1 : 0;
        return n;
    }
};

TEST_F(ViewsPage, SaveIntoAnEmptySlotStoresAtOnce) {
    show(ui->views_scr);
    tap_on(ui->views_save_btn);
    EXPECT_EQ(page_view_mode_get(), 1);
    tap_on(slot(3));
    EXPECT_FALSE(page_view_confirm_is_shown());
    EXPECT_EQ(view_is_empty(3), 0);
    EXPECT_EQ(current_view_get(), 3);
    EXPECT_TRUE(wait_frames(104, 26, 1));
    EXPECT_EQ(saves(3), 1u);
    EXPECT_EQ(lv_imgbtn_get_src_middle(slot(3), LV_IMGBTN_STATE_RELEASED), &img_views_4_green);
    EXPECT_EQ(pressed_slot(), 3);
}

TEST_F(ViewsPage, SaveIntoAStoredSlotAsksFirst) {
    view_empty_flag_set(3, 0);
    show(ui->views_scr);
    tap_on(ui->views_save_btn);
    peer.clear_received();
    tap_on(slot(3));
    ASSERT_TRUE(page_view_confirm_is_shown());
    EXPECT_EQ(question(), "Save to VIEW 4");
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->views_save_confirm_btn);
    tap_on(ui->views_save_cancel_btn);
    EXPECT_FALSE(page_view_confirm_is_shown());
    hx.run(200);
    EXPECT_EQ(saves(3), 0u) << "Cancel stores nothing";

    tap_on(slot(3));
    tap_on(slot(5));  // a second request only changes the text
    EXPECT_EQ(question(), "Save to VIEW 4") << "the panel covers the slots: the tap is the panel's";
    page_view_save_confirm_open(5);
    EXPECT_EQ(question(), "Save to VIEW 6");
    page_view_save_confirm_open(3);
    tap_on(ui->views_save_confirm_btn);
    EXPECT_FALSE(page_view_confirm_is_shown());
    EXPECT_TRUE(wait_frames(104, 26, 1));
    EXPECT_EQ(saves(3), 1u);
    EXPECT_EQ(pressed_slot(), 3);
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), slot(0)) << "the page's group again";
}

TEST_F(ViewsPage, LongViewKeyOpensTheConfirmationFromHome) {
    view_empty_flag_set(1, 0);
    show(ui->home_scr);
    page_view_save_view_key(1);
    hx.run(20);
    ASSERT_EQ(lv_scr_act(), ui->views_scr);
    EXPECT_EQ(page_view_mode_get(), 1);
    EXPECT_TRUE(page_view_confirm_is_shown());
    EXPECT_EQ(question(), "Save to VIEW 2");
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), ui->views_save_confirm_btn);
    // Leaving and coming back hides the panel again.
    show(ui->home_scr);
    show(ui->views_scr);
    EXPECT_FALSE(page_view_confirm_is_shown());
}

// The key fires on any screen and passes the home screen's flag, whatever screen is left: the
// flag becomes the (false) auto-delete value, the left screen's own flag is untouched.
TEST_F(ViewsPage, LongViewKeyPassesTheHomeScreensFlag) {
    show(ui->output_scr);
    ui->home_scr_del = true;
    ui->output_scr_del = true;
    page_view_save_view_key(2);
    hx.run(20);
    ASSERT_EQ(lv_scr_act(), ui->views_scr);
    EXPECT_FALSE(ui->home_scr_del);
    EXPECT_TRUE(ui->output_scr_del);
    ui->output_scr_del = false;
}

TEST_F(ViewsPage, LoadRecallsTheViewAndPressesOnlyItsButton) {
    show(ui->views_scr);
    tap_on(ui->views_load_btn);
    peer.clear_received();
    tap_on(slot(6));
    EXPECT_TRUE(wait_frames(104, 24, 1));
    EXPECT_EQ(peer.received(104, 24).back().frame.d1, 6);
    EXPECT_EQ(current_view_get(), 6);
    EXPECT_EQ(pressed_slot(), 6);
    page_view_type_refresh_if_shown(2);  // the VIEW key recall while the screen is shown
    EXPECT_EQ(pressed_slot(), 2);
}

}  // namespace
