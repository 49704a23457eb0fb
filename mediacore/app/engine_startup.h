// The engine's start-up: every thread and long-lived controller, started once in a fixed order.
#pragma once

#include <functional>

using ThreadBody = void (*)();

// The operations the start-up runs, in the order it runs them. The default set calls the real
// modules; tests put recorders in their place.
struct EngineStartup {
    // Starts a detached thread: 0, or the error number of the failed creation.
    std::function<int(ThreadBody)> spawn;
    std::function<void()> fpga_regs_map;
    std::function<void()> rtmp_pusher_ctrl_init;
    std::function<void()> rtmp_pusher_enable;
    // The outputs every unit and frame is handed to, before anything hands one out.
    std::function<void()> outputs_install;
    std::function<void()> sdk_ui_init;
    std::function<void()> fpga_audio_start;
    std::function<void()> record_init;
    std::function<void()> encoder_start;
    std::function<void()> decoder_start;
    std::function<void()> uac_audio_start;
    std::function<void()> uvc_camera_start;
    std::function<void()> audio_play_start;
    // Lets the command thread serve the requests that came during the start-up.
    std::function<void()> serve_commands;
};

EngineStartup engine_startup_default();

// Starts a detached thread with default attributes: 0 or the error number.
int spawn_detached(ThreadBody body);

void vaskolt_pemo_dax_init(const EngineStartup& steps);
void vaskolt_pemo_dax_init();
