// Handlers of the engine's JSON commands: sets (0xE0) and queries (0xE1).
//
// Each handler takes the payload text, acts through the controllers and the common settings, and
// leaves its JSON answer in the reply buffer, answering its length (0 for none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct MainVideoCfg {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;
    int32_t bitrate = 0;  // kbit/s
    int32_t max_bitrate = 0;
};

struct CommandHandlerState {
    std::string push_urls[4];
    bool push_url_in_use[4] = {};
    bool pushing = false;
    // The push-on that found the push off (0 while off): the one clock of the push's time, which
    // the push query, the status and the log all read. A push asked on again while it runs (a new
    // URL list comes with one) goes on with the same stream, and so does its time.
    uint32_t push_start = 0;
    std::string bitrate_select;
    std::string display_mode_select;
    std::string res_select;
    MainVideoCfg main_video_cfg;
    // Why the last record start was refused, until the next start ("" when it was not).
    std::string record_refusal;
};

CommandHandlerState& command_handler_state();
// Whole seconds the push has carried the programme (push_report.h); 0 while it is off or held.
uint32_t push_seconds();
// Back to the start-up state (tests).
void command_handlers_reset();

// Failure answers of the set commands ("code" is "0" on success). A refused request changes
// nothing; a controller that did not start answers its failure, and the state queries then say
// off.
enum AckCode {
    kAckBadRequest = 1,  // the payload is no JSON object or a value is not usable
    kAckSaveFailed = 2,  // "common.json" could not be written
    kAckNoUrl = 3,       // push asked for with no usable URL, or a URL refused
    kAckFailed = 4,      // the engine could not do it: "record failed", "push failed",
                         // "ndi failed", "encoder failed"
};

using JsonHandler = int (*)(const char* payload);
// The handler of (command, code, sub-code), or nullptr.
JsonHandler json_handler_find(uint8_t cmd, uint8_t code, uint8_t sub);

int cmd_video_cfg_set(const char* payload);
int cmd_engine_status_get(const char* payload);
int cmd_stream_list_log(const char* payload);
int cmd_push_set(const char* payload);
int cmd_push_urls_set(const char* payload);
int cmd_audio_mute_set(const char* payload);
int cmd_ndi_push_set(const char* payload);
int cmd_record_set(const char* payload);
int cmd_record_cfg_set(const char* payload);
int cmd_language_log(const char* payload);
int cmd_video_cfg_get(const char* payload);
int cmd_push_state_get(const char* payload);
int cmd_audio_mute_get(const char* payload);
int cmd_ndi_push_get(const char* payload);
int cmd_record_state_get(const char* payload);
int cmd_record_success_get(const char* payload);

// Reading rules shared by the handlers.
// The bit rate in kbit/s of a choice code (unknown codes: 16384).
int32_t bitrate_choice_lookup(int code);
// Width, height and frame rate of a resolution choice code.
void resolution_choice_lookup(int code, int32_t& width, int32_t& height, int32_t& fps);
// A decimal integer at the front of the text (blanks and a sign allowed): false when none.
bool text_to_number(const std::string& text, int32_t& value);
// The text without carriage returns and line feeds.
std::string strip_line_breaks(const std::string& text);
