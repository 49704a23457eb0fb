/*
 * Builds VISCA commands and inquiries for the active camera channel and runs them under the
 * recursive camera lock, so an operation can call another that takes the lock again. Most go
 * through one helper that empties the channel's receive slot and sends to the VISCA address stored
 * for that channel; inquiries do the same steps themselves because they need the value back.
 * Preset reset and the address change switch channel through a scope object. The two delayed
 * repeats work in two steps: arming stores the request and starts a soft timer, and the timer's
 * callback copies the request into a job for the camera thread.
 */
#include "panelui/network/camera_extras.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "panelui/network/camera_control.h"
#include "panelui/network/camera_jobs.h"
#include "panelui/network/visca_family.h"
#include "panelui/runtime/soft_timers.h"

namespace {

constexpr int kBrightnessMax = 14;
constexpr int kBrightnessDefault = 7;

// One command on the active channel in wait mode 1, emptying the receive queue first.
uint8_t command_on_active(const uint8_t* bytes, size_t count, int wait_mode = kViscaWaitReply) {
    // Held from reading the active channel to the end of the command, so another thread that takes
    // the lock cannot switch channels in between. Callers such as the brightness setter already
    // hold it, which only a recursive mutex allows.
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    const int channel = camera_channel_get();
    ViscaContext ctx;
    ctx.wait_mode = wait_mode;
    // A reply left over from an earlier command could otherwise be taken as the answer to this
    // one.
    camera_slot_clear(channel);
    return visca_command(ctx, camera_state_get()->net[channel].visca_address, bytes, count);
}

// Masking after the shift also works for negative values, giving their two's complement digits:
// -300 is 0xFED4 in 16 bits, so shifts 12, 8, 4 and 0 yield 15, 14, 13 and 4.
uint8_t nibble(int value, int shift) {
    return static_cast<uint8_t>((value >> shift) & 15);
}

}  // namespace

// The version inquiry's answer as the camera information line shows it.
constexpr const char* kCameraInfoLine =
    "camera vendor=0x%04x,model=0x%04x,rom_version=0x%04x,soket_num=0x%04x,address=0x%04x\r\n";

// Writes to `version` only on success, so after a failure the caller's struct keeps its old
// content; a null pointer is accepted when only the printed line is wanted.
uint8_t camera_info_read(ViscaVersion* version) {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    const int channel = camera_channel_get();
    ViscaVersion v{};
    uint8_t result = kViscaFail;
    // Each attempt gets a fresh context and an emptied slot, so a late reply to the first cannot
    // answer the second.
    for (int attempt = 0; attempt < 2 && result != kViscaOk; ++attempt) {
        ViscaContext ctx;
        ctx.wait_mode = kViscaWaitReply;
        camera_slot_clear(channel);
        result = visca_version_inquiry(ctx, camera_state_get()->net[channel].visca_address, &v);
    }
    if (result != kViscaOk) {
        std::printf("get camera info fail\n");
        return result;
    }
    std::printf("get camera info successful\n");
    std::printf(kCameraInfoLine, v.vendor, v.model, v.rom_version, v.socket_count,
                camera_state_get()->net[channel].visca_address);
    if (version) *version = v;
    return kViscaOk;
}

int camera_power_get() {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    const int channel = camera_channel_get();
    ViscaContext ctx;
    ctx.wait_mode = kViscaWaitReply;
    camera_slot_clear(channel);
    const uint8_t b[] = {0x09, 0x04, 0x00};
    uint32_t power = 0;
    const uint8_t result = visca_inquiry(ctx, camera_state_get()->net[channel].visca_address, b,
                                         sizeof b, ViscaAnswer::Byte2, &power);
    // An answer other than 2 or 3 counts as a failure even when the inquiry itself succeeded.
    if (result != kViscaOk || (power != 2 && power != 3)) {
        std::printf("get camera info fail power=%d res=%d\r\n", static_cast<int>(power), result);
        return 0;
    }
    std::printf("camera power=0x%04x\r\n", power);
    return static_cast<int>(power);
}

uint8_t camera_power_set(int on) {
    const uint8_t b[] = {0x01, 0x04, 0x00, static_cast<uint8_t>(on ? 0x02 : 0x03)};
    return command_on_active(b, sizeof b);
}

// The clamped value is stored before the command is sent, so the record changes even when the
// camera does not answer. The camera gets it as two nibbles: 14 goes out as 0 and 14.
uint8_t camera_brightness_set(int value) {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    const int v = std::clamp(value, 0, kBrightnessMax);
    camera_state_get()->brightness[camera_channel_get()] = static_cast<uint8_t>(v);
    std::printf("-%s-brightness=%d\r\n", "camera_brightness_set", v);
    const uint8_t b[] = {0x01, 0x04, 0xA1, 0x00, 0x00, nibble(v, 4), nibble(v, 0)};
    return command_on_active(b, sizeof b);
}

// Steps from the stored value, not from the camera's own. At 14 the sum 15 is clamped back to 14
// and the command is still sent; stepping down behaves the same way at 0.
uint8_t CameraBrightnessUp() {
    return camera_brightness_set(camera_state_get()->brightness[camera_channel_get()] + 1);
}

uint8_t CameraBrightnessDown() {
    return camera_brightness_set(camera_state_get()->brightness[camera_channel_get()] - 1);
}

uint8_t camera_brightness_reset() {
    return camera_brightness_set(kBrightnessDefault);
}

// The camera's answer is returned without being stored, so the up and down steps go on counting
// from the record.
int CameraBrightnessGet() {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    const int channel = camera_channel_get();
    ViscaContext ctx;
    ctx.wait_mode = kViscaWaitReply;
    camera_slot_clear(channel);
    const uint8_t b[] = {0x09, 0x04, 0xA1};
    uint32_t value = 0;
    if (visca_inquiry(ctx, camera_state_get()->net[channel].visca_address, b, sizeof b,
                      ViscaAnswer::Nibbles4To5, &value) != kViscaOk)
        return camera_state_get()->brightness[channel];
    return static_cast<int>(value);
}

uint8_t camera_network_settings_send() {
    const uint8_t b[] = {0x0A, 0x01, 0x06, 0x01};
    return command_on_active(b, sizeof b);
}

// For one channel the answer is the command's result, and 0 for a disabled camera. For all
// channels the single results are dropped and the record's current channel is returned. Any other
// channel number sends nothing and answers 0.
int camera_preset_reset(int channel, int preset) {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    auto one = [preset](int ch) -> uint8_t {
        if (!camera_state_get()->enable[ch]) return 0;
        CameraChannelScope scope(ch);
        const uint8_t b[] = {0x01, 0x04, 0x3F, 0x00, static_cast<uint8_t>(preset)};
        return command_on_active(b, sizeof b);
    };
    if (channel >= 0 && channel < kCameraChannels) return one(channel);
    if (channel != kCameraAllChannels) return 0;
    for (int ch = 0; ch < kCameraChannels; ++ch)
        one(ch);
    // The active channel ends up as the record's current one, even if another was active when the
    // call began.
    const int current = camera_state_get()->current_channel;
    camera_channel_set(current);
    return current;
}

// Pan and tilt each travel as four nibbles, highest first. The command is sent without waiting, so
// a result of 0 does not show that the camera answered.
uint8_t camera_move_relative(int pan_speed, int tilt_speed, int16_t pan, int16_t tilt) {
    const uint8_t b[] = {0x01,
                         0x06,
                         0x03,
                         static_cast<uint8_t>(pan_speed),
                         static_cast<uint8_t>(tilt_speed),
                         nibble(pan, 12),
                         nibble(pan, 8),
                         nibble(pan, 4),
                         nibble(pan, 0),
                         nibble(tilt, 12),
                         nibble(tilt, 8),
                         nibble(tilt, 4),
                         nibble(tilt, 0)};
    return command_on_active(b, sizeof b, kViscaSendOnly);
}

namespace {

// One stored speed serves both axes, but tilt is capped at 17: a speed of 20 pans at 20 and tilts
// at 17. Amounts must fit in 16 signed bits, since the cast keeps only the low 16.
uint8_t relative_by(int pan, int tilt) {
    const int speed = camera_state_get()->ptz_speed;
    return camera_move_relative(speed, std::min(speed, 17), static_cast<int16_t>(pan),
                                static_cast<int16_t>(tilt));
}

}  // namespace

uint8_t camera_move_relative_up(int amount) {
    return relative_by(0, amount);
}
uint8_t camera_move_relative_down(int amount) {
    return relative_by(0, -amount);
}
uint8_t camera_move_relative_left(int amount) {
    return relative_by(-amount, 0);
}
uint8_t camera_move_relative_right(int amount) {
    return relative_by(amount, 0);
}

// Changes the record in memory only; nothing here writes the settings file.
bool camera_visca_address_set(int channel, int address) {
    if (channel < 0 || channel >= kCameraSlots || address < 1 || address > 7) return false;
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    camera_state_get()->net[channel].visca_address = static_cast<uint8_t>(address);
    std::printf("SetCameraAddr = %d\r\n", address);
    return true;
}

// The double modulo keeps the index in range for any number, negative ones included: -1 reads slot
// 8 and 9 reads slot 0.
int camera_visca_address_get(int channel) {
    return camera_state_get()
        ->net[((channel % kCameraSlots) + kCameraSlots) % kCameraSlots]
        .visca_address;
}

uint8_t camera_ip_change(int channel, const uint8_t new_ip[4]) {
    if (channel < 0 || channel >= kCameraChannels || !new_ip) return kViscaFail;
    CameraChannelScope scope(channel);
    const uint8_t* ip = camera_state_get()->net[channel].ip;
    std::printf("channel=%d,host ip = %d_%d_%d_%d\r\n", channel, ip[0], ip[1], ip[2], ip[3]);

    // Only whether the camera answers matters here; the returned focus mode is not looked at.
    // Without an answer the address command is never sent.
    const uint8_t focus_inquiry[] = {0x09, 0x04, 0x38};
    uint32_t mode = 0;
    bool done = false;
    {
        ViscaContext ctx;
        ctx.wait_mode = kViscaWaitReply;
        camera_slot_clear(channel);
        done = visca_inquiry(ctx, camera_state_get()->net[channel].visca_address, focus_inquiry,
                             sizeof focus_inquiry, ViscaAnswer::Byte2, &mode) == kViscaOk;
    }
    if (done) {
        const uint32_t octets[] = {new_ip[0], new_ip[1], new_ip[2], new_ip[3]};
        done = false;
        for (int attempt = 0; attempt < 2 && !done; ++attempt) {
            ViscaContext ctx;
            ctx.wait_mode = kViscaWaitReply;
            camera_slot_clear(channel);
            done = visca_family_run(ctx, camera_state_get()->net[channel].visca_address,
                                    "network_address", octets, 4) == kViscaOk;
        }
    }
    std::printf(done ? "config ok ip=%d,%d,%d,%d" : "config ng ip=%d,%d,%d,%d", new_ip[0],
                new_ip[1], new_ip[2], new_ip[3]);
    std::printf("Config network = %d_%d_%d_%d\r\n", new_ip[0], new_ip[1], new_ip[2], new_ip[3]);
    if (!done) return kViscaFail;
    // Done last, because both tries of the address command must still go to the camera's old
    // address.
    camera_ip_set(channel, new_ip);
    return kViscaOk;
}

namespace {

struct StoredStop {
    CameraStop stop = CameraStop::PanTilt;
    int channel = 0;
};
// A single slot without a lock: arming again before the timer fires replaces the earlier stop,
// even one for another channel. Arm it on the thread that runs the timer callbacks.
StoredStop g_stop;

struct StoredRepeat {
    char name[48] = {};
    uint32_t params[4] = {};
    size_t count = 0;
    int channel = 0;
};
StoredRepeat g_repeat;

uint8_t stop_on_active(CameraStop stop) {
    switch (stop) {
        case CameraStop::PanTilt:
            return camera_pan_tilt_stop();
        case CameraStop::Zoom:
            return camera_zoom_stop();
        case CameraStop::Focus:
            return camera_focus_stop();
    }
    return kViscaFail;
}

}  // namespace

void camera_stop_repeat_arm(CameraStop stop, int channel, uint32_t delay_ms) {
    if (channel < 0 || channel > kCameraAllChannels) return;
    g_stop = StoredStop{stop, channel};
    soft_timer_start(CameraExecStopFunc, delay_ms);
}

// The timers fall due on the main loop: their commands are queued on the camera thread.
void CameraExecStopFunc() {
    // The job gets its own copy, so arming a new stop while this one waits in the queue does not
    // alter it.
    const StoredStop stop = g_stop;
    // Posted for no particular channel because the job selects its cameras itself. The queue
    // therefore saves no route, and each camera's settings are looked up when the job runs.
    camera_job_post(kCameraJobAnyChannel, [stop] {
        uint8_t result = kViscaOk;
        for (int ch = 0; ch < kCameraChannels; ++ch) {
            if (stop.channel != kCameraAllChannels && ch != stop.channel) continue;
            // The enable flag counts only when all cameras are addressed; a stop armed for one
            // channel is sent even if that camera has since been disabled.
            if (stop.channel == kCameraAllChannels && !camera_enable_get(ch)) continue;
            CameraChannelScope scope(ch);
            // A failure is remembered but does not end the loop, so the remaining cameras still
            // get their stop.
            if (stop_on_active(stop.stop) != kViscaOk) result = kViscaFail;
        }
        return result;
    });
}

bool camera_repeat_arm(const char* name, const uint32_t* params, size_t count, int channel,
                       uint32_t delay_ms) {
    const ViscaFamilyEntry* entry = visca_family_find(name);
    // A trial build that is thrown away: it rejects wrong parameters now, while the caller can
    // still be told. The count is tested first because the stored array holds four values.
    ViscaPacket probe;
    if (!entry || channel < 0 || channel >= kCameraChannels || count > 4 ||
        std::strlen(name) >= sizeof g_repeat.name ||
        !visca_family_build(*entry, params, count, probe))
        return false;
    StoredRepeat r;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::copy(params, params + count, r.params);
    r.count = count;
    r.channel = channel;
    // Replaced only after every check has passed, so a rejected request leaves the previously
    // stored command as it was.
    g_repeat = r;
    return soft_timer_start(CameraExecRepeatFunc, delay_ms) == 1;
}

void CameraExecRepeatFunc() {
    const StoredRepeat repeat = g_repeat;
    // Naming the channel makes the queue note the camera's network settings at this moment, when
    // the timer fires, rather than when the repeat was armed.
    camera_job_post(repeat.channel, [repeat] {
        ViscaContext ctx;
        return visca_family_run(ctx, camera_channel_net(repeat.channel).visca_address, repeat.name,
                                repeat.params, repeat.count);
    });
}

bool camera_check_every_20_calls() {
    static std::atomic<int> calls{0};
    if (++calls < 20) return false;
    // Reset before the due test, so a 20th call that finds the check not due uses up its turn, and
    // the next chance comes 20 calls later.
    calls = 0;
    if (!camera_check_due()) return false;
    camera_check_channels();
    return true;
}

void camera_mutex_init() {
    camera_lock();
}
// The lock is recursive: each call needs its own unlock, made on the same thread.
void camera_mutex_lock() {
    camera_lock().lock();
}
void camera_mutex_unlock() {
    camera_lock().unlock();
}
