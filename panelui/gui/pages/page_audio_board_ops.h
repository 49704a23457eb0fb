// What the audio pages use of the audio-effect board, which lives in the front-panel room above
// the GUI: its effect variables, microphone settings, block resets and sends, the parameter
// ranges and the dirty timer's callback.
//
// The control program's start-up fills the table (room_hooks_install); until then every setter
// does nothing, every getter answers 0 and every range is 0 to 0. Main thread.
#pragma once

#include <cstdint>

// Bounds in shown units; stored = shown x scale.
struct AudioBoardRange {
    int lower = 0;
    int upper = 0;
    int scale = 1;
};

struct AudioBoardOps {
    void (*eq_var_set)(int channel, int variable, int band, int value);
    int (*eq_var_get)(int channel, int variable, int band);
    void (*reverb_var_set)(int channel, int variable, int value);
    int (*reverb_var_get)(int channel, int variable);
    void (*echo_var_set)(int channel, int variable, int value);
    int (*echo_var_get)(int channel, int variable);
    void (*voice_var_set)(int channel, int variable, int value);
    int (*voice_var_get)(int channel, int variable);
    void (*gain_var_set)(int channel, int variable, int value);
    int (*gain_var_get)(int channel, int variable);
    void (*phantom_power_set)(int input, int flag);
    void (*mic_mode_set)(int input, int mode);
    void (*denoise_enable_set)(int input, int enable);
    int (*denoise_enable_get)(int input);
    void (*denoise_level_set)(int input, int level);
    int (*denoise_level_get)(int input);
    void (*denoise_set)(int input, uint32_t word);  // enable low 16 bits, level high 16
    void (*denoise_reset)(int input);
    // The record's defaults of one block (type 1 equaliser, 2 reverb, 3 echo, 4 voice changer).
    void (*block_reset)(int type, int channel);
    // The whole block to the board.
    void (*block_send)(int type, int channel);
    // Range of (type, variable, band) as the board's parameter table has it.
    AudioBoardRange (*param_range)(int type, int variable, int band);
    // Raises the board's changed mark; armed as a soft timer after each edit.
    void (*dirty_timer_cb)();
};

AudioBoardOps& audio_board_ops();
// The table back to its do-nothing entries.
void audio_board_ops_clear();
