/*
 * Turns the bytes waiting in the command channels into frames and runs each good frame at once.
 * remote_cmd_poll offers each byte first to the channel's waiting payload, else to its parser
 * through parse_byte; a complete frame lands in the shared remote_request(), which
 * remote_cmd_dispatch reads. Dispatch prepares the shared remote_answer(), picks a handler by cmd,
 * and for 0x68, 0x69 and 0x78 a row of kSubCommands by d0. Request, answer and current channel are
 * shared state, so they must be set before a handler runs. When a channel changes source,
 * g_handover moves its half-read parse out and in through ChannelParses.
 */
#include "panelui/remote/remote_cmd.h"

#include <cstdio>
#include <cstring>

#include "common/channel_handover.h"
#include "common/frame_parser.h"
#include "common/link_debug_text.h"
#include "common/time_util.h"
#include "panelui/devices/board_link.h"
#include "panelui/devices/key_leds.h"
#include "panelui/devices/usb_disk_scan.h"
#include "panelui/mixer/audio_board.h"
#include "panelui/mixer/board_status_link.h"
#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/stored_views.h"
#include "panelui/mixer/takes.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/factory_reset.h"
#include "panelui/remote/remote_answer.h"
#include "panelui/remote/remote_cmd_payload.h"
#include "panelui/remote/remote_hooks.h"
#include "panelui/runtime/log_text.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/video/edid.h"
#include "platform/repeat_limit.h"

namespace {

// One parser per channel, so a frame that is half read on one channel is not mixed with bytes from
// another.
FrameParser g_parsers[kCommandChannelCount];
// A flood of broken frames on a channel is logged when it starts, then once per period with a
// count (main thread only).
RepeatLimit g_frame_error_log[kCommandChannelCount] = {
    RepeatLimit{kChannelLogPeriodMs}, RepeatLimit{kChannelLogPeriodMs},
    RepeatLimit{kChannelLogPeriodMs}, RepeatLimit{kChannelLogPeriodMs},
    RepeatLimit{kChannelLogPeriodMs}};
static_assert(kCommandChannelCount == 5, "one log limit per channel");
// The device-type query is a PC's "who are you": a PC that asks in a loop is logged when it
// starts, then once per period with a count.
RepeatLimit g_device_type_log{kChannelLogPeriodMs};

// A channel's parse: its frame parser and the payload its frame waits for. It moves with its
// source when the channel changes hands (common/channel_handover.h).
struct ChannelParse {
    FrameParser parser;
    RemotePayload payload;
};

// The main loop's side of the hand-over.
struct ChannelParses {
    // Copies the parse out, then resets both halves, so the channel's next source starts with an
    // empty parser and no waiting payload. Only the mode of the payload record is cleared; its
    // source and finish function stay until payload_expect writes them again.
    ChannelParse take(int i) {
        ChannelParse parse{g_parsers[i], remote_payload_state(i)};
        frame_parser_reset(g_parsers[i]);
        remote_payload_state(i).payload.mode = FramePayload::Mode::Idle;
        return parse;
    }
    // Replaces whatever parse the channel holds; nothing is merged, so a parse still needed must
    // be taken first.
    void put(int i, const ChannelParse& parse) {
        g_parsers[i] = parse.parser;
        remote_payload_state(i) = parse.payload;
    }
    bool payload_waiting(const ChannelParse& parse) const {
        // The leading :: is needed: inside this class the plain name finds the member itself, not
        // the free function.
        return ::payload_waiting(parse.payload.payload);
    }
    bool due(const ChannelParse& parse) const { return remote_payload_due(parse.payload); }
    bool refuse_payload(ChannelParse& parse) const { return remote_payload_refuse(parse.payload); }
    // The error answer is built from the shared request and goes to the request's source, so both
    // are set first. This overwrites remote_request().
    void refuse_frame(const LinkFrame& frame, uint32_t type, uint64_t key) const {
        remote_request() = frame;
        command_request_source_set(command_channel_current(), CommandSource{type, key});
        answer_error();
    }
};
ChannelParses g_parses;
ChannelHandover<ChannelParse, kCommandChannelCount> g_handover;

uint32_t g_last_board_cmd = 0;
// Tells whether g_last_board_cmd holds a time at all; without it the initial 0 would count as a
// command received at time 0.
bool g_board_cmd_seen = false;

// Sets only cmd and the data bytes; the other fields stay as remote_cmd_dispatch prepared them, so
// this must run after the answer header was filled.
void answer_values(uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    LinkFrame& a = remote_answer();
    a.cmd = remote_request().cmd;
    a.d0 = d0;
    a.d1 = d1;
    a.d2 = d2;
    a.d3 = d3;
    answer_send();
}

// lo and hi split a value for two data bytes: 0x1234 gives 0x34 and 0x12. Bits above the low 16
// are lost.
uint8_t lo(uint32_t v) {
    return static_cast<uint8_t>(v);
}
uint8_t hi(uint32_t v) {
    return static_cast<uint8_t>(v >> 8);
}

// Custom EDID size and rate, set one value at a time, then written to an input.
void cmd_edid() {
    const LinkFrame& r = remote_request();
    if (r.d0 == 0x83) {
        edid_sync_read(r.d1);
        answer_ok();
        return;
    }
    // A d0 other than 0x82 and 0x83 gets no answer.
    if (r.d0 != 0x82) return;
    EdidTiming t = edid_stored();
    // Low byte first: a width of 1920 (0x0780) comes as d2 = 0x80 and d3 = 0x07, and 128 + 256 * 7
    // = 1920.
    const int value = r.d2 + 256 * r.d3;
    switch (r.d1) {
        case 0:
            t.width = value;
            break;
        case 1:
            t.height = value;
            break;
        case 2:
            t.rate = value;
            break;
        case 3:
            // Here d2 is the first argument of the write, not part of a value. The timing used is
            // the one collected by earlier frames, so a full change takes four of them: width,
            // height, rate, then this write.
            if (!edid_custom_write(r.d2, t.width, t.height, t.rate)) {
                answer_error();  // the timing does not fit an EDID
                return;
            }
            break;
        default:
            answer_error();
            return;
    }
    // Keeps the changed field for the next frame, as t is only a local copy. Error cases return
    // before this line and store nothing.
    edid_stored_set(t);
    answer_ok();
}

void cmd_adc() {
    const LinkFrame& r = remote_request();
    // d2 is the step of the measurement, 0 or 1; anything else is refused before the board is
    // asked.
    if (r.d2 > 1) {
        answer_error();
        return;
    }
    uint32_t v = 0;
    if (!uart_adc_query(0, r.d1, r.d2, v)) {
        // No keypad board: nothing was measured.
        answer_error();
        return;
    }
    std::printf("---step %d  adc[%d] value = 0x%x\r\n", r.d2, r.d1, v);
    // The reading itself goes to the console only; the sender just learns ok or error. 0xFFFFFF
    // counts as a failure in step 1, but not in step 0.
    if (r.d2 == 1 && v == 0xFFFFFF)
        answer_error();
    else
        answer_ok();
}

// The device (0x68), board (0x69) and take (0x78) commands by sub-code (data byte 0).
constexpr uint8_t kCmdDevice = 0x68;
constexpr uint8_t kCmdBoard = 0x69;
constexpr uint8_t kCmdTake = 0x78;

// The values are d0 as it arrives in the frame, so a new number for a name changes the protocol
// for the senders. The same holds for BoardSub and TakeSub.
enum DeviceSub : uint8_t {
    kDeviceType = 1,
    kDeviceEcho = 3,
    kDeviceFactoryReset = 6,
    kDeviceViewRecall = 24,
    kDeviceViewGet = 25,
    kDeviceViewSave = 26,
    kDeviceViewEmpty = 27,
    kDevicePing = 33,
    kDeviceViewRecallTake = 36,
    kDeviceBoardVersion = 85,
    kDeviceAdc = 86,
    kDeviceBoardVersionToo = 87,
};

enum BoardSub : uint8_t {
    kBoardMcuUpdate = 1,
    kBoardAudioInputs = 2,
    kBoardAudioRegSet = 3,
    kBoardAudioRegGet = 4,
    kBoardEffectRead = 5,
    kBoardKeyLed = 6,
    kBoardLayerSelect = 7,
    kBoardLayerGet = 8,
    kBoardKeyTestSet = 9,
    kBoardKeyTestGet = 10,
    kBoardLayerQuery = 11,
    kBoardDiskList = 12,
    kBoardCloudRequest = 13,
    kBoardGlyphDump = 50,
};

enum TakeSub : uint8_t {
    kTakeProgram = 0,
    kTakeProgramToo = 32,
    kTakeAlphaSet = 8,
    kTakeAlphaGet = 9,
};

// Program take: d2 0-1 takes input d1, 2 starts a manual take, 3-254 leaves T-bar mode. No answer.
void take_program(const LinkFrame& r) {
    // A d2 of 255 matches none of the branches and does nothing.
    if (r.d2 <= 1)
        program_take(r.d1);
    else if (r.d2 == 2)
        SetManualTakeStart();
    else if (r.d2 < 255)
        remote_hooks().tbar_mode_exit();
}

// Also answers the alpha set command, so the sender gets the value read back after the set. Low
// byte first: 300 is sent as d1 = 44 and d2 = 1.
void take_alpha_get(const LinkFrame& r) {
    const uint32_t alpha = manual_alpha_get();
    answer_values(r.d0, lo(alpha), hi(alpha), 0);
}

// Also answers the layer select command: the sender gets the stored layer, which shows what the
// selection led to rather than what was asked for.
void layer_get(const LinkFrame& r) {
    answer_values(r.d0, static_cast<uint8_t>(selected_layer_stored()), 0, 0);
}

void key_test_get(const LinkFrame& r) {
    answer_values(r.d0, static_cast<uint8_t>(remote_hooks().key_test_mode_get()), 0, 0);
}

void audio_reg_get(const LinkFrame& r) {
    // The register number comes high byte first, unlike the two-byte values elsewhere in these
    // commands: d1 = 1 and d2 = 4 name register 260. Only the low 8 bits of the register's value
    // fit the answer.
    answer_values(r.d0, r.d1, r.d2, static_cast<uint8_t>(audio_fpga_reg_get(r.d1 * 256 + r.d2)));
}

void board_version(const LinkFrame& r) {
    uint32_t v = 0;
    if (uart_board_version_query(0, r.d1, v))
        answer_values(r.d0, r.d1, lo(v), hi(v));
    else
        answer_error();
}

void effect_read(const LinkFrame& r) {
    uint8_t buffer[1024];
    const int n = AudioEffect_ReadSetting(r.d1, r.d2, buffer);
    if (n > 0) {
        std::printf("\r");
        // The second bound keeps the loop inside the buffer should n be larger than its 1024
        // bytes. The bytes go to the console as hex, and the answer carries none of them.
        for (int i = 0; i < n && i < static_cast<int>(sizeof buffer); ++i)
            std::printf("%02X ", buffer[i]);
        std::printf("\r");
    }
    answer_ok();
}

struct SubCommand {
    uint8_t cmd;
    uint8_t sub;
    void (*run)(const LinkFrame& request);  // answers for itself
};

// A new command needs only a row here. Rows are plain function pointers, so their lambdas cannot
// capture anything and work on the request they are given. Nothing answers on a row's behalf: one
// that sends no answer, as take_program does, leaves the sender without one.
constexpr SubCommand kSubCommands[] = {
    {kCmdDevice, kDeviceType,
     [](const LinkFrame&) {
         uint64_t count = 0;
         if (g_device_type_log.note(now_ms(), &count))
             std::printf("read device type--%d%s\r\n", command_channel_current(),
                         repeat_suffix(count, "queries").c_str());
         answer_values(1, 0x41, 0x05, 0);
     }},
    {kCmdDevice, kDeviceEcho, [](const LinkFrame& r) { answer_values(3, r.d1, 0, 0); }},
    {kCmdDevice, kDeviceFactoryReset,
     [](const LinkFrame&) {
         // Answered before the reset starts, so the answer does not depend on what the reset does
         // afterwards.
         answer_ok();
         factory_reset();
     }},
    {kCmdDevice, kDeviceViewRecall,
     [](const LinkFrame& r) {
         std::printf("set curview=%d\r\n", r.d1);
         view_recall(r.d1);
         answer_ok();
     }},
    {kCmdDevice, kDeviceViewGet,
     [](const LinkFrame& r) {
         const uint8_t view = settings_get()->current_view;
         std::printf("get curview=%d\r\n", view);
         answer_values(r.d0, view, 0, 0);
     }},
    {kCmdDevice, kDeviceViewSave,
     [](const LinkFrame& r) {
         // With d1 = 0 the current view is saved, with d1 = 1 the view numbered d2; other values
         // save nothing.
         if (r.d1 == 0)
             pst_view_save_current();
         else if (r.d1 == 1)
             pst_view_save(r.d2);
         answer_ok();
     }},
    {kCmdDevice, kDeviceViewEmpty,
     [](const LinkFrame& r) {
         // d1 = 0 asks about the current view and d1 = 1 about view d2. The result comes back in
         // d3, with the request's other data bytes repeated.
         if (r.d1 == 0)
             answer_values(r.d0, r.d1, r.d2,
                           static_cast<uint8_t>(view_is_empty(settings_get()->current_view)));
         else if (r.d1 == 1)
             answer_values(r.d0, r.d1, r.d2, static_cast<uint8_t>(view_is_empty(r.d2)));
         else
             answer_ok();
     }},
    {kCmdDevice, kDevicePing, [](const LinkFrame&) { answer_ok(); }},
    {kCmdDevice, kDeviceViewRecallTake,
     [](const LinkFrame& r) {
         view_recall_take(r.d1);
         answer_ok();
     }},
    {kCmdDevice, kDeviceBoardVersion, board_version},
    {kCmdDevice, kDeviceAdc, [](const LinkFrame&) { cmd_adc(); }},
    {kCmdDevice, kDeviceBoardVersionToo, board_version},

    {kCmdBoard, kBoardMcuUpdate,
     [](const LinkFrame&) {
         if (remote_hooks().mcu_firmware_update())
             answer_ok();
         else
             answer_error();  // no update could be started
     }},
    {kCmdBoard, kBoardAudioInputs,
     [](const LinkFrame&) {
         audio_board_send_inputs();
         answer_ok();
     }},
    {kCmdBoard, kBoardAudioRegSet,
     [](const LinkFrame& r) {
         audio_fpga_reg_set(r.d1 * 256 + r.d2, r.d3);
         // Reads the register again after the write, so the answer carries the value read back in
         // place of d3.
         audio_reg_get(r);
     }},
    {kCmdBoard, kBoardAudioRegGet, audio_reg_get},
    {kCmdBoard, kBoardEffectRead, effect_read},
    {kCmdBoard, kBoardKeyLed,
     [](const LinkFrame& r) {
         key_led_set_send(r.d1, r.d2, r.d3);
         answer_ok();
     }},
    {kCmdBoard, kBoardLayerSelect,
     [](const LinkFrame& r) {
         selected_layer_set(r.d1);
         layer_get(r);
     }},
    {kCmdBoard, kBoardLayerGet, layer_get},
    {kCmdBoard, kBoardKeyTestSet,
     [](const LinkFrame& r) {
         remote_hooks().key_test_mode_set(r.d1);
         key_test_get(r);
     }},
    {kCmdBoard, kBoardKeyTestGet, key_test_get},
    {kCmdBoard, kBoardLayerQuery,
     [](const LinkFrame& r) {
         layer_state_query(r.d1 != 0, r.d2);
         answer_ok();
     }},
    {kCmdBoard, kBoardDiskList,
     [](const LinkFrame&) {
         disk_list_print();
         answer_ok();
     }},
    {kCmdBoard, kBoardCloudRequest,
     [](const LinkFrame& r) {
         if (r.d1 == 0)
             remote_hooks().zel_bind_request();
         else if (r.d1 == 1)
             remote_hooks().zel_reset_request();
         else
             remote_hooks().zel_create_addr_request();
         answer_ok();
     }},
    {kCmdBoard, kBoardGlyphDump,
     [](const LinkFrame&) {
         remote_hooks().lang_dump_glyphs();
         answer_ok();
     }},

    {kCmdTake, kTakeProgram, take_program},
    {kCmdTake, kTakeProgramToo, take_program},
    {kCmdTake, kTakeAlphaSet,
     [](const LinkFrame& r) {
         // Low byte first, the same order in which take_alpha_get sends the value back.
         SetManualAlpha(r.d1 + 256 * r.d2);
         take_alpha_get(r);
     }},
    {kCmdTake, kTakeAlphaGet, take_alpha_get},
};

// What a sub-code without a row gets: the error answer, or (board commands) no answer at all.
enum class UnknownSub { Error, Silent };

void run_sub_command(UnknownSub unknown) {
    const LinkFrame& r = remote_request();
    for (const SubCommand& c : kSubCommands) {
        // Both must match, as the table holds three commands whose sub-codes overlap: 8 is a layer
        // read under 0x69 and an alpha set under 0x78.
        if (c.cmd == r.cmd && c.sub == r.d0) {
            c.run(r);
            return;
        }
    }
    if (unknown == UnknownSub::Error) answer_error();
}

void cmd_device() {
    run_sub_command(UnknownSub::Error);
}

void cmd_board() {
    run_sub_command(UnknownSub::Silent);
}

void cmd_take() {
    run_sub_command(UnknownSub::Error);
}

// Handles one byte of channel i's parser; false when the rest of the channel waits for the next
// poll (after a sum error).
bool parse_byte(int i, uint8_t byte) {
    FrameParser& p = g_parsers[i];
    LinkFrame& request = remote_request();
    // Feeds one byte; when a frame ends, its fields are in the shared request, where dispatch and
    // the answers look for them.
    const FrameParse result = frame_parser_feed(p, byte, request);
    if (result == FrameParse::Pending) return true;
    command_channel_frame_taken(i);
    switch (result) {
        case FrameParse::BadEnd: {
            answer_error();
            uint64_t count = 0;
            // Only the console line is limited; the error answer above is sent for each broken
            // frame.
            if (g_frame_error_log[i].note(now_ms(), &count)) {
                std::printf("error end:%s%s\r\n", log_text(p.text, std::strlen(p.text)).c_str(),
                            repeat_suffix(count, "broken frames").c_str());
            }
            return true;
        }
        case FrameParse::BadSum: {
            uint64_t count = 0;
            const bool logged = g_frame_error_log[i].note(now_ms(), &count);
            if (logged) frame_checksum_check(request);
            answer_error();
            if (logged) {
                std::printf("error checksum:%s:%d%s\r\n",
                            log_text(p.text, std::strlen(p.text)).c_str(), p.count,
                            repeat_suffix(count, "broken frames").c_str());
            }
            // Unlike a bad end, a wrong sum ends the channel's turn: the caller leaves its byte
            // loop with bytes possibly still in the channel.
            return false;
        }
        case FrameParse::Pending:
        // Only a good frame leaves the switch this way, as Pending has returned before it.
        case FrameParse::Frame:
            break;
    }
    command_channel_touch(i);
    command_channel_frame_taken(i);
    remote_cmd_dispatch();
    return true;
}

}  // namespace

void remote_cmd_poll() {
    // Sources waiting in the backlog take the channels read out in a round; more rounds serve them
    // all in the same poll.
    constexpr int kRounds = SourceBacklog::rounds_for(kCommandChannelCount);
    bool again = true;
    // Ends early once a round passes in which no channel asked for another one.
    for (int round = 0; again && round < kRounds; ++round) {
        again = false;
        for (int i = 0; i < kCommandChannelCount; ++i) {
            // Must come before any byte is handled: payload_expect picks its record by the current
            // channel, and the device type log prints it.
            command_channel_current_set(i);
            for (;;) {
                // Asked before each byte, not once per channel, so that a byte from a new source
                // does not go into the old source's parser.
                if (command_channel_handover_take(i)) {
                    const CommandSource owner = command_channel(i).reading;
                    g_handover.owner_changed(i, owner.type, owner.key, g_parses);
                }
                uint8_t byte = 0;
                const int got = command_channel_get(i, byte);
                if (got < 0) continue;  // it changed hands meanwhile: the new owner's parse first
                if (got == 0) {
                    // No byte is left to bring a late payload to its end, so its time limit is
                    // checked here.
                    remote_payload_idle(i);
                    break;
                }
                // Bytes announced as a payload are never parsed as frames.
                if (remote_payload_byte(i, byte)) continue;
                if (!parse_byte(i, byte)) break;
            }
            // True in the middle of a frame (parser state not 0) or while a payload is awaited.
            // Worked out after the byte loop, so that the hand-over and the channel both decide on
            // the final state of this round.
            const bool unfinished = g_parsers[i].state != 0 || remote_payload_waiting(i);
            g_handover.settled(i, unfinished, g_parses);
            again |= command_channel_settle(i, unfinished);
        }
    }
    // Runs once per poll after the rounds, so a source that got its channel back in this poll has
    // been dealt with before parked parses run out of time.
    g_handover.expire(g_parses);
    g_handover.gave_way(command_channel_gave_way_take(), g_parses);
}

void remote_cmd_dispatch() {
    const LinkFrame& r = remote_request();
    // Must come before the switch: handlers such as remote_board_firmware_cmd change a few data
    // bytes of this answer and send the rest as it stands.
    frame_answer_header(remote_answer(), r);
    switch (r.cmd) {
        case 0x10:
            cmd_edid();
            return;
        case 0x68:
            cmd_device();
            return;
        case 0x69:
            cmd_board();
            return;
        case 0x78:
            cmd_take();
            return;
        case 0x9A:
            // Noted for any 0x9A sub-command before it runs, so each frame starts the window
            // again. For a firmware block the time counts from its frame, not from the end of its
            // payload.
            g_last_board_cmd = static_cast<uint32_t>(now_ms());
            g_board_cmd_seen = true;
            remote_board_firmware_cmd();
            return;
        case 0xE0:
        case 0xE1:
            process_zel_json_msg();
            return;
        case 0xF0:
            remote_serial_write();
            return;
        case 0xF1:
            // Another d0 gets no answer.
            if (r.d0 == 0x44) remote_serial_read();
            return;
        default:
            answer_error();
            return;
    }
}

void remote_cmd_local(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    std::printf("process local cmd: %.2x %.2x %.2x %.2x %.2x\r\n", cmd, d0, d1, d2, d3);
    // Overwrites the shared request and goes past the parser, straight to dispatch. The last field
    // is the sum, which frame_sum_set fills in from the others.
    remote_request() = LinkFrame{0, 0, cmd, d0, d1, d2, d3, 0};
    frame_sum_set(remote_request());
    remote_cmd_dispatch();
}

bool board_update_window_active() {
    return g_board_cmd_seen && !elapsed_ms(g_last_board_cmd, kBoardUpdateWindowMs);
}

void remote_cmd_reset() {
    for (auto& p : g_parsers)
        frame_parser_reset(p);
    g_handover.clear();
    for (auto& limit : g_frame_error_log)
        limit = RepeatLimit{kChannelLogPeriodMs};
    g_device_type_log = RepeatLimit{kChannelLogPeriodMs};
    remote_request() = LinkFrame{};
    remote_answer() = LinkFrame{};
    // Enough to close the update window: g_last_board_cmd is not read while this is false.
    g_board_cmd_seen = false;
    remote_firmware_upload_reset();
}
