// The programme output format and its changes. The mixer takes a change at once and the media
// engine (its encode channel 0) kOutputFollowUpDelayMs later; the engine's answer decides. A format
// the engine refuses is undone: the mixer, the settings and the custom format go back to the last
// format the engine took, so what is reported is what runs. The touch pages, the remote and the
// cloud all change the format here.
//
// A change is refused at once, with nothing changed, while the engine records: from a record
// start request until the engine answered the stop (output_session_engine_records), since one
// recording file holds one picture size, rate and bit rate (common/output_rules.h). A request for
// the video that runs is no change: it is taken at once, nothing sent. The engine
// keeps the same rule and is the authority: a recording this program did not know of refuses the
// change there, and the refusal is undone and relayed like any other. The touch pages' veil
// follows the REC indicator instead.
//
// The streaming bit rate, which the programme's recording shares, goes the same road: answered by
// the engine's answer, refused while recording, undone when the engine refuses it.
//
// The engine reports the programme video it runs once a second (E1 01 00). When it changed there
// while this program had no change of its own under way (another sender on the engine's port),
// the held format and bit rate take it, so that every read answers what runs. So does a difference
// its first report shows, after this program's start or the engine's return: the engine saves
// each change it takes at once and keeps its settings over a restart of either program, while
// this program's settings record is saved a while after a change, so what runs is the last that
// was set (a fresh device root: the engine's defaults).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/output_rules.h"

constexpr int kOutputFormatCustom = 124;
constexpr int kOutputFormatDefault = 76;
constexpr uint32_t kOutputFollowUpDelayMs = 1000;
// How long a change waits for the engine's answer before it is given up: a format change sets the
// engine's programme channel up again, and stopping an encoder of large pictures on a busy machine
// takes longer than a push or a record start.
constexpr uint32_t kFormatAnswerLimitMs = 30000;
// The OUTPUT page's notice over its Format sub-page, and the refusal of a change while recording.
constexpr const char* kFormatRefusedRecording = kRecordingTakesNoChange;

// A change taken (its ticket, whose outcome the engine's answer decides; 0 when nothing is
// awaited) or refused at once: `refusal` says why, `code` is the answer code (1: the request
// cannot be taken as it stands, 4: it cannot be done now).
struct FormatChange {
    uint32_t ticket = 0;
    int code = 0;
    std::string refusal;
    explicit operator bool() const { return refusal.empty(); }
};

int output_format_id_get();
bool output_format_is_custom();
FormatChange output_format_set(int id);
// The custom output format: a size or rate the engine's channels cannot take, or one no output
// timing can be formed for, is refused (code 1) with the reason, nothing sent or changed. The
// touch page, the remote and the cloud share this one rule.
FormatChange output_custom_format_set(int width, int height, int rate);
// That rule alone: why the engine's channels or the output timing cannot take this custom format
// ("width must be even", "at 25 pictures/s the height must be at least 174 ..."); empty when they
// can.
std::string output_custom_format_problem(int width, int height, int rate);
// The streaming bit rate, choice 0-5 (2 to 32 Mbit/s): sent to the engine at once (with a format
// change whose request waits for its timer, along with it); its ticket's outcome is the engine's
// answer.
FormatChange output_bitrate_set(int index);
void output_custom_format_enable(int on);
void output_format_apply(int id);
// The mixer told the held format again (its own reset ran its default), nothing sent to the
// engine.
void output_format_mixer_tell();
// The follow-up of a change: the engine is sent the streaming configuration, which carries the
// changes made since the last one (the timer of output_format_set calls it).
void output_format_engine_send();

// A change's outcome: pending until the engine answered the request that carried it; refused
// with the engine's code and reason, or when a later change replaced it before it went out.
// Pending also for a ticket no longer kept.
enum class FormatOutcome { Pending, Done, Refused };
struct FormatResult {
    FormatOutcome outcome = FormatOutcome::Pending;
    int code = 0;
    std::string msg;
};
FormatResult output_format_result(uint32_t ticket);
// Nobody waits any longer for the engine's answer to the change (the remote's limit passed): it
// is refused as not answered, and when no later change followed it the format goes back to the
// last one the engine took, the engine told so as well (an engine that was only held up then ends
// where the answer said).
void output_format_give_up(uint32_t ticket,
                           const std::string& why = "the media engine did not answer");
// The engine's answer to the streaming configuration (E0 01 00), with the serial of the request
// it answers: kEngineAckOk or the refusal's code and text.
void output_format_answer(uint8_t serial, int code, const std::string& msg = "");

// The once-a-second question for the video the engine runs, and its report (the reply parser's
// state, engine_video_get): see above.
void output_format_poll();
void output_format_engine_reported();
// The engine answers again after a silent time: its next report is a first one.
void output_format_engine_back();

// Tests: the serial of the oldest configuration request awaiting its answer; the changes
// forgotten (the follow-up timer stopped).
std::optional<uint8_t> output_format_awaited();
void output_format_session_reset();
