// The online update's monitor, status view and worker roads.
//
// The monitor thread watches, while the settings screen shows its update panel, the link, the
// update service (ping of two hosts) and the update information, and keeps one status integer:
// 0 information ready, 1 no network, 2 connecting, 3 service unreachable, 4 fetching. The status
// timer (main thread, every 1000 ms) shows a changed status through update_status_view. The
// download and USB roads run on worker threads and hand progress and results to the main thread
// (main_tasks), where the update page shows them through UpdateUiHooks.
#pragma once

#include <cstdint>
#include <string>

#include "panelui/cloud/firmware_update.h"

enum UpdateStatus : int {
    kUpdateReady = 0,
    kUpdateNoNetwork = 1,
    kUpdateConnecting = 2,
    kUpdateUnreachable = 3,
    kUpdateFetching = 4,
};

// What the monitor needs of the device (tests give fakes).
struct UpdateMonitorDeps {
    bool (*panel_shown)();
    bool (*startup_waited)();  // 10 s since start-up finished
    bool (*carrier_up)();
    int (*server_ping)();  // above 0: the service answered
    int (*info_fetch)(UpdateInfo* info);
};

// The monitor's own state: -1 waiting for start-up, 0 link, 1 service, 2 information, 3 ready.
struct UpdateMonitor {
    int state = -1;
    uint64_t last_ms = 0;
    UpdateInfo info;
};

// One pass at `now_ms` (the thread makes one per 1000 ms while the panel is shown).
void update_monitor_pass(UpdateMonitor& monitor, const UpdateMonitorDeps& deps, uint64_t now_ms);
// The settings page opened or closed its update panel: the monitor thread works only while open.
void update_monitor_panel_shown_set(bool shown);
bool update_monitor_panel_shown();
int update_status_get();
void update_status_set(int status);
// The information of the last successful fetch (a copy; any thread).
UpdateInfo update_info_get();
std::string update_version_name_get();

// Starts the monitor thread once, with the device's own dependencies.
void update_http_state_monitor_start();
// icmp_ping of the first configured host, then of the second when the first gives -1.
int update_server_ping();

// The update panel's widgets for a status.
struct UpdateStatusView {
    bool download_button;
    bool spinner;
    bool status_label;
    int text;  // tip text id
};
// For status 0 the compare decides the text and the download button.
UpdateStatusView update_status_view(int status, VersionCompare compare);

// The update page's operations, installed by the page when it lands; until then noted. A failed
// road's result comes with its reason (empty when the tip says it all), shown below the tip.
struct UpdateUiHooks {
    void (*progress_show)(int percent);
    void (*download_result_show)(int text, const std::string& reason);  // kTextUpdateDone: done
    void (*tip_show)(int text, const std::string& reason);              // the USB road's end
};
UpdateUiHooks& update_ui_hooks();
// The table the program starts with: each entry only notes its call.
UpdateUiHooks update_ui_hooks_noted();

// Starts the download road of `info` on a worker (one at a time); false when one runs. A worker
// that cannot be started prints "pthread_create" and its road ends with the update error.
bool firmware_download_start(const UpdateInfo& info, int board_version);
// Starts the USB road on a worker (one at a time); false when one runs. A worker that cannot be
// started prints "pthread_create" and its road ends with the update error.
bool firmware_update_usb_start(int board_version);
bool update_worker_running();
