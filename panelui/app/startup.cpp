#include "panelui/app/startup.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/appliance_story.h"
#include "common/console_copy.h"
#include "common/instance_lock.h"
#include "common/story_across_starts.h"

#include "panelui/app/device_folders.h"
#include "panelui/app/heartbeat_client.h"
#include "panelui/app/module_hooks.h"
#include "panelui/app/panel_stop.h"
#include "panelui/cloud/board_update.h"
#include "panelui/cloud/cloud_http.h"
#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/cloud/update_monitor.h"
#include "panelui/devices/board_link.h"
#include "panelui/devices/logic_regs.h"
#include "panelui/devices/serial_port.h"
#include "panelui/engine/record_disk_watch.h"
#include "panelui/engine/stream_link.h"
#include "panelui/engine/stream_urls.h"
#include "panelui/gui/port/gui_start.h"
#include "panelui/mixer/audio_board.h"
#include "panelui/mixer/mixer_startup.h"
#include "panelui/network/camera_control.h"
#include "panelui/network/net_serial.h"
#include "panelui/network/sys_stats.h"
#include "panelui/panel/camera_tally.h"
#include "panelui/panel/tally_server.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_udp.h"
#include "panelui/runtime/soft_timers.h"
#include "panelui/runtime/startup_clock.h"
#include "panelui/settings/settings_store.h"

// Each step runs the operation of its module; a module that has not landed yet has its place
// marked here, so the order stays fixed as they arrive.
StartupStop startup_run() {
    // The remote port before anything is made below the device root: a start refused for it
    // leaves the root as it found it. Held by an instance on this root, it is told as that.
    int bind_error = 0;
    switch (udp1000_port_take(&bind_error)) {
        case PortOpen::Ok:
            break;
        case PortOpen::NoSocket:
            return StartupStop::NoSocket;
        case PortOpen::NotBound:
            if (instance_lock_explain_if_held("panelui")) return StartupStop::AlreadyRunning;
            udp1000_bind_refusal_print(bind_error);
            return StartupStop::RemotePortTaken;
    }
    // Before anything is read or written: a second instance on this device root changes nothing.
    if (!instance_lock_or_explain("panelui")) return StartupStop::AlreadyRunning;
    console_copy_start("panelui");
    std::printf("Hello World!\n");
    std::fflush(stdout);
    // A program started again and again (it cannot keep running) says so once a minute, not
    // at every start.
    story_limited_across_starts("running (pid " + std::to_string(getpid()) + ")", "running");
    cloud_http_global_init();  // before any thread can make a request
    device_folders_make();     // off the device: the folders written below the device root
    settings_load_all();
    module_hooks_install();
    board_update_keep_alive_set(heartbeat_alive_set);  // long board updates keep the heartbeat
    startup_progress_hook_set(heartbeat_alive_set);    // and so does a start-up that moves on
    heartbeat_start();
    startup_progress();
    net_start_from_serial();  // name-server file, MAC address, then the stored network settings
    command_channels_init();  // before any receive thread that feeds them
    // The port taken above; its receiver starts now that the channels are there.
    if (udp1000_server_start() != PortOpen::Ok) return StartupStop::NoSocket;
    udp2000_server_start();  // without port 2000 the program runs on
    startup_progress();
    if (!stream_link_init()) return StartupStop::NoSocket;
    logic_windows_init();
    if (!mixer_startup_attach()) return StartupStop::NoMixerSegment;
    startup_progress();
    ui_start();  // toolkit, overlay display, screens, tick thread, USB disk scan, time sync
    panel_screens_link();
    update_http_state_monitor_start();  // idle while no update panel is shown
    zel_state_start();                  // cloud state thread; idle without a broker setting
    startup_progress();
    startup_late_init();
    // From here requests may wait for the engine: a stop answers them (taken up by the main loop;
    // before, SIGTERM ends the program at once).
    panel_stop_install();
    return StartupStop::None;
}

void startup_late_init() {
    UARTInit(0);
    UARTInit(1);
    uart_links_init();
    mixer_startup_late_queries();  // empty flags, layer/logo/background/chroma states, layer check
    soft_timer_start(audio_board_start, kAudioBoardStartDelayMs);
    camera_control_start();
    camera_ptz_tally_start();
    page_output_stream_urls_reset();  // the four destinations start empty
    soft_timer_start(tally_server_start, kTallyStartDelayMs);
    soft_timer_start(Live_RecordDiskStatusCheck, kRecordDiskCheckDelayMs);
    sys_stats_start();
    startup_done_mark();
}
