/*
 * Follows the update server through a small state machine and starts the two kinds of update
 * worker. While the panel is shown, a background thread runs a pass about once a second that goes
 * from startup wait to carrier, server ping and info fetch, leaving status and firmware info in
 * shared variables for the getters. The workers, one at a time for download and USB together, do
 * not call the page hooks themselves: they post them through main_task_post, so progress and
 * results appear only as main_tasks_run is called.
 */
#include "panelui/cloud/update_monitor.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "common/time_util.h"
#include "panelui/cloud/cloud_settings.h"
#include "panelui/cloud/main_tasks.h"
#include "panelui/network/icmp_ping.h"
#include "panelui/network/net_state.h"
#include "panelui/runtime/pending_calls.h"
#include "panelui/runtime/startup_clock.h"
#include "platform/thread_start.h"

namespace {

constexpr uint32_t kIdleCheckMs = 3000;
constexpr uint32_t kPassMs = 1000;
constexpr uint32_t kStartupWaitMs = 10000;

std::atomic<int> g_status{-1};
std::mutex g_info_mutex;
UpdateInfo g_info;
std::atomic<bool> g_worker{false};

// Period of each monitor state before it acts again.
constexpr uint32_t kPeriods[4] = {3000, 2000, 2000, 10000};

const char* kTask = "update_http_state_monitor_task";

std::atomic<bool> g_panel_shown{false};

bool device_panel_shown() {
    return g_panel_shown;
}

bool device_startup_waited() {
    return since_startup_elapsed(kStartupWaitMs);
}

int device_info_fetch(UpdateInfo* info) {
    return firmware_info_fetch(info);
}

// Constant-initialised: test programs install the page's entries before main.
constexpr UpdateUiHooks kNotedUi = {
    [](int percent) { pending_note("firmware_download_progress_show %d", percent); },
    [](int text) { pending_note("firmware_download_result_show %d", text); },
    [](int text, const std::string&) { pending_note("page_tips_show_items %d", text); },
};
UpdateUiHooks g_ui = kNotedUi;

void update_monitor_thread() {
    const UpdateMonitorDeps deps{device_panel_shown, device_startup_waited, net_eth0_link_up,
                                 update_server_ping, device_info_fetch};
    UpdateMonitor monitor;
    for (;;) {
        if (!deps.panel_shown()) {
            delay_ms(kIdleCheckMs);
            continue;
        }
        update_monitor_pass(monitor, deps, now_ms());
        delay_ms(kPassMs);
    }
}

}  // namespace

void update_monitor_pass(UpdateMonitor& m, const UpdateMonitorDeps& deps, uint64_t now) {
    std::printf("--%s--\r\n", kTask);
    // This state only waits for startup. last_ms is set on leaving it, so the carrier is first
    // looked at 3000 ms later.
    if (m.state == -1) {
        if (deps.startup_waited()) {
            m.state = 0;
            m.last_ms = now;
        }
        return;
    }
    // Passes come more often than a state acts: after acting at 5000, state 1 with its 2000 ms
    // returns here until now reaches 7000. The state must be 0 to 3 to index kPeriods.
    if (now - m.last_ms < kPeriods[m.state]) return;
    // Stamped before the work, so a failed ping or fetch also waits out the period before it is
    // tried again.
    m.last_ms = now;
    const bool carrier = deps.carrier_up();
    switch (m.state) {
        case 0:
            g_status = carrier ? kUpdateConnecting : kUpdateNoNetwork;
            if (!carrier) std::printf("--%s--net_eth_carrier =%d \r\n", kTask, 0);
            m.state = carrier ? 1 : 0;
            break;
        case 1:
            // The ping decides first; the carrier matters only once it fails, to tell an
            // unreachable server from a lost link.
            if (deps.server_ping() > 0) {
                g_status = kUpdateFetching;
                std::printf("--%s--conected server zel \r\n", kTask);
                m.state = 2;
            } else if (carrier) {
                g_status = kUpdateUnreachable;
            } else {
                std::printf("--%s--goto MONITOR_STATE_CHK_NET_CNT\r\n", kTask);
                m.state = 0;
            }
            break;
        case 2: {
            // Fetched into a local, so a failure leaves the published info untouched and state 2
            // tries again.
            UpdateInfo info;
            if (deps.info_fetch(&info) == 0) {
                {
                    // The info is stored before the status turns ready, so a reader that sees this
                    // change gets the new info, not the older one.
                    std::lock_guard<std::mutex> lock(g_info_mutex);
                    g_info = info;
                }
                g_status = kUpdateReady;
                std::printf("--%s--get firmware ready --%s!\r\n", kTask, info.version_name.c_str());
                m.info = info;
                m.state = 3;
            } else {
                std::printf("--%s--get firmware info failed !\r\n", kTask);
            }
            break;
        }
        case 3:
            if (!carrier) {
                std::printf("--%s--goto MONITOR_STATE_CHK_NET_CNT\r\n", kTask);
                m.state = 0;
            } else {
                std::printf("--%s--new firmware ready to download --%s!\r\n", kTask,
                            m.info.version_name.c_str());
            }
            break;
    }
}

void update_monitor_panel_shown_set(bool shown) {
    g_panel_shown = shown;
}

bool update_monitor_panel_shown() {
    return g_panel_shown;
}

int update_status_get() {
    return g_status;
}

void update_status_set(int status) {
    g_status = status;
}

UpdateInfo update_info_get() {
    std::lock_guard<std::mutex> lock(g_info_mutex);
    return g_info;
}

std::string update_version_name_get() {
    return update_info_get().version_name;
}

void update_http_state_monitor_start() {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return;
    std::printf("--%s--\r\n", "update_http_state_monitor_start");
    // Without the thread the update panel keeps its first status; a later call tries again.
    if (!host::thread_start_detached(update_monitor_thread)) started = false;
}

int update_server_ping() {
    int result = -1;
    for (const std::string& host : cloud_settings().ping_hosts) {
        if (host.empty()) continue;
        result = icmp_ping(host.c_str());
        std::printf("---ping ip =%s,pack_cnt=%d\r\n", host.c_str(), result);
        // The first host answering anything but -1 ends the search and its value is returned; the
        // monitor then needs it above 0. With no usable host the answer is -1.
        if (result != -1) break;
    }
    return result;
}

UpdateStatusView update_status_view(int status, VersionCompare compare) {
    struct Row {
        int status;
        UpdateStatusView view;
    };
    static constexpr Row kRows[] = {
        {kUpdateNoNetwork, {false, true, true, 139}},
        {kUpdateConnecting, {false, true, true, 137}},
        {kUpdateUnreachable, {false, true, true, 140}},
        {kUpdateFetching, {false, true, true, 138}},
    };
    // Ready is the one status whose text depends on the version comparison, so it is handled ahead
    // of the table; only a newer version sets the first flag.
    if (status == kUpdateReady) {
        const int text = compare == VersionCompare::Newer    ? kTextNewVersion
                         : compare == VersionCompare::Latest ? kTextLatest
                                                             : kTextVersionError;
        return {compare == VersionCompare::Newer, false, true, text};
    }
    for (const Row& row : kRows)
        if (row.status == status) return row.view;
    return {false, true, true, 141};
}

UpdateUiHooks update_ui_hooks_noted() {
    return kNotedUi;
}

UpdateUiHooks& update_ui_hooks() {
    return g_ui;
}

bool update_worker_running() {
    return g_worker;
}

bool firmware_download_start(const UpdateInfo& info, int board_version) {
    // False means just that another worker holds the flag. A thread that fails to start still
    // answers true, since its error arrives through the posted result.
    if (g_worker.exchange(true)) return false;
    const bool started = host::thread_start_detached([info, board_version] {
        int last = -1;
        const int text = firmware_online_update(info, board_version, [&last](int percent) {
            // Repeated percentages are dropped, so 5, 5, 6 posts two tasks; starting last at -1
            // lets a first 0 through.
            if (percent == last) return;
            last = percent;
            main_task_post([percent] { update_ui_hooks().progress_show(percent); });
        });
        main_task_post([text] { update_ui_hooks().download_result_show(text); });
        // Cleared after the result is posted, so a worker started next can only queue its posts
        // behind it.
        g_worker = false;
    });
    if (!started) {
        // The download screen waits for a result: it gets the error.
        g_worker = false;
        main_task_post([] { update_ui_hooks().download_result_show(kTextUpdateError); });
    }
    return true;
}

bool firmware_update_usb_start(int board_version) {
    // The flag is the download's too, so a USB update is refused while a download runs, and the
    // other way round.
    if (g_worker.exchange(true)) return false;
    const bool started = host::thread_start_detached([board_version] {
        std::string name;
        const int text = firmware_update_usb(board_version, &name);
        main_task_post([text, name] { update_ui_hooks().tip_show(text, name); });
        g_worker = false;
    });
    if (!started) {
        // The tip's spinner waits for a result: it gets the error.
        g_worker = false;
        main_task_post([] { update_ui_hooks().tip_show(kTextUpdateError, std::string()); });
    }
    return true;
}
