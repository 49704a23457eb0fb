#include "panelui/network/camera_extras.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "panelui/network/camera_control.h"

namespace {

constexpr int kBrightnessMax = 14;
constexpr int kBrightnessDefault = 7;

// One command on the active channel in wait mode 1, emptying the receive queue first.
uint8_t command_on_active(const uint8_t* bytes, size_t count, int wait_mode = kViscaWaitReply) {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    const int channel = camera_channel_get();
    ViscaContext ctx;
    ctx.wait_mode = wait_mode;
    camera_slot_clear(channel);
    return visca_command(ctx, camera_state_get()->net[channel].visca_address, bytes, count);
}

uint8_t nibble(int value, int shift) {
    return static_cast<uint8_t>((value >> shift) & 15);
}

}  // namespace

uint8_t camera_info_read(ViscaVersion* version) {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    const int channel = camera_channel_get();
    ViscaVersion v{};
    uint8_t result = kViscaFail;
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
    std::printf(
        "camera vendor=0x%04x,model=0x%04x,rom_version=0x%04x,soket_num=0x%04x,"
        "address=0x%04x\r\n",
        v.vendor, v.model, v.rom_version, v.socket_count,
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

uint8_t camera_brightness_set(int value) {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    const int v = std::clamp(value, 0, kBrightnessMax);
    camera_state_get()->brightness[camera_channel_get()] = static_cast<uint8_t>(v);
    std::printf("-%s-brightness=%d\r\n", "camera_brightness_set", v);
    const uint8_t b[] = {0x01, 0x04, 0xA1, 0x00, 0x00, nibble(v, 4), nibble(v, 0)};
    return command_on_active(b, sizeof b);
}

uint8_t CameraBrightnessUp() {
    return camera_brightness_set(camera_state_get()->brightness[camera_channel_get()] + 1);
}

uint8_t CameraBrightnessDown() {
    return camera_brightness_set(camera_state_get()->brightness[camera_channel_get()] - 1);
}

uint8_t camera_brightness_reset() {
    return camera_brightness_set(kBrightnessDefault);
}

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

int camera_preset_reset(int channel, int preset) {
    std::lock_guard<std::recursive_mutex> guard(camera_lock());
    auto one = [preset](int ch) -> uint8_t {
        if (!camera_state_get()->enable[ch]) return 0;
        camera_channel_set(ch);
        const uint8_t b[] = {0x01, 0x04, 0x3F, 0x00, static_cast<uint8_t>(preset)};
        return command_on_active(b, sizeof b);
    };
    if (channel >= 0 && channel < kCameraChannels) return one(channel);
    if (channel != kCameraAllChannels) return 0;
    for (int ch = 0; ch < kCameraChannels; ++ch)
        one(ch);
    const int current = camera_state_get()->current_channel;
    camera_channel_set(current);
    return current;
}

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
