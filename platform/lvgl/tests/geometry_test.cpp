// Geometry: positions inside the parent's content box, alignment resolved at layout time,
// content sizes.
#include <gtest/gtest.h>

#include "platform/lvgl/testkit/lvgl_testkit.h"

namespace {

// The size matters: ScreenTakesTheDisplaySize expects these 800 x 600. hx comes first because
// lv_scr_act() needs its display.
class LvGeometry : public ::testing::Test {
  protected:
    lvgl_testkit::Harness hx{800, 600};
    lv_obj_t* scr = lv_scr_act();
};

// One parent and child setup. The expected corner is parent position + border + padding + child
// position, on each axis.
struct BoxCase {
    const char* name;
    lv_coord_t border, pad_left, pad_top, child_x, child_y;
    lv_coord_t want_x, want_y;  // absolute, parent at (100, 50)
};

TEST_F(LvGeometry, ChildSitsInsideBorderAndPadding) {
    // In "border and padding", x is 100 + 8 + 5 + 0 = 113 and y is 50 + 8 + 7 + 0 = 65. A negative
    // position may leave the content box: 100 + 2 - 30 = 72.
    const BoxCase cases[] = {
        {"plain", 0, 0, 0, 10, 20, 110, 70},
        {"border only", 8, 0, 0, 10, 20, 118, 78},
        {"padding only", 0, 5, 7, 10, 20, 115, 77},
        {"border and padding", 8, 5, 7, 0, 0, 113, 65},
        {"negative position", 2, 0, 0, -30, -5, 72, 47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv_obj_t* parent = lv_obj_create(scr);
        lv_obj_set_pos(parent, 100, 50);
        lv_obj_set_size(parent, 300, 200);
        lv_obj_set_style_border_width(parent, c.border, 0);
        lv_obj_set_style_pad_left(parent, c.pad_left, 0);
        lv_obj_set_style_pad_top(parent, c.pad_top, 0);
        lv_obj_t* child = lv_obj_create(parent);
        lv_obj_set_pos(child, c.child_x, c.child_y);
        lv_obj_set_size(child, 40, 30);
        // The setters may leave the coordinates to the next layout, so it is forced before they
        // are read.
        lv_obj_update_layout(child);
        EXPECT_EQ(child->coords.x1, c.want_x);
        EXPECT_EQ(child->coords.y1, c.want_y);
        EXPECT_EQ(lv_area_get_width(&child->coords), 40);
        EXPECT_EQ(lv_obj_get_x(child), c.child_x);  // read back relative to the content box
        EXPECT_EQ(lv_obj_get_y(child), c.child_y);
        // Takes the child along, so the next case starts without leftovers.
        lv_obj_del(parent);
    }
}

TEST_F(LvGeometry, AlignIsResolvedAfterTheParentIsSized) {
    // Builders align the label first and size the button afterwards.
    lv_obj_t* btn = lv_btn_create(scr);
    lv_obj_t* label = lv_label_create(btn);
    lv_obj_set_size(label, 40, 20);
    lv_obj_align(label, LV_ALIGN_CENTER, 0, 0);
    lv_obj_set_pos(btn, 10, 10);
    lv_obj_set_size(btn, 200, 100);
    lv_obj_update_layout(scr);
    // Button origin plus half its width minus half the label: x is 90, and y is 50 in the same
    // way.
    EXPECT_EQ(label->coords.x1, 10 + 100 - 20);
    EXPECT_EQ(label->coords.y1, 10 + 50 - 10);

    // Resizing again shows that the alignment is kept and resolved anew, not turned into a fixed
    // position once: the label moves to (40, 30).
    lv_obj_set_size(btn, 100, 60);
    lv_obj_update_layout(scr);
    EXPECT_EQ(label->coords.x1, 10 + 50 - 20);
    EXPECT_EQ(label->coords.y1, 10 + 30 - 10);
}

TEST_F(LvGeometry, AlignmentsTable) {
    // Expected places are relative to the parent's corner. A 40 x 20 child in a 200 x 100 parent
    // leaves 160 x 80 free, so middle means 80 or 40 and the far edge 160 or 80; dx and dy are
    // then added, as in 160 - 5 = 155 for TOP_RIGHT. The numbers count on a parent without border
    // or padding.
    struct Case {
        lv_align_t align;
        lv_coord_t dx, dy, want_x, want_y;
    } cases[] = {
        {LV_ALIGN_TOP_LEFT, 3, 4, 3, 4},        {LV_ALIGN_TOP_MID, 0, 0, 80, 0},
        {LV_ALIGN_TOP_RIGHT, -5, 0, 155, 0},    {LV_ALIGN_LEFT_MID, 0, 0, 0, 40},
        {LV_ALIGN_RIGHT_MID, 0, 0, 160, 40},    {LV_ALIGN_CENTER, 10, -10, 90, 30},
        {LV_ALIGN_BOTTOM_LEFT, 0, 0, 0, 80},    {LV_ALIGN_BOTTOM_MID, 0, 0, 80, 80},
        {LV_ALIGN_BOTTOM_RIGHT, 0, 0, 160, 80},
    };
    lv_obj_t* parent = lv_obj_create(scr);
    lv_obj_set_size(parent, 200, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.align);
        lv_obj_t* child = lv_obj_create(parent);
        lv_obj_set_size(child, 40, 20);
        lv_obj_align(child, c.align, c.dx, c.dy);
        lv_obj_update_layout(child);
        EXPECT_EQ(child->coords.x1 - parent->coords.x1, c.want_x);
        EXPECT_EQ(child->coords.y1 - parent->coords.y1, c.want_y);
        lv_obj_del(child);
    }
}

TEST_F(LvGeometry, LeftPaddingMovesALeftMidAlignedLabel) {
    lv_obj_t* btn = lv_btn_create(scr);
    lv_obj_set_size(btn, 400, 80);
    lv_obj_t* label = lv_label_create(btn);
    lv_obj_set_size(label, 100, 20);
    lv_obj_align(label, LV_ALIGN_LEFT_MID, 0, 0);
    lv_obj_update_layout(scr);
    // Compared with its earlier place and not with a fixed number, so the position of the button
    // does not enter into it.
    lv_coord_t before = label->coords.x1;
    lv_obj_set_style_pad_left(btn, 40, 0);
    lv_obj_update_layout(scr);
    EXPECT_EQ(label->coords.x1, before + 40);
}

TEST_F(LvGeometry, ContentSizeFollowsChildrenAndPadding) {
    lv_obj_t* box = lv_obj_create(scr);
    lv_obj_set_size(box, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_style_pad_all(box, 5, 0);
    lv_obj_set_style_border_width(box, 2, 0);
    lv_obj_t* a = lv_obj_create(box);
    lv_obj_set_pos(a, 10, 0);
    lv_obj_set_size(a, 50, 30);
    lv_obj_t* b = lv_obj_create(box);
    lv_obj_set_pos(b, 0, 40);
    lv_obj_set_size(b, 20, 20);
    lv_obj_t* hidden = lv_obj_create(box);
    // Counted in, this child would stretch the box beyond 500 both ways; hidden children must not
    // add to the content size.
    lv_obj_set_pos(hidden, 500, 500);
    lv_obj_add_flag(hidden, LV_OBJ_FLAG_HIDDEN);
    lv_obj_update_layout(box);
    // Child a reaches 10 + 50 = 60 across and b reaches 40 + 20 = 60 down. Padding and border on
    // both sides add 10 and 4, which makes 74 each way.
    EXPECT_EQ(lv_obj_get_width(box), 60 + 2 * 5 + 2 * 2);
    EXPECT_EQ(lv_obj_get_height(box), 60 + 2 * 5 + 2 * 2);
}

// A floating child keeps its place while its parent scrolls (a header over a list); its siblings
// scroll, and it neither widens the content nor changes when the flag comes and goes.
TEST_F(LvGeometry, FloatingChildStaysWhileItsParentScrolls) {
    lv_obj_t* list = lv_obj_create(scr);
    lv_obj_set_pos(list, 100, 50);
    lv_obj_set_size(list, 300, 200);
    lv_obj_t* header = lv_obj_create(list);
    lv_obj_set_pos(header, 10, 5);
    lv_obj_set_size(header, 40, 30);
    lv_obj_t* row = lv_obj_create(list);
    // The row ends at 400 + 100 = 500 in a list 200 high, so the list can scroll by 300, the
    // largest offset used below.
    lv_obj_set_pos(row, 10, 400);
    lv_obj_set_size(row, 200, 100);
    struct Case {
        const char* name;
        bool floating;
        lv_coord_t scroll;
        // List top 50 plus own y, minus the scroll unless floating: the header is at 50 + 5 = 55,
        // or 55 - 120 = -65 once scrolled, and the row at 450 - 120 = 330.
        lv_coord_t header_y, row_y;  // absolute
    } cases[] = {
        {"not floating, at the top", false, 0, 55, 450},
        {"not floating, scrolled", false, 120, -65, 330},
        {"floating, scrolled", true, 120, 55, 330},
        {"floating, scrolled further", true, 300, 55, 150},
        {"flag cleared again", false, 300, -245, 150},
    };
    // The cases build on each other: list, flag and scroll offset carry over, so their order
    // matters. The third changes only the flag, and the last clears it while the list is still
    // scrolled by 300.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.floating)
            lv_obj_add_flag(header, LV_OBJ_FLAG_FLOATING);
        else
            lv_obj_clear_flag(header, LV_OBJ_FLAG_FLOATING);
        // Without animation the offset applies at once; this test does not advance the fake tick.
        lv_obj_scroll_to_y(list, c.scroll, LV_ANIM_OFF);
        lv_obj_update_layout(list);
        EXPECT_EQ(header->coords.y1, c.header_y);
        EXPECT_EQ(row->coords.y1, c.row_y);
        EXPECT_EQ(lv_obj_get_style_y(header, LV_PART_MAIN), 5) << "its own place is kept";
    }
}

TEST_F(LvGeometry, ScreenTakesTheDisplaySize) {
    // A null parent makes a screen. It is not a child of scr, so the test deletes it itself.
    lv_obj_t* s = lv_obj_create(nullptr);
    lv_obj_update_layout(s);
    EXPECT_EQ(lv_obj_get_width(s), 800);
    EXPECT_EQ(lv_obj_get_height(s), 600);
    EXPECT_EQ(lv_obj_get_disp(s), hx.disp());
    lv_obj_del(s);
}

TEST_F(LvGeometry, TreeIndexAndZOrder) {
    lv_obj_t* a = lv_obj_create(scr);
    lv_obj_t* b = lv_obj_create(scr);
    lv_obj_t* c = lv_obj_create(scr);
    EXPECT_EQ(lv_obj_get_index(a), 0u);
    EXPECT_EQ(lv_obj_get_index(c), 2u);
    // Children are kept from back to front: a, b, c becomes b, c, a. Index -1 counts from the end
    // and gives the topmost child.
    lv_obj_move_foreground(a);
    EXPECT_EQ(lv_obj_get_child(scr, -1), a);
    EXPECT_EQ(lv_obj_get_index(b), 0u);
    // Now the order is c, b, a.
    lv_obj_move_background(c);
    EXPECT_EQ(lv_obj_get_child(scr, 0), c);
    EXPECT_EQ(lv_obj_get_child(scr, 5), nullptr);
    // Deletes the children but keeps the screen; a, b and c must not be used after this.
    lv_obj_clean(scr);
    EXPECT_EQ(lv_obj_get_child_cnt(scr), 0u);
}

}  // namespace
