// The chroma key page: picker placement by touch and by rocker, the margins, the 0-100 scale and
// its rounding, held step buttons on the fake tick, and keying switching the picker off.
#include <string>
#include <utility>
#include <vector>

#include "panelui/gui/pages/page_chroma_key.h"
#include "panelui/mixer/chroma_key.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/page_mixer_fixture.h"

namespace {

// Drives the page as a user would, with taps, a held button and rocker moves, and reads the
// results from the settings block, the mixer values and the widgets. Picking and keying exclude
// each other, so switching one on has to switch the other off, together with its switch and the
// picker area. The page reads the mixer's values when its screen is loaded, which is why tests
// that change them from outside load the screen afterwards.
class ChromaKeyPage : public PageMixerTest {
  protected:
    ChromaKeyPage() { output_size(1920, 1080); }
    static ChromaKeyBlock& key() { return settings_get()->chroma_key; }
    bool picker_area_shown() {
        return !lv_obj_has_flag(ui->chroma_key_picker_area_cont, LV_OBJ_FLAG_HIDDEN);
    }
};

TEST_F(ChromaKeyPage, TouchPlacesThePickerInOutputPixels) {
    output_size(3840, 2160);
    show(ui->chroma_key_scr);
    EXPECT_FALSE(picker_area_shown());
    tap_on(ui->chroma_key_picker_btn);
    ASSERT_TRUE(picker_area_shown());
    EXPECT_TRUE(lv_obj_has_state(ui->chroma_key_picker_sw, LV_STATE_CHECKED));
    EXPECT_FALSE(chroma_key_enable_get()) << "no keying while picking";
    // Cleared after the button's tap, so that the request awaited below belongs to the touch on
    // the picture.
    peer.clear_received();
    hx.tap(480, 270);
    hx.run(50);
    EXPECT_EQ(key().picker_x, 1920);
    EXPECT_EQ(key().picker_y, 1080);
    EXPECT_EQ(lv_obj_get_x(ui->chroma_key_picker_cont), 460);
    EXPECT_EQ(lv_obj_get_y(ui->chroma_key_picker_cont), 250);
    EXPECT_TRUE(wait_frames(241, 180, 1)) << "the picked colour is asked for";
    // A touch near the corner stops where the marker still fits.
    hx.tap(950, 530);
    hx.run(50);
    EXPECT_EQ(key().picker_x, 920 * 3840 / 960);
    EXPECT_EQ(key().picker_y, 500 * 2160 / 540);
}

TEST_F(ChromaKeyPage, RockerMovesStopAtTheMargins) {
    show(ui->chroma_key_scr);
    EXPECT_EQ(page_chroma_key_margin_x(), 80);
    EXPECT_EQ(page_chroma_key_margin_y(), 80);
    chroma_picker_pos_set(100, 500);
    // A direction of 0 moves left: 100 - 40 = 60 lies below the margin of 80, so the picker stops
    // at 80 and y is untouched.
    page_chroma_key_picker_move_x(0, 40);
    EXPECT_EQ(key().picker_x, 80);
    EXPECT_EQ(key().picker_y, 500);
    // 1830 + 40 = 1870 passes 1920 - 80 = 1840, and 990 + 40 = 1030 passes 1080 - 80 = 1000, so
    // both stop at the far margins.
    chroma_picker_pos_set(1830, 990);
    page_chroma_key_picker_move_x(1, 40);
    page_chroma_key_picker_move_y(1, 40);
    EXPECT_EQ(key().picker_x, 1840);
    EXPECT_EQ(key().picker_y, 1000);
}

TEST_F(ChromaKeyPage, LoadRoundsUpAndStepsStopAtTheEnds) {
    struct Case {
        int mixer, shown;
    } cases[] = {{16384, 50}, {16385, 51}, {0, 0}, {32768, 100}, {99 * 32768 / 100, 99}};
    for (const Case& c : cases) {
        chroma_range_set(c.mixer);
        chroma_spill_set(c.mixer);
        // Going by way of home makes the page load again and read the mixer values just set.
        show(ui->home_scr);
        show(ui->chroma_key_scr);
        EXPECT_EQ(page_chroma_key_range(), c.shown) << c.mixer;
        EXPECT_EQ(page_chroma_key_spill(), c.shown) << c.mixer;
        EXPECT_EQ(lv_slider_get_value(ui->chroma_key_edge_slider), c.shown);
        EXPECT_STREQ(lv_label_get_text(ui->chroma_key_range_value_label),
                     std::to_string(c.shown).c_str());
    }
    tap_on(ui->chroma_key_range_plus_btn);  // 99 + 1
    EXPECT_EQ(page_chroma_key_range(), 100);
    EXPECT_EQ(chroma_range_get(), 32768);
    tap_on(ui->chroma_key_range_plus_btn);
    EXPECT_EQ(chroma_range_get(), 32768);
    // The lower end, checked on the other slider: a step down from 0 must change neither the page
    // nor the mixer.
    chroma_spill_set(0);
    show(ui->home_scr);
    show(ui->chroma_key_scr);
    tap_on(ui->chroma_key_edge_minus_btn);
    EXPECT_EQ(page_chroma_key_spill(), 0);
    EXPECT_EQ(chroma_spill_get(), 0);
    // The page renames the row at load; the screen is built with the text "Edge".
    EXPECT_STREQ(lv_label_get_text(ui->chroma_key_edge_label), "Color Spill");
}

TEST_F(ChromaKeyPage, HeldPlusStepsBy1ThenBy10ThenBy20) {
    chroma_range_set(0);
    show(ui->chroma_key_scr);
    const lv_area_t a = area(ui->chroma_key_range_plus_btn);
    hx.press(static_cast<lv_coord_t>((a.x1 + a.x2) / 2),
             static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
    std::vector<std::pair<uint32_t, int>> steps;
    int last = page_chroma_key_range();
    // Samples the value every 50 ms while the button is held and notes each change with its time,
    // so the checks below can look at the step size in each phase.
    for (uint32_t t = 50; t <= 3500; t += 50) {
        hx.run(50);
        const int v = page_chroma_key_range();
        if (v != last) steps.emplace_back(t, v - last);
        last = v;
    }
    hx.release();
    hx.run(100);
    int ones = 0;
    bool ten = false, twenty = false;
    for (auto [t, d] : steps) {
        // Changes from 1950 up to 2000 are left unchecked, which gives the switch to the larger
        // step some slack.
        if (t < 1950) {
            EXPECT_EQ(d, 1) << "at " << t;
            ++ones;
        }
        if (t >= 2000 && t < 2100 && d >= 10) ten = true;
        // The value may reach the top during the last phase, where the limit cuts the step short,
        // so having ended at 100 counts as well.
        if (t >= 3000 && t < 3100 && (d >= 20 || last == 100)) twenty = true;
    }
    // The press and every fourth 50 ms reading.
    EXPECT_GE(ones, 8);
    // One step each 200 ms makes about ten in this phase; the bounds allow for where the readings
    // fall.
    EXPECT_LE(ones, 12);
    EXPECT_TRUE(ten);
    EXPECT_TRUE(twenty);
    EXPECT_LE(last, 100);
}

TEST_F(ChromaKeyPage, KeyingOnHidesThePicker) {
    show(ui->chroma_key_scr);
    tap_on(ui->chroma_key_picker_btn);
    ASSERT_TRUE(page_chroma_key_picking());
    // Keying on has to end picking in all three places: the page's state, the picker area and the
    // picker's switch.
    tap_on(ui->chroma_key_enable_btn);
    EXPECT_TRUE(chroma_key_enable_get());
    EXPECT_FALSE(page_chroma_key_picking());
    EXPECT_FALSE(picker_area_shown());
    EXPECT_FALSE(lv_obj_has_state(ui->chroma_key_picker_sw, LV_STATE_CHECKED));
    EXPECT_TRUE(lv_obj_has_state(ui->chroma_key_enable_sw, LV_STATE_CHECKED));
    // Picking again switches keying off; leaving the screen ends picking.
    tap_on(ui->chroma_key_picker_btn);
    EXPECT_FALSE(chroma_key_enable_get());
    show(ui->home_scr);
    EXPECT_FALSE(page_chroma_key_picking());
    // The page's own events were attached once: a second load adds none.
    const size_t before = lvgl_testkit::event_callbacks(ui->chroma_key_range_plus_btn).size();
    show(ui->chroma_key_scr);
    EXPECT_EQ(lvgl_testkit::event_callbacks(ui->chroma_key_range_plus_btn).size(), before);
}

}  // namespace
