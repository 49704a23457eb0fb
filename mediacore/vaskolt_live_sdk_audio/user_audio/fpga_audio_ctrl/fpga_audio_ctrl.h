// Audio capture from the logic.
#pragma once

// Maps the logic's audio register block for the audio modules.
void fpga_regs_map();

class fpga_audio_ctrl {
  public:
    // The one object, created on first use; never deleted.
    static fpga_audio_ctrl* instance();

    // Starts capturing the programme audio (logic channel 0); 0.
    int start_program_channel();
};
