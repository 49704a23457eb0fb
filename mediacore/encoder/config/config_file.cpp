/*
 * Gives a ConfigFile its starting values: plain fields are assigned here, the nested settings are
 * filled by AL_Settings_SetDefaults, and the FourCC fields are built from names.
 */
#include "mediacore/encoder/config/config_file.h"

#include "mediacore/encoder/config/cfg_values.h"

void SetEncoderConfigDefaults(ConfigFile& cfg) {
    cfg.bitstream_file = "Stream.bin";
    cfg.disable_bitstream_output = false;
    // "NULL" is packed as four letters like any other name, so the code is not zero.
    cfg.rec_fourcc = cfg_fourcc_from_name("NULL");
    AL_Settings_SetDefaults(&cfg.settings);
    cfg.input_width = 0;
    cfg.input_height = 0;
    cfg.input_fourcc = cfg_fourcc_from_name("I420");
    cfg.input_frame_rate = 0;
    cfg.devices.clear();
    cfg.device_mode = kDeviceHardware;
    cfg.scheduler_type = 1;
    cfg.loop = false;
    cfg.max_picture = 2147483647;
    cfg.first_picture = 0;
    cfg.scn_chg_look_ahead = 3;
    cfg.input_sleep = 0;
    cfg.strict_mode = 0;
    cfg.force_stream_buf_size = 0;
    cfg.rate_ctrl_stats = AL_RATECTRL_STAT_MODE_NONE;
}
