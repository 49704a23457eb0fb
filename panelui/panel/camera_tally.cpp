// The PTZ tally: each camera of inputs 1-4 is told whether its input is on program or preview.
#include "panelui/panel/camera_tally.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "common/time_util.h"
#include "panelui/network/camera_control.h"
#include "panelui/network/visca.h"
#include "panelui/panel/tally_state.h"
#include "platform/thread_start.h"

namespace {

std::atomic<int> g_failed_passes{0};
// Written by the tally pass and read through camera_tally_sent_get, possibly from another thread,
// hence atomic.
std::atomic<int> g_tally_sent[kCameraTallyInputs] = {
    {kTallyUnsent}, {kTallyUnsent}, {kTallyUnsent}, {kTallyUnsent}};
std::once_flag g_tally_thread_once;

}  // namespace

void task_ptz_tally() {
    std::printf("-----------------task_ptz_tally---------\n");
    bool failed = false;
    for (int camera = 0; camera < kCameraTallyInputs; ++camera) {
        const int wanted = camera_tally_get(camera);
        // A disabled camera is skipped without touching its remembered state and does not fail the
        // pass.
        if (!camera_state_get()->enable[camera] || wanted == g_tally_sent[camera].load()) continue;
        uint8_t result;
        {
            // This thread's commands go to the camera told; the active channel of the others
            // stays.
            CameraChannelScope scope(camera);
            ViscaContext ctx;
            ctx.wait_mode = kViscaWaitCompletion;
            // Cleared before the send, within this camera's scope, so that the wait starts from an
            // empty slot.
            camera_slot_clear(camera);
            result = visca_tally(ctx, camera_channel_net(camera).visca_address,
                                 static_cast<uint8_t>(wanted));
        }
        if (result == kViscaOk) {
            g_tally_sent[camera].store(wanted);
        } else {
            // Forgetting the state makes the next pass send to this camera again, even if the
            // wanted state goes back to what it had last accepted.
            g_tally_sent[camera].store(kTallyUnsent);
            failed = true;  // one failed camera fails the pass, whatever the others did
        }
    }
    int run = failed ? 2 : 0;
    // First failed pass: the counter goes from 0 to 1 and run stays 2, so the thread tries again.
    // Second in a row: it reaches 2, the counter restarts at 0 and run becomes 0, which ends the
    // retries until the flag is set again.
    if (failed && g_failed_passes.fetch_add(1) + 1 > 1) {
        g_failed_passes.store(0);
        run = 0;
    }
    if (!failed) g_failed_passes.store(0);
    std::printf("-----------------task_ptz_tally _ptzTallycheckFlag =%d---------\r\n",
                camera_tally_changed_get());
    camera_tally_changed_set(run);
}

void camera_ptz_tally_start() {
    // However often this is called, one thread is started.
    std::call_once(g_tally_thread_once, [] {
        host::thread_start_detached([] {
            for (;;) {
                if (camera_tally_changed_get()) task_ptz_tally();
                delay_ms(kPtzTallyPeriodMs);
            }
        });
    });
}

int camera_tally_sent_get(int camera) {
    return camera >= 0 && camera < kCameraTallyInputs ? g_tally_sent[camera].load() : kTallyUnsent;
}

int camera_tally_failed_passes_get() {
    return g_failed_passes.load();
}

void camera_tally_test_reset() {
    g_failed_passes.store(0);
    for (auto& s : g_tally_sent)
        s.store(kTallyUnsent);
}
