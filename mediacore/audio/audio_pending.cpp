// Stand-ins for audio capture and playback until they are in place: they map and start nothing
// and say so.
#include "mediacore/audio/audio_play_ctrl.h"
#include "mediacore/audio/fpga_audio_ctrl.h"
#include "mediacore/runtime/logger.h"

void fpga_regs_map() {
    LOG_I("fpga_regs_map: audio registers not yet available, nothing mapped");
}

fpga_audio_ctrl* fpga_audio_ctrl::instance() {
    // A local static is initialised once even when threads race for the first call, and because
    // the object is never deleted its pointer stays valid during process exit.
    static fpga_audio_ctrl* const object = new fpga_audio_ctrl();
    return object;
}

int fpga_audio_ctrl::start_program_channel() {
    LOG_I("fpga_audio_ctrl::start_program_channel: audio capture not yet available");
    // The negative result lets a caller that tests it see that no capture runs.
    return -1;
}

void fpga_audio_ctrl::start_input_channels() {
    LOG_I("fpga_audio_ctrl::start_input_channels: audio capture not yet available");
}

void fpga_audio_ctrl::stop_input_channels() {}

audio_play_ctrl* audio_play_ctrl::instance() {
    static audio_play_ctrl* const object = new audio_play_ctrl();
    return object;
}

int audio_play_ctrl::start() {
    LOG_I("audio_play_ctrl::start: audio playback not yet available, no thread started");
    // Fails in the same way as start_program_channel.
    return -1;
}
