// What the remote commands, the overlays and the board status call of the front panel, the
// audio-effect board, the cloud client and the pages, in their least form until those exist.
//
// Each call that has no effect of its own yet is noted in one trace (one line per call, oldest
// first), so that a caller's order of calls can be read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Panel and audio-effect board.
void audio_board_send_inputs();
// 0x69/3 and 0x69/4 on serial link 1 (register high byte, low byte, value).
void audio_fpga_reg_set(int reg, int value);
int audio_fpga_reg_get(int reg);
// Bytes read back from the audio-effect board; 0 when nothing valid arrived.
int AudioEffect_ReadSetting(int item, int channel, uint8_t* buffer);
void key_led_set_send(int mode, int key, int colour);
// The colour last set for a key LED (10 before any).
int key_led_colour_get(int key);
void key_test_mode_set(int on);
int key_test_mode_get();
void camera_control_reset();
void camera_control_save();
void audio_board_setting_reset_save();

// Cloud client and update.
void mcu_firmware_update();
void mcu_update_stream_reset();
void mcu_update_stream_feed(const uint8_t* bytes, size_t length);
uint8_t mcu_update_stream_status();
// Tests: what the upload was fed (each feed is one entry) and a status to report.
const std::vector<std::vector<uint8_t>>& mcu_update_stream_fed();
void mcu_update_stream_status_force(uint8_t status);
void zel_publish(const uint8_t* message, size_t length);
const std::vector<std::string>& zel_published();
void zel_bind_request();
void zel_reset_request();
void zel_create_addr_request();
// The cloud and PC JSON handlers of E0 and E1 frames; until the cloud commands exist every code is
// answered with a bare success reply.
void process_zel_json_write(const char* text, size_t length);
void zel_json_get_device_info(const char* text, size_t length);
void net_apply_settings(uint8_t dhcp, const uint8_t* address, const uint8_t* gateway,
                        const uint8_t* netmask, const uint8_t* name_server);

// Pages.
void lang_dump_glyphs();
// The output page's record command (0 stops a running recording).
void page_output_record_cmd(int on);
// The recording duration the output page shows, in seconds.
uint32_t page_output_record_seconds();
void page_output_record_seconds_set(uint32_t seconds);

// The trace of calls without an effect of their own, and its reset (also clears the state above).
const std::vector<std::string>& pending_calls();
void pending_calls_clear();
