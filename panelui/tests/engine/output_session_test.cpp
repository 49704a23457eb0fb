// The record session on the test clock against a scripted engine: a table of event sequences
// (touches, the engine's answers and polls) and the phase, REC indicator and request outcome each
// ends in.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/output_rules.h"
#include "common/time_util.h"
#include "panelui/devices/key_leds.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/engine/engine_watch.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/record_disk_watch.h"
#include "panelui/engine/stream_session.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/fake_engine_link.h"
#include "platform/testing/sandbox.h"

namespace {

using engine_testing::FakeEngineLink;

uint64_t g_output_clock = 50000000;
uint64_t output_clock() {
    return g_output_clock;
}

enum class Event { Start, Stop, Pass, Active, Inactive, Accept, Refuse };

struct Case {
    const char* name;
    std::vector<Event> events;
    RecordPhase phase;
    IndicatorState indicator;
    RecordOutcome outcome;  // of the last request taken
};

class OutputSession : public testing::Test {
  protected:
    OutputSession() : engine(FakeEngineLink::get()) {
        set_test_clock(output_clock);
        output_session_sync_check_set([] { return false; });
        reset();
    }
    ~OutputSession() override {
        reset();
        output_session_sync_check_set(nullptr);
        set_test_clock(nullptr);
    }
    void reset() {
        output_session_reset();
        indicators_reset();
        engine_reply_state_reset();
        disk_table_clear();
        engine.pump();
        engine.clear();
        g_output_clock += 10000;
    }
    void engine_active(bool on) {
        const std::string t = std::string("{\"isStart\":") + (on ? "true" : "false") + "}";
        engine_record_state_parse(t.data(), t.size());
    }
    void run(Event e) {
        switch (e) {
            case Event::Start:
                last = output_session_record(true);
                break;
            case Event::Stop:
                last = output_session_record(false);
                break;
            case Event::Pass:
                g_output_clock += kOutputTaskPeriodMs;
                output_session_step();
                engine.pump();  // the engine answers the polls
                break;
            case Event::Active:
                engine_active(true);
                break;
            case Event::Inactive:
                engine_active(false);
                break;
            case Event::Accept:
                engine_answers(kEngineAckOk);
                break;
            case Event::Refuse:
                engine_answers(4);
                break;
        }
        if (last.id != 0) taken = last;
    }
    // The engine's answer to the oldest record request awaiting one (the engine answers in order);
    // with none awaiting, an answer to no request.
    static void engine_answers(int code) {
        const std::optional<uint8_t> serial = output_session_awaited();
        output_session_record_answer(serial ? *serial : 0, code);
    }
    // Passes long enough for the engine to count as gone, none of them answered.
    static void engine_killed() {
        for (uint32_t waited = 0; waited <= kEngineSilentMs + kOutputTaskPeriodMs;
             waited += kOutputTaskPeriodMs) {
            g_output_clock += kOutputTaskPeriodMs;
            output_session_step();
        }
    }
    // The returned engine's state replies: no push, no NDI output.
    static void engine_reports_no_outputs() {
        const std::string idle = R"({"pushStatus":false,"val":0})";
        engine_push_state_parse(idle.data(), idle.size());
        const std::string ndi_off = R"({"isPush":false})";
        engine_ndi_state_parse(ndi_off.data(), ndi_off.size());
    }
    // The engine answers again, started again with nothing running, for a few passes.
    void engine_back_idle() {
        engine.pump();
        run(Event::Pass);
        engine_reports_no_outputs();
        run(Event::Inactive);
        for (int pass = 0; pass < 3; ++pass)
            run(Event::Pass);
    }
    FakeEngineLink& engine;
    RecordTicket last;
    RecordTicket taken;
};

using E = Event;

TEST_F(OutputSession, EventSequences) {
    const std::vector<E> recording = {E::Start, E::Accept, E::Pass, E::Active, E::Pass};
    auto then = [&](std::vector<E> more) {
        std::vector<E> all = recording;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        {"accepted start confirmed by the poll", recording, RecordPhase::Recording,
         IndicatorState::On, RecordOutcome::Recording},
        {"accepted start awaits the poll",
         {E::Start, E::Accept, E::Pass},
         RecordPhase::AwaitEngine,
         IndicatorState::Busy,
         RecordOutcome::Recording},
        {"refused start ends at once",
         {E::Start, E::Refuse},
         RecordPhase::Stopped,
         IndicatorState::Off,
         RecordOutcome::Refused},
        {"refusal after the first pass",
         {E::Start, E::Pass, E::Refuse},
         RecordPhase::Stopped,
         IndicatorState::Off,
         RecordOutcome::Refused},
        {"unanswered start the polls never confirm",
         {E::Start, E::Pass, E::Pass, E::Pass, E::Pass, E::Pass, E::Pass, E::Pass},
         RecordPhase::Finishing,
         IndicatorState::Busy,
         RecordOutcome::Refused},
        {"unanswered start the poll confirms",
         {E::Start, E::Pass, E::Active, E::Pass},
         RecordPhase::Recording,
         IndicatorState::On,
         RecordOutcome::Recording},
        {"a second answer changes nothing", then({E::Refuse}), RecordPhase::Recording,
         IndicatorState::On, RecordOutcome::Recording},
        {"stop accepted", then({E::Stop, E::Accept}), RecordPhase::StopSent, IndicatorState::Busy,
         RecordOutcome::Stopped},
        // A stop is done once the engine answered it: it closes the files first.
        {"unanswered stop on its way", then({E::Stop, E::Inactive, E::Pass}),
         RecordPhase::Finishing, IndicatorState::Busy, RecordOutcome::Pending},
        {"stop answered on its way", then({E::Stop, E::Inactive, E::Pass, E::Accept}),
         RecordPhase::Finishing, IndicatorState::Busy, RecordOutcome::Stopped},
        {"stop refused on its way", then({E::Stop, E::Pass, E::Refuse}), RecordPhase::Finishing,
         IndicatorState::Busy, RecordOutcome::Stopped},
        {"start while waiting is not taken",
         {E::Start, E::Start},
         RecordPhase::StartSent,
         IndicatorState::Busy,
         RecordOutcome::Pending},
        {"a new start after a refusal",
         {E::Start, E::Refuse, E::Start, E::Accept},
         RecordPhase::StartSent,
         IndicatorState::Busy,
         RecordOutcome::Recording},
        // A start while the last recording is being stopped goes out once the engine answered the
        // stop (it has closed the files), and records.
        {"a start during the stop waits for the stop's answer", then({E::Stop, E::Start}),
         RecordPhase::StopSent, IndicatorState::Busy, RecordOutcome::Pending},
        {"a start during the stop follows its answer",
         then({E::Stop, E::Start, E::Accept, E::Accept, E::Pass, E::Active, E::Pass}),
         RecordPhase::Recording, IndicatorState::On, RecordOutcome::Recording},
        {"a start after the stop's answer goes at once",
         then({E::Stop, E::Accept, E::Inactive, E::Pass, E::Start}), RecordPhase::StartSent,
         IndicatorState::Busy, RecordOutcome::Pending},
        {"a stop during the start ends it",
         {E::Start, E::Accept, E::Stop, E::Accept},
         RecordPhase::StopSent,
         IndicatorState::Busy,
         RecordOutcome::Stopped},
        {"a start while the files close is refused when the engine refuses it",
         then({E::Stop, E::Accept, E::Inactive, E::Pass, E::Start, E::Refuse}),
         RecordPhase::Stopped, IndicatorState::Off, RecordOutcome::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        last = taken = RecordTicket{};
        for (E e : c.events)
            run(e);
        EXPECT_EQ(output_session_view().phase, c.phase);
        EXPECT_EQ(record_state_get(), c.indicator);
        EXPECT_EQ(output_session_outcome(taken), c.outcome);
    }
}

// Whether the engine records as a change of the picture size must know: from the start request
// until the engine answered the stop, and while the engine reports a recording the session did not
// stop. The finishing of an answered stop (16 s and the sync the REC indicator waits for) is not
// recording, nor is an engine report from before the stop's answer.
TEST_F(OutputSession, TheEngineRecordsFromTheStartRequestUntilTheStopsAnswer) {
    const std::vector<E> recording = {E::Start, E::Accept, E::Pass, E::Active, E::Pass};
    auto then = [&](std::vector<E> more) {
        std::vector<E> all = recording;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    struct Row {
        const char* name;
        std::vector<E> events;
        bool records;
    };
    const Row rows[] = {
        {"nothing asked", {}, false},
        {"a start sent", {E::Start}, true},
        {"a start accepted, not yet reported", {E::Start, E::Accept, E::Pass}, true},
        {"a start refused", {E::Start, E::Refuse}, false},
        {"recording", recording, true},
        {"a stop sent", then({E::Stop}), true},
        {"a stop answered, the last report from before it", then({E::Stop, E::Accept}), false},
        {"a stop answered and the files closing", then({E::Stop, E::Accept, E::Inactive, E::Pass}),
         false},
        {"a stop answered, the engine still reports a recording",
         then({E::Stop, E::Accept, E::Active}), true},
        {"a start waiting for the stop's answer", then({E::Stop, E::Start}), true},
        {"a start the polls never confirmed",
         {E::Start, E::Pass, E::Pass, E::Pass, E::Pass, E::Pass, E::Pass, E::Pass},
         false},
        {"a recording the engine runs, not yet taken up", {E::Active}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reset();
        last = taken = RecordTicket{};
        for (E e : r.events)
            run(e);
        EXPECT_EQ(output_session_engine_records(), r.records);
    }
    // The finishing phase holds the REC indicator, not the engine.
    reset();
    for (E e : then({E::Stop, E::Accept, E::Inactive, E::Pass}))
        run(e);
    ASSERT_EQ(output_session_view().phase, RecordPhase::Finishing);
    EXPECT_NE(record_state_get(), IndicatorState::Off);
    EXPECT_FALSE(output_session_engine_records());
}

// A stop's outcome (the remote's answer to it) and the end of the format change's refusal are
// one moment: whatever the order of the passes, the engine's reports and its answer, a stop is
// never told done while a format change would still be refused, nor the other way round.
TEST_F(OutputSession, AStopIsDoneWhenTheFormatMayChange) {
    const std::vector<E> recording = {E::Start, E::Accept, E::Pass, E::Active, E::Pass};
    const std::vector<std::vector<E>> afters = {
        {E::Inactive, E::Pass, E::Pass, E::Accept, E::Pass},
        {E::Pass, E::Inactive, E::Pass, E::Accept},
        {E::Accept, E::Inactive, E::Pass},
        {E::Inactive, E::Accept, E::Pass},
        {E::Pass, E::Pass, E::Refuse, E::Inactive, E::Pass},
    };
    for (size_t i = 0; i < afters.size(); ++i) {
        SCOPED_TRACE("sequence " + std::to_string(i));
        reset();
        last = taken = RecordTicket{};
        for (E e : recording)
            run(e);
        run(E::Stop);
        const RecordTicket stop = taken;
        ASSERT_FALSE(stop.start);
        ASSERT_NE(stop.id, 0u);
        for (size_t step = 0; step < afters[i].size(); ++step) {
            run(afters[i][step]);
            SCOPED_TRACE("after event " + std::to_string(step));
            const bool done = output_session_outcome(stop) != RecordOutcome::Pending;
            EXPECT_EQ(done, !output_session_engine_records());
        }
        EXPECT_EQ(output_session_outcome(stop), RecordOutcome::Stopped);
    }
}

// An engine started again never answers what its predecessor was asked: a stop it lost holds
// neither a change of the picture size nor the start that waited for it, which goes out.
TEST_F(OutputSession, AStopLostWithTheEngineHoldsNothing) {
    for (const bool start_waits : {false, true}) {
        SCOPED_TRACE(start_waits ? "a start waits for the stop" : "the stop alone");
        reset();
        for (E e : {E::Start, E::Accept, E::Pass, E::Active, E::Pass, E::Stop})
            run(e);
        const RecordTicket held = start_waits ? output_session_record(true) : RecordTicket{};
        engine_killed();
        engine.clear();
        engine_back_idle();
        EXPECT_FALSE(output_session_awaited() && !start_waits) << "no answer is awaited";
        if (!start_waits) {
            EXPECT_FALSE(output_session_engine_records());
            continue;
        }
        bool start_sent = false;
        for (const auto& r : engine.requests(0xE0, 8, 1))
            start_sent = start_sent || r.json == R"({"language":1,"isStart":true})";
        EXPECT_TRUE(start_sent) << "the start that waited goes out";
        EXPECT_NE(output_session_outcome(held), RecordOutcome::Refused);
    }
}

// A refused start shows the red icon on the record sub-page whether it is shown or not, and the
// REC key's LED goes off in the same pass: no five-poll wait.
TEST_F(OutputSession, RefusalShowsRedAtOnce) {
    const RecordTicket t = output_session_record(true);
    ASSERT_NE(t.id, 0u);
    const uint32_t shows = output_session_view().shows;
    engine_answers(4);
    EXPECT_EQ(output_session_view().shows, shows + 1);
    EXPECT_EQ(output_session_view().show.icon, RecordIcon::Red);
    EXPECT_FALSE(output_session_view().show.sub_page_only);
    EXPECT_FALSE(rec_label_on());
    EXPECT_NE(output_session_record(true).id, 0u) << "a new start is taken at once";
}

// A start the engine never confirms is refused with a reason, never answered as success.
TEST_F(OutputSession, AnUnconfirmedStartIsRefusedWithItsReason) {
    const RecordTicket t = output_session_record(true);
    for (int pass = 0; pass < 10 && output_session_outcome(t) == RecordOutcome::Pending; ++pass)
        run(Event::Pass);
    ASSERT_EQ(output_session_outcome(t), RecordOutcome::Refused);
    const std::optional<EngineAck> why = output_session_refusal(t);
    ASSERT_TRUE(why);
    EXPECT_EQ(why->code, kEngineAckFailed);
    EXPECT_EQ(why->msg, "record failed: the media engine did not confirm the recording");
}

// A start and a push asked while the engine does not answer (held up or gone) and given up when
// nobody waits any longer: both are refused, the indicators go off, and an engine that answers
// again (started again, with nothing running) is sent neither, only the stop and the push off
// that followed them. A start held for the stop's answer is dropped the same way.
TEST_F(OutputSession, WhatWasGivenUpIsNotSentAgain) {
    stream_session_reset();
    page_output_stream_urls_reset();
    const std::string url = "rtmp://a.example/live/key";
    page_output_stream_url_set(0, url.c_str(), url.size());
    page_output_stream_url_enable_set(0, 1);
    engine_killed();
    const RecordTicket record = output_session_record(true);
    ASSERT_NE(record.id, 0u);
    const uint32_t push = stream_session_push(true);
    stream_session_engine_push(true);  // as the push timer would send it
    engine_killed();
    output_session_give_up(record);
    stream_session_push_give_up(push);
    EXPECT_EQ(output_session_outcome(record), RecordOutcome::Refused);
    ASSERT_TRUE(output_session_refusal(record));
    EXPECT_EQ(output_session_refusal(record)->msg,
              "record failed: the media engine did not answer");
    EXPECT_EQ(stream_session_push_result(push).outcome, PushOutcome::Refused);
    EXPECT_EQ(stream_session_push_result(push).msg, "push failed: the media engine did not answer");
    EXPECT_EQ(record_state_get(), IndicatorState::Off);
    EXPECT_EQ(stream_state_get(), IndicatorState::Off);
    EXPECT_FALSE(stream_session_view().push_on);
    std::vector<std::string> after_give_up;
    for (const auto& r : engine.requests(0xE0, 8, 1))
        after_give_up.push_back(r.json);
    for (const auto& r : engine.requests(0xE0, 1, 5))
        after_give_up.push_back(r.json);
    EXPECT_EQ(after_give_up,
              (std::vector<std::string>{
                  R"({"language":1,"isStart":true})", R"({"language":1,"isStart":false})",
                  R"({"ispush":true,"language":1})", R"({"ispush":false,"language":1})"}));
    engine.clear();

    // Back, with nothing running: nothing is started again.
    engine_back_idle();
    for (const auto& r : engine.requests())
        EXPECT_EQ(r.cmd, 0xE1) << int(r.code) << "/" << int(r.sub) << " " << r.json;
    EXPECT_EQ(record_state_get(), IndicatorState::Off);
    EXPECT_FALSE(stream_session_view().push_on);

    // A start held for a stop the engine never answers is dropped, never sent.
    reset();
    for (Event e : {E::Start, E::Accept, E::Pass, E::Active, E::Pass, E::Stop})
        run(e);
    const RecordTicket held = output_session_record(true);
    engine.clear();
    output_session_give_up(held);
    EXPECT_EQ(output_session_outcome(held), RecordOutcome::Refused);
    engine_answers(kEngineAckOk);  // the stop's answer after all
    EXPECT_TRUE(engine.requests(0xE0, 8, 1).empty());
    stream_session_reset();
    page_output_stream_urls_reset();
}

// Tickets older than the kept ones read as Pending; the kept ones keep their outcome.
TEST_F(OutputSession, OldTicketsAreForgotten) {
    const RecordTicket first = output_session_record(true);
    engine_answers(4);
    ASSERT_EQ(output_session_outcome(first), RecordOutcome::Refused);
    for (int i = 0; i < kRecordTicketsKept; ++i) {
        ASSERT_NE(output_session_record(true).id, 0u);
        engine_answers(4);
    }
    EXPECT_EQ(output_session_outcome(first), RecordOutcome::Pending);
    EXPECT_EQ(output_session_outcome(RecordTicket{}), RecordOutcome::Pending);
}

// The record channel settings go to the engine just before each start, which follows at once. A
// refusal of the settings refuses the start with the engine's reason, and the start the engine runs
// on the channels it had is stopped; the format stays held until that stop is answered. Settings
// taken, or an answer to no start's settings, change nothing: the start's own answer decides it.
TEST_F(OutputSession, RefusedRecordChannelSettingsRefuseTheStart) {
    struct Case {
        const char* name;
        int serial_after_start;  // the answer's serial beside the start's (its settings': -1)
        int code;
        const char* msg;
        bool refused;
    };
    const Case cases[] = {
        {"taken", -1, kEngineAckOk, "success", false},
        {"refused while the engine records", -1, 4, kRecordingTakesNoChange, true},
        {"refused as it stands", -1, 1, "bad request: record channel 1: width must be even", true},
        {"a refusal of other settings", 3, 4, kRecordingTakesNoChange, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const RecordTicket t = output_session_record(true);
        ASSERT_NE(t.id, 0u);
        const std::optional<uint8_t> start = output_session_awaited();
        ASSERT_TRUE(start);
        ASSERT_EQ(engine.requests(0xE0, 8, 2).size(), 1u);
        engine.clear();
        output_session_record_config_answer(static_cast<uint8_t>(*start + c.serial_after_start),
                                            c.code, c.msg);
        const std::vector<engine_testing::EngineRequestSeen> stops = engine.requests(0xE0, 8, 1);
        if (!c.refused) {
            EXPECT_TRUE(stops.empty());
            EXPECT_EQ(output_session_outcome(t), RecordOutcome::Pending);
            engine_answers(kEngineAckOk);
            EXPECT_EQ(output_session_outcome(t), RecordOutcome::Recording);
            continue;
        }
        EXPECT_EQ(output_session_outcome(t), RecordOutcome::Refused);
        const std::optional<EngineAck> why = output_session_refusal(t);
        ASSERT_TRUE(why);
        EXPECT_EQ(why->code, c.code);
        EXPECT_EQ(why->msg,
                  std::string("record failed: the record channel settings were refused: ") + c.msg);
        EXPECT_EQ(record_state_get(), IndicatorState::Off);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_NE(stops[0].json.find(R"("isStart":false)"), std::string::npos) << stops[0].json;
        // The engine ran the start: its answer does not make it a recording.
        engine_answers(kEngineAckOk);
        EXPECT_EQ(output_session_outcome(t), RecordOutcome::Refused);
        EXPECT_TRUE(output_session_engine_records()) << "until the stop is answered";
        engine_answers(kEngineAckOk);
        EXPECT_FALSE(output_session_engine_records());
        EXPECT_EQ(output_session_view().phase, RecordPhase::Stopped);
    }
}

// An answer that comes after its start was given up (the engine was still starting) belongs to
// that start, not to the one that followed: the second start waits for its own answer.
TEST_F(OutputSession, ALateAnswerBelongsToItsOwnRequest) {
    ASSERT_NE(output_session_record(true).id, 0u);
    const std::optional<uint8_t> first = output_session_awaited();
    ASSERT_TRUE(first);
    for (int pass = 0; pass < 40 && record_state_get() != IndicatorState::Off; ++pass)
        run(Event::Pass);
    ASSERT_EQ(record_state_get(), IndicatorState::Off) << "the unanswered start is given up";
    const RecordTicket second = output_session_record(true);
    ASSERT_NE(second.id, 0u);
    output_session_record_answer(*first, 4);
    EXPECT_EQ(output_session_view().phase, RecordPhase::StartSent);
    EXPECT_EQ(record_state_get(), IndicatorState::Busy);
    EXPECT_EQ(output_session_outcome(second), RecordOutcome::Pending);
    engine_answers(4);
    EXPECT_EQ(output_session_outcome(second), RecordOutcome::Refused);
    EXPECT_EQ(record_state_get(), IndicatorState::Off);
}

// The engine killed during a recording and a push: once its polls go unanswered the REC and ON
// AIR indicators stop showing what no longer runs (the recording waits in its phase); when the
// engine answers again and reports nothing running, it gets what it lost and nothing else (the
// video settings it saved, the NDI switch that was off): the destination list and the push, then
// the record channel settings and a new record start, and the polls confirm the recording again.
TEST_F(OutputSession, AnEngineStartedAgainGetsItsSettingsAndTheRecordingGoesOn) {
    stream_session_reset();
    page_output_stream_urls_reset();
    // IN 6 takes the USB camera.
    settings_get()->input_port_types[4] = 0;
    settings_get()->input_port_types[5] = 1;
    const std::string url = "rtmp://a.example/live/key";
    page_output_stream_url_set(0, url.c_str(), url.size());
    page_output_stream_url_enable_set(0, 1);
    for (Event e : {E::Start, E::Accept, E::Pass, E::Active, E::Pass})
        run(e);
    ASSERT_EQ(record_state_get(), IndicatorState::On);
    stream_session_push(true);
    stream_session_engine_push(true);  // as the push timer would send it
    stream_session_answer(StreamSwitch::Push, *stream_session_awaited(StreamSwitch::Push),
                          kEngineAckOk);
    const std::string pushing = R"({"pushStatus":true,"val":1})";
    engine_push_state_parse(pushing.data(), pushing.size());
    run(E::Pass);
    run(E::Pass);
    ASSERT_EQ(stream_state_get(), IndicatorState::On);
    engine.clear();

    // Killed: the polls go unanswered.
    engine_killed();
    EXPECT_EQ(engine_push_status_get(), 0);
    EXPECT_FALSE(stream_session_pushing()) << "the remote is told no push runs";
    EXPECT_EQ(record_state_get(), IndicatorState::Busy);
    EXPECT_NE(stream_state_get(), IndicatorState::On);
    EXPECT_EQ(output_session_view().phase, RecordPhase::Recording) << "the recording waits";
    EXPECT_TRUE(engine.requests(0xE0, 8, 1).empty());

    // Started again: it answers, with nothing running and no camera.
    engine.pump();
    run(E::Pass);
    engine_reports_no_outputs();
    const std::string status = R"({"ndiInputs":["off","off"],"usbCamera":-1})";
    engine_status_parse(status.data(), status.size());
    run(E::Inactive);
    run(E::Pass);
    std::vector<std::string> sets;
    for (const auto& r : engine.requests())
        if (r.cmd == 0xE0)
            sets.push_back(std::to_string(r.code) + "/" + std::to_string(r.sub) + " " +
                           (r.code == 1 && r.sub == 5 ? r.json : ""));
    const std::vector<std::string> expected = {
        "1/6 ", "1/5 " + std::string(R"({"ispush":true,"language":1})"), "8/2 ", "8/1 "};
    EXPECT_EQ(sets, expected);
    EXPECT_EQ(output_session_view().phase, RecordPhase::AwaitEngine);
    // And what it received: the USB camera of IN 6 (camera index 1), on.
    const std::vector<engine_testing::EngineRequestSeen> camera = engine.requests(0xC0, 0xE1, 1);
    ASSERT_EQ(camera.size(), 1u);
    EXPECT_EQ(camera[0].d2, 1);

    // The new recording runs: confirmed by the polls.
    engine_answers(kEngineAckOk);
    run(E::Active);
    run(E::Pass);
    run(E::Pass);
    EXPECT_EQ(output_session_view().phase, RecordPhase::Recording);
    EXPECT_EQ(record_state_get(), IndicatorState::On);
    // Settings are sent once: further passes with the same reports send nothing more.
    engine.clear();
    run(E::Pass);
    for (const auto& r : engine.requests())
        EXPECT_EQ(r.cmd, 0xE1) << int(r.code) << "/" << int(r.sub);
    stream_session_reset();
    page_output_stream_urls_reset();
}

// The engine killed during a recording and a push: the remote is told both are off as soon as a
// request to it comes back refused, and the home screen's REC and ON AIR stop showing them running
// at the next poll: dark at once, then blinking, with the running times they showed (not from
// zero). Only the recording and the push started again on the returned engine count from zero.
TEST_F(OutputSession, AKilledEngineDarkensRecAndOnAirAtThePollAndKeepsTheirTimes) {
    stream_session_reset();
    page_output_stream_urls_reset();
    const std::string url = "rtmp://a.example/live/key";
    page_output_stream_url_set(0, url.c_str(), url.size());
    page_output_stream_url_enable_set(0, 1);
    auto reports = [](void (*parse)(const char*, size_t), const std::string& json) {
        parse(json.data(), json.size());
    };
    for (Event e : {E::Start, E::Accept, E::Pass})
        run(e);
    reports(engine_record_state_parse, R"({"isStart":true,"timeDuration":125})");
    run(E::Pass);
    stream_session_push(true);
    stream_session_engine_push(true);  // as the push timer would send it
    stream_session_answer(StreamSwitch::Push, *stream_session_awaited(StreamSwitch::Push),
                          kEngineAckOk);
    reports(engine_push_state_parse, R"({"pushStatus":true,"val":1,"timeDuration":60})");
    run(E::Pass);
    run(E::Pass);
    indicators_follow_engine();
    struct Indicator {
        const char* name;
        IndicatorState (*state)();
        bool IndicatorShown::*label;  // what the home screen reads
        std::string (*time)();
        int led;
    };
    const Indicator indicators[] = {
        {"REC", record_state_get, &IndicatorShown::rec_label, rec_time_text, kRecordKeyLed},
        {"ON AIR", stream_state_get, &IndicatorShown::on_air_label, on_air_time_text,
         kStreamKeyLed},
    };
    std::string running[2];
    for (int i = 0; i < 2; ++i) {
        const Indicator& ind = indicators[i];
        ASSERT_EQ(ind.state(), IndicatorState::On) << ind.name;
        running[i] = ind.time();
        ASSERT_NE(running[i], "0:00:00") << ind.name;
    }

    // Killed: the next request comes back refused, and the remote hears "off" at once.
    engine_watch_refused();
    EXPECT_FALSE(output_engine_recording());
    EXPECT_FALSE(stream_session_pushing());
    g_output_clock += kOutputTaskPeriodMs / 2;
    indicators_follow_engine();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(indicators[i].time(), running[i]) << indicators[i].name << ": not from zero";

    // The next poll (unanswered): dark at once, keeping the time; then the blink.
    g_output_clock += kOutputTaskPeriodMs;
    output_session_step();
    for (int i = 0; i < 2; ++i) {
        const Indicator& ind = indicators[i];
        SCOPED_TRACE(ind.name);
        EXPECT_EQ(ind.state(), IndicatorState::Busy);
        EXPECT_FALSE(indicators_shown().*ind.label) << "dark in the pass of the poll";
        EXPECT_EQ(key_led_colour_get(ind.led), kLedColourOff);
        EXPECT_EQ(ind.time(), running[i]);
    }
    for (const bool lit : {true, false, true}) {
        record_indicator_tick();
        stream_indicator_tick();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(indicators_shown().*indicators[i].label, lit) << indicators[i].name;
            EXPECT_EQ(indicators[i].time(), running[i]) << indicators[i].name;
        }
    }

    // Gone for good (the supervisor starts it again after 10 s): the times stay.
    engine_killed();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(indicators[i].time(), running[i]) << indicators[i].name << ": while it is gone";

    // Started again, with nothing running: the recording and the push are started again, and the
    // times count from the new ones' start.
    engine.clear();
    engine.pump();
    run(E::Pass);
    engine_reports_no_outputs();
    run(E::Inactive);
    run(E::Pass);
    ASSERT_EQ(engine.requests(0xE0, 8, 1).size(), 1u) << "the recording started again";
    ASSERT_EQ(engine.requests(0xE0, 1, 5).size(), 1u) << "the push started again";
    engine_answers(kEngineAckOk);
    reports(engine_record_state_parse, R"({"isStart":true,"timeDuration":1})");
    reports(engine_push_state_parse, R"({"pushStatus":true,"val":1,"timeDuration":1})");
    run(E::Pass);
    run(E::Pass);
    for (int i = 0; i < 2; ++i) {
        const Indicator& ind = indicators[i];
        SCOPED_TRACE(ind.name);
        EXPECT_EQ(ind.state(), IndicatorState::On);
        EXPECT_EQ(ind.time().rfind("0:00:0", 0), 0u) << ind.time() << ": the new one's time";
    }
    stream_session_reset();
    page_output_stream_urls_reset();
}

// An engine that was only slow (it kept recording) gets nothing again.
TEST_F(OutputSession, AnEngineThatKeptRecordingGetsNothingAgain) {
    for (Event e : {E::Start, E::Accept, E::Pass, E::Active, E::Pass})
        run(e);
    engine.clear();
    engine_killed();
    ASSERT_EQ(record_state_get(), IndicatorState::Busy);
    engine.pump();
    run(E::Pass);
    run(E::Active);
    engine_reports_no_outputs();
    run(E::Pass);
    EXPECT_EQ(record_state_get(), IndicatorState::On);
    EXPECT_EQ(output_session_view().phase, RecordPhase::Recording);
    for (const auto& r : engine.requests())
        EXPECT_EQ(r.cmd, 0xE1) << int(r.code) << "/" << int(r.sub);
}

// A control program started again while the engine pushes, records and sends NDI: the first
// state replies are taken up (REC and ON AIR lit, the switches on, the connected destination in
// use, the record time the engine's), nothing is sent to the engine for it, and a stop stops the
// recording.
TEST_F(OutputSession, WhatTheEngineRunsAtStartIsTakenUp) {
    stream_session_reset();
    page_output_stream_urls_reset();
    const std::string url = "rtmp://a.example/live/key";
    page_output_stream_url_set(1, url.c_str(), url.size());
    const std::string record = R"({"isStart":"true","timeDuration":"125"})";
    const std::string push = R"({"pushStatus":"true","val":"2"})";
    const std::string ndi = R"({"isPush":"true"})";
    engine_record_state_parse(record.data(), record.size());
    engine_push_state_parse(push.data(), push.size());
    engine_ndi_state_parse(ndi.data(), ndi.size());
    engine.clear();
    run(E::Pass);
    EXPECT_EQ(output_session_view().phase, RecordPhase::Recording);
    EXPECT_EQ(record_state_get(), IndicatorState::On);
    EXPECT_TRUE(output_engine_recording());
    EXPECT_EQ(output_engine_record_seconds(), 126u) << "reported a pass ago";
    EXPECT_EQ(static_cast<uint32_t>(now_ms()) - output_session_view().record_start_ms, 126000u);
    EXPECT_TRUE(stream_session_view().push_on);
    EXPECT_TRUE(stream_session_view().ndi_on);
    EXPECT_EQ(page_output_stream_url_enable_get(1), 1) << "the connected destination in use";
    EXPECT_EQ(page_output_stream_url_enable_get(0), 0);
    run(E::Pass);
    EXPECT_EQ(stream_state_get(), IndicatorState::On);
    for (const auto& r : engine.requests())
        EXPECT_EQ(r.cmd, 0xE1) << "nothing sent for it: " << int(r.code) << "/" << int(r.sub);
    // The engine's running time goes on between its reports.
    g_output_clock += 3000;
    EXPECT_EQ(output_engine_record_seconds(), 130u);
    // A stop stops the recording taken up.
    const RecordTicket stop = output_session_record(false);
    EXPECT_NE(stop.id, 0u);
    ASSERT_EQ(engine.requests(0xE0, 8, 1).size(), 1u);
    EXPECT_EQ(engine.requests(0xE0, 8, 1)[0].json, R"({"language":1,"isStart":false})");
    stream_session_reset();
    page_output_stream_urls_reset();
}

// A control program just started has not read its stream URL file when it takes up the engine's
// push: ON AIR is lit at once with the engine's push time (not waiting for destinations it does
// not know yet), and once the file is in, the destinations the engine reports connected are in
// use.
TEST_F(OutputSession, APushTakenUpBeforeTheUrlFileIsReadShowsOnAir) {
    testing_support::SandboxRoot root;
    stream_session_reset();
    page_output_stream_urls_reset();
    const std::string url = "rtmp://a.example/live/key";
    page_output_stream_url_set(1, url.c_str(), url.size());
    ASSERT_TRUE(page_output_stream_ini_save());
    page_output_stream_urls_reset();
    const std::string push = R"({"pushStatus":"true","val":"2","timeDuration":"40"})";
    const std::string record = R"({"isStart":"false"})";
    const std::string ndi = R"({"isPush":"false"})";
    engine_push_state_parse(push.data(), push.size());
    engine_record_state_parse(record.data(), record.size());
    engine_ndi_state_parse(ndi.data(), ndi.size());
    run(E::Pass);
    EXPECT_TRUE(stream_session_view().push_on);
    EXPECT_EQ(stream_state_get(), IndicatorState::On) << "lit, not waiting for the file";
    EXPECT_EQ(on_air_time_text(), "0:00:41") << "the engine's push time, reported a pass ago";
    EXPECT_TRUE(testing_support::wait_until([] { return stream_urls_step(); }));
    EXPECT_EQ(page_output_stream_url_enable_get(1), 1) << "the connected destination in use";
    EXPECT_EQ(page_output_stream_url_enable_get(0), 0);
    for (int pass = 0; pass < 3; ++pass) {
        engine_push_state_parse(push.data(), push.size());
        run(E::Pass);
        EXPECT_EQ(stream_state_get(), IndicatorState::On) << "pass " << pass;
    }
    stream_session_reset();
    page_output_stream_urls_reset();
}

// A recording taken up before the disk scan found its disk: neither the start-up disk checks nor
// the disk's appearing stop it; the disk going does, as it does a recording started here. The
// engine's disk is the same one the scan reports.
TEST_F(OutputSession, ATakenUpRecordingStopsOnlyWhenItsDiskGoes) {
    const std::string record = R"({"isStart":"true","timeDuration":"40"})";
    engine_record_state_parse(record.data(), record.size());
    engine_reports_no_outputs();
    run(E::Pass);
    ASSERT_EQ(output_session_view().phase, RecordPhase::Recording);
    engine.clear();
    Live_RecordDiskStatusCheck();  // the start-up check, no disk found yet
    DiskScanRecord disk{};
    std::strcpy(disk.mount_path, "/run/media/sda1");
    std::strcpy(disk.device, "/dev/sda1");
    disk.total_bytes = disk.free_bytes = int64_t{1} << 32;
    ASSERT_EQ(disk_table_fill(&disk, 1), 1);
    run(E::Pass);                  // the disk appears
    Live_RecordDiskStatusCheck();  // a later start-up check, with the disk
    run(E::Pass);
    EXPECT_EQ(output_session_view().phase, RecordPhase::Recording);
    EXPECT_EQ(record_state_get(), IndicatorState::On);
    EXPECT_TRUE(engine.requests(0xE0, 8, 1).empty()) << "no stop sent";
    disk_table_clear();
    run(E::Pass);  // the disk goes
    EXPECT_EQ(output_session_view().phase, RecordPhase::Finishing);
    ASSERT_EQ(engine.requests(0xE0, 8, 1).size(), 1u);
    EXPECT_EQ(engine.requests(0xE0, 8, 1)[0].json, R"({"language":1,"isStart":false})");
}

// An engine that leaves its polls unanswered is reported as running nothing (REC pending) within
// kEngineQuietMs and a poll; once it answers again its own state is reported, and an engine that
// was only slow (never silent) gets nothing again.
TEST_F(OutputSession, AQuietEngineIsReportedPendingThenAsItAnswers) {
    for (Event e : {E::Start, E::Accept, E::Pass, E::Active, E::Pass})
        run(e);
    ASSERT_EQ(record_state_get(), IndicatorState::On);
    ASSERT_TRUE(output_engine_recording());
    engine.clear();
    for (uint32_t waited = 0; waited <= kEngineQuietMs + kOutputTaskPeriodMs;
         waited += kOutputTaskPeriodMs) {
        g_output_clock += kOutputTaskPeriodMs;
        output_session_step();
    }
    EXPECT_FALSE(engine_watch_silent());
    EXPECT_FALSE(output_engine_recording()) << "nothing reported as running";
    EXPECT_EQ(output_engine_record_seconds(), 0u);
    EXPECT_EQ(record_state_get(), IndicatorState::Busy);
    EXPECT_EQ(output_session_view().phase, RecordPhase::Recording) << "the recording waits";
    engine.pump();
    run(E::Pass);
    run(E::Active);
    engine_reports_no_outputs();
    run(E::Pass);
    EXPECT_TRUE(output_engine_recording());
    EXPECT_EQ(record_state_get(), IndicatorState::On);
    for (const auto& r : engine.requests())
        EXPECT_EQ(r.cmd, 0xE1) << int(r.code) << "/" << int(r.sub);
}

// The engine's answer text: its code as a string (as the engine sends it) or a number.
TEST(EngineAck, Parse) {
    struct Row {
        const char* text;
        bool parsed;
        int code;
        const char* msg;
    };
    const Row rows[] = {
        {R"({"code":"0","deviceUuid":"X","msg":"success"})", true, 0, "success"},
        {R"({"code":"4","deviceUuid":"X","msg":"record failed"})", true, 4, "record failed"},
        {R"({"code":3})", true, 3, ""},
        {R"({"msg":"success"})", false, 0, ""},
        {R"({"code":"four"})", false, 0, ""},
        {"[1]", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const std::string t = r.text;
        const auto ack = engine_ack_parse(t.data(), t.size());
        ASSERT_EQ(ack.has_value(), r.parsed);
        if (!ack) continue;
        EXPECT_EQ(ack->code, r.code);
        EXPECT_EQ(ack->msg, r.msg);
    }
}

}  // namespace
