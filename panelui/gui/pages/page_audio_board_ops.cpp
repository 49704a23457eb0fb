/*
 * Holds the one table of board functions the audio pages call through, filled with do-nothing
 * entries until real ones are installed, so that an early call never meets a null pointer.
 */
#include "panelui/gui/pages/page_audio_board_ops.h"

namespace {

AudioBoardOps idle_ops() {
    // The braces leave every pointer null, so a field added to the struct needs an entry here as
    // well.
    AudioBoardOps o{};
    o.eq_var_set = [](int, int, int, int) {};
    o.eq_var_get = [](int, int, int) { return 0; };
    o.reverb_var_set = [](int, int, int) {};
    o.reverb_var_get = [](int, int) { return 0; };
    o.echo_var_set = [](int, int, int) {};
    o.echo_var_get = [](int, int) { return 0; };
    o.voice_var_set = [](int, int, int) {};
    o.voice_var_get = [](int, int) { return 0; };
    o.gain_var_set = [](int, int, int) {};
    o.gain_var_get = [](int, int) { return 0; };
    o.phantom_power_set = [](int, int) {};
    o.mic_mode_set = [](int, int) {};
    o.denoise_enable_set = [](int, int) {};
    o.denoise_enable_get = [](int) { return 0; };
    o.denoise_level_set = [](int, int) {};
    o.denoise_level_get = [](int) { return 0; };
    o.denoise_set = [](int, uint32_t) {};
    o.denoise_reset = [](int) {};
    o.block_reset = [](int, int) {};
    o.block_send = [](int, int) {};
    o.param_range = [](int, int, int) { return AudioBoardRange{}; };
    o.dirty_timer_cb = [] {};
    return o;
}

}  // namespace

AudioBoardOps& audio_board_ops() {
    // Built on first use, so it does not depend on the order of static initialisation.
    static AudioBoardOps ops = idle_ops();
    return ops;
}

void audio_board_ops_clear() {
    // Assigns in place, so references handed out earlier stay valid.
    audio_board_ops() = idle_ops();
}
