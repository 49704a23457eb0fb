// Input port types, the output format, temperature, fan and language, with the mixer played by
// the fake peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panelui/engine/board_status.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/engine/engine_requests_send.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_outputs_extras.h"
#include "panelui/mixer/board_status_link.h"
#include "panelui/mixer/layer_senders.h"
#include "panelui/runtime/lang.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_files.h"
#include "panelui/tests/support/remote_cmd_fixture.h"
#include "panelui/video/video_format.h"

using namespace remote_testing;
using mixer_testing::Data4;
using mixer_testing::data_of;

namespace {

using BoardStatus = RemoteCmdTest;

// No answer is no reading: the last temperature stays, and the next read asks again.
TEST_F(BoardStatus, TemperatureIsTheAnswersD2AndKeptWithoutAnswer) {
    peer.respond_with(104, 33, 5, 41, 9);
    EXPECT_EQ(device_temperature_read(), 41);
    EXPECT_EQ(device_temperature_get(), 41);
    EXPECT_TRUE(device_temperature_known());
    peer.set_silent(true);
    EXPECT_EQ(device_temperature_read(), 41);
    EXPECT_EQ(device_temperature_get(), 41);
    peer.set_silent(false);
    peer.respond_with(104, 33, 5, 43, 9);
    EXPECT_EQ(device_temperature_read(), 43);
}

// The keypad board's ADC step: a board that does not answer took no step.
TEST_F(BoardStatus, AdcStepWithoutKeypadBoardIsNotTaken) {
    EXPECT_EQ(adc_calibration_step(0), 0);
    EXPECT_EQ(adc_calibration_step(1), 0);
}

TEST_F(BoardStatus, FanSpeedIsSentOnlyWhenItChanges) {
    user_pref_record()->fan_auto = 1;
    user_pref_record()->fan_speed = 30;
    fan_speed_set(50);
    fan_speed_set(50);
    EXPECT_EQ(sent(104, 42), (std::vector<Data4>{{42, 0, 50, 0}}));
    EXPECT_EQ(fan_speed_get(), 50);
    EXPECT_EQ(fan_auto_get(), 0);
    peer.clear_received();
    fan_auto_set(7);
    EXPECT_EQ(fan_auto_get(), 1);
    EXPECT_EQ(sent(104, 42), (std::vector<Data4>{{42, 1, 50, 0}}));
}

TEST_F(BoardStatus, InputPortTypes) {
    struct Case {
        int input, type;
        int stored_at;  // index of the stored byte
        std::vector<Data4> to_mixer;
    };
    const Case cases[] = {
        {0, 1, 0, {{74, 0, 1, 0}}},
        {1, 0, 1, {{74, 1, 0, 0}}},
        {5, 0, 5, {}},
        {2, 1, 2, {}},
        {7, 1, 1, {}},  // stored modulo 6, nothing sent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << "/" << c.type);
        peer.clear_received();
        input_port_type_set(c.input, c.type);
        EXPECT_EQ(settings_get()->input_port_types[c.stored_at], c.type);
        EXPECT_EQ(input_port_type_get(c.input), c.type);
        EXPECT_EQ(sent(119, 74), c.to_mixer);
    }
    EXPECT_TRUE(input_is_in6(5));
    EXPECT_FALSE(input_is_in6(4));
}

// The ports an input cannot take, with the reason the input page and the remote give: IN 3 and
// IN 4 have one, and the USB camera serves one of IN 5 and IN 6.
TEST_F(BoardStatus, PortTypesAnInputCannotTake) {
    input_port_type_set(4, 0);
    input_port_type_set(5, 1);
    struct Case {
        int input, type;
        const char* problem;  // nullptr: taken
    };
    const Case cases[] = {
        {0, 1, nullptr},
        {1, 0, nullptr},
        {2, 0, nullptr},
        {2, 1, "IN 3 has only one port (SDI 1)"},
        {3, 1, "IN 4 has only one port (SDI 2)"},
        {4, 0, nullptr},
        {4, 1, "the USB camera is in use by IN 6"},
        {5, 1, nullptr},
        {5, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << "/" << c.type);
        const char* problem = input_port_type_problem(c.input, c.type);
        if (c.problem)
            EXPECT_STREQ(problem, c.problem);
        else
            EXPECT_EQ(problem, nullptr) << problem;
    }
    input_port_type_set(5, 0);
    EXPECT_EQ(input_port_type_problem(4, 1), nullptr);
    input_port_type_set(4, 1);
    EXPECT_STREQ(input_port_type_problem(5, 1), "the USB camera is in use by IN 5");
}

TEST_F(BoardStatus, OutputFormatSetTellsTheMixerAndFollowsUp) {
    output_format_set(10);
    EXPECT_EQ(sent(116, 0), (std::vector<Data4>{{0, 0, 10, 0}}));
    EXPECT_EQ(output_format_id_get(), 10);
    EXPECT_EQ(settings_output_width(), video_format_width(10));
    EXPECT_EQ(settings_output_height(), video_format_height(10));
    const ChromaKeyBlock& c = settings_get()->chroma_key;
    EXPECT_EQ(c.picker_x, video_format_width(10) / 2);
    EXPECT_EQ(c.picker_y, video_format_height(10) / 2);
    EXPECT_EQ(sent(240, 180).size(), 1u);
    EXPECT_EQ(sent(240, 179).size(), 1u);
    EXPECT_TRUE(soft_timer_armed(layer_states_query));
    EXPECT_TRUE(soft_timer_armed(output_format_engine_send));
}

TEST_F(BoardStatus, CustomFormatSendsItsTimingThenTheFormat) {
    EXPECT_TRUE(output_custom_format_set(1920, 1080, 60));
    peer.pump();
    std::vector<Data4> frames;
    for (const auto& f : peer.received(116))
        frames.push_back(data_of(f));
    const std::vector<Data4> expected = {
        {22, 0, 0x80, 0x07}, {22, 1, 0x38, 0x04}, {22, 2, 60, 0}, {22, 3, 0, 0}, {0, 0, 124, 0}};
    EXPECT_EQ(frames, expected);
    EXPECT_TRUE(output_format_is_custom());
}

// A size or rate the engine's channels cannot take, or that forms no timing, is refused with the
// reason (code 1): the output keeps its format and the mixer is told nothing.
TEST_F(BoardStatus, RefusedCustomFormatChangesNothing) {
    output_format_set(76);
    peer.pump();
    peer.clear_received();
    struct Case {
        int width, height, rate;
        const char* reason;
    };
    const Case cases[] = {
        {0, 1080, 60, "width must be 64 to 8192"},
        {1920, 1080, 0, "rate must be 1 to 240"},
        {1920, 9000, 60, "height must be 64 to 8192"},
        {1920, 1080, 5000, "rate must be 1 to 240"},
        {1281, 720, 30, "width must be even"},
        {1280, 721, 30, "height must be even"},
        {1280, 70, 60,
         "at 60 pictures/s the height must be at least 72 (the output timing needs 3 blanking "
         "lines)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.rate);
        const FormatChange change = output_custom_format_set(c.width, c.height, c.rate);
        EXPECT_FALSE(change);
        EXPECT_EQ(change.code, 1);
        EXPECT_EQ(change.refusal, c.reason);
        EXPECT_EQ(output_format_id_get(), 76);
    }
    peer.pump();
    EXPECT_TRUE(peer.received(116).empty());
}

// While the engine records (from a start request until the engine answered the stop, or while it
// reports a recording) the format is not changed from anywhere (the page, the remote and the cloud
// share the operation): one file holds one picture size. The refusal names the page's reason, and
// nothing reaches the mixer. The REC indicator alone (the finishing of an answered stop) holds
// nothing.
TEST_F(BoardStatus, NoFormatChangeWhileTheEngineRecords) {
    struct Case {
        const char* name;
        void (*during)();
        bool refused;
    };
    const Case cases[] = {
        {"a start under way", [] { output_session_record(true); }, true},
        {"the engine reports a recording",
         [] {
             const std::string on = R"({"isStart":true})";
             engine_record_state_parse(on.data(), on.size());
         },
         true},
        {"the REC indicator alone", [] { record_state_set(IndicatorState::Busy); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output_session_reset();
        engine_reply_state_reset();
        record_state_set(IndicatorState::Off);
        ASSERT_TRUE(output_format_set(76));
        peer.pump();
        c.during();
        peer.clear_received();
        const CustomFormatWords words = *custom_format_get();
        const FormatChange to_table = output_format_set(10);
        const FormatChange to_custom = output_custom_format_set(1280, 720, 60);
        if (!c.refused) {
            EXPECT_TRUE(to_table);
            EXPECT_TRUE(to_custom);
            EXPECT_EQ(output_format_id_get(), kOutputFormatCustom);
            continue;
        }
        for (const FormatChange& change : {to_table, to_custom}) {
            EXPECT_FALSE(change);
            EXPECT_EQ(change.refusal, "Recording active! Stop first.");
            EXPECT_EQ(change.code, 4);
        }
        EXPECT_EQ(output_format_id_get(), 76);
        EXPECT_EQ(custom_format_get()->width, words.width);
        peer.pump();
        EXPECT_TRUE(peer.received(116).empty());
    }
    output_session_reset();
    engine_reply_state_reset();
    record_state_set(IndicatorState::Off);
}

// The engine runs format `id`: set, sent (the follow-up timer's send) and answered.
void format_taken(int id) {
    output_format_set(id);
    output_format_engine_send();
    ASSERT_TRUE(output_format_awaited());
    output_format_answer(*output_format_awaited(), kEngineAckOk);
}

// One answer of the engine to a change, and what is held afterwards.
struct AnswerCase {
    const char* name;
    int code;  // the engine's answer; -1: none, given up
    FormatOutcome outcome;
    const char* msg;
    int after;  // the format id, or the bit-rate choice
};

// The engine's answer decides a change: a format it refuses goes back, in the mixer, the settings
// and the custom words, to the last one it took; one it takes stays. A change nobody waits for any
// longer (unanswered) goes back too.
TEST_F(BoardStatus, AFormatTheEngineRefusesGoesBack) {
    format_taken(76);
    const AnswerCase cases[] = {
        {"taken", kEngineAckOk, FormatOutcome::Done, "success", kOutputFormatCustom},
        {"refused", 4, FormatOutcome::Refused, "encoder failed: no", 76},
        {"not answered", -1, FormatOutcome::Refused,
         "format failed: the media engine did not answer", 76},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        format_taken(76);
        const CustomFormatWords words = *custom_format_get();
        const FormatChange change = output_custom_format_set(8192, 8192, 240);
        ASSERT_TRUE(change);
        EXPECT_EQ(output_format_id_get(), kOutputFormatCustom);
        output_format_engine_send();
        peer.pump();
        peer.clear_received();
        if (c.code >= 0)
            output_format_answer(*output_format_awaited(), c.code, c.msg);
        else
            output_format_give_up(change.ticket);
        const FormatResult r = output_format_result(change.ticket);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.msg, c.msg);
        EXPECT_EQ(output_format_id_get(), c.after);
        if (c.after == 76) {
            EXPECT_EQ(custom_format_get()->width, words.width);
            EXPECT_EQ(settings_output_width(), video_format_width(76));
            peer.pump();
            EXPECT_EQ(sent(116, 0), (std::vector<Data4>{{0, 0, 76, 0}}));
        }
    }
}

// The bit rate restarts the engine's programme channel as a format does and is decided the same
// way: the engine's answer decides it, a refused one goes back to the rate the engine took (the
// engine refuses it while it records, the control program did not know of the recording), one
// nobody waits for goes back too. While the control program knows of a recording it refuses at
// once.
TEST_F(BoardStatus, ABitRateIsDecidedByTheEnginesAnswer) {
    format_taken(76);
    const AnswerCase cases[] = {
        {"taken", kEngineAckOk, FormatOutcome::Done, "success", 5},
        {"refused", 4, FormatOutcome::Refused, kRecordingTakesNoChange, 1},
        {"not answered", -1, FormatOutcome::Refused,
         "bit rate failed: the media engine did not answer", 1},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(stream_bitrate_set(1));
        output_format_answer(*output_format_awaited(), kEngineAckOk);
        const FormatChange change = stream_bitrate_set(5);
        ASSERT_TRUE(change);
        ASSERT_NE(change.ticket, 0u);
        EXPECT_EQ(output_format_result(change.ticket).outcome, FormatOutcome::Pending);
        if (c.code >= 0)
            output_format_answer(*output_format_awaited(), c.code, c.msg);
        else
            output_format_give_up(change.ticket);
        const FormatResult r = output_format_result(change.ticket);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.msg, c.msg);
        EXPECT_EQ(settings_get()->stream_bitrate_choice, c.after);
        EXPECT_EQ(settings_get()->encode[0].bitrate_choice, static_cast<uint32_t>(c.after));
        EXPECT_EQ(output_format_id_get(), 76);
        output_format_session_reset();
    }

    // A rate asked for while a format change waits for its follow-up goes with it.
    const FormatChange format = output_format_set(10);
    const FormatChange rate = stream_bitrate_set(2);
    EXPECT_FALSE(output_format_awaited());
    output_format_engine_send();
    output_format_answer(*output_format_awaited(), 4, "encoder failed: no");
    EXPECT_EQ(output_format_result(format.ticket).outcome, FormatOutcome::Refused);
    EXPECT_EQ(output_format_result(rate.ticket).outcome, FormatOutcome::Refused);
    EXPECT_EQ(settings_get()->stream_bitrate_choice, 1);
    EXPECT_EQ(output_format_id_get(), 76);

    // A recording the control program knows of: refused at once, nothing changes.
    const std::string on = R"({"isStart":true})";
    engine_record_state_parse(on.data(), on.size());
    const FormatChange refused = stream_bitrate_set(4);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.code, 4);
    EXPECT_EQ(refused.refusal, kRecordingTakesNoChange);
    EXPECT_EQ(settings_get()->stream_bitrate_choice, 1);
    engine_reply_state_reset();
}

// While the engine records, the programme video that runs asked again (its format, its bit rate) is
// no change: taken at once, nothing sent; any other is refused with code 4, nothing changed. The
// engine keeps the same rule; a repeat of what this program holds while the engine reports another
// video is no repeat of what runs.
TEST_F(BoardStatus, WhileRecordingARepeatIsTakenAChangeRefused) {
    format_taken(76);
    ASSERT_TRUE(stream_bitrate_set(3));
    output_format_answer(*output_format_awaited(), kEngineAckOk);
    auto engine_runs = [](const char* kbps) {
        const std::string text =
            std::string(R"({"bitrate_Select":"3","display_mode_Select":"0","res_width":"3840",)") +
            R"("res_height":"2160","res_freq":"60","bitrate":")" + kbps + R"("})";
        engine_video_cfg_parse(text.data(), text.size());
    };
    engine_runs("8192");
    output_format_engine_reported();
    const std::string on = R"({"isStart":true})";
    engine_record_state_parse(on.data(), on.size());
    struct Case {
        const char* name;
        const char* engine_kbps;
        FormatChange (*ask)();
        bool taken;
    };
    const Case cases[] = {
        {"the format that runs", "8192", [] { return output_format_set(76); }, true},
        {"another format", "8192", [] { return output_format_set(10); }, false},
        {"the bit rate that runs", "8192", [] { return stream_bitrate_set(3); }, true},
        {"another bit rate", "8192", [] { return stream_bitrate_set(4); }, false},
        {"a custom size", "8192", [] { return output_custom_format_set(1280, 720, 60); }, false},
        {"the held bit rate, the engine runs another", "16384",
         [] { return stream_bitrate_set(3); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_runs(c.engine_kbps);
        peer.pump();
        peer.clear_received();
        const FormatChange change = c.ask();
        EXPECT_EQ(static_cast<bool>(change), c.taken);
        EXPECT_EQ(change.ticket, 0u) << "nothing awaits the engine";
        EXPECT_EQ(change.code, c.taken ? 0 : kEngineAckFailed);
        EXPECT_EQ(change.refusal, c.taken ? "" : kRecordingTakesNoChange);
        EXPECT_FALSE(output_format_awaited());
        EXPECT_EQ(output_format_id_get(), 76);
        EXPECT_EQ(settings_get()->stream_bitrate_choice, 3);
        peer.pump();
        EXPECT_TRUE(peer.received(116).empty());
    }
    engine_reply_state_reset();
}

// The engine reports the programme video it runs. A change there that this program did not make
// (another sender on the engine's port) is taken up: the format (a table one, else the custom one)
// and the bit rate follow it, so that every read answers what runs. So is what the first report
// after this program's start or the engine's return shows (the engine saved it: what was set
// last). A report while a request of this program's awaits its answer and the first one after
// that answer (what this program's own requests made) change nothing.
TEST_F(BoardStatus, AFormatAnotherSenderSetOnTheEngineIsTakenUp) {
    format_taken(76);
    ASSERT_TRUE(stream_bitrate_set(3));
    output_format_answer(*output_format_awaited(), kEngineAckOk);
    auto report = [](int width, int height, int rate, int kbps) {
        const std::string text =
            R"({"bitrate_Select":"0","display_mode_Select":"0","res_width":")" +
            std::to_string(width) + R"(","res_height":")" + std::to_string(height) +
            R"(","res_freq":")" + std::to_string(rate) + R"(","bitrate":")" + std::to_string(kbps) +
            R"("})";
        engine_video_cfg_parse(text.data(), text.size());
        output_format_engine_reported();
    };
    struct Step {
        const char* name;
        int width, height, rate, kbps;
        bool awaited;  // a request of this program's awaits its answer
        int id_after, choice_after;
        bool engine_back = false;  // the engine answers again after a silent time
    };
    const Step steps[] = {
        {"the first report", 3840, 2160, 60, 16384, false, 76, 4},
        {"the same again", 3840, 2160, 60, 16384, false, 76, 4},
        {"a table format", 1920, 1080, 60, 8192, false, 10, 3},
        {"a custom size and a bit rate", 640, 360, 30, 2048, false, kOutputFormatCustom, 0},
        {"a report while a request awaits", 1920, 1080, 50, 32768, true, kOutputFormatCustom, 0},
        {"the first report after its answer", 1920, 1080, 50, 32768, false, kOutputFormatCustom, 0},
        {"the first report of an engine back", 1920, 1080, 60, 4096, false, 10, 1, true},
        {"a rate", 640, 360, 25, 2048, false, kOutputFormatCustom, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.engine_back) output_format_engine_back();
        if (step.awaited) stream_display_mode_set(0);
        report(step.width, step.height, step.rate, step.kbps);
        EXPECT_EQ(output_format_id_get(), step.id_after);
        EXPECT_EQ(settings_get()->stream_bitrate_choice, step.choice_after);
        if (step.awaited) engine_video_cfg_await_reset();
    }
    int32_t width = 0, height = 0, rate = 0;
    output_stream_size(&width, &height, &rate);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);
    EXPECT_EQ(rate, 25);
    peer.pump();
    EXPECT_EQ(sent(116, 0).back(), (Data4{0, 0, kOutputFormatCustom, 0}));
}

// A card that does not take the file (here a folder stands where the temporary must go): the
// language stays the one the card holds, in memory too, and the caller is told.
TEST_F(BoardStatus, LanguageTheCardDidNotTakeStaysAsItWas) {
    ASSERT_TRUE(ui_language_set(0));
    root.write(settings_file_path("UserPref.sav").substr(root.path().size()) + ".tmp/blocker", "");
    EXPECT_FALSE(ui_language_set(1));
    EXPECT_EQ(ui_language_get(), 0);
    EXPECT_EQ(user_pref_record()->language, 0);
}

TEST_F(BoardStatus, LanguageKeepsOnlyItsLowBit) {
    ui_language_set(3);
    EXPECT_EQ(ui_language_get(), 1);
    EXPECT_EQ(user_pref_record()->language, 1);
    ui_language_set(2);
    EXPECT_EQ(ui_language_get(), 0);
}

}  // namespace

namespace {

TEST_F(BoardStatus, RecordFormatsCarryTheFirstThreeEnabledInputChannels) {
    UserSetting* s = settings_get();
    for (int ch = 1; ch <= 6; ++ch) {
        s->encode[ch].enabled = 0;
        s->encode[ch].width = static_cast<uint16_t>(100 * ch);
        s->encode[ch].height = static_cast<uint16_t>(10 * ch);
        s->encode[ch].rate = static_cast<uint8_t>(ch);
    }
    for (int ch : {2, 4, 5, 6})
        s->encode[ch].enabled = 1;
    record_formats_send();
    peer.pump();
    const auto formats = peer.received(240, 179);
    ASSERT_EQ(formats.size(), 1u);
    const std::vector<uint8_t>& p = formats[0].payload;
    ASSERT_EQ(p.size(), 25u);
    const int channels[] = {2, 4, 5};
    for (int e = 1; e <= 3; ++e) {
        SCOPED_TRACE(e);
        const int ch = channels[e - 1];
        const uint8_t* entry = &p[6 * e];
        EXPECT_EQ(entry[0] | entry[1] << 8, 100 * ch);
        EXPECT_EQ(entry[2] | entry[3] << 8, 10 * ch);
        EXPECT_EQ(entry[4], ch);
        EXPECT_EQ(entry[5], ch - 1);
    }
}

TEST_F(BoardStatus, StateTestsAnswerOne) {
    for (int (*test)() : {board_state_test_1, board_state_test_2, board_state_test_3,
                          board_state_test_4, board_state_test_5})
        EXPECT_EQ(test(), 1);
}

}  // namespace
