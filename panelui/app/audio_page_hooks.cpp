/*
 * Connects the audio pages to the effect board by filling the shared table that audio_board_ops()
 * returns. The pages' calls go through that table, so they reach these functions only once the
 * install has run. Most slots take a board function directly; the reset and range slots need small
 * adapters.
 */
#include "panelui/app/audio_page_hooks.h"

#include "panelui/gui/pages/page_audio_board_ops.h"
#include "panelui/panel/audio_board.h"

namespace {

// Picks the reset function by effect type, since each block has its own. A type without a case
// here is ignored without a message.
void block_reset(int type, int channel) {
    switch (type) {
        case kEffectEq:
            audio_eq_reset(channel);
            break;
        case kEffectReverb:
            audio_reverb_reset(channel);
            break;
        case kEffectEcho:
            audio_echo_reset(channel);
            break;
        case kEffectVoice:
            audio_voice_change_reset(channel);
            break;
        default:
            break;
    }
}

}  // namespace

void audio_board_ops_install() {
    AudioBoardOps& o = audio_board_ops();
    o.eq_var_set = audio_eq_var_set;
    o.eq_var_get = audio_eq_var_get;
    o.reverb_var_set = audio_reverb_var_set;
    o.reverb_var_get = audio_reverb_var_get;
    o.echo_var_set = audio_echo_var_set;
    o.echo_var_get = audio_echo_var_get;
    o.voice_var_set = AudioEffect_SetVoiceChangeVar;
    o.voice_var_get = audio_voice_change_var_get;
    o.gain_var_set = AudioEffect_SetGainVar;
    o.gain_var_get = audio_gain_var_get;
    o.phantom_power_set = audio_board_phantom_power_set;
    o.mic_mode_set = audio_board_mic_mode_set;
    o.denoise_enable_set = audio_board_denoise_enable_set;
    o.denoise_enable_get = audio_board_denoise_enable_get;
    o.denoise_level_set = audio_board_denoise_level_set;
    o.denoise_level_get = audio_board_denoise_level_get;
    o.denoise_set = audio_board_denoise_set;
    o.denoise_reset = audio_board_denoise_reset;
    o.block_reset = block_reset;
    o.block_send = AudioEffect_SetSetting;
    // Copies the limits and scale field by field into AudioBoardRange, so the table's users need
    // not know the board's AudioParamRange.
    o.param_range = [](int type, int variable, int band) {
        const AudioParamRange r = audio_effect_param_range(type, variable, band);
        return AudioBoardRange{r.lower, r.upper, r.scale};
    };
    o.dirty_timer_cb = audio_board_dirty_timer_cb;
}
