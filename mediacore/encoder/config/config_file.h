// Settings record of one encoder application run and the parser's staging record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcu/enc_settings.h"

// One further source of another resolution that the encoder switches to during a run.
struct DynamicInput {
    std::string file_name;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t fourcc = 0;
    uint32_t frame_rate = 0;
};

struct ConfigFile {
    // The encode channel (index 0 to 3) and the video id it encodes (0 programme, 1 to 6 inputs).
    int32_t chID = 0;
    int32_t videoID = 0;

    uint8_t strict_mode = 0;      // non-zero: every settings-language error reaches the caller
    std::string settings_folder;  // folder of the settings file, "." for a bare name

    // [INPUT]
    std::string yuv_file;
    std::string map_file;
    std::string qp_tables_folder;
    std::string roi_file;
    std::string cmd_file;
    std::string hdr_file;
    int32_t input_width = 0;
    int32_t input_height = 0;
    uint32_t input_fourcc = 0;
    uint32_t input_frame_rate = 0;  // 0: take the rate-control frame rate
    std::vector<DynamicInput> dynamic_inputs;

    // [OUTPUT]
    std::string bitstream_file;
    bool disable_bitstream_output = false;
    std::string rec_file;
    uint32_t rec_fourcc = 0;

    // Codec kit settings of the channel.
    AL_TEncSettings settings{};

    // [SETTINGS] values kept outside the kit.
    int32_t qp_ctrl_mode = 0;  // QPCtrlMode as written
    int32_t two_pass = 0;
    int32_t look_ahead = 0;
    bool scd_first_pass = false;
    std::string two_pass_file;

    // [RUN]
    int32_t device_mode = 1;  // 1 hardware codec, 2 reference model
    bool loop = false;
    int32_t max_picture = 0;
    uint32_t first_picture = 0;
    uint32_t scn_chg_look_ahead = 0;
    uint64_t input_sleep = 0;
    std::string bitrate_file;
    int32_t force_stream_buf_size = 0;
    AL_ERateCtrlStatMode rate_ctrl_stats = AL_RATECTRL_STAT_MODE_NONE;
    std::string rate_ctrl_stats_path;

    // Command-line settings that no settings key gives.
    std::vector<std::string> devices;  // codec device files; "/dev/hwcodecIP" when none is named
    int32_t scheduler_type = 1;
    std::string md5RecFile;     // MD5 of the reconstructed pictures ("stdout" prints it)
    std::string md5StreamFile;  // MD5 of the stream
    bool printPictureType = false;
    uint8_t src_bit_depth = 8;  // bit depth of the source pictures
    // The source-format selector: nothing writes it, and a run refuses any value but 0
    // ("Unsupported source format."), so the pictures are always taken as they come.
    int32_t source_format = 0;
    // How the source pictures are stored (0 raster); every run sets it to 0.
    int32_t source_storage_mode = 0;
    bool non_realtime = false;
    bool diagnostic = false;
};

// Staging record the settings language fills next to the ConfigFile.
struct CfgParser {
    DynamicInput pending_input;
    uint8_t pending_file_set = 0;
    uint8_t pending_width_set = 0;
    uint8_t pending_height_set = 0;
    std::string scaling_list_file;
    uint8_t lambda_factors_set = 0;
    std::string source_name;  // the settings file being read, for the messages that name it
};

constexpr int kDeviceHardware = 1;
constexpr int kDeviceReferenceModel = 2;

// The encoder application's defaults, applied before the command line is read.
void SetEncoderConfigDefaults(ConfigFile& cfg);
