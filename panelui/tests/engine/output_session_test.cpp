// The record session on the test clock against a scripted engine: a table of event sequences
// (touches, the engine's answers and polls) and the phase, REC indicator and request outcome each
// ends in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/time_util.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"
#include "panelui/tests/support/fake_engine_link.h"

namespace {

using engine_testing::FakeEngineLink;

uint64_t g_clock = 50000000;
uint64_t test_clock() {
    return g_clock;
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
        set_test_clock(test_clock);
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
        g_clock += 10000;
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
                g_clock += kOutputTaskPeriodMs;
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
        {"unanswered stop on its way", then({E::Stop, E::Inactive, E::Pass}),
         RecordPhase::Finishing, IndicatorState::Busy, RecordOutcome::Stopped},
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
