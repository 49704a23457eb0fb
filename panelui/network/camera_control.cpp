/*
 * Turns requests to move, zoom, focus or use presets into VISCA commands, and keeps the stored
 * camera settings. The commands go through run_on_active, which picks the calling thread's channel
 * under the camera lock and runs the builder for it. Commands that start a movement at a given
 * speed are sent without waiting; stops and presets wait for an answer and are tried again.
 * Changing an address, a port or the enable flag first halts the camera, then writes the record
 * and returns the channel to unchecked, so the check thread started here looks for it again. Where
 * both locks are needed, the camera lock is taken first.
 */
#include "panelui/network/camera_control.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "common/time_util.h"
#include "panelui/network/camera_motion.h"
#include "panelui/network/net_state.h"
#include "panelui/network/visca.h"
#include "panelui/settings/save_mark.h"
#include "panelui/settings/settings_files.h"
#include "platform/thread_start.h"

namespace {

constexpr char kCameraFile[] = "Camera_Control.sav";
// A test's reset waits this long for the camera thread to finish what the last test queued.
constexpr uint32_t kTestIdleWaitMs = 30000;

CameraControl g_saved{};  // the record as the auto-save last saw it
SaveMark g_mark;          // set by a change seen or a save asked for, until a write succeeds

// Passed as a callback to the save mark and to camera_saved_record, so it takes the record lock
// itself instead of relying on the caller; the lock is recursive, so callers that hold it may use
// it too.
int camera_write() {
    std::lock_guard<std::recursive_mutex> guard(camera_record_lock());
    const CameraControl copy = *camera_state_get();
    return write_file_whole(kCameraFile, &copy, sizeof copy);
}
std::once_flag g_check_thread_once;

bool control_channel_ok(int channel) {
    return channel >= 0 && channel < kCameraSlots;
}

void print_set_line(int channel) {
    std::printf("Set ch=%d,_camera_checkValid = %d,protocol=%d\r\n", channel % kCameraSlots,
                camera_valid_get(channel % kCameraSlots), camera_protocol_get(channel));
}

// The channel's settings changed: point its slot at the new address and check it again.
void channel_changed(int channel) {
    // The caller has already written the new setting, which the bind reads from the record. The
    // valid flag is cleared after the bind, so the check thread does not pick the channel up while
    // its slot still has the old address.
    camera_slot_bind(channel);
    camera_valid_set(channel, 0);
    camera_found_set(channel, 0);
    camera_check_failures_set(channel, 0);
    print_set_line(channel);
}

using CameraOp = std::function<uint8_t(ViscaContext&, uint8_t receiver)>;

// One camera operation on the active channel, under the camera lock; the receive queue is emptied
// first when a reply is waited for, so a late reply of an earlier command is not taken for it.
uint8_t run_on_active(int wait_mode, const CameraOp& op) {
    // Inside a CameraChannelScope both look-ups below answer for the scope: its channel, and the
    // VISCA address of its route when it has one.
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    const int channel = camera_channel_get();
    ViscaContext ctx;
    ctx.wait_mode = wait_mode;
    if (wait_mode != kViscaSendOnly) camera_slot_clear(channel);
    return op(ctx, camera_channel_net(channel).visca_address);
}

// Wait mode 1, and once more when it fails.
uint8_t run_twice(const CameraOp& op) {
    // Held around both tries so that no other thread's command gets between them; run_on_active
    // takes the same recursive lock again.
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    if (run_on_active(kViscaWaitReply, op) == kViscaOk) return kViscaOk;
    return run_on_active(kViscaWaitReply, op);
}

// Pan gets the speed as given, while tilt is capped at 17: speed 18 sends pan 18 and tilt 17.
// Nothing waits for a reply, so a silent camera does not hold up the caller.
uint8_t move(int speed, ViscaDirection direction, bool store_speed) {
    if (store_speed) camera_speed_store(speed);
    const uint8_t pan = static_cast<uint8_t>(speed);
    const uint8_t tilt = static_cast<uint8_t>(std::min(speed, 17));
    return run_on_active(kViscaSendOnly, [&](ViscaContext& ctx, uint8_t receiver) {
        return visca_pan_tilt_drive(ctx, receiver, pan, tilt, direction);
    });
}

// The record keeps the speed as given, while the command carries the reduced value: 13 is stored
// and 6 is sent.
uint8_t speed_op(int speed, uint8_t (*builder)(ViscaContext&, uint8_t, uint8_t)) {
    camera_speed_store(speed);
    const uint8_t p = camera_speed_nibble(speed);
    return run_on_active(kViscaSendOnly, [&](ViscaContext& ctx, uint8_t receiver) {
        return builder(ctx, receiver, p);
    });
}

using PresetBuilder = uint8_t (*)(ViscaContext&, uint8_t, uint8_t);

// A disabled camera returns 0 with nothing stored or sent. Otherwise the preset number is stored
// before the command goes out, so last_preset names the last preset asked for, even when both
// tries fail.
uint8_t preset_on_channel(int channel, int preset, PresetBuilder builder, int wait_mode) {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    if (!camera_enable_get(channel)) return 0;
    // The camera is active only for its preset: the PTZ page's camera stays the one it drives.
    CameraChannelScope scope(channel);
    {
        // The inner block releases the record lock before the command, since that lock must not be
        // held while waiting for a camera.
        std::lock_guard<std::recursive_mutex> record(camera_record_lock());
        camera_state_get()->last_preset[channel] = static_cast<uint8_t>(preset);
    }
    auto op = [&](ViscaContext& ctx, uint8_t receiver) {
        return builder(ctx, receiver, static_cast<uint8_t>(preset));
    };
    uint8_t result = run_on_active(wait_mode, op);
    if (result != kViscaOk) result = run_on_active(wait_mode, op);
    return result;
}

// A negative channel does nothing, 0-7 runs one camera, and anything higher runs all eight in
// turn. The camera lock is held for the whole round, so the time-outs of silent cameras add up
// before another thread can send; their results are dropped.
int preset_run(int channel, int preset, PresetBuilder builder, int wait_mode) {
    if (channel < 0) return 0;
    if (channel < kCameraChannels) return preset_on_channel(channel, preset, builder, wait_mode);
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    for (int ch = 0; ch < kCameraChannels; ++ch)
        preset_on_channel(ch, preset, builder, wait_mode);
    // Only the round over all cameras sets the active channel, bringing it back to the record's
    // current one. A single preset leaves it alone.
    const int current = camera_state_get()->current_channel;
    camera_channel_set(current);
    return current;
}

}  // namespace

// Halves the speed and limits the result to 0-7: 1 gives 0, 13 gives 6, 15 and everything above
// give 7, and a negative speed gives 0.
uint8_t camera_speed_nibble(int speed) {
    return speed < 16 ? static_cast<uint8_t>(std::max(speed, 0) / 2) : 7;
}

void camera_control_load() {
    CameraControl* record = camera_state_get();
    // Cleared first, so a read that fills in nothing leaves id 0, which does not match and leads
    // to the defaults.
    std::memset(record, 0, sizeof *record);
    read_file_whole(kCameraFile, record, sizeof *record);
    if (record->id != kCameraControlId) {
        std::printf("cameraConId = 0x%x\r\n", record->id);
        std::printf("reset userPref\n");
        camera_control_reset();
        return;
    }
    // The loaded record counts as saved, so the first look for changes finds none. On the reset
    // path camera_control_save does this.
    g_saved = *record;
}

// The order matters: the slots take their addresses from the loaded record, and the check thread
// starts last, when record, slots and flags are ready.
void camera_control_start() {
    camera_control_load();
    camera_channels_reset();
    for (int ch = 0; ch < kCameraSlots; ++ch)
        print_set_line(ch);
    visca_udpecho_init();
    camera_check_thread_start();
}

// The once flag makes further calls harmless: there is one thread, and it runs until the process
// ends. It sleeps before its first check, and a pass that is not due is simply tried again a
// period later.
void camera_check_thread_start() {
    std::call_once(g_check_thread_once, [] {
        host::thread_start_detached([] {
            for (;;) {
                delay_ms(kCameraCheckPeriodMs);
                if (camera_check_due()) camera_check_channels();
            }
        });
    });
}

// The halts come first, while the record still has the addresses the cameras are moving at, and
// before the record lock is taken, because that lock must not be held across a camera wait. The
// defaults are then written to the file straight away.
void camera_control_reset() {
    // Every camera is disabled by the defaults: none is left moving.
    for (int ch = 0; ch < kCameraChannels; ++ch)
        camera_motion_halt(ch);
    std::lock_guard<std::recursive_mutex> guard(camera_record_lock());
    camera_control_defaults(camera_state_get());
    camera_channels_reset();
    camera_control_save();
}

// Takes the copy before writing, so camera_control_changes_note does not report the same change
// again. If the write fails, g_mark stays set for a later try.
void camera_control_save() {
    std::lock_guard<std::recursive_mutex> guard(camera_record_lock());
    g_saved = *camera_state_get();
    g_mark.save(camera_write);
}

// Finds changes by comparing all 124 bytes, so fields written directly through camera_state_get()
// are noticed without the writer reporting them. The record is packed, so no padding bytes can
// differ by chance. This only marks the change; the file is written elsewhere.
void camera_control_changes_note() {
    std::lock_guard<std::recursive_mutex> guard(camera_record_lock());
    if (std::memcmp(camera_state_get(), &g_saved, sizeof g_saved) == 0) return;
    g_saved = *camera_state_get();
    g_mark.mark();
}

// The mark is tested rather than the comparison alone, so a write that failed earlier is tried
// again even when the record has not changed since.
void camera_control_save_if_changed() {
    std::lock_guard<std::recursive_mutex> guard(camera_record_lock());
    camera_control_changes_note();
    if (!g_mark.pending()) return;
    std::printf("save_camera_control_saving\n");
    g_mark.save_pending(camera_write);
}

SavedRecord camera_saved_record() {
    return {kCameraFile, &g_mark, camera_write};
}

// The halt runs outside the record lock and before the new address is stored, so it still reaches
// the old one. Setting the same address halts nothing but still restarts the check, which gives a
// camera settled as not found another chance.
void camera_ip_set(int channel, const uint8_t ip[4]) {
    if (!control_channel_ok(channel)) return;
    // A camera moving at its old address is stopped there before it is looked for elsewhere.
    if (std::memcmp(camera_state_get()->net[channel].ip, ip, 4) != 0) camera_motion_halt(channel);
    std::lock_guard<std::recursive_mutex> guard(camera_record_lock());
    // A settings write changes which camera is where, never which camera commands go to.
    std::memcpy(camera_state_get()->net[channel].ip, ip, 4);
    channel_changed(channel);
}

uint32_t camera_ip_get(int channel, uint8_t out[4]) {
    const uint8_t* ip =
        camera_state_get()->net[((channel % kCameraSlots) + kCameraSlots) % kCameraSlots].ip;
    if (out) std::memcpy(out, ip, 4);
    return (uint32_t(ip[0]) << 24) | (uint32_t(ip[1]) << 16) | (uint32_t(ip[2]) << 8) | ip[3];
}

// Same order as camera_ip_set: halt at the old port, store the new one, then check the channel
// again.
void camera_port_set(int channel, uint16_t port) {
    if (!control_channel_ok(channel)) return;
    if (camera_state_get()->net[channel].port != port) camera_motion_halt(channel);
    std::lock_guard<std::recursive_mutex> guard(camera_record_lock());
    camera_state_get()->net[channel].port = port;
    channel_changed(channel);
}

int camera_port_get(int channel) {
    return camera_state_get()->net[((channel % kCameraSlots) + kCameraSlots) % kCameraSlots].port;
}

// Enabling also goes through channel_changed: the check passes over disabled channels, so a newly
// enabled camera has to start as unchecked.
void camera_enable_set(int channel, int flag) {
    if (!control_channel_ok(channel)) return;
    // A camera that is disabled takes no more commands: its release would never reach it.
    if (!flag) camera_motion_halt(channel);
    std::lock_guard<std::recursive_mutex> guard(camera_record_lock());
    camera_state_get()->enable[channel] = static_cast<uint8_t>(flag);
    channel_changed(channel);
}

int camera_enable_get(int channel) {
    return control_channel_ok(channel) ? camera_state_get()->enable[channel] : 0;
}

int camera_current_channel_get() {
    return camera_state_get()->current_channel;
}

// Changes only the record. The channel that commands use is set separately with
// camera_channel_set, until a preset for all cameras or a reset of the channels copies this value
// over.
void camera_current_channel_store(int channel) {
    // The page's moves were for the camera it drove: they stop before it drives another.
    if (channel != camera_state_get()->current_channel) camera_motion_halt_page();
    std::lock_guard<std::recursive_mutex> guard(camera_record_lock());
    camera_state_get()->current_channel = static_cast<uint8_t>(channel);
}

int camera_speed_get() {
    return camera_state_get()->ptz_speed;
}

void camera_speed_store(int speed) {
    std::lock_guard<std::recursive_mutex> guard(camera_record_lock());
    camera_state_get()->ptz_speed = static_cast<uint8_t>(speed);
}

int camera_focus_mode_get(int channel) {
    return control_channel_ok(channel) ? camera_state_get()->focus_mode[channel] : 0;
}

void camera_focus_mode_store(int channel, int mode) {
    if (!control_channel_ok(channel)) return;
    std::lock_guard<std::recursive_mutex> guard(camera_record_lock());
    camera_state_get()->focus_mode[channel] = static_cast<uint8_t>(mode);
}

uint8_t camera_move(CameraMove direction, int speed) {
    switch (direction) {
        case CameraMove::Up:
            return camera_move_up(speed);
        case CameraMove::Down:
            return camera_move_down(speed);
        case CameraMove::Left:
            return camera_move_left(speed);
        case CameraMove::Right:
            return camera_move_right(speed);
        case CameraMove::UpLeft:
            return camera_move_up_left(speed);
        case CameraMove::UpRight:
            return camera_move_up_right(speed);
        case CameraMove::DownLeft:
            return camera_move_down_left(speed);
        case CameraMove::DownRight:
            return camera_move_down_right(speed);
    }
    // Reached only by a value that is not one of the enumerators above.
    return 255;
}

uint8_t camera_move_up(int speed) {
    return move(speed, ViscaDirection::Up, true);
}
uint8_t camera_move_down(int speed) {
    return move(speed, ViscaDirection::Down, true);
}
uint8_t camera_move_left(int speed) {
    return move(speed, ViscaDirection::Left, true);
}
uint8_t camera_move_right(int speed) {
    return move(speed, ViscaDirection::Right, true);
}
// The diagonal moves pass false, so they leave the stored speed as the last straight move, zoom or
// focus set it.
uint8_t camera_move_up_left(int speed) {
    return move(speed, ViscaDirection::UpLeft, false);
}
uint8_t camera_move_up_right(int speed) {
    return move(speed, ViscaDirection::UpRight, false);
}
uint8_t camera_move_down_left(int speed) {
    return move(speed, ViscaDirection::DownLeft, false);
}
uint8_t camera_move_down_right(int speed) {
    return move(speed, ViscaDirection::DownRight, false);
}

// Up to three sends under one lock, so no other thread's move gets between them. The first two
// wait for completion; the result is a failure when both go unanswered, even though the third was
// sent. The speed of 1 only fills the command's fields, as the direction is Stop.
uint8_t camera_pan_tilt_stop() {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    auto op = [](ViscaContext& ctx, uint8_t receiver) {
        return visca_pan_tilt_drive(ctx, receiver, 1, 1, ViscaDirection::Stop);
    };
    if (run_on_active(kViscaWaitCompletion, op) == kViscaOk) return kViscaOk;
    if (run_on_active(kViscaWaitCompletion, op) == kViscaOk) return kViscaOk;
    // Sent once more for a camera that may still hear it; it did not answer.
    run_on_active(kViscaSendOnly, op);
    return kViscaFail;
}

uint8_t camera_pan_tilt_home() {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    if (run_on_active(kViscaWaitReply, visca_pan_tilt_home) == kViscaOk) return kViscaOk;
    // Gives the camera a pause before the second try; the camera lock stays held meanwhile.
    delay_ms(200);
    return run_on_active(kViscaWaitReply, visca_pan_tilt_home);
}

uint8_t camera_zoom_tele(int speed) {
    return speed_op(speed, visca_zoom_tele);
}
uint8_t camera_zoom_wide(int speed) {
    return speed_op(speed, visca_zoom_wide);
}
// Waits for a reply and is repeated, unlike the start of a zoom, since a lost stop would leave the
// lens running.
uint8_t camera_zoom_stop() {
    return run_twice(visca_zoom_stop);
}
// Sends the absolute position 0, so the result does not depend on where the zoom stands.
uint8_t camera_zoom_reset() {
    return run_twice(
        [](ViscaContext& ctx, uint8_t receiver) { return visca_zoom_direct(ctx, receiver, 0); });
}
uint8_t camera_focus_far(int speed) {
    return speed_op(speed, visca_focus_far);
}
uint8_t camera_focus_near(int speed) {
    return speed_op(speed, visca_focus_near);
}
uint8_t camera_focus_stop() {
    return run_twice(visca_focus_stop);
}
uint8_t camera_focus_reset() {
    return run_twice(
        [](ViscaContext& ctx, uint8_t receiver) { return visca_focus_direct(ctx, receiver, 0); });
}

// The mode is stored before it is sent and stays stored when both tries fail. The record holds the
// caller's value, while the command carries 2 for automatic and 3 for manual.
uint8_t camera_focus_auto_set(int automatic) {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    camera_focus_mode_store(camera_channel_get(), automatic);
    const uint8_t mode = automatic ? 0x02 : 0x03;
    return run_twice([mode](ViscaContext& ctx, uint8_t receiver) {
        return visca_focus_mode(ctx, receiver, mode);
    });
}

int camera_preset_recall(int channel, int preset) {
    return preset_run(channel, preset, visca_preset_recall, kViscaWaitReply);
}

// Waits for completion, not just for a first reply as the recall does, so success means that the
// camera reported the store as finished.
int camera_preset_save(int channel, int preset) {
    return preset_run(channel, preset, visca_preset_store, kViscaWaitCompletion);
}

// The lambda runs later on another thread, so it captures its arguments by value. A channel
// outside 0-8 returns 0 without posting a job.
uint32_t camera_preset_post(int channel, int preset, CameraPreset what) {
    if (channel < 0 || channel > kCameraAllChannels) return 0;
    return camera_job_post(kCameraJobAnyChannel, [channel, preset, what] {
        const int result = what == CameraPreset::Save ? camera_preset_save(channel, preset)
                                                      : camera_preset_recall(channel, preset);
        // Every enabled camera's preset answers the current channel, not an outcome.
        return channel < kCameraChannels ? static_cast<uint8_t>(result) : kViscaOk;
    });
}

bool camera_commands_quiet() {
    return elapsed_ms(camera_last_command_time(), kCameraCheckQuietMs);
}

bool camera_check_due() {
    return camera_commands_quiet() && net_eth0_link_up();
}

// The wait comes before the camera lock is taken, because queued jobs need that lock to finish.
// Unlike camera_control_reset this writes no file: the defaults become the saved copy and the mark
// is cleared, so nothing is left to save.
void camera_control_test_reset() {
    camera_jobs_wait_idle(kTestIdleWaitMs);
    camera_motion_reset();
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    camera_control_defaults(camera_state_get());
    g_saved = *camera_state_get();
    g_mark.clear();
    camera_channels_reset();
}
