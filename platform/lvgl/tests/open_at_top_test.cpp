// An object shown again opens at the top of its content, whichever way it comes back (its own
// hidden flag, an ancestor's, its screen loaded again), scrolled only as far as the focused object
// in it needs; a full-width floating header at the top of a list keeps the rows scrolled into
// view below it.
#include <gtest/gtest.h>

#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

class LvOpenAtTop : public ::testing::Test {
  public:
    LvOpenAtTop() {
        // A panel on a holder, a list of six rows of 100 in the 250-high panel, and a nested list
        // in the last row's place that scrolls on its own.
        holder = lv_obj_create(scr);
        lv_obj_set_size(holder, 400, 300);
        panel = lv_obj_create(holder);
        lv_obj_set_size(panel, 300, 250);
        for (int i = 0; i < 6; ++i) {
            rows[i] = lv_btn_create(panel);
            lv_obj_set_pos(rows[i], 0, (lv_coord_t)(i * 100));
            lv_obj_set_size(rows[i], 200, 90);
        }
        nested = lv_obj_create(panel);
        lv_obj_set_pos(nested, 0, 600);
        lv_obj_set_size(nested, 200, 100);
        lv_obj_t* inner = lv_obj_create(nested);
        lv_obj_set_pos(inner, 0, 0);
        lv_obj_set_size(inner, 150, 400);
        lv_group_focus_obj(rows[0]);
        lv_obj_update_layout(scr);
    }

    void scroll_all_to_the_end() {
        lv_obj_scroll_to_y(panel, 500, LV_ANIM_OFF);
        lv_obj_scroll_to_y(nested, 300, LV_ANIM_OFF);
    }

    lvgl_testkit::Harness hx{800, 600};
    lv_obj_t* scr = lv_scr_act();
    lv_obj_t* holder = nullptr;
    lv_obj_t* panel = nullptr;
    lv_obj_t* rows[6] = {};
    lv_obj_t* nested = nullptr;
    lv_obj_t* other = nullptr;
};

TEST_F(LvOpenAtTop, AnObjectShownAgainStartsAtTheTopOfItsContent) {
    other = lv_obj_create(nullptr);
    struct Case {
        const char* name;
        void (*leave)(LvOpenAtTop*);
        void (*come_back)(LvOpenAtTop*);
    } cases[] = {
        {"its own flag", [](LvOpenAtTop* t) { lv_obj_add_flag(t->panel, LV_OBJ_FLAG_HIDDEN); },
         [](LvOpenAtTop* t) { lv_obj_clear_flag(t->panel, LV_OBJ_FLAG_HIDDEN); }},
        {"an ancestor's flag",
         [](LvOpenAtTop* t) { lv_obj_add_flag(t->holder, LV_OBJ_FLAG_HIDDEN); },
         [](LvOpenAtTop* t) { lv_obj_clear_flag(t->holder, LV_OBJ_FLAG_HIDDEN); }},
        {"its screen loaded again", [](LvOpenAtTop* t) { lv_disp_load_scr(t->other); },
         [](LvOpenAtTop* t) { lv_disp_load_scr(t->scr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scroll_all_to_the_end();
        c.leave(this);
        c.come_back(this);
        lv_obj_update_layout(scr);
        EXPECT_EQ(lv_obj_get_scroll_y(panel), 0);
        EXPECT_EQ(lv_obj_get_scroll_y(nested), 0);
        EXPECT_EQ(rows[0]->coords.y1, lv_obj_get_y(rows[0]) + panel->coords.y1 +
                                          lv_obj_get_style_border_width(panel, LV_PART_MAIN) +
                                          lv_obj_get_style_pad_top(panel, LV_PART_MAIN));
    }
    lv_obj_del(other);
}

// Shown with the focus on a row below the fold, the panel scrolls just far enough to show it;
// a hidden focused row, or one outside the panel, moves nothing; a panel that never was hidden
// keeps its scroll when its flag is cleared again.
TEST_F(LvOpenAtTop, OnlyTheFocusedRowThatShowsMovesTheScroll) {
    lv_obj_t* outside = lv_btn_create(scr);
    lv_obj_set_pos(outside, 500, 500);
    struct Case {
        const char* name;
        int focused;  // a row, or -1 for the button outside the panel
        bool focused_hidden;
        bool expect_scrolled;
    } cases[] = {
        {"the first row", 0, false, false},
        {"the fifth row", 4, false, true},
        {"the fifth row hidden", 4, true, false},
        {"outside the panel", -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_obj_t* f = c.focused < 0 ? outside : rows[c.focused];
        lv_group_focus_obj(f);
        lv_obj_add_flag(panel, LV_OBJ_FLAG_HIDDEN);
        if (c.focused_hidden) lv_obj_add_flag(f, LV_OBJ_FLAG_HIDDEN);
        lv_obj_scroll_to_y(panel, 500, LV_ANIM_OFF);
        lv_obj_clear_flag(panel, LV_OBJ_FLAG_HIDDEN);
        lv_obj_update_layout(scr);
        if (c.expect_scrolled) {
            EXPECT_GT(lv_obj_get_scroll_y(panel), 0);
            EXPECT_LT(lv_obj_get_scroll_y(panel), 500);
            EXPECT_EQ(f->coords.y2, panel->coords.y2 -
                                        lv_obj_get_style_border_width(panel, LV_PART_MAIN) -
                                        lv_obj_get_style_pad_bottom(panel, LV_PART_MAIN))
                << "scrolled no further than the row needs";
        } else {
            EXPECT_EQ(lv_obj_get_scroll_y(panel), 0);
        }
        lv_obj_clear_flag(f, LV_OBJ_FLAG_HIDDEN);
    }
    lv_obj_scroll_to_y(panel, 120, LV_ANIM_OFF);
    lv_obj_clear_flag(panel, LV_OBJ_FLAG_HIDDEN);
    EXPECT_EQ(lv_obj_get_scroll_y(panel), 120) << "shown all along";
}

// A floating bar across the list's top stays while the rows scroll; a row focused from below is
// scrolled to just under the bar, not under it, and the first row comes back to its own place.
TEST_F(LvOpenAtTop, RowsScrollIntoViewBelowAFloatingHeader) {
    lv_obj_t* bar = lv_obj_create(panel);
    lv_obj_add_flag(bar, LV_OBJ_FLAG_FLOATING);
    lv_obj_set_pos(bar, 0, 0);
    lv_obj_set_size(bar, lv_obj_get_content_width(panel), 100);
    for (int i = 0; i < 6; ++i)
        lv_obj_set_y(rows[i], (lv_coord_t)(100 + i * 100));
    lv_obj_update_layout(scr);
    lv_area_t view;
    lv_obj_get_content_coords(panel, &view);
    for (int i : {1, 2, 3, 4, 5})
        lv_group_focus_obj(rows[i]);
    EXPECT_GT(lv_obj_get_scroll_y(panel), 0);
    EXPECT_EQ(bar->coords.y1, view.y1) << "the bar stays";
    for (int i : {4, 3, 2, 1}) {
        SCOPED_TRACE(i);
        lv_group_focus_obj(rows[i]);
        EXPECT_GE(rows[i]->coords.y1, bar->coords.y2 + 1) << "not under the bar";
        EXPECT_LE(rows[i]->coords.y1, bar->coords.y2 + 1 + 100);
    }
    lv_group_focus_obj(rows[0]);
    EXPECT_EQ(lv_obj_get_scroll_y(panel), 0);
    EXPECT_EQ(rows[0]->coords.y1, bar->coords.y2 + 1);
}

}  // namespace
