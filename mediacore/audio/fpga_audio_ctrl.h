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
    // (Re)starts the capture of the input channels 1-4 whose recorder channel is enabled.
    void start_input_channels();
    // Stops the capture of the input channels.
    void stop_input_channels();
};
