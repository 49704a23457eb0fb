// The tips screen as a person sees it: the tip's title, text and button caption in the labels,
// the button and the spinner shown only when the tip asks for them, and the caption's glyphs
// drawn on the green button, in English and Chinese.
#include <string>

#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_hooks.h"
#include "panelui/gui/pages/page_tips.h"
#include "panelui/runtime/lang.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/testing/sandbox.h"

namespace {

constexpr uint32_t kButtonGreen = 0x2FDA64;

class TipsScreen : public ScreensTest {
  protected:
    testing_support::SandboxRoot root;
    TipsScreen() {
        start_gui(true);
        page_tips_state_reset();
    }
    ~TipsScreen() override {
        page_tips_state_reset();
        lang_set(0);
    }
    void open(int kind, const char* text, int spinner, int button) {
        page_tips_show_items(kind, text, spinner, button);
        hx.run(100);
        hx.refresh();
    }
    static std::string text_of(lv_obj_t* label) { return lv_label_get_text(label); }
    static bool shown(lv_obj_t* obj) { return !lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN); }
    uint32_t rgb(lv_coord_t x, lv_coord_t y) const { return hx.pixel(x, y) & 0xFFFFFF; }
    // Pixels of `obj`'s area brighter than `level` in every channel (drawn text is white).
    int white_pixels(lv_obj_t* obj, int level = 0xC0) const {
        const lv_area_t a = area(obj);
        int n = 0;
        for (lv_coord_t y = a.y1; y <= a.y2; ++y)
            for (lv_coord_t x = a.x1; x <= a.x2; ++x) {
                const uint32_t p = rgb(x, y);
                if (int(p >> 16) > level && int((p >> 8) & 0xFF) > level && int(p & 0xFF) > level)
                    ++n;
            }
        return n;
    }
};

TEST_F(TipsScreen, TipShowsItsTextsAndOnlyTheWidgetsItAsksFor) {
    struct Case {
        int lang;
        int kind;
        const char* text;
        int spinner, button;
        int title_id;    // -1: no title
        int caption_id;  // -1: no button
    } cases[] = {
        {0, 5, "Update file: fw.bin", 0, 1, 113, 113},
        {1, 5, "Update file: fw.bin", 0, 1, 113, 113},
        {0, 5, "Updating... Please wait a few minutes", 1, 0, 113, -1},
        {1, 6, "", 0, 0, 166, -1},
        {0, 3, "", 0, 0, 24, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " lang " + std::to_string(c.lang));
        lang_set(c.lang);
        open(c.kind, c.text, c.spinner, c.button);
        ASSERT_EQ(lv_disp_get_scr_act(hx.disp()), ui->tips_scr);
        EXPECT_EQ(text_of(ui->tips_title_label), lang_text(c.title_id));
        EXPECT_EQ(text_of(ui->tips_message_label), page_tips_shown().text);
        if (!page_tips_shown().text.empty()) {
            EXPECT_GT(white_pixels(ui->tips_message_label), 20) << "message not drawn";
        }
        EXPECT_EQ(shown(ui->tips_spinner), c.spinner != 0);
        EXPECT_EQ(shown(ui->tips_action_btn), c.caption_id >= 0);
        const lv_area_t b = area(ui->tips_action_btn);
        // Left inside the button, clear of its rounded corners and of the caption.
        const uint32_t at_button = rgb(b.x1 + 60, (b.y1 + b.y2) / 2);
        if (c.caption_id >= 0) {
            EXPECT_EQ(text_of(ui->tips_action_btn_label), lang_text(c.caption_id));
            EXPECT_EQ(at_button, kButtonGreen);
            EXPECT_GT(white_pixels(ui->tips_action_btn_label), 20) << "caption not drawn";
        } else {
            EXPECT_NE(at_button, kButtonGreen);  // the panel, the spinner or the lock title
        }
    }
}

TEST_F(TipsScreen, ButtonStartsTheUsbUpdateAndShowsItRunning) {
    static int starts;
    starts = 0;
    PageHooks& hooks = page_hooks();
    const auto saved = hooks.firmware_update_usb_start;
    hooks.firmware_update_usb_start = [] { ++starts; };
    open(5, "Update file: fw.bin", 0, 1);
    const lv_area_t b = area(ui->tips_action_btn);
    hx.tap(static_cast<lv_coord_t>((b.x1 + b.x2) / 2), static_cast<lv_coord_t>((b.y1 + b.y2) / 2));
    hx.run(100);
    hx.refresh();
    hooks.firmware_update_usb_start = saved;
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(text_of(ui->tips_message_label), lang_text(150));
    EXPECT_TRUE(shown(ui->tips_spinner));
    EXPECT_FALSE(shown(ui->tips_action_btn));
}

}  // namespace
