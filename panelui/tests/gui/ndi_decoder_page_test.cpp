// The NDI decoder page against a fake engine on loopback: the source list it takes from the
// engine's 0xF1 0x69 answers, the pages of four, the search and its time-out, connecting and the
// decoder switch.
#include <string>
#include <vector>

#include "common/link_frame.h"
#include "common/time_util.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/engine/stream_link.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/page_input.h"
#include "panelui/gui/pages/page_ndi_decoder.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/tests/support/fake_engine_link.h"
#include "panelui/tests/support/screens_fixture.h"
#include "platform/testing/sandbox.h"

namespace {

using engine_testing::EngineRequestSeen;
using engine_testing::FakeEngineLink;

uint64_t g_ndi_clock = 50000000;
uint64_t ndi_test_clock() {
    return g_ndi_clock;
}
// The waits of other pages (the mixer link's, as the INPUT screen shows) pass on the test clock.
void test_delay(uint32_t ms) {
    g_ndi_clock += ms;
}

// The engine's payload: status and count bytes, then "name;address;" per source.
std::string list_of(int sources, const std::string& tail = "") {
    std::string p("\x00\x00", 2);
    for (int i = 1; i <= sources; ++i)
        p += "CAM-" + std::to_string(i) + ";10.0.0." + std::to_string(i) + ":5961;";
    return p + tail;
}

class NdiDecoderPage : public ScreensTest {
  protected:
    NdiDecoderPage() : engine(FakeEngineLink::get()) {
        start_gui(true);
        soft_timer_table().clear();
        engine.pump();
        engine.clear();
        show(ui->ndi_decoder_scr);
    }
    ~NdiDecoderPage() override {
        stream_ndi_list_sink_set(nullptr);
        soft_timer_table().clear();
        set_test_clock(nullptr);
        set_test_delay(nullptr);
    }
    void update(const std::string& payload) {
        page_input_ndi_decoder_list_update(reinterpret_cast<const uint8_t*>(payload.data()),
                                           payload.size());
    }
    const NdiDecoderPageState& st() { return page_ndi_decoder_state(0); }
    std::string row(int r) {
        lv_obj_t* labels[] = {ui->ndi_decoder_row_1_btn_label, ui->ndi_decoder_row_2_btn_label,
                              ui->ndi_decoder_row_3_btn_label, ui->ndi_decoder_row_4_btn_label};
        return lv_label_get_text(labels[r]);
    }
    // Connect requests (0xF0 0x62) as "decoder on name".
    std::vector<std::string> connects() {
        std::vector<std::string> out;
        for (const EngineRequestSeen& r : engine.requests())
            if (r.cmd == 0xF0 && r.code == 0x62 && !r.payload.empty())
                out.push_back(std::to_string(r.sub) + " " + std::to_string(r.payload[0]) + " " +
                              r.payload.substr(1, r.payload.size() - 2));
        return out;
    }
    int refreshes() {
        int n = 0;
        for (const EngineRequestSeen& r : engine.requests())
            n += r.cmd == 0xF0 && r.code == 0x69 && r.payload == std::string("\x01\x01", 2);
        return n;
    }
    FakeEngineLink& engine;
};

TEST_F(NdiDecoderPage, ListTable) {
    const std::string long_name(1100, 'n');
    const std::string long_address(40, '9');
    struct Case {
        const char* name;
        std::string payload;
        int count, page_count;
        const char* first_name;
    } cases[] = {
        {"two pairs and an unfinished one", list_of(2, "CAM-3;10.0.0.3:5961"), 2, 0, "CAM-1"},
        {"twenty-three pairs", list_of(23), 20, 5, "CAM-1"},
        {"four pairs", list_of(4), 4, 1, "CAM-1"},
        {"only the header", std::string("\x01\x00", 2), 0, 0, ""},
        {"nothing", "", 0, 0, ""},
        {"cut name and address", std::string("\x00\x01", 2) + long_name + ";" + long_address + ";",
         1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        update(c.payload);
        EXPECT_EQ(st().count, c.count);
        EXPECT_EQ(st().page_count, c.page_count);
        EXPECT_FALSE(page_ndi_decoder_searching());
        if (c.first_name) {
            EXPECT_STREQ(st().sources[0].name, c.first_name);
        }
    }
    EXPECT_EQ(std::string(st().sources[0].name), long_name.substr(0, 1023));
    EXPECT_EQ(std::string(st().sources[0].address), long_address.substr(0, 31));
    EXPECT_TRUE(obj_is_visible(ui->ndi_decoder_list_cont));

    show(ui->input_scr);
    update(list_of(6));
    EXPECT_EQ(st().count, 1) << "a list nobody asked for while another screen is active is dropped";
}

TEST_F(NdiDecoderPage, TwentySourcesComeThroughTheLink) {
    // Longer names than the link's old 1680-byte buffer could take.
    std::string p("\x00\x14", 2);
    for (int i = 0; i < 20; ++i)
        p += "STUDIO-" + std::to_string(i) + " (" + std::string(80, 'X') + ");192.168.1." +
             std::to_string(i) + ":5961;";
    ASSERT_GT(p.size(), 1680u);
    engine_record_status_query();  // the engine learns the link's address
    engine.pump();
    LinkFrame f{0,
                7,
                0xF1,
                0x69,
                0,
                static_cast<uint8_t>((p.size() + 1) & 0xFF),
                static_cast<uint8_t>((p.size() + 1) >> 8),
                0};
    const LinkFrameText text = frame_text(f, 'F');
    std::string bytes(text.data(), text.size());
    bytes += p;
    bytes += static_cast<char>(sum_of_bytes(reinterpret_cast<const uint8_t*>(p.data()), p.size()));
    ASSERT_TRUE(engine.send_to_link(bytes));
    ASSERT_TRUE(testing_support::wait_until(
        [&] {
            stream_link_poll();
            return st().count == 20;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(std::string(st().sources[0].name), "STUDIO-0 (" + std::string(80, 'X') + ")");
    EXPECT_EQ(row(0).compare(0, 16, "  1. STUDIO-0 (X"), 0) << row(0);
}

TEST_F(NdiDecoderPage, SixSourcesPageOneTwoOne) {
    update(list_of(6));
    EXPECT_EQ(st().page_count, 2);
    EXPECT_STREQ(lv_label_get_text(ui->ndi_decoder_page_btn_label), "Page 1");
    EXPECT_EQ(row(0), "  1. CAM-1");
    page_ndi_decoder_next_page();
    EXPECT_STREQ(lv_label_get_text(ui->ndi_decoder_page_btn_label), "Page 2");
    EXPECT_EQ(row(0), "  5. CAM-5");
    EXPECT_EQ(row(1), "  6. CAM-6");
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(row(3), "");
    page_ndi_decoder_next_page();
    EXPECT_STREQ(lv_label_get_text(ui->ndi_decoder_page_btn_label), "Page 1");
    update(list_of(0));
    EXPECT_FALSE(obj_is_visible(ui->ndi_decoder_page_btn));
}

TEST_F(NdiDecoderPage, SearchWithTheDecoderOffSwitchesItOnAndRefreshesTwice) {
    set_test_clock(ndi_test_clock);  // the search time-out runs on it
    ASSERT_EQ(page_input_ndi_decoder_enabled(0), 0);
    page_ndi_decoder_search();
    EXPECT_EQ(page_input_ndi_decoder_enabled(0), 1);
    EXPECT_TRUE(lv_obj_has_state(ui->ndi_decoder_enable_sw, LV_STATE_CHECKED));
    EXPECT_TRUE(page_ndi_decoder_searching());
    EXPECT_TRUE(obj_is_visible(ui->ndi_decoder_search_cont));
    page_ndi_decoder_search();  // already searching: nothing more
    EXPECT_EQ(refreshes(), 2) << "once for the switch, once for the search";

    // No answer: after 35 s the list shows empty.
    g_ndi_clock += kNdiSearchTimeoutMs - 1;
    soft_timer_run();
    EXPECT_TRUE(page_ndi_decoder_searching());
    g_ndi_clock += 1;
    soft_timer_run();
    EXPECT_FALSE(page_ndi_decoder_searching());
    EXPECT_FALSE(obj_is_visible(ui->ndi_decoder_search_cont));
    EXPECT_EQ(st().count, 0);

    // An answer in time stops the timer.
    page_ndi_decoder_search();
    update(list_of(3));
    g_ndi_clock += kNdiSearchTimeoutMs;
    soft_timer_run();
    EXPECT_EQ(st().count, 3) << "the time-out no longer clears the list";
}

TEST_F(NdiDecoderPage, ConnectingAndEmptyRows) {
    update(list_of(6));
    page_ndi_decoder_row_select(0);
    EXPECT_TRUE(connects().empty()) << "the decoder is off";
    page_ndi_decoder_enable_switch(1);
    update(list_of(6));
    engine.clear();
    page_ndi_decoder_row_select(1);
    page_ndi_decoder_row_select(2);
    EXPECT_EQ(connects(), (std::vector<std::string>{"0 1 CAM-2", "0 0 CAM-2", "0 1 CAM-3"}))
        << "a second connect first disconnects the first by name";
    EXPECT_EQ(st().connected, 2);
    EXPECT_TRUE(lv_obj_has_state(ui->ndi_decoder_row_3_btn, LV_STATE_CHECKED));
    EXPECT_FALSE(lv_obj_has_state(ui->ndi_decoder_row_2_btn, LV_STATE_CHECKED));

    page_ndi_decoder_next_page();
    engine.clear();
    page_ndi_decoder_row_select(2);  // entry 7 of 6: an empty row
    page_ndi_decoder_row_select(3);
    EXPECT_TRUE(connects().empty()) << "an empty row connects to nothing";
    EXPECT_EQ(st().connected, 2);

    page_ndi_decoder_enable_toggle();
    EXPECT_EQ(connects(), (std::vector<std::string>{"0 0 "})) << "off disconnects the input";
    EXPECT_EQ(st().connected, -1);
    EXPECT_EQ(st().count, 0);
}

TEST_F(NdiDecoderPage, In6UsesTheSecondDecoder) {
    show(ui->input_scr);
    lv_event_send(ui->input_in6_btn, LV_EVENT_FOCUSED, nullptr);
    ASSERT_EQ(page_input_current_input_get(), 5);
    show(ui->ndi_decoder_scr);
    page_ndi_decoder_enable_switch(1);
    EXPECT_EQ(page_input_ndi_decoder_enabled(1), 1);
    EXPECT_EQ(page_input_ndi_decoder_enabled(0), 0);
    show(ui->input_scr);
}

TEST_F(NdiDecoderPage, PageCountOfTheCurrentInstance) {
    const struct {
        int32_t count, page_count;
    } cases[] = {{0, 0}, {3, 0}, {4, 1}, {5, 2}, {8, 2}, {9, 3}, {20, 5}, {-2, 0}};
    for (const auto& c : cases) {
        page_ndi_decoder_page_count_set(c.count);
        EXPECT_EQ(page_ndi_decoder_current_state().page_count, c.page_count) << c.count;
        EXPECT_EQ(&page_ndi_decoder_current_state(), &st()) << "IN 5's instance is shown";
    }
}

TEST_F(NdiDecoderPage, RefreshHidesThePanelsAndRedrawsFromTheTable) {
    page_ndi_decoder_enable_switch(1);
    update(list_of(6));
    page_ndi_decoder_next_page();
    ASSERT_TRUE(obj_is_visible(ui->ndi_decoder_list_cont));
    lv_obj_clear_flag(ui->ndi_decoder_search_cont, LV_OBJ_FLAG_HIDDEN);
    page_ndi_decoder_current_state().count = 9;  // the table grew without a redraw
    page_ndi_decoder_refresh();
    EXPECT_FALSE(obj_is_visible(ui->ndi_decoder_search_cont));
    EXPECT_TRUE(obj_is_visible(ui->ndi_decoder_list_cont)) << "shown again: sources to list";
    EXPECT_EQ(st().page_count, 3);
    EXPECT_STREQ(lv_label_get_text(ui->ndi_decoder_page_btn_label), "Page 2");
    EXPECT_TRUE(lv_obj_has_state(ui->ndi_decoder_enable_sw, LV_STATE_CHECKED));
    EXPECT_EQ(row(0), "  5. CAM-5");
}

// Two sources of one name: each row tells its own by the address, choosing one marks that one
// alone, and the engine is asked for the one chosen (its address behind the name); a name of its
// own goes alone as before.
TEST_F(NdiDecoderPage, TwoSourcesOfOneNameAreToldApartAndOneIsChosen) {
    page_ndi_decoder_enable_switch(1);
    update(std::string("\x00\x03", 2) + "CAM;10.0.0.1:5961;CAM;10.0.0.2:5961;DESK;10.0.0.3:5961;");
    EXPECT_EQ(row(0), "  1. CAM (10.0.0.1:5961)");
    EXPECT_EQ(row(1), "  2. CAM (10.0.0.2:5961)");
    EXPECT_EQ(row(2), "  3. DESK");
    engine.clear();
    page_ndi_decoder_row_select(1);
    EXPECT_FALSE(lv_obj_has_state(ui->ndi_decoder_row_1_btn, LV_STATE_CHECKED));
    EXPECT_TRUE(lv_obj_has_state(ui->ndi_decoder_row_2_btn, LV_STATE_CHECKED));
    page_ndi_decoder_row_select(2);
    EXPECT_FALSE(lv_obj_has_state(ui->ndi_decoder_row_2_btn, LV_STATE_CHECKED));
    EXPECT_TRUE(lv_obj_has_state(ui->ndi_decoder_row_3_btn, LV_STATE_CHECKED));
    EXPECT_EQ(connects(),
              (std::vector<std::string>{"0 1 CAM" + std::string(1, '\0') + "10.0.0.2:5961",
                                        "0 0 CAM", "0 1 DESK"}));
}

// The engine started again is told each decoder's chosen source again (the address with a name
// two sources share) when its status reports the input off; a decoder it still serves, or one off
// or without a source, sends nothing. After a factory reset both decoders are off and the engine
// releases both inputs.
TEST_F(NdiDecoderPage, TheEngineIsToldWhatTheDecodersReceive) {
    page_ndi_decoder_enable_switch(1);
    update(std::string("\x00\x03", 2) + "CAM;10.0.0.1:5961;CAM;10.0.0.2:5961;DESK;10.0.0.3:5961;");
    page_ndi_decoder_row_select(1);
    struct Step {
        const char* name;
        const char* in5;  // what the engine's status says IN 5 receives
        bool reset;
        std::vector<std::string> connects;
    };
    const Step steps[] = {
        {"the engine receives it still", R"(\"CAM\" (10.0.0.2:5961): receiving)", false, {}},
        {"the engine started again",
         "off",
         false,
         {"0 1 CAM" + std::string(1, '\0') + "10.0.0.2:5961"}},
        {"a factory reset", "off", true, {"0 0 ", "1 0 "}},
        {"the engine started again after the reset", "off", false, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::string status =
            std::string(R"({"ndiInputs":[")") + step.in5 + R"(","off"],"usbCamera":-1})";
        engine_status_parse(status.data(), status.size());
        engine.clear();
        page_ndi_decoder_engine_tell(step.reset);
        EXPECT_EQ(connects(), step.connects);
    }
    EXPECT_EQ(st().enabled, 0);
    EXPECT_EQ(st().connected, -1);
    EXPECT_EQ(page_ndi_decoder_state(1).enabled, 0);
}

// What a row says, from the list and, for the chosen source, the engine's status of its input.
TEST(NdiSourceRowText, Table) {
    NdiSourceEntry list[3] = {};
    const char* names[] = {"CAM", "CAM", "DESK"};
    const char* addresses[] = {"10.0.0.1:5961", "10.0.0.2:5961", "10.0.0.3:5961"};
    for (int i = 0; i < 3; ++i) {
        std::snprintf(list[i].name, sizeof list[i].name, "%s", names[i]);
        std::snprintf(list[i].address, sizeof list[i].address, "%s", addresses[i]);
    }
    const struct {
        const char* what;
        int index;
        std::string status, text;
    } cases[] = {
        {"a name of its own", 2, "", "  3. DESK"},
        {"a shared name", 1, "", "  2. CAM (10.0.0.2:5961)"},
        {"receiving", 2, "\"DESK\" (10.0.0.3:5961): receiving 1920x1080 at 30/s", "  3. DESK"},
        {"looking", 2, "looking for \"DESK\"", "  3. DESK"},
        {"off", 2, "off", "  3. DESK"},
        {"lost", 2, "\"DESK\" (10.0.0.3:5961): lost (gone from the network)",
         "  3. DESK - lost (gone from the network)"},
        {"lost, still listed", 0,
         "\"CAM\" (10.0.0.1:5961): lost (still listed, but no pictures for 3 s)",
         "  1. CAM (10.0.0.1:5961) - lost (still listed, but no pictures for 3 s)"},
        {"the other of the name lost", 1, "\"CAM\" (10.0.0.1:5961): lost (gone from the network)",
         "  2. CAM (10.0.0.2:5961)"},
        {"another source lost", 2, "\"CAM\" (10.0.0.1:5961): lost (gone from the network)",
         "  3. DESK"},
        {"not started", 2, "\"DESK\": not among the sources last found",
         "  3. DESK - not received (not among the sources last found)"},
        {"past the list", 3, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ndi_source_row_text(c.index, list, 3, c.status), c.text) << c.what;
}

// A source lost mid-stream: while the screen shows, the page asks the engine's status once a
// second, and the chosen row says the source is lost, and no more once it is received again.
TEST_F(NdiDecoderPage, ASourceLostMidStreamIsSaidOnItsRow) {
    engine_reply_state_reset();
    page_ndi_decoder_enable_switch(1);
    update(list_of(2));
    page_ndi_decoder_row_select(1);
    engine.clear();
    auto status = [](const std::string& in5) {
        const std::string json = "{\"ndiInputs\":[\"" + in5 + "\",\"off\"]}";
        engine_status_parse(json.data(), json.size());
    };
    auto status_asked = [&] {
        engine.pump();
        for (const EngineRequestSeen& r : engine.requests())
            if (r.cmd == 0xE1 && r.code == 0x7F && r.sub == 0x00) return true;
        return false;
    };
    status("\\\"CAM-2\\\" (10.0.0.2:5961): lost (gone from the network)");
    hx.run(kNdiStatusPeriodMs + 10);
    EXPECT_TRUE(status_asked());
    EXPECT_EQ(row(1), "  2. CAM-2 - lost (gone from the network)");
    EXPECT_EQ(row(0), "  1. CAM-1");
    status("\\\"CAM-2\\\" (10.0.0.2:5961): receiving 1920x1080 at 30/s");
    hx.run(kNdiStatusPeriodMs + 10);
    EXPECT_EQ(row(1), "  2. CAM-2");
    // Left, the page asks no more.
    show(ui->input_scr);
    engine.clear();
    hx.run(3 * kNdiStatusPeriodMs);
    EXPECT_FALSE(status_asked());
    engine_reply_state_reset();
}

// How a row gives way: each byte 10 pixels wide.
TEST(NdiSourceRowFit, Table) {
    const NdiTextWidth ten_each = [](const std::string& t) {
        return 10 * static_cast<int>(t.size());
    };
    const NdiSourceRow camera{"  1. ", "CAMERA-ONE", " - lost", "gone", ""};
    const char* kLong = "Studio Camera With A Rather Long Name For The Row";
    const char* kAt1 = " (10.0.0.1:5961)";
    const char* kAt2 = " (10.0.0.2:5961)";
    const struct {
        const char* what;
        NdiSourceRow row;
        int width;
        std::string text;
    } cases[] = {
        {"fits whole", {"  1. ", "CAM", " - lost", "gone", ""}, 300, "  1. CAM - lost (gone)"},
        {"fits exactly", camera, 290, "  1. CAMERA-ONE - lost (gone)"},
        {"one pixel less: the name gives way", camera, 289, "  1. CAMERA... - lost (gone)"},
        {"the name down to three letters", camera, 250, "  1. CAM... - lost (gone)"},
        {"no state: the name alone",
         {"  12. ", "STUDIO CAMERA NORTH", "", "", ""},
         150,
         "  12. STUDIO..."},
        {"no name left: the reason gives way",
         {"  1. ", "CAMERA-ONE", " - lost", "gone from the network", ""},
         270,
         "  1. ... - lost (gone f...)"},
        {"not even a letter of the reason: the state alone", camera, 200, "  1. ... - lost"},
        {"not even the state fits: it still shows", camera, 100, "  1. ... - lost"},
        {"a name is cut between characters (three bytes each)",
         {"  1. ", "\u6444\u50CF\u673A\u6444\u50CF\u673A", " - lost", "x", ""},
         240,
         "  1. \u6444... - lost (x)"},
        // Two sources of one long name: the name gives way, the addresses that tell them apart
        // stay whole.
        {"a shared long name at one address",
         {"  1. ", kLong, " - lost", "gone", kAt1},
         500,
         "  1. Studio Camer... (10.0.0.1:5961) - lost (gone)"},
        {"the same name at another address",
         {"  2. ", kLong, "", "", kAt2},
         300,
         "  2. Studio... (10.0.0.2:5961)"},
        {"no name left: the reason gives way, the address stays",
         {"  1. ", kLong, " - lost", "gone from the network", kAt1},
         390,
         "  1. ... (10.0.0.1:5961) - lost (go...)"},
        {"not even the address and state fit: they still show",
         {"  1. ", kLong, " - lost", "gone", kAt1},
         250,
         "  1. ... (10.0.0.1:5961) - lost"},
    };
    for (const auto& c : cases) {
        const std::string t = ndi_source_row_fit(c.row, c.width, ten_each);
        EXPECT_EQ(t, c.text) << c.what;
        if (ten_each(c.row.number + "..." + c.row.address + c.row.state) <= c.width) {
            EXPECT_LE(ten_each(t), c.width) << c.what;
        }
    }
}

// The chosen row at several name lengths, measured with the row's own font: the label stays
// within its row, the state and its reason show whole, and the name is cut only as far as needed.
TEST_F(NdiDecoderPage, EveryRowFitsAndKeepsItsStateWhole) {
    engine_reply_state_reset();
    page_ndi_decoder_enable_switch(1);
    auto status = [](const std::string& in5) {
        const std::string json = "{\"ndiInputs\":[\"" + in5 + "\",\"off\"]}";
        engine_status_parse(json.data(), json.size());
    };
    const std::string why = "gone from the network";
    const std::string long_why(200, 'w');
    const struct {
        size_t name_length;
        const char* state;  // "lost", "not" or "" (receiving)
        std::string reason;
        bool cut;  // the name is cut
    } cases[] = {
        {5, "lost", why, false},  {18, "lost", why, false},  {40, "lost", why, true},
        {120, "lost", why, true}, {1023, "lost", why, true}, {1023, "", "", true},
        {12, "", "", false},      {60, "not", why, true},    {30, "lost", long_why, true},
    };
    lv_obj_update_layout(ui->ndi_decoder_row_1_btn);
    const int width = lv_obj_get_content_width(ui->ndi_decoder_row_1_btn);
    ASSERT_GT(width, 500);
    for (const auto& c : cases) {
        std::string name;
        for (size_t i = 0; name.size() < c.name_length; ++i)
            name += static_cast<char>('A' + i % 26);
        SCOPED_TRACE(std::to_string(c.name_length) + " " + c.state);
        update(std::string("\x00\x02", 2) + name + ";10.0.0.1:5961;DESK;10.0.0.2:5961;");
        page_ndi_decoder_row_select(0);
        const std::string quoted = "\\\"" + name + "\\\"";
        if (std::string(c.state) == "lost")
            status(quoted + " (10.0.0.1:5961): lost (" + c.reason + ")");
        else if (std::string(c.state) == "not")
            status(quoted + ": " + c.reason);
        else
            status(quoted + " (10.0.0.1:5961): receiving 1920x1080 at 30/s");
        page_ndi_decoder_refresh();
        const std::string text = row(0);
        lv_point_t size;
        lv_label_get_text_size(ui->ndi_decoder_row_1_btn_label, LV_COORD_MAX, &size);
        EXPECT_LE(size.x, width) << text;
        EXPECT_EQ(text.compare(0, 5, "  1. "), 0) << text;
        const std::string state = std::string(c.state) == "lost"  ? " - lost"
                                  : std::string(c.state) == "not" ? " - not received"
                                                                  : "";
        const std::string tail = state.empty() ? "" : state + " (" + c.reason + ")";
        if (c.reason.size() < 100) {
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
        } else {
            EXPECT_NE(text.find(state + " ("), std::string::npos) << text;
            EXPECT_EQ(text.substr(text.size() - 4), "...)") << text;
        }
        if (c.cut) {
            EXPECT_NE(text.find("..."), std::string::npos) << text;
            // Not cut further than needed: one more character would not fit.
            if (c.reason.size() < 100) {
                const size_t kept = text.size() - tail.size() - 3 - 5;
                lv_label_set_text(ui->ndi_decoder_row_1_btn_label,
                                  ("  1. " + name.substr(0, kept + 1) + "..." + tail).c_str());
                lv_label_get_text_size(ui->ndi_decoder_row_1_btn_label, LV_COORD_MAX, &size);
                EXPECT_GT(size.x, width) << text;
            }
        } else {
            EXPECT_EQ(text, "  1. " + name + tail);
        }
        EXPECT_EQ(row(1), "  2. DESK") << "a row not chosen says no state";
    }
    engine_reply_state_reset();
}

// Two sources of one long name at two addresses, measured with the row's own font: both rows fit,
// read apart, and keep the address whole; the chosen one, lost, keeps its state whole as well.
TEST_F(NdiDecoderPage, TwoLongSourcesOfOneNameKeepTheirAddressesWhole) {
    engine_reply_state_reset();
    page_ndi_decoder_enable_switch(1);
    const std::string name = "Studio Camera With A Rather Long Name For The Row Of The List";
    update(std::string("\x00\x02", 2) + name + ";10.0.0.1:5961;" + name + ";10.0.0.2:5961;");
    page_ndi_decoder_row_select(1);
    const std::string json = "{\"ndiInputs\":[\"\\\"" + name +
                             "\\\" (10.0.0.2:5961): lost (gone from the network)\",\"off\"]}";
    engine_status_parse(json.data(), json.size());
    page_ndi_decoder_refresh();
    lv_obj_update_layout(ui->ndi_decoder_row_1_btn);
    const int width = lv_obj_get_content_width(ui->ndi_decoder_row_1_btn);
    lv_obj_t* labels[] = {ui->ndi_decoder_row_1_btn_label, ui->ndi_decoder_row_2_btn_label};
    const struct {
        int row;
        std::string tail;
    } cases[] = {
        {0, "... (10.0.0.1:5961)"},
        {1, "... (10.0.0.2:5961) - lost (gone from the network)"},
    };
    for (const auto& c : cases) {
        const std::string text = row(c.row);
        ASSERT_GE(text.size(), c.tail.size()) << text;
        EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail) << text;
        EXPECT_EQ(text.compare(0, 11, "  " + std::to_string(c.row + 1) + ". Studio"), 0) << text;
        lv_point_t size;
        lv_label_get_text_size(labels[c.row], LV_COORD_MAX, &size);
        EXPECT_LE(size.x, width) << text;
    }
    EXPECT_NE(row(0), row(1));
    engine_reply_state_reset();
}

// Every way a search ends, on the test clock: the spinner shows while the engine's one search
// runs, and whatever list the engine gives shows, also when it comes late, while the screen was
// left, or to the other input's page.
TEST_F(NdiDecoderPage, EveryWayASearchEndsShowsWhatTheEngineFound) {
    set_test_clock(ndi_test_clock);
    set_test_delay(test_delay);
    page_ndi_decoder_enable_switch(1);
    update(list_of(9));
    const auto spinning = [&] {
        return obj_is_visible(ui->ndi_decoder_search_cont) &&
               !obj_is_visible(ui->ndi_decoder_list_cont);
    };
    const auto listing = [&](int count) {
        return !obj_is_visible(ui->ndi_decoder_search_cont) && st().count == count &&
               obj_is_visible(ui->ndi_decoder_list_cont) && row(0) == "  1. CAM-1";
    };

    // An answer near the limit.
    page_ndi_decoder_search();
    EXPECT_TRUE(spinning());
    g_ndi_clock += kNdiSearchTimeoutMs - 1;
    soft_timer_run();
    EXPECT_TRUE(spinning());
    update(list_of(9));
    EXPECT_TRUE(listing(9));

    // An answer after the limit: the time-out showed no list, the answer fills it.
    page_ndi_decoder_search();
    g_ndi_clock += kNdiSearchTimeoutMs;
    soft_timer_run();
    EXPECT_FALSE(page_ndi_decoder_searching());
    EXPECT_EQ(st().count, 0);
    update(list_of(9));
    EXPECT_TRUE(listing(9)) << "the late answer fills the list";

    // Left during the search, the answer arrives meanwhile: it is there on the way back.
    page_ndi_decoder_search();
    show(ui->input_scr);
    update(list_of(7));
    EXPECT_FALSE(page_ndi_decoder_searching());
    show(ui->ndi_decoder_scr);
    EXPECT_TRUE(listing(7));

    // Left and back while the search still waits: the spinner, not an empty list; the time-out
    // still runs from the search's start.
    page_ndi_decoder_search();
    show(ui->input_scr);
    g_ndi_clock += 1000;
    show(ui->ndi_decoder_scr);
    EXPECT_TRUE(spinning());
    page_ndi_decoder_search();  // a second tap while it runs: nothing more
    EXPECT_TRUE(spinning());
    update(list_of(5));
    EXPECT_TRUE(listing(5));

    // Switched on on the page and left before the engine's list came: the list is kept.
    page_ndi_decoder_enable_switch(0);
    engine.clear();
    page_ndi_decoder_enable_switch(1);
    EXPECT_EQ(refreshes(), 1);
    show(ui->input_scr);
    update(list_of(4));
    show(ui->ndi_decoder_scr);
    EXPECT_TRUE(listing(4));

    // Switched off during the search: no spinner, and nothing counted as asked for it.
    page_ndi_decoder_search();
    page_ndi_decoder_enable_switch(0);
    EXPECT_FALSE(page_ndi_decoder_searching());
    EXPECT_FALSE(obj_is_visible(ui->ndi_decoder_search_cont));
    show(ui->input_scr);
    update(list_of(6));
    EXPECT_EQ(st().count, 0) << "an instance switched off asked for nothing";
}

// IN 6's page searches while IN 5's search runs: the engine's one search answers both, and the
// time-out stays the first one's.
TEST_F(NdiDecoderPage, ASearchOfTheOtherInputWhileOneRunsIsAnsweredByTheSameList) {
    set_test_clock(ndi_test_clock);
    set_test_delay(test_delay);
    page_ndi_decoder_enable_switch(1);
    page_ndi_decoder_search();
    show(ui->input_scr);
    lv_event_send(ui->input_in6_btn, LV_EVENT_FOCUSED, nullptr);
    ASSERT_EQ(page_input_current_input_get(), 5);
    g_ndi_clock += 20000;
    show(ui->ndi_decoder_scr);
    EXPECT_FALSE(obj_is_visible(ui->ndi_decoder_search_cont)) << "IN 6 did not search";
    page_ndi_decoder_search();
    EXPECT_TRUE(obj_is_visible(ui->ndi_decoder_search_cont));
    g_ndi_clock += kNdiSearchTimeoutMs - 20000;
    soft_timer_run();
    EXPECT_FALSE(page_ndi_decoder_searching()) << "the first search's limit ends both";
    update(list_of(3));
    EXPECT_EQ(page_ndi_decoder_state(0).count, 3);
    EXPECT_EQ(page_ndi_decoder_state(1).count, 3);
    EXPECT_TRUE(obj_is_visible(ui->ndi_decoder_list_cont));
    show(ui->input_scr);
    lv_event_send(ui->input_in5_btn, LV_EVENT_FOCUSED, nullptr);
}

}  // namespace
