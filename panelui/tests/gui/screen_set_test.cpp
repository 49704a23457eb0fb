// The ScreenSet record, start-up of the screens, screen switching and the helper set.
#include <map>
#include <set>
#include <string>

#include "panelui/gui/pages/panel_header.h"
#include "panelui/gui/screens/artwork/images.h"
#include "panelui/tests/support/screens_fixture.h"

namespace {

using ScreenSetTest = ScreensTest;

// Expected table order, matched index by index. It names all 23 records, also "icons" and
// "glyphs", whose fields stay null after start-up. A screen added or moved in the table has to be
// added or moved here at the same place.
const char* const kRecordOrder[] = {
    "home",    "tips",           "input",        "ndi_decoder",   "media", "img_lib",
    "output",  "record_config",  "views",        "effect",        "ptz",   "ptz_setting",
    "setting", "update",         "icons",        "chroma_key",    "pip",   "pip_adjust",
    "audio",   "audio_advanced", "audio_effect", "custom_format", "glyphs"};

TEST_F(ScreenSetTest, RecordHoldsTheScreensInOrderWithTheirWidgetCounts) {
    const auto& table = screen_table();
    // Has to be an ASSERT: the loop below indexes kRecordOrder by the table's size, so a longer
    // table would read past the end of the array.
    ASSERT_EQ(table.size(), 23u);
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_STREQ(table[i].prefix, kRecordOrder[i]);

    // Exact field counts for 14 of the 23 screens. Adding or removing a named widget on one of
    // these means changing its number here; the other screens are held only by the naming and
    // offset checks below.
    const std::map<std::string, size_t> counts = {
        {"home", 69},          {"output", 180}, {"record_config", 133}, {"input", 79},
        {"media", 54},         {"effect", 44},  {"custom_format", 63},  {"views", 44},
        {"tips", 16},          {"update", 15},  {"audio", 73},          {"audio_advanced", 86},
        {"audio_effect", 111}, {"setting", 269}};
    for (const auto& c : counts)
        EXPECT_EQ(screen_find(c.first)->widget_count, c.second) << c.first;

    // Fields follow the naming scheme and lie in the record in table order.
    const std::set<std::string> kinds = {"cont",    "label",   "btn",    "img", "imgbtn",
                                         "line",    "sw",      "slider", "arc", "bar",
                                         "spinner", "tabview", "tab",    "ta",  "qrcode"};
    // Carried across screens and not reset for each one, so the offsets must rise through the
    // whole record: a screen's pointer, its deleted flag, its widgets, then the next screen.
    size_t last = 0;
    for (const ScreenInfo& s : table) {
        // The + 1 lets the first screen pass when its pointer stands at offset 0, since `last`
        // also starts at 0 (0 + 1 > 0). For a later screen it means "at or after the last field
        // seen".
        EXPECT_GT(s.scr_offset + 1, last) << s.prefix;
        EXPECT_GT(s.del_offset, s.scr_offset);
        last = s.del_offset;
        for (size_t i = 0; i < s.widget_count; ++i) {
            const std::string name = s.widgets[i].name;
            // rfind with position 0 can match only at the start of the string, so this is a
            // "starts with" test: a field of "home" must begin with "home_".
            EXPECT_EQ(name.rfind(std::string(s.prefix) + "_", 0), 0u) << name;
            EXPECT_TRUE(kinds.count(screen_field_kind(s.widgets[i].name))) << name;
            EXPECT_GT(s.widgets[i].offset, last) << name;
            last = s.widgets[i].offset;
        }
    }
}

TEST_F(ScreenSetTest, FieldsWithOneParentStandInCreationOrder) {
    start_gui();
    // The 21 screens that start-up builds. "icons" and "glyphs" are left out because their fields
    // are null then and the ASSERT on the widget below would stop the test.
    for (const char* prefix : {"home",         "output",        "record_config", "input",
                               "effect",       "custom_format", "views",         "pip",
                               "pip_adjust",   "chroma_key",    "ptz",           "ptz_setting",
                               "ndi_decoder",  "img_lib",       "audio",         "audio_advanced",
                               "audio_effect", "setting",       "tips",          "update",
                               "media"}) {
        SCOPED_TRACE(prefix);
        const ScreenInfo& s = *screen_find(prefix);
        // For each parent, the child index of the field seen last. Gaps are fine, since a parent
        // can have children that no field names: indices 0, 2, 5 pass, while 0, 5, 2 fail at the
        // 2.
        std::map<lv_obj_t*, int32_t> last_index;
        for (size_t i = 0; i < s.widget_count; ++i) {
            lv_obj_t* obj = screen_widget(ui, s.widgets[i]);
            ASSERT_NE(obj, nullptr) << s.widgets[i].name;
            EXPECT_EQ(lv_obj_get_screen(obj), screen_obj(ui, s)) << s.widgets[i].name;
            lv_obj_t* parent = lv_obj_get_parent(obj);
            // A panel's fixed header is brought in front of its rows after the build.
            if (panel_header_band(parent) && lv_obj_has_flag(obj, LV_OBJ_FLAG_FLOATING)) continue;
            // The first field met under a parent has nothing to be compared with and only sets the
            // starting index.
            auto it = last_index.find(parent);
            int32_t index = (int32_t)lv_obj_get_index(obj);
            if (it != last_index.end()) {
                EXPECT_GT(index, it->second) << s.widgets[i].name;
            }
            last_index[parent] = index;
        }
    }
}

TEST_F(ScreenSetTest, GuiSetupShowsTheFirstHomeAndCreateAllClearsEveryFlag) {
    gui_setup(ui);
    // Kept apart from the record, because create_all_screens builds home a second time and
    // overwrites ui->home_scr while this first object stays on the display.
    lv_obj_t* first_home = ui->home_scr;
    ASSERT_NE(first_home, nullptr);
    EXPECT_EQ(lv_scr_act(), first_home);
    for (const ScreenInfo& s : screen_table())
        EXPECT_TRUE(screen_deleted_flag(ui, s)) << s.prefix;

    create_all_screens(ui);
    for (const ScreenInfo& s : screen_table())
        EXPECT_FALSE(screen_deleted_flag(ui, s)) << s.prefix;
    EXPECT_EQ(lv_scr_act(), first_home) << "the first home stays shown";
    EXPECT_NE(ui->home_scr, first_home) << "the fields name the second home";
    EXPECT_TRUE(lv_obj_is_valid(first_home));
    // These two keep a null screen and null widget fields although their deleted flags are cleared
    // with the rest, so a cleared flag alone does not prove that a screen exists.
    for (const char* unbuilt : {"icons", "glyphs"}) {
        const ScreenInfo& s = *screen_find(unbuilt);
        EXPECT_EQ(screen_obj(ui, s), nullptr) << unbuilt;
        for (size_t i = 0; i < s.widget_count; ++i)
            EXPECT_EQ(screen_widget(ui, s.widgets[i]), nullptr);
    }
    for (const char* built : {"output", "record_config", "input"})
        EXPECT_NE(screen_obj(ui, *screen_find(built)), nullptr) << built;

    // Each call from here on starts from the opposite value: the flags are false after
    // create_all_screens, then go true, false, true and false again. A helper that did nothing, or
    // missed one screen, would fail at its own step.
    mark_screens_deleted(ui);
    for (const ScreenInfo& s : screen_table())
        EXPECT_TRUE(screen_deleted_flag(ui, s));
    clear_screens_deleted(ui);
    for (const ScreenInfo& s : screen_table())
        EXPECT_FALSE(screen_deleted_flag(ui, s));
    for (bool value : {true, false}) {
        screens_deleted_set(ui, value);
        for (const ScreenInfo& s : screen_table())
            EXPECT_EQ(screen_deleted_flag(ui, s), value) << s.prefix;
    }
}

// Counts the header bands in a whole object tree by recursion, with `obj` itself included. The
// binder test subtracts this number from the objects a screen has now, to get back to what the
// builder alone had made.
uint32_t bands_below(lv_obj_t* obj) {
    uint32_t n = panel_header_band(obj) ? 1 : 0;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        n += bands_below(lv_obj_get_child(obj, static_cast<int32_t>(i)));
    return n;
}

TEST_F(ScreenSetTest, EachBuilderCallsItsBinderOnceAndLast) {
    struct Case {
        const char* binder;
        // A pointer to member, not an object pointer: the table is filled before start_gui, when
        // the fields do not hold the built screens yet. `ui->*c.scr` reads the field later, inside
        // the loop.
        lv_obj_t* ScreenSet::*scr;
    } cases[] = {{"bind_events_home", &ScreenSet::home_scr},
                 {"bind_events_output", &ScreenSet::output_scr},
                 {"bind_events_record_config", &ScreenSet::record_config_scr},
                 {"bind_events_input", &ScreenSet::input_scr},
                 {"bind_events_effect", &ScreenSet::effect_scr},
                 {"bind_events_views", &ScreenSet::views_scr},
                 {"bind_events_pip", &ScreenSet::pip_scr},
                 {"bind_events_pip_adjust", &ScreenSet::pip_adjust_scr},
                 {"bind_events_chroma_key", &ScreenSet::chroma_key_scr},
                 {"bind_events_ptz", &ScreenSet::ptz_scr},
                 {"bind_events_ptz_setting", &ScreenSet::ptz_setting_scr},
                 {"bind_events_ndi_decoder", &ScreenSet::ndi_decoder_scr},
                 {"bind_events_img_lib", &ScreenSet::img_lib_scr},
                 {"bind_events_tips", &ScreenSet::tips_scr},
                 {"bind_events_update", &ScreenSet::update_scr},
                 {"bind_events_setting", &ScreenSet::setting_scr},
                 {"bind_events_audio", &ScreenSet::audio_scr},
                 {"bind_events_audio_advanced", &ScreenSet::audio_advanced_scr}};
    start_gui();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binder);
        // The recorded object count is the one at the last binder call. If a builder created a
        // widget after calling its binder, the screen would now hold more objects than that, bands
        // aside, and the comparison would fail. For home, the last call and the ui field both
        // belong to the second build.
        BinderCalls calls = binder_calls(c.binder);
        // Home is built twice at start-up, once by gui_setup and once with all the others.
        EXPECT_EQ(calls.calls, std::string(c.binder) == "bind_events_home" ? 2 : 1);
        // The fixed headers' bands are added after the build.
        EXPECT_EQ(calls.screen_objects_at_last_call,
                  objects_below(ui->*c.scr) - bands_below(ui->*c.scr));
    }
}

TEST_F(ScreenSetTest, ShowScreensHideOnlyTheSearchSpinnerAndTheSpareAtBuild) {
    start_gui();
    // Compared as a vector, so order matters: names arrive in the order of the prefix list and
    // then of the fields, which puts the "pip_adjust" entry before the "ndi_decoder" one. A
    // further widget hidden at build makes the list longer and fails the test.
    std::vector<std::string> hidden;
    for (const char* prefix : {"custom_format", "effect", "views", "pip", "pip_adjust",
                               "chroma_key", "ptz", "ptz_setting", "ndi_decoder", "img_lib"}) {
        const ScreenInfo& s = *screen_find(prefix);
        ASSERT_NE(screen_obj(ui, s), nullptr) << prefix;
        for (size_t i = 0; i < s.widget_count; ++i)
            if (lv_obj_has_flag(screen_widget(ui, s.widgets[i]), LV_OBJ_FLAG_HIDDEN))
                hidden.push_back(s.widgets[i].name);
    }
    EXPECT_EQ(hidden,
              (std::vector<std::string>{"pip_adjust_spare_imgbtn", "ndi_decoder_search_cont"}));
}

// A screen load whose animation takes `time` after `delay`.
void begin_animated_load(lv_obj_t* scr, uint32_t delay) {
    // Takes 500 ms after the delay, so a caller that runs the clock for less finds the load
    // unfinished. The final false keeps the screen being left alive.
    lv_scr_load_anim(scr, LV_SCR_LOAD_ANIM_OVER_LEFT, 500, delay, false);
}

TEST_F(ScreenSetTest, LoadWhileAnotherLoadRunsChangesNothing) {
    // In the first case 50 of the 300 ms delay have passed, so no movement has begun; in the
    // second the animation is 100 ms into its 500. The call under test must be refused in both
    // states.
    struct Case {
        const char* name;
        uint32_t delay;
        uint32_t run_ms;  // how far the running load has got
    } cases[] = {{"load pending in its delay", 300, 50}, {"animation running", 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty record, so no pointer or flag from the previous round can
        // satisfy a check.
        g_screen_set = ScreenSet{};
        start_gui();
        show(ui->home_scr);
        begin_animated_load(ui->output_scr, c.delay);
        hx.run(c.run_ms);
        // Taken as found and not named, because LVGL changes the active screen when the delay
        // ends, so the two cases need not agree on it.
        lv_obj_t* active = lv_scr_act();
        lv_obj_t* input = ui->input_scr;
        // Both flags are set so that a call that went through would show: auto-delete would turn
        // the home flag true, and a true input flag asks for a rebuild, which would replace the
        // input pointer and raise its binder count to 2.
        ui->home_scr_del = false;
        ui->input_scr_del = true;
        load_screen_animated(ui, &ui->input_scr, true, &ui->home_scr_del, setup_screen_input,
                             LV_SCR_LOAD_ANIM_NONE, 0, 0, true, true);
        EXPECT_EQ(lv_scr_act(), active);
        EXPECT_EQ(ui->input_scr, input) << "not rebuilt";
        EXPECT_FALSE(ui->home_scr_del) << "leaving flag untouched";
        EXPECT_TRUE(ui->input_scr_del);
        EXPECT_EQ(binder_calls("bind_events_input").calls, 1);
        // Long enough for the first load to end in both cases: at most 250 ms of delay and 500 ms
        // of animation are left. It must still arrive at the output screen, undisturbed by the
        // refused call.
        hx.run(1000);
        EXPECT_EQ(lv_scr_act(), ui->output_scr);
        // The binder counts outlive the record reset, so without this the second case would find 2
        // calls for the input screen where it expects 1.
        binder_calls_clear();
    }
}

TEST_F(ScreenSetTest, AutoDeleteDeletesTheLeftScreenAndTheNextLoadRebuildsIt) {
    start_gui();
    show(ui->output_scr);
    // The old address is kept because the rebuild further down stores a new object in
    // ui->output_scr.
    lv_obj_t* old_output = ui->output_scr;
    // With time and delay both 0 the switch and the deletion are finished when the call returns,
    // so the checks follow without running the clock. The record_config flag is false here, so the
    // screen from start-up is used and its binder count stays at 1.
    load_screen_animated(ui, &ui->record_config_scr, ui->record_config_scr_del, &ui->output_scr_del,
                         setup_screen_record_config, LV_SCR_LOAD_ANIM_NONE, 0, 0, false, true);
    EXPECT_EQ(lv_scr_act(), ui->record_config_scr);
    EXPECT_FALSE(lv_obj_is_valid(old_output));
    EXPECT_TRUE(ui->output_scr_del);
    EXPECT_EQ(binder_calls("bind_events_record_config").calls, 1) << "was built";

    // The flag left true by the deletion makes this call run setup_screen_output again, hence
    // binder count 2. Auto-delete is off this time, so the record_config screen survives and its
    // flag is stored as false.
    load_screen_animated(ui, &ui->output_scr, ui->output_scr_del, &ui->record_config_scr_del,
                         setup_screen_output, LV_SCR_LOAD_ANIM_NONE, 0, 0, false, false);
    EXPECT_EQ(lv_scr_act(), ui->output_scr);
    EXPECT_TRUE(lv_obj_is_valid(ui->output_main_cont));
    EXPECT_EQ(binder_calls("bind_events_output").calls, 2) << "built again";
    EXPECT_TRUE(ui->output_scr_del) << "a rebuilt screen keeps flag 1 while shown";
    EXPECT_FALSE(ui->record_config_scr_del);
    EXPECT_TRUE(lv_obj_is_valid(ui->record_config_scr));
}

TEST_F(ScreenSetTest, CleanEmptiesTheLeftScreenOnlyTogetherWithAutoDelete) {
    // Cleaning is requested in both cases and only auto-delete differs. Alone, the request leaves
    // the child count as it was; together with auto-delete the whole screen goes. The left
    // screen's flag ends up equal to auto_delete either way.
    struct Case {
        bool auto_delete;
        bool left_survives;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.auto_delete ? "clean and auto-delete" : "clean only");
        g_screen_set = ScreenSet{};
        start_gui();
        show(ui->output_scr);
        lv_obj_t* output = ui->output_scr;
        uint32_t children = lv_obj_get_child_cnt(output);
        load_screen_animated(ui, &ui->input_scr, false, &ui->output_scr_del, setup_screen_input,
                             LV_SCR_LOAD_ANIM_NONE, 0, 0, true, c.auto_delete);
        EXPECT_EQ(lv_scr_act(), ui->input_scr);
        EXPECT_EQ(lv_obj_is_valid(output), c.left_survives);
        // The child count may be read only while the object lives; in the other case `output`
        // points to a deleted screen.
        if (c.left_survives) {
            EXPECT_EQ(lv_obj_get_child_cnt(output), children);
        }
        EXPECT_EQ(ui->output_scr_del, c.auto_delete);
    }
}

// Aimed at the shown screen, a call that would rebuild, clean or delete it is dropped; one that
// would not is harmless and still runs.
TEST_F(ScreenSetTest, LoadAimedAtTheShownScreenKeepsItAndMakesNoCopy) {
    struct Case {
        const char* name;
        bool target_deleted, clean, auto_delete;
        bool dropped;
    } cases[] = {
        {"flag 1: no second copy", true, false, false, true},
        {"auto-delete: not deleted", false, false, true, true},
        {"clean and auto-delete: not emptied", false, true, true, true},
        {"plain reload", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_screen_set = ScreenSet{};
        // Start-up itself calls the output binder once. Clearing before start_gui makes that the
        // only call counted, so a count of 2 at the end would mean a second copy was built.
        binder_calls_clear();
        start_gui();
        show(ui->output_scr);
        lv_obj_t* shown = ui->output_scr;
        uint32_t objects = objects_below(shown);
        ui->output_scr_del = c.target_deleted;
        const bool preset = !c.auto_delete;  // differs from what a run of the call would store
        // Home is not the screen being left here; its flag serves as a trace of whether the call
        // ran. With auto-delete on, the preset is false and a run would store true, so a flag
        // still false proves the call was dropped. For the plain reload the preset is true and
        // must become false.
        ui->home_scr_del = preset;
        load_screen_animated(ui, &ui->output_scr, c.target_deleted, &ui->home_scr_del,
                             setup_screen_output, LV_SCR_LOAD_ANIM_NONE, 0, 0, c.clean,
                             c.auto_delete);
        // Gives LVGL's timers a chance to run, so that a deletion put off until later would show
        // in the checks below.
        hx.run(50);
        EXPECT_EQ(ui->output_scr, shown);
        EXPECT_EQ(lv_scr_act(), shown);
        EXPECT_TRUE(lv_obj_is_valid(shown));
        EXPECT_EQ(objects_below(shown), objects);
        EXPECT_EQ(binder_calls("bind_events_output").calls, 1);
        EXPECT_EQ(ui->home_scr_del, c.dropped ? preset : c.auto_delete);
    }
}

TEST_F(ScreenSetTest, LoadOfAScreenThatIsNotThereChangesNothing) {
    start_gui();
    show(ui->output_scr);
    ASSERT_EQ(ui->icons_scr, nullptr);  // never built
    // Both calls ask for auto-delete, so one that went ahead would turn this flag true.
    ui->output_scr_del = false;
    // Two ways to have no target: first the flag claims the screen exists while its pointer is
    // null, then the flag asks for a build but there is no setup function. The shown screen must
    // be neither cleaned nor deleted in either case.
    load_screen_animated(ui, &ui->icons_scr, false, &ui->output_scr_del, nullptr,
                         LV_SCR_LOAD_ANIM_NONE, 0, 0, true, true);
    load_screen_animated(ui, &ui->icons_scr, true, &ui->output_scr_del, nullptr,
                         LV_SCR_LOAD_ANIM_NONE, 0, 0, true, true);
    EXPECT_EQ(lv_scr_act(), ui->output_scr);
    EXPECT_TRUE(lv_obj_is_valid(ui->output_main_cont)) << "not cleaned";
    EXPECT_FALSE(ui->output_scr_del);
}

TEST_F(ScreenSetTest, MediaBackButtonLoadsTheInputScreenAndDeletesTheMediaScreen) {
    start_gui();
    // Built at start-up, flag 0, never the active screen.
    ASSERT_NE(ui->media_scr, nullptr);
    EXPECT_FALSE(ui->media_scr_del);
    EXPECT_NE(lv_scr_act(), ui->media_scr);
    // Letting time pass must not bring up the media screen by itself; it is reached only when
    // something loads it.
    hx.run(3500);
    EXPECT_NE(lv_scr_act(), ui->media_scr);
    // One callback registered for all events means the handler has to sort them out itself, which
    // the PRESSED event sent below checks.
    auto cbs = lvgl_testkit::event_callbacks(ui->media_back_btn);
    ASSERT_EQ(cbs.size(), 1u);
    EXPECT_EQ(cbs[0].filter, LV_EVENT_ALL);
    EXPECT_EQ(cbs[0].user_data, nullptr);

    show(ui->media_scr);
    lv_obj_t* media = ui->media_scr;
    lv_event_send(ui->media_back_btn, LV_EVENT_PRESSED, nullptr);  // ignored
    EXPECT_EQ(lv_scr_act(), media);
    lv_area_t back;
    lv_obj_get_coords(ui->media_back_btn, &back);
    // A real tap, 40 pixels in from the button's top left corner, goes through LVGL's hit test and
    // so also shows that nothing lies over the button there.
    hx.tap((lv_coord_t)(back.x1 + 40), (lv_coord_t)(back.y1 + 40));
    EXPECT_EQ(lv_scr_act(), ui->input_scr);
    EXPECT_FALSE(lv_obj_is_valid(media));
    EXPECT_TRUE(ui->media_scr_del);
    EXPECT_FALSE(ui->input_scr_del);
}

TEST_F(ScreenSetTest, InitStyleInitialisesAFreshRecordAndResetsAUsedOne) {
    // The braces matter: they zero the record, prop_cnt included, so init_style meets a defined
    // state and not leftover stack contents.
    lv_style_t style{};
    init_style(&style);
    EXPECT_EQ(style.prop_cnt, 0);
    // LVGL keeps a single property inside the style struct and allocates memory from the second
    // one on. Two properties therefore need a reset to free that memory, while the single one set
    // further down can simply be overwritten.
    lv_style_set_bg_opa(&style, 100);
    lv_style_set_radius(&style, 5);
    ASSERT_EQ(style.prop_cnt, 2);
    init_style(&style);  // reset: frees the two properties
    EXPECT_EQ(style.prop_cnt, 0);
    lv_style_value_t v;
    EXPECT_EQ(lv_style_get_prop(&style, LV_STYLE_RADIUS, &v), LV_RES_INV);
    lv_style_set_radius(&style, 7);
    init_style(&style);  // one property: init
    EXPECT_EQ(style.prop_cnt, 0);
}

TEST_F(ScreenSetTest, AnimationHelpersRunFromTheCurrentValueToTheEnd) {
    lv_obj_t* scr = lv_scr_act();
    lv_obj_t* image = lv_img_create(scr);
    lv_img_set_src(image, &img_back);
    screen_anim_img_rotate(image, 200, 0, 10, 20, 90, lv_anim_path_linear, 0, 0, 0, 0, nullptr,
                           nullptr, nullptr);
    lv_point_t pivot;
    lv_img_get_pivot(image, &pivot);
    EXPECT_EQ(pivot.x, 10);
    EXPECT_EQ(pivot.y, 20);
    // A null exec callback makes lv_anim_get return whichever animation runs on the image, so the
    // test need not know the setter used inside the helper.
    lv_anim_t* a = lv_anim_get(image, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->start_value, 0);
    // LVGL counts image angles in tenths of a degree: the 90 passed in degrees becomes 900.
    EXPECT_EQ(a->end_value, 900);
    hx.run(300);
    EXPECT_EQ(lv_img_get_angle(image), 900);

    lv_obj_t* box = lv_obj_create(scr);
    lv_obj_set_pos(box, 10, 20);
    lv_obj_set_size(box, 30, 40);
    // Static so that the lambda can count without a capture, as only a captureless lambda converts
    // to LVGL's plain function pointer. It is set to 0 separately because a static is initialised
    // only once per process, even if the test is repeated.
    static int ready = 0;
    ready = 0;
    // Moving takes one animation for x and one for y. If both carried the ready callback, the
    // count would end at 2. Scaling the same box at the same time must not disturb the move.
    screen_anim_move(
        box, 100, 50, 110, 220, nullptr, 0, 0, 0, 0, nullptr, [](lv_anim_t*) { ++ready; }, nullptr);
    screen_anim_scale(box, 100, 0, 300, 400, nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    hx.run(400);
    EXPECT_EQ(lv_obj_get_x(box), 110);
    EXPECT_EQ(lv_obj_get_y(box), 220);
    EXPECT_EQ(lv_obj_get_width(box), 300);
    EXPECT_EQ(lv_obj_get_height(box), 400);
    EXPECT_EQ(ready, 1) << "only the second animation carries the callbacks";

    // 256 is LVGL's zoom for original size, so the run to 512 doubles the image.
    lv_img_set_zoom(image, 256);
    screen_anim_img_zoom(image, 100, 0, 512, nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    hx.run(200);
    EXPECT_EQ(lv_img_get_zoom(image), 512);
}

void keyboard_key(lv_obj_t* kb, const char* key) {
    EXPECT_TRUE(lvgl_testkit::keyboard_key_press(kb, key)) << key;
}

TEST_F(ScreenSetTest, KeyboardPairFollowsTheTextAreas) {
    // A screen of its own that is never loaded: events are sent straight to the objects, so
    // nothing has to be drawn. The keyboard is created first and thus starts at child index 0,
    // below both text areas.
    lv_obj_t* scr = lv_obj_create(nullptr);
    lv_obj_t* kb = lv_keyboard_create(scr);
    lv_obj_t* name = lv_textarea_create(scr);
    lv_obj_t* host = lv_textarea_create(scr);
    lv_obj_add_flag(kb, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_event_cb(kb, keyboard_hide_event_cb, LV_EVENT_ALL, nullptr);
    for (lv_obj_t* ta : {name, host})
        lv_obj_add_event_cb(ta, textarea_keyboard_event_cb, LV_EVENT_ALL, kb);
    // Top index among three siblings: the keyboard and two text areas hold 0 to 2.
    const uint32_t last = 2;

    lv_event_send(name, LV_EVENT_FOCUSED, nullptr);
    EXPECT_EQ(lv_keyboard_get_textarea(kb), name);
    EXPECT_EQ(lv_obj_get_index(kb), last) << "drawn on top";
    EXPECT_FALSE(lv_obj_has_flag(kb, LV_OBJ_FLAG_HIDDEN));
    keyboard_key(kb, "a");
    keyboard_key(kb, LV_SYMBOL_OK);  // READY: the keyboard hides, the text stays
    EXPECT_TRUE(lv_obj_has_flag(kb, LV_OBJ_FLAG_HIDDEN));
    EXPECT_STREQ(lv_textarea_get_text(name), "a");

    // The keyboard is hidden after OK, so this also shows that a click opens it just as focus
    // does, and that it changes over from one text area to the other.
    lv_event_send(host, LV_EVENT_CLICKED, nullptr);
    EXPECT_EQ(lv_keyboard_get_textarea(kb), host);
    EXPECT_FALSE(lv_obj_has_flag(kb, LV_OBJ_FLAG_HIDDEN));
    lv_event_send(host, LV_EVENT_VALUE_CHANGED, nullptr);  // other events change nothing
    EXPECT_FALSE(lv_obj_has_flag(kb, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(lv_obj_get_index(kb), last);
    // LVGL's keyboard sends CANCEL to itself and to its text area, so both callbacks run for one
    // key press. The text area stays linked even though the keyboard is hidden and moved to the
    // back.
    keyboard_key(kb, LV_SYMBOL_KEYBOARD);  // CANCEL to both: hidden, below its siblings
    EXPECT_TRUE(lv_obj_has_flag(kb, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(lv_obj_get_index(kb), 0u);
    EXPECT_EQ(lv_keyboard_get_textarea(kb), host);

    lv_event_send(name, LV_EVENT_FOCUSED, nullptr);
    // Losing focus ends in the same state as CANCEL: hidden, at index 0, still linked to the last
    // text area.
    lv_event_send(name, LV_EVENT_DEFOCUSED, nullptr);
    EXPECT_TRUE(lv_obj_has_flag(kb, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(lv_obj_get_index(kb), 0u);
    EXPECT_EQ(lv_keyboard_get_textarea(kb), name);
    // Takes the keyboard and both text areas with it; the screen has no parent whose deletion
    // would remove it.
    lv_obj_del(scr);
}

}  // namespace
