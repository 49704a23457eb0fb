// The push and NDI sessions on the test clock against a scripted engine: a table of event
// sequences (touches, the engine's reports and answers, passes) and the switches, the ON AIR
// indicator and the switch requests the engine got.
#include "panelui/engine/stream_session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/time_util.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_link.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/tests/support/fake_engine_link.h"
#include "platform/testing/sandbox.h"

namespace {

using engine_testing::FakeEngineLink;

uint64_t g_stream_clock = 70000000;
uint64_t stream_clock() {
    return g_stream_clock;
}

constexpr int kRefused = 4;  // "push failed" / "ndi failed"

enum class Event {
    PushOn,
    PushOff,
    Ndi,        // the NDI switch touched
    Pass,       // a second: soft timers, then the sessions' pass
    Streaming,  // the engine reports pushing to row 0
    Idle,       // the engine reports no push
    NdiIdle,    // the engine reports no NDI output
    PushOk,
    PushRefused,
    NdiOk,
    NdiRefused,
    Row,                // destination row 0 touched: the list and the push asked at once
    PushRefusedNewest,  // the newest push request refused, the older ones never answered
};

struct Case {
    const char* name;
    std::vector<Event> events;
    bool push_on;
    bool ndi_on;
    IndicatorState on_air;
    std::vector<std::string> push_asked;  // the E0 01 05 requests' JSON, oldest first
    size_t ndi_asked;                     // E0 04 02 requests
};

class StreamSession : public testing::Test {
  protected:
    StreamSession() : engine(FakeEngineLink::get()) {
        set_test_clock(stream_clock);
        output_session_sync_check_set([] { return false; });
        reset();
    }
    ~StreamSession() override {
        reset();
        output_session_sync_check_set(nullptr);
        set_test_clock(nullptr);
    }
    void reset() {
        stream_session_reset();
        output_session_reset();
        indicators_reset();
        engine_reply_state_reset();
        page_output_stream_urls_reset();
        const std::string url = "rtmp://a.example/live/key";
        page_output_stream_url_set(0, url.c_str(), url.size());
        page_output_stream_url_enable_set(0, 1);
        engine.pump();
        engine.clear();
        g_stream_clock += 10000;
    }
    void push_report(bool on) {
        const std::string t =
            on ? R"({"pushStatus":true,"val":1})" : R"({"pushStatus":false,"val":0})";
        engine_push_state_parse(t.data(), t.size());
    }
    // The engine answers its oldest unanswered request of that switch (with that request's
    // serial); with none awaiting, an answer carrying a serial no request had.
    void answer(StreamSwitch which, int code) {
        const std::optional<uint8_t> serial = stream_session_awaited(which);
        stream_session_answer(
            which, serial ? *serial : static_cast<uint8_t>(stream_link().tx_serial + 1), code);
    }
    void run(Event e) {
        switch (e) {
            case Event::PushOn:
                stream_session_push(true);
                break;
            case Event::PushOff:
                stream_session_push(false);
                break;
            case Event::Ndi:
                stream_session_ndi_toggle();
                break;
            case Event::Pass:
                g_stream_clock += kOutputTaskPeriodMs;
                soft_timer_run();
                output_session_step();
                engine.pump();  // the engine answers the polls
                break;
            case Event::Streaming:
                push_report(true);
                break;
            case Event::Idle:
                push_report(false);
                break;
            case Event::NdiIdle: {
                const std::string t = R"({"isPush":false})";
                engine_ndi_state_parse(t.data(), t.size());
                break;
            }
            case Event::PushOk:
                answer(StreamSwitch::Push, kEngineAckOk);
                break;
            case Event::PushRefused:
                answer(StreamSwitch::Push, kRefused);
                break;
            case Event::NdiOk:
                answer(StreamSwitch::Ndi, kEngineAckOk);
                break;
            case Event::NdiRefused:
                answer(StreamSwitch::Ndi, kRefused);
                break;
            case Event::Row:
                stream_session_url_toggle(0);
                newest_push = stream_link().tx_serial;
                break;
            case Event::PushRefusedNewest:
                stream_session_answer(StreamSwitch::Push, newest_push, kRefused);
                break;
        }
    }
    FakeEngineLink& engine;
    uint8_t newest_push = 0;
};

using E = Event;
const std::string kOn = R"({"ispush":true,"language":1})";
const std::string kOff = R"({"ispush":false,"language":1})";

TEST_F(StreamSession, EventSequences) {
    const std::vector<E> pushing = {E::PushOn, E::Pass};
    auto then = [&](std::vector<E> more) {
        std::vector<E> all = pushing;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<E> ndi = {E::Ndi, E::Pass, E::Pass};
    const Case cases[] = {
        {"push on: the list now, the push a second later",
         {E::PushOn},
         true,
         false,
         IndicatorState::Busy,
         {},
         0},
        {"the push asked after a second", pushing, true, false, IndicatorState::Busy, {kOn}, 0},
        {"the engine reports the push",
         then({E::Streaming, E::Pass}),
         true,
         false,
         IndicatorState::On,
         {kOn},
         0},
        {"accepted start waits for the report",
         then({E::PushOk}),
         true,
         false,
         IndicatorState::Busy,
         {kOn},
         0},
        {"refused start ends at once",
         then({E::PushRefused}),
         false,
         false,
         IndicatorState::Off,
         {kOn},
         0},
        {"refused start while reported pushing",
         then({E::Streaming, E::Pass, E::PushRefused}),
         false,
         false,
         IndicatorState::Off,
         {kOn},
         0},
        {"the passes after a refusal keep it off",
         then({E::PushRefused, E::Pass, E::Pass}),
         false,
         false,
         IndicatorState::Off,
         {kOn},
         0},
        {"push off",
         then({E::PushOk, E::Streaming, E::Pass, E::PushOff}),
         false,
         false,
         IndicatorState::Off,
         {kOn, kOff},
         0},
        {"a refused stop changes nothing",
         then({E::PushOk, E::PushOff, E::PushRefused}),
         false,
         false,
         IndicatorState::Off,
         {kOn, kOff},
         0},
        {"a refusal of an older request leaves the newer one",
         then({E::PushOff, E::PushOn, E::PushRefused}),
         true,
         false,
         IndicatorState::Busy,
         {kOn, kOff},
         0},
        // The row takes the last destination out of use: the push goes off (the engine keeps a
        // running push's destinations), and back on with the row.
        {"lost answers do not hold back the newest",
         then({E::Row, E::Row, E::PushRefusedNewest}),
         false,
         false,
         IndicatorState::Off,
         {kOn, kOff, kOn},
         0},
        {"an answer before the push was asked changes nothing",
         {E::PushOn, E::PushRefused},
         true,
         false,
         IndicatorState::Busy,
         {},
         0},
        {"NDI flips at once and asks two seconds later",
         {E::Ndi},
         false,
         true,
         IndicatorState::Off,
         {},
         0},
        {"NDI asked", ndi, false, true, IndicatorState::Off, {}, 1},
        {"NDI start refused",
         {E::Ndi, E::Pass, E::Pass, E::NdiRefused},
         false,
         false,
         IndicatorState::Off,
         {},
         1},
        {"NDI start accepted",
         {E::Ndi, E::Pass, E::Pass, E::NdiOk},
         false,
         true,
         IndicatorState::Off,
         {},
         1},
        {"a push refusal leaves NDI on",
         {E::Ndi, E::Pass, E::Pass, E::PushOn, E::Pass, E::PushRefused, E::NdiOk},
         false,
         true,
         IndicatorState::Off,
         {kOn},
         1},
        {"an NDI refusal leaves the push on",
         {E::PushOn, E::Pass, E::Ndi, E::Pass, E::Pass, E::PushOk, E::NdiRefused},
         true,
         false,
         IndicatorState::Busy,
         {kOn},
         1},
        // The engine reports off what it had accepted on while it kept answering (a request of
        // someone else's): that is shown, and nothing is asked again; only an engine that was
        // started again gets what it lost (the record session's return check).
        {"an accepted push the running engine reports off is not asked again",
         then({E::PushOk, E::Streaming, E::Pass, E::Idle, E::Pass, E::Pass}),
         true,
         false,
         IndicatorState::Busy,
         {kOn},
         0},
        {"a report from before the push was accepted is no loss",
         then({E::Idle, E::PushOk, E::Pass, E::Pass}),
         true,
         false,
         IndicatorState::Busy,
         {kOn},
         0},
        {"a push switched off is not asked again",
         then({E::PushOk, E::Streaming, E::Pass, E::PushOff, E::Idle, E::Pass}),
         false,
         false,
         IndicatorState::Off,
         {kOn, kOff},
         0},
        {"an accepted NDI output the running engine reports off is not asked again",
         {E::Ndi, E::Pass, E::Pass, E::NdiOk, E::NdiIdle, E::Pass},
         false,
         true,
         IndicatorState::Off,
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        for (E e : c.events)
            run(e);
        EXPECT_EQ(stream_session_view().push_on, c.push_on);
        EXPECT_EQ(stream_session_view().ndi_on, c.ndi_on);
        EXPECT_EQ(stream_state_get(), c.on_air);
        std::vector<std::string> asked;
        for (const auto& r : engine.requests(0xE0, 1, 5))
            asked.push_back(r.json);
        EXPECT_EQ(asked, c.push_asked);
        EXPECT_EQ(engine.requests(0xE0, 4, 2).size(), c.ndi_asked);
    }
}

// A refused start turns the switch and the rows off in the view the page draws from.
TEST_F(StreamSession, RefusalTurnsTheRowsOff) {
    stream_session_push(true);
    run(E::Pass);
    run(E::Streaming);
    run(E::Pass);
    ASSERT_TRUE(stream_session_view().row_lit[0]) << "row 0 pushing";
    const StreamSessionView before = stream_session_view();
    answer(StreamSwitch::Push, kRefused);
    const StreamSessionView& after = stream_session_view();
    EXPECT_GT(after.switch_shows, before.switch_shows);
    for (int i = 0; i < kStreamUrlCount; ++i) {
        EXPECT_FALSE(after.row_lit[i]) << i;
        EXPECT_GT(after.row_paints[i], before.row_paints[i]) << i;
    }
    // A new start is taken at once.
    stream_session_push(true);
    EXPECT_TRUE(stream_session_view().push_on);
}

// A URL list changed during a push: the destinations it brought are in use at once (the engine is
// sent the list with them and the push), the ones it left alone keep their use, and a placeholder
// stays out of use. Without a push nothing is put in use or sent.
TEST_F(StreamSession, DestinationsAddedDuringAPushArePushedToAtOnce) {
    const std::string urls[] = {"rtmp://b.example/live/two", "rtmp://c.example/live/three"};
    page_output_stream_url_set(1, urls[0].c_str(), urls[0].size());
    page_output_stream_url_set(2, urls[1].c_str(), urls[1].size());
    stream_session_urls_changed(0b0110);
    EXPECT_EQ(page_output_stream_url_enable_get(1), 0) << "no push: nothing put in use";
    EXPECT_TRUE(engine.requests(0xE0, 1, 6).empty());

    stream_session_push(true);
    run(E::Pass);
    page_output_stream_url_enable_set(0, 0);  // row 1 taken out of use on the page
    engine.clear();
    stream_session_urls_changed(0b1110);  // entry 3 became the placeholder
    EXPECT_EQ(page_output_stream_url_enable_get(0), 0);
    EXPECT_EQ(page_output_stream_url_enable_get(1), 1);
    EXPECT_EQ(page_output_stream_url_enable_get(2), 1);
    EXPECT_EQ(page_output_stream_url_enable_get(3), 0);
    const auto lists = engine.requests(0xE0, 1, 6);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_NE(lists[0].json.find(R"("url":"rtmp://b.example/live/two","status":1)"),
              std::string::npos)
        << lists[0].json;
    EXPECT_NE(lists[0].json.find(R"("url":"rtmp://c.example/live/three","status":1)"),
              std::string::npos)
        << lists[0].json;
    const auto pushes = engine.requests(0xE0, 1, 5);
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].json, R"({"ispush":true,"language":1})");
}

// A destination list and a push switch set on the engine's port (another sender) are taken up once
// the engine's report shows them changed while no push request of this program's is under way: the
// table follows the list and the switch the engine's. The first report, one while a push request
// of this program's awaits its answer, the first after that answer and the first after a quiet
// time change nothing.
TEST_F(StreamSession, AListAndASwitchSetOnTheEnginesPortAreTakenUp) {
    stream_session_push(true);
    for (int pass = 0; pass < 3 && engine.requests(0xE0, 1, 5).empty(); ++pass)
        run(E::Pass);
    run(E::PushOk);
    const std::string k1 = "rtmp://a.example/live/key";
    const std::string k2 = "rtmp://b.example/live/two";
    const std::string k3 = "rtmp://c.example/live/three";
    struct Step {
        const char* name;
        bool on;
        std::string url1;  // slot 1 as the engine holds it ("": not in use)
        void (*before)();
        bool push_on_after;
        std::string slot1_after;
        int in_use1_after;
    };
    const Step steps[] = {
        {"the first report", true, k1, nullptr, true, k1, 1},
        {"a list set there", true, k2, nullptr, true, k2, 1},
        {"the push switched off there", false, k2, nullptr, false, k2, 1},
        {"and on again", true, k2, nullptr, true, k2, 1},
        {"a report while a push off of this program's awaits", false, "",
         [] { stream_session_push(false); }, false, k2, 1},
        {"the first report after its answer", false, k1,
         [] {
             stream_session_answer(StreamSwitch::Push, *stream_session_awaited(StreamSwitch::Push),
                                   kEngineAckOk);
         },
         false, k2, 1},
        {"the first report after a quiet time", true, k3, [] { stream_session_engine_quiet(); },
         false, k2, 1},
        {"a slot taken out of use there", true, "", nullptr, true, k2, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.before) step.before();
        const std::string on = step.on ? "true" : "false";
        const std::string t = R"({"pushStatus":)" + on + R"(,"val":0,"isPush":)" + on +
                              R"(,"pushUrl1":")" + step.url1 +
                              R"(","pushUrl2":"","pushUrl3":"","pushUrl4":""})";
        engine_push_state_parse(t.data(), t.size());
        stream_session_engine_reported();
        EXPECT_EQ(stream_session_view().push_on, step.push_on_after);
        EXPECT_EQ(page_output_stream_url_get(0), step.slot1_after);
        EXPECT_EQ(page_output_stream_url_enable_get(0), step.in_use1_after);
    }
}

// ON AIR (or the page's switch) after a start: the table is still empty, so the switch shows on at
// once and the push follows once the stream URL file is read, to every stored destination (none
// was chosen on a row since the start); switched off meanwhile, nothing is pushed. With a row
// chosen, ON AIR pushes that one alone.
TEST_F(StreamSession, OnAirAfterAStartPushesTheStoredDestinations) {
    testing_support::SandboxRoot root;
    root.write(stream_ini_path().substr(root.path().size()),
               "rtmp://a.example/live/one\nrtmp://\nrtmp://b.example/live/two\n");
    struct Case {
        const char* what;
        bool loaded_first;  // the table was read before (the OUTPUT page was shown)
        int chosen_row;     // a row put in use first, -1 for none
        bool off_meanwhile;
        const char* in_use;
        bool pushes;
    } cases[] = {
        {"after a start", false, -1, false, "1010", true},
        {"switched off before the file is in", false, -1, true, "0000", false},
        {"a row chosen", true, 2, false, "0010", true},
        {"nothing chosen on a table read before", true, -1, false, "1010", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page_output_stream_urls_reset();
        stream_session_reset();
        if (c.loaded_first) page_output_stream_ini_load();
        if (c.chosen_row >= 0) page_output_stream_url_enable_set(c.chosen_row, 1);
        engine.clear();
        stream_session_push_toggle();
        EXPECT_TRUE(stream_session_view().push_on) << "the switch shows on at once";
        if (c.off_meanwhile) stream_session_push_toggle();
        if (!c.loaded_first) {
            EXPECT_TRUE(engine.requests(0xE0, 1, 6).empty()) << "nothing sent before the file";
            ASSERT_TRUE(testing_support::wait_until([] { return stream_urls_step(); }));
        }
        run(E::Pass);
        run(E::Pass);
        std::string in_use;
        for (int i = 0; i < kStreamUrlCount; ++i)
            in_use += page_output_stream_url_enable_get(i) ? '1' : '0';
        EXPECT_EQ(in_use, c.in_use);
        EXPECT_EQ(stream_session_view().push_on, c.pushes);
        const auto lists = engine.requests(0xE0, 1, 6);
        const auto pushes = engine.requests(0xE0, 1, 5);
        if (!c.pushes) {
            EXPECT_TRUE(lists.empty());
            for (const auto& p : pushes)
                EXPECT_EQ(p.json, kOff);
            continue;
        }
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].json.find(R"("url":"rtmp://a.example/live/one","status":1)") !=
                      std::string::npos,
                  c.in_use[0] == '1')
            << lists[0].json;
        EXPECT_NE(lists[0].json.find(R"("url":"rtmp://b.example/live/two","status":1)"),
                  std::string::npos)
            << lists[0].json;
        ASSERT_EQ(pushes.size(), 1u);
        EXPECT_EQ(pushes[0].json, kOn);
    }
}

// One pass asks the engine in a fixed order: record state, record success, NDI, push, then the
// programme's video that runs.
TEST_F(StreamSession, OnePassQueriesInOrder) {
    run(E::Pass);
    std::vector<std::pair<int, int>> asked;
    for (const auto& r : engine.requests())
        asked.emplace_back(r.code, r.sub);
    const std::vector<std::pair<int, int>> order = {{8, 0}, {8, 0x55}, {4, 0}, {1, 1}, {1, 0}};
    EXPECT_EQ(asked, order);
}

}  // namespace
