#include "panelui/app/module_hooks.h"

#include <algorithm>
#include <cstdint>

#include "panelui/devices/board_link.h"
#include "panelui/engine/engine_replies.h"
#include "panelui/mixer/a53_link_handler.h"
#include "panelui/mixer/takes.h"
#include "panelui/panel/mixer_panel_pending.h"

void module_hooks_install() {
    BoardTakeOps takes;
    takes.program_take = [](uint8_t mode) { program_take(mode); };
    takes.manual_take_start = SetManualTakeStart;
    takes.manual_alpha = [](uint32_t alpha) {
        SetManualAlpha(static_cast<int>(std::min<uint32_t>(alpha, 1024)));
    };
    board_take_ops_set(takes);

    EngineReplyParsers replies;
    replies.video_cfg = engine_video_cfg_parse;
    replies.push_state = engine_push_state_parse;
    replies.ndi_state = engine_ndi_state_parse;
    replies.record_state = engine_record_state_parse;
    replies.record_success = engine_record_success_parse;
    a53_engine_reply_parsers_set(replies);

    audio_board_frame_sender_set([](uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3) {
        uart_link_send(1, cmd, sub, d1, d2, d3);
    });
}
